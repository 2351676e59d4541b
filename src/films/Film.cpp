/*
 * Keeps the one table of field descriptions and derives from it name lists, lookups by name, and
 * the conversion between table rows and FilmRecord. FieldPositions::of finds each field's column
 * once, so recordFromRow can copy values by index. rowFromRecord goes the other way, looking up
 * each column's name. Both depend on positions.all following the order of catalogueFields().
 */
#include "films/Film.h"

#include <algorithm>

namespace films {

const std::vector<FieldInfo>& catalogueFields() {
    // A function-local static: built once on first use and kept for the whole run, which lets
    // fieldNamed return pointers into it. Only the description sets an OnPage value; the other
    // fields keep the default, No.
    static const std::vector<FieldInfo> fields = {
        {kTitleField,
         kTitleWidth,
         QStringLiteral("title"),
         {QStringLiteral("name"), QStringLiteral("film"), QStringLiteral("название"),
          QStringLiteral("фильм"), QStringLiteral("заглавие"), QStringLiteral("наименование")},
         QStringLiteral("title"),
         QStringLiteral("название"),
         &FilmRecord::title},
        {kGenreField,
         kGenreWidth,
         QStringLiteral("genre"),
         {QStringLiteral("ganre"), QStringLiteral("жанр"), QStringLiteral("жанры")},
         QStringLiteral("genre"),
         QStringLiteral("жанр"),
         &FilmRecord::genre},
        {kMediaField,
         kMediaNameWidth,
         QStringLiteral("media"),
         {QStringLiteral("media name"), QStringLiteral("img"), QStringLiteral("медиа"),
          QStringLiteral("имя файла"), QStringLiteral("имя медиа")},
         QStringLiteral("media name"),
         QStringLiteral("имя медиа"),
         &FilmRecord::media},
        {kDescriptionField,
         kDescriptionWidth,
         QStringLiteral("description"),
         {QStringLiteral("info"), QStringLiteral("plot"), QStringLiteral("plot summary"),
          QStringLiteral("описание"), QStringLiteral("сюжет"), QStringLiteral("аннотация")},
         QStringLiteral("description"),
         QStringLiteral("описание"),
         &FilmRecord::description,
         FieldInfo::OnPage::Text},
    };
    return fields;
}

QStringList fieldNames() {
    QStringList names;
    for (const FieldInfo& field : catalogueFields()) {
        names << field.stored;
    }
    return names;
}

// Fields are checked in table order with an exact, case-sensitive match. For example, columns
// {"Name", "Img"} return "Ganre", even though "Info" is missing too.
QString missingField(const QStringList& columns) {
    for (const QString& field : fieldNames()) {
        if (!columns.contains(field)) {
            return field;
        }
    }
    return {};
}

const FieldInfo* fieldNamed(const QString& stored) {
    for (const FieldInfo& field : catalogueFields()) {
        if (field.stored == stored) {
            return &field;
        }
    }
    return nullptr;
}

FieldPositions FieldPositions::of(const QStringList& columns) {
    FieldPositions positions;
    // indexOf gives -1 for a column the row lacks, which matches the named slots' default.
    positions.title = static_cast<int>(columns.indexOf(kTitleField));
    positions.genre = static_cast<int>(columns.indexOf(kGenreField));
    positions.media = static_cast<int>(columns.indexOf(kMediaField));
    positions.description = static_cast<int>(columns.indexOf(kDescriptionField));
    // Adds exactly one entry per field, in the same order that recordFromRow walks.
    for (const FieldInfo& field : catalogueFields()) {
        positions.all.push_back(static_cast<int>(columns.indexOf(field.stored)));
    }
    return positions;
}

bool FieldPositions::complete() const {
    // An empty `all` would count as complete; of() never leaves it empty.
    return std::find(all.begin(), all.end(), -1) == all.end();
}

FilmRecord recordFromRow(const QStringList& row, const FieldPositions& positions) {
    FilmRecord record;
    const std::vector<FieldInfo>& fields = catalogueFields();
    // Bounded by both sizes, so a default FieldPositions with an empty `all` gives an empty
    // record. row.value() returns an empty string for -1 or for a position past the end of a short
    // row.
    for (size_t i = 0; i < fields.size() && i < positions.all.size(); ++i) {
        record.*fields[i].value = row.value(positions.all[i]);
    }
    return record;
}

QStringList rowFromRecord(const FilmRecord& record, const QStringList& columns) {
    QStringList row;
    row.reserve(columns.size());
    for (const QString& column : columns) {
        const FieldInfo* field = fieldNamed(column);
        // Unknown columns get an empty string, so the row always has as many values as `columns`.
        row.append(field ? record.*field->value : QString());
    }
    return row;
}

} // namespace films
