#pragma once

#include "films/Film.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// One film as the import and export formats carry it. `picture` and `video` name files (a
// relative path is taken beside the source file); the catalogue itself keeps only the media
// name, under which those files lie in the media folder.
// A value of the source that the catalogue has no field for (a year, a director...): reported,
// or kept in the description with --keep-extra. `name` is the source's own name for it.
struct ExtraValue {
    QString name;
    QString value;
};

// The films domain's record (its genre as the source writes it, several joined with "; ") and
// what the formats carry beside it: one film type for every reader and writer.
struct Film : films::FilmRecord {
    QString picture;
    QString video;
    QString comments; // the description when there is none, else an extra value
    std::vector<ExtraValue> extras;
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

// A writer of one export file. The values of a film come in the order of exportedRoles()
// (Columns.h), in UTF-8, as the catalogue holds them. Write errors are thrown as
// platform::Error.
class FilmWriter {
public:
    virtual ~FilmWriter() = default;
    virtual void begin() = 0;
    virtual void write(const QByteArrayList& utf8Values) = 0;
    virtual void end() = 0;
};

// Takes as many of `genres` as the catalogue's genre field holds, joined as the catalogue writes
// them ("Драма; Фантастика"); the rest become one extra value, "genre", so they are reported.
void fitGenres(Film& film, QStringList genres);

// The name of the extra value for a release date as another program keeps it: "year" when it is
// a year alone (as it often is), else "release date".
QString dateExtraName(const QString& value);

// The values of a film for a table whose columns are named `columns`, each found by its name
// (a table made by another tool may order them otherwise, or hold others, which stay empty).
QStringList tableValues(const Film& film, const QStringList& columns);
