#pragma once

#include <QString>
#include <QStringList>

// The film record and the catalogue's fields: their names, widths and order, in one place.
// Adding a column starts here (and in the table definition, FilmsTable.h).
namespace films {

// The fields of the films table, by the names the catalogue has always used.
inline const QString kTitleField = QStringLiteral("Name");
inline const QString kGenreField = QStringLiteral("Ganre");
inline const QString kMediaField = QStringLiteral("Img");
inline const QString kDescriptionField = QStringLiteral("Info");

// The most characters each field holds; the description is unbounded (0).
inline constexpr int kTitleWidth = 100;
inline constexpr int kGenreWidth = 50;
inline constexpr int kMediaNameWidth = 64;
inline constexpr int kDescriptionWidth = 0;

// The field names in the table's order.
QStringList fieldNames();

// One film as the catalogue stores it. `media` is the media name, under which the film's
// picture and clip lie in the media folder; `description` breaks lines with CR LF.
struct FilmRecord {
    QString title;
    QString genre;
    QString media;
    QString description;

    friend bool operator==(const FilmRecord&, const FilmRecord&) = default;
};

// Where each of the record's fields stands in a row whose columns are named `columns` (the
// table's fields as a reader or the table reports them); -1 for a field the row lacks.
struct FieldPositions {
    int title = -1;
    int genre = -1;
    int media = -1;
    int description = -1;

    static FieldPositions of(const QStringList& columns);
    // Whether every field of the record is in the row.
    bool complete() const;
};

// A record from a row of values, each field found by its name; a field the row lacks is empty.
FilmRecord recordFromRow(const QStringList& row, const FieldPositions& positions);

// The row of values for the columns `columns`, each filled from the record's field of that
// name (a column the record does not know stays empty).
QStringList rowFromRecord(const FilmRecord& record, const QStringList& columns);

} // namespace films
