// cinodex-catalogue export to a zipped video collection (.tc): what the import reads back from it
// is the catalogue it came from, and the zip itself holds what the collection manager expects.
// Tellico itself opening such a file is tests/tellico/tc-in-tellico.sh; the zip writer under
// it is tested here directly too.

#include "CatalogueToolHarness.h"
#include "formats/ZipReader.h"
#include "formats/ZipWriter.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace tooltest;

class CollectionExportTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void importGivesBackTheCatalogue_data();
    void importGivesBackTheCatalogue();
    void zipHoldsTheCollection();
    void targetsAndNames_data();
    void targetsAndNames();
    void refusedFilmsLeaveNoFile_data();
    void refusedFilmsLeaveNoFile();
    void fullDiskKeepsTheOldFile();
    void zipWriterManyEntries();

private:
    QString trickyCatalogue();
};

namespace {

// A picture whose every pixel differs, so that a lossy or shifted copy shows.
QImage patterned(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y,
                qRgb((x * 37 + seed) % 256, (y * 59 + seed * 3) % 256, (x * y + seed * 7) % 256));
        }
    }
    return image;
}

// Films that carry what a collection file must escape or keep: Cyrillic with Ё, quotes,
// ampersands and markup, CR LF and bare LF line breaks, an empty description, several genres
// and genres that must stay one, a title at the field's full width, pictures (two films share
// one) and films without one (no media name, a media name with no file).
const QByteArray kFilms =
    "title,genre,media,description\r\n"
    "\"Ёжик в тумане\",\"Мультфильм; Драма\",hedgehog,\"Ёжик идёт к Медвежонку.\r\n"
    "Вторая строка & <b>не разметка</b> \"\"кавычки\"\" 'апострофы'\"\r\n"
    "\"Tom & Jerry's \"\"Quotes\"\"\",Comedy,tom,\"Line one\nLine two\n\n  indented\"\r\n"
    "Без описания,Драма;Комедия,hedgehog,\r\n"
    "\"Жанры с пробелами\",\"Драма;  Комедия;\",,Текст\r\n"
    "\"Пустые жанры\",\"; ; Драма\",,\r\n"
    "\"" +
    QByteArray(100, 'W') + "\",,nofile,\"]]> and &amp; stay text\"\r\n";

struct ExportedFilm {
    QString genre;
    QString description;
    QImage picture; // null when the film has none
    bool operator==(const ExportedFilm&) const = default;
};

// Each film of a catalogue by title, read through the tool's own JSON export.
QMap<QString, ExportedFilm> filmsOf(const QString& catalogue, const QString& jsonPath) {
    QMap<QString, ExportedFilm> films;
    const Run run = runTool({"export", "--catalogue", catalogue, jsonPath});
    if (run.exitCode != 0) {
        qWarning().noquote() << run.err;
        return films;
    }
    const QJsonArray array = QJsonDocument::fromJson(readFile(jsonPath))
                                 .object()
                                 .value(QStringLiteral("films"))
                                 .toArray();
    for (const QJsonValue& value : array) {
        const QJsonObject film = value.toObject();
        const QString picture = film.value(QStringLiteral("picture")).toString();
        films.insert(film.value(QStringLiteral("title")).toString(),
                     {film.value(QStringLiteral("genre")).toString(),
                      film.value(QStringLiteral("description")).toString(),
                      picture.isEmpty()
                          ? QImage()
                          : QImage(QFileInfo(jsonPath).dir().absoluteFilePath(picture))
                                .convertToFormat(QImage::Format_RGB32)});
    }
    return films;
}

QByteArray entryOf(const QString& zipPath, const QString& name) {
    ZipReader zip(zipPath);
    ZipReader::Entry entry(zip, name, std::int64_t{1} << 30, name);
    QByteArray bytes;
    for (QByteArray piece = entry.read(1 << 16); !piece.isEmpty(); piece = entry.read(1 << 16)) {
        bytes += piece;
    }
    return bytes;
}

} // namespace

void CollectionExportTest::init() {
    QVERIFY(renewFolder());
}

// A catalogue with the films above and their pictures in its media folder.
QString CollectionExportTest::trickyCatalogue() {
    const QString catalogue = catalogueWith(QStringLiteral("c"), kFilms);
    QDir().mkpath(catalogue + QStringLiteral("/img"));
    patterned(31, 17, 1).save(catalogue + QStringLiteral("/img/hedgehog.bmp"), "BMP");
    patterned(8, 40, 2).save(catalogue + QStringLiteral("/img/tom.bmp"), "BMP");
    return catalogue;
}

void CollectionExportTest::importGivesBackTheCatalogue_data() {
    QTest::addColumn<QStringList>("exportArguments");
    QTest::newRow("by extension") << QStringList{"export", "--catalogue", "@C", "@OUT/films.tc"};
    QTest::newRow("--format tellico, another name")
        << QStringList{"export", "--catalogue", "@C", "--format", "tellico", "@OUT/films.zip"};
    QTest::newRow("standard output")
        << QStringList{"export", "--catalogue", "@C", "--format", "tc", "-"};
}

// Every title, genre, description and picture comes back as it was; the films without a
// picture come back without one.
void CollectionExportTest::importGivesBackTheCatalogue() {
    QFETCH(QStringList, exportArguments);
    const QString catalogue = trickyCatalogue();
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    for (QString& argument : exportArguments) {
        argument.replace(QStringLiteral("@C"), catalogue)
            .replace(QStringLiteral("@OUT"), path(QStringLiteral("out")));
    }
    QString written = exportArguments.constLast();
    if (written == QLatin1String("-")) {
        // The zip is binary: the tool's standard output taken as bytes.
        QProcess process;
        process.start(QStringLiteral(CINODEX_CATALOGUE_TOOL), exportArguments);
        QVERIFY(process.waitForFinished(60000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        written = path(QStringLiteral("out/stdout.tc"));
        writeFile(written, process.readAllStandardOutput());
    } else {
        const Run exported = runTool(exportArguments);
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    }
    const Run imported = runTool({"import", "--new", path(QStringLiteral("back")), written});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.out + imported.err));
    QVERIFY2(!imported.out.contains(QStringLiteral("not imported")), qPrintable(imported.out));

    const auto before = filmsOf(catalogue, path(QStringLiteral("before.json")));
    const auto after = filmsOf(path(QStringLiteral("back")), path(QStringLiteral("after.json")));
    QCOMPARE(before.size(), 6);
    QCOMPARE(after.keys(), before.keys());
    for (const QString& title : before.keys()) {
        QCOMPARE(after.value(title).genre, before.value(title).genre);
        QCOMPARE(after.value(title).description, before.value(title).description);
        QCOMPARE(after.value(title).picture.isNull(), before.value(title).picture.isNull());
        QVERIFY2(after.value(title).picture == before.value(title).picture, qPrintable(title));
    }
    QVERIFY(!before.value(QStringLiteral("Ёжик в тумане")).picture.isNull());
    QVERIFY(before.value(QString(100, QLatin1Char('W'))).picture.isNull());
}

// The zip's own contents, as the collection manager's file format description has them: its
// XML names a video collection with the default fields, each genre apart, and covers by the id
// that is their file name under images/; a picture two films share is stored once.
void CollectionExportTest::zipHoldsTheCollection() {
    const QString catalogue = trickyCatalogue();
    const QString tc = path(QStringLiteral("films.tc"));
    QCOMPARE(runTool({"export", "--catalogue", catalogue, tc}).exitCode, 0);
    const QString xml = QString::fromUtf8(entryOf(tc, QStringLiteral("tellico.xml")));
    QVERIFY2(xml.contains(QStringLiteral("<tellico xmlns=\"http://periapsis.org/tellico/\" "
                                         "syntaxVersion=\"11\">")),
             qPrintable(xml));
    QVERIFY(xml.contains(QStringLiteral("type=\"3\"")));
    QVERIFY(xml.contains(QStringLiteral("<field name=\"_default\"/>")));
    QVERIFY(xml.contains(QStringLiteral("<genre>Мультфильм</genre>\n    <genre>Драма</genre>")));
    // A CR LF survives XML's line-end normalisation only as a character reference.
    QVERIFY(xml.contains(QStringLiteral("Медвежонку.&#13;\nВторая строка &amp; &lt;b&gt;")));

    static const QRegularExpression coverTag(QStringLiteral("<cover>([^<]*)</cover>"));
    QStringList covers;
    for (auto match = coverTag.globalMatch(xml); match.hasNext();) {
        covers << match.next().captured(1);
    }
    QCOMPARE(covers.size(), 3);             // hedgehog twice, tom once
    QCOMPARE(covers.removeDuplicates(), 1); // the shared picture under one id
    for (const QString& id : covers) {
        const QByteArray png = entryOf(tc, QStringLiteral("images/") + id);
        QCOMPARE(id, QString::fromLatin1(
                         QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex() + ".png"));
        QVERIFY(png.startsWith("\x89PNG"));
        QVERIFY2(xml.contains(QStringLiteral("<image format=\"PNG\" id=\"%1\"").arg(id)),
                 qPrintable(id));
    }
}

void CollectionExportTest::targetsAndNames_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // A collection is read from plain XML too, but a target named .xml is not a zip.
    QTest::newRow(".xml is not chosen") << QStringList{"export", "--catalogue", "@C", "@OUT/f.xml"}
                                        << 2 << "Unknown format \"xml\"";
    QTest::newRow(".TC in capitals")
        << QStringList{"export", "--catalogue", "@C", "@OUT/f.TC"} << 0 << "exported 6 films";
    QTest::newRow("import --format tellico")
        << QStringList{"import", "--new", "@OUT/again", "--format", "tellico", "@OUT/films.tc"} << 0
        << "imported 6 films";
    QTest::newRow("in Russian") << QStringList{"export",   "--catalogue", "@C",
                                               "--format", "tellico",     "@OUT/r.tc"}
                                << 0 << "экспортировано: 6";
}

void CollectionExportTest::targetsAndNames() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString catalogue = trickyCatalogue();
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QCOMPARE(runTool({"export", "--catalogue", catalogue, path(QStringLiteral("out/films.tc"))})
                 .exitCode,
             0);
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("@C"), catalogue)
            .replace(QStringLiteral("@OUT"), path(QStringLiteral("out")));
    }
    const bool russian = QString::fromLatin1(QTest::currentDataTag()).contains("Russian");
    const Run run =
        runTool(arguments, russian ? QStringLiteral("ru_RU.UTF-8") : QStringLiteral("C"));
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    QVERIFY2((run.out + run.err).contains(message), qPrintable(run.out + run.err));
}

void CollectionExportTest::refusedFilmsLeaveNoFile_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("reason");
    QTest::newRow("undecodable picture")
        << QString() << "\"Tom & Jerry's \"Quotes\"\": its picture";
    QTest::newRow("control character in a description")
        << "UPDATE Films SET Info = 'bell' || char(7) WHERE Name = 'Без описания'"
        << "\"Без описания\": description holds a character a collection file cannot carry "
           "(U+0007)";
    QTest::newRow("control character in a title")
        << "UPDATE Films SET Name = 'Esc' || char(27) || 'ape' WHERE Name = 'Без описания'"
        << "title holds a character a collection file cannot carry (U+001B)";
    QTest::newRow("U+FFFF in a genre")
        << "UPDATE Films SET Ganre = 'a' || char(65535) WHERE Name = 'Без описания'"
        << "genre holds a character a collection file cannot carry (U+FFFF)";
}

// A film the collection cannot carry stops the export with its reason, exit 1, and neither the
// target nor a temporary file is left; an earlier file of that name stays as it was.
void CollectionExportTest::refusedFilmsLeaveNoFile() {
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    const QString catalogue = trickyCatalogue();
    if (sql.isEmpty()) {
        writeFile(catalogue + QStringLiteral("/img/tom.bmp"), "BM not a bitmap at all");
    } else {
        execSql(catalogue, sql);
    }
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    writeFile(path(QStringLiteral("out/old.tc")), "an earlier export");
    for (const QString& name : {QStringLiteral("new.tc"), QStringLiteral("old.tc")}) {
        const Run run = runTool({"export", "--catalogue", catalogue, path("out/" + name)});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("nothing was exported")), qPrintable(run.err));
    }
    QCOMPARE(filesIn(path(QStringLiteral("out"))), QStringList{QStringLiteral("old.tc")});
    QCOMPARE(readFile(path(QStringLiteral("out/old.tc"))), QByteArray("an earlier export"));
}

// The disk fills while the covers go into the zip: the system's reason, exit 1, the old file as
// it was and nothing else on the disk.
void CollectionExportTest::fullDiskKeepsTheOldFile() {
#ifdef Q_OS_UNIX
    if (geteuid() != 0) {
        QSKIP("mounting a small file system needs root");
    }
#else
    QSKIP("a small file system is mounted on Unix only");
#endif
    constexpr int kDiskBytes = 64 * 1024;
    const QString catalogue = catalogueWith(QStringLiteral("c"), "title,media\nNoise,noise\n");
    QVERIFY(QDir().mkpath(catalogue + QStringLiteral("/img")));
    // Noise does not compress: its PNG alone is larger than the disk.
    QImage noise(200, 200, QImage::Format_RGB32);
    QRandomGenerator random(20261214);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
        }
    }
    QVERIFY(noise.save(catalogue + QStringLiteral("/img/noise.bmp"), "BMP"));
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    if (QProcess::execute(
            QStringLiteral("mount"),
            {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(kDiskBytes), "tmpfs", disk}) != 0) {
        QSKIP("no small file system can be mounted here (a container without the right)");
    }
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    writeFile(disk + QStringLiteral("/films.tc"), "the old export");

    const Run run =
        runTool({"export", "--catalogue", catalogue, disk + QStringLiteral("/films.tc")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("No space left on device")), qPrintable(run.err));
    QCOMPARE(readFile(disk + QStringLiteral("/films.tc")), QByteArray("the old export"));
    QCOMPARE(filesIn(disk), QStringList{QStringLiteral("films.tc")});
}

// More entries than the classic end record can count: the writer adds the ZIP64 records, and
// libzip (the import's reader) finds every entry, stored and deflated, with its checksum.
void CollectionExportTest::zipWriterManyEntries() {
    constexpr int kEntries = 70000;
    QTemporaryFile file;
    QVERIFY(file.open());
    {
        ZipWriter zip(file);
        for (int i = 0; i < kEntries; ++i) {
            zip.add(QStringLiteral("e/%1").arg(i), QByteArray::number(i),
                    ZipWriter::Method::Stored);
        }
        const QByteArray text = QByteArray("Ёжик & co\n").repeated(5000);
        zip.add(QStringLiteral("папка/текст.txt"), text, ZipWriter::Method::Deflated);
        zip.finish();
    }
    file.close();
    QCOMPARE(entryOf(file.fileName(), QStringLiteral("e/0")), QByteArray("0"));
    QCOMPARE(entryOf(file.fileName(), QStringLiteral("e/69999")), QByteArray("69999"));
    QCOMPARE(entryOf(file.fileName(), QStringLiteral("папка/текст.txt")),
             QByteArray("Ёжик & co\n").repeated(5000));
    QVERIFY(QFileInfo(file.fileName()).size() < 10'000'000);
}

QTEST_GUILESS_MAIN(CollectionExportTest)
#include "test_collection_export.moc"
