/*
 * Times the benchmark workload on the SQLite C API directly over the catalogue's Films.db, and
 * times a bulk import into a new catalogue. runBare opens a Connection openRepeats times. Each
 * open reads every rowid and collation key into Ordered in title order and reads the first record.
 * The last connection then runs the count, nearest-title, step, filter and post measures in that
 * order, adding each timing to Figures. runBareInsert reads a whole source table into memory
 * before timing, then times one transaction of inserts into a freshly created table.
 */
#include "BareBench.h"

#include "CatalogueGenerator.h"
#include "Measure.h"
#include "films/FilmsTable.h"
#include "platform/core/Error.h"
#include "platform/engine/Collation.h"
#include "platform/engine/Schema.h"

#include <QDir>
#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace bench {

namespace {

// Throws with `what` followed by SQLite's message for the connection's last error, so every
// failure below reports both the step that failed and the engine's reason.
[[noreturn]] void fail(sqlite3* connection, const char* what) {
    throw platform::Error(QStringLiteral("%1: %2").arg(
        QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(connection))));
}

// Lets unique_ptr finalize a statement on every exit path, including when fail throws in the
// middle of a measure.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// A length of -1 makes SQLite read the SQL up to its terminating NUL; on failure the SQL text
// itself becomes the error's label.
StatementPtr prepare(sqlite3* connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK) {
        fail(connection, sql);
    }
    return StatementPtr(statement);
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so a temporary argument, such as the
// collation key built in measureNearest, may be destroyed as soon as the call returns.
void bindText(sqlite3_stmt* statement, int index, const QByteArray& utf8) {
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

// The text pointer is fetched before the byte count so that the count describes the UTF-8 form; a
// NULL column gives an empty string rather than a null pointer.
std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// Row ids in title order with their keys back to back in one buffer: the least memory that
// keeps positional access and key search in the program.
struct Ordered {
    // One row: its id and where its key lies in `keys`; keys are not NUL-terminated, so keyLength
    // is needed to cut one out.
    struct Entry {
        std::int64_t rowid;
        std::uint32_t keyOffset;
        std::uint32_t keyLength;
    };
    std::vector<Entry> entries;
    std::string keys;

    // Appends every row the query yields, with rowid in column 0 and the key in column 1, in the
    // query's order; it neither resets the query nor clears earlier entries.
    void load(sqlite3_stmt* query) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
            const int length = sqlite3_column_bytes(query, 1);
            entries.push_back({sqlite3_column_int64(query, 0),
                               static_cast<std::uint32_t>(keys.size()),
                               static_cast<std::uint32_t>(length)});
            keys.append(key, static_cast<size_t>(length));
        }
    }
};

// One open catalogue: the raw handle, a statement prepared once and reused for every record read,
// and the title order loaded at open.
struct Connection {
    sqlite3* handle = nullptr;
    StatementPtr rowById;
    Ordered byTitle;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // The cached statement is finalized before the close, so sqlite3_close_v2 can release the
    // connection at once instead of deferring until the statement is gone.
    ~Connection() {
        rowById.reset();
        sqlite3_close_v2(handle);
    }

    // The record's four fields, as a window would show them.
    long long readRow(std::int64_t rowid) const {
        // Binding replaces the previous rowid, and the reset after the step returns the statement
        // to its start for the next call; a rowid with no row yields 0 bytes.
        sqlite3_stmt* query = rowById.get();
        sqlite3_bind_int64(query, 1, rowid);
        long long bytes = 0;
        if (sqlite3_step(query) == SQLITE_ROW) {
            for (int column = 0; column < 4; ++column) {
                bytes += static_cast<long long>(columnText(query, column).size());
            }
        }
        sqlite3_reset(query);
        return bytes;
    }
};

std::unique_ptr<Connection> openBare(const QString& folder) {
    auto connection = std::make_unique<Connection>();
    const QByteArray file =
        QDir(folder).filePath(films::kTableName + QStringLiteral(".db")).toUtf8();
    // READWRITE without CREATE: a missing Films.db fails here instead of being made empty.
    if (sqlite3_open_v2(file.constData(), &connection->handle, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        fail(connection->handle, "open");
    }
    // As durable as the engine's posts, for the update times to compare.
    sqlite3_exec(connection->handle, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    // Ties on the key are broken by rowid, so equal titles always come in the same order; this
    // whole-table read counts toward the measured open time.
    const StatementPtr all =
        prepare(connection->handle, "SELECT rowid, Name__key FROM Films ORDER BY Name__key, rowid");
    connection->byTitle.load(all.get());
    connection->rowById =
        prepare(connection->handle, "SELECT Name, Ganre, Img, Info FROM Films WHERE rowid = ?");
    // The first record is read as a window would show it on opening; an empty table skips this.
    if (!connection->byTitle.entries.empty()) {
        keep(connection->readRow(connection->byTitle.entries.front().rowid));
    }
    return connection;
}

// The statement is prepared inside the timed block, so each sample includes preparation as well as
// the count; the repeat count is the workload's openRepeats.
void measureCount(const Connection& connection, const Workload& work, Figures& figures) {
    for (int i = 0; i < work.openRepeats; ++i) {
        figures.count.add(timed([&] {
            const StatementPtr count = prepare(connection.handle, "SELECT count(*) FROM Films");
            sqlite3_step(count.get());
            keep(sqlite3_column_int64(count.get(), 0));
        }));
    }
}

// Prepared once, outside the timings; each sample binds a key, finds the first title at or after
// it and reads that record.
void measureNearest(const Connection& connection, const Workload& work, Figures& figures) {
    const StatementPtr nearest =
        prepare(connection.handle,
                "SELECT rowid FROM Films WHERE Name__key >= ? ORDER BY Name__key LIMIT 1");
    const auto& entries = connection.byTitle.entries;
    for (const QString& prefix : work.prefixes) {
        figures.nearest.add(timed([&] {
            // Only the first 100 characters of the prefix become the collation key.
            bindText(nearest.get(), 1, db::collationKey(prefix.left(100)));
            // When no key is at or after the prefix, as with a prefix sorting after every title,
            // the last title in order is read instead.
            const std::int64_t rowid = sqlite3_step(nearest.get()) == SQLITE_ROW
                                           ? sqlite3_column_int64(nearest.get(), 0)
                                           : entries.back().rowid;
            sqlite3_reset(nearest.get());
            keep(connection.readRow(rowid));
        }));
    }
}

// Steps are positions in the title order loaded at open, not SQL cursors. From stepFrom 10 with 3
// steps, next reads positions 11, 12, 13, then prior reads 12, 11, 10; at() throws
// std::out_of_range if a step leaves the list.
void measureSteps(const Connection& connection, const Workload& work, Figures& figures) {
    const auto& entries = connection.byTitle.entries;
    size_t position = static_cast<size_t>(work.stepFrom);
    for (int i = 0; i < work.steps; ++i) {
        figures.next.add(timed([&] { keep(connection.readRow(entries.at(++position).rowid)); }));
    }
    for (int i = 0; i < work.steps; ++i) {
        figures.prior.add(timed([&] { keep(connection.readRow(entries.at(--position).rowid)); }));
    }
}

void measureFilter(const Connection& connection, const Workload& work, Figures& figures) {
    const QByteArray genre = kFilteredGenre.toUtf8();
    // Each repeat starts a fresh Ordered, so the timing covers preparing the query, scanning for
    // the genre, building the match list and reading the first match; this run records no
    // filterOff or genreWindow samples.
    for (int i = 0; i < work.filterRepeats; ++i) {
        Ordered matches;
        figures.filterOn.add(timed([&] {
            const StatementPtr query = prepare(
                connection.handle,
                "SELECT rowid, Name__key FROM Films WHERE Ganre = ? ORDER BY Name__key, rowid");
            bindText(query.get(), 1, genre);
            matches.load(query.get());
            if (!matches.entries.empty()) {
                keep(connection.readRow(matches.entries.front().rowid));
            }
        }));
        // Overwritten on each repeat, so the last repeat's match count is the one kept.
        figures.filteredFilms = static_cast<int>(matches.entries.size());
    }
}

// Prepared per call and used only outside the timings, to fetch the value a post must later
// restore.
std::string infoOf(const Connection& connection, std::int64_t rowid) {
    const StatementPtr query = prepare(connection.handle, "SELECT Info FROM Films WHERE rowid = ?");
    sqlite3_bind_int64(query.get(), 1, rowid);
    return sqlite3_step(query.get()) == SQLITE_ROW ? columnText(query.get(), 0) : std::string();
}

void measurePosts(const Connection& connection, const Workload& work, Figures& figures) {
    const StatementPtr update =
        prepare(connection.handle, "UPDATE Films SET Info = ? WHERE rowid = ?");
    // Each UPDATE runs outside any explicit transaction, so it commits on its own under the
    // synchronous=FULL set at open.
    const auto post = [&](std::int64_t rowid, const std::string& info) {
        sqlite3_bind_text(update.get(), 1, info.data(), static_cast<int>(info.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(update.get(), 2, rowid);
        if (sqlite3_step(update.get()) != SQLITE_DONE) {
            fail(connection.handle, "update");
        }
        sqlite3_reset(update.get());
    };
    for (const int row : work.postRows) {
        // Workload rows are positions in title order, turned into rowids through the list loaded
        // at open.
        const std::int64_t rowid = connection.byTitle.entries.at(static_cast<size_t>(row)).rowid;
        const std::string original = infoOf(connection, rowid);
        const std::string edited = original + " (правка)";
        // Two timed posts per row, the edit and then the original text, so the table ends as it
        // began.
        figures.post.add(timed([&] { post(rowid, edited); }));
        figures.post.add(timed([&] { post(rowid, original); }));
    }
}

} // namespace

Figures runBare(const QString& folder, const Workload& work) {
    Figures figures;
    std::unique_ptr<Connection> connection;
    // Each round drops the previous connection before timing a new open, so only one connection
    // exists at a time. timedTwice fills both the wall and processor series, and the last round's
    // connection serves every later measure.
    for (int i = 0; i < work.openRepeats; ++i) {
        connection.reset();
        timedTwice([&] { connection = openBare(folder); }, figures.open, figures.openProcessor);
    }
    measureCount(*connection, work, figures);
    measureNearest(*connection, work, figures);
    measureSteps(*connection, work, figures);
    measureFilter(*connection, work, figures);
    measurePosts(*connection, work, figures);
    figures.peakMegabytes = peakMemoryMegabytes();
    return figures;
}

} // namespace bench

namespace bench {

namespace {

// Owns a bare connection with no cached statements; sqlite3_close_v2 on a null pointer does
// nothing.
struct Handle {
    sqlite3* connection = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { sqlite3_close_v2(connection); }
};

// The caller picks the flags: read-only for the source, read-write for a target whose file
// createTable has already made.
void openTable(Handle& handle, const QString& folder, int flags) {
    const QByteArray file = QDir(folder).filePath(films::kTableName + ".db").toUtf8();
    if (sqlite3_open_v2(file.constData(), &handle.connection, flags, nullptr) != SQLITE_OK) {
        fail(handle.connection, "open");
    }
}

} // namespace

ToolFigures runBareInsert(const QString& sourceCatalogue, const QString& newFolder) {
    // Every row with its key columns, read into memory before the clock starts.
    Handle source;
    openTable(source, sourceCatalogue, SQLITE_OPEN_READONLY);
    std::vector<std::string> names;
    {
        // Column 1 of table_info is the column name; names come back in the table's declared
        // order.
        const StatementPtr info = prepare(source.connection, "PRAGMA table_info(Films)");
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            names.push_back(columnText(info.get(), 1));
        }
    }
    // Builds the quoted column list and matching placeholders; for example, columns Name and Ganre
    // give "Name","Ganre" and ?,?.
    std::string columns;
    std::string marks;
    for (const std::string& name : names) {
        columns += (columns.empty() ? "\"" : ",\"") + name + "\"";
        marks += marks.empty() ? "?" : ",?";
    }
    // Every value of every row is kept as text in one flat vector, row after row, with as many
    // values per row as there are names; a NULL reads back as empty text.
    std::vector<std::string> values;
    {
        const StatementPtr all =
            prepare(source.connection, ("SELECT " + columns + " FROM Films").c_str());
        while (sqlite3_step(all.get()) == SQLITE_ROW) {
            for (int i = 0; i < static_cast<int>(names.size()); ++i) {
                values.push_back(columnText(all.get(), i));
            }
        }
    }
    if (!QDir().mkpath(newFolder)) {
        throw platform::Error(QStringLiteral("Cannot make %1").arg(newFolder));
    }
    // The table and its indexes are created before the clock starts, so only opening, the inserts
    // and their transaction are timed.
    db::createTable(newFolder, films::tableDefinition());
    ToolFigures figures;
    const double processorStart = processorSeconds();
    // Processor time is taken around the same span as the wall-clock timing.
    figures.seconds = timed([&] {
        Handle target;
        openTable(target, newFolder, SQLITE_OPEN_READWRITE);
        if (sqlite3_exec(target.connection, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(target.connection, "BEGIN");
        }
        const StatementPtr insert =
            prepare(target.connection,
                    ("INSERT INTO Films (" + columns + ") VALUES (" + marks + ")").c_str());
        const size_t width = names.size();
        for (size_t row = 0; row + width <= values.size(); row += width) {
            for (size_t i = 0; i < width; ++i) {
                const std::string& value = values[row + i];
                // SQLITE_STATIC is enough because `values` outlives the insert statement, which is
                // finalized when this block ends.
                sqlite3_bind_text(insert.get(), static_cast<int>(i + 1), value.data(),
                                  static_cast<int>(value.size()), SQLITE_STATIC);
            }
            if (sqlite3_step(insert.get()) != SQLITE_DONE) {
                fail(target.connection, "INSERT");
            }
            // The reset lets the same statement run for the next row, and the next bindings
            // replace these.
            sqlite3_reset(insert.get());
        }
        if (sqlite3_exec(target.connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(target.connection, "COMMIT");
        }
    });
    figures.processorSeconds = processorSeconds() - processorStart;
    figures.peakMegabytes = peakMemoryMegabytes();
    return figures;
}

} // namespace bench
