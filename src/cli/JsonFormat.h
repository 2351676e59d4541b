#pragma once

#include "cli/Film.h"

#include <QByteArray>
#include <QIODevice>
#include <vector>

// The catalogue's own JSON form:
//   {"format": "cinodex-catalogue", "version": 1, "films": [
//    {"title": "...", "genre": "...", "media": "...", "description": "...",
//     "picture": "...", "video": "..."},
//    ...]}
// One film a line. Reading also takes a bare array of films, and any of the header names the
// table formats accept as keys.

// Films from a JSON file, read whole. Throws platform::Error (with line and column) when the file
// is not JSON or not of this form; a film whose values are not texts comes back with a problem.
class JsonSource : public FilmSource {
public:
    explicit JsonSource(const QString& path);
    bool next(FilmEntry& entry) override;
    std::int64_t done() const override { return static_cast<std::int64_t>(next_); }
    std::int64_t total() const override { return static_cast<std::int64_t>(entries_.size()); }

private:
    std::vector<FilmEntry> entries_;
    size_t next_ = 0;
};

class JsonWriter {
public:
    explicit JsonWriter(QIODevice& output);
    void begin();
    void write(const Film& film);
    // The values of exportedRoles(), in UTF-8.
    void write(const QByteArrayList& utf8Values);
    void end();

private:
    void put(const QByteArray& bytes);
    QIODevice& output_;
    bool first_ = true;
    QByteArray line_;
};

// The UTF-8 text as a JSON string, quotes included.
QByteArray jsonString(const QByteArray& utf8);
