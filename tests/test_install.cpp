// The installed program: what `cmake --install` lays out under a prefix, the menu entry and the
// metainfo as the desktop's own tools check them, and the installed program's first and later
// starts as a user with a home folder of their own.

#include "films/FilmsTable.h"
#include "platform/core/Error.h"
#include "platform/engine/Database.h"
#include "platform/engine/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString kAppId = QStringLiteral(CINODEX_APP_ID);

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        run.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

QByteArray contentsOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

// The keys of a desktop file's main group, translations under their own keys ("Name[ru]").
QMap<QString, QString> desktopEntry(const QString& file) {
    QMap<QString, QString> entry;
    bool inMainGroup = false;
    for (const QString& line : QString::fromUtf8(contentsOf(file)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inMainGroup && equals > 0)
            entry.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entry;
}

// The films in the table of a catalogue folder, opened as the program opens it; -1 (with the
// engine's message in the log) when it is no catalogue. Closing the last connection folds the
// journal back into the table file and removes it.
int filmCount(const QString& baseFolder) {
    static int opened = 0;
    const QString connection = QStringLiteral("InstallTest%1").arg(++opened);
    try {
        db::Database database;
        database.setDatabaseName(connection);
        database.setDriverName(QStringLiteral("STANDARD"));
        database.params() << QStringLiteral("PATH=") + baseFolder;
        db::Table table;
        table.setDatabaseName(connection);
        table.setTableName(films::kTableName);
        table.open();
        table.setIndexName(films::kTitleIndex);
        return table.tableRecordCount();
    } catch (const platform::Error& error) {
        qWarning("%s", error.what());
        return -1;
    }
}

void deleteFirstFilm(const QString& baseFolder) {
    db::Database database;
    database.setDatabaseName(QStringLiteral("InstallTestEdit"));
    database.setDriverName(QStringLiteral("STANDARD"));
    database.params() << QStringLiteral("PATH=") + baseFolder;
    db::Table table;
    table.setDatabaseName(QStringLiteral("InstallTestEdit"));
    table.setTableName(films::kTableName);
    table.open();
    table.first();
    table.deleteRecord();
}

QStringList fileNames(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void installedFiles_data();
    void installedFiles();
    void installedIcons_data();
    void installedIcons();
    void desktopFileIsValid();
    void desktopFileStartsTheInstalledProgram();
    void metainfoIsValid_data();
    void metainfoIsValid();
    void metainfoNamesTheMenuEntryAndTheRelease();

    void firstStartFillsTheUsersFolder();
    void laterStartKeepsTheUsersCatalogue();
    void companionUsesTheProgramsCatalogue();

private:
    QString installed(const QString& relative) const { return prefix_.filePath(relative); }
    QString installedSample(const QString& relative) const {
        return installed(QStringLiteral("share/cinodex/sample/") + relative);
    }
    void runInstalledProgram(const QString& home);

    QTemporaryDir prefix_;
};

void TestInstall::initTestCase() {
    QVERIFY(prefix_.isValid());
    const ToolRun install = runTool(QStringLiteral(CINODEX_CMAKE_COMMAND),
                                    {"--install", CINODEX_BUILD_DIR, "--prefix", prefix_.path()});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

void TestInstall::installedFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("program") << "bin/cinodex";
    QTest::newRow("companion") << "bin/cinodex-catalogue";
    QTest::newRow("companion manual") << "share/man/man1/cinodex-catalogue.1.gz";
    QTest::newRow("menu entry") << "share/applications/" + kAppId + ".desktop";
    QTest::newRow("metainfo") << "share/metainfo/" + kAppId + ".metainfo.xml";
    QTest::newRow("sample table") << "share/cinodex/sample/base/Films.db";
    QTest::newRow("sample help") << "share/cinodex/sample/help/index.htm";
    QTest::newRow("licence") << "share/doc/cinodex/copyright";
}

void TestInstall::installedFiles() {
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
}

void TestInstall::installedIcons_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("size");
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1").arg(size);
        QTest::newRow(qPrintable(folder)) << folder << size;
    }
    QTest::newRow("scalable") << "scalable" << 0;
}

void TestInstall::installedIcons() {
    QFETCH(QString, folder);
    QFETCH(int, size);
    const QString extension = size == 0 ? QStringLiteral(".svg") : QStringLiteral(".png");
    const QString icon = installed("share/icons/hicolor/" + folder + "/apps/" + kAppId + extension);
    QVERIFY2(QFileInfo(icon).isFile(), qPrintable(icon));
    // The theme takes the folder's word for the size; a picture of another size looks blurred.
    if (size != 0)
        QCOMPARE(QImageReader(icon).size(), QSize(size, size));
}

void TestInstall::desktopFileIsValid() {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed (package desktop-file-utils)");
    const ToolRun run =
        runTool(validator, {installed("share/applications/" + kAppId + ".desktop")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

void TestInstall::desktopFileStartsTheInstalledProgram() {
    const auto entry = desktopEntry(installed("share/applications/" + kAppId + ".desktop"));
    // Found through PATH and the icon theme, never by absolute path, so that the one file
    // serves every prefix.
    const QString program = entry.value("Exec").section(QLatin1Char(' '), 0, 0);
    QVERIFY2(!program.isEmpty() && !program.contains(QLatin1Char('/')), qPrintable(program));
    QVERIFY(QFileInfo(installed("bin/" + program)).isExecutable());
    QCOMPARE(entry.value("Icon"), kAppId);
    for (const char* key : {"Name", "Name[ru]", "Comment", "Comment[ru]"})
        QVERIFY2(!entry.value(key).isEmpty(), key);
}

void TestInstall::metainfoIsValid_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("metainfo file") << QStringList{
        "validate", "--no-net", installed("share/metainfo/" + kAppId + ".metainfo.xml")};
    // The tree check also follows the metainfo to the menu entry and the icons.
    QTest::newRow("installed tree") << QStringList{"validate-tree", "--no-net", prefix_.path()};
}

void TestInstall::metainfoIsValid() {
    QFETCH(QStringList, arguments);
    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    if (validator.isEmpty())
        QSKIP("appstreamcli is not installed (package appstream)");
    const ToolRun run = runTool(validator, arguments);
    // Warnings and pedantic notes fail the tool's exit code but not the metainfo; errors do.
    const auto verdict =
        QRegularExpression("Validation failed: (.+)$", QRegularExpression::MultilineOption)
            .match(run.output);
    const bool passed = run.exitCode == 0 || (run.exitCode == 3 && verdict.hasMatch() &&
                                              !verdict.captured(1).contains("error"));
    QVERIFY2(passed, qPrintable(run.output));
}

void TestInstall::metainfoNamesTheMenuEntryAndTheRelease() {
    QFile file(installed("share/metainfo/" + kAppId + ".metainfo.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id;
    QString launchable;
    QString newestRelease;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("id"))
            id = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("release") && newestRelease.isEmpty())
            newestRelease = xml.attributes().value("version").toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, kAppId);
    QVERIFY2(QFileInfo(installed("share/applications/" + launchable)).isFile(),
             qPrintable(launchable));
    // Software centres show the newest release as the installed version.
    QCOMPARE(newestRelease, QStringLiteral(CINODEX_VERSION));
}

// Starts the installed program offscreen as a user whose home folder is `home`, waits until it
// has opened its catalogue (SQLite's shared-memory file of the journal appears beside the
// table), lets it run a moment longer to show it survives the start, and kills it: the program
// has no command line to end it.
void TestInstall::runInstalledProgram(const QString& home) {
    const QString openedMark = home + QStringLiteral("/.local/share/cinodex/base/Films.db-shm");
    QVERIFY2(!QFileInfo::exists(openedMark), "the catalogue is still open from an earlier run");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // Started from elsewhere: where the user stands must not matter.
    program.setWorkingDirectory(home);
    program.start(installed("bin/cinodex"), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(openedMark) || program.state() == QProcess::NotRunning, 30000);
    QTest::qWait(1000);
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    QVERIFY2(running && QFileInfo::exists(openedMark), program.readAll().constData());
}

void TestInstall::firstStartFillsTheUsersFolder() {
    QTemporaryDir home;
    QVERIFY(home.isValid());

    runInstalledProgram(home.path());
    if (QTest::currentTestFailed())
        return;

    const QString user = home.filePath(".local/share/cinodex");
    const int sampleFilms = filmCount(installedSample("base"));
    QVERIFY(sampleFilms > 0);
    QCOMPARE(filmCount(user + "/base"), sampleFilms);
    const QStringList media = fileNames(installedSample("base/img"));
    QVERIFY(!media.filter(QRegularExpression("\\.bmp$")).isEmpty());
    QCOMPARE(fileNames(user + "/base/img"), media);
    QCOMPARE(contentsOf(user + "/help/index.htm"), contentsOf(installedSample("help/index.htm")));
    // Nothing is made beside the installed program.
    QCOMPARE(QDir(installed("bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"cinodex", "cinodex-catalogue"}));
}

void TestInstall::laterStartKeepsTheUsersCatalogue() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    runInstalledProgram(home.path());
    if (QTest::currentTestFailed())
        return;
    // The user's own changes: one film fewer, a file of theirs beside the table, and the help
    // folder gone.
    const QString user = home.filePath(".local/share/cinodex");
    deleteFirstFilm(user + "/base");
    const int ownFilms = filmCount(user + "/base");
    QCOMPARE(ownFilms, filmCount(installedSample("base")) - 1);
    QFile marker(user + "/base/marker.txt");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("mine");
    marker.close();
    QVERIFY(QDir(user + "/help").removeRecursively());

    runInstalledProgram(home.path());
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(filmCount(user + "/base"), ownFilms);
    QCOMPARE(contentsOf(user + "/base/marker.txt"), QByteArray("mine"));
    QCOMPARE(contentsOf(user + "/help/index.htm"), contentsOf(installedSample("help/index.htm")));
}

// The installed companion, run by a user who never started the program, works on the catalogue
// the program would open: the user's folder, filled from the installed sample as the program
// fills it.
void TestInstall::companionUsesTheProgramsCatalogue() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("XDG_DATA_HOME");
    QProcess companion;
    companion.setProcessEnvironment(environment);
    companion.setWorkingDirectory(home.path());
    const QString exported = home.filePath("films.json");
    companion.start(installed("bin/cinodex-catalogue"), {"export", exported});
    QVERIFY(companion.waitForFinished(30000));
    QCOMPARE(companion.exitCode(), 0);
    const QString user = home.filePath(".local/share/cinodex");
    QCOMPARE(filmCount(user + "/base"), filmCount(installedSample("base")));
    QVERIFY2(companion.readAllStandardOutput().contains(
                 QByteArray("exported ") + QByteArray::number(filmCount(installedSample("base")))),
             "the export did not read the user's catalogue");
    QVERIFY(QFileInfo(exported).isFile());
}

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
