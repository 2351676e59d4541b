// Builds the sample catalogue's table from data/films.tsv:
//   cinodex_make_catalogue <films.tsv> <folder>
// The TSV is UTF-8 with the header "Name<TAB>Ganre<TAB>Img<TAB>Info"; in values "\n" stands for
// a line break and "\\" for a backslash. The table file is made anew in <folder>.

#include "catalogue/FilmsTable.h"
#include "platform/services/Error.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

QString unescape(const QString& value) {
    QString text;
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

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <films.tsv> <folder>\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    try {
        QFile tsv(source);
        if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text)) {
            throw platform::Error(QStringLiteral("cannot read %1").arg(source));
        }
        QDir().mkpath(folder);
        QFile::remove(QDir(folder).filePath(films::kTableName + QStringLiteral(".db")));
        db::createTable(folder, films::tableDefinition());
        db::TableWriter writer(folder, films::kTableName);
        QTextStream in(&tsv);
        in.readLine(); // header
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.trimmed().isEmpty()) {
                continue;
            }
            QStringList values = line.split(QLatin1Char('\t'));
            for (QString& value : values) {
                value = unescape(value);
            }
            writer.append(values);
        }
        writer.commit();
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
