// Where the program keeps its data: beside itself when it is a portable copy, otherwise in the
// user's data folder, filled from the installed sample on the first start and never overwritten.

#include "films/CatalogueLayout.h"
#include "platform/core/DataRoot.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The three folders an installed program meets, side by side in one temporary folder:
// "program" (its own folder), "user" (the user's data folder) and "sample" (the installed
// sample catalogue). Files are given as "<path>=<contents>", paths relative to that folder.
class Places {
public:
    // QTemporaryDir can fail to create its folder, so every test checks this before building any
    // path on it.
    bool isValid() const { return dir_.isValid(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }

    // Each entry is split at its first '=', so file contents may themselves contain '='. Parent
    // folders are made first, so one entry such as "sample/base/img/moon.bmp=..." creates the
    // whole chain.
    void write(const QStringList& files) const {
        for (const QString& file : files) {
            const qsizetype equals = file.indexOf(QLatin1Char('='));
            const QString target = path(file.left(equals));
            QDir().mkpath(QFileInfo(target).path());
            QFile out(target);
            // On failure QVERIFY2 returns from write itself, so the remaining entries are skipped
            // and the running test is marked failed.
            QVERIFY2(out.open(QIODevice::WriteOnly), qPrintable(target));
            out.write(file.mid(equals + 1).toUtf8());
        }
    }

    // Every sample file's contents begin with "sample", so a test can tell a copied file from a
    // kept one, which says "own".
    void installSample() const {
        write({"sample/base/Films.db=sample table", "sample/base/img/moon.bmp=sample picture",
               "sample/help/index.htm=sample help"});
    }

private:
    // The temporary folder and everything under it go when a Places is destroyed, so each test or
    // data row starts from empty folders.
    QTemporaryDir dir_;
};

// The "<missing>" marker makes a compare against an absent file fail with a readable value.
// Without it, a missing file would yield empty bytes and would wrongly match an empty expected
// contents.
QByteArray contentsOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDataRoot : public QObject {
    Q_OBJECT

private slots:
    // chooseDataRoot records its result process-wide, so the root is cleared after every test
    // function and data row, and no later case sees an earlier one's root.
    void cleanup() { platform::setDataRoot(QString()); }

    void chooseDataRoot_data();
    void chooseDataRoot();
    void copiedCatalogueIsTheUsersToWrite();
    void failedFillStillSetsTheRoot();
    void userDataFolderFollowsTheXdgDataHome();
};

// expectedFiles are compared byte for byte, and absentPaths must not exist at all. In "catalogue
// kept, help restored", the user's own Films.db means base is left alone, so base/img stays
// absent, while the missing help folder is copied from the sample.
void TestDataRoot::chooseDataRoot_data() {
    QTest::addColumn<QStringList>("existingFiles");
    QTest::addColumn<bool>("sampleInstalled");
    QTest::addColumn<bool>("userFolderKnown");
    QTest::addColumn<QString>("expectedRoot");
    QTest::addColumn<QStringList>("expectedFiles");
    QTest::addColumn<QStringList>("absentPaths");

    // A Films.db under program/base makes the program folder the root. The user folder is then
    // never created and nothing is copied, not even the missing help.
    QTest::newRow("portable copy")
        << QStringList{"program/base/Films.db=own table"} << true << true << "program"
        << QStringList{"program/base/Films.db=own table"} << QStringList{"user", "program/help"};
    QTest::newRow("first start") << QStringList{} << true << true << "user"
                                 << QStringList{"user/base/Films.db=sample table",
                                                "user/base/img/moon.bmp=sample picture",
                                                "user/help/index.htm=sample help"}
                                 << QStringList{"program/base", "program/help"};
    QTest::newRow("catalogue kept, help restored")
        << QStringList{"user/base/Films.db=own table"} << true << true << "user"
        << QStringList{"user/base/Films.db=own table", "user/help/index.htm=sample help"}
        << QStringList{"user/base/img"};
    QTest::newRow("help kept, catalogue filled")
        << QStringList{"user/help/index.htm=own help"} << true << true << "user"
        << QStringList{"user/base/Films.db=sample table", "user/help/index.htm=own help"}
        << QStringList{};
    // Help files beside the program are not enough to make it a portable copy: the user folder is
    // chosen and filled, and the program's own help is left untouched.
    QTest::newRow("help beside the program is no catalogue")
        << QStringList{"program/help/index.htm=own help"} << true << true << "user"
        << QStringList{"user/base/Films.db=sample table", "program/help/index.htm=own help"}
        << QStringList{"program/base"};
    // Without a sample the root is still the user folder, but neither base nor help is created in
    // it.
    QTest::newRow("no sample installed") << QStringList{} << false << true << "user"
                                         << QStringList{} << QStringList{"user/base", "user/help"};
    // When no user folder is known, the program folder is the root and nothing is copied into it.
    QTest::newRow("no user data folder")
        << QStringList{} << true << false << "program" << QStringList{}
        << QStringList{"program/base", "program/help", "user"};
}

void TestDataRoot::chooseDataRoot() {
    QFETCH(QStringList, existingFiles);
    QFETCH(bool, sampleInstalled);
    QFETCH(bool, userFolderKnown);
    QFETCH(QString, expectedRoot);
    QFETCH(QStringList, expectedFiles);
    QFETCH(QStringList, absentPaths);
    Places places;
    QVERIFY(places.isValid());
    // The program folder exists in every row, as it would for an installed program.
    QDir().mkpath(places.path("program"));
    places.write(existingFiles);
    if (sampleInstalled)
        places.installSample();

    // An empty user path is passed when the row says the user data folder is unknown.
    const QString root = platform::chooseDataRoot(places.path("program"),
                                                  userFolderKnown ? places.path("user") : QString(),
                                                  places.path("sample"), films::dataRootFolders());

    QCOMPARE(root, places.path(expectedRoot));
    QCOMPARE(platform::dataRoot(), root);
    for (const QString& file : expectedFiles) {
        const qsizetype equals = file.indexOf(QLatin1Char('='));
        QCOMPARE(contentsOf(places.path(file.left(equals))), file.mid(equals + 1).toUtf8());
    }
    for (const QString& absent : absentPaths)
        QVERIFY2(!QFileInfo::exists(places.path(absent)), qPrintable(absent));
    // The staging folder of the copy goes once the copy is in place.
    const QStringList leftovers =
        QDir(places.path("user")).entryList({".sample-*"}, QDir::AllEntries | QDir::Hidden);
    QCOMPARE(leftovers, QStringList{});
}

void TestDataRoot::copiedCatalogueIsTheUsersToWrite() {
    Places places;
    QVERIFY(places.isValid());
    places.installSample();
    // Installed files belong to the system and are often read-only even to their owner.
    const QString sampleTable = places.path("sample/base/Films.db");
    // The copy must come out writable by its owner even though its source has no write bit for
    // anyone.
    QVERIFY(QFile::setPermissions(sampleTable, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther));

    platform::fillFromSample(places.path("sample"), places.path("user"), films::dataRootFolders());

    const QFileInfo copy(places.path("user/base/Films.db"));
    QVERIFY(copy.isFile());
    QVERIFY(copy.permissions().testFlag(QFileDevice::WriteOwner));
}

void TestDataRoot::failedFillStillSetsTheRoot() {
    Places places;
    QVERIFY(places.isValid());
    places.installSample();
    // A file where the user's data folder should be: no folder can be made under it.
    places.write({"blocker=not a folder"});
    // mkpath cannot make a folder under a regular file, so filling this folder must fail.
    const QString userFolder = places.path("blocker/cinodex");

    try {
        platform::chooseDataRoot(places.path("program"), userFolder, places.path("sample"),
                                 films::dataRootFolders());
        QFAIL("filling a folder that cannot be made did not fail");
    } catch (const platform::Error& error) {
        // The message must name the folder in the platform's native separators, the form a user
        // sees.
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(userFolder)),
                 qPrintable(error.message()));
    }
    // The program goes on with that root, and opening the catalogue then names the file.
    QCOMPARE(platform::dataRoot(), userFolder);
}

void TestDataRoot::userDataFolderFollowsTheXdgDataHome() {
#ifndef Q_OS_LINUX
    QSKIP("The XDG data folder is a Linux convention");
#else
    Places places;
    QVERIFY(places.isValid());
    // qgetenv returns an empty value both for an unset variable and for one set to empty, so
    // hadDataHome records which of the two cases is to be restored.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // The guard runs on every exit, including the early return of a failed QCOMPARE, so later
    // tests see the original environment.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", savedDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    });

    // With only HOME set, the folder is HOME/.local/share followed by the program's folder name.
    qputenv("HOME", QFile::encodeName(places.path("home")));
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(platform::userDataFolder(), places.path("home/.local/share/cinodex"));

    // XDG_DATA_HOME, once set, takes precedence over HOME.
    qputenv("XDG_DATA_HOME", QFile::encodeName(places.path("data")));
    QCOMPARE(platform::userDataFolder(), places.path("data/cinodex"));
#endif
}

// A QCoreApplication is enough here because no widget is created.
QTEST_GUILESS_MAIN(TestDataRoot)
#include "test_dataroot.moc"
