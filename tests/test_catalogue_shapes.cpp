// Catalogues whose films table has another shape than the one the program makes (made or changed
// by another SQLite tool), or that an older or newer version of the program made: every command
// reads and writes the table's fields by name, refuses a table that lacks one of them (naming
// it, and writing nothing), and leaves other columns as they are; a writing command upgrades an
// older file (with its note, its copy of the original gone once committed), and every command
// refuses a newer one, leaving it byte for byte as it was.

#include "CatalogueToolHarness.h"
#include "films/Film.h"

using namespace tooltest;

class CatalogueShapesTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();
    void commandsOnEachShape_data();
    void commandsOnEachShape();
};

namespace {

// SQL that turns the catalogue's table into each shape. The key column and the indexes stay as
// the program makes them, so only the fields' shape differs.
QString reshapeSql(const QString& shape) {
    const QString rebuild =
        QStringLiteral("CREATE TABLE F2 (%1, Name__key TEXT NOT NULL DEFAULT '');"
                       "INSERT INTO F2 (%2, Name__key) SELECT %2, Name__key FROM Films;"
                       "DROP TABLE Films; ALTER TABLE F2 RENAME TO Films;"
                       "CREATE INDEX NameID ON Films (Name__key);"
                       "CREATE INDEX Films__Ganre ON Films (Ganre, Name__key);");
    // The catalogue's fields (whatever they are), in reverse order or without the media name.
    QStringList definitions;
    QStringList names;
    for (const films::FieldInfo& field : films::catalogueFields()) {
        if (shape == QLatin1String("no Img") && field.stored == films::kMediaField) {
            continue;
        }
        definitions.prepend(
            QStringLiteral("%1 %2 NOT NULL DEFAULT ''")
                .arg(field.stored, field.width > 0 ? QStringLiteral("VARCHAR(%1)").arg(field.width)
                                                   : QStringLiteral("TEXT")));
        names.prepend(field.stored);
    }
    if (shape == QLatin1String("reordered") || shape == QLatin1String("no Img")) {
        return rebuild.arg(definitions.join(QLatin1Char(',')), names.join(QStringLiteral(", ")));
    }
    if (shape == QLatin1String("older version")) {
        // Catalogues made before versions were recorded have no version table, and their keys
        // are the title upper-cased.
        return QStringLiteral("DROP TABLE CatalogueVersion; UPDATE Films SET Name__key = "
                              "'СОЛЯРИС'");
    }
    if (shape == QLatin1String("newer version")) {
        return QStringLiteral("UPDATE CatalogueVersion SET Value = '9' WHERE Name = 'format'");
    }
    if (shape == QLatin1String("extra column")) {
        return QStringLiteral("ALTER TABLE Films ADD COLUMN Remark VARCHAR(4) NOT NULL DEFAULT '';"
                              "UPDATE Films SET Remark = '1972'");
    }
    return {};
}

// The records as "Name|Ganre|Info[|Remark]", read by column name, in row order.
QStringList recordsOf(const QString& catalogueFolder, bool withRemark) {
    QStringList rows;
    sqlite3* connection = nullptr;
    const QByteArray file = QDir(catalogueFolder).filePath(QStringLiteral("Films.db")).toUtf8();
    sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    const char* sql = withRemark ? "SELECT Name, Ganre, Info, Remark FROM Films ORDER BY rowid"
                                 : "SELECT Name, Ganre, Info FROM Films ORDER BY rowid";
    if (sqlite3_prepare_v2(connection, sql, -1, &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(query); ++i) {
                values << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(query, i)));
            }
            rows << values.join(QLatin1Char('|'));
        }
    }
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return rows;
}

// The format the file records (1: none recorded).
int formatOf(const QString& catalogueFolder) {
    sqlite3* connection = nullptr;
    const QByteArray file = QDir(catalogueFolder).filePath(QStringLiteral("Films.db")).toUtf8();
    sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    int format = 1;
    if (sqlite3_prepare_v2(connection, "SELECT Value FROM CatalogueVersion WHERE Name = 'format'",
                           -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        format = sqlite3_column_int(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return format;
}

} // namespace

void CatalogueShapesTest::init() {
    QVERIFY(renewFolder());
}

void CatalogueShapesTest::commandsOnEachShape_data() {
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("command"); // import, export csv, export html, check
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // in the output or the errors
    // For an import, the records after it ("Name|Ganre|Info[|Remark]", ";" between them); for an
    // export, a line the file holds. Empty: nothing was to be written, and the catalogue
    // file, and the target, are as they were.
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("format"); // the file's recorded format afterwards

    const QString refused = QStringLiteral("is not a catalogue of films: its table has no field "
                                           "\"Img\"");
    QTest::newRow("reordered: import") << "reordered"
                                       << "import" << 0 << "imported 1 film"
                                       << "Солярис|Фантастика|Океан;Сталкер|Драма|Зона" << 2;
    QTest::newRow("reordered: export csv") << "reordered"
                                           << "export csv" << 0 << "exported"
                                           << "Солярис,Фантастика,,Океан,," << 2;
    QTest::newRow("reordered: export html") << "reordered"
                                            << "export html" << 0 << "exported"
                                            << "[\"Солярис\",0]|\"Океан\"" << 2;
    QTest::newRow("reordered: check") << "reordered"
                                      << "check" << 0 << "all well"
                                      << "" << 2;
    QTest::newRow("no Img: import") << "no Img"
                                    << "import" << 1 << refused << "" << 2;
    QTest::newRow("no Img: export csv") << "no Img"
                                        << "export csv" << 1 << refused << "" << 2;
    QTest::newRow("no Img: export html") << "no Img"
                                         << "export html" << 1 << refused << "" << 2;
    QTest::newRow("no Img: check") << "no Img"
                                   << "check" << 1 << refused << "" << 2;
    QTest::newRow("extra column: import")
        << "extra column"
        << "import" << 0 << "imported 1 film"
        << "Солярис|Фантастика|Океан|1972;Сталкер|Драма|Зона|" << 2;
    QTest::newRow("extra column: export csv") << "extra column"
                                              << "export csv" << 0 << "exported"
                                              << "Солярис,Фантастика,,Океан,," << 2;
    QTest::newRow("extra column: check") << "extra column"
                                         << "check" << 0 << "all well"
                                         << "" << 2;

    const QString newer = QStringLiteral("was made by a newer version of the program (format 9");
    for (const char* command : {"import", "export csv", "export html", "check"}) {
        QTest::newRow(qPrintable(QStringLiteral("newer version: ") + QLatin1String(command)))
            << "newer version" << command << 1 << newer << "" << 9;
    }
    const QString upgraded = QStringLiteral("was made by an older version and has been upgraded");
    QTest::newRow("older version: import")
        << "older version"
        << "import" << 0 << upgraded << "Солярис|Фантастика|Океан;Сталкер|Драма|Зона" << 2;
    // The reading commands leave the file as it is and say how it is brought up to date.
    const QString readAsItIs = QStringLiteral("the catalogue was made by an older version; its "
                                              "films were exported in the order it was written");
    QTest::newRow("older version: export csv")
        << "older version"
        << "export csv" << 0 << readAsItIs << "Солярис,Фантастика,,Океан,," << 1;
    QTest::newRow("older version: export html")
        << "older version"
        << "export html" << 0 << readAsItIs << "[\"Солярис\",0]|\"Океан\"" << 1;
    QTest::newRow("older version: check")
        << "older version"
        << "check" << 0 << "the catalogue was made by an older version; its title order is "
        << "" << 1;
}

void CatalogueShapesTest::commandsOnEachShape() {
    QFETCH(QString, shape);
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, result);
    QFETCH(int, format);
    const QString c =
        catalogueWith(QStringLiteral("c"), "title,genre,description\nСолярис,Фантастика,Океан\n");
    execSql(c, reshapeSql(shape));
    const QString table = c + QStringLiteral("/Films.db");
    const FileState before = stateOf(table);
    const QString source = path(QStringLiteral("new.csv"));
    writeFile(source, "title,genre,description\nСталкер,Драма,Зона\n");
    const QString csv = path(QStringLiteral("out.csv"));
    const QString site = path(QStringLiteral("site"));

    QStringList arguments;
    if (command == QLatin1String("import")) {
        arguments = {QStringLiteral("import"), source};
    } else if (command == QLatin1String("export csv")) {
        arguments = {QStringLiteral("export"), csv};
    } else if (command == QLatin1String("export html")) {
        arguments = {QStringLiteral("export"), site + QLatin1Char('/')};
    } else {
        arguments = {QStringLiteral("check")};
    }
    const Run run = runTool(arguments + QStringList{QStringLiteral("--catalogue"), c});
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    QVERIFY2((run.out + run.err).contains(message), qPrintable(run.out + run.err));
    QCOMPARE(formatOf(c), format);
    // The copy an upgrade keeps lasts only until its commit.
    QVERIFY(!QFileInfo::exists(c + QStringLiteral("/Films.before-upgrade.db")));

    if (result.isEmpty()) {
        QVERIFY(stateOf(table) == before);
        QVERIFY(!QFileInfo::exists(csv));
        QVERIFY(!QFileInfo::exists(site));
        return;
    }
    if (command == QLatin1String("import")) {
        QCOMPARE(recordsOf(c, shape == QLatin1String("extra column")).join(QLatin1Char(';')),
                 result);
    } else if (command == QLatin1String("export csv")) {
        QVERIFY2(readFile(csv).contains(result.toUtf8()), readFile(csv).constData());
    } else {
        // The page's list of titles, and the descriptions, each found in its field.
        const QByteArray list = readFile(site + QStringLiteral("/data/l0.js"));
        const QByteArray details = readFile(site + QStringLiteral("/data/d0.js"));
        QVERIFY2(list.contains(result.section(QLatin1Char('|'), 0, 0).toUtf8()), list.constData());
        QVERIFY2(details.contains(result.section(QLatin1Char('|'), 1).toUtf8()),
                 details.constData());
    }
}

QTEST_GUILESS_MAIN(CatalogueShapesTest)
#include "test_catalogue_shapes.moc"
