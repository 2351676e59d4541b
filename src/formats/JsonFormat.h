#pragma once

#include "formats/Film.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <memory>
#include <vector>

class JsonPull;

// The catalogue's own JSON form:
//   {"format": "cinodex-catalogue", "version": 1, "films": [
//    {"title": "...", "genre": "...", "media": "...", "description": "...",
//     "picture": "...", "video": "..."},
//    ...]}
// One film a line. Reading also takes a bare array of films, and any of the header names the
// table formats accept as keys.

// Films from a JSON file, read as a stream: one film's values in memory at a time. Throws
// platform::Error (with line and column) when the file is not JSON or not of this form; a film
// whose values are not texts comes back with a problem. Keys no role is known by are extra
// values.
class JsonSource : public FilmSource {
public:
    // `path` is read; `name` is how messages call it.
    JsonSource(const QString& path, const QString& name);
    ~JsonSource() override;
    bool next(FilmEntry& entry) override;
    std::int64_t done() const override;
    std::int64_t total() const override;

private:
    QFile file_;
    std::unique_ptr<JsonPull> parser_;
    bool bareArray_ = false;
    bool first_ = true;
    bool finished_ = false;
    std::int64_t size_ = 0;
};

class JsonWriter : public FilmWriter {
public:
    explicit JsonWriter(QIODevice& output);
    void begin() override;
    void write(const QByteArrayList& utf8Values) override;
    void end() override;

private:
    void put(const QByteArray& bytes);
    QIODevice& output_;
    bool first_ = true;
    QByteArray line_;
};

// The UTF-8 text as a JSON string, quotes included.
QByteArray jsonString(const QByteArray& utf8);
