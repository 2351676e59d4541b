// cinodex-catalogue importing collection files, the zipped form and its plain XML: what each
// film keeps of what the collector brought, and the bounds that hold for any input. The built
// program runs on temporary catalogues; results are read back from the catalogue file and the
// media folder. The collection files are written here by hand from the format's public
// description.

#include "CatalogueToolHarness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <zip.h>

namespace {

// The tool's result as a test sees it. The exit code stays -1 until a run fills it in. The output
// joins both streams so that a message can be found wherever the tool printed it.
struct Run {
    int exitCode = -1;
    QString output; // standard output and standard error
};

// Standard output comes first, then standard error. The tests only ask whether the output contains
// a message, so the order of the two does not matter.
Run runTool(const QStringList& arguments) {
    const tooltest::Run run = tooltest::runTool(arguments);
    return {run.exitCode, run.out + run.err};
}

using tooltest::readFile;
using tooltest::writeFile;

// Every record as "title|genre|media|description|key ok" in row order, then the write
// generation, so that a catalogue left alone compares equal.
QStringList catalogueState(const QString& folder) {
    // refusesWithNothingWritten keeps the generation line, so any write shows even if it leaves
    // the rows equal. importsWhatCollectorsBring drops it with removeLast, because a successful
    // import does write.
    return tooltest::rowsOf(folder)
           << QStringLiteral("generation %1").arg(tooltest::writeGeneration(folder));
}

// A 2 x 1 PNG: a transparent pixel, then an opaque black one.
QByteArray transparentPng() {
    // ARGB32 keeps the alpha channel, so the PNG really holds a transparent pixel.
    // transparentCoverOnWhite later expects pixel (0,0) to be white and pixel (1,0) to be black in
    // the saved bitmap.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// init writes this file into each test's folder. Entry 3 links to it by a file URL, so importing
// that cover needs the Cyrillic letters and the space percent-decoded.
const QString kLinkedCover = QStringLiteral("обложка 1.png");

// A collection of four films as the collector writes it: several genres, year, directors and
// country; a film with comments and no plot; a cover only linked (a file:// link, percent-encoded,
// to a Cyrillic file name with a space); a film without a cover. `pictures` goes where the
// collector puts the pictures stored inside the XML, `more` into the first entry.
QByteArray collectionXml(const QString& folder, const QByteArray& pictures,
                         const QByteArray& more = {}) {
    // FullyEncoded percent-encodes the UTF-8 bytes of the path. For example, the space in the file
    // name becomes %20, so the tool must decode the link before opening the file.
    const QByteArray link = QUrl::fromLocalFile(folder + QLatin1Char('/') + kLinkedCover)
                                .toString(QUrl::FullyEncoded)
                                .toUtf8();
    // Entry 1's cover "t.png" must match an image id: inlinePictures gives it in the plain form,
    // and images/t.png gives it in the zipped form. type="3" is what the "not videos" form
    // changes. Entries 1 and 2 each carry a year, directors and a country, which gives the "2
    // films" counts that the default import reports as not imported.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE tellico PUBLIC \"-//Robby Stephenson/DTD Tellico V11.0//EN\" "
           "\"http://periapsis.org/tellico/dtd/v11/tellico.dtd\">\n"
           "<tellico xmlns=\"http://periapsis.org/tellico/\" syntaxVersion=\"11\">\n"
           " <collection title=\"Фильмы\" type=\"3\">\n"
           "  <fields><field name=\"_default\"/></fields>\n"
           "  <entry id=\"1\">\n"
           "   <title>Солярис</title>\n"
           "   <genres><genre>Фантастика</genre><genre>Драма</genre></genres>\n"
           "   <plot>Океан</plot>\n"
           "   <year>1972</year>\n"
           "   <directors><director>Тарковский</director></directors>\n"
           "   <nationalitys><nationality>СССР</nationality></nationalitys>\n"
           "   <cover>t.png</cover>\n" +
           more +
           "  </entry>\n"
           "  <entry id=\"2\">\n"
           "   <title>Только комментарии</title>\n"
           "   <genres><genre>Драма</genre></genres>\n"
           "   <comments>Комментарий</comments>\n"
           "   <year>1999</year>\n"
           "   <directors><director>Иванов</director><director>Петров</director></directors>\n"
           "   <nationalitys><nationality>СССР</nationality></nationalitys>\n"
           "  </entry>\n"
           "  <entry id=\"3\"><title>Ссылка</title><cover>" +
           link +
           "</cover></entry>\n"
           "  <entry id=\"4\"><title>Без обложки</title></entry>\n" +
           pictures +
           " </collection>\n"
           "</tellico>\n";
}

// The image id equals entry 1's cover name, and the base64 payload is the same PNG that the zipped
// form stores as a file.
QByteArray inlinePictures() {
    return "  <images><image format=\"PNG\" id=\"t.png\" width=\"2\" height=\"1\">" +
           transparentPng().toBase64() + "</image></images>\n";
}

// name is the entry's path inside the archive.
struct ZipEntry {
    const char* name;
    QByteArray bytes;
};

// zip_source_buffer with freep 0 does not copy or free the bytes, and libzip reads them at
// zip_close. So `entries` must stay alive until the archive is closed, which it does here, because
// the vector outlives the call. ZIP_FL_ENC_UTF_8 marks the entry names as UTF-8.
void writeZip(const QString& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    for (const ZipEntry& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.constData(),
                                                 static_cast<zip_uint64_t>(entry.bytes.size()), 0);
        QVERIFY(zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    QCOMPARE(zip_close(archive), 0);
}

// Writes little-endian, as zip headers store their sizes. For example, 1024 (0x400) becomes the
// bytes 00 04 00 00.
void putU32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Makes the zip's headers (the entry's own and the central directory's) declare another size for
// one entry: a forged zip.
void declareSize(const QString& path, const QByteArray& name, quint32 size) {
    // Only the uncompressed-size fields change; the compressed data and CRC are left as they are,
    // so the entry still inflates to its real length. Each header is found by its signature and
    // its name's offset: in a local header the name starts at 30 and the size is at 22; in a
    // central-directory header the name is at 46 and the size at 24.
    QByteArray bytes = readFile(path);
    int patched = 0;
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0;
         at = bytes.indexOf("PK\x03\x04", at + 4)) {
        if (bytes.mid(at + 30, name.size()) == name) {
            putU32(bytes, at + 22, size);
            ++patched;
        }
    }
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0;
         at = bytes.indexOf("PK\x01\x02", at + 4)) {
        if (bytes.mid(at + 46, name.size()) == name) {
            putU32(bytes, at + 24, size);
            ++patched;
        }
    }
    // There must be one local header and one central-directory header for the name. Any other
    // count means the forged archive is not the one intended.
    QCOMPARE(patched, 2);
    writeFile(path, bytes);
}

// The row the CSV import leaves: a title only, with empty genre, media and description. Every
// expected row list starts with it, which shows that importing appends and keeps what was there.
const QString kBefore = QStringLiteral("Было||||key ok");

} // namespace

class CollectionImportTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row, so every row gets a fresh folder that already holds the linked
    // cover.
    void init();

    void importsWhatCollectorsBring_data();
    void importsWhatCollectorsBring();
    void refusesWithNothingWritten_data();
    void refusesWithNothingWritten();
    void transparentCoverOnWhite_data();
    void transparentCoverOnWhite();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // The collection file of the given form, with its cover where that form keeps it.
    QString collection(const QString& form);
    // The catalogue folder lives inside the current temporary folder, so the data rows share
    // nothing with each other.
    QString catalogue();

    // Replaced by each init; resetting the pointer removes the previous folder with everything
    // written in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void CollectionImportTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    writeFile(path(kLinkedCover), transparentPng());
}

// A catalogue holding one film, imported from CSV.
QString CollectionImportTest::catalogue() {
    // A header line "title" and one film, so the catalogue starts with exactly kBefore.
    writeFile(path(QStringLiteral("before.csv")), "title\nБыло\n");
    const Run run = runTool({QStringLiteral("import"), QStringLiteral("--new"), path("c"),
                             path(QStringLiteral("before.csv"))});
    // An empty path signals a failed set-up; callers check for it before importing.
    return run.exitCode == 0 ? path("c") : QString();
}

// Each branch writes one file under a fixed name and returns its path. The form strings are the
// "form" values of the data rows, and an unknown form gives an empty path.
QString CollectionImportTest::collection(const QString& form) {
    const QString folder = dir_->path();
    if (form == QLatin1String("xml")) {
        writeFile(path("videos.xml"), collectionXml(folder, inlinePictures()));
        return path("videos.xml");
    }
    // The XML carries no inline images here; the cover is the archive's images/t.png.
    if (form == QLatin1String("zip")) {
        writeZip(path("videos.tc"),
                 {{"tellico.xml", collectionXml(folder, {})}, {"images/t.png", transparentPng()}});
        return path("videos.tc");
    }
    // "--" may not appear inside an XML comment. Replacing it in 5000 dashes gives "- " 2500
    // times, still 5000 characters. mid(39) drops the 39-byte XML declaration line of
    // collectionXml, because a second declaration after the comment would not be well formed.
    if (form == QLatin1String("root after 4 KB")) {
        // Named as no known format: only its contents tell what it is.
        writeFile(path("videos.data"), "<?xml version=\"1.0\"?>\n<!-- " +
                                           QByteArray(5000, '-').replace("--", "- ") + " -->\n" +
                                           collectionXml(folder, inlinePictures()).mid(39));
        return path("videos.data");
    }
    // With five genres joined by "; " the field overflows its 50 characters, so the import must
    // stop after the fourth.
    if (form == QLatin1String("many genres")) {
        const QByteArray genres = "<genres><genre>Фантастика</genre><genre>Драма</genre>"
                                  "<genre>Приключения</genre><genre>Детектив</genre>"
                                  "<genre>Мелодрама</genre></genres>";
        QByteArray xml = collectionXml(folder, inlinePictures());
        xml.replace("<genres><genre>Фантастика</genre><genre>Драма</genre></genres>", genres);
        writeFile(path("videos.xml"), xml);
        return path("videos.xml");
    }
    // Gives entry 4 a cover that names no image, neither inline nor on disk.
    if (form == QLatin1String("missing cover")) {
        QByteArray xml = collectionXml(folder, inlinePictures());
        xml.replace("<title>Без обложки</title>",
                    "<title>Без обложки</title><cover>nowhere.png</cover>");
        writeFile(path("videos.xml"), xml);
        return path("videos.xml");
    }
    // 64 MiB plus one byte of zeros deflates to a small entry, so the limit must be checked
    // against what the entry unpacks to.
    if (form == QLatin1String("cover bomb")) {
        writeZip(path("videos.tc"), {{"tellico.xml", collectionXml(folder, {})},
                                     {"images/t.png", QByteArray((64 << 20) + 1, '\0')}});
        return path("videos.tc");
    }
    if (form == QLatin1String("covers beyond the zip's ratio")) {
        // Each cover within its own limit, both together far beyond ten times the zip's size.
        QByteArray xml = collectionXml(folder, {});
        xml.replace("<title>Без обложки</title>", "<title>Без обложки</title><cover>u.png</cover>");
        // 40 MiB each, below the 64 MiB per-cover limit, so only the total can trip the ratio
        // check.
        const QByteArray zeros(40 << 20, '\0');
        writeZip(path("videos.tc"),
                 {{"tellico.xml", xml}, {"images/t.png", zeros}, {"images/u.png", zeros}});
        return path("videos.tc");
    }
    // 100 KiB of zeros whose headers declare 1024 bytes, so the inflated data outgrows the
    // declared size.
    if (form == QLatin1String("forged cover size")) {
        writeZip(path("videos.tc"), {{"tellico.xml", collectionXml(folder, {})},
                                     {"images/t.png", QByteArray(100 << 10, '\0')}});
        declareSize(path("videos.tc"), "images/t.png", 1024);
        return path("videos.tc");
    }
    if (form == QLatin1String("XML beyond its limit")) {
        writeZip(path("videos.tc"), {{"tellico.xml", collectionXml(folder, {})}});
        // 300 << 20 is 314 572 800 bytes, which still fits the 32-bit size field. Only the
        // declared size is large; the real XML is small.
        declareSize(path("videos.tc"), "tellico.xml", 300u << 20);
        return path("videos.tc");
    }
    if (form == QLatin1String("huge text")) {
        // 9 MiB of text inside one element of entry 1, more than the 8 MiB that one text may have.
        writeFile(
            path("videos.xml"),
            collectionXml(folder, {}, "<comments>" + QByteArray(9 << 20, 'x') + "</comments>"));
        return path("videos.xml");
    }
    if (form == QLatin1String("huge document type")) {
        // Many small declarations, one token for the parser.
        QByteArray declarations;
        // The loop stops once the declarations pass 9 MiB. All of them go into one internal
        // DOCTYPE subset, which the parser reads as a single token.
        for (int i = 0; declarations.size() <= (9 << 20); ++i) {
            declarations += "<!ENTITY e" + QByteArray::number(i) + " \"value\">\n";
        }
        QByteArray xml = collectionXml(folder, {});
        xml.replace("tellico.dtd\">", "tellico.dtd\" [\n" + declarations + "]>");
        writeFile(path("videos.xml"), xml);
        return path("videos.xml");
    }
    if (form == QLatin1String("not well formed")) {
        // Dropping entry 1's closing tag leaves entry 2 opened inside it, so the parser reports a
        // tag mismatch when the elements close.
        writeFile(path("videos.xml"),
                  collectionXml(folder, {})
                      .replace("</entry>\n  <entry id=\"2\">", "\n  <entry id=\"2\">"));
        return path("videos.xml");
    }
    if (form == QLatin1String("not videos")) {
        // Only the collection type changes; everything else is a valid collection file.
        writeFile(path("videos.xml"),
                  collectionXml(folder, {}).replace("type=\"3\"", "type=\"2\""));
        return path("videos.xml");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

void CollectionImportTest::importsWhatCollectorsBring_data() {
    // Columns: the collection form, extra command-line options, the expected exit code, a text the
    // output must contain, and the expected catalogue rows without the generation line.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rows");

    // Entries 1 and 2 both have a year, directors and a country, so each skipped field counts 2
    // films.
    const QString listed =
        QStringLiteral("not imported: year (2 films), director (2 films), country (2 films)");
    // Each row is "title|genre|media|description|key ok" (see catalogueState). Entry 1's genres
    // are joined with "; " and its media name is its title, because it has a cover. Entry 2's
    // comments become the description when it has no plot. Entry 3 gets a media name from its
    // linked cover. Entry 4 has neither genre nor cover.
    const QStringList films = {
        kBefore,
        "Солярис|Фантастика; Драма|Солярис|Океан|key ok",
        "Только комментарии|Драма||Комментарий|key ok",
        "Ссылка||Ссылка||key ok",
        "Без обложки||||key ok",
    };
    QTest::newRow("plain XML, extra fields listed")
        << "xml" << QStringList() << 0 << listed << films;
    QTest::newRow("zip, extra fields listed") << "zip" << QStringList() << 0 << listed << films;
    QTest::newRow("root element after 4 KB")
        << "root after 4 KB" << QStringList() << 0 << listed << films;

    QStringList kept = films;
    // With --keep-extra the skipped fields are added after the description: a blank line, then one
    // labelled line each, all with CRLF breaks. Several directors are joined with ", ".
    kept[1] = "Солярис|Фантастика; Драма|Солярис|Океан\r\n\r\nГод: 1972\r\nРежиссёр: "
              "Тарковский\r\nСтрана: СССР|key ok";
    kept[2] = "Только комментарии|Драма||Комментарий\r\n\r\nГод: 1999\r\nРежиссёр: Иванов, "
              "Петров\r\nСтрана: СССР|key ok";
    QTest::newRow("--keep-extra") << "xml" << QStringList{"--keep-extra"} << 0 << "imported 4 films"
                                  << kept;

    QStringList first = films;
    // --first-genre keeps only the first genre in the collector's order.
    first[1] = "Солярис|Фантастика|Солярис|Океан|key ok";
    QTest::newRow("--first-genre") << "zip" << QStringList{"--first-genre"} << 0 << listed << first;

    // "Фантастика; Драма; Приключения; Детектив" is 41 characters; with "; Мелодрама" 52.
    QStringList fitting = films;
    // The fifth genre would make 52 characters against the field's 50, so it is left out and
    // reported as "genre (1 film)".
    fitting[1] = "Солярис|Фантастика; Драма; Приключения; Детектив|Солярис|Океан|key ok";
    QTest::newRow("genres beyond the field's 50 characters")
        << "many genres" << QStringList() << 0 << "genre (1 film)" << fitting;
    QStringList keptGenre = fitting;
    // With --keep-extra the genre that did not fit goes to the description as its own line, before
    // the other extra fields.
    keptGenre[1] = "Солярис|Фантастика; Драма; Приключения; Детектив|Солярис|Океан\r\n\r\nЖанр: "
                   "Мелодрама\r\nГод: 1972\r\nРежиссёр: Тарковский\r\nСтрана: СССР|key ok";
    keptGenre[2] = kept[2];
    QTest::newRow("genres beyond the field, kept")
        << "many genres" << QStringList{"--keep-extra"} << 0 << "imported 4 films" << keptGenre;

    // The film comes without the cover and without a media name; the cover is named.
    QTest::newRow("cover that is nowhere")
        << "missing cover" << QStringList() << 1
        << "the cover \"nowhere.png\" is not there; the film has no picture" << films;
}

void CollectionImportTest::importsWhatCollectorsBring() {
    QFETCH(QString, form);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);
    const QString folder = catalogue();
    QVERIFY(!folder.isEmpty());
    const QString source = collection(form);
    // Options go between the catalogue and the source, the same order for every row.
    const Run run =
        runTool(QStringList{"import", "--catalogue", folder} + options + QStringList{source});
    // On a failure the tool's output is printed, so the reason shows in the test log.
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.output));
    QVERIFY2(run.output.contains(message), qPrintable(run.output));
    QStringList state = catalogueState(folder);
    state.removeLast(); // the generation
    QCOMPARE(state, rows);
    // Covers are stored as BMP files named by title in the catalogue's img folder. Only entries 1
    // and 3 have covers, so exactly two files may exist, which also proves that the missing cover
    // wrote nothing.
    QVERIFY(QFile::exists(folder + QStringLiteral("/img/Солярис.bmp")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/img/Ссылка.bmp")));
    QCOMPARE(QDir(folder + QStringLiteral("/img")).entryList(QDir::Files).size(), 2);
}

// Each bound holds before a row is committed: the catalogue is as it was.
void CollectionImportTest::refusesWithNothingWritten_data() {
    // '@' in a message stands for the temporary folder, whose path differs on each run; the test
    // replaces it before searching.
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("message");
    QTest::newRow("a cover beyond 64 MiB")
        << "cover bomb"
        << "Cannot read images/t.png in the zip \"@/videos.tc\": it unpacks to 65 MiB, more than "
           "the 64 MiB a cover may have";
    QTest::newRow("covers beyond ten times the zip's size")
        << "covers beyond the zip's ratio"
        << "The covers in the zip \"@/videos.tc\" unpack to more than 10 times its own size";
    QTest::newRow("a cover inflating past its declared size")
        << "forged cover size"
        << "Cannot read images/t.png in the zip \"@/videos.tc\": it unpacks to more than the 1 KiB "
           "it declares";
    QTest::newRow("an XML declared beyond 256 MiB")
        << "XML beyond its limit"
        << "it unpacks to 300 MiB, more than the 256 MiB the XML may have";
    QTest::newRow("a text beyond 8 MiB")
        << "huge text"
        << "@/videos.xml: a text, comment or tag is longer than 8 MiB";
    QTest::newRow("a document type beyond 8 MiB")
        << "huge document type"
        << "@/videos.xml: a text, comment or tag is longer than 8 MiB";
    QTest::newRow("not well formed") << "not well formed"
                                     << "@/videos.xml:25:14: Opening and ending tag mismatch";
    QTest::newRow("not a collection of videos")
        << "not videos"
        << "a Tellico book collection: only film collections are read";
}

// Every refusal must exit with 1 and leave the rows, the write generation and the img folder
// exactly as the CSV import left them.
void CollectionImportTest::refusesWithNothingWritten() {
    QFETCH(QString, form);
    QFETCH(QString, message);
    const QString folder = catalogue();
    QVERIFY(!folder.isEmpty());
    // Taken after the catalogue exists, so the comparison covers only what the refused import
    // might have written.
    const QStringList before = catalogueState(folder);
    const Run run = runTool({"import", "--catalogue", folder, collection(form)});
    QVERIFY2(run.exitCode == 1, qPrintable(run.output));
    // replace works on the fetched copy, so the data table keeps its '@'.
    const QString expected = message.replace(QLatin1Char('@'), dir_->path());
    QVERIFY2(run.output.contains(expected), qPrintable(run.output));
    QCOMPARE(catalogueState(folder), before);
    // The CSV import adds no pictures, so any file here would have come from the refused import.
    QVERIFY(QDir(folder + QStringLiteral("/img")).entryList(QDir::Files).isEmpty());
}

void CollectionImportTest::transparentCoverOnWhite_data() {
    QTest::addColumn<QString>("form");
    // Both stored covers are checked: the inline one in the plain XML, and the archive's file in
    // the zipped form. Both forms also bring entry 3's linked cover.
    QTest::newRow("inside the XML") << "xml";
    QTest::newRow("inside the zip") << "zip";
}

// A transparent pixel becomes white, not black; the opaque black one stays black.
void CollectionImportTest::transparentCoverOnWhite() {
    QFETCH(QString, form);
    const QString folder = catalogue();
    const Run run = runTool({"import", "--catalogue", folder, collection(form)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // Entry 1's stored cover and entry 3's linked cover are the same PNG, so both bitmaps must
    // show the same two pixels.
    for (const QString& name : {QStringLiteral("Солярис"), QStringLiteral("Ссылка")}) {
        const QImage bitmap(folder + QStringLiteral("/img/") + name + QStringLiteral(".bmp"));
        QCOMPARE(bitmap.size(), QSize(2, 1));
        QCOMPARE(bitmap.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(bitmap.pixel(1, 0), qRgb(0, 0, 0));
    }
}

// A core application is enough, because the test creates no widgets; QImage decoding works without
// one.
QTEST_GUILESS_MAIN(CollectionImportTest)
#include "test_collection_import.moc"
