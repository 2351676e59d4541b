// The catalogue's version and its upgrade: a file of each version opened by the program's table,
// read by a pass and written by a table writer, writable or not; and an upgrade killed at a
// random moment, which must leave the original or the upgrade, never a mixture.

#include "platform/core/Error.h"
#include "platform/engine/CatalogueVersion.h"
#include "platform/engine/Collation.h"
#include "platform/engine/DataSource.h"
#include "platform/engine/Database.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Table.h"
#include "platform/engine/TableReader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <sqlite3.h>

namespace {

const QString kTable = QStringLiteral("Films");

// The definition every test catalogue is created from; its Name field carries the NameID index,
// which names() walks and findNearest searches, and the Name__key column that makeCatalogue and
// storedIn rewrite and check holds that field's stored key.
db::TableDef definition() {
    db::TableDef def;
    def.name = kTable;
    def.fields = {{"Name", 40}, {"Ganre", 10}, {"Img", 8}, {"Info", 0}};
    def.indexes = {{"NameID", "Name"}};
    def.filterFields = {"Ganre"};
    return def;
}

// Six titles picked so that the two orders below differ: Ёжик comes first in the Russian order but
// after Езда and Ель in the legacy one, and the Latin apple is last in one and first in the other.
const QStringList kTitles = {"Метрополис", "Ёжик в тумане", "apple", "Езда", "Ель", "Жук"};
// The same films in the Russian order, and in the order of files made before versions.
const QStringList kRussianOrder = {"Ёжик в тумане", "Езда", "Ель", "Жук", "Метрополис", "apple"};
// Expected wherever an older file is read by the keys it already has: a read-only opening and a
// read pass.
const QStringList kLegacyOrder = {"apple", "Езда", "Ель", "Ёжик в тумане", "Жук", "Метрополис"};

// A raw SQLite handle on the catalogue file, bypassing the engine, so that a test can rewrite the
// file as another version would have left it and can read what was stored. The file is opened with
// SQLITE_OPEN_READWRITE and without SQLITE_OPEN_CREATE, so a missing file is never created here.
struct Connection {
    sqlite3* handle = nullptr;
    explicit Connection(const QString& file) {
        sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Connection() { sqlite3_close_v2(handle); }
    void exec(const char* sql) const {
        // QCOMPARE records the failure and returns from exec, so every statement a test runs must
        // succeed for that test to pass.
        QCOMPARE(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Returns the first column of the first row, or an empty string when there is no row. If the
    // query cannot be prepared, sqlite3_step gets a null statement and no row, so a file without a
    // CatalogueVersion table also gives an empty string; storedIn relies on this.
    QString text(const char* sql) const {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(handle, sql, -1, &query, nullptr);
        QString value;
        if (sqlite3_step(query) == SQLITE_ROW) {
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        }
        sqlite3_finalize(query);
        return value;
    }
};

// Registered as legacy_key in makeCatalogue, so SQL can rewrite stored keys with the Legacy rule.
// SQLITE_TRANSIENT makes SQLite copy the key, because the QByteArray is gone when the function
// returns.
void legacyKeyFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(arguments[0])));
    const QByteArray key = db::collationKey(text, db::KeyRule::Legacy);
    sqlite3_result_text(context, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// A catalogue of `count` films (kTitles first) as a file of the given kind was written:
// "current", "older" (before versions: legacy keys, no version table), "newer" (a format this
// program does not know), "other keys" (keys of another collation version).
void makeCatalogue(const QString& folder, const QString& kind, int count = 0) {
    // Every kind starts as a current file; the other kinds are made afterwards by editing that
    // file directly.
    db::createTable(folder, definition());
    {
        db::TableWriter writer(folder, kTable);
        // A count below the number of titles, including the default 0, still writes all six
        // titles.
        for (int i = 0; i < std::max<int>(count, static_cast<int>(kTitles.size())); ++i) {
            const QString title = i < kTitles.size()
                                      ? kTitles.at(i)
                                      : QStringLiteral("Фильм %1").arg(i * 7919 % 100003);
            writer.append({title, "драма", "m" + QString::number(i % 1000), "Описание " + title});
        }
        writer.commit();
    }
    // Opened only after the writer's scope has closed, so the writer has finished with the file.
    const Connection file(folder + "/Films.db");
    if (kind == "older") {
        sqlite3_create_function(file.handle, "legacy_key", 1, SQLITE_UTF8, nullptr,
                                legacyKeyFunction, nullptr, nullptr);
        // With no version table and keys rebuilt by the legacy rule, the file matches what
        // storedIn expects when the recorded format is empty.
        file.exec("DROP TABLE CatalogueVersion");
        file.exec("UPDATE Films SET Name__key = legacy_key(Name)");
    } else if (kind == "newer") {
        // The rows for this kind expect "format 3" in the refusal message.
        file.exec("UPDATE CatalogueVersion SET Value = '3' WHERE Name = 'format'");
    } else if (kind == "other keys") {
        // Only the recorded collation version changes; the stored keys stay the current Russian
        // ones, which is why a read-only opening of this kind still lists the Russian order.
        file.exec("UPDATE CatalogueVersion SET Value = 'ru/1.2.3.4' WHERE Name = 'keys'");
    }
    // A TRUNCATE checkpoint moves the write-ahead log into Films.db and empties the log, so the
    // bytes that contentOf reads and that the kill test copies are the whole catalogue.
    file.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

QByteArray contentOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the message of a platform::Error thrown by the action, or an empty string when nothing
// is thrown; any other exception passes through.
QString messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::Error& error) {
        return error.message();
    }
    return {};
}

// Making a file read-only clears all four write bits, but making it writable again sets only the
// owner and user bits.
void setWritable(const QString& path, bool writable) {
    const QFile::Permissions write =
        QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    const QFile::Permissions now = QFile::permissions(path);
    QFile::setPermissions(path,
                          writable ? now | QFile::WriteOwner | QFile::WriteUser : now & ~write);
}

// Opens the table the way the program does: a named database using the STANDARD driver and
// pointing at the folder. Any upgrade or refusal therefore happens inside this constructor, and a
// refusal reaches the caller as an exception.
struct Catalogue {
    db::Database database;
    db::Table table;
    db::DataSource source;

    explicit Catalogue(const QString& folder) {
        // The counter gives each opening its own connection name (VersionTest1, VersionTest2, …),
        // so two openings never share one.
        static int opened = 0;
        const QString connection = QStringLiteral("VersionTest%1").arg(++opened);
        database.setDatabaseName(connection);
        database.setDriverName(QStringLiteral("STANDARD"));
        database.params() << QStringLiteral("PATH=") + folder;
        table.setDatabaseName(connection);
        table.setTableName(kTable);
        source.setDataSet(&table);
        table.open();
        // Set after opening, so that names() and findNearest follow the NameID order.
        table.setIndexName(QStringLiteral("NameID"));
    }
    QString name() const { return table.fieldByName(QStringLiteral("Name"))->asString(); }
    // Collects names from the first record until it has recordCount of them or reaches the end. An
    // empty table gives an empty list, because the loop condition fails at once.
    QStringList names() {
        QStringList all;
        for (table.first(); table.recordCount() > all.size(); table.next()) {
            all << name();
            if (table.eof()) {
                break;
            }
        }
        return all;
    }
};

// Every film as (title, description), and whether each stored key is the one the file's
// recorded version says it should be.
struct Stored {
    QMap<QString, QString> films;
    // Empty when the file has no CatalogueVersion table or no format row.
    QString format;
    int wrongKeys = 0;
};

Stored storedIn(const QString& file) {
    Stored stored;
    const Connection connection(file);
    stored.format = connection.text("SELECT Value FROM CatalogueVersion WHERE Name = 'format'");
    // Any recorded format, including the unknown '3', is checked with Russian keys; only a missing
    // format means legacy keys.
    const db::KeyRule rule = stored.format.isEmpty() ? db::KeyRule::Legacy : db::KeyRule::Russian;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(connection.handle, "SELECT Name, Info, Name__key FROM Films", -1, &query,
                       nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) {
        // The length comes from sqlite3_column_bytes, so a key is compared in full rather than up
        // to a first zero byte.
        const auto column = [&](int i) {
            return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(query, i)),
                              sqlite3_column_bytes(query, i));
        };
        const QString name = QString::fromUtf8(column(0));
        // Keyed by title, so comparing two snapshots does not depend on the order of the rows.
        stored.films.insert(name, QString::fromUtf8(column(1)));
        stored.wrongKeys += db::collationKey(name, rule) == column(2) ? 0 : 1;
    }
    sqlite3_finalize(query);
    return stored;
}

} // namespace

// Each slot builds its catalogue in its own temporary folder, so the slots share no files.
class CatalogueVersionTest : public QObject {
    Q_OBJECT

private slots:
    void openingByVersion_data();
    void openingByVersion();
    void passesAndWritersByVersion_data();
    void passesAndWritersByVersion();
    void copyLeftByACommittedUpgradeIsRemoved();
    void killedUpgradeLeavesTheOriginalOrTheUpgrade();
};

void CatalogueVersionTest::openingByVersion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("note"); // part of the opening note, or of the error
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("upgraded");
    // Typed "ежик": where the title search lands.
    QTest::addColumn<QString>("found");
    // A current file opens with no note, in Russian order, and is left byte for byte as it was.
    QTest::newRow("current") << "current" << true << "" << false << kRussianOrder << false
                             << "Ёжик в тумане";
    // Writable, so the opening upgrades the file: the note says so and the order becomes Russian.
    QTest::newRow("older, writable")
        << "older" << true << "was made by an older version and has been upgraded to format 2"
        << false << kRussianOrder << true << "Ёжик в тумане";
    // Nothing may be written: browsed by the keys it has, the search following them.
    QTest::newRow("older, read-only")
        << "older" << false << "cannot be upgraded now (the file is read-only)" << false
        << kLegacyOrder << false << "Езда";
    // The note quotes the recorded collation version next to the program's own.
    QTest::newRow("other collation version, writable")
        << "other keys" << true << "(ru/1.2.3.4, now ru/" << false << kRussianOrder << true
        << "Ёжик в тумане";
    QTest::newRow("other collation version, read-only")
        << "other keys" << false << "cannot be upgraded now" << false << kRussianOrder << false
        << "Ёжик в тумане";
    // Refused whether or not it is writable; the order and found columns are not used when the
    // opening is refused.
    QTest::newRow("newer, writable")
        << "newer" << true << "was made by a newer version of the program (format 3" << true
        << QStringList() << false << "";
    QTest::newRow("newer, read-only")
        << "newer" << false << "It was not changed" << true << QStringList() << false << "";
}

// The program's table opening a file of each version: what it says, the order it shows, where a
// search lands, and what it did to the file.
void CatalogueVersionTest::openingByVersion() {
    QFETCH(QString, kind);
    QFETCH(bool, writable);
    QFETCH(QString, note);
    QFETCH(bool, refused);
    QFETCH(QStringList, order);
    QFETCH(bool, upgraded);
    QFETCH(QString, found);
    QTemporaryDir root;
    makeCatalogue(root.path(), kind);
    const QString file = root.filePath("Films.db");
    // Snapshots are taken before the file is made read-only, while Connection can still open it
    // for writing.
    const Stored before = storedIn(file);
    const QByteArray content = contentOf(file);
    setWritable(file, writable);
    if (refused) {
        // The table refuses by throwing from its constructor; the message must contain the note
        // and the file's path in the platform's separators.
        const QString message = messageOf([&] { Catalogue catalogue(root.path()); });
        QVERIFY2(message.contains(note), qPrintable(message));
        QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
    } else {
        Catalogue catalogue(root.path());
        const QString said = catalogue.table.openingNote();
        // An empty expected note requires the opening to say nothing at all.
        QVERIFY2(note.isEmpty() ? said.isEmpty() : said.contains(note), qPrintable(said));
        QCOMPARE(catalogue.names(), order);
        catalogue.table.findNearest(QStringLiteral("ежик"));
        QCOMPARE(catalogue.name(), found);
        QCOMPARE(catalogue.table.canModify(), writable);
    }
    // Write permission comes back before the checks, because Connection opens the file with
    // SQLITE_OPEN_READWRITE.
    setWritable(file, true);
    // No upgrade copy or other file may remain in the folder, whether the file was refused,
    // browsed or upgraded.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList({"Films.db"}));
    const Stored after = storedIn(file);
    QCOMPARE(after.films, before.films);
    // In every case, the stored keys match the version the file records.
    QCOMPARE(after.wrongKeys, 0);
    if (upgraded) {
        QCOMPARE(after.format, QString::number(db::kCurrentFormat));
    } else {
        // A file that was not upgraded must be byte-identical, even when it was opened writable.
        QCOMPARE(contentOf(file), content);
    }
}

void CatalogueVersionTest::passesAndWritersByVersion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("current") << "current"
                             << "";
    QTest::newRow("older") << "older"
                           << "";
    QTest::newRow("newer") << "newer"
                           << "was made by a newer version";
}

// A read pass (export, check) reads an older file as it is, in its own order, and writes
// nothing; a table writer (import) upgrades it first; both refuse a newer one untouched.
void CatalogueVersionTest::passesAndWritersByVersion() {
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir root;
    makeCatalogue(root.path(), kind);
    const QString file = root.filePath("Films.db");
    const QByteArray content = contentOf(file);
    QStringList passed;
    const QString passMessage = messageOf([&] {
        db::TableReader reader(root.path(), kTable);
        // An older file reports format 1 and is read without being upgraded.
        QCOMPARE(reader.version().format, kind == "older" ? 1 : db::kCurrentFormat);
        reader.forEach("Name", [&](const QStringList& values) {
            passed << values.at(0);
            return true;
        });
    });
    if (!refusal.isEmpty()) {
        QVERIFY2(passMessage.contains(refusal), qPrintable(passMessage));
    } else {
        QVERIFY2(passMessage.isEmpty(), qPrintable(passMessage));
        // A read pass of an older file follows its legacy keys.
        QCOMPARE(passed, kind == "older" ? kLegacyOrder : kRussianOrder);
        QVERIFY(db::staleKeys(root.path(), kTable).empty());
    }
    // The read pass left the file untouched, including when it was refused.
    QCOMPARE(contentOf(file), content);

    QString upgradeNote;
    const QString writeMessage = messageOf([&] {
        db::TableWriter writer(root.path(), kTable);
        upgradeNote = writer.upgradeNote();
        // One film is added, so 6 titles plus this one gives the 7 checked at the end.
        writer.append({"Ёлки", "комедия", "", ""});
        writer.commit();
    });
    if (!refusal.isEmpty()) {
        QVERIFY2(writeMessage.contains(refusal), qPrintable(writeMessage));
        QCOMPARE(contentOf(file), content);
        QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList({"Films.db"}));
        return;
    }
    QVERIFY2(writeMessage.isEmpty(), qPrintable(writeMessage));
    // Only an older file makes the writer upgrade it first and report that.
    QCOMPARE(upgradeNote.contains("upgraded"), kind == "older");
    const Stored after = storedIn(file);
    QCOMPARE(after.format, QString::number(db::kCurrentFormat));
    QCOMPARE(after.wrongKeys, 0);
    QCOMPARE(after.films.size(), kTitles.size() + 1);
}

// An upgrade killed after its commit, before it removed its copy: the next opening finds the
// file current and removes the copy.
void CatalogueVersionTest::copyLeftByACommittedUpgradeIsRemoved() {
    QTemporaryDir root;
    makeCatalogue(root.path(), "current");
    // The copy sits next to the catalogue under a fixed name, here Films.before-upgrade.db.
    const QString copy = db::upgradeBackupOf(root.filePath("Films.db"));
    QCOMPARE(copy, root.filePath("Films.before-upgrade.db"));
    // Recreates the state of an upgrade that committed and then died before removing its copy.
    QVERIFY(QFile::copy(root.filePath("Films.db"), copy));
    {
        Catalogue catalogue(root.path());
        // A current file opens silently, even while it removes a leftover copy.
        QVERIFY(catalogue.table.openingNote().isEmpty());
    }
    QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList({"Films.db"}));
}

// --- the kill test -----------------------------------------------------------------------------
//
// A child process opens an older catalogue, which upgrades it, and says so when done; the
// parent kills it with SIGKILL at a random moment of the upgrade. The file must then hold the
// same films, with the keys of the version it records (the original's or the upgrade's); the
// next opening upgrades it whole.

static int upgradeAndWait(const QString& folder) {
    // Each line is flushed at once, so the parent reads it through the pipe while the child is
    // still running.
    std::fputs("opening\n", stdout);
    std::fflush(stdout);
    Catalogue catalogue(folder);
    std::fputs("upgraded\n", stdout);
    std::fflush(stdout);
    // The child never returns; it ends only when the parent kills it.
    for (;;) {
        QThread::sleep(1);
    }
}

void CatalogueVersionTest::killedUpgradeLeavesTheOriginalOrTheUpgrade() {
    constexpr int kRounds = 8;
    // Enough films that an upgrade lasts long enough for kills to fall inside it.
    constexpr int kFilms = 20000;
    QTemporaryDir prepared;
    makeCatalogue(prepared.path(), "older", kFilms);
    const Stored original = storedIn(prepared.filePath("Films.db"));
    // How long an upgrade takes here, so that kills fall inside it.
    qint64 upgradeMs = 0;
    {
        QTemporaryDir root;
        QVERIFY(QFile::copy(prepared.filePath("Films.db"), root.filePath("Films.db")));
        QElapsedTimer timer;
        timer.start();
        Catalogue catalogue(root.path());
        // At least 1 ms, so the range passed to bounded below is never empty.
        upgradeMs = std::max<qint64>(timer.elapsed(), 1);
    }
    // The seed is logged so that a failing run's kill moments can be reproduced.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u, an upgrade takes %lld ms", seed, upgradeMs);
    QRandomGenerator random(seed);
    int killedBefore = 0;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir root;
        const QString file = root.filePath("Films.db");
        QVERIFY(QFile::copy(prepared.filePath("Films.db"), file));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child is this same binary, and this variable makes main run upgradeAndWait instead
        // of the tests.
        env.insert("VERSION_TEST_UPGRADE", root.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // The delay is measured from when the child says it is opening, so it covers the upgrade
        // and not process start-up.
        while (!said.contains("opening\n")) {
            QVERIFY2(child.waitForReadyRead(10000), "the child did not start");
            said += child.readAllStandardOutput();
        }
        // Up to 1.5 times the measured upgrade, so some kills land after the commit: with 400 ms,
        // bounded(601) gives a delay from 0 to 600 ms.
        QThread::msleep(static_cast<unsigned long>(random.bounded(upgradeMs * 3 / 2 + 1)));
        child.kill();
        QVERIFY(child.waitForFinished());
        said += child.readAllStandardOutput();
        const Stored killed = storedIn(file);
        QVERIFY2(killed.films == original.films, qPrintable(QString("round %1").arg(round)));
        // Legacy keys without a version table, or Russian keys with one; a mixture would show up
        // here as wrong keys.
        QCOMPARE(killed.wrongKeys, 0);
        // No recorded format means the kill came before the commit, so the child cannot have said
        // it had upgraded.
        if (killed.format.isEmpty()) {
            QVERIFY(!said.contains("upgraded"));
            ++killedBefore;
        }
        {
            // Whatever the kill left behind, the next opening must finish the upgrade: all 20000
            // films are there, and the search lands on Ёжик by the Russian keys.
            Catalogue catalogue(root.path());
            QCOMPARE(catalogue.table.recordCount(), kFilms);
            catalogue.table.findNearest(QStringLiteral("ежик"));
            QCOMPARE(catalogue.name(), QString("Ёжик в тумане"));
        }
        const Stored reopened = storedIn(file);
        QCOMPARE(reopened.format, QString::number(db::kCurrentFormat));
        QCOMPARE(reopened.wrongKeys, 0);
        QCOMPARE(reopened.films, original.films);
        QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList({"Films.db"}));
    }
    qInfo("%d of %d rounds were killed before the upgrade's commit", killedBefore, kRounds);
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A set variable means this process is a child of the kill test and runs only the upgrade.
    if (const QString folder = qEnvironmentVariable("VERSION_TEST_UPGRADE"); !folder.isEmpty()) {
        return upgradeAndWait(folder);
    }
    CatalogueVersionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_catalogue_version.moc"
