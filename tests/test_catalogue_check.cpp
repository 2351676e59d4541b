// cinodex-catalogue check: what it finds in a catalogue and its media folder, and what it mends.

#include "CatalogueToolHarness.h"
#include "films/MediaFiles.h"
#include "platform/core/DataRoot.h"
#include "platform/core/Error.h"
#include "platform/picture/Bitmap.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tooltest;

// Each test function works in a folder supplied by ToolFolder, which also provides the helpers
// used here that are not qualified with a namespace, such as catalogueWith, runTool, execSql and
// path.
class CatalogueCheckTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void checkFindsProblems_data();
    void checkFindsProblems();
    void checkFixesKeys();
    void picturesJudgedAsTheProgramShowsThem_data();
    void picturesJudgedAsTheProgramShowsThem();
    void textNotUtf8FoundAndNeverExported_data();
    void textNotUtf8FoundAndNeverExported();
    void oneMediaRule_data();
    void oneMediaRule();
};

// Qt Test calls init before every test function and every data row, so each row starts from a
// renewed folder and sees none of the damage left by an earlier row.
void CatalogueCheckTest::init() {
    QVERIFY(renewFolder());
}

// ---------------------------------------------------------------------------------------------

void CatalogueCheckTest::checkFindsProblems_data() {
    // Each damage value is an action word, then a space, then its argument; an empty value leaves
    // the catalogue untouched.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("report");
    // An empty report means the check must succeed and print "all well"; every other row expects
    // exactly one problem.
    QTest::newRow("all well") << ""
                              << "";
    // The "@" in a report stands for the catalogue folder and is replaced with it before the
    // output is searched.
    QTest::newRow("missing picture") << "rm img/b.bmp"
                                     << "\"B\": picture @/img/b.bmp is missing";
    QTest::newRow("orphan file") << "add img/stray.bmp"
                                 << "@/img/stray.bmp: no film names this file";
    QTest::newRow("damaged picture") << "garble img/a.bmp"
                                     << "\"A\": picture @/img/a.bmp is damaged";
    // The clip is garbled in the same way as a picture, by overwriting it with "garbage", and is
    // reported with its own wording.
    QTest::newRow("damaged clip") << "garble img/a.avi"
                                  << "\"A\": clip @/img/a.avi is not an AVI clip";
    // Pictures the program shows as no picture at all, without an error: check still names them.
    QTest::newRow("empty picture") << "empty img/b.bmp"
                                   << "\"B\": picture @/img/b.bmp is damaged";
    // A folder in place of the picture is reported as missing, not damaged, the same as a deleted
    // file.
    QTest::newRow("folder as picture") << "folder img/b.bmp"
                                       << "\"B\": picture @/img/b.bmp is missing";
#ifdef Q_OS_UNIX
    // A named pipe in place of the picture is also expected to be reported as missing.
    QTest::newRow("pipe as picture") << "pipe img/b.bmp"
                                     << "\"B\": picture @/img/b.bmp is missing";
    // A picture with no read permission is expected to be reported as damaged, not missing.
    QTest::newRow("picture nobody may read") << "lock img/b.bmp"
                                             << "\"B\": picture @/img/b.bmp is damaged";
#endif
    // The title is changed with raw SQL and its key is left alone; the report names the new title,
    // and record 2 is B, the second row of the list.
    QTest::newRow("wrong key") << "sql UPDATE Films SET Name = 'Zed' WHERE Name = 'B'"
                               << "\"Zed\": the index key of record 2 does not match its title";
}

void CatalogueCheckTest::checkFindsProblems() {
    QFETCH(QString, damage);
    QFETCH(QString, report);
    // Three films are made; "No media" has an empty media field, so no file is expected for it and
    // it must never appear in the report.
    const QString c = catalogueWith(QStringLiteral("c"), "title,media\nA,a\nB,b\nNo media,\n");
    QDir().mkpath(c + QStringLiteral("/img"));
    writeFile(c + QStringLiteral("/img/a.bmp"), picture(Qt::red, "BMP"));
    writeFile(c + QStringLiteral("/img/b.bmp"), picture(Qt::red, "BMP"));
    writeFile(c + QStringLiteral("/img/a.avi"), kAviHead);
    // section(' ', 0, 0) takes the first word only, and section(' ', 1) takes everything after it,
    // so an SQL argument keeps its inner spaces.
    const QString action = damage.section(QLatin1Char(' '), 0, 0);
    const QString argument = damage.section(QLatin1Char(' '), 1);
    if (action == QLatin1String("rm")) {
        QVERIFY(QFile::remove(c + QLatin1Char('/') + argument));
    } else if (action == QLatin1String("add") || action == QLatin1String("garble")) {
        // "add" creates a file that no film names, and "garble" overwrites a named one; both write
        // the same bytes.
        writeFile(c + QLatin1Char('/') + argument, "garbage");
    } else if (action == QLatin1String("sql")) {
        execSql(c, argument);
    } else if (action == QLatin1String("empty")) {
        writeFile(c + QLatin1Char('/') + argument, QByteArray());
    } else if (action == QLatin1String("folder")) {
        // The file is removed first because a directory cannot be made at a path where a file
        // already exists.
        QVERIFY(QFile::remove(c + QLatin1Char('/') + argument));
        QVERIFY(QDir().mkpath(c + QLatin1Char('/') + argument));
    }
#ifdef Q_OS_UNIX
    if (action == QLatin1String("pipe")) {
        QVERIFY(QFile::remove(c + QLatin1Char('/') + argument));
        // 0644 gives the pipe normal read and write bits, so the check cannot mistake it for a
        // locked file.
        QCOMPARE(::mkfifo(QFile::encodeName(c + QLatin1Char('/') + argument).constData(), 0644), 0);
    } else if (action == QLatin1String("lock")) {
        // Root reads files whatever their permission bits say, so under root the lock would change
        // nothing and the row would fail.
        if (::geteuid() == 0) {
            QSKIP("File permissions do not bind the companion run by root");
        }
        // Only the owner's write bit is left, which removes read permission for everyone.
        QVERIFY(QFile::setPermissions(c + QLatin1Char('/') + argument, QFileDevice::WriteOwner));
    }
#endif
    // The check runs only after all damage has been applied, so each row measures exactly one
    // change.
    const Run run = runTool({"check", "--catalogue", c});
    if (report.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QStringLiteral("all well")));
        return;
    }
    QCOMPARE(run.exitCode, 1);
    // A single line of output shows that one change yields one problem and nothing else is
    // reported alongside it.
    QCOMPARE(run.out.trimmed().split(QLatin1Char('\n')).size(), 1);
    // QString::replace changes report in place, which is harmless because each row fetches a fresh
    // value.
    QVERIFY2(run.out.contains(report.replace(QStringLiteral("@"), c)), qPrintable(run.out));
    QVERIFY2(run.err.contains(QStringLiteral("1 problem found")), qPrintable(run.err));
}

void CatalogueCheckTest::checkFixesKeys() {
    // The Cyrillic titles check that keys are rewritten for non-ASCII titles as well as ASCII
    // ones.
    const QString c = catalogueWith(QStringLiteral("c"), "title\nAlpha\nЁлка\nbeta\n");
    // Another SQLite tool changed titles without their keys.
    execSql(c, QStringLiteral("UPDATE Films SET Name = 'ёж' WHERE Name = 'Alpha';"
                              "UPDATE Films SET Name__key = 'x' WHERE Name = 'beta'"));
    QCOMPARE(runTool({"check", "--catalogue", c}).exitCode, 1);
    const Run fixing = runTool({"check", "--fix-keys", "--catalogue", c});
    QCOMPARE(fixing.exitCode, 0);
    QVERIFY2(fixing.out.contains(QStringLiteral("rewrote 2 index keys")), qPrintable(fixing.out));
    // rowsOf marks each row whose key fits its title; all three must be marked after the fix.
    QCOMPARE(rowsOf(c).filter(QStringLiteral("key ok")).size(), 3);
    QCOMPARE(runTool({"check", "--catalogue", c}).exitCode, 0);
    // The checks run without --fix-keys must not add to the count, so only the import and the
    // single rewrite remain.
    QCOMPARE(writeGeneration(c), 2); // the import's write and the keys' rewrite
}

namespace {

// A 24-bit Windows bitmap of the given size whose header claims it; `pixelBytes` of its pixel
// data are there (all of them when negative).
QByteArray bitmap24(int width, int height, qsizetype pixelBytes = -1) {
    // Each pixel row is padded to a multiple of 4 bytes; for width 8 that is 24 bytes with no
    // padding, so 8×6 needs 144 bytes, and width 16385 gives 49155 bytes, which is padded to
    // 49156.
    const qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
    const qsizetype fullPixels = stride * height;
    const qsizetype present = pixelBytes < 0 ? fullPixels : pixelBytes;
    // 54 bytes hold the 14-byte file header and the 40-byte info header; fields that are not set,
    // such as compression at offset 30, stay zero.
    QByteArray bytes(54, '\0');
    auto put32 = [&](int offset, quint32 value) {
        qToLittleEndian<quint32>(value, bytes.data() + offset);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The file size and the image size at offset 34 always claim the full pixel data, even when
    // fewer bytes follow, so a short file contradicts its own header.
    put32(2, static_cast<quint32>(54 + fullPixels));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<quint32>(width));
    put32(22, static_cast<quint32>(height));
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    put32(34, static_cast<quint32>(fullPixels));
    // The pixel bytes all carry the same value, so a complete file decodes to a single flat
    // colour.
    return bytes + QByteArray(present, '\x40');
}

} // namespace

void CatalogueCheckTest::picturesJudgedAsTheProgramShowsThem_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("sound") << bitmap24(8, 6) << false;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("not a bitmap") << QByteArray("garbage") << true;
    // The header claims 144 pixel bytes, but only 40 follow.
    QTest::newRow("pixel data cut short") << bitmap24(8, 6, 40) << true;
    // Other readers take these; the program's reader refuses a side beyond its limit.
    QTest::newRow("wider than the program shows") << bitmap24(16385, 1) << true;
    // Both rows are a single pixel tall, so only the width decides whether they pass; 16384 is the
    // largest width expected to be accepted.
    QTest::newRow("as wide as the program shows") << bitmap24(16384, 1) << false;
}

// check judges pictures with the reader the program shows them with: it flags exactly the
// pictures the program cannot show.
void CatalogueCheckTest::picturesJudgedAsTheProgramShowsThem() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, damaged);
    const QString c = catalogueWith(QStringLiteral("c"), "title,media\nA,a\n");
    QDir().mkpath(c + QStringLiteral("/img"));
    const QString file = c + QStringLiteral("/img/a.bmp");
    writeFile(file, bytes);
    bool programShows = true;
    // The row's expectation is first confirmed against the program's own reader; a null bitmap and
    // a thrown platform::Error both count as a picture the program cannot show.
    try {
        programShows = !platform::readBitmap(file).isNull();
    } catch (const platform::Error&) {
        programShows = false;
    }
    QCOMPARE(!programShows, damaged);
    const Run run = runTool({"check", "--catalogue", c});
    QCOMPARE(run.exitCode, damaged ? 1 : 0);
    // The message names the picture by its full path, which is what the search string here builds.
    QCOMPARE(run.out.contains(QStringLiteral("picture %1 is damaged").arg(file)), damaged);
}

// ---------------------------------------------------------------------------------------------

void CatalogueCheckTest::textNotUtf8FoundAndNeverExported_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("bytes"); // hex, as another program wrote them
    QTest::newRow("description cut in a character") << "Info"
                                                    << "41D0";
    QTest::newRow("genre in Windows-1251") << "Ganre"
                                           << "C4F0E0ECE0";
}

// Another program wrote bytes that are not UTF-8: check names the film and the field, and no
// export writes them (exit 1, the target left as it was).
void CatalogueCheckTest::textNotUtf8FoundAndNeverExported() {
    QFETCH(QString, field);
    QFETCH(QString, bytes);
    const QString catalogue = catalogueWith(QStringLiteral("c"), "title,genre\nA,Drama\nB,Drama\n");
    // X'…' is an SQLite blob literal, and CAST to TEXT stores its bytes as text unchanged, so
    // invalid UTF-8 reaches the table as text.
    execSql(catalogue, QStringLiteral("UPDATE Films SET %1 = CAST(X'%2' AS TEXT) WHERE Name = 'B'")
                           .arg(field, bytes));
    const Run check = runTool({"check", "--catalogue", catalogue});
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(
        check.out.contains(QStringLiteral("\"B\": the value of %1 is not valid UTF-8").arg(field)),
        qPrintable(check.out));
    // A shares the genre value with B but keeps valid text, so the check must name only B.
    QVERIFY2(!check.out.contains(QStringLiteral("\"A\"")), qPrintable(check.out));
    // Each export format is tried against a target that already holds "before", which lets a
    // failed run be told apart from one that overwrote the file.
    for (const char* name : {"out.json", "out.csv", "out.tsv"}) {
        writeFile(path(name), "before");
        const Run run = runTool({"export", "--catalogue", catalogue, path(name)});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("\"B\": its ")) &&
                     run.err.contains(QStringLiteral("is not valid UTF-8")),
                 qPrintable(run.err));
        QCOMPARE(readFile(path(name)), QByteArray("before"));
    }
}

void CatalogueCheckTest::oneMediaRule_data() {
    QTest::addColumn<QString>("media");
    // The picture the name stands for, inside the media folder; empty for none.
    QTest::addColumn<QString>("picture");
    QTest::newRow("plain") << "a"
                           << "a.bmp";
    QTest::newRow("subfolder") << "sub/x"
                               << "sub/x.bmp";
    // A backslash is treated as a folder separator, so this name reaches the same file as "sub/x".
    QTest::newRow("subfolder written with a backslash") << "sub\\x"
                                                        << "sub/x.bmp";
    // The ".." is resolved inside the name, and because it stays within the media folder the name
    // is accepted.
    QTest::newRow("dot dot inside") << "sub/../a"
                                    << "a.bmp";
    QTest::newRow("leads out") << "../outside"
                               << "";
    // "@" is replaced with the catalogue folder, giving an absolute name that points at
    // outside.bmp beside img, not inside it.
    QTest::newRow("absolute") << "@/outside"
                              << "";
    QTest::newRow("drive letter") << "C:outside"
                                  << "";
    // An empty name has no picture and, unlike the rows that lead out, is not reported.
    QTest::newRow("empty") << ""
                           << "";
}

// Which file a film's media name stands for is one rule (films::mediaPlaceIn): the window's
// reader, check, the JSON export and the web page find the same picture for every name, and
// none for a name that leaves the media folder, although a picture lies there.
void CatalogueCheckTest::oneMediaRule() {
    QFETCH(QString, media);
    QFETCH(QString, picture);
    const QString c = catalogueWith(QStringLiteral("c"), "title\nFilm\n");
    media.replace(QStringLiteral("@"), c);
    execSql(c, QStringLiteral("UPDATE Films SET Img = '%1'").arg(media));
    const QString img = c + QStringLiteral("/img");
    QDir().mkpath(img + QStringLiteral("/sub"));
    // outside.bmp exists beside the media folder, so the rows that lead out get no picture even
    // though a file sits exactly where their name points.
    for (const QString& file : {img + "/a.bmp", img + "/sub/x.bmp", c + "/outside.bmp"}) {
        writeFile(file, tooltest::picture(Qt::red, "BMP"));
    }
    // expected is a null string when there should be no picture, which matches the null that each
    // branch below builds for "none".
    const QString expected = picture.isEmpty() ? QString() : img + QLatin1Char('/') + picture;

    // The window's reader, under a data root whose catalogue is this one.
    const QString rootBefore = platform::dataRoot();
    // The window's reader is called while the catalogue folder is named "base" under a data root
    // set to its parent; the folder name and the root are both restored before any comparison can
    // end the test early.
    platform::setDataRoot(QFileInfo(c).absolutePath());
    QDir(QFileInfo(c).absolutePath()).rename(QStringLiteral("c"), QStringLiteral("base"));
    const QString base = QFileInfo(c).absolutePath() + QStringLiteral("/base");
    const QString shown = mediaFilePath(media, QStringLiteral(".bmp"));
    QDir(QFileInfo(c).absolutePath()).rename(QStringLiteral("base"), QStringLiteral("c"));
    platform::setDataRoot(rootBefore);
    // The "base" prefix is swapped back for the catalogue path; for example base + "/img/a.bmp"
    // becomes c + "/img/a.bmp".
    QCOMPARE(shown.isEmpty() ? QString() : c + shown.mid(base.size()), expected);

    // check: every file but the one the film names is left over; a name that leads out is
    // reported as such.
    const Run check = runTool({"check", "--catalogue", c});
    // removeAll with an empty picture removes nothing, so rows with no picture expect both files
    // inside img to be reported as left over; outside.bmp is not inside img and is never listed.
    QStringList orphans = {"a.bmp", "sub/x.bmp"};
    orphans.removeAll(picture);
    for (const QString& orphan : orphans) {
        QVERIFY2(check.out.contains(img + QLatin1Char('/') + orphan + ": no film names"),
                 qPrintable(check.out));
    }
    QCOMPARE(check.out.contains(img + QLatin1Char('/') + picture + ": no film names"), false);
    // Only a non-empty name that finds no file is reported as leading out; an empty name is not.
    QCOMPARE(check.out.contains("leads out of the media folder"),
             !media.isEmpty() && picture.isEmpty());
    // None of these names points at a file that is absent, so "missing" must never appear.
    QCOMPARE(check.out.contains("is missing"), false);

    // The JSON export names the same picture.
    const QString json = path(QStringLiteral("films.json"));
    QCOMPARE(runTool({"export", "--catalogue", c, json}).exitCode, 0);
    QFile exported(json);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QJsonArray films = QJsonDocument::fromJson(exported.readAll())
                                 .object()
                                 .value(QStringLiteral("films"))
                                 .toArray();
    QCOMPARE(films.size(), 1);
    const QString named = films.at(0).toObject().value(QStringLiteral("picture")).toString();
    // The exported name is relative, so it is resolved against the folder that holds films.json
    // before it is compared.
    QCOMPARE(named.isEmpty() ? QString() : QDir(path(QString())).absoluteFilePath(named), expected);

    // The web page shows it, from the same place in the site.
    const QString site = path(QStringLiteral("site"));
    QCOMPARE(runTool({"export", "--catalogue", c, "--format", "html", site}).exitCode, 0);
    const QString onSite = picture.isEmpty()
                               ? QString()
                               : site + "/pictures/" + QString(picture).replace(".bmp", ".jpg");
    QDirIterator pictures(site + QStringLiteral("/pictures"), {QStringLiteral("*.jpg")},
                          QDir::Files, QDirIterator::Subdirectories);
    QStringList found;
    while (pictures.hasNext()) {
        const QString file = pictures.next();
        // Files ending in ".t.jpg" are left out, so found holds only the pictures that keep the
        // media name's path.
        if (!file.endsWith(QStringLiteral(".t.jpg"))) {
            found << file;
        }
    }
    QCOMPARE(found, onSite.isEmpty() ? QStringList() : QStringList{onSite});

    // The import places a film's picture where the rule finds it again: in a subfolder for a
    // name with folders, under a name made from the title for an empty one; a name the rule
    // finds no file for is refused, and nothing is written.
    const QString source = path(QStringLiteral("source.png"));
    writeFile(source, tooltest::picture(Qt::blue, "PNG"));
    const QString list = path(QStringLiteral("list.csv"));
    writeFile(
        list,
        QStringLiteral("title,media,picture\nFilm,\"%1\",\"%2\"\n").arg(media, source).toUtf8());
    const QString imported = path(QStringLiteral("imported"));
    const Run import = runTool({"import", "--new", imported, list});
    const QString importedImg = imported + QStringLiteral("/img");
    // A name that leads out must be refused as a whole: no renamed copy beside the existing
    // c/outside.bmp, no file in the new catalogue, and no row for the film.
    if (picture.isEmpty() && !media.isEmpty()) {
        QCOMPARE(import.exitCode, 1);
        QVERIFY2(import.err.contains("leads out of the media folder"), qPrintable(import.err));
        QCOMPARE(QFileInfo::exists(c + QStringLiteral("/outside (2).bmp")), false);
        QCOMPARE(QFileInfo::exists(imported + QStringLiteral("/outside.bmp")), false);
        QVERIFY(!tooltest::rowsOf(imported).join(' ').contains(QStringLiteral("Film|")));
        return;
    }
    QCOMPARE(import.exitCode, 0);
    // An empty name is replaced with one made from the title; any other name keeps its folders and
    // gets ".bmp", even though the source is a PNG.
    const QString placed = picture.isEmpty() ? QStringLiteral("Film.bmp") : picture;
    QVERIFY2(QFileInfo(importedImg + QLatin1Char('/') + placed).isFile(),
             qPrintable(filesIn(importedImg).join(' ')));
    // The third '|' field of the first row in rowsOf is the stored media name, which must lead
    // back to the file that was just placed.
    const QString stored = tooltest::rowsOf(imported).value(0).section(QLatin1Char('|'), 2, 2);
    QCOMPARE(films::mediaPlaceIn(importedImg, stored).picture,
             importedImg + QLatin1Char('/') + placed);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(CatalogueCheckTest)
#include "test_catalogue_check.moc"
