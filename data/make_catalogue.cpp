// Builds the sample catalogue's table from data/films.tsv:
//   cinodex_make_catalogue <films.tsv> <folder>
// The table file is made anew in <folder>.

#include "FilmsTsv.h"
#include "catalogue/FilmsTable.h"
#include "platform/services/Error.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <films.tsv> <folder>\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    try {
        const QList<QStringList> records = readFilmsTsv(source);
        QDir().mkpath(folder);
        QFile::remove(QDir(folder).filePath(films::kTableName + QStringLiteral(".db")));
        db::createTable(folder, films::tableDefinition());
        db::TableWriter writer(folder, films::kTableName);
        for (const QStringList& values : records) {
            writer.append(values);
        }
        writer.commit();
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
