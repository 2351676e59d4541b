#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The film record and the catalogue's fields: their names, widths and order, in one place.
// Adding a field is a member of FilmRecord, its name and width here, and its entry in
// catalogueFields() (Film.cpp): the table, the import, the export, check, the help and the web
// page loop over that table.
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

// One film as the catalogue stores it. `media` is the media name, under which the film's
// picture and clip lie in the media folder; `description` breaks lines with CR LF.
struct FilmRecord {
    QString title;
    QString genre;
    QString media;
    QString description;

    friend bool operator==(const FilmRecord&, const FilmRecord&) = default;
};

// One field of the catalogue as every part that carries films knows it: the table's column, the
// names the import and export give it, and its label in reports and on the web page.
struct FieldInfo {
    QString stored;         // the table's column
    int width = 0;          // the most characters it holds; 0: unbounded
    QString key;            // the JSON key and the CSV header that exports write
    QStringList otherNames; // further CSV headers and JSON keys an import takes (lower case)
    QString englishLabel;   // in reports and on the page
    QString russianLabel;
    QString FilmRecord::*value = nullptr; // the record's member that holds it
    // How the web page shows it under the film's heading: not at all, as running text, or as
    // a line "Label: value". The title, the genre and the picture have places of their own
    // there; the media name is only a file name.
    enum class OnPage { No, Text, Labelled };
    OnPage onPage = OnPage::No;
};

// The catalogue's fields, in the table's order. The table's definition, the import's and
// export's names, the import's width checks and the help's list of headers loop over it.
const std::vector<FieldInfo>& catalogueFields();

// The field names in the table's order.
QStringList fieldNames();

// The field stored under `stored`, or null.
const FieldInfo* fieldNamed(const QString& stored);

// The first of the fields above that a table whose columns are named `columns` lacks (its
// columns may come in any order, and others may stand beside them), or empty when it has all.
QString missingField(const QStringList& columns);

// Where each of the record's fields stands in a row whose columns are named `columns` (the
// table's fields as a reader or the table reports them); -1 for a field the row lacks.
struct FieldPositions {
    int title = -1;
    int genre = -1;
    int media = -1;
    int description = -1;
    std::vector<int> all; // every field's, in the order of catalogueFields()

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
