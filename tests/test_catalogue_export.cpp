// cinodex-catalogue export: the files it writes, and what it leaves as it was when it cannot.

#include "CatalogueToolHarness.h"

using namespace tooltest;

class CatalogueExportTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void exportTakesOneGenre();
    void exportReplacesWholeFile();
};

void CatalogueExportTest::init() {
    QVERIFY(renewFolder());
}

// ---------------------------------------------------------------------------------------------

void CatalogueExportTest::exportTakesOneGenre() {
    const QString source = catalogueWith(
        QStringLiteral("s"), "title,genre\nB,Drama\nA,Drama\nC,drama\nD,Drama*\nE,Dramatic\n");
    struct Case {
        QString genre;
        QStringList titles;
    };
    // As the genre filter takes a genre: letter case counts; a trailing * matches the beginning.
    for (const Case& test : {Case{"Drama", {"A", "B"}}, Case{"drama", {"C"}},
                             Case{"Drama*", {"A", "B", "D", "E"}}, Case{"Western", {}}}) {
        const Run run =
            runTool({"export", "--catalogue", source, "--genre", test.genre, path("g.tsv")});
        QCOMPARE(run.exitCode, 0);
        QStringList lines = QString::fromUtf8(readFile(path("g.tsv")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(),
                 QStringLiteral("title\tgenre\tmedia\tdescription\tpicture\tvideo"));
        QStringList titles;
        for (const QString& line : lines) {
            titles << line.section(QLatin1Char('\t'), 0, 0);
        }
        QCOMPARE(titles, test.titles);
    }
}

void CatalogueExportTest::exportReplacesWholeFile() {
    const QString source = catalogueWith(QStringLiteral("s"), "title,media\nЁлки,elki\n");
    QDir().mkpath(source + QStringLiteral("/img"));
    writeFile(source + QStringLiteral("/img/elki.bmp"), picture(Qt::red, "BMP"));
    writeFile(path("out.csv"), "old content that must go");
    const Run run = runTool({"export", "--catalogue", source, path("out.csv")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(readFile(path("out.csv")),
             QByteArray("\xEF\xBB\xBFtitle,genre,media,description,picture,video\r\n"
                        "Ёлки,,elki,,s/img/elki.bmp,\r\n"));
    // A folder that cannot be written leaves no file and fails.
    const Run failed = runTool({"export", "--catalogue", source, path("no/such/folder/x.csv")});
    QCOMPARE(failed.exitCode, 1);
    QVERIFY(
        QDir(dir_->path()).entryList({"*.csv.*", ".*csv*"}, QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(CatalogueExportTest)
#include "test_catalogue_export.moc"
