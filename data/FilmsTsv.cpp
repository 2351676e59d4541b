/*
 * Turns the tab-separated source into film records: the header line fixes where each field sits,
 * every column must name a catalogue field and one must be the title, and each later line of the
 * same width has its escapes undone and becomes one record.
 */
#include "FilmsTsv.h"

#include "platform/core/Error.h"
#include "platform/core/TextRules.h"

#include <QFile>
#include <QTextStream>

namespace {

// A backslash keeps the character after it, except that "n" after it gives a line break; a lone
// trailing backslash stays as it is. So the text a\nb gives "a", a line break, "b".
QString unescaped(const QString& value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += next == QLatin1Char('n') ? QString(QLatin1Char('\n')) : QString(next);
        } else {
            text += value.at(i);
        }
    }
    return platform::withCrLf(text);
}

} // namespace

QList<films::FilmRecord> readFilmsTsv(const QString& path) {
    QFile tsv(path);
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw platform::Error(QStringLiteral("cannot read %1").arg(path));
    }
    QTextStream in(&tsv);
    const QStringList header = in.readLine().split(QLatin1Char('\t'));
    const films::FieldPositions positions = films::FieldPositions::of(header);
    // A field added to the catalogue after the sample was written stays empty in it; a column
    // the catalogue does not know is a mistake in the file.
    for (const QString& column : header) {
        if (!films::fieldNamed(column)) {
            throw platform::Error(
                QStringLiteral("%1: the column \"%2\" is no field of the catalogue")
                    .arg(path, column));
        }
    }
    if (positions.title < 0) {
        throw platform::Error(QStringLiteral("%1 has no title column").arg(path));
    }
    QList<films::FilmRecord> records;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty()) {
            continue;
        }
        QStringList values = line.split(QLatin1Char('\t'));
        // Rows of another width are dropped silently, since their values would not line up with
        // the header's positions.
        if (values.size() != header.size()) {
            continue;
        }
        for (QString& value : values) {
            value = unescaped(value);
        }
        records.append(films::recordFromRow(values, positions));
    }
    return records;
}
