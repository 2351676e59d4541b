// cinodex-catalogue's command line: exit codes, usage errors, help, the language of its messages.

#include "CatalogueToolHarness.h"

using namespace tooltest;

class CatalogueCommandsTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void exitCodes_data();
    void exitCodes();
    void helpInTheUsersLanguage_data();
    void helpInTheUsersLanguage();
};

void CatalogueCommandsTest::init() {
    QVERIFY(renewFolder());
}

// ---------------------------------------------------------------------------------------------

void CatalogueCommandsTest::exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no command") << QStringList{} << 2 << "No command given";
    QTest::newRow("unknown command") << QStringList{"merge"} << 2 << "Unknown command \"merge\"";
    QTest::newRow("unknown option") << QStringList{"check", "--fast"} << 2 << "fast";
    QTest::newRow("import without file") << QStringList{"import"} << 2 << "No file to import";
    QTest::newRow("unknown encoding")
        << QStringList{"import", "--encoding", "koi8", "x.csv"} << 2 << "Unknown encoding";
    QTest::newRow("unknown column")
        << QStringList{"import", "--columns", "title,year", "x.csv"} << 2 << "Unknown column";
    QTest::newRow("both catalogue options")
        << QStringList{"import", "--catalogue", "a", "--new", "b", "x.csv"} << 2
        << "cannot go together";
    QTest::newRow("export format unknown")
        << QStringList{"export", "films.xls"} << 2 << "Unknown format \"xls\"";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("command help") << QStringList{"export", "--help"} << 0 << "";
    QTest::newRow("missing source")
        << QStringList{"import", "--new", "@DIR/new", "@DIR/none.csv"} << 1 << "no such file";
    QTest::newRow("no catalogue in folder")
        << QStringList{"check", "--catalogue", "@DIR"} << 1 << "No catalogue in";
}

void CatalogueCommandsTest::exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    arguments.replaceInStrings(QStringLiteral("@DIR"), dir_->path());
    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    if (exitCode == 2) {
        QVERIFY2(run.err.contains(QStringLiteral("--help")), qPrintable(run.err));
    }
}

void CatalogueCommandsTest::helpInTheUsersLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("russian import") << "ru_RU.UTF-8"
                                    << "import"
                                    << "--skip-bad          принять";
    QTest::newRow("english import") << "en_GB.UTF-8"
                                    << "import"
                                    << "--skip-bad          take";
    QTest::newRow("russian check") << "ru_RU.UTF-8"
                                   << "check"
                                   << "переписать неверные ключи";
    QTest::newRow("no locale") << "C"
                               << "export"
                               << "Usage: cinodex-catalogue export";
}

void CatalogueCommandsTest::helpInTheUsersLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    const Run run = runTool({command, QStringLiteral("--help")}, language);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(expected), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(CatalogueCommandsTest)
#include "test_catalogue_commands.moc"
