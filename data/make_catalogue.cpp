// Builds the sample catalogue's table from data/films.tsv:
//   cinodex_make_catalogue <films.tsv> <folder>
// The table file is made anew in <folder>.

#include "FilmsTsv.h"
#include "films/CatalogueLayout.h"
#include "films/FilmsTable.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Exit code 2 marks a wrong call, while 1 below marks a source or table that failed.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <films.tsv> <folder>\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    try {
        const QList<films::FilmRecord> records = readFilmsTsv(source);
        QDir().mkpath(folder);
        // Any earlier table is removed before it is created, so the rows below are the whole table
        // rather than additions to old ones.
        QFile::remove(films::tableFileOf(folder));
        db::createTable(folder, films::tableDefinition());
        db::TableWriter writer(folder, films::kTableName);
        // The column list is taken once, so every row is built in the same field order.
        const QStringList columns = films::fieldNames();
        for (const films::FilmRecord& record : records) {
            writer.append(films::rowFromRecord(record, columns));
        }
        // Nothing is committed when reading or appending throws: the error goes to stderr and the
        // exit code is 1.
        writer.commit();
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
