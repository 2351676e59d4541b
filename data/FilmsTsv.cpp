#include "FilmsTsv.h"

#include "platform/services/Error.h"

#include <QFile>
#include <QTextStream>

namespace {

QString unescaped(const QString& value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += next == QLatin1Char('n') ? QStringLiteral("\r\n") : QString(next);
        } else {
            text += value.at(i);
        }
    }
    return text;
}

} // namespace

QList<QStringList> readFilmsTsv(const QString& path) {
    QFile tsv(path);
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw platform::Error(QStringLiteral("cannot read %1").arg(path));
    }
    QTextStream in(&tsv);
    in.readLine(); // the header
    QList<QStringList> films;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty()) {
            continue;
        }
        QStringList values = line.split(QLatin1Char('\t'));
        for (QString& value : values) {
            value = unescaped(value);
        }
        films.append(values);
    }
    return films;
}
