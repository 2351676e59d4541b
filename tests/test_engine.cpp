// The catalogue engine through its public interface: opening, order, positioning, filtering,
// editing, and surviving a kill in the middle of posting.

#include "platform/engine/DataSource.h"
#include "platform/engine/Database.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Table.h"
#include "platform/services/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>

namespace {

const QString kTable = QStringLiteral("Films");

db::TableDef definition() {
    db::TableDef def;
    def.name = kTable;
    def.fields = {{"Name", 20}, {"Ganre", 10}, {"Img", 8}, {"Info", 0}};
    def.indexes = {{"NameID", "Name"}};
    def.filterFields = {"Ganre"};
    return def;
}

struct Row {
    QString name, genre = {}, img = {}, info = {};
};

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
    db::Database database;
    db::Table table;
    db::DataSource source;

    explicit Catalogue(const QString& folder, const QString& index = QStringLiteral("NameID")) {
        database.setDatabaseName(QStringLiteral("EngineTest"));
        database.setDriverName(QStringLiteral("STANDARD"));
        database.params() << QStringLiteral("PATH=") + folder;
        table.setDatabaseName(QStringLiteral("EngineTest"));
        table.setTableName(kTable);
        source.setDataSet(&table);
        table.open();
        if (!index.isEmpty()) {
            table.setIndexName(index);
        }
    }
    QString name() const { return table.fieldByName(QStringLiteral("Name"))->asString(); }
    QStringList names() {
        QStringList all;
        for (int row = 0; row < table.rowCount(); ++row) {
            all << table.rowText(row, 0);
        }
        return all;
    }
};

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

} // namespace

class EngineTest : public QObject {
    Q_OBJECT

private slots:
    void openErrorsNameTheFileAndWriteNothing_data();
    void openErrorsNameTheFileAndWriteNothing();
    void indexOrderIgnoresCaseAndPutsYoAfterYe();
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
    void recordCounts();
    void killDuringPostsLeavesEveryReportedPost();
};

void EngineTest::openErrorsNameTheFileAndWriteNothing_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing folder") << "nofolder"
                                    << ""
                                    << "does not exist";
    QTest::newRow("missing table") << "empty"
                                   << ""
                                   << "Films.db\" does not exist";
    QTest::newRow("not a database") << "garbage"
                                    << ""
                                    << "is not a catalogue table";
    QTest::newRow("database without the table") << "othertable"
                                                << ""
                                                << "holds no table Films";
    QTest::newRow("unknown index") << "good"
                                   << "NoSuchIndex"
                                   << "Index \"NoSuchIndex\" not found";
    QTest::newRow("locked by another program") << "locked"
                                               << ""
                                               << "locked by another program";
}

void EngineTest::openErrorsNameTheFileAndWriteNothing() {
    QFETCH(QString, setup);
    QFETCH(QString, index);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QString folder = root.filePath("base");
    sqlite3* holder = nullptr;
    if (setup != "nofolder") {
        QDir().mkpath(folder);
    }
    if (setup == "garbage") {
        QFile file(folder + "/Films.db");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else if (setup == "othertable") {
        sqlite3_open((folder + "/Films.db").toUtf8().constData(), &holder);
        sqlite3_exec(holder, "CREATE TABLE Other(x)", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        holder = nullptr;
    } else if (setup == "good" || setup == "locked") {
        makeTable(folder, kFilms);
    }
    if (setup == "locked") {
        sqlite3_open((folder + "/Films.db").toUtf8().constData(), &holder);
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
    }
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QByteArray contentBefore;
    if (QFile f(folder + "/Films.db"); f.open(QIODevice::ReadOnly)) {
        contentBefore = f.readAll();
    }

    QString message;
    try {
        Catalogue catalogue(folder, index);
    } catch (const platform::Error& error) {
        message = error.message();
    }
    sqlite3_close(holder);
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(message.contains(QDir::toNativeSeparators(folder)), qPrintable(message));
    if (setup != "good" && setup != "locked") {
        QCOMPARE(QDir(folder).entryList(QDir::Files), before);
        QFile f(folder + "/Films.db");
        if (f.open(QIODevice::ReadOnly)) {
            QCOMPARE(f.readAll(), contentBefore);
        }
    }
}

void EngineTest::indexOrderIgnoresCaseAndPutsYoAfterYe() {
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
    Catalogue catalogue(root.path());
    // Equal keys ("ель", "Ель") keep the order in which they were stored.
    QCOMPARE(catalogue.names(), QStringList({"apple", "Zebra", "абрикос", "Ежевика", "ель", "Ель",
                                             "Ёж", "ёлка", "жук", "Яблоко"}));
    QCOMPARE(catalogue.name(), QString("apple"));
}

void EngineTest::naturalOrderBeforeAnIndexIsCurrent() {
    QTemporaryDir root;
    makeTable(root.path(), {{"Б"}, {"А"}, {"В"}});
    Catalogue catalogue(root.path(), QString());
    QCOMPARE(catalogue.names(), QStringList({"Б", "А", "В"}));
    catalogue.table.setIndexName("NameID");
    QCOMPARE(catalogue.names(), QStringList({"А", "Б", "В"}));
    QCOMPARE(catalogue.name(), QString("А"));
}

void EngineTest::nearestKey_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << "Ель"
                           << "Ель";
    QTest::newRow("prefix") << "Ме"
                            << "Метрополис";
    QTest::newRow("between keys") << "Гз"
                                  << "Ель";
    QTest::newRow("letter case ignored") << "МАЛ"
                                         << "малыш";
    QTest::newRow("ё after е") << "Ея"
                               << "Ёжик";
    QTest::newRow("ё itself") << "ё"
                              << "Ёжик";
    QTest::newRow("latin before cyrillic") << "b"
                                           << "Banana";
    QTest::newRow("before every key") << " "
                                      << "apple";
    QTest::newRow("after every key") << "яяя"
                                     << "Метрополис";
    QTest::newRow("digit") << "1"
                           << "apple";
}

void EngineTest::nearestKey() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    catalogue.table.last();
    catalogue.table.findNearest(value);
    QCOMPARE(catalogue.name(), expected);
}

void EngineTest::nearestKeyOnEmptyTableDoesNothing() {
    QTemporaryDir root;
    makeTable(root.path(), {});
    Catalogue catalogue(root.path());
    catalogue.table.findNearest("Что-нибудь");
    QCOMPARE(catalogue.table.recordCount(), 0);
    QCOMPARE(catalogue.table.currentRow(), -1);
    QCOMPARE(catalogue.name(), QString());
}

void EngineTest::filter_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("exact") << "Ganre = 'драма'" << QStringList{"Ель", "Ёжик"};
    QTest::newRow("letter case counts") << "Ganre = 'Драма'" << QStringList{"Жук"};
    QTest::newRow("doubled quote") << "Ganre = 'it''s'" << QStringList{"apple"};
    QTest::newRow("prefix with asterisk")
        << "Ganre = 'ко*'" << QStringList{"Banana", "Генерал", "малыш"};
    QTest::newRow("asterisk inside is literal") << "Ganre = 'ко*д'" << QStringList{"Banana"};
    QTest::newRow("lone asterisk is literal") << "Ganre = '*'" << QStringList{};
    QTest::newRow("empty text") << "Ganre = ''" << QStringList{};
    QTest::newRow("no match") << "Ganre = 'вестерн'" << QStringList{};
    QTest::newRow("spacing and field case")
        << "  ganre='фантастика'  " << QStringList{"Метрополис"};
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
    QCOMPARE(catalogue.name(), expected.value(0));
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
    catalogue.table.setFilter("Ganre = 'комедия'"); // assigned while off: no effect yet
    QCOMPARE(catalogue.table.recordCount(), int(kFilms.size()));
    catalogue.table.last();
    catalogue.table.setFiltered(true);
    QCOMPARE(catalogue.name(), QString("Генерал"));
    catalogue.table.next();
    catalogue.table.setFilter("Ganre = 'комедия'"); // same expression: first record again
    QCOMPARE(catalogue.name(), QString("Генерал"));
    catalogue.table.last();
    catalogue.table.setFiltered(false);
    QCOMPARE(catalogue.name(), QString("apple"));
}

void EngineTest::movingAndEndFlags() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}, {"Б"}, {"В"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    QVERIFY(t.bof() && !t.eof());
    t.prior();
    QCOMPARE(catalogue.name(), QString("А"));
    t.next();
    QVERIFY(!t.bof() && !t.eof());
    QCOMPARE(catalogue.name(), QString("Б"));
    t.moveBy(10);
    QVERIFY(t.eof() && !t.bof());
    QCOMPARE(catalogue.name(), QString("В"));
    t.next();
    QCOMPARE(catalogue.name(), QString("В"));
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
    catalogue.table.edit();
    catalogue.table.fieldByName("Name")->setAsString("Вв");
    catalogue.table.post();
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
    t.edit();
    t.next();
    QCOMPARE(t.state(), db::DataSetState::Browse);
    t.prior();
    t.edit();
    t.fieldByName("Ganre")->setAsString("новый");
    t.findNearest("Метро");
    QCOMPARE(t.state(), db::DataSetState::Browse);
    t.first();
    QCOMPARE(t.fieldByName("Ganre")->asString(), QString("новый"));
    t.edit();
    t.fieldByName("Ganre")->setAsString("ещё");
    t.setFiltered(true);
    t.setFilter("Ganre = 'ещё'");
    QCOMPARE(catalogue.names(), QStringList({"apple"}));
}

void EngineTest::unchangedInsertionDisappears() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}, {"Б"}, {"В"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    t.next();
    t.insert();
    QCOMPARE(t.rowCount(), 4);
    QCOMPARE(t.currentRow(), 1);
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
    t.append();
    QCOMPARE(t.state(), db::DataSetState::Insert);
    QCOMPARE(t.currentRow(), 2);
    t.fieldByName("Name")->setAsString("А");
    t.fieldByName("Ganre")->setAsString("драма");
    t.post();
    QCOMPARE(catalogue.names(), QStringList({"А", "Б", "Г"}));
    QCOMPARE(t.currentRow(), 0);
    QCOMPARE(t.fieldByName("Ganre")->asString(), QString("драма"));
    t.last();
    t.insert();
    QCOMPARE(t.currentRow(), 2);
    QCOMPARE(t.rowText(2, 0), QString());
    QCOMPARE(t.rowText(3, 0), QString("Г"));
    t.fieldByName("Name")->setAsString("Я");
    t.cancel();
    QCOMPARE(catalogue.names(), QStringList({"А", "Б", "Г"}));
    QCOMPARE(catalogue.name(), QString("Г"));
    t.insert();
    t.post(); // posting an untouched insertion stores an empty record
    QCOMPARE(t.tableRecordCount(), 4);
    QCOMPARE(catalogue.names().first(), QString());
}

void EngineTest::deleteMakesNextOrPriorCurrent() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}, {"Б"}, {"В"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
    t.next();
    t.deleteRecord();
    QCOMPARE(catalogue.name(), QString("В"));
    t.deleteRecord();
    QCOMPARE(catalogue.name(), QString("А"));
    t.insert();
    t.fieldByName("Name")->setAsString("Я");
    t.deleteRecord(); // deleting an insertion only cancels it
    QCOMPARE(t.tableRecordCount(), 1);
    t.deleteRecord();
    QVERIFY(t.isEmpty());
    QVERIFY_THROWS_EXCEPTION(platform::Error, t.deleteRecord());
    Catalogue reopened(root.path());
    QCOMPARE(reopened.table.recordCount(), 0);
}

void EngineTest::valuesAreCutToFieldWidth() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}});
    Catalogue catalogue(root.path());
    auto& t = catalogue.table;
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
    t.append();
    t.fieldByName("Name")->setAsString("Аааааааааааааааааааааб"); // cut to 20: same as above
    t.fieldByName("Img")->setAsString("second");
    t.post();
    t.append();
    t.fieldByName("Name")->setAsString("Б");
    t.post();
    t.findNearest(QString(20, QChar(u'а')) + "ЯЯЯЯЯ");
    QCOMPARE(t.fieldByName("Name")->asString(),
             QString(20, QChar(u'А')).replace(1, 19, QString(19, QChar(u'а'))));
}

void EngineTest::settingAFieldOutsideEditFails() {
    QTemporaryDir root;
    makeTable(root.path(), {{"А"}});
    Catalogue catalogue(root.path());
    QVERIFY_THROWS_EXCEPTION(platform::Error,
                             catalogue.table.fieldByName("Name")->setAsString("Б"));
    QVERIFY_THROWS_EXCEPTION(platform::Error, catalogue.table.fieldByName("Nope"));
}

void EngineTest::dataSourceRelaysChanges() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    QSignalSpy moved(&catalogue.source, &db::DataSource::dataSetChanged);
    QSignalSpy field(&catalogue.source, &db::DataSource::fieldChanged);
    QSignalSpy state(&catalogue.source, &db::DataSource::stateChanged);
    QSignalSpy update(&catalogue.source, &db::DataSource::updateRecordRequested);
    catalogue.table.next();
    QCOMPARE(moved.size(), 1);
    QVERIFY(catalogue.source.edit());
    QCOMPARE(state.size(), 1);
    catalogue.table.fieldByName("Img")->setAsString("new");
    QCOMPARE(field.size(), 1);
    QCOMPARE(field.first().first().value<db::Field*>()->fieldName(), QString("Img"));
    catalogue.table.post();
    QVERIFY(update.size() >= 1);
    QCOMPARE(state.size(), 2);
}

void EngineTest::postFailureKeepsTheRecordInEditing() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    sqlite3* other = nullptr;
    sqlite3_open(root.filePath("Films.db").toUtf8().constData(), &other);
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
    QCOMPARE(catalogue.table.state(), db::DataSetState::Edit);
    QCOMPARE(catalogue.table.fieldByName("Ganre")->asString(), QString("изменено"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    catalogue.table.post();
    QCOMPARE(catalogue.table.state(), db::DataSetState::Browse);
}

void EngineTest::recordCounts() {
    QTemporaryDir root;
    makeTable(root.path(), kFilms);
    Catalogue catalogue(root.path());
    catalogue.table.setFiltered(true);
    catalogue.table.setFilter("Ganre = 'драма'");
    QCOMPARE(catalogue.table.recordCount(), 2);
    QCOMPARE(catalogue.table.tableRecordCount(), int(kFilms.size()));
    catalogue.table.close();
    QVERIFY(!catalogue.table.active());
    QCOMPARE(catalogue.table.recordCount(), 0);
}

// The child side of the kill test: posts numbered records forever, reporting each once done.
static int postForever(const QString& folder) {
    Catalogue catalogue(folder);
    QTextStream out(stdout);
    for (int i = 0;; ++i) {
        catalogue.table.append();
        catalogue.table.fieldByName("Name")->setAsString(
            QStringLiteral("n%1").arg(i, 6, 10, QChar('0')));
        catalogue.table.fieldByName("Info")->setAsString(QString(2000, QChar(u'ы')));
        catalogue.table.post();
        if (i % 3 == 0 && catalogue.table.recordCount() > 1) {
            catalogue.table.first();
            catalogue.table.deleteRecord();
            out << "deleted\n";
        }
        out << i << '\n';
        out.flush();
    }
}

void EngineTest::killDuringPostsLeavesEveryReportedPost() {
    QTemporaryDir root;
    makeTable(root.path(), {{"a-first"}});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ENGINE_TEST_POST_FOREVER", root.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    int lastReported = -1;
    QByteArray pending;
    while (lastReported < 150 && child.waitForReadyRead(10000)) {
        pending += child.readAllStandardOutput();
        const QList<QByteArray> lines = pending.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            bool ok = false;
            const int n = lines.at(i).toInt(&ok);
            if (ok) {
                lastReported = n;
            }
        }
        pending = lines.last();
    }
    child.kill(); // SIGKILL, mid-stream
    child.waitForFinished();
    QVERIFY(lastReported >= 150);

    Catalogue reopened(root.path());
    QStringList names = reopened.names();
    for (int i = 0; i <= lastReported; ++i) {
        const QString name = QStringLiteral("n%1").arg(i, 6, 10, QChar('0'));
        // Every third post also deleted the first record, which may be this one by now: only
        // the records posted after the last reported deletion are sure to be there.
        if (i > lastReported - 3) {
            QVERIFY2(names.contains(name), qPrintable(name));
        }
    }
    sqlite3* check = nullptr;
    sqlite3_open(root.filePath("Films.db").toUtf8().constData(), &check);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(check, "PRAGMA integrity_check", -1, &stmt, nullptr);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
             QString("ok"));
    sqlite3_finalize(stmt);
    sqlite3_close(check);
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (const QString folder = qEnvironmentVariable("ENGINE_TEST_POST_FOREVER");
        !folder.isEmpty()) {
        return postForever(folder);
    }
    EngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_engine.moc"
