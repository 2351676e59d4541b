#include "films/Film.h"

namespace films {

const std::vector<FieldInfo>& catalogueFields() {
    static const std::vector<FieldInfo> fields = {
        {kTitleField,
         kTitleWidth,
         QStringLiteral("title"),
         {QStringLiteral("name"), QStringLiteral("film"), QStringLiteral("название"),
          QStringLiteral("фильм"), QStringLiteral("заглавие"), QStringLiteral("наименование")},
         QStringLiteral("title"),
         QStringLiteral("название")},
        {kGenreField,
         kGenreWidth,
         QStringLiteral("genre"),
         {QStringLiteral("ganre"), QStringLiteral("жанр"), QStringLiteral("жанры")},
         QStringLiteral("genre"),
         QStringLiteral("жанр")},
        {kMediaField,
         kMediaNameWidth,
         QStringLiteral("media"),
         {QStringLiteral("media name"), QStringLiteral("img"), QStringLiteral("медиа"),
          QStringLiteral("имя файла"), QStringLiteral("имя медиа")},
         QStringLiteral("media name"),
         QStringLiteral("имя медиа")},
        {kDescriptionField,
         kDescriptionWidth,
         QStringLiteral("description"),
         {QStringLiteral("info"), QStringLiteral("plot"), QStringLiteral("plot summary"),
          QStringLiteral("описание"), QStringLiteral("сюжет"), QStringLiteral("аннотация")},
         QStringLiteral("description"),
         QStringLiteral("описание")},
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

QString missingField(const QStringList& columns) {
    for (const QString& field : fieldNames()) {
        if (!columns.contains(field)) {
            return field;
        }
    }
    return {};
}

FieldPositions FieldPositions::of(const QStringList& columns) {
    FieldPositions positions;
    positions.title = static_cast<int>(columns.indexOf(kTitleField));
    positions.genre = static_cast<int>(columns.indexOf(kGenreField));
    positions.media = static_cast<int>(columns.indexOf(kMediaField));
    positions.description = static_cast<int>(columns.indexOf(kDescriptionField));
    return positions;
}

bool FieldPositions::complete() const {
    return title >= 0 && genre >= 0 && media >= 0 && description >= 0;
}

FilmRecord recordFromRow(const QStringList& row, const FieldPositions& positions) {
    return FilmRecord{row.value(positions.title), row.value(positions.genre),
                      row.value(positions.media), row.value(positions.description)};
}

QStringList rowFromRecord(const FilmRecord& record, const QStringList& columns) {
    QStringList row;
    row.reserve(columns.size());
    for (const QString& column : columns) {
        if (column == kTitleField) {
            row.append(record.title);
        } else if (column == kGenreField) {
            row.append(record.genre);
        } else if (column == kMediaField) {
            row.append(record.media);
        } else if (column == kDescriptionField) {
            row.append(record.description);
        } else {
            row.append(QString());
        }
    }
    return row;
}

} // namespace films
