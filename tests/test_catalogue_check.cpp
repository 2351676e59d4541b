// cinodex-catalogue check: what it finds in a catalogue and its media folder, and what it mends.

#include "CatalogueToolHarness.h"

using namespace tooltest;

class CatalogueCheckTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void checkFindsProblems_data();
    void checkFindsProblems();
    void checkFixesKeys();
};

void CatalogueCheckTest::init() {
    QVERIFY(renewFolder());
}

// ---------------------------------------------------------------------------------------------

void CatalogueCheckTest::checkFindsProblems_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("report");
    QTest::newRow("all well") << ""
                              << "";
    QTest::newRow("missing picture") << "rm img/b.bmp"
                                     << "\"B\": picture @/img/b.bmp is missing";
    QTest::newRow("orphan file") << "add img/stray.bmp"
                                 << "@/img/stray.bmp: no film names this file";
    QTest::newRow("damaged picture") << "garble img/a.bmp"
                                     << "\"A\": picture @/img/a.bmp is damaged";
    QTest::newRow("damaged clip") << "garble img/a.avi"
                                  << "\"A\": clip @/img/a.avi is not an AVI clip";
    QTest::newRow("wrong key") << "sql UPDATE Films SET Name = 'Zed' WHERE Name = 'B'"
                               << "\"Zed\": the index key of record 2 does not match its title";
}

void CatalogueCheckTest::checkFindsProblems() {
    QFETCH(QString, damage);
    QFETCH(QString, report);
    const QString c = catalogueWith(QStringLiteral("c"), "title,media\nA,a\nB,b\nNo media,\n");
    QDir().mkpath(c + QStringLiteral("/img"));
    writeFile(c + QStringLiteral("/img/a.bmp"), picture(Qt::red, "BMP"));
    writeFile(c + QStringLiteral("/img/b.bmp"), picture(Qt::red, "BMP"));
    writeFile(c + QStringLiteral("/img/a.avi"), kAviHead);
    const QString action = damage.section(QLatin1Char(' '), 0, 0);
    const QString argument = damage.section(QLatin1Char(' '), 1);
    if (action == QLatin1String("rm")) {
        QVERIFY(QFile::remove(c + QLatin1Char('/') + argument));
    } else if (action == QLatin1String("add") || action == QLatin1String("garble")) {
        writeFile(c + QLatin1Char('/') + argument, "garbage");
    } else if (action == QLatin1String("sql")) {
        execSql(c, argument);
    }
    const Run run = runTool({"check", "--catalogue", c});
    if (report.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QStringLiteral("all well")));
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.trimmed().split(QLatin1Char('\n')).size(), 1);
    QVERIFY2(run.out.contains(report.replace(QStringLiteral("@"), c)), qPrintable(run.out));
    QVERIFY2(run.err.contains(QStringLiteral("1 problem found")), qPrintable(run.err));
}

void CatalogueCheckTest::checkFixesKeys() {
    const QString c = catalogueWith(QStringLiteral("c"), "title\nAlpha\nЁлка\nbeta\n");
    // Another SQLite tool changed titles without their keys.
    execSql(c, QStringLiteral("UPDATE Films SET Name = 'ёж' WHERE Name = 'Alpha';"
                              "UPDATE Films SET Name__key = 'x' WHERE Name = 'beta'"));
    QCOMPARE(runTool({"check", "--catalogue", c}).exitCode, 1);
    const Run fixing = runTool({"check", "--fix-keys", "--catalogue", c});
    QCOMPARE(fixing.exitCode, 0);
    QVERIFY2(fixing.out.contains(QStringLiteral("rewrote 2 index keys")), qPrintable(fixing.out));
    QCOMPARE(rowsOf(c).filter(QStringLiteral("key ok")).size(), 3);
    QCOMPARE(runTool({"check", "--catalogue", c}).exitCode, 0);
    QCOMPARE(writeGeneration(c), 2); // the import's write and the keys' rewrite
}

QTEST_GUILESS_MAIN(CatalogueCheckTest)
#include "test_catalogue_check.moc"
