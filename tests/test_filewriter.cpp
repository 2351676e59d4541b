// The one way to write a file whole (platform/core/FileWriter.h) and the copy that never
// replaces (platform/core/FileCopy.h): what reaches the disk, what is refused, what a failure
// leaves behind.
#include "platform/core/FileCopy.h"
#include "platform/core/FileWriter.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using testsupport::fileBytes;
using testsupport::writeFile;

namespace {

// Everything in the folder, hidden files (a temporary left behind) included.
QStringList entriesOf(const QString& folder) {
    // Lists every entry in name order, hidden and system ones included and "." and ".." left out,
    // so the tests can compare it with an exact QStringList. A temporary file left beside the
    // target, even one whose name begins with a dot, adds a name and fails the comparison.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

#ifdef Q_OS_UNIX
// Masks st_mode with 0777, which keeps the read, write and execute bits for owner, group and
// others and drops the file type and the setuid, setgid and sticky bits; a new regular file under
// umask 022 reads as 0644. A failed stat gives -1, which never equals an expected mode.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Writing stops after `bytes` bytes a file while it lives: "File too large", as a full disk
// stops it.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered. Under the default action, a write past
    // RLIMIT_FSIZE would end the whole test process; with the signal ignored, the write call fails
    // with EFBIG instead, whose text is "File too large". Only the soft limit changes and the hard
    // one stays, so an unprivileged process can raise it back afterwards.
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit small = previous_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Puts back the saved limit first and the saved signal disposition second, so the default
    // action of SIGXFSZ returns only once the small limit is gone.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, handler_);
    }
    // Not copyable: a copy would restore the limit and the handler a second time from its own
    // destructor.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The limits in force before the constructor ran, restored by the destructor.
    rlimit previous_{};
    // The disposition std::signal returned when SIGXFSZ was set to be ignored.
    void (*handler_)(int);
};
#endif

} // namespace

// dir_ is created once for the test object, and init only checks it before each test. Files
// written there by one test stay for the later ones, so tests that compare a folder's whole
// listing make their own QTemporaryDir.
class FileWriterTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir_.isValid()); }

    void writesTheWholeFile_data();
    void writesTheWholeFile();
    void streamsManyPieces();
    void newFileGetsTheUsualPermissions();
    void replacedFileKeepsItsPermissions();
    void refusedTargets_data();
    void refusedTargets();
    void writeFailureKeepsTheOldFileAndGivesTheReason();
    void writerDroppedWithoutCommitLeavesNothing();
    void neverReplaceLeavesAnExistingFile();
    void copyNeverReplacesAndGivesTheUsualPermissions();
    void copyOfAnUnreadableSourceGivesTheReason();
    void protectedTargets_data();
    void protectedTargets();
    void linkToAFileIsWrittenThrough();

private:
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
};

// A null "before" means no file is there first, while QByteArray("old") is not null. In the third
// row "bytes" is null and empty, so the three old bytes must give way to a file of zero bytes.
void FileWriterTest::writesTheWholeFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("new file") << QByteArray() << QByteArray("text\r\n");
    QTest::newRow("over an old file") << QByteArray("old and longer") << QByteArray("new");
    QTest::newRow("empty over an old file") << QByteArray("old") << QByteArray();
}

void FileWriterTest::writesTheWholeFile() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    const QString target = folder.filePath("out.txt");
    // isNull and not isEmpty: only a null array means "no earlier file".
    if (!before.isNull()) {
        writeFile(target, before);
    }

    platform::writeFileWhole(target, bytes);

    QCOMPARE(fileBytes(target), bytes);
    // Exactly one name in the fresh folder: nothing made on the way is left beside the target.
    QCOMPARE(entriesOf(folder.path()), QStringList{"out.txt"});
}

// A million-film export arrives in small pieces: every one reaches the file, in order.
void FileWriterTest::streamsManyPieces() {
    QTemporaryDir folder;
    const QString target = folder.filePath("films.csv");
    QByteArray expected;
    {
        platform::WholeFileWriter out(target);
        // 50,000 short lines, each appended to the expected bytes in the order it is written, so a
        // piece that is lost, repeated or moved changes the comparison.
        for (int row = 0; row < 50000; ++row) {
            const QByteArray line = QByteArray::number(row) + ";title;genre\r\n";
            out.write(line);
            expected += line;
        }
        // 614,400 bytes in a single call.
        out.write(QByteArray(600 * 1024, 'x')); // larger than a piece
        expected += QByteArray(600 * 1024, 'x');
        // Until the commit, the bytes go somewhere other than the target's name.
        QVERIFY(!QFileInfo::exists(target)); // nothing under the name before the commit
        // The writer is destroyed at the end of this block, after the commit and before the file
        // is read.
        out.commit();
    }
    QCOMPARE(fileBytes(target), expected);
    QCOMPARE(entriesOf(folder.path()), QStringList{"films.csv"});
}

void FileWriterTest::newFileGetsTheUsualPermissions() {
#ifndef Q_OS_UNIX
    QSKIP("permission bits are a POSIX matter");
#else
    // With umask 022, the usual mode of a new file is 0666 with the 022 bits cleared, which is
    // 0644. The old mask is restored before the QCOMPARE, because a failing QCOMPARE returns from
    // the test at once and would leave 022 in force for the later tests.
    const mode_t previous = ::umask(022);
    platform::writeFileWhole(path("new.txt"), "x");
    ::umask(previous);
    QCOMPARE(modeOf(path("new.txt")), 0644);
#endif
}

void FileWriterTest::replacedFileKeepsItsPermissions() {
#ifndef Q_OS_UNIX
    QSKIP("permission bits are a POSIX matter");
#else
    writeFile(path("private.txt"), "old");
    // 0600 differs from what a newly made file usually gets, so finding it kept shows the mode was
    // taken from the replaced file rather than made anew.
    QVERIFY(::chmod(QFile::encodeName(path("private.txt")).constData(), 0600) == 0);
    platform::writeFileWhole(path("private.txt"), "new");
    QCOMPARE(modeOf(path("private.txt")), 0600);
    QCOMPARE(fileBytes(path("private.txt")), QByteArray("new"));
#endif
}

// The reasons are the system's texts for the errors. Only the folder row runs on every platform.
void FileWriterTest::refusedTargets_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << "folder"
                              << "Is a directory";
#ifdef Q_OS_UNIX
    QTest::newRow("a pipe") << "fifo"
                            << "Not a regular file";
    QTest::newRow("a link to a device") << "device link"
                                        << "Not a regular file";
    QTest::newRow("in a missing folder") << "missing folder"
                                         << "No such file or directory";
#endif
}

// Refused by name, before anything is written: nothing appears beside the target.
void FileWriterTest::refusedTargets() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString target = folder.filePath("target");
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(target));
    }
#ifdef Q_OS_UNIX
    if (kind == "fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0644) == 0);
    } else if (kind == "device link") {
        // A symbolic link whose target exists but is a character device, not a regular file.
        QVERIFY(QFile::link("/dev/null", target));
    }
#endif
    // The "missing folder" row creates nothing: its write goes into a subfolder that does not
    // exist, such as <folder>/missing/target.
    const QString written = kind == "missing folder" ? folder.filePath("missing/target") : target;
    // Taken before the attempt, so the last comparison shows the refusal neither created nor
    // removed anything.
    const QStringList before = entriesOf(folder.path());

    try {
        platform::writeFileWhole(written, "bytes");
        // Reached only when writeFileWhole returns without throwing.
        QFAIL("the target was not refused");
    } catch (const platform::FileWriteError& error) {
        QCOMPARE(error.stage(), platform::FileWriteError::Stage::Create);
        QCOMPARE(error.reason(), reason);
        // For the folder row on Unix this reads: Cannot create file "<folder>/target". Is a
        // directory. The path is given in native separators, followed by the reason.
        QCOMPARE(error.message(), QStringLiteral("Cannot create file \"%1\". %2")
                                      .arg(QDir::toNativeSeparators(written), reason));
    }
    QCOMPARE(entriesOf(folder.path()), before);
}

// The disk refuses the bytes halfway: "Stream write error" with the system's reason, the old
// file as it was, no temporary file left.
void FileWriterTest::writeFailureKeepsTheOldFileAndGivesTheReason() {
#ifndef Q_OS_UNIX
    QSKIP("the file size limit that makes writing fail is a POSIX one");
#else
    QTemporaryDir folder;
    const QString target = folder.filePath("export.csv");
    writeFile(target, "keep me");
    QString message;
    QString reason;
    {
        // The soft limit lets each file grow to 1000 bytes, while the loop below offers 100 pieces
        // of 65,536 bytes, 6,553,600 in all, so writing fails long before the end. The limit ends
        // with this block, before the old file is read and before later tests write.
        FileSizeLimit limit(1000);
        try {
            platform::WholeFileWriter out(target);
            for (int piece = 0; piece < 100; ++piece) {
                out.write(QByteArray(64 * 1024, 'x'));
            }
            out.commit();
        } catch (const platform::FileWriteError& error) {
            message = error.message();
            reason = error.reason();
        }
    }
    QCOMPARE(message, QStringLiteral("Stream write error"));
    QCOMPARE(reason, QStringLiteral("File too large"));
    // The old file keeps its bytes, and it is the only entry in the folder.
    QCOMPARE(fileBytes(target), QByteArray("keep me"));
    QCOMPARE(entriesOf(folder.path()), QStringList{"export.csv"});
#endif
}

void FileWriterTest::writerDroppedWithoutCommitLeavesNothing() {
    QTemporaryDir folder;
    const QString target = folder.filePath("kept.txt");
    writeFile(target, "old");
    {
        platform::WholeFileWriter out(target);
        // The writer leaves scope holding 400 KiB without a commit: the three old bytes must stand
        // and no other entry may remain.
        out.write(QByteArray(400 * 1024, 'n'));
    }
    QCOMPARE(fileBytes(target), QByteArray("old"));
    QCOMPARE(entriesOf(folder.path()), QStringList{"kept.txt"});
}

// A file that appears under the name while the writer works is not replaced.
void FileWriterTest::neverReplaceLeavesAnExistingFile() {
    QTemporaryDir folder;
    const QString target = folder.filePath("poster.bmp");
    // NeverReplace is chosen while no file is under the name. The other file is written after the
    // writer's bytes, so what is checked is the existing-file test made at commit.
    platform::WholeFileWriter out(target, platform::WholeFileWriter::Existing::NeverReplace);
    out.write("new picture");
    writeFile(target, "older picture");
    try {
        out.commit();
        QFAIL("an existing file was replaced");
    } catch (const platform::FileWriteError& error) {
        // "File exists" is the system's text for EEXIST.
        QCOMPARE(error.reason(), QStringLiteral("File exists"));
    }
    QCOMPARE(fileBytes(target), QByteArray("older picture"));
    QCOMPARE(entriesOf(folder.path()), QStringList{"poster.bmp"});
}

void FileWriterTest::copyNeverReplacesAndGivesTheUsualPermissions() {
    QTemporaryDir folder;
    const QString source = folder.filePath("source.bmp");
    writeFile(source, "BM picture");
#ifdef Q_OS_UNIX
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0600) == 0);
    // The copy must come out 0644 in spite of the source's 0600: it gets a new file's usual mode,
    // not the source's.
    const mode_t previous = ::umask(022);
#endif
    const platform::FileOpResult copied =
        platform::copyFileNoReplace(source, folder.filePath("a.bmp"));
#ifdef Q_OS_UNIX
    ::umask(previous);
    // The mask was put back on the line above, before the first check, because a failing check
    // leaves the test at once.
    QCOMPARE(modeOf(folder.filePath("a.bmp")), 0644);
#endif
    QVERIFY2(copied.ok, qPrintable(copied.error));
    QCOMPARE(fileBytes(folder.filePath("a.bmp")), QByteArray("BM picture"));

    writeFile(folder.filePath("b.bmp"), "older");
    const platform::FileOpResult refused =
        platform::copyFileNoReplace(source, folder.filePath("b.bmp"));
    QVERIFY(!refused.ok);
    QCOMPARE(refused.systemReason, QStringLiteral("File exists"));
    QCOMPARE(fileBytes(folder.filePath("b.bmp")), QByteArray("older"));
    // Exactly three names: the refused copy left no temporary file, and a.bmp is the only new
    // entry.
    QCOMPARE(entriesOf(folder.path()), (QStringList{"a.bmp", "b.bmp", "source.bmp"}));
}

void FileWriterTest::copyOfAnUnreadableSourceGivesTheReason() {
#ifndef Q_OS_UNIX
    QSKIP("file permissions are a POSIX matter");
#else
    // The superuser's reads ignore permission bits, so mode 0 would not make the source
    // unreadable.
    if (::geteuid() == 0) {
        QSKIP("file permissions do not stop root");
    }
    QTemporaryDir folder;
    const QString source = folder.filePath("locked.bmp");
    writeFile(source, "BM picture");
    // Mode 0 removes read permission for everyone, which is what makes opening the source fail.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), 0) == 0);
    const platform::FileOpResult result =
        platform::copyFileNoReplace(source, folder.filePath("copy.bmp"));
    QVERIFY(!result.ok);
    QCOMPARE(result.systemReason, QStringLiteral("Permission denied"));
    // The full error ends with the same reason that the systemReason field carries.
    QVERIFY2(result.error.endsWith(QStringLiteral("Permission denied")), qPrintable(result.error));
    // No copy.bmp was created.
    QCOMPARE(entriesOf(folder.path()), QStringList{"locked.bmp"});
#endif
}

void FileWriterTest::protectedTargets_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the file by its name") << "data.db" << true;
    QTest::newRow("a file of the list not there yet") << "data.db-wal" << true;
    QTest::newRow("a symbolic link to the file") << "link" << true;
    QTest::newRow("a hard link to the file") << "hard" << true;
    QTest::newRow("the file through a link to its folder") << "folderlink/data.db" << true;
    QTest::newRow("a new file in the protected folder") << "media/new.bmp" << true;
    QTest::newRow("a file in a folder inside it") << "media/sub/new.bmp" << true;
    QTest::newRow("through a link to the protected folder") << "medialink/new.bmp" << true;
    QTest::newRow("a file beside them") << "other.csv" << false;
    // Together with the row before it, this shows the protected folder is matched by whole path
    // components: media2 begins with the letters of media but is not inside it.
    QTest::newRow("a folder whose name begins alike") << "media2/new.bmp" << false;
}

// A protected file is refused however it is named, with the protection's reason, and nothing is
// written; once the protection ends the same target is written.
void FileWriterTest::protectedTargets() {
    QFETCH(QString, target);
    QFETCH(bool, refused);
    // A fresh folder for every row, so a file written in one row cannot change the next.
    const QTemporaryDir temporary;
    const QDir folder(temporary.path());
    writeFile(folder.filePath(QStringLiteral("data.db")), "the data");
    QVERIFY(folder.mkpath(QStringLiteral("media/sub")));
    QVERIFY(folder.mkpath(QStringLiteral("media2")));
    // A relative link target is resolved against the link's own folder, so "link" names the
    // data.db beside it.
    QVERIFY(QFile::link(QStringLiteral("data.db"), folder.filePath(QStringLiteral("link"))));
    // Points at the test folder itself, so folderlink/data.db reaches data.db by another path.
    QVERIFY(QFile::link(folder.path(), folder.filePath(QStringLiteral("folderlink"))));
    QVERIFY(QFile::link(QStringLiteral("media"), folder.filePath(QStringLiteral("medialink"))));
#ifdef Q_OS_UNIX
    // A second name for the same file, made only on Unix: it shares the file's contents but not
    // its path.
    QCOMPARE(::link(QFile::encodeName(folder.filePath(QStringLiteral("data.db"))).constData(),
                    QFile::encodeName(folder.filePath(QStringLiteral("hard"))).constData()),
             0);
#endif
    const QString path = folder.filePath(target);
    const QByteArray before = fileBytes(folder.filePath(QStringLiteral("data.db")));
    {
        // Protects two files, the second not yet existing, and the media folder, and gives the
        // reason that refused writes carry. The protection lasts while this object lives; the
        // block ends it before the same write is tried again below.
        const platform::WriteProtection protection({folder.filePath(QStringLiteral("data.db")),
                                                    folder.filePath(QStringLiteral("data.db-wal"))},
                                                   {folder.filePath(QStringLiteral("media"))},
                                                   QStringLiteral("it is being read"));
        try {
            platform::writeFileWhole(path, "new bytes");
            // Reached only when the write did not throw, which fails the rows that expect a
            // refusal.
            QVERIFY2(!refused, "written");
        } catch (const platform::FileWriteError& error) {
            QVERIFY2(refused, qPrintable(error.message()));
            QCOMPARE(error.reason(), QStringLiteral("it is being read"));
        }
        // data.db keeps its bytes in every row, whether the write aimed at it by name, through a
        // link or through the folder link.
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("data.db"))), before);
        // The excluded names either exist before the attempt or begin with data.db, so their
        // existence says nothing. For the rest, the file is there exactly when the write was
        // allowed. For "media/new.bmp" refused is true, so the file must be absent; for
        // "other.csv" refused is false, so the file must be present.
        QCOMPARE(QFileInfo::exists(path) && !target.startsWith(QLatin1String("data.db")) &&
                     target != QLatin1String("link") && target != QLatin1String("hard") &&
                     !target.startsWith(QLatin1String("folderlink")),
                 !refused);
    }
    // With the protection gone, the same write succeeds in every row, including those that go
    // through links.
    platform::writeFileWhole(path, "new bytes");
    QCOMPARE(fileBytes(path), QByteArray("new bytes"));
}

// A link to a file is written through: the link stays a link, the file it names gets the bytes.
void FileWriterTest::linkToAFileIsWrittenThrough() {
    const QTemporaryDir temporary;
    const QDir folder(temporary.path());
    QVERIFY(folder.mkpath(QStringLiteral("real")));
    writeFile(folder.filePath(QStringLiteral("real/file")), "old");
    // The relative target is resolved from the link's folder to real/file.
    QVERIFY(QFile::link(QStringLiteral("real/file"), folder.filePath(QStringLiteral("link"))));
    platform::writeFileWhole(folder.filePath(QStringLiteral("link")), "new");
    // After the write the link is still a symbolic link, not a regular file put in its place.
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("link"))).isSymLink());
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("real/file"))), QByteArray("new"));
    // The folder of the file the link names holds only that file, so nothing was left beside it.
    QCOMPARE(entriesOf(folder.filePath(QStringLiteral("real"))), QStringList{"file"});
}

// A QCoreApplication without widgets is enough for these tests.
QTEST_GUILESS_MAIN(FileWriterTest)
#include "test_filewriter.moc"
