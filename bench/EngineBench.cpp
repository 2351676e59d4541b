/*
 * Runs the benchmark workload through the catalogue engine's Database and Table, the way the
 * program's windows drive them, filling the same Figures as the bare SQLite run. runEngine opens
 * the catalogue repeatedly and keeps the last one. It then times record counts, nearest-title
 * searches, steps, filters and posts, in that order, on its one table. Each timed action ends by
 * reading every field of the current record, as the main window would.
 */
#include "EngineBench.h"

#include "CatalogueGenerator.h"
#include "films/FilmsTable.h"
#include "platform/engine/Database.h"
#include "platform/engine/Table.h"

#include <memory>

namespace bench {

namespace {

// The Database registers under this name, and the Table finds it by the same name.
const QString kConnectionName = QStringLiteral("BenchCatalogue");

// The database is declared first, so it is destroyed after the table that uses it.
struct Catalogue {
    db::Database database;
    db::Table table;
};

// What the main window shows of the current record: every field's text.
long long readCurrent(const db::Table& table) {
    long long characters = 0;
    for (int i = 0; i < table.fieldCount(); ++i) {
        characters += table.field(i)->asString().size();
    }
    return characters;
}

// The table is opened before the title index is chosen, and the first record is read as part of
// the open time.
std::unique_ptr<Catalogue> openCatalogue(const QString& folder) {
    auto catalogue = std::make_unique<Catalogue>();
    catalogue->database.setDatabaseName(kConnectionName);
    catalogue->database.setDriverName(QStringLiteral("STANDARD"));
    catalogue->database.params() << QStringLiteral("PATH=") + folder;
    db::Table& table = catalogue->table;
    table.setDatabaseName(kConnectionName);
    table.setTableName(films::kTableName);
    table.open();
    table.setIndexName(films::kTitleIndex);
    keep(readCurrent(table));
    return catalogue;
}

QString filterExpression() {
    return QStringLiteral("Ganre = '%1'").arg(kFilteredGenre);
}

void measureNearest(db::Table& table, const Workload& work, Figures& figures) {
    for (const QString& prefix : work.prefixes) {
        figures.nearest.add(timed([&] {
            table.findNearest(prefix);
            keep(readCurrent(table));
        }));
    }
}

void measureSteps(db::Table& table, const Workload& work, Figures& figures) {
    table.moveToRow(work.stepFrom);
    for (int i = 0; i < work.steps; ++i) {
        figures.next.add(timed([&] {
            table.next();
            keep(readCurrent(table));
        }));
    }
    for (int i = 0; i < work.steps; ++i) {
        figures.prior.add(timed([&] {
            table.prior();
            keep(readCurrent(table));
        }));
    }
}

// The filter as the genre window applies it: the flag on, then the same expression assigned
// once per progress bar position (0 to 100).
void applyAsGenreWindow(db::Table& table) {
    table.setFiltered(true);
    for (int position = 0; position <= 100; ++position) {
        table.setFilter(filterExpression());
    }
    keep(readCurrent(table));
}

// filteredFilms takes the filtered record count from the last repeat. Each genre-window repeat is
// switched back to unfiltered outside the timing, so every repeat starts from the full table.
void measureFilter(db::Table& table, const Workload& work, Figures& figures) {
    for (int i = 0; i < work.filterRepeats; ++i) {
        figures.filterOn.add(timed([&] {
            table.setFiltered(true);
            table.setFilter(filterExpression());
            keep(readCurrent(table));
        }));
        figures.filteredFilms = table.recordCount();
        figures.filterOff.add(timed([&] {
            table.setFiltered(false);
            keep(readCurrent(table));
        }));
    }
    for (int i = 0; i < work.filterRepeats; ++i) {
        figures.genreWindow.add(timed([&] { applyAsGenreWindow(table); }));
        table.setFiltered(false);
    }
}

void postInfo(db::Table& table, db::Field* info, const QString& text) {
    table.edit();
    info->setAsString(text);
    table.post();
}

// Moves to each row, then times an edit and a post that restores the original text, leaving the
// catalogue as it was found.
void measurePosts(db::Table& table, const Workload& work, Figures& figures) {
    db::Field* info = table.fieldByName(QStringLiteral("Info"));
    for (const int row : work.postRows) {
        table.moveToRow(row);
        const QString original = info->asString();
        const QString edited = original + QStringLiteral(" (правка)");
        figures.post.add(timed([&] { postInfo(table, info, edited); }));
        figures.post.add(timed([&] { postInfo(table, info, original); }));
    }
}

} // namespace

Figures runEngine(const QString& folder, const Workload& work) {
    Figures figures;
    std::unique_ptr<Catalogue> catalogue;
    for (int i = 0; i < work.openRepeats; ++i) {
        catalogue.reset();
        timedTwice([&] { catalogue = openCatalogue(folder); }, figures.open, figures.openProcessor);
    }
    db::Table& table = catalogue->table;
    // Counts through tableRecordCount, repeated as many times as there were opens.
    for (int i = 0; i < work.openRepeats; ++i) {
        figures.count.add(timed([&] { keep(table.tableRecordCount()); }));
    }
    measureNearest(table, work, figures);
    measureSteps(table, work, figures);
    measureFilter(table, work, figures);
    measurePosts(table, work, figures);
    figures.peakMegabytes = peakMemoryMegabytes();
    return figures;
}

} // namespace bench
