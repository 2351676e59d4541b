/*
 * Helpers shared by the format readers: a source position as text, a film's values by column name,
 * fitting a genre list into the genre field, and naming a reported release date.
 */
#include "formats/Film.h"

#include "films/Film.h"

#include <QRegularExpression>

QString SourcePlace::text() const {
    // A place with no line is the file alone; a line without a column gives "films.csv:12", and
    // both give "films.csv:12:3".
    if (line <= 0) {
        return file;
    }
    if (column <= 0) {
        return QStringLiteral("%1:%2").arg(file).arg(line);
    }
    return QStringLiteral("%1:%2:%3").arg(file).arg(line).arg(column);
}

QStringList tableValues(const Film& film, const QStringList& columns) {
    return films::rowFromRecord(film, columns);
}

void fitGenres(Film& film, QStringList genres) {
    while (!genres.isEmpty()) {
        const QString candidate = film.genre.isEmpty()
                                      ? genres.constFirst()
                                      : film.genre + QStringLiteral("; ") + genres.constFirst();
        // The first genre is kept even when it is wider than the field, because the break needs a
        // genre already there; the first later genre that would overflow ends the loop, and every
        // genre from it on goes to one extra value.
        if (candidate.size() > films::kGenreWidth && !film.genre.isEmpty()) {
            break;
        }
        film.genre = candidate;
        genres.removeFirst();
    }
    if (!genres.isEmpty()) {
        film.extras.push_back({QStringLiteral("genre"), genres.join(QStringLiteral(", "))});
    }
}

QString dateExtraName(const QString& value) {
    static const QRegularExpression year(QStringLiteral("^\\d{4}$"));
    // The importer's names for extra values, which it labels and reports in either language.
    const QString yearName = QStringLiteral("year");
    const QString dateName = QStringLiteral("release date"); // names in files
    // The value is trimmed first: " 1999 " is a year, while "1999-05-01" is a release date.
    return year.match(value.trimmed()).hasMatch() ? yearName : dateName;
}
