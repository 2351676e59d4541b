// cinodex-catalogue export: the files it writes, and what it leaves as it was when it cannot.

#include "CatalogueToolHarness.h"

#include <QScopeGuard>
#include <QStandardPaths>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tooltest;

class CatalogueExportTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void exportTakesOneGenre();
    void exportReplacesWholeFile();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void targetThatIsNoFileRefused_data();
    void targetThatIsNoFileRefused();
    void standardOutput();
    void readOnlyCatalogue_data();
    void readOnlyCatalogue();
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

namespace {

bool runningAsRoot() {
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

// Films whose export takes far more than `bytes`.
QByteArray filmsLargerThan(int bytes) {
    QByteArray csv = "title,description\n";
    for (int i = 0; csv.size() < 2 * bytes; ++i) {
        csv += "Film " + QByteArray::number(i) + "," + QByteArray(500, 'd') + "\n";
    }
    return csv;
}

} // namespace

void CatalogueExportTest::fullDiskKeepsTheOldFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("csv") << "films.csv";
    QTest::newRow("json") << "films.json";
    QTest::newRow("tsv") << "films.tsv";
}

// The disk fills halfway through the export: the system's reason, exit 1, the old file as it was
// and nothing else left on the disk.
void CatalogueExportTest::fullDiskKeepsTheOldFile() {
    QFETCH(QString, fileName);
    if (!runningAsRoot()) {
        QSKIP("mounting a small file system needs root");
    }
    constexpr int kDiskBytes = 64 * 1024;
    const QString source = catalogueWith(QStringLiteral("s"), filmsLargerThan(kDiskBytes));
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    if (QProcess::execute(
            QStringLiteral("mount"),
            {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(kDiskBytes), "tmpfs", disk}) != 0) {
        QSKIP("no small file system can be mounted here (a container without the right)");
    }
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    const QString target = disk + QLatin1Char('/') + fileName;
    writeFile(target, "the old export");

    const Run run = runTool({"export", "--catalogue", source, target});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("No space left on device")), qPrintable(run.err));
    QVERIFY2(!run.out.contains(QStringLiteral("exported")), qPrintable(run.out));
    QCOMPARE(readFile(target), QByteArray("the old export"));
    QCOMPARE(filesIn(disk), QStringList{fileName});
}

void CatalogueExportTest::targetThatIsNoFileRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo"
                          << "Not a regular file";
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
    QTest::newRow("device") << "device"
                            << "Not a regular file";
}

// A target that is there and is no regular file is refused by name and left as it is: a FIFO
// is not waited on, a device node is not replaced by a file.
void CatalogueExportTest::targetThatIsNoFileRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString source = catalogueWith(QStringLiteral("s"), "title\nOne\n");
    QString target = path(QStringLiteral("target.csv"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (kind == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
#else
        QSKIP("FIFOs are a Unix thing");
#endif
    } else {
        target = QStringLiteral("/dev/null");
        if (!QFileInfo::exists(target)) {
            QSKIP("no /dev/null here");
        }
    }
    const QStringList before = filesIn(QFileInfo(target).absolutePath());
    const Run run = runTool({"export", "--catalogue", source, "--format", "csv", target});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Cannot write \"%1\": %2").arg(target, reason)),
             qPrintable(run.err));
    QVERIFY(QFileInfo::exists(target) && !QFileInfo(target).isFile());
    QCOMPARE(filesIn(QFileInfo(target).absolutePath()), before);
}

void CatalogueExportTest::standardOutput() {
    const QString source = catalogueWith(QStringLiteral("s"), "title,genre\nЁлки,Комедия\n");
    const Run run = runTool({"export", "--catalogue", source, "--format", "tsv", "-"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("title\tgenre\tmedia\tdescription\tpicture\tvideo\r\n"
                                     "Ёлки\tКомедия\t\t\t\t\r\n"));
    QVERIFY2(run.err.contains(QStringLiteral("exported 1 film to standard output")),
             qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
    const Run unnamed = runTool({"export", "--catalogue", source, "-"});
    QCOMPARE(unnamed.exitCode, 2);
    QVERIFY2(unnamed.err.contains(QStringLiteral("--format")), qPrintable(unnamed.err));
}

void CatalogueExportTest::readOnlyCatalogue_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("report");
    QTest::newRow("export") << QStringList{"export", "--catalogue", "@C", "@OUT/films.json"}
                            << "exported 2 films";
    QTest::newRow("check") << QStringList{"check", "--catalogue", "@C"} << "all well";
}

// A catalogue the user may only read: export and check work, and nothing appears beside it.
// Root may write anything, so the tool then runs as the unprivileged user "nobody".
void CatalogueExportTest::readOnlyCatalogue() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, report);
    const QString c = catalogueWith(QStringLiteral("c"), "title\nOne\nTwo\n");
    const QString out = path(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const auto everyone = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir_->path(), everyone));
    QVERIFY(QFile::setPermissions(out, everyone | QFile::WriteOwner | QFile::WriteGroup |
                                           QFile::WriteOther));
    QVERIFY(QFile::setPermissions(c, everyone));
    QVERIFY(QFile::setPermissions(c + QStringLiteral("/Films.db"),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QStringList before = filesIn(c);
    const FileState table = stateOf(c + QStringLiteral("/Films.db"));
    arguments.replaceInStrings(QStringLiteral("@C"), c);
    arguments.replaceInStrings(QStringLiteral("@OUT"), out);
    if (runningAsRoot() && QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) {
        QSKIP("root may write anything, and runuser is not there to run as another user");
    }
    const QStringList asNobody =
        runningAsRoot() ? QStringList{"runuser", "-u", "nobody", "--"} : QStringList();
    const Run run =
        runToolIn({{QStringLiteral("LANG"), QStringLiteral("C")}}, arguments, {}, asNobody);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(report), qPrintable(run.out));
    QCOMPARE(filesIn(c), before);
    QVERIFY(stateOf(c + QStringLiteral("/Films.db")) == table);
    QVERIFY(QFile::setPermissions(c, everyone | QFile::WriteOwner));
}

QTEST_GUILESS_MAIN(CatalogueExportTest)
#include "test_catalogue_export.moc"
