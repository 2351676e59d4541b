// cinodex-catalogue export: the files it writes, and what it leaves as it was when it cannot.

#include "CatalogueToolHarness.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QScopeGuard>
#include <QStandardPaths>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tooltest;

// Each slot builds a catalogue with catalogueWith, runs export on it and then inspects the target,
// the catalogue folder or the whole test tree. The slots that mount a small file system or change
// owners skip unless they run as root.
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
    void targetKinds_data();
    void targetKinds();
    void anotherUsersFile();
    void siteReportCountsFilms_data();
    void siteReportCountsFilms();
    void siteOnAFullDisk();
};

void CatalogueExportTest::init() {
    // Each row starts in an empty folder of its own.
    QVERIFY(renewFolder());
}

// ---------------------------------------------------------------------------------------------

void CatalogueExportTest::exportTakesOneGenre() {
    // D's genre is the literal text Drama*, so a pattern can reach it but the plain genre Drama
    // cannot.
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
        // Rows end in CR LF. SkipEmptyParts drops the empty piece after the last line end.
        QStringList lines = QString::fromUtf8(readFile(path("g.tsv")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The header comes first even when no film matches, and it names all six columns.
        QCOMPARE(lines.takeFirst(),
                 QStringLiteral("title\tgenre\tmedia\tdescription\tpicture\tvideo"));
        QStringList titles;
        for (const QString& line : lines) {
            titles << line.section(QLatin1Char('\t'), 0, 0);
        }
        // The titles come out in title order, A before B, although the source holds B first.
        QCOMPARE(titles, test.titles);
    }
}

void CatalogueExportTest::exportReplacesWholeFile() {
    // The media name elki points at the img folder. Only elki.bmp is written there, so the video
    // column stays empty.
    const QString source = catalogueWith(QStringLiteral("s"), "title,media\nЁлки,elki\n");
    QDir().mkpath(source + QStringLiteral("/img"));
    writeFile(source + QStringLiteral("/img/elki.bmp"), picture(Qt::red, "BMP"));
    // The old bytes must be gone completely, not overwritten only in part.
    writeFile(path("out.csv"), "old content that must go");
    const Run run = runTool({"export", "--catalogue", source, path("out.csv")});
    QCOMPARE(run.exitCode, 0);
    // The expected file has a UTF-8 byte order mark and CR LF line ends. The picture is given as
    // s/img/elki.bmp, the path that leads from the folder of out.csv to the picture.
    QCOMPARE(readFile(path("out.csv")),
             QByteArray("\xEF\xBB\xBFtitle,genre,media,description,picture,video\r\n"
                        "Ёлки,,elki,,s/img/elki.bmp,\r\n"));
    // A folder that cannot be written leaves no file and fails.
    const Run failed = runTool({"export", "--catalogue", source, path("no/such/folder/x.csv")});
    QCOMPARE(failed.exitCode, 1);
    // The patterns catch a temporary or hidden CSV copy left in the test folder by the failed run.
    QVERIFY(
        QDir(dir_->path()).entryList({"*.csv.*", ".*csv*"}, QDir::Files | QDir::Hidden).isEmpty());
}

namespace {

bool runningAsRoot() {
#ifdef Q_OS_UNIX
    // The effective user id decides.
    return geteuid() == 0;
#else
    return false;
#endif
}

// Films whose export takes far more than `bytes`.
QByteArray filmsLargerThan(int bytes) {
    QByteArray csv = "title,description\n";
    // Each row is about 510 bytes, and rows are added until the text is at least twice `bytes`
    // long. For 64 KB that is roughly 260 rows, so their export cannot fit on a disk of that size.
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
    // This is the tmpfs size in bytes; the source is made at least twice as large.
    constexpr int kDiskBytes = 64 * 1024;
    const QString source = catalogueWith(QStringLiteral("s"), filmsLargerThan(kDiskBytes));
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // Where mounting is not allowed even to root, mount fails and the test skips rather than
    // fails.
    if (QProcess::execute(
            QStringLiteral("mount"),
            {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(kDiskBytes), "tmpfs", disk}) != 0) {
        QSKIP("no small file system can be mounted here (a container without the right)");
    }
    // qScopeGuard unmounts when the slot returns, also when a QCOMPARE below fails and returns
    // early, so no mount is left behind.
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    const QString target = disk + QLatin1Char('/') + fileName;
    // The old export must survive byte for byte.
    writeFile(target, "the old export");

    const Run run = runTool({"export", "--catalogue", source, target});
    QCOMPARE(run.exitCode, 1);
    // The system's own reason for the failed write must be passed on to the user.
    QVERIFY2(run.err.contains(QStringLiteral("No space left on device")), qPrintable(run.err));
    // No success report may be printed for a write that failed.
    QVERIFY2(!run.out.contains(QStringLiteral("exported")), qPrintable(run.out));
    QCOMPARE(readFile(target), QByteArray("the old export"));
    // Only the old file is on the disk, so the export left no temporary file there.
    QCOMPARE(filesIn(disk), QStringList{fileName});
}

void CatalogueExportTest::targetThatIsNoFileRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // A FIFO and a device share the reason "Not a regular file"; a folder has its own reason.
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
        // With mode 0600 only the owner may read and write the FIFO. The test fails if the FIFO
        // cannot be made.
        QCOMPARE(mkfifo(QFile::encodeName(target).constData(), 0600), 0);
#else
        QSKIP("FIFOs are a Unix thing");
#endif
    } else {
        // /dev/null serves as the device node, so the folder compared before and after is /dev.
        target = QStringLiteral("/dev/null");
        if (!QFileInfo::exists(target)) {
            QSKIP("no /dev/null here");
        }
    }
    // Listing the target's folder before and after the run catches any file made beside the
    // target.
    const QStringList before = filesIn(QFileInfo(target).absolutePath());
    const Run run = runTool({"export", "--catalogue", source, "--format", "csv", target});
    QCOMPARE(run.exitCode, 1);
    // The message names the target exactly as it was given, followed by the reason.
    QVERIFY2(run.err.contains(QStringLiteral("Cannot write \"%1\": %2").arg(target, reason)),
             qPrintable(run.err));
    // The target is still there and is still not a regular file, so it was not replaced by one.
    QVERIFY(QFileInfo::exists(target) && !QFileInfo(target).isFile());
    QCOMPARE(filesIn(QFileInfo(target).absolutePath()), before);
}

void CatalogueExportTest::standardOutput() {
    const QString source = catalogueWith(QStringLiteral("s"), "title,genre\nЁлки,Комедия\n");
    // "-" as the target means standard output. The format must then be given, because there is no
    // extension to take it from.
    const Run run = runTool({"export", "--catalogue", source, "--format", "tsv", "-"});
    QCOMPARE(run.exitCode, 0);
    // Only the data reaches standard output: TSV with CR LF line ends and no byte order mark.
    QCOMPARE(run.out, QStringLiteral("title\tgenre\tmedia\tdescription\tpicture\tvideo\r\n"
                                     "Ёлки\tКомедия\t\t\t\t\r\n"));
    // The report goes to standard error, which keeps it out of the data.
    QVERIFY2(run.err.contains(QStringLiteral("exported 1 film to standard output")),
             qPrintable(run.err));
    // No file named "-" is made in the current folder.
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
    const Run unnamed = runTool({"export", "--catalogue", source, "-"});
    // Without --format the format cannot be found, and the run exits as with a usage error.
    QCOMPARE(unnamed.exitCode, 2);
    QVERIFY2(unnamed.err.contains(QStringLiteral("--format")), qPrintable(unnamed.err));
}

void CatalogueExportTest::readOnlyCatalogue_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("report");
    // readOnlyCatalogue fills in @C and @OUT. out is the only folder here that the export may
    // write in.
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
    // These flags give everyone read and search rights and give no one the right to write.
    const auto everyone = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    // The test folder and the catalogue folder are closed to writes, so the tool cannot create any
    // file beside the catalogue.
    QVERIFY(QFile::setPermissions(dir_->path(), everyone));
    // out is writable by everyone, so even the tool running as nobody can write its file there.
    QVERIFY(QFile::setPermissions(out, everyone | QFile::WriteOwner | QFile::WriteGroup |
                                           QFile::WriteOther));
    QVERIFY(QFile::setPermissions(c, everyone));
    // The table file itself may only be read, by everyone.
    QVERIFY(QFile::setPermissions(c + QStringLiteral("/Films.db"),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QStringList before = filesIn(c);
    // The table's state is taken before the run, to show that reading it changed nothing.
    const FileState table = stateOf(c + QStringLiteral("/Films.db"));
    arguments.replaceInStrings(QStringLiteral("@C"), c);
    arguments.replaceInStrings(QStringLiteral("@OUT"), out);
    // Root is not stopped by these modes, so as root the test needs runuser to run the tool as
    // another user.
    if (runningAsRoot() && QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) {
        QSKIP("root may write anything, and runuser is not there to run as another user");
    }
    const QStringList asNobody =
        runningAsRoot() ? QStringList{"runuser", "-u", "nobody", "--"} : QStringList();
    // LANG=C keeps the report in English. asNobody is empty unless the test runs as root.
    const Run run =
        runToolIn({{QStringLiteral("LANG"), QStringLiteral("C")}}, arguments, {}, asNobody);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(report), qPrintable(run.out));
    // The catalogue folder lists the same files as before, and the table keeps its state.
    QCOMPARE(filesIn(c), before);
    QVERIFY(stateOf(c + QStringLiteral("/Films.db")) == table);
    QVERIFY(QFile::setPermissions(c, everyone | QFile::WriteOwner));
}

namespace {

// Every entry under `folder` (links not followed) with what it is: a link's target, a folder, or
// a file's content digest, mode and owner. Two snapshots differ exactly where something changed.
QMap<QString, QString> treeSnapshot(const QString& folder) {
    // Keys are paths relative to folder; folder itself is not an entry.
    QMap<QString, QString> entries;
    // Hidden and system entries are included so that .git and any leftover temporary entry show
    // up. Without QDirIterator::FollowSymlinks the iterator does not descend through a linked
    // folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString state;
        // A link is recorded only by its target, so writing through it changes the target's entry
        // and not the link's.
        if (info.isSymLink()) {
            state = QStringLiteral("link to ") + info.symLinkTarget();
        } else if (info.isDir()) {
            state = QStringLiteral("folder");
        } else {
            // The mode is Qt's permission flags in hex and the owner is the numeric id, so a
            // changed mode or owner shows just as changed content does.
            state =
                QString::fromLatin1(
                    QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1).toHex()) +
                QStringLiteral(" mode %1 owner %2")
                    .arg(static_cast<int>(info.permissions()), 0, 16)
                    .arg(info.ownerId());
        }
        entries.insert(QDir(folder).relativeFilePath(path), state);
    }
    return entries;
}

QStringList changedEntries(const QMap<QString, QString>& before,
                           const QMap<QString, QString>& after) {
    // The keys of both snapshots are joined so that an entry that appeared or vanished is found
    // too. value() gives an empty string for a missing key, and that differs from any recorded
    // state.
    QSet<QString> names(before.keyBegin(), before.keyEnd());
    names.unite(QSet<QString>(after.keyBegin(), after.keyEnd()));
    QStringList changed;
    for (const QString& name : names) {
        if (before.value(name) != after.value(name)) {
            changed << name;
        }
    }
    // Sorting fixes the order that the set leaves open, so failure messages are stable.
    changed.sort();
    return changed;
}

// A changed entry is expected when the list names it or a folder of it ("out/site/**").
bool expectedChange(const QString& entry, const QStringList& expected) {
    for (const QString& pattern : expected) {
        if (pattern.endsWith(QLatin1String("/**")) ? entry.startsWith(pattern.chopped(2))
                                                   : entry == pattern) {
            return true;
        }
    }
    return false;
}

} // namespace

void CatalogueExportTest::targetKinds_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("changed");
    const QString ownFile = QStringLiteral("it is a file of the catalogue being read");
    const QString inMedia = QStringLiteral("it lies in the media folder of the catalogue");
    // Every kind of target is tried with the three file formats and with html, which writes a site
    // folder; site marks that last format.
    for (const QString format : {"csv", "tsv", "json", "html"}) {
        const bool site = format == QLatin1String("html");
        const QString film = QStringLiteral("exported 2 films");
        // row adds a data row named after the format and the kind, fills those two columns, and
        // returns the row so that the caller can stream the exit code, message and changed
        // entries.
        const auto row = [&](const char* kind) -> QTestData& {
            return QTest::addRow("%s %s", qPrintable(format), kind)
                   << format << QString::fromLatin1(kind);
        };
        // The catalogue's own files, however they are named: refused, nothing changed.
        row("table file") << 1 << ownFile << QStringList();
        // An empty changed list means no entry of the tree may change. The -wal log beside the
        // table must be refused even while it does not exist.
        row("log file not there yet") << 1 << ownFile << QStringList();
        row("link to the table file") << 1 << ownFile << QStringList();
        // A hard link shares the table's bytes under another name, so the name alone does not give
        // it away.
        row("hard link to the table file") << 1 << ownFile << QStringList();
        // A target inside img, the media folder, is refused with a reason of its own.
        row("in the media folder") << 1 << inMedia << QStringList();
        // A link to a file: written through, the link stays. A site is a folder: refused.
        row("link to a file") << (site ? 1 : 0) << (site ? QStringLiteral("is not a folder") : film)
                              << (site ? QStringList() : QStringList{"real/films"});
        // A link to a site folder holding other files, and a site that is a git work tree: the
        // site's own files are replaced, the others stay; a file export refuses a folder.
        row("link to a site folder")
            << (site ? 0 : 1) << (site ? film : QStringLiteral("Is a directory"))
            << (site ? QStringList{"realsite/**"} : QStringList());
        row("site that is a git work tree")
            << (site ? 0 : 1) << (site ? film : QStringLiteral("Is a directory"))
            << (site ? QStringList{"out/site/**"} : QStringList());
    }
}

// Each kind of target, for each format: the exit code, the message, and exactly which entries
// of the whole tree (the catalogue included) changed.
void CatalogueExportTest::targetKinds() {
    QFETCH(QString, format);
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, changed);
    // One has the media name one and gets a picture in img; Two has no media name.
    const QString base = catalogueWith(QStringLiteral("base"), "title,media\nOne,one\nTwo,\n");
    QVERIFY(QDir().mkpath(base + QStringLiteral("/img")));
    writeFile(base + QStringLiteral("/img/one.bmp"), picture(Qt::red, "BMP"));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("real"))));
    const QString table = base + QStringLiteral("/Films.db");
    const bool site = format == QLatin1String("html");
    // This is the export that makes the site folders the last two kinds start from.
    const QStringList exportSite{"export", "--catalogue", base, "--format", "html"};
    QString target;
    if (kind == QLatin1String("table file")) {
        target = table;
    } else if (kind == QLatin1String("log file not there yet")) {
        target = table + QStringLiteral("-wal");
    } else if (kind == QLatin1String("link to the table file")) {
        target = path(QStringLiteral("out/link"));
        // Link targets are relative and are resolved from the link's own folder, out.
        QVERIFY(QFile::link(QStringLiteral("../base/Films.db"), target));
    } else if (kind == QLatin1String("hard link to the table file")) {
        target = path(QStringLiteral("out/hard"));
#ifdef Q_OS_UNIX
        QCOMPARE(
            ::link(QFile::encodeName(table).constData(), QFile::encodeName(target).constData()), 0);
#endif
    } else if (kind == QLatin1String("in the media folder")) {
        target = base + QStringLiteral("/img/export");
    } else if (kind == QLatin1String("link to a file")) {
        writeFile(path(QStringLiteral("real/films")), "an earlier export");
        target = path(QStringLiteral("out/link"));
        QVERIFY(QFile::link(QStringLiteral("../real/films"), target));
    } else if (kind == QLatin1String("link to a site folder")) {
        // A first export makes realsite, and then a file of the user's own is put into it.
        QCOMPARE(runTool(QStringList(exportSite) << path(QStringLiteral("realsite"))).exitCode, 0);
        writeFile(path(QStringLiteral("realsite/NOTES.txt")), "the user's notes");
        target = path(QStringLiteral("out/site"));
        QVERIFY(QFile::link(QStringLiteral("../realsite"), target));
    } else {
        target = path(QStringLiteral("out/site"));
        // The site comes from a first export and is then given a .git folder and a CNAME file.
        QCOMPARE(runTool(QStringList(exportSite) << target).exitCode, 0);
        QVERIFY(QDir().mkpath(target + QStringLiteral("/.git/objects")));
        writeFile(target + QStringLiteral("/.git/HEAD"), "ref: refs/heads/main\n");
        writeFile(target + QStringLiteral("/CNAME"), "films.example\n");
    }
    // The catalogue changes between the exports, so that a site written again differs.
    execSql(base, QStringLiteral("UPDATE Films SET Info = 'changed' WHERE Name = 'One'"));
    // The whole test tree, the catalogue included, is snapshotted just before and just after the
    // export under test.
    const auto before = treeSnapshot(dir_->path());
    const Run run = runTool({"export", "--catalogue", base, "--format", format, target});
    const auto after = treeSnapshot(dir_->path());
    // Output and errors are joined, because a refusal and a success report are read from either
    // stream.
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    QVERIFY2((run.out + run.err).contains(message), qPrintable(run.out + run.err));
    const QStringList changes = changedEntries(before, after);
    // First, every change found must be one the row allows.
    for (const QString& entry : changes) {
        QVERIFY2(expectedChange(entry, changed),
                 qPrintable(entry + " changed: " + changes.join(' ')));
    }
    // Then every plainly named entry must really have changed; ** patterns only allow changes and
    // demand none.
    for (const QString& entry : changed) {
        QVERIFY2(entry.endsWith(QLatin1String("/**")) || changes.contains(entry),
                 qPrintable(entry + " did not change"));
    }
    if (site && exitCode == 0) {
        // The site's data changed; the link, the user's notes, .git and CNAME did not.
        const QString folder = kind == QLatin1String("link to a site folder")
                                   ? QStringLiteral("realsite")
                                   : QStringLiteral("out/site");
        // d0.js holds the site's data, so the changed description must show there.
        QVERIFY(changes.contains(folder + QStringLiteral("/data/d0.js")));
        // An entry that this kind never made is empty both before and after, so names belonging to
        // the other site kind pass.
        for (const QString kept :
             {"out/site", "realsite/NOTES.txt", "out/site/.git/HEAD", "out/site/CNAME"}) {
            QCOMPARE(after.value(kept), before.value(kept));
        }
        // The picture did not change, so its converted copy is not written again.
        QVERIFY(!changes.contains(folder + QStringLiteral("/pictures/one.jpg")));
        // No .cinodex-site-* entry may be left in the site folder after the export.
        QCOMPARE(QDir(path(folder)).entryList({".cinodex-site-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }
}

// Replacing another user's file keeps its owner, group and mode: as root, the export of a file
// that belongs to "nobody" leaves it nobody's, with its mode.
void CatalogueExportTest::anotherUsersFile() {
#ifdef Q_OS_UNIX
    if (!runningAsRoot()) {
        QSKIP("only an administrator may write another user's file and give it back");
    }
    const QString base = catalogueWith(QStringLiteral("base"), "title\nOne\n");
    // Each file format is checked here; html is not.
    for (const QString format : {"csv", "tsv", "json"}) {
        const QString target = path(QStringLiteral("films.") + format);
        writeFile(target, "an earlier export");
        const QByteArray name = QFile::encodeName(target);
        // The earlier export is handed to another user's ids and given mode 0640 before the export
        // replaces it.
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(name.constData(), 0640), 0);
        const Run run = runTool({"export", "--catalogue", base, target});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        struct stat status {};
        QCOMPARE(::stat(name.constData(), &status), 0);
        // The owner, the group and the permission bits, set-id and sticky bits included, are what
        // they were before the export.
        QCOMPARE(status.st_uid, uid_t{65534});
        QCOMPARE(status.st_gid, gid_t{65534});
        QCOMPARE(status.st_mode & 07777, mode_t{0640});
        // The content is the new export.
        QVERIFY(readFile(target).contains("One"));
    }
    // And the other user may not replace root's file that it may only read.
    if (QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) {
        QSKIP("runuser is not there to run as another user");
    }
    const QString target = path(QStringLiteral("roots.csv"));
    writeFile(target, "root's own");
    // In Qt's permission flags, 0x7777 gives everyone every right on the test folder, so the other
    // user may create files there.
    QVERIFY(QFile::setPermissions(dir_->path(), QFileDevice::Permissions(0x7777)));
    // With 0x7755, others may read and enter the catalogue folder but not write in it.
    QVERIFY(QFile::setPermissions(base, QFileDevice::Permissions(0x7755)));
    // With 0x6644, root's file may be read by others but written only by its owner.
    QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(0x6644)));
    // The tool runs as nobody with English messages. The export must fail even though the folder
    // holding the file is open to everyone.
    const Run run =
        runToolIn({{QStringLiteral("LANG"), QStringLiteral("C")}},
                  {"export", "--catalogue", base, target}, {}, {"runuser", "-u", "nobody", "--"});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Permission denied")), qPrintable(run.err));
    QCOMPARE(readFile(target), QByteArray("root's own"));
#else
    QSKIP("owners and modes are a Unix thing");
#endif
}

void CatalogueExportTest::siteReportCountsFilms_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("report");
    // The report counts films by the plural rules of the language: film or films in English, and
    // фильм for 1 or фильма for 2 in Russian.
    QTest::newRow("one film") << QByteArray("title\nOne\n") << "C"
                              << "exported 1 film to";
    QTest::newRow("two films") << QByteArray("title\nOne\nTwo\n") << "C"
                               << "exported 2 films to";
    QTest::newRow("один фильм") << QByteArray("title\nOne\n") << "ru_RU.UTF-8"
                                << "экспортировано: 1 фильм в";
    QTest::newRow("два фильма") << QByteArray("title\nOne\nTwo\n") << "ru_RU.UTF-8"
                                << "экспортировано: 2 фильма в";
}

void CatalogueExportTest::siteReportCountsFilms() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, language);
    QFETCH(QString, report);
    const QString source = catalogueWith(QStringLiteral("s"), csv);
    // The language goes to runTool as its second argument.
    const Run run =
        runTool({"export", "--catalogue", source, "--format", "html", path("site")}, language);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(report), qPrintable(run.out));
}

// The disk fills while the site is written again: the system's reason, exit 1, and the old site
// as it was.
void CatalogueExportTest::siteOnAFullDisk() {
    if (!runningAsRoot()) {
        QSKIP("mounting a small file system needs root");
    }
    // 256 KB holds the one-film site but not the large one.
    constexpr int kDiskBytes = 256 * 1024;
    const QString small = catalogueWith(QStringLiteral("small"), "title\nOne\n");
    const QString large = catalogueWith(QStringLiteral("large"), filmsLargerThan(kDiskBytes));
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    if (QProcess::execute(
            QStringLiteral("mount"),
            {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(kDiskBytes), "tmpfs", disk}) != 0) {
        QSKIP("no small file system can be mounted here (a container without the right)");
    }
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    const QString site = disk + QStringLiteral("/site");
    // This first export must succeed. It leaves the old site that the failing export has to keep.
    QCOMPARE(runTool({"export", "--catalogue", small, "--format", "html", site}).exitCode, 0);
    // The whole disk is snapshotted, so a leftover temporary entry would also make the comparison
    // fail.
    const auto before = treeSnapshot(disk);
    const Run run = runTool({"export", "--catalogue", large, "--format", "html", site});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("No space left on device")), qPrintable(run.err));
    QCOMPARE(treeSnapshot(disk), before);
}

QTEST_GUILESS_MAIN(CatalogueExportTest)
#include "test_catalogue_export.moc"
