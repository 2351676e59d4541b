#include "formats/Film.h"

#include "films/Film.h"

QString SourcePlace::text() const {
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
