// Pictures brought in by cinodex-catalogue's import, shown by the program's main window: the
// import (JPEG and PNG covers converted to bitmaps) runs on a fixture catalogue, then the
// program's windows open on it.

#include "catalogue/Unit1.h"
#include "cli/Importer.h"
#include "formats/TableText.h"
#include "platform/engine/Table.h"
#include "support/CatalogueFixture.h"
#include "support/MainWindowControls.h"
#include "support/ProgramFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Encodes a solid 48 x 36 picture of one colour in the given format, in memory; the test later
// expects the main window to show exactly this size and samples its middle pixel, (24, 18).
QByteArray coverBytes(const QColor& colour, const char* format) {
    QImage image(48, 36, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Compares channel by channel with a tolerance under 8, because JPEG's lossy coding shifts a solid
// colour slightly; 200,40,40 read back as 197,43,38 still counts as near.
bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8 &&
           qAbs(a.blue() - b.blue()) < 8;
}

} // namespace

class ImportedPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void shownByTheMainWindow();
};

void ImportedPicturesTest::shownByTheMainWindow() {
    testsupport::CatalogueFixture fixture;
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    QTemporaryDir sources;
    QVERIFY(sources.isValid());
    const QColor jpegColour(200, 40, 40);
    const QColor pngColour(40, 40, 200);
    // Writes both covers into the sources folder under the names the CSV's picture column gives
    // for them.
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("a.jpg"), coverBytes(jpegColour, "JPEG")},
          std::pair{QStringLiteral("b.png"), coverBytes(pngColour, "PNG")}}) {
        QFile file(sources.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString csv = sources.filePath(QStringLiteral("films.csv"));
    QFile list(csv);
    QVERIFY(list.open(QIODevice::WriteOnly));
    // A header row and two films, each naming its cover file relative to the sources folder handed
    // to the import below.
    list.write("Название,Картинка\nАэлита,a.jpg\nБроненосец,b.png\n");
    list.close();

    // One source: the CSV, the folder its picture names are resolved in, and a factory that opens
    // the CSV as table text with default options.
    const ImportResult result = importFilms(
        fixture.baseFolder(),
        {{csv, sources.path(),
          [csv] { return std::make_unique<TableTextSource>(csv, csv, TableTextOptions()); }}},
        ImportOptions());
    // Both rows must be imported and both covers placed, or the windows below would show no
    // picture for them.
    QCOMPARE(result.imported, 2);
    QCOMPARE(result.mediaPlaced, 2);

    testsupport::ProgramWindows windows;
    const struct {
        QString title;
        QColor colour;
    } films[] = {{QStringLiteral("Аэлита"), jpegColour}, {QStringLiteral("Броненосец"), pngColour}};
    for (const auto& film : films) {
        // Moves to each film by title and checks that the current record really is that film
        // before reading the picture Image1 shows.
        Form1->Table1->findNearest(film.title);
        QCOMPARE(Form1->Table1->field(0)->asString(), film.title);
        const QImage shown = testsupport::mainWindowControls().Image1->pixmap().toImage();
        // An unchanged size shows the picture was not scaled; the middle pixel is compared
        // loosely, and on failure the message gives the colour actually seen.
        QCOMPARE(shown.size(), QSize(48, 36));
        QVERIFY2(near(shown.pixelColor(24, 18), film.colour),
                 qPrintable(shown.pixelColor(24, 18).name()));
    }
}

QTEST_MAIN(ImportedPicturesTest)
#include "test_imported_pictures.moc"
