#include "cli/Film.h"

QString SourcePlace::text() const {
    if (line <= 0) {
        return file;
    }
    if (column <= 0) {
        return QStringLiteral("%1:%2").arg(file).arg(line);
    }
    return QStringLiteral("%1:%2:%3").arg(file).arg(line).arg(column);
}

QStringList tableValues(const Film& film) {
    return {film.title, film.genre, film.media, film.description};
}

Film filmFromTableValues(const QStringList& values) {
    Film film;
    film.title = values.value(0);
    film.genre = values.value(1);
    film.media = values.value(2);
    film.description = values.value(3);
    return film;
}
