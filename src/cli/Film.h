#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// One film as the import and export formats carry it. `picture` and `video` name files (a
// relative path is taken beside the source file); the catalogue itself keeps only the media
// name, under which those files lie in the media folder.
struct Film {
    QString title;
    QString genre;
    QString media;
    QString description;
    QString picture;
    QString video;
};

// Where something was found in a source file; line and column count from 1 (0: not known).
struct SourcePlace {
    QString file;
    std::int64_t line = 0;
    std::int64_t column = 0;

    QString text() const;
};

// A film read from a source, or the reason why the row there cannot be taken.
struct FilmEntry {
    Film film;
    SourcePlace place;
    QString problem; // empty when the row is good
    // Fields of the source this film had that the catalogue has no place for, by name.
    QStringList leftOut;
    // A picture the source names that cannot be placed; the film then comes without it.
    QString mediaProblem;
};

// A reader of one source file. Errors that stop the whole file (unreadable, not of its format)
// are thrown as platform::Error; rows that cannot be taken come back with a problem, so that
// the import can stop there or skip them.
class FilmSource {
public:
    virtual ~FilmSource() = default;
    // The next entry; false when the file has no more.
    virtual bool next(FilmEntry& entry) = 0;
    // How far the reading got, for a progress bar: [done, total] in the source's own units.
    virtual std::int64_t done() const = 0;
    virtual std::int64_t total() const = 0;
};

// The fields of the films table, in its order, from a film; and back.
QStringList tableValues(const Film& film);
Film filmFromTableValues(const QStringList& values);
