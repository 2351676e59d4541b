// The web site writer: whole or nothing, pictures converted once, unreadable pictures listed,
// data files split in title order.

#include "cli/site/SiteExport.h"
#include "cli/site/SiteScript.h"
#include "films/FilmsTable.h"
#include "platform/core/Error.h"
#include "platform/engine/Schema.h"
#include "support/FileBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

// One film row as the tests describe it. Catalogue adds a fourth column of its own, "О фильме "
// plus the title, which becomes the film's description in the site's details files.
struct FilmRow {
    QString title;
    QString genre;
    QString media;
};

using testsupport::fileBytes;
using testsupport::writeFile;

// Every file under `folder` with a digest of its content: what "unchanged" means for a site.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    // Maps each path, relative to `folder`, to a SHA-1 of its bytes. Two snapshots of the same
    // tree therefore compare equal only when no file was added, removed or changed.
    QMap<QString, QByteArray> files;
    // Hidden is included so that .git contents count. Only files are listed, so an empty folder
    // such as .git/objects is not recorded and has to be checked on its own.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The key is relative, so the map does not depend on where the temporary root lies.
        files.insert(QDir(folder).relativeFilePath(path),
                     QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha1));
    }
    return files;
}

// A solid-colour RGB32 image. The default 40 x 30 is the size the list files are expected to
// report for pictures small enough to be kept as they are.
QImage picture(QRgb colour, int width = 40, int height = 30) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A throwaway catalogue: a films table in <tmp>/base, pictures in base/img, and the site written
// to <tmp>/out/site. The "out" folder therefore holds nothing but what the export leaves there.
class Catalogue {
public:
    // Creates the films table, appends every row, and commits before any test exports. The img
    // folder is made even when the test adds no pictures.
    explicit Catalogue(const QList<FilmRow>& films) {
        db::createTable(folder(), films::tableDefinition());
        db::TableWriter writer(folder(), films::kTableName);
        for (const FilmRow& film : films) {
            writer.append(
                {film.title, film.genre, film.media, QStringLiteral("О фильме ") + film.title});
        }
        writer.commit();
        QDir(folder()).mkpath(QStringLiteral("img"));
    }
    // The catalogue folder passed as the export's source.
    QString folder() const { return root_.path() + QStringLiteral("/base"); }
    // Not created here: each test decides whether the site folder already exists.
    QString site() const { return root_.path() + QStringLiteral("/out/site"); }
    // The path where a film's picture is stored for the export to read: img/<media>.bmp.
    QString bitmap(const QString& media) const {
        return folder() + QStringLiteral("/img/") + media + QStringLiteral(".bmp");
    }
    // Saving over an existing file replaces the picture; the reuse and failure tests rely on this
    // to simulate a changed source.
    void addBitmap(const QString& media, const QImage& image) const {
        QVERIFY(image.save(bitmap(media), "BMP"));
    }
    // What lies beside the site: nothing but the site itself once an export has ended.
    QStringList besideSite() const {
        // QDir::entryList on a folder that does not exist yields an empty list, which is what a
        // failed first export is expected to leave.
        return QDir(root_.path() + QStringLiteral("/out"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    // Removed with everything under it when the Catalogue is destroyed.
    QTemporaryDir root_;
    // Members are initialised in declaration order, so this runs after root_ exists and before the
    // constructor body. The base folder is therefore in place when createTable needs it.
    bool made_ = QDir().mkpath(root_.path() + QStringLiteral("/base"));
};

// The titles test the ordering (Ё, letter case, Latin after Cyrillic). "жук" shares the hedgehog
// picture with the first film, so one source serves two films. "Alien" has no picture.
const QList<FilmRow> kFilms = {
    {QStringLiteral("Ёжик в тумане"), QStringLiteral("мультфильм"), QStringLiteral("hedgehog")},
    {QStringLiteral("Елка"), QStringLiteral("комедия"), QStringLiteral("tree")},
    {QStringLiteral("жук"), QStringLiteral("комедия"), QStringLiteral("hedgehog")},
    {QStringLiteral("Alien"), QStringLiteral("фантастика"), QString()},
};

} // namespace

class TestSite : public QObject {
    Q_OBJECT

private slots:
    void writesTheSiteInTitleOrder();
    void splitsDataFilesInTitleOrder();
    void failureKeepsTheOldSite_data();
    void failureKeepsTheOldSite();
    void refusesToReplaceOtherFolders_data();
    void refusesToReplaceOtherFolders();
    void reusesUnchangedPictures();
    void replacesOnlyItsOwnFiles_data();
    void replacesOnlyItsOwnFiles();
    void neverLeavesTheTargetFolder();
    void refusesToReplaceAForeignFile();
    void listsUnreadablePictures();
    void stringLiterals_data();
    void stringLiterals();
    void positionGaps_data();
    void positionGaps();
};

void TestSite::writesTheSiteInTitleOrder() {
    Catalogue catalogue(kFilms);
    // 900 x 300 must be scaled to the 640-wide box: 300 * 640 / 900 = 213.3, shown as 213.
    catalogue.addBitmap(QStringLiteral("hedgehog"), picture(qRgb(200, 10, 10), 900, 300));
    const site::SiteReport report = site::exportSite(catalogue.folder(), catalogue.site());
    QCOMPARE(report.films, 4);
    // One conversion although two films show the hedgehog picture.
    QCOMPARE(report.picturesConverted, 1);
    QVERIFY(report.unreadablePictures.isEmpty());

    const QDir site(catalogue.site());
    // Every file a complete export writes, manifest included; l0 and d0 are the first list and
    // details chunks.
    for (const char* file : {"index.html", "site.css", "site.js", "data/index.js", "data/upper.js",
                             "data/l0.js", "data/d0.js", "cinodex-site.json"}) {
        QVERIFY2(site.exists(QString::fromLatin1(file)), file);
    }
    // The catalogue's Russian order: Ё read as Е ("Ёжик" before "Елка"), letter case aside,
    // Cyrillic before Latin; a picture's media name with the size it is shown at.
    const QByteArray list = fileBytes(site.filePath(QStringLiteral("data/l0.js")));
    // Each entry is title, genre index, and for films with a picture its media name, width and
    // height. The genre index points into the "genres" array checked below: 0 is мультфильм, 1
    // комедия, 2 фантастика.
    QCOMPARE(list, QStringLiteral(
                       "CINODEX.list(0,[[\"Ёжик в тумане\",0,\"hedgehog\",640,213],[\"Елка\",1],"
                       "[\"жук\",1,\"hedgehog\",640,213],[\"Alien\",2]]);\n")
                       .toUtf8());
    const QByteArray index = fileBytes(site.filePath(QStringLiteral("data/index.js")));
    // Each genre is paired with its film count: комедия has 2, from Елка and жук.
    QVERIFY2(index.contains("\"genres\":[[\"мультфильм\",1],[\"комедия\",2],[\"фантастика\",1]]"),
             index);
    // The fields shown under a film's heading, named by the data for the script to render: the
    // description as running text; each film's details file entry holds their values in order.
    QVERIFY2(index.contains("\"details\":[{\"label\":\"описание\",\"text\":true}]"), index);
    const QByteArray details = fileBytes(site.filePath(QStringLiteral("data/d0.js")));
    // Three "],[" separators mean four film entries, one per film in kFilms.
    QVERIFY2(details.startsWith("CINODEX.details(0,[[") && details.endsWith("]]);\n") &&
                 details.count("],[") == 3,
             details);
    const QByteArray page = fileBytes(site.filePath(QStringLiteral("index.html")));
    QVERIFY(page.contains("<title>Каталог фильмов</title>"));
    // The film count appears in the page's description text.
    QVERIFY2(page.contains("<meta name=\"description\" content=\"Каталог фильмов: фильмов в "
                           "каталоге 4, "),
             page);
    QVERIFY(page.contains("<link rel=\"preload\" href=\"data/l0.js\" as=\"script\">"));
    // No template placeholder may be left unfilled in the page.
    QVERIFY(!page.contains("{{"));
    // The picture fits the page's box; the thumbnail the list's.
    QCOMPARE(QImage(site.filePath(QStringLiteral("pictures/hedgehog.jpg"))).size(),
             QSize(640, 213));
    // Only the thumbnail's width is checked; its height follows from the picture's proportions.
    QCOMPARE(QImage(site.filePath(QStringLiteral("pictures/hedgehog.t.jpg"))).width(), 60);
    // No temporary folder or file may remain next to the site once the export has ended.
    QCOMPARE(catalogue.besideSite(), QStringList{QStringLiteral("site")});
}

void TestSite::splitsDataFilesInTitleOrder() {
    QList<FilmRow> films;
    // One more film than a list chunk holds, so the unfiltered export needs a second list file.
    // The expectations below (second list starting at "Фильм 01000", 334 dramas ending at 999)
    // hold for a chunk of 1000.
    for (int i = 0; i < site::kListChunkFilms + 1; ++i) {
        // Zero-padding to five digits makes title order equal to numeric order. Every third film,
        // starting at 0, is a drama.
        films.append({QStringLiteral("Фильм %1").arg(i, 5, 10, QLatin1Char('0')),
                      i % 3 == 0 ? QStringLiteral("драма") : QStringLiteral("комедия"), QString()});
    }
    Catalogue catalogue(films);
    site::SiteOptions options;
    // Only films of this genre go into the first export.
    options.genre = QStringLiteral("драма");
    // The title carries quote and angle characters: they must be JSON-escaped in index.js and
    // HTML-escaped in the page heading.
    options.title = QStringLiteral("Драмы <и> \"прочее\"");
    const site::SiteReport report = site::exportSite(catalogue.folder(), catalogue.site(), options);
    // i = 0, 3, ..., 999 gives 999 / 3 + 1 = 334 films.
    QCOMPARE(report.films, 334); // 0, 3, ..., 999

    const QDir site(catalogue.site());
    const QByteArray index = fileBytes(site.filePath(QStringLiteral("data/index.js")));
    // A single list chunk, since 334 films fit in one.
    QVERIFY2(index.contains("\"firsts\":[\"Фильм 00000\"]"), index);
    QVERIFY(index.contains("\"title\":\"Драмы <и> \\\"прочее\\\"\""));
    QVERIFY(fileBytes(site.filePath(QStringLiteral("index.html")))
                .contains("<h1 id=\"heading\">Драмы &lt;и&gt; &quot;прочее&quot;</h1>"));
    // Details files are written only under data/, never at the site's root.
    QCOMPARE(site.entryList({QStringLiteral("d*.js")}, QDir::Files, QDir::Name).size(), 0);
    // Ceiling division: the number of details files needed for 334 films.
    QCOMPARE(QDir(site.filePath(QStringLiteral("data")))
                 .entryList({QStringLiteral("d*.js")}, QDir::Files)
                 .size(),
             (334 + site::kDetailChunkFilms - 1) / site::kDetailChunkFilms);

    // Every film: two list files, the second starting with the 1001st title.
    site::exportSite(catalogue.folder(), catalogue.site());
    // The same folder, exported again without a genre filter, now lists all 1001 films.
    const QByteArray all = fileBytes(site.filePath(QStringLiteral("data/index.js")));
    QVERIFY2(all.contains("\"firsts\":[\"Фильм 00000\",\"Фильм 01000\"]"), all);
    QVERIFY(fileBytes(site.filePath(QStringLiteral("data/l1.js")))
                .startsWith("CINODEX.list(1,[[\"Фильм 01000\",1]]);"));
    const QByteArray genre = fileBytes(site.filePath(QStringLiteral("data/g0.js")));
    // A genre file holds its films' positions as a run of letters from A–P and a–p; the capture is
    // handed to decodeGaps.
    const QRegularExpression gaps(QStringLiteral("^CINODEX.genre\\(0,\"([A-Pa-p]*)\"\\);\n$"));
    const auto match = gaps.match(QString::fromLatin1(genre));
    QVERIFY2(match.hasMatch(), genre);
    // In the unfiltered export genre 0 is драма, the genre of film 0. Its positions in title order
    // are 0, 3, ..., 999.
    const std::vector<std::int32_t> positions = site::decodeGaps(match.captured(1).toLatin1());
    QCOMPARE(positions.size(), size_t{334});
    QCOMPARE(positions.back(), 999);
}

void TestSite::failureKeepsTheOldSite_data() {
    QTest::addColumn<bool>("oldSite");
    QTest::newRow("over an old site") << true;
    QTest::newRow("new folder") << false;
}

// A failure in the middle of the writing (here a picture reader that gives up on something
// other than a bad picture) leaves the target as it was and nothing beside it.
void TestSite::failureKeepsTheOldSite() {
    // With true, a complete site and a user's file already exist and must survive; with false, no
    // site folder may appear at all.
    QFETCH(bool, oldSite);
    Catalogue catalogue(kFilms);
    catalogue.addBitmap(QStringLiteral("tree"), picture(qRgb(0, 128, 0)));
    QMap<QString, QByteArray> before;
    if (oldSite) {
        site::exportSite(catalogue.folder(), catalogue.site());
        // A file the export never wrote, to show that a failure does not touch it either.
        writeFile(catalogue.site() + QStringLiteral("/NOTES.txt"), "the user's notes");
        before = snapshot(catalogue.site());
        // A changed source picture forces the export to call readPicture again, which is where the
        // failure is injected.
        catalogue.addBitmap(QStringLiteral("tree"), picture(qRgb(0, 0, 255), 50, 20));
    }
    site::SiteOptions options;
    options.title = QStringLiteral("Новый");
    // A std::runtime_error is not a bad-picture report, so it must abort the export rather than be
    // listed in unreadablePictures.
    options.readPicture = [](const QString&) -> QImage { throw std::runtime_error("disk gone"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             site::exportSite(catalogue.folder(), catalogue.site(), options));
    // In the new-folder case `before` is empty, and so is a snapshot of a folder that does not
    // exist.
    QCOMPARE(snapshot(catalogue.site()), before);
    QCOMPARE(catalogue.besideSite(), oldSite ? QStringList{QStringLiteral("site")} : QStringList());
}

void TestSite::refusesToReplaceOtherFolders_data() {
    QTest::addColumn<bool>("file");
    QTest::newRow("a file") << true;
    QTest::newRow("a folder of other files") << false;
}

void TestSite::refusesToReplaceOtherFolders() {
    QFETCH(bool, file);
    Catalogue catalogue(kFilms);
    const QString out = QFileInfo(catalogue.site()).path();
    // Either a plain file sits where the site folder would go, or the site folder exists holding
    // only a file of the user's and no manifest.
    QDir().mkpath(file ? out : catalogue.site());
    writeFile(file ? catalogue.site() : catalogue.site() + QStringLiteral("/notes.txt"), "keep me");
    // The snapshot covers "out", so it catches anything written beside the target as well as
    // inside it.
    const auto before = snapshot(out);
    try {
        site::exportSite(catalogue.folder(), catalogue.site());
        QFAIL("replaced what was there");
    } catch (const platform::Error& error) {
        // The refusal must name the target path.
        QVERIFY2(error.message().contains(catalogue.site()), qPrintable(error.message()));
    }
    QCOMPARE(snapshot(out), before);
    // Exactly the one file set up above, so the comparison cannot pass on an empty tree.
    QCOMPARE(before.size(), 1);
}

void TestSite::reusesUnchangedPictures() {
    Catalogue catalogue(kFilms);
    catalogue.addBitmap(QStringLiteral("hedgehog"), picture(qRgb(200, 10, 10)));
    catalogue.addBitmap(QStringLiteral("tree"), picture(qRgb(0, 128, 0)));
    int reads = 0;
    site::SiteOptions options;
    // Counts every source picture the export opens.
    options.readPicture = [&reads](const QString& path) {
        ++reads;
        return QImage(path);
    };
    QCOMPARE(site::exportSite(catalogue.folder(), catalogue.site(), options).picturesConverted, 2);
    // One read per distinct source picture.
    QCOMPARE(reads, 2);
    const QString thumbnail = catalogue.site() + QStringLiteral("/pictures/tree.t.jpg");
    const QByteArray firstThumbnail = fileBytes(thumbnail);

    site::SiteReport again = site::exportSite(catalogue.folder(), catalogue.site(), options);
    // Unchanged sources are reused without calling readPicture.
    QCOMPARE(reads, 2);
    QCOMPARE(again.picturesConverted, 0);
    QCOMPARE(again.picturesReused, 2);
    // A reused thumbnail keeps its exact bytes.
    QCOMPARE(fileBytes(thumbnail), firstThumbnail);
    // A copied picture keeps its size in the list, read from the copy.
    QVERIFY(fileBytes(catalogue.site() + QStringLiteral("/data/l0.js"))
                .contains("[\"Елка\",1,\"tree\",40,30]"));

    // A changed source is converted again: a different size here.
    catalogue.addBitmap(QStringLiteral("tree"), picture(qRgb(0, 0, 255), 50, 20));
    // Only tree has changed: it is read and converted again, while hedgehog is reused.
    again = site::exportSite(catalogue.folder(), catalogue.site(), options);
    QCOMPARE(reads, 3);
    QCOMPARE(again.picturesConverted, 1);
    QCOMPARE(again.picturesReused, 1);
    // 50 x 20 fits the box, so it is kept at its own size.
    QCOMPARE(QImage(catalogue.site() + QStringLiteral("/pictures/tree.jpg")).size(), QSize(50, 20));
    QVERIFY(fileBytes(catalogue.site() + QStringLiteral("/data/l0.js"))
                .contains("[\"Елка\",1,\"tree\",50,20]"));
    QCOMPARE(catalogue.besideSite(), QStringList{QStringLiteral("site")});
}

void TestSite::replacesOnlyItsOwnFiles_data() {
    QTest::addColumn<bool>("earlierManifest");
    QTest::newRow("manifest listing the files") << false;
    QTest::newRow("manifest of a site written before it listed them") << true;
}

// The site written again replaces the files the last export wrote, and only those: the user's
// notes, a CNAME, a .git folder and a file the user put among the data stay as they were. A
// data file that the site no longer needs goes.
void TestSite::replacesOnlyItsOwnFiles() {
    QFETCH(bool, earlierManifest);
    Catalogue catalogue(kFilms);
    // This first export writes the manifest that lists its files.
    site::exportSite(catalogue.folder(), catalogue.site());
    const QDir site(catalogue.site());
    // Named like a list chunk but beyond the chunks a four-film site needs.
    writeFile(site.filePath(QStringLiteral("data/l7.js")), "a list file no longer needed");
    if (earlierManifest) {
        // A manifest with no "files" list: even then the leftover l7.js must go.
        writeFile(site.filePath(QStringLiteral("cinodex-site.json")),
                  R"({"format": 1, "pictures": {}})");
    } else {
        // The last export did not write l7.js: it is the user's now.
        QFile::rename(site.filePath(QStringLiteral("data/l7.js")),
                      site.filePath(QStringLiteral("data/mine.js")));
    }
    // An empty folder that snapshots do not see; checked separately after the export.
    QVERIFY(site.mkpath(QStringLiteral(".git/objects")));
    writeFile(site.filePath(QStringLiteral(".git/HEAD")), "ref: refs/heads/main\n");
    writeFile(site.filePath(QStringLiteral("CNAME")), "films.example\n");
    writeFile(site.filePath(QStringLiteral("NOTES.txt")), "the user's notes");
    const auto before = snapshot(catalogue.site());

    site::SiteOptions options;
    options.title = QStringLiteral("Другой заголовок");
    QCOMPARE(site::exportSite(catalogue.folder(), catalogue.site(), options).films, 4);
    const auto after = snapshot(catalogue.site());
    // Each user file keeps its exact content across the export.
    for (const QString kept : {".git/HEAD", "CNAME", "NOTES.txt"}) {
        QCOMPARE(after.value(kept), before.value(kept));
    }
    QVERIFY(site.exists(QStringLiteral(".git/objects")));
    QCOMPARE(site.exists(QStringLiteral("data/l7.js")), false);
    // mine.js exists only in the renamed case, and there it must survive.
    QCOMPARE(site.exists(QStringLiteral("data/mine.js")), !earlierManifest);
    QVERIFY(fileBytes(site.filePath(QStringLiteral("index.html"))).contains("Другой заголовок"));
    // Temporary entries the export may create inside the site must all be gone afterwards.
    QCOMPARE(site.entryList({QStringLiteral(".cinodex-site-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
    QCOMPARE(catalogue.besideSite(), QStringList{QStringLiteral("site")});
}

// A manifest changed by hand cannot take the export out of its folder: a name with "..", or a
// path through a link to another folder, is never moved or removed.
void TestSite::neverLeavesTheTargetFolder() {
    Catalogue catalogue(kFilms);
    site::exportSite(catalogue.folder(), catalogue.site());
    const QString outside = QFileInfo(catalogue.site()).path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(outside));
    writeFile(outside + QStringLiteral("/keep.txt"), "not the site's");
    writeFile(QFileInfo(catalogue.site()).path() + QStringLiteral("/beside.txt"), "nor this");
    // A link inside the site that points outside it.
    QVERIFY(QFile::link(outside, catalogue.site() + QStringLiteral("/linked")));
    const QString manifestFile = catalogue.site() + QStringLiteral("/cinodex-site.json");
    QJsonObject manifest = QJsonDocument::fromJson(fileBytes(manifestFile)).object();
    QJsonArray files = manifest.value(QStringLiteral("files")).toArray();
    // One path escapes through the parent, one through the link, one is absolute. None of them may
    // be touched.
    for (const char* name : {"../beside.txt", "linked/keep.txt", "/etc/hostname"}) {
        files.append(QString::fromLatin1(name));
    }
    manifest.insert(QStringLiteral("files"), files);
    writeFile(manifestFile, QJsonDocument(manifest).toJson());
    // The export must still succeed despite the hand-edited entries.
    site::exportSite(catalogue.folder(), catalogue.site());
    QCOMPARE(fileBytes(outside + QStringLiteral("/keep.txt")), QByteArray("not the site's"));
    QCOMPARE(fileBytes(QFileInfo(catalogue.site()).path() + QStringLiteral("/beside.txt")),
             QByteArray("nor this"));
    // The link itself is not removed either.
    QVERIFY(QFileInfo(catalogue.site() + QStringLiteral("/linked")).isSymLink());
}

// A file of the user's where the new site would put one of its own (the manifest does not list
// it) is not replaced: the export stops and changes nothing.
void TestSite::refusesToReplaceAForeignFile() {
    Catalogue catalogue(kFilms);
    site::exportSite(catalogue.folder(), catalogue.site());
    const QString manifestFile = catalogue.site() + QStringLiteral("/cinodex-site.json");
    QJsonObject manifest = QJsonDocument::fromJson(fileBytes(manifestFile)).object();
    QStringList files = manifest.value(QStringLiteral("files")).toVariant().toStringList();
    // removeOne returns true only if site.css was listed, confirming the manifest named it.
    QVERIFY(files.removeOne(QStringLiteral("site.css")));
    manifest.insert(QStringLiteral("files"), QJsonArray::fromStringList(files));
    writeFile(manifestFile, QJsonDocument(manifest).toJson());
    // site.css now belongs to the user: the manifest no longer claims it.
    writeFile(catalogue.site() + QStringLiteral("/site.css"), "the user's own style");
    const auto before = snapshot(catalogue.site());
    try {
        site::exportSite(catalogue.folder(), catalogue.site());
        QFAIL("a file of the user's was replaced");
    } catch (const platform::Error& error) {
        // The error names the conflicting file.
        QVERIFY2(error.message().contains(QStringLiteral("site.css")), qPrintable(error.message()));
    }
    QCOMPARE(snapshot(catalogue.site()), before);
    QCOMPARE(catalogue.besideSite(), QStringList{QStringLiteral("site")});
}

void TestSite::listsUnreadablePictures() {
    Catalogue catalogue(kFilms);
    catalogue.addBitmap(QStringLiteral("tree"), picture(qRgb(0, 128, 0)));
    // Starts like a bitmap but is not one, so reading it fails as a bad picture rather than
    // aborting the export.
    writeFile(catalogue.bitmap(QStringLiteral("hedgehog")), "BM not a bitmap at all");
    const site::SiteReport report = site::exportSite(catalogue.folder(), catalogue.site());
    QCOMPARE(report.films, 4);
    // Only tree converts.
    QCOMPARE(report.picturesConverted, 1);
    QCOMPARE(report.unreadablePictures.size(), 1); // once, though two films show it
    QCOMPARE(report.unreadablePictures.first().file, catalogue.bitmap(QStringLiteral("hedgehog")));
    QVERIFY(!report.unreadablePictures.first().reason.isEmpty());
    const QByteArray list = fileBytes(catalogue.site() + QStringLiteral("/data/l0.js"));
    // Films whose picture could not be read are listed without picture fields.
    QVERIFY2(!list.contains("hedgehog") && list.contains("\"tree\""), list);
    QVERIFY(!QFile::exists(catalogue.site() + QStringLiteral("/pictures/hedgehog.jpg")));
}

void TestSite::stringLiterals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("literal");
    QTest::newRow("plain") << QStringLiteral("Малыш") << QStringLiteral("\"Малыш\"").toUtf8();
    QTest::newRow("quotes") << QStringLiteral("a\"b\\c") << QByteArray(R"("a\"b\\c")");
    QTest::newRow("lines") << QStringLiteral("a\nb\r\tc")
                           << QByteArray(R"("a\u000ab\u000d\u0009c")");
    // U+2028 and U+2029 are escaped as well.
    QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029")
                                << QByteArray(R"("a\u2028b\u2029")");
    QTest::newRow("markup stays text")
        << QStringLiteral("</script><b>") << QByteArray(R"("</script><b>")");
}

void TestSite::stringLiterals() {
    QFETCH(QString, text);
    QFETCH(QByteArray, literal);
    // The byte form written into the data files.
    QCOMPARE(site::stringLiteral(text), literal);
}

// Each row must survive encodeGaps and then decodeGaps unchanged.
void TestSite::positionGaps_data() {
    QTest::addColumn<std::vector<std::int32_t>>("positions");
    QTest::addColumn<QByteArray>("text");
    // No positions encode as empty text.
    QTest::newRow("none") << std::vector<std::int32_t>{} << QByteArray();
    // The positions 0, 1, 2 encode as one letter each.
    QTest::newRow("first and next") << std::vector<std::int32_t>{0, 1, 2} << QByteArray("bbb");
    QTest::newRow("wide gaps") << std::vector<std::int32_t>{15, 16, 1000016}
                               << QByteArray("BabPECEa");
}

void TestSite::positionGaps() {
    QFETCH(std::vector<std::int32_t>, positions);
    QFETCH(QByteArray, text);
    QCOMPARE(site::encodeGaps(positions), text);
    // Decoding the expected text must give back the positions exactly.
    QCOMPARE(site::decodeGaps(text), positions);
}

// Runs the tests under a QCoreApplication, since no window is needed; QImage loads and saves
// without one.
QTEST_GUILESS_MAIN(TestSite)
#include "test_site.moc"
