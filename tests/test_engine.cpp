// The catalogue engine through its public interface: opening, order, positioning, filtering,
// editing, and surviving a kill in the middle of posting.

#include "platform/core/Error.h"
#include "platform/engine/Collation.h"
#include "platform/engine/DataSource.h"
#include "platform/engine/Database.h"
#include "platform/engine/OpenAhead.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Sqlite.h"
#include "platform/engine/Table.h"
#include "platform/engine/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Name of the catalogue table; the tests expect its file to be this name plus ".db" in the
// catalogue folder, as the paths "Films.db", "Films.db-wal" and "Films.db-shm" show.
const QString kTable = QStringLiteral("Films");

// Builds the table definition every catalogue here is created from: four text fields, one index
// over Name, and Ganre as the field that filter expressions may name.
db::TableDef definition() {
    db::TableDef def;
    def.name = kTable;
    // Widths are in characters and values are cut to them: Img at 8 keeps "abcdefgh" of
    // "abcdefghijkl", while Info at 0 keeps a 5000-character text whole, as
    // valuesAreCutToFieldWidth checks.
    def.fields = {{"Name", 20}, {"Ganre", 10}, {"Img", 8}, {"Info", 0}};
    // The NameID index is what gives the table its alphabetical order; a file made without it
    // lacks the "Name__key" column, which the "nokey" open case depends on.
    def.indexes = {{"NameID", "Name"}};
    def.filterFields = {"Ganre"};
    return def;
}

// Only the title has to be given: {"А"} is a complete row, with the genre, image name and
// description left empty.
struct Row {
    QString name, genre = {}, img = {}, info = {};
};

// Creates the table file, then appends the rows in the order given and commits them all at once.
// That order is the natural order that naturalOrderBeforeAnIndexIsCurrent sees, and the positions
// test assumes the rows get row ids 1, 2, 3... in this order.
void makeTable(const QString& folder, const QList<Row>& rows) {
    db::createTable(folder, definition());
    db::TableWriter writer(folder, kTable);
    for (const Row& row : rows) {
        writer.append({row.name, row.genre, row.img, row.info});
    }
    writer.commit();
}

// A connection and an open table over `folder`, as the program sets them up.
struct Catalogue {
    // Named only by its connection name; the table finds it through that name, not through a
    // pointer.
    db::Database database;
    db::Table table;
    db::DataSource source;

    // The table is opened before any index is set, so an unknown index is reported by setIndexName
    // on a table that is already open. An empty index leaves the table in natural order.
    explicit Catalogue(const QString& folder, const QString& index = QStringLiteral("NameID")) {
        // A connection name of its own: two catalogues may be open at once, as two copies of
        // the program would have them.
        static int opened = 0;
        // The counter is static across every test in the process, so each catalogue gets its own
        // name: EngineTest1, EngineTest2 and so on.
        const QString connection = QStringLiteral("EngineTest%1").arg(++opened);
        database.setDatabaseName(connection);
        database.setDriverName(QStringLiteral("STANDARD"));
        // The folder reaches the driver only through this "PATH=" parameter.
        database.params() << QStringLiteral("PATH=") + folder;
        table.setDatabaseName(connection);
        table.setTableName(kTable);
        // Linking the data source to the table is what lets the spies in dataSourceRelaysChanges
        // see the table's moves, edits and posts.
        source.setDataSet(&table);
        table.open();
        if (!index.isEmpty()) {
            table.setIndexName(index);
        }
    }
    // Reads the title of the current record, or of the record being edited or inserted.
    QString name() const { return table.fieldByName(QStringLiteral("Name"))->asString(); }
    // fieldByName throws platform::Error on an unknown field, so a misspelt name fails loudly
    // rather than giving an empty text.
    QString value(const QString& field) const { return table.fieldByName(field)->asString(); }
    // Throws platform::Error unless the table is in editing or inserting, as
    // settingAFieldOutsideEditFails shows.
    void set(const QString& field, const QString& text) {
        table.fieldByName(field)->setAsString(text);
    }
    // Makes the record with this title current and puts it into editing.
    void editRecord(const QString& title) {
        // When no title matches exactly, findNearest lands on the next key. The QCOMPARE below
        // then records a failure, but it returns only from this helper, and the caller goes on
        // regardless.
        table.findNearest(title);
        QCOMPARE(name(), title);
        table.edit();
    }
    // Reads column 0, the Name field, of every row in the current view. While a filter is in
    // force, only the records that pass it are listed, in index order.
    QStringList names() {
        QStringList all;
        for (int row = 0; row < table.rowCount(); ++row) {
            all << table.rowText(row, 0);
        }
        return all;
    }
};

// Titles chosen to exercise the collation and the filter: Ё beside Е, genres differing only in
// case ("драма" and "Драма"), a quote in a genre, an asterisk inside a genre, and Latin titles.
// Only the first two have descriptions, and "Бродяга." is later searched for among the file's raw
// bytes.
const QList<Row> kFilms = {
    {"Генерал", "комедия", "general", "Паровоз."},
    {"малыш", "комедия", "kid", "Бродяга."},
    {"Ёжик", "драма", "ezhik", ""},
    {"Ель", "драма", "el", ""},
    {"Жук", "Драма", "zhuk", ""},
    {"apple", "it's", "a", ""},
    {"Banana", "ко*д", "b", ""},
    {"Метрополис", "фантастика", "metro", ""},
};

// Name -> Info of every record in the file, read past the engine; empty when there is no file.
QMap<QString, QString> storedInfos(const QString& file) {
    // Keyed by title, so it relies on the titles being unique; all the tables it reads have unique
    // titles.
    QMap<QString, QString> infos;
    // A removed file gives an empty map, and the tests then look for "-" as the value of a missing
    // film.
    if (!QFileInfo(file).isFile()) {
        return infos;
    }
    sqlite3* connection = nullptr;
    // Opened read-only, so reading never creates the file or writes to it.
    sqlite3_open_v2(file.toUtf8().constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(connection, "SELECT Name, Info FROM Films", -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) {
        infos.insert(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 1))));
    }
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return infos;
}

// Returns the first row of SQLite's integrity check, which is "ok" for a sound file. When the
// check cannot run at all, it returns the connection's error message instead, so a comparison with
// "ok" still fails and shows why.
QString integrityCheck(const QString& file) {
    sqlite3* connection = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(connection, "PRAGMA integrity_check", -1, &query, nullptr);
    QString result =
        sqlite3_step(query) == SQLITE_ROW
            ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)))
            : QString::fromUtf8(sqlite3_errmsg(connection));
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return result;
}

QByteArray contentOf(const QString& file) {
    QFile input(file);
    // A file that cannot be opened gives empty bytes.
    return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
}

// Writes `content` over the file in place, as copying a backup over it does: same file, other
// bytes.
void overwrite(const QString& file, const QByteArray& content) {
    // Truncate and write keep the same file on disk, so a connection that already holds it open
    // sees new bytes in a file it still takes to be its own.
    QFile output(file);
    // QVERIFY in a helper returns only from the helper on failure.
    QVERIFY(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(output.write(content), content.size());
}

// A folder seen through a FUSE file system (bindfs), as a network mount is; mounted only when
// asked, and only where FUSE works (bindfs installed, /dev/fuse usable).
class FuseFolder {
public:
    // Mounts only when wanted, bindfs is on the PATH and /dev/fuse can be read and written;
    // mounted_ is set only when bindfs exits with 0. Otherwise path() still names the empty mount
    // folder, so callers check mounted() and skip when it is false.
    explicit FuseFolder(bool wanted) {
        if (wanted && !QStandardPaths::findExecutable("bindfs").isEmpty() &&
            ::access("/dev/fuse", R_OK | W_OK) == 0) {
            mounted_ = QProcess::execute("bindfs", {backing_.path(), mount_.path()}) == 0;
        }
    }
    // Unmounts in the body, which runs before the members are destroyed. mount_ is then an empty
    // local folder again by the time its QTemporaryDir removes it, and backing_ goes last.
    ~FuseFolder() {
        if (mounted_) {
            QProcess::execute("fusermount", {"-u", mount_.path()});
        }
    }
    // Copying is disabled because a copy would unmount the folder a second time and remove the
    // same folders twice.
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;
    bool mounted() const { return mounted_; }
    QString path() const { return mount_.path(); }

private:
    // Declared first, so it is created first and removed last, after the mount point above it is
    // gone.
    QTemporaryDir backing_;
    QTemporaryDir mount_;
    // Stays false whenever mounting was not tried or failed.
    bool mounted_ = false;
};

// The journal mode the file's header gives: 1 for a rollback journal, 2 for the write-ahead log.
int journalVersion(const QString& file) {
    QFile input(file);
    // Reads the byte at offset 18 of the header. It returns 0 when the file cannot be opened or
    // the seek fails, so a missing file never matches 1 or 2.
    return input.open(QIODevice::ReadOnly) && input.seek(18) ? input.read(1).at(0) : 0;
}

// Runs the action and returns the message of any platform::Error it throws, or an empty string
// when it throws nothing. Other exception types pass through unchanged.
QString messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::Error& error) {
        return error.message();
    }
    return {};
}

// What a value's bytes are, stored past the engine: text (valid UTF-8 or not) or a number.
enum class Stored { Text, Integer };

// `sequence` placed so that it begins `shift` bytes before a piece edge of the reader, inside a
// text of plain letters that goes on past the edge.
QByteArray acrossPieceEdge(const QByteArray& sequence, int shift, int edge = 1) {
    // With a piece size of N bytes, edge 1 and shift 1, the prefix is N−1 letters. The sequence
    // then begins at byte N−1, so its first byte ends the first piece and the rest begins the
    // second. Shift 2 with a 2-byte letter makes the letter end exactly at the edge. The 1000
    // trailing letters keep the text going past the edge.
    const qsizetype before = qsizetype(edge) * db::sqlite::kTextPieceBytes - shift;
    return QByteArray(before, 'a') + sequence + QByteArray(1000, 'b');
}

// Writes the description past the engine, as another program would, into the single record with
// this title.
void storeInfo(const QString& folder, const QString& name, Stored kind, const QByteArray& bytes) {
    sqlite3* connection = nullptr;
    sqlite3_open_v2(db::TableFile::pathIn(folder, kTable).toUtf8().constData(), &connection,
                    SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(connection, "UPDATE Films SET Info = ?1 WHERE Name = ?2", -1, &update,
                       nullptr);
    if (kind == Stored::Text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so the value does not depend
        // on the argument outliving the statement.
        sqlite3_bind_text(update, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    } else if (kind == Stored::Integer) {
        sqlite3_bind_int64(update, 1, bytes.toLongLong());
    }
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(update, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    // SQLITE_DONE with exactly one changed row shows that the title matched one record and the
    // value was stored.
    QCOMPARE(sqlite3_step(update), SQLITE_DONE);
    QCOMPARE(sqlite3_changes(connection), 1);
    sqlite3_finalize(update);
    sqlite3_close(connection);
}

} // namespace

// QTest runs these slots in the order declared; each slot ending in _data supplies the rows for
// the slot of the same name without it.
class EngineTest : public QObject {
    Q_OBJECT

private slots:
    void openErrorsNameTheFileAndWriteNothing_data();
    void openErrorsNameTheFileAndWriteNothing();
    void indexOrderIsRussianAlphabetical();
    void naturalOrderBeforeAnIndexIsCurrent();
    void nearestKey_data();
    void nearestKey();
    void nearestKeyOnEmptyTableDoesNothing();
    void filter_data();
    void filter();
    void malformedFilterIsRefused_data();
    void malformedFilterIsRefused();
    void filterSwitchingMakesFirstRecordCurrent();
    void movingAndEndFlags();
    void editPostAndReopen();
    void postMovesRecordToItsPlaceInOrder();
    void changedRecordIsPostedUnchangedCancelledBeforeMoving();
    void unchangedInsertionDisappears();
    void insertAppendAndCancel();
    void deleteMakesNextOrPriorCurrent();
    void valuesAreCutToFieldWidth();
    void settingAFieldOutsideEditFails();
    void dataSourceRelaysChanges();
    void postFailureKeepsTheRecordInEditing();
    void writesCheckTheStoredRecordAndTheFile_data();
    void writesCheckTheStoredRecordAndTheFile();
    void fileChangedPastSqliteIsNeverWrittenOver_data();
    void fileChangedPastSqliteIsNeverWrittenOver();
    void readOnlyCatalogueIsBrowsedAndRefusesWrites_data();
    void readOnlyCatalogueIsBrowsedAndRefusesWrites();
    void recordCounts();
    void openedAheadOnlyWhenNothingChangedSince_data();
    void openedAheadOnlyWhenNothingChangedSince();
    void longTextsReadInPiecesAsAWhole_data();
    void longTextsReadInPiecesAsAWhole();
    void anyBytesDecodeAlikeWhereverThePiecesEnd();
    void positionsAgreeWithAPlainModel_data();
    void positionsAgreeWithAPlainModel();
    void killedWriterLosesNoAcknowledgedChange();
};

// setup names what is put in the folder, index names the index to set (empty leaves natural
// order), and expected is a piece that the error message must contain.
void EngineTest::openErrorsNameTheFileAndWriteNothing_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("expected");
    // Nothing is created: not even the catalogue folder exists.
    QTest::newRow("missing folder") << "nofolder"
                                    << ""
                                    << "does not exist";
    QTest::newRow("missing table") << "empty"
                                   << ""
                                   << "Films.db\" does not exist";
    QTest::newRow("not a database") << "garbage"
                                    << ""
                                    << "is not a catalogue table";
    // A valid SQLite file that holds only an unrelated table.
    QTest::newRow("database without the table") << "othertable"
                                                << ""
                                                << "holds no table Films";
    // A sound catalogue opened with an index name the table does not have.
    QTest::newRow("unknown index") << "good"
                                   << "NoSuchIndex"
                                   << "Index \"NoSuchIndex\" not found";
    QTest::newRow("locked by another program") << "locked"
                                               << ""
                                               << "locked by another program";
    QTest::newRow("a folder in its place") << "folder"
                                           << ""
                                           << "Films.db\" is not a file";
    QTest::newRow("a named pipe in its place") << "fifo"
                                               << ""
                                               << "Films.db\" is not a file";
    QTest::newRow("a link to a device in its place") << "device"
                                                     << ""
                                                     << "Films.db\" is not a file";
    QTest::newRow("a field missing") << "noimg"
                                     << ""
                                     << "Field 'Img' not found in table \"";
    // The table is created without its index, so the file has no key column, and asking for NameID
    // must name both the file and the missing column.
    QTest::newRow("the key column missing")
        << "nokey"
        << "NameID"
        << "Index \"NameID\" not found in table \"%1\": the table has no column \"Name__key\"";
}

void EngineTest::openErrorsNameTheFileAndWriteNothing() {
    QFETCH(QString, setup);
    QFETCH(QString, index);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QString folder = root.filePath("base");
    // A second connection used only to build or hold the file. sqlite3_close on a null pointer
    // does nothing, so the close after the open attempt is harmless in cases that never set it.
    sqlite3* holder = nullptr;
    // Every case but "nofolder" has the folder; the cases differ only in what sits at the table's
    // path.
    if (setup != "nofolder") {
        QDir().mkpath(folder);
    }
    if (setup == "garbage") {
        QFile file(folder + "/Films.db");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes without a SQLite header, so the file is not a database.
        file.write(QByteArray(4096, 'x'));
    } else if (setup == "othertable") {
        sqlite3_open((folder + "/Films.db").toUtf8().constData(), &holder);
        sqlite3_exec(holder, "CREATE TABLE Other(x)", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        // Reset, so the later close does not close this connection a second time.
        holder = nullptr;
    } else if (setup == "good" || setup == "locked") {
        makeTable(folder, kFilms);
    } else if (setup == "folder") {
        QVERIFY(QDir(folder).mkdir("Films.db"));
    } else if (setup == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/Films.db").constData(), 0644), 0);
    } else if (setup == "device") {
        QVERIFY(QFile::link("/dev/null", folder + "/Films.db"));
    } else if (setup == "noimg") {
        db::TableDef def = definition();
        // Index 2 is Img, since the fields are Name, Ganre, Img and Info.
        def.fields.erase(def.fields.begin() + 2);
        db::createTable(folder, def);
    } else if (setup == "nokey") {
        db::TableDef def = definition();
        // Dropping the index from the definition is what leaves the key column out of the file.
        def.indexes.clear();
        db::createTable(folder, def);
    }
    if (setup == "locked") {
        sqlite3_open((folder + "/Films.db").toUtf8().constData(), &holder);
        // Exclusive locking mode with an exclusive transaction takes the write lock at once and
        // keeps it until the connection closes, after the open attempt below.
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
    }
    // Listed so that the check afterwards can show that a failed open left no journal, log or
    // other file beside the table.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    // Reading a named pipe would wait for a writer.
    const bool plainFile = QFileInfo(folder + "/Films.db").isFile();
    QByteArray contentBefore;
    if (QFile f(folder + "/Films.db"); plainFile && f.open(QIODevice::ReadOnly)) {
        contentBefore = f.readAll();
    }

    QString message;
    try {
        Catalogue catalogue(folder, index);
        // Asking for the field right after opening makes a missing Img field an error whichever of
        // open() and the field lookup finds it.
        catalogue.table.fieldByName("Img"); // as the program's windows ask for it
    } catch (const platform::Error& error) {
        message = error.message();
    }
    // Closed only after the catalogue has gone out of scope, so the lock is held for the whole
    // open attempt.
    sqlite3_close(holder);
    if (expected.contains("%1")) {
        // Fills the file's native path into the one expected message that names the full path.
        expected = expected.arg(QDir::toNativeSeparators(folder + "/Films.db"));
    }
    QVERIFY2(message.contains(expected), qPrintable(message));
    // Every message must name the folder, whatever the cause.
    QVERIFY2(message.contains(QDir::toNativeSeparators(folder)), qPrintable(message));
    // In these two cases the file is a real catalogue that the engine opens, so files may appear
    // beside it. Every other case must leave the folder's file list and the table's bytes exactly
    // as they were.
    if (setup != "good" && setup != "locked") {
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
        QFile f(folder + "/Films.db");
        if (plainFile && f.open(QIODevice::ReadOnly)) {
            QCOMPARE(f.readAll(), contentBefore);
        }
    }
}

void EngineTest::indexOrderIsRussianAlphabetical() {
    QTemporaryDir root;
    makeTable(root.path(), {{"жук"},
                            {"Ёж"},
                            {"ель"},
                            {"Ежевика"},
                            {"ёлка"},
                            {"Яблоко"},
                            {"абрикос"},
                            {"Zebra"},
                            {"apple"},
                            {"Ель"}});
    // Opened with the NameID index, so the names come back in key order.
    Catalogue catalogue(root.path());
    // Ё is read as Е and letter case is left aside; titles that differ only in case keep a
    // fixed order (lower case first). Cyrillic comes before Latin.
    QCOMPARE(catalogue.names(), QStringList({"абрикос", "Ёж", "Ежевика", "ёлка", "ель", "Ель",
                                             "жук", "Яблоко", "apple", "Zebra"}));
    // Opening makes the first record in index order current.
    QCOMPARE(catalogue.name(), QString("абрикос"));
}

void EngineTest::naturalOrderBeforeAnIndexIsCurrent() {
    QTemporaryDir root;
    makeTable(root.path(), {{"Б"}, {"А"}, {"В"}});
    // An empty index name skips setIndexName, so rows are listed in the order makeTable stored
    // them.
    Catalogue catalogue(root.path(), QString());
    QCOMPARE(catalogue.names(), QStringList({"Б", "А", "В"}));
    // Choosing an index reorders the rows and makes the first record in the new order current.
    catalogue.table.setIndexName("NameID");
    QCOMPARE(catalogue.names(), QStringList({"А", "Б", "В"}));
    QCOMPARE(catalogue.name(), QString("А"));
}

// value is typed into the search; expected is the record that becomes current, the first one whose
// key is not below the typed text.
void EngineTest::nearestKey_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << "Ель"
                           << "Ель";
    QTest::newRow("prefix") << "Ме"
                            << "Метрополис";
    // Е comes before З, and Ё is read as Е: "Генерал" < "Гз" < "Ёжик".
    QTest::newRow("between keys") << "Гз"
                                  << "Ёжик";
    QTest::newRow("letter case ignored") << "МАЛ"
                                         << "малыш";
    QTest::newRow("ё typed as е") << "ежик"
                                  << "Ёжик";
    // "Ель" < "Ея" < "Жук", so the next key after every title beginning with Е is "Жук".
    QTest::newRow("past every е-word") << "Ея"
                                       << "Жук";
    QTest::newRow("ё itself") << "ё"
                              << "Ёжик";
    // "Banana" sorts after "apple" because letter case is ignored, and "b" lands on it.
    QTest::newRow("latin after cyrillic") << "b"
                                          << "Banana";
    QTest::newRow("past the last cyrillic") << "яяя"
                                            << "apple";
    QTest::newRow("before every key") << " "
                                      << "Генерал";
    // No key is at or after "zzz", so the last record in order becomes current.
    QTest::newRow("after every key") << "zzz"
                                     << "Banana";
    // A digit sorts before every title here, so the first record becomes current.
    QTest::newRow("digit") << "1"
                           << "Генерал";
}

void EngineTest::nearestKey() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    // Starting from the last record shows that the result does not depend on where the table stood
    // before the search.
    catalogue.table.last();
    catalogue.table.findNearest(value);
    QCOMPARE(catalogue.name(), expected);
}

// Searching an empty table must not throw. It leaves no current record, shown by row −1 and an
// empty title.
void EngineTest::nearestKeyOnEmptyTableDoesNothing() {
    QTemporaryDir root;
    makeTable(root.path(), {});
    Catalogue catalogue(root.path());
    catalogue.table.findNearest("Что-нибудь");
    QCOMPARE(catalogue.table.recordCount(), 0);
    QCOMPARE(catalogue.table.currentRow(), -1);
    QCOMPARE(catalogue.name(), QString());
}

// expression is given to setFilter while filtering is on; expected lists the titles that pass it,
// in index order.
void EngineTest::filter_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("exact") << "Ganre = 'драма'" << QStringList{"Ёжик", "Ель"};
    // The field name is matched without regard to case, but the value is not: "Драма" finds only
    // "Жук".
    QTest::newRow("letter case counts") << "Ganre = 'Драма'" << QStringList{"Жук"};
    QTest::newRow("doubled quote") << "Ganre = 'it''s'" << QStringList{"apple"};
    // A trailing asterisk matches by prefix: "ко" begins both "комедия" and "ко*д", so two
    // comedies and "Banana" pass.
    QTest::newRow("prefix with asterisk")
        << "Ganre = 'ко*'" << QStringList{"Генерал", "малыш", "Banana"};
    // An asterisk that is not last is an ordinary character, so only the genre written "ко*д"
    // matches.
    QTest::newRow("asterisk inside is literal") << "Ganre = 'ко*д'" << QStringList{"Banana"};
    QTest::newRow("lone asterisk is literal") << "Ganre = '*'" << QStringList{};
    QTest::newRow("empty text") << "Ganre = ''" << QStringList{};
    QTest::newRow("no match") << "Ganre = 'вестерн'" << QStringList{};
    QTest::newRow("spacing and field case")
        << "  ganre='фантастика'  " << QStringList{"Метрополис"};
    // The quotes are doubled, so the whole text is one genre value, which no record has.
    QTest::newRow("sql in the text stays text") << "Ganre = 'x'' OR ''1''=''1'" << QStringList{};
}

void EngineTest::filter() {
    QFETCH(QString, expression);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    catalogue.table.setFiltered(true);
    catalogue.table.setFilter(expression);
    QCOMPARE(catalogue.names(), expected);
    // value(0) gives an empty string for an empty list, so when nothing passes, the current title
    // is empty.
    QCOMPARE(catalogue.name(), expected.value(0));
    // tableRecordCount counts the whole table whatever the filter, while recordCount counts only
    // the view.
    QCOMPARE(catalogue.table.tableRecordCount(), int(kFilms.size()));
    catalogue.table.setFiltered(false);
    QCOMPARE(catalogue.table.recordCount(), int(kFilms.size()));
}

void EngineTest::malformedFilterIsRefused_data() {
    QTest::addColumn<QString>("expression");
    QTest::newRow("no quotes") << "Ganre = драма";
    QTest::newRow("unknown field") << "Genre = 'драма'";
    QTest::newRow("lone quote inside") << "Ganre = 'it's'";
    QTest::newRow("other operator") << "Ganre > 'a'";
    QTest::newRow("missing field") << "= 'a'";
    QTest::newRow("unterminated") << "Ganre = 'драма";
}

void EngineTest::malformedFilterIsRefused() {
    QFETCH(QString, expression);
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    catalogue.table.setFiltered(true);
    // A valid filter is set first so that the refusal can be shown to keep it: two dramas, "Ёжик"
    // and "Ель".
    catalogue.table.setFilter("Ganre = 'драма'");
    QVERIFY_THROWS_EXCEPTION(platform::Error, catalogue.table.setFilter(expression));
    // The filter in force stays.
    QCOMPARE(catalogue.table.filter(), QString("Ganre = 'драма'"));
    QCOMPARE(catalogue.table.recordCount(), 2);
}

void EngineTest::filterSwitchingMakesFirstRecordCurrent() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    // A filter assigned while filtering is off is only stored; every record stays in view until
    // filtering is turned on.
    catalogue.table.setFilter("Ganre = 'комедия'"); // assigned while off: no effect yet
    QCOMPARE(catalogue.table.recordCount(), int(kFilms.size()));
    catalogue.table.last();
    // Turning the filter on makes the first record that passes it current, though the last record
    // was current before.
    catalogue.table.setFiltered(true);
    QCOMPARE(catalogue.name(), QString("Генерал"));
    catalogue.table.next();
    catalogue.table.setFilter("Ganre = 'комедия'"); // same expression: first record again
    QCOMPARE(catalogue.name(), QString("Генерал"));
    catalogue.table.last();
    // Turning the filter off makes the first record of the whole table current again, which here
    // is also the first comedy.
    catalogue.table.setFiltered(false);
    QCOMPARE(catalogue.name(), QString("Генерал"));
}

void EngineTest::movingAndEndFlags() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}, {"Б"}, {"В"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    // Right after opening, the first record is current and only the beginning-of-file flag is set.
    QVERIFY(t.bof() && !t.eof());
    // Moving back from the first record stays on it.
    t.prior();
    QCOMPARE(catalogue.name(), QString("А"));
    t.next();
    QVERIFY(!t.bof() && !t.eof());
    QCOMPARE(catalogue.name(), QString("Б"));
    // Moving past the end stops on the last record and sets the end-of-file flag.
    t.moveBy(10);
    QVERIFY(t.eof() && !t.bof());
    QCOMPARE(catalogue.name(), QString("В"));
    t.next();
    QCOMPARE(catalogue.name(), QString("В"));
    // Rows are counted from zero, so row 1 is the second title.
    t.moveToRow(1);
    QCOMPARE(catalogue.name(), QString("Б"));
    t.first();
    QCOMPARE(t.currentRow(), 0);
}

void EngineTest::editPostAndReopen() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    {
        Catalogue catalogue(root.path());
        catalogue.table.findNearest("Генерал");
        catalogue.table.edit();
        QCOMPARE(catalogue.table.state(), db::DataSetState::Edit);
        // A line break of CR LF must come back unchanged after the table is reopened.
        catalogue.table.fieldByName("Info")->setAsString("Строка 1\r\nСтрока 2");
        catalogue.table.post();
        QCOMPARE(catalogue.table.state(), db::DataSetState::Browse);
    }
    Catalogue reopened(root.path());
    reopened.table.findNearest("Генерал");
    QCOMPARE(reopened.table.fieldByName("Info")->asString(), QString("Строка 1\r\nСтрока 2"));
}

void EngineTest::postMovesRecordToItsPlaceInOrder() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}, {"Б"}, {"В"}, {"Г"}});
    Catalogue catalogue(root.path());
    // The first record, "А", is current after opening, so it is the record being renamed.
    catalogue.table.edit();
    catalogue.table.fieldByName("Name")->setAsString("Вв");
    catalogue.table.post();
    // "Вв" sorts between "В" and "Г", so the renamed record moves from row 0 to row 2, and the
    // current position follows it.
    QCOMPARE(catalogue.names(), QStringList({"Б", "В", "Вв", "Г"}));
    QCOMPARE(catalogue.table.currentRow(), 2);
    QCOMPARE(catalogue.name(), QString("Вв"));
    catalogue.table.findNearest("Вв"); // the in-memory order agrees with the file's
    QCOMPARE(catalogue.name(), QString("Вв"));
}

void EngineTest::changedRecordIsPostedUnchangedCancelledBeforeMoving() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    // Moving away from a record that was put into editing but not changed cancels the edit and
    // writes nothing.
    t.edit();
    t.next();
    QCOMPARE(t.state(), db::DataSetState::Browse);
    t.prior();
    t.edit();
    t.fieldByName("Ganre")->setAsString("новый");
    // Moving away from a changed record posts it before the table moves.
    t.findNearest("Метро");
    QCOMPARE(t.state(), db::DataSetState::Browse);
    // The first record is "Генерал", the one edited above, so its new genre shows that the post
    // went through.
    t.first();
    QCOMPARE(t.fieldByName("Ganre")->asString(), QString("новый"));
    t.edit();
    t.fieldByName("Ganre")->setAsString("ещё");
    t.setFiltered(true);
    // The pending change is posted before the new filter is applied, so the filter already finds
    // the edited genre.
    t.setFilter("Ganre = 'ещё'");
    QCOMPARE(catalogue.names(), QStringList({"Генерал"}));
}

void EngineTest::unchangedInsertionDisappears() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}, {"Б"}, {"В"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    t.next();
    // The insertion opens a blank row at the current position, row 1, and the rows below it move
    // down by one.
    t.insert();
    QCOMPARE(t.rowCount(), 4);
    QCOMPARE(t.currentRow(), 1);
    // Leaving an insertion that was never filled in drops it: the file still holds three records.
    t.next();
    QCOMPARE(t.tableRecordCount(), 3);
    QCOMPARE(catalogue.names(), QStringList({"А", "Б", "В"}));
    QCOMPARE(catalogue.name(), QString("В"));
}

void EngineTest::insertAppendAndCancel() {
    QTemporaryDir root;
    makeTable(root.path(), {{"Б"}, {"Г"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    // append places the new blank row after the last record, at row 2 of the two records.
    t.append();
    QCOMPARE(t.state(), db::DataSetState::Insert);
    QCOMPARE(t.currentRow(), 2);
    t.fieldByName("Name")->setAsString("А");
    t.fieldByName("Ganre")->setAsString("драма");
    t.post();
    // After the post, the new record takes its place in order and stays current at row 0.
    QCOMPARE(catalogue.names(), QStringList({"А", "Б", "Г"}));
    QCOMPARE(t.currentRow(), 0);
    QCOMPARE(t.fieldByName("Ganre")->asString(), QString("драма"));
    t.last();
    // insert at the last record opens the blank row at that record's position, pushing "Г" down to
    // row 3.
    t.insert();
    QCOMPARE(t.currentRow(), 2);
    QCOMPARE(t.rowText(2, 0), QString());
    QCOMPARE(t.rowText(3, 0), QString("Г"));
    t.fieldByName("Name")->setAsString("Я");
    // cancel drops the insertion along with its typed title and makes "Г" current again.
    t.cancel();
    QCOMPARE(catalogue.names(), QStringList({"А", "Б", "Г"}));
    QCOMPARE(catalogue.name(), QString("Г"));
    t.insert();
    t.post(); // posting an untouched insertion stores an empty record
    QCOMPARE(t.tableRecordCount(), 4);
    // The stored record has an empty title, so it sorts first in the view.
    QCOMPARE(catalogue.names().first(), QString());
}

void EngineTest::deleteMakesNextOrPriorCurrent() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}, {"Б"}, {"В"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    t.next();
    // Deleting the middle record makes the next one, "В", current.
    t.deleteRecord();
    QCOMPARE(catalogue.name(), QString("В"));
    // "В" is last, so with no record after it, the one before it becomes current.
    t.deleteRecord();
    QCOMPARE(catalogue.name(), QString("А"));
    t.insert();
    t.fieldByName("Name")->setAsString("Я");
    t.deleteRecord(); // deleting an insertion only cancels it
    QCOMPARE(t.tableRecordCount(), 1);
    // Deletes the only stored record, leaving the table empty.
    t.deleteRecord();
    QVERIFY(t.isEmpty());
    // Deleting from an empty table throws instead of doing nothing.
    QVERIFY_THROWS_EXCEPTION(platform::Error, t.deleteRecord());
    // A fresh open shows that the deletions reached the file.
    Catalogue reopened(root.path());
    QCOMPARE(reopened.table.recordCount(), 0);
}

void EngineTest::valuesAreCutToFieldWidth() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    // size() reports the width from the definition, and 0 for the field of unlimited length.
    QCOMPARE(t.fieldByName("Name")->size(), 20);
    QCOMPARE(t.fieldByName("Info")->size(), 0);
    t.edit();
    t.fieldByName("Img")->setAsString("abcdefghijkl");
    QCOMPARE(t.fieldByName("Img")->asString(), QString("abcdefgh"));
    t.fieldByName("Info")->setAsString(QString(5000, QChar(u'ж')));
    t.post();
    QCOMPARE(t.fieldByName("Info")->asString().size(), 5000);
    // The search value is cut to the key's width too: a 25-character text finds the record
    // that holds its first 20 characters.
    t.edit();
    t.fieldByName("Name")->setAsString("Ааааааааааааааааааааа"); // 21 characters, cut to 20
    t.post();
    // Appends a second record whose title, once cut to 20 characters, equals the first one's, so
    // the two keys are equal.
    t.append();
    t.fieldByName("Name")->setAsString("Аааааааааааааааааааааб"); // cut to 20: same as above
    t.fieldByName("Img")->setAsString("second");
    t.post();
    t.append();
    t.fieldByName("Name")->setAsString("Б");
    t.post();
    // The search text is cut to the key width as well, leaving twenty "а". Letter case is ignored,
    // so this lands on the record whose title begins with capital "А" followed by nineteen
    // lower-case "а".
    t.findNearest(QString(20, QChar(u'а')) + "ЯЯЯЯЯ");
    QCOMPARE(t.fieldByName("Name")->asString(),
             QString(20, QChar(u'А')).replace(1, 19, QString(19, QChar(u'а'))));
}

void EngineTest::settingAFieldOutsideEditFails() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}});
    Catalogue catalogue(root.path());
    // The table is browsing, not editing, so setting a value must throw.
    QVERIFY_THROWS_EXCEPTION(platform::Error,
                             catalogue.table.fieldByName("Name")->setAsString("Б"));
    // An unknown field name throws instead of returning null.
    QVERIFY_THROWS_EXCEPTION(platform::Error, catalogue.table.fieldByName("Nope"));
}

void EngineTest::dataSourceRelaysChanges() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    // Spies on every signal the data source relays from the table; each counts the emissions that
    // follow.
    QSignalSpy moved(&catalogue.source, &db::DataSource::dataSetChanged);
    QSignalSpy field(&catalogue.source, &db::DataSource::fieldChanged);
    QSignalSpy state(&catalogue.source, &db::DataSource::stateChanged);
    QSignalSpy update(&catalogue.source, &db::DataSource::updateRecordRequested);
    // One move gives exactly one data-set change.
    catalogue.table.next();
    QCOMPARE(moved.size(), 1);
    // Editing through the data source returns true and changes the state once, from browsing to
    // editing.
    QVERIFY(catalogue.source.edit());
    QCOMPARE(state.size(), 1);
    catalogue.table.fieldByName("Img")->setAsString("new");
    QCOMPARE(field.size(), 1);
    // The signal carries the changed field, so receivers can tell which value changed.
    QCOMPARE(field.first().first().value<db::Field*>()->fieldName(), QString("Img"));
    catalogue.table.post();
    // Posting asks for the record's update at least once and moves the state back to browsing, the
    // second state change.
    QVERIFY(update.size() >= 1);
    QCOMPARE(state.size(), 2);
}

void EngineTest::postFailureKeepsTheRecordInEditing() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    sqlite3* other = nullptr;
    sqlite3_open(root.filePath("Films.db").toUtf8().constData(), &other);
    // An exclusive transaction on another connection keeps the engine from writing until the
    // rollback below.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    catalogue.table.edit();
    catalogue.table.fieldByName("Ganre")->setAsString("изменено");
    QString message;
    try {
        catalogue.table.post();
    } catch (const platform::Error& error) {
        message = error.message();
    }
    QVERIFY2(message.contains("Cannot post the record") && message.contains("locked"),
             qPrintable(message));
    // A refused post leaves the record in editing with the typed value, so the user can post it
    // again later.
    QCOMPARE(catalogue.table.state(), db::DataSetState::Edit);
    QCOMPARE(catalogue.table.fieldByName("Ganre")->asString(), QString("изменено"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the other connection has rolled back and closed, the same post goes through.
    catalogue.table.post();
    QCOMPARE(catalogue.table.state(), db::DataSetState::Browse);
}

void EngineTest::writesCheckTheStoredRecordAndTheFile_data() {
    // meanwhile names what happens to the catalogue between reading and writing; write is "post"
    // or "delete"; refusal is a piece of the expected message, empty when the write must go
    // through.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("refusal");
    // The film's description in the file at the end; "-" when the film is not there.
    QTest::addColumn<QString>("storedInfo");
    // On a FUSE folder, where the engine keeps a rollback journal instead of the log.
    QTest::addColumn<bool>("onFuse");
    const QString changed = "changed or deleted by another program after it was read here. "
                            "Nothing was written; Refresh shows the stored values";
    // Nothing happened in between, so the post writes "Правка" and the delete removes the film.
    QTest::newRow("nothing: post") << "nothing"
                                   << "post" << QString() << "Правка" << false;
    QTest::newRow("nothing: delete") << "nothing"
                                     << "delete" << QString() << "-" << false;
    QTest::newRow("other copy posted the record: post")
        << "other posts it"
        << "post" << changed << "Другая копия" << false;
    // The record the post would replace is gone, so the post is refused and the film stays
    // deleted.
    QTest::newRow("other copy deleted the record: post") << "other deletes it"
                                                         << "post" << changed << "-" << false;
    QTest::newRow("other copy posted the record: delete")
        << "other posts it"
        << "delete" << changed << "Другая копия" << false;
    // A change to another record, here "Ель", does not block a post to "Генерал".
    QTest::newRow("other copy posted another record: post")
        << "other posts another"
        << "post" << QString() << "Правка" << false;
    QTest::newRow("other copy inserted a record: post") << "other inserts"
                                                        << "post" << QString() << "Правка" << false;
    // The file put back holds the description from before any edit, "Паровоз.", and the refused
    // post must leave it so.
    QTest::newRow("older copy of the file put back: post") << "older copy"
                                                           << "post"
                                                           << "replaced by an older copy of itself"
                                                           << "Паровоз." << false;
    QTest::newRow("file removed: post") << "removed"
                                        << "post"
                                        << "removed or renamed"
                                        << "-" << false;
    QTest::newRow("file removed: delete") << "removed"
                                          << "delete"
                                          << "removed or renamed"
                                          << "-" << false;
    // After the rename, the path holds a catalogue with only "Чужой", so "Генерал" is missing from
    // the file.
    QTest::newRow("another catalogue put in its place: post") << "another catalogue"
                                                              << "post"
                                                              << "another file was put in its place"
                                                              << "-" << false;
    // Two copies of the program on a FUSE folder, each keeping the file locked while it writes.
    const QList<std::pair<QString, QString>> twoCopies = {{"nothing", "post"},
                                                          {"other posts it", "post"},
                                                          {"other deletes it", "post"},
                                                          {"other posts another", "post"},
                                                          {"other inserts", "post"}};
    // Repeats the cases with another copy on the FUSE folder. A write is refused only when the
    // other copy posted or deleted "Генерал" itself.
    for (const auto& [meanwhile, write] : twoCopies) {
        const bool refused = meanwhile == "other posts it" || meanwhile == "other deletes it";
        // The description left in the file: the other copy's text after its post to "Генерал", "-"
        // after its deletion, and otherwise this copy's own edit.
        const QString info = meanwhile == "other posts it"     ? "Другая копия"
                             : meanwhile == "other deletes it" ? "-"
                                                               : "Правка";
        QTest::addRow("FUSE folder: %s: %s", qPrintable(meanwhile), qPrintable(write))
            << meanwhile << write << (refused ? changed : QString()) << info << true;
    }
}

// A copy of the program reads the film "Генерал", something happens to the catalogue, and the
// copy posts its edit of the film or deletes it: the write goes through only when the file is
// still the one it opened and the record is stored as it was read. A refused post keeps the
// typed values until Refresh shows the stored ones; a refused write changes nothing, and closing
// leaves no log that could be folded into the file now at the path.
void EngineTest::writesCheckTheStoredRecordAndTheFile() {
    QFETCH(QString, meanwhile);
    QFETCH(QString, write);
    QFETCH(QString, refusal);
    QFETCH(QString, storedInfo);
    QFETCH(bool, onFuse);
    QTemporaryDir local;
    // Built for every row, but mounts only for the FUSE rows; the others work in the local
    // temporary folder.
    FuseFolder fuse(onFuse);
    if (onFuse && !fuse.mounted()) {
        QSKIP("FUSE is not available here (bindfs, and /dev/fuse for this user)");
    }
    const QDir root(onFuse ? fuse.path() : local.path());
    makeTable(root.path(), kFilms);
    const QString file = root.filePath("Films.db");
    // The bytes from before any change, put back later in the "older copy" case.
    const QByteArray original = contentOf(file);
    const QMap<QString, QString> originalInfos = storedInfos(file);
    QTemporaryDir elsewhere;
    // A separate catalogue holding one foreign film; its file is moved to the table's path in the
    // "another catalogue" case.
    makeTable(elsewhere.path(), {{"Чужой", "драма", "x", "Чужое описание"}});

    auto reader = std::make_unique<Catalogue>(root.path());
    // A local folder gets the write-ahead log, version 2; on FUSE the engine keeps a rollback
    // journal, version 1.
    QCOMPARE(journalVersion(file), onFuse ? 1 : 2);
    std::unique_ptr<Catalogue> other;
    if (meanwhile == "older copy") {
        // A change that this copy has seen written into the file itself, and one still in the
        // log, which must never be folded into the copy put back.
        reader->editRecord("Ель");
        reader->set("Info", "Увидено");
        reader->table.post();
        // Folds the log into the file, so the edit to "Ель" is in the file itself, while the edit
        // to "Жук" posted next stays in the log.
        reader->table.checkpoint();
        reader->editRecord("Жук");
        reader->set("Info", "Только в журнале");
        reader->table.post();
    }
    reader->editRecord("Генерал");
    // For a deletion nothing is typed: the record is only made current and put into editing.
    if (write == "post") {
        reader->set("Info", "Правка");
    }

    if (meanwhile.startsWith("other")) {
        // A second catalogue in this same process, with its own connection name, plays the other
        // copy of the program.
        other = std::make_unique<Catalogue>(root.path());
        if (meanwhile == "other inserts") {
            other->table.append();
            other->set("Name", "Новый");
        } else {
            // "other posts another" edits "Ель"; every other case here edits "Генерал", the record
            // the reader holds.
            other->editRecord(meanwhile == "other posts another" ? "Ель" : "Генерал");
        }
        if (meanwhile == "other deletes it") {
            // The other copy deletes the record it has in editing, so the reader's record is gone
            // from the file.
            other->table.deleteRecord();
        } else {
            other->set("Info", "Другая копия");
            // For "other inserts", this post stores the new film "Новый" with the other copy's
            // description.
            other->table.post();
        }
    } else if (meanwhile == "older copy") {
        // Same file, older bytes: neither the edit of "Ель" nor the log's edit of "Жук" is in it.
        overwrite(file, original);
    } else if (meanwhile == "removed") {
        QVERIFY(QFile::remove(file));
    } else if (meanwhile == "another catalogue") {
        // rename replaces the path with a different file, so the table's path now names another
        // catalogue.
        QCOMPARE(std::rename(QFile::encodeName(elsewhere.filePath("Films.db")).constData(),
                             QFile::encodeName(file).constData()),
                 0);
    }
    // Snapshot after the change made in between, against which a refused write must leave the file
    // unchanged.
    const QMap<QString, QString> before = storedInfos(file);

    const QString message = messageOf([&] {
        if (write == "post") {
            reader->table.post();
        } else {
            reader->table.deleteRecord();
        }
    });

    if (refusal.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        const QString start =
            write == "post" ? "Cannot post the record to" : "Cannot delete the record from";
        // A refusal names the action and the file's native path first, then the reason.
        QVERIFY2(message.startsWith(start + " \"" + QDir::toNativeSeparators(file) + "\": ") &&
                     message.contains(refusal),
                 qPrintable(message));
        QCOMPARE(storedInfos(file), before);
        if (write == "post") { // the typed values stay, in editing
            QCOMPARE(reader->table.state(), db::DataSetState::Edit);
            QCOMPARE(reader->value("Info"), QString("Правка"));
        } else {
            // A refused deletion keeps "Генерал" as the current record.
            QCOMPARE(reader->name(), QString("Генерал"));
        }
    }
    const QMap<QString, QString> stored = storedInfos(file);
    // "-" stands for a film that is not in the file, as storedInfos gives no entry for it.
    QCOMPARE(stored.value("Генерал", "-"), storedInfo);
    if (meanwhile == "nothing" || meanwhile.startsWith("other")) {
        // Refresh shows the file as it is, records that others added included.
        reader->table.refresh();
        QCOMPARE(reader->table.state(), db::DataSetState::Browse);
        // Both lists are sorted before comparing, since the view is in collation order and the map
        // is in code point order.
        QStringList titles = stored.keys();
        QStringList shown = reader->names();
        titles.sort();
        shown.sort();
        QCOMPARE(shown, titles);
        if (stored.contains("Генерал")) {
            reader->table.findNearest("Генерал");
            QCOMPARE(reader->value("Info"), storedInfo);
        }
    }

    // The other copy closes first, then the reader; each close is when a log or journal could be
    // left behind or folded into the file.
    other.reset();
    reader.reset();
    // No log is left beside the file, least of all one that belongs to another file.
    QCOMPARE(root.entryList(QDir::Files),
             meanwhile == "removed" ? QStringList() : QStringList({"Films.db"}));
    if (meanwhile != "removed") {
        QCOMPARE(integrityCheck(file), QString("ok"));
        // Closing folded nothing into the file that belongs to another: the copy put back
        // holds what it held (while the program ran, readers of the file saw the log's pages
        // mixed into it).
        QCOMPARE(storedInfos(file), meanwhile == "older copy" ? originalInfos : stored);
    }
    if (meanwhile == "another catalogue") {
        // The foreign catalogue's content is untouched by the reader's refused write.
        QCOMPARE(stored.keys(), QStringList({"Чужой"}));
    }
}

void EngineTest::fileChangedPastSqliteIsNeverWrittenOver_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("refusal"); // empty: the post goes through
    // Expected when the file's bytes changed under the engine.
    const QString rewritten = "its content was changed by another program after it was read "
                              "here";
    // Expected when the write-ahead log beside the file is gone or is not the one the engine made.
    const QString logGone = "its log file \"Films.db-wal\" was removed or replaced";
    QTest::newRow("a copy changed by another SQLite connection, written back in place")
        << "copy changed by sqlite" << rewritten;
    QTest::newRow("bytes of a record rewritten in place") << "bytes rewritten" << rewritten;
    QTest::newRow("the log removed") << "log removed" << logGone;
    QTest::newRow("the log removed after a post") << "post, log removed" << logGone;
    QTest::newRow("the log replaced by another program's") << "log replaced" << logGone;
    // Through the log SQLite keeps both connections' views of the file in step.
    QTest::newRow("another SQLite connection writes the file itself")
        << "sqlite writes" << QString();
}

// A copy of the program reads the catalogue and edits "Генерал"; meanwhile the file or its log
// is changed past SQLite's view of it (same file, same write generation). The post is refused
// with nothing written and the other program's change kept, an acknowledged post of before is
// in the file, and the file stays sound.
void EngineTest::fileChangedPastSqliteIsNeverWrittenOver() {
    // meanwhile names what is done to the file or its log past this program; refusal is the
    // expected reason, or empty when the post must go through.
    QFETCH(QString, meanwhile);
    QFETCH(QString, refusal);
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    const QString file = root.filePath("Films.db");
    // Runs one statement on a connection of its own and returns SQLite's result code, closing the
    // connection each time.
    const auto sql = [](const QString& path, const char* statement) {
        sqlite3* connection = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
        const int result = sqlite3_exec(connection, statement, nullptr, nullptr, nullptr);
        sqlite3_close(connection);
        return result;
    };
    // Touches "Ель" only, never "Генерал", so a refusal cannot come from the record itself having
    // changed.
    const char* otherChange = "UPDATE Films SET Info='Другая программа' WHERE Name='Ель'";

    auto reader = std::make_unique<Catalogue>(root.path());
    // A post acknowledged before the log is removed: its change must still be found in the file
    // afterwards.
    if (meanwhile == "post, log removed") {
        reader->editRecord("Жук");
        reader->set("Info", "Сохранено");
        reader->table.post();
    }
    reader->editRecord("Генерал");
    reader->set("Info", "Правка");
    // Without its log, the file is read by a new connection only once the program has folded
    // the log in: what the file holds is what the program held.
    QMap<QString, QString> before = storedInfos(file);

    if (meanwhile == "copy changed by sqlite") {
        // The copy is changed by a separate connection and then written back over the original, so
        // the file keeps its place on disk while its bytes come from another connection's write.
        const QString copy = root.filePath("b.db");
        QVERIFY(QFile::copy(file, copy));
        QCOMPARE(sql(copy, otherChange), SQLITE_OK);
        overwrite(file, contentOf(copy));
        QVERIFY(QFile::remove(copy));
    } else if (meanwhile == "bytes rewritten") {
        QByteArray content = contentOf(file);
        // Малыш's description. "Бродяги." has the same length in UTF-8 as "Бродяга.", so only the
        // bytes of that record change and everything around them stays in place.
        const QByteArray was = QString("Бродяга.").toUtf8();
        QVERIFY(content.contains(was));
        overwrite(file, content.replace(was, QString("Бродяги.").toUtf8()));
    } else if (meanwhile.contains("log")) {
        QVERIFY(QFile::remove(file + "-wal"));
        QVERIFY(QFile::remove(file + "-shm"));
        // The removed log is followed by another program opening the file and then by an empty
        // file at the log's path that the engine did not make.
        if (meanwhile == "log replaced") { // another program opened the file and made its own
            QCOMPARE(sql(file, "SELECT count(*) FROM Films"), SQLITE_OK);
            QFile(file + "-wal").open(QIODevice::WriteOnly);
        }
    } else if (meanwhile == "sqlite writes") {
        QCOMPARE(sql(file, otherChange), SQLITE_OK);
    }
    if (!meanwhile.contains("log")) {
        // For the log cases the earlier snapshot is kept; for the rest the file is read again, so
        // that the other program's change counts as part of "before".
        before = storedInfos(file);
    }

    const QString message = messageOf([&] { reader->table.post(); });

    const QMap<QString, QString> after = storedInfos(file);
    // No record was lost or added, whatever happened.
    QCOMPARE(after.size(), kFilms.size());
    if (refusal.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(after.value("Генерал"), QString("Правка"));
    } else {
        QVERIFY2(message.startsWith("Cannot post the record to \"" +
                                    QDir::toNativeSeparators(file) + "\": ") &&
                     message.contains(refusal) && message.contains("Nothing was written") &&
                     message.contains("start the program again"),
                 qPrintable(message));
        // A refused post leaves "Генерал" with the description it had in the file from the start.
        QCOMPARE(after.value("Генерал"), QString("Паровоз."));
        QCOMPARE(reader->table.state(), db::DataSetState::Edit);
        QCOMPARE(after, before);
    }
    if (meanwhile == "post, log removed") {
        // Reported saved before the log went: in the file itself, without any log beside it.
        QCOMPARE(after.value("Жук"), QString("Сохранено"));
    }
    if (meanwhile == "copy changed by sqlite" || meanwhile == "sqlite writes") {
        // The other SQLite connection's change survives both the refusal and the accepted post.
        QCOMPARE(after.value("Ель"), QString("Другая программа"));
    }
    // Closing the catalogue must neither damage the file nor change what it holds.
    reader.reset();
    QCOMPARE(integrityCheck(file), QString("ok"));
    QCOMPARE(storedInfos(file), after);
}

void EngineTest::readOnlyCatalogueIsBrowsedAndRefusesWrites_data() {
    // true takes the write permission from the folder, false from the file; reason is the expected
    // end of each message.
    QTest::addColumn<bool>("folderReadOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << false << "the file is read-only";
    QTest::newRow("read-only folder") << true << "its folder is read-only";
}

// A catalogue on a read-only medium or in a folder shared for reading: browsing, searching and
// filtering work; writes are refused naming the file and the reason; nothing appears beside it.
void EngineTest::readOnlyCatalogueIsBrowsedAndRefusesWrites() {
    QFETCH(bool, folderReadOnly);
    QFETCH(QString, reason);
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    const QString file = root.filePath("Films.db");
    const QString native = QDir::toNativeSeparators(file);
    const QByteArray content = contentOf(file);
    // The file or the folder that loses its write permission, and later gets it back.
    const QString locked = folderReadOnly ? root.path() : file;
    const QFile::Permissions permissions = QFile::permissions(locked);
    // Clears every write bit, for the owner, the user, the group and others.
    QVERIFY(QFile::setPermissions(locked, permissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                          QFile::WriteGroup | QFile::WriteOther)));
    {
        Catalogue catalogue(root.path());
        auto& t = catalogue.table;
        // The table knows from the start that it cannot be changed.
        QVERIFY(!t.canModify());
        QCOMPARE(catalogue.names().size(), kFilms.size());
        t.findNearest("Ме");
        QCOMPARE(catalogue.name(), QString("Метрополис"));
        t.setFiltered(true);
        t.setFilter("Ganre = 'драма'");
        QCOMPARE(catalogue.names(), QStringList({"Ёжик", "Ель"}));

        // Editing is allowed; only posting is refused, with the exact message and no file left
        // beside the table.
        t.edit();
        catalogue.set("Info", "Правка");
        QCOMPARE(messageOf([&] { t.post(); }),
                 "Cannot post the record to \"" + native + "\": " + reason);
        QCOMPARE(t.state(), db::DataSetState::Edit);
        QCOMPARE(catalogue.value("Info"), QString("Правка"));
        t.cancel();
        QCOMPARE(messageOf([&] { t.deleteRecord(); }),
                 "Cannot delete the record from \"" + native + "\": " + reason);
        QCOMPARE(messageOf([&] { t.checkCanModify(); }),
                 "Table \"" + native + "\" cannot be changed: " + reason);
        QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList({"Films.db"}));
        // Refreshing a read-only catalogue keeps the filter and shows the same two dramas.
        t.refresh();
        QCOMPARE(catalogue.names(), QStringList({"Ёжик", "Ель"}));
    }
    // Restores the permission before QTemporaryDir removes the folder; a folder without write
    // permission would keep its files.
    QVERIFY(QFile::setPermissions(locked, permissions));
    QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList({"Films.db"}));
    // The file's bytes are exactly as they were before it was opened.
    QCOMPARE(contentOf(file), content);
}

void EngineTest::recordCounts() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    catalogue.table.setFiltered(true);
    catalogue.table.setFilter("Ganre = 'драма'");
    QCOMPARE(catalogue.table.recordCount(), 2);
    QCOMPARE(catalogue.table.tableRecordCount(), int(kFilms.size()));
    // Closing makes the table inactive, and an inactive table counts no records.
    catalogue.table.close();
    QVERIFY(!catalogue.table.active());
    QCOMPARE(catalogue.table.recordCount(), 0);
}

void EngineTest::openedAheadOnlyWhenNothingChangedSince_data() {
    // meanwhile names what happens after the read-ahead; names are the titles expected in index
    // order; error is a piece of the expected open error, empty when the open succeeds.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error");
    const QStringList all = {"Генерал", "Ёжик",       "Ель",   "Жук",
                             "малыш",   "Метрополис", "apple", "Banana"};
    QStringList added = all;
    // "Ястреб" sorts after every other Cyrillic title and before the Latin ones, so it lands at
    // index 6, just before "apple".
    added.insert(6, "Ястреб");
    QStringList deleted = all;
    deleted.removeAll("apple");
    QTest::newRow("nothing") << "nothing" << all << "";
    QTest::newRow("another copy adds a film") << "insert" << added << "";
    QTest::newRow("another copy deletes a film") << "delete" << deleted << "";
    QTest::newRow("another catalogue put in its place") << "replace" << QStringList{"Чужой"} << "";
    QTest::newRow("the file made read-only") << "read-only" << all << "";
    // The read-ahead reads a catalogue in another folder that has the same films; the table opened
    // here must not take it.
    QTest::newRow("another folder read ahead") << "other folder" << all << "";
    QTest::newRow("no catalogue yet when read ahead") << "made later" << all << "";
    QTest::newRow("no catalogue at all") << "missing" << QStringList() << "does not exist";
}

// The order read ahead on another thread is taken only when it is the order of the file opened
// now: whatever happened in between, the table shows the file as it is, and a failure is
// reported by open() as without reading ahead.
void EngineTest::openedAheadOnlyWhenNothingChangedSince() {
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, names);
    QFETCH(QString, error);
    QTemporaryDir root;
    const QString file = root.filePath("Films.db");
    // For "made later" the file appears only after the read-ahead; for "missing" it never appears.
    if (meanwhile != "made later" && meanwhile != "missing") {
        makeTable(root.path(), kFilms);
    }
    QTemporaryDir elsewhere;
    // The folder holds "Чужой" for the replace case, moved in later, and otherwise a file with the
    // same films as the real one.
    makeTable(elsewhere.path(), meanwhile == "replace" ? QList<Row>{{"Чужой"}} : kFilms);

    db::openAhead(meanwhile == "other folder" ? elsewhere.filePath("Films.db") : file, kTable);
    // Waits for the read-ahead to finish, so every change below happens after it.
    db::waitForOpenAhead();
    // Written past any table of this process, as another program would: a table opened here
    // would take what was read ahead itself.
    if (meanwhile == "insert") {
        db::TableWriter writer(root.path(), kTable);
        writer.append({"Ястреб", "", "", ""});
        writer.commit();
    } else if (meanwhile == "delete") {
        sqlite3* connection = nullptr;
        QCOMPARE(
            sqlite3_open_v2(file.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        QCOMPARE(sqlite3_exec(connection, "DELETE FROM Films WHERE Name = 'apple'", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(connection);
    } else if (meanwhile == "replace") {
        // Remove and rename leave a different file at the path, holding only "Чужой".
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(elsewhere.filePath("Films.db"), file));
    } else if (meanwhile == "made later") {
        makeTable(root.path(), kFilms);
    }
    // Saved so the permission can be given back after the read-only case.
    const QFile::Permissions permissions = QFile::permissions(file);
    if (meanwhile == "read-only") {
        QVERIFY(
            QFile::setPermissions(file, permissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                        QFile::WriteGroup | QFile::WriteOther)));
    }

    if (!error.isEmpty()) {
        // With no file at all, the open must fail with the same message it gives when nothing was
        // read ahead.
        QVERIFY(messageOf([&] { Catalogue catalogue(root.path()); }).contains(error));
        return;
    }
    {
        Catalogue catalogue(root.path());
        QCOMPARE(catalogue.names(), names);
        QCOMPARE(catalogue.table.tableRecordCount(), names.size());
        QCOMPARE(catalogue.table.canModify(), meanwhile != "read-only");
        catalogue.table.findNearest("Ж");
        // "Ж" falls before "Жук" whenever that film is there; in the replace case only "Чужой" is
        // at or after it, which is also the last title.
        QCOMPARE(catalogue.name(), names.contains("Жук") ? QString("Жук") : names.last());
    }
    // The write permission comes back before the second open.
    QFile::setPermissions(file, permissions);
    // What was read ahead is taken once: a second table opens the file by itself.
    Catalogue again(root.path());
    // The second table reads the file itself and must show the same titles as the first.
    QCOMPARE(again.names(), names);
}

// --- positions against a plain model -----------------------------------------------------------
//
// A few thousand records, some titles equal but for letter case (equal keys, ordered by row id),
// moved about by posts, inserts and deletes; after each change the positions near both ends
// and in the middle, the counts and the nearest-key search agree with a plain list of the same
// records sorted in memory.

namespace {

struct ModelRecord {
    // The collation key of the title; records with equal keys are told apart by rowid alone.
    QByteArray key;
    // The SQLite row id the record has in the file, used to order equal keys.
    std::int64_t rowid;
    QString name, genre, info;
};

// Holds every record of the table in memory and gives the view the table should show.
class OrderModel {
public:
    // Records are erased by search and appended at the end, so the order here means nothing.
    std::vector<ModelRecord> records; // every record, in no particular order
    QString filterGenre;              // empty: no filter

    // Keeps only the records of the filtered genre (an exact match, as the filter uses it here),
    // then sorts by key and, for equal keys, by rowid, the order the table keeps.
    std::vector<ModelRecord> view() const {
        std::vector<ModelRecord> rows;
        for (const ModelRecord& r : records) {
            if (filterGenre.isEmpty() || r.genre == filterGenre) {
                rows.push_back(r);
            }
        }
        std::sort(rows.begin(), rows.end(), [](const ModelRecord& a, const ModelRecord& b) {
            return a.key != b.key ? a.key < b.key : a.rowid < b.rowid;
        });
        return rows;
    }
    // Linear search by description. The descriptions are unique ("id0", "id1", ...), so it finds
    // at most one record, and null when none has this one.
    ModelRecord* byInfo(const QString& info) {
        for (ModelRecord& r : records) {
            if (r.info == info) {
                return &r;
            }
        }
        return nullptr;
    }
};

// Gives −1 when no record has this description.
std::int64_t storedRowid(const QString& file, const QString& info) {
    sqlite3* connection = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(connection, "SELECT rowid FROM Films WHERE Info = ?1", -1, &query, nullptr);
    const QByteArray utf8 = info.toUtf8();
    // SQLITE_STATIC is enough, as utf8 lives until the statement is finalized.
    sqlite3_bind_text(query, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    const std::int64_t rowid =
        sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return rowid;
}

// Two of twelve words give 144 possible titles, so among 3000 records many repeat exactly, and
// some differ only in letter case or in Ё against Е, which makes their keys equal.
QString randomTitle(QRandomGenerator& random) {
    static const QStringList words = {"ёлка",   "Ель",    "ель",    "Жара",       "apple",  "Apple",
                                      "Banana", "Дорога", "дорога", "Метрополис", "20 000", "Ёжик"};
    return words.at(random.bounded(words.size())) + QLatin1Char(' ') +
           words.at(random.bounded(words.size()));
}

// Compares the table with the model where a fault would show: both ends and the middle.
void verifyAgainstModel(Catalogue& catalogue, const OrderModel& model, const QString& step) {
    // Fails as soon as one check differs, naming the step in the message.
    const std::vector<ModelRecord> rows = model.view();
    const int count = static_cast<int>(rows.size());
    auto& table = catalogue.table;
    QVERIFY2(
        table.recordCount() == count,
        qPrintable(step +
                   QStringLiteral(": count %1, model %2").arg(table.recordCount()).arg(count)));
    QCOMPARE(table.tableRecordCount(), static_cast<int>(model.records.size()));
    // The column index of Info, which is unique per record and so identifies the record shown in a
    // row.
    const int infoField = table.fieldByName("Info")->index();
    // With 9 records, for example, the rows read are 0, 1, 2, 3, 4, 5, 6, 7 and 8; for 2 records,
    // 3 of the positions are negative and 0 appears more than once.
    for (const int position :
         {0, 1, 2, count / 2 - 1, count / 2, count / 2 + 1, count - 3, count - 2, count - 1}) {
        // Positions outside the view are skipped, for example count−3 when only two records are in
        // view.
        if (position < 0 || position >= count) {
            continue;
        }
        const QString expected = rows[static_cast<size_t>(position)].info;
        QVERIFY2(table.rowText(position, infoField) == expected,
                 qPrintable(step + QStringLiteral(": row %1 shows %2, model %3")
                                       .arg(position)
                                       .arg(table.rowText(position, infoField), expected)));
    }
    if (count == 0) {
        return;
    }
    // Moving there by position, and finding the key of a record in the middle.
    table.moveToRow(count / 2);
    QCOMPARE(catalogue.value("Info"), rows[static_cast<size_t>(count / 2)].info);
    table.last();
    QCOMPARE(catalogue.value("Info"), rows.back().info);
    table.prior();
    // With one record, prior stays on row 0, where count − 2 would be −1.
    QCOMPARE(table.currentRow(), count - 2 < 0 ? 0 : count - 2);
    const ModelRecord& middle = rows[static_cast<size_t>(count / 2)];
    // Searching for the middle record's title must land on the first record whose key is not below
    // the search key. Among equal keys that is the one with the lowest rowid, not necessarily the
    // middle record itself.
    table.findNearest(middle.name);
    const auto first = std::find_if(rows.begin(), rows.end(), [&](const ModelRecord& r) {
        return r.key >= db::searchKey(middle.name);
    });
    QVERIFY2(table.currentRow() == static_cast<int>(first - rows.begin()),
             qPrintable(step + QStringLiteral(": nearest key")));
}

} // namespace

void EngineTest::longTextsReadInPiecesAsAWhole_data() {
    // kind is a Stored value kept as an int; bytes are written past the engine; expected is how
    // QString::fromUtf8 decodes the whole bytes.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // Adds a text row, whose expected result is simply the whole bytes decoded at once.
    const auto text = [](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << int(Stored::Text) << bytes << QString::fromUtf8(bytes);
    };
    const QByteArray letterZhe = QString(u'ж').toUtf8();              // 2 bytes
    const QByteArray guillemet = QString(u'…').toUtf8();              // 3 bytes
    const QByteArray film = QString::fromUtf8("\U0001F39E").toUtf8(); // 4 bytes, two UTF-16 units
    text("2-byte letter split 1+1", acrossPieceEdge(letterZhe, 1));
    text("2-byte letter ends at the edge", acrossPieceEdge(letterZhe, 2));
    text("3-byte sign split 1+2", acrossPieceEdge(guillemet, 1));
    text("3-byte sign split 2+1", acrossPieceEdge(guillemet, 2));
    text("4-byte sign split 1+3", acrossPieceEdge(film, 1));
    text("4-byte sign split 2+2", acrossPieceEdge(film, 2));
    text("4-byte sign split 3+1", acrossPieceEdge(film, 3));
    text("4-byte sign at the second edge", acrossPieceEdge(film, 3, 2));
    // 200000 letters of two bytes each, 400000 bytes, spread over many pieces.
    text("Russian prose over many pieces", QString(u'ё').repeated(200000).toUtf8());
    // Half the piece size in two-byte letters, so the text fills exactly one piece.
    text("exactly one piece of letters",
         QString(u'я').repeated(db::sqlite::kTextPieceBytes / 2).toUtf8());
    // The first three bytes of a four-byte sequence end the text, leaving it cut short.
    text("cut-off sequence at the very end", QByteArray(100000, 'a') + film.left(3));
    // A lead byte for a three-byte sequence is followed by plain letters, not by the bytes it
    // calls for.
    text("lead byte before the edge, no follower",
         acrossPieceEdge(QByteArray("\xE0", 1) + "xyz", 1));
    text("stray followers across the edge", acrossPieceEdge("\x80\x80\x80\x80\x80", 2));
    text("byte order mark first", "\xEF\xBB\xBF" + QByteArray(70000, 'c'));
    text("short text", "Паровоз.");
    text("empty text", QByteArray());
    // Stored as an integer, the value is not text; it must read back as its decimal form.
    QTest::newRow("a number") << int(Stored::Integer) << QByteArray("42") << QString("42");
}

void EngineTest::longTextsReadInPiecesAsAWhole() {
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    // Written past the engine before opening, so the table reads the stored bytes as they are.
    storeInfo(root.path(), "Генерал", Stored(kind), bytes);
    Catalogue catalogue(root.path());
    catalogue.table.findNearest("Генерал");
    QCOMPARE(catalogue.name(), QString("Генерал"));
    QCOMPARE(catalogue.value("Info"), expected);
    // Column 3 is Info; the row text must decode the same as the field's value.
    QCOMPARE(catalogue.table.rowText(catalogue.table.currentRow(), 3), expected);
    // Writing checks that the stored record is still the one read: both reads must agree.
    catalogue.table.edit();
    catalogue.set("Ganre", "немое");
    catalogue.table.post();
    QCOMPARE(catalogue.value("Info"), expected);
    // Read past the engine again: the post must not have changed the stored description.
    QCOMPARE(storedInfos(catalogue.table.fileName())["Генерал"], expected);
}

// Random bytes, valid UTF-8 or not, read with pieces of every small size: the text is the one the
// whole bytes decode to, whichever byte a piece ends on.
void EngineTest::anyBytesDecodeAlikeWhereverThePiecesEnd() {
    // An in-memory database is enough: this test drives the engine's SQLite helpers directly, with
    // no catalogue file.
    sqlite3* connection = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &connection), SQLITE_OK);
    db::sqlite::exec(connection, "CREATE TABLE t (v)");
    // Single bytes of every kind (plain, follower, each lead length, never valid) and whole
    // characters of each length.
    QList<QByteArray> pieces;
    // Each byte of the list becomes a one-byte piece; the string stops at its end, since it holds
    // no zero byte.
    for (const char byte : QByteArray("a\x80\xBF\xC0\xC3\xDF\xE0\xE2\xED\xEF\xF0\xF4\xF8\xFF")) {
        pieces << QByteArray(1, byte);
    }
    for (const char* character : {"ж", "ё", "…", "\U0001F39E", "\uFEFF"}) {
        pieces << QByteArray(character);
    }
    // A fixed seed, so every run builds the same byte strings and a failure can be repeated.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes;
        // Zero to 39 pieces per value, so empty texts are tested too.
        for (int i = random.bounded(0, 40); i > 0; --i) {
            bytes += pieces.at(random.bounded(int(pieces.size())));
        }
        db::sqlite::Statement insert(connection, "INSERT INTO t (rowid, v) VALUES (?1, ?2)");
        // The row id is given explicitly, so the blob can be opened by the round's number.
        insert.bind(1, std::int64_t(round + 1));
        insert.bind(2, bytes);
        insert.step();
        const QString whole = QString::fromUtf8(bytes);
        // Each piece size from 1 to 9 bytes reopens the blob and reads it whole, so a sequence is
        // split at every possible byte.
        for (int piece = 1; piece <= 9; ++piece) {
            std::optional<db::sqlite::Blob> blob =
                db::sqlite::Blob::open(connection, "t", "v", round + 1);
            QVERIFY(blob);
            const std::optional<QString> text = blob->text(piece);
            QVERIFY(text);
            QVERIFY2(*text == whole, qPrintable(QStringLiteral("bytes %1, pieces of %2")
                                                    .arg(QString::fromLatin1(bytes.toHex()))
                                                    .arg(piece)));
        }
    }
    // What is no text (a column of no type keeps a number a number) is left to the statement.
    db::sqlite::exec(connection, "INSERT INTO t (rowid, v) VALUES (1000, NULL), (1001, 7)");
    // A NULL, an integer and a missing row all give no blob, leaving those values to be read
    // through the statement.
    QVERIFY(!db::sqlite::Blob::open(connection, "t", "v", 1000));
    QVERIFY(!db::sqlite::Blob::open(connection, "t", "v", 1001));
    QVERIFY(!db::sqlite::Blob::open(connection, "t", "v", 1002));
    sqlite3_close(connection);
}

void EngineTest::positionsAgreeWithAPlainModel_data() {
    QTest::addColumn<QString>("filterGenre");
    QTest::newRow("whole table") << QString();
    QTest::newRow("filtered") << QStringLiteral("драма");
}

void EngineTest::positionsAgreeWithAPlainModel() {
    QFETCH(QString, filterGenre);
    // The same fixed seed as the decoding test, so every run makes the same records and changes.
    QRandomGenerator random(20261214);
    OrderModel model;
    QList<Row> rows;
    for (int i = 0; i < 3000; ++i) {
        const QString genre =
            random.bounded(3) == 0 ? QStringLiteral("драма") : QStringLiteral("комедия");
        const QString name = randomTitle(random);
        const QString info = QStringLiteral("id%1").arg(i);
        rows.append({name, genre, {}, info});
        // makeTable stores the rows in this order, so record i gets row id i+1.
        model.records.push_back({db::collationKey(name), i + 1, name, genre, info});
    }
    QTemporaryDir root;
    makeTable(root.path(), rows);
    Catalogue catalogue(root.path());
    auto& table = catalogue.table;
    if (!filterGenre.isEmpty()) {
        // The filter is assigned before being turned on, the order the program itself uses.
        table.setFilter(QStringLiteral("Ganre = '%1'").arg(filterGenre));
        table.setFiltered(true);
        model.filterGenre = filterGenre;
    }
    verifyAgainstModel(catalogue, model, QStringLiteral("opened"));

    const QString file = QDir(root.path()).filePath(kTable + QStringLiteral(".db"));
    // The first 3000 descriptions went to the starting records, so inserted ones go on from
    // "id3000" and stay unique.
    int nextId = 3000;
    // Stops at the first failure, since every later comparison would fail as well.
    for (int step = 0; step < 60 && !QTest::currentTestFailed(); ++step) {
        const int count = table.recordCount();
        // Near an end as often as in the middle.
        const int position = step % 3 == 0   ? random.bounded(std::min(count, 3))
                             : step % 3 == 1 ? count - 1 - random.bounded(std::min(count, 3))
                                             : random.bounded(count);
        table.moveToRow(position);
        // The current record's description finds its model entry, which every change below
        // updates.
        ModelRecord* record = model.byInfo(catalogue.value("Info"));
        QVERIFY(record);
        QString what;
        // step % 4 picks the change: 0 retitles, 1 changes the genre, 2 deletes, and 3 inserts.
        switch (step % 4) {
        case 0: // a new title: the record moves
            what = QStringLiteral("retitled");
            table.edit();
            record->name = randomTitle(random);
            // The model's key is updated along with the title, so view() sorts the record to its
            // new place.
            record->key = db::collationKey(record->name);
            catalogue.set("Name", record->name);
            table.post();
            break;
        case 1: // another genre: the record may leave the filter
            what = QStringLiteral("genre changed");
            table.edit();
            // Toggles between the two genres, so under the filter the record either leaves the
            // view or joins it.
            record->genre = record->genre == QStringLiteral("драма") ? QStringLiteral("комедия")
                                                                     : QStringLiteral("драма");
            catalogue.set("Ganre", record->genre);
            table.post();
            break;
        case 2: {
            what = QStringLiteral("deleted");
            const QString info = record->info;
            table.deleteRecord();
            model.records.erase(std::find_if(model.records.begin(), model.records.end(),
                                             [&](const ModelRecord& r) { return r.info == info; }));
            break;
        }
        default: {
            what = QStringLiteral("inserted");
            const QString name = randomTitle(random);
            const QString info = QStringLiteral("id%1").arg(nextId++);
            table.insert();
            catalogue.set("Name", name);
            // Under a filter the new record takes the filtered genre, so it stays in view after
            // the post.
            catalogue.set("Ganre", filterGenre.isEmpty() ? QStringLiteral("комедия") : filterGenre);
            catalogue.set("Info", info);
            table.post();
            model.records.push_back(
                {db::collationKey(name), storedRowid(file, info), name,
                 filterGenre.isEmpty() ? QStringLiteral("комедия") : filterGenre, info});
            break;
        }
        }
        // A posted record is current at its place, when it is still in view.
        const std::vector<ModelRecord> view = model.view();
        const auto placed = std::find_if(view.begin(), view.end(), [&](const ModelRecord& r) {
            return r.info == catalogue.value("Info");
        });
        // A deleted record has no place to check, and a record that left the filter is not in
        // view.
        if (what != QStringLiteral("deleted") && placed != view.end()) {
            QVERIFY2(table.currentRow() == static_cast<int>(placed - view.begin()),
                     qPrintable(QStringLiteral("step %1, %2: current row %3, model %4")
                                    .arg(step)
                                    .arg(what)
                                    .arg(table.currentRow())
                                    .arg(placed - view.begin())));
        }
        verifyAgainstModel(catalogue, model, QStringLiteral("step %1, %2").arg(step).arg(what));
    }
}

// --- the kill test ------------------------------------------------------------------------------
//
// A child process inserts, edits and deletes records in a stream and reports on a pipe each
// change as soon as the engine has acknowledged it (the call returned), and each change it is
// about to make; now and then it folds the log into the file. The parent kills it with SIGKILL
// at a random moment, or just as it starts folding the log in, then checks the file against
// the reports, and starts the next round on the same file. In the last rounds the parent
// removes the log first, as a user tidying the folder would, and kills the child once its next
// write was refused: what it reported saved before must be in the file all the same.

namespace {

// A description that shows whether it was written whole: the record's name and version,
// repeated.
QString infoFor(const QString& name, int version) {
    // For example, "r00-00001/v2;" repeated 60 times; a record cut short or mixed with another
    // version no longer equals this.
    return QStringLiteral("%1/v%2;").arg(name).arg(version).repeated(60);
}

void report(const QString& line) {
    // One report per line, ended by a line feed, which is how the parent splits them.
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    // Flushing right away puts the line into the pipe before the next change starts, so a kill
    // cannot lose a line whose change already returned.
    std::fflush(stdout);
}

} // namespace

// Declared here because writeForever, defined first, calls it.
static void writeStream(Catalogue& catalogue, int round, QRandomGenerator& random);

// The child: never returns; the parent kills it. A refused write ends the stream.
static int writeForever(const QString& folder, int round, quint32 seed) {
    Catalogue catalogue(folder);
    QRandomGenerator random(seed);
    // Sent once the catalogue is open; the parent times the kill from this line.
    report("ready");
    try {
        writeStream(catalogue, round, random);
    } catch (const platform::Error& error) {
        // The refused write's message goes out as a line starting with "R ", which the parent
        // waits for in the log-removed rounds.
        report("R " + error.message());
    }
    // Sleeps until killed, so the child's own exit never closes the catalogue.
    for (;;) {
        QThread::sleep(1);
    }
}

static void writeStream(Catalogue& catalogue, int round, QRandomGenerator& random) {
    // Only these records are edited or deleted, so the records of earlier rounds and "a-first" are
    // never touched by this round.
    QList<QString> mine; // records this round inserted and did not delete
    QHash<QString, int> versions;
    for (int i = 0;; ++i) {
        // One choice in ten folds the log in, two delete, two edit, and the rest insert; a delete
        // or edit with no records of this round inserts instead.
        const int choice = static_cast<int>(random.bounded(10));
        if (choice == 0) {
            // "c" comes before the fold and "C" after it; the parent can kill just as it sees "c".
            report("c"); // folding the log in
            catalogue.table.checkpoint();
            report("C");
        } else if (choice <= 2 && !mine.isEmpty()) {
            // Taken out of the list before the deletion, so a record whose deletion was begun is
            // never picked again.
            const QString name = mine.takeAt(static_cast<qsizetype>(random.bounded(mine.size())));
            report("? D " + name);
            catalogue.table.findNearest(name);
            catalogue.table.deleteRecord();
            report("D " + name);
        } else if (choice <= 4 && !mine.isEmpty()) {
            const QString name = mine.at(static_cast<qsizetype>(random.bounded(mine.size())));
            const int version = versions.value(name) + 1;
            // The line starting with "?" goes out before the change, so a kill during the change
            // leaves that change pending for the parent to judge.
            report(QStringLiteral("? E %1 %2").arg(name).arg(version));
            catalogue.editRecord(name);
            catalogue.set("Info", infoFor(name, version));
            catalogue.table.post();
            versions[name] = version;
            report(QStringLiteral("E %1 %2").arg(name).arg(version));
        } else {
            const QString name =
                QStringLiteral("r%1-%2").arg(round, 2, 10, QChar('0')).arg(i, 5, 10, QChar('0'));
            report("? P " + name);
            catalogue.table.append();
            catalogue.set("Name", name);
            catalogue.set("Info", infoFor(name, 0));
            catalogue.table.post();
            mine << name;
            versions[name] = 0;
            report("P " + name);
        }
    }
}

namespace {

// What the reports say the file holds: each record's version; and the one change that was
// begun and not reported done, which may or may not have happened.
struct Acknowledged {
    // The latest acknowledged version of each record; 0 for one just inserted.
    QHash<QString, int> records; // name -> version
    // Records whose deletion was acknowledged, used to tell a lost deletion from a record nobody
    // reported.
    QSet<QString> deleted;
    QStringList pending; // "? P name", "? E name version", "? D name"; empty when none

    // A line starting with "?" keeps the change it announces; P, E and D apply their change and
    // clear it; every other line, such as "ready", "c", "C" or "R ...", is left aside.
    void take(const QString& line) {
        const QStringList parts = line.split(' ');
        if (parts.first() == "?") {
            pending = parts.mid(1);
        } else if (parts.first() == "P") {
            records.insert(parts.at(1), 0);
            pending.clear();
        } else if (parts.first() == "E") {
            records.insert(parts.at(1), parts.at(2).toInt());
            pending.clear();
        } else if (parts.first() == "D") {
            records.remove(parts.at(1));
            deleted.insert(parts.at(1));
            pending.clear();
        }
    }

    // Checks the file against the reports; a pending change found done is taken as done.
    // Returns what is wrong, or nothing.
    QString check(const QString& file) {
        // A damaged file is reported alone, without comparing records.
        if (const QString integrity = integrityCheck(file); integrity != "ok") {
            return "integrity check: " + integrity;
        }
        QHash<QString, int> stored;
        sqlite3* connection = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(connection, "SELECT Name, Info, Name__key FROM Films", -1, &query,
                           nullptr);
        QString wrong;
        while (sqlite3_step(query) == SQLITE_ROW) {
            const auto text = [&](int column) {
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(query, column)));
            };
            const QString name = text(0);
            const QString info = text(1);
            // From "r00-00001/v2;..." the part before the first ";" is "r00-00001/v2", and the
            // part after "/v" is "2".
            const QString version = info.section(';', 0, 0).section("/v", 1);
            // The record makeTable put in before any child ran; no report covers it.
            if (name == "a-first") {
                continue;
            }
            // A record counts as half written when its description is not the full repetition for
            // its version, or when its stored key has a different length from the one its title
            // gives.
            if (info != infoFor(name, version.toInt()) ||
                sqlite3_column_bytes(query, 2) != db::collationKey(name).size()) {
                wrong += "half-written record " + name + "; ";
            }
            stored.insert(name, version.toInt());
        }
        sqlite3_finalize(query);
        sqlite3_close(connection);
        const QString pendingName = pending.value(1);
        // The pending change, if it happened.
        if (pending.value(0) == "P" && stored.contains(pendingName)) {
            records.insert(pendingName, 0);
        } else if (pending.value(0) == "E" &&
                   stored.value(pendingName) == pending.value(2).toInt()) {
            records.insert(pendingName, pending.value(2).toInt());
        } else if (pending.value(0) == "D" && !stored.contains(pendingName)) {
            records.remove(pendingName);
            deleted.insert(pendingName);
        }
        // The pending change is settled either way, so the next round starts with none.
        pending.clear();
        // Every acknowledged record must be stored, at its acknowledged version.
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            if (!stored.contains(it.key())) {
                wrong += "acknowledged record lost: " + it.key() + "; ";
            } else if (stored.value(it.key()) != it.value()) {
                wrong += QStringLiteral("acknowledged edit lost: %1 v%2; ")
                             .arg(it.key())
                             .arg(it.value());
            }
        }
        // Any stored record the reports do not hold is either a deletion that was acknowledged yet
        // undone, or a record that no report ever acknowledged.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (!records.contains(it.key())) {
                wrong += (deleted.contains(it.key()) ? "acknowledged deletion lost: "
                                                     : "unacknowledged record: ") +
                         it.key() + "; ";
            }
        }
        return wrong;
    }
};

} // namespace

void EngineTest::killedWriterLosesNoAcknowledgedChange() {
    // Twenty rounds of plain kills, followed by six rounds in which the log is removed first.
    constexpr int kRounds = 20;
    constexpr int kLogRemovedRounds = 6; // after the others
    QTemporaryDir root;
    makeTable(root.path(), {{"a-first"}});
    const QString file = root.filePath("Films.db");
    // A fresh seed each run, printed because it alone decides the child seeds and kill times of
    // that run.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    Acknowledged acknowledged;
    int killedWhileFolding = 0;
    int refusedForTheLog = 0;
    for (int round = 0; round < kRounds + kLogRemovedRounds; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables make the child, the same program started again, run writeForever in this
        // folder instead of the tests.
        env.insert("ENGINE_TEST_WRITE_FOREVER", root.path());
        env.insert("ENGINE_TEST_ROUND", QString::number(round));
        env.insert("ENGINE_TEST_SEED", QString::number(random.generate()));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Every fourth round ends as the child starts folding the log in; the others at a
        // random moment after it has opened the catalogue.
        const bool removeLog = round >= kRounds;
        // Rounds 3, 7, 11, 15 and 19 are killed at a fold, 5 of the 20, which is the kRounds / 4
        // checked at the end.
        const bool atFolding = !removeLog && round % 4 == 3;
        bool logRemoved = false;
        bool refused = false;
        // Between 10 and 149 milliseconds after the child reported "ready".
        const int killAfterMs = static_cast<int>(random.bounded(10, 150));
        QElapsedTimer running;
        bool folding = false;
        QByteArray unread;
        // Takes the complete lines that came; true when the child is to be killed now.
        const auto readReports = [&] {
            unread += child.readAllStandardOutput();
            for (qsizetype end = unread.indexOf('\n'); end >= 0; end = unread.indexOf('\n')) {
                const QString line = QString::fromUtf8(unread.left(end));
                unread.remove(0, end + 1);
                if (line == "ready") {
                    running.start();
                }
                acknowledged.take(line);
                // Set by each line in turn, so it is true only while "c" is the last report read.
                folding = line == "c";
                refused = refused || line.startsWith("R ");
                if (folding && atFolding) {
                    return true;
                }
            }
            const bool due = running.isValid() && !atFolding && running.elapsed() >= killAfterMs;
            // In the log-removed rounds, the log and its index file are removed once, when the
            // kill would have been due, and the kill then waits for the child's refused write.
            if (due && removeLog && !logRemoved) {
                QFile::remove(file + "-wal");
                QFile::remove(file + "-shm");
                logRemoved = true;
            }
            return due && (!removeLog || refused);
        };
        QElapsedTimer limit;
        limit.start();
        // Wakes at least every 5 milliseconds; the child must still be running and the round must
        // end within 30 seconds.
        while (!readReports()) {
            QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
            QVERIFY2(limit.elapsed() < 30000, "the child neither folded the log in nor went on");
            child.waitForReadyRead(5);
        }
        // The kill is not caught, so the engine gets no chance to close the catalogue.
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished());
        killedWhileFolding += folding ? 1 : 0;
        refusedForTheLog += refused ? 1 : 0;
        // Lines already in the pipe were written after their change was done; the last piece
        // is a line cut short, or nothing.
        unread += child.readAllStandardOutput();
        const QList<QByteArray> lines = unread.split('\n');
        // The last piece after the final line feed is skipped: it is an unfinished line, or empty.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            acknowledged.take(QString::fromUtf8(lines.at(i)));
        }
        // The file is checked after every round, so each round starts from a file known to be
        // right.
        const QString wrong = acknowledged.check(file);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(wrong)));
    }
    QVERIFY(killedWhileFolding >= kRounds / 4);
    // Every log-removed round waits for its refusal before the kill, so all six must have seen
    // one.
    QCOMPARE(refusedForTheLog, kLogRemovedRounds);
    // Guards against a run that passed only because too few changes happened to be checked.
    QVERIFY2(acknowledged.records.size() + acknowledged.deleted.size() > kRounds,
             "too few changes were made to show anything");
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A non-empty folder in this variable means the process was started by the kill test as its
    // writing child.
    if (const QString folder = qEnvironmentVariable("ENGINE_TEST_WRITE_FOREVER");
        !folder.isEmpty()) {
        return writeForever(folder, qEnvironmentVariableIntValue("ENGINE_TEST_ROUND"),
                            qEnvironmentVariable("ENGINE_TEST_SEED").toUInt());
    }
    EngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_engine.moc"
