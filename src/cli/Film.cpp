/*
 * Turns a Film into the films table's values and writes a SourcePlace as text. Both follow the
 * table's own field list, so the output order always matches the table.
 */
#include "cli/Film.h"

#include "catalogue/FilmsTable.h"

QString SourcePlace::text() const {
    if (line <= 0) {
        return file;
    }
    if (column <= 0) {
        return QStringLiteral("%1:%2").arg(file).arg(line);
    }
    return QStringLiteral("%1:%2:%3").arg(file).arg(line).arg(column);
}

namespace {

// The film's value for a field of the table, by the field's name.
QString fieldValue(const Film& film, const QString& field) {
    if (field == tablefields::kTitle) {
        return film.title;
    }
    if (field == tablefields::kGenre) {
        return film.genre;
    }
    if (field == tablefields::kMedia) {
        return film.media;
    }
    if (field == tablefields::kDescription) {
        return film.description;
    }
    return {};
}

} // namespace

// One value per field of films::tableDefinition(), in its order. A field that fieldValue does not
// match gets an empty string, and picture and video never go into the table.
QStringList tableValues(const Film& film) {
    QStringList values;
    for (const db::FieldDef& field : films::tableDefinition().fields) {
        values << fieldValue(film, field.name);
    }
    return values;
}
