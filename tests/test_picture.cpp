// Reading bitmap files: every bit count and compression drawn pixel for pixel, and damaged,
// cut-short, oversized and huge files refused with the one message, read only as far as needed.

#include "platform/core/Error.h"
#include "platform/picture/PictureImport.h"
#include "platform/services/Picture.h"
#include "support/Permissions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kNotValid = QStringLiteral("Bitmap image is not valid");

// Colours every format below holds exactly (channels of 0 or 255, so 5- and 6-bit masks too).
const QList<QRgb> kColours = {qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(255, 0, 0),
                              qRgb(0, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 255, 0),
                              qRgb(0, 255, 255), qRgb(255, 0, 255)};

// A small picture with an odd width, so rows need padding and 4-bit pixels share bytes; runs of
// one colour and single pixels, for the run-length encodings. `colours` limits the palette.
QImage pattern(int colours, int width = 7, int height = 3) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int index = x < 3 ? y % colours : (x * 5 + y * 3) % colours;
            image.setPixel(x, y, kColours.at(index));
        }
    }
    return image;
}

void put16(QByteArray& bytes, quint16 value) {
    bytes.append(static_cast<char>(value & 0xFF)).append(static_cast<char>(value >> 8));
}
void put32(QByteArray& bytes, quint32 value) {
    put16(bytes, static_cast<quint16>(value & 0xFFFF));
    put16(bytes, static_cast<quint16>(value >> 16));
}
void set32(QByteArray& bytes, int at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

// How a test bitmap is written.
struct Format {
    int bitCount = 24;
    quint32 compression = 0; // 0 none, 1 8-bit runs, 2 4-bit runs, 3 bit masks
    int headerSize = 40;
    bool topDown = false;
    std::array<quint32, 3> masks{}; // red, green, blue, for compression 3
};

int paletteIndex(QRgb colour) {
    return static_cast<int>(kColours.indexOf(colour));
}

QByteArray packedRow(const QImage& image, int y, const Format& format) {
    QByteArray row;
    const int bits = format.bitCount;
    if (bits <= 8) {
        row.fill(0, (image.width() * bits + 7) / 8);
        for (int x = 0; x < image.width(); ++x) {
            const int bit = x * bits;
            row[bit / 8] = static_cast<char>(row[bit / 8] | paletteIndex(image.pixel(x, y))
                                                                << (8 - bits - bit % 8));
        }
    } else {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (bits == 24) {
                row.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
                continue;
            }
            // Each channel (0 or 255) fills its mask.
            const std::array<quint32, 3> masks =
                format.compression == 3 ? format.masks
                : bits == 16            ? std::array<quint32, 3>{0x7C00, 0x03E0, 0x001F}
                                        : std::array<quint32, 3>{0xFF0000, 0xFF00, 0xFF};
            const quint32 value =
                (qRed(c) ? masks[0] : 0) | (qGreen(c) ? masks[1] : 0) | (qBlue(c) ? masks[2] : 0);
            bits == 16 ? put16(row, static_cast<quint16>(value)) : put32(row, value);
        }
    }
    while (row.size() % 4 != 0) {
        row.append('\0');
    }
    return row;
}

// Runs of equal pixels, an end-of-line mark per row, the end-of-bitmap mark.
QByteArray runLengthRows(const QImage& image, bool fourBits) {
    QByteArray data;
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width();) {
            int run = 1;
            while (x + run < image.width() && image.pixel(x + run, y) == image.pixel(x, y)) {
                ++run;
            }
            const int index = paletteIndex(image.pixel(x, y));
            data.append(char(run)).append(char(fourBits ? index << 4 | index : index));
            x += run;
        }
        data.append('\0').append('\0');
    }
    return data.append('\0').append('\1');
}

QByteArray bitmapFile(const QImage& image, const Format& format, int paletteSize = 0) {
    QByteArray pixels;
    if (format.compression == 1 || format.compression == 2) {
        pixels = runLengthRows(image, format.compression == 2);
    } else {
        for (int row = 0; row < image.height(); ++row) {
            pixels += packedRow(image, format.topDown ? row : image.height() - 1 - row, format);
        }
    }
    const bool core = format.headerSize == 12;
    QByteArray header;
    put32(header, static_cast<quint32>(format.headerSize));
    if (core) {
        put16(header, static_cast<quint16>(image.width()));
        put16(header, static_cast<quint16>(image.height()));
    } else {
        put32(header, static_cast<quint32>(image.width()));
        put32(header, static_cast<quint32>(format.topDown ? -image.height() : image.height()));
    }
    put16(header, 1);
    put16(header, static_cast<quint16>(format.bitCount));
    if (!core) {
        put32(header, format.compression);
        put32(header, static_cast<quint32>(pixels.size()));
        put32(header, 2835);
        put32(header, 2835);
        put32(header, static_cast<quint32>(paletteSize));
        put32(header, 0);
        for (const quint32 mask : format.masks) {
            if (header.size() < format.headerSize) {
                put32(header, mask);
            }
        }
        header.append(QByteArray(format.headerSize - header.size(), '\0'));
    }
    if (format.headerSize == 40 && format.compression == 3) {
        for (const quint32 mask : format.masks) {
            put32(header, mask);
        }
    }
    if (format.bitCount <= 8) {
        const int entries = paletteSize ? paletteSize : 1 << format.bitCount;
        for (int i = 0; i < entries; ++i) {
            const QRgb c = i < kColours.size() ? kColours.at(i) : qRgb(9, 9, 9);
            header.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            if (!core) {
                header.append('\0');
            }
        }
    }
    QByteArray file("BM");
    put32(file, static_cast<quint32>(14 + header.size() + pixels.size()));
    put32(file, 0);
    put32(file, static_cast<quint32>(14 + header.size()));
    return file + header + pixels;
}

// A plain 24-bit bitmap of the pattern, with its parts at known places: headers 0..54, pixels
// from 54, rows of 24 bytes (7 pixels, 3 padding bytes).
QByteArray plainBitmap() {
    return bitmapFile(pattern(8), Format{});
}

QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes, QString path = {}) {
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("picture.bmp"));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

// What reading the file gives: the image, or the message it was refused with and whether that
// said there was no file to read at all.
struct Outcome {
    QImage image;
    QString error;
    bool unreadable = false;
};

Outcome readFile(const QString& path) {
    try {
        return {platform::readBitmap(path), {}};
    } catch (const platform::UnreadablePicture& error) {
        return {{}, error.message(), true};
    } catch (const platform::Error& error) {
        return {{}, error.message()};
    }
}

QByteArray withHeaderField(QByteArray bytes, int at, quint32 value) {
    set32(bytes, at, value);
    return bytes;
}

// A run-length bitmap with its pixel data replaced, and the header's data size with it.
QByteArray withRunLengthData(QByteArray bytes, const QByteArray& data) {
    const int pixels = qFromLittleEndian<qint32>(bytes.constData() + 10);
    bytes.replace(pixels, bytes.size() - pixels, data);
    set32(bytes, 34, static_cast<quint32>(data.size()));
    return bytes;
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void validBitmapsAreDrawnExactly_data();
    void validBitmapsAreDrawnExactly();
    void damagedBitmapsAreRefused_data();
    void damagedBitmapsAreRefused();
    void runLengthSkipsTakeTheFirstColour();
    void noPlainReadableFileIsNotValid_data();
    void noPlainReadableFileIsNotValid();
    void hugeSparseFileIsReadOnlyAsFarAsThePictureNeeds();
    void hugeDeclaredSizeOnHugeSparseFileIsRefused();
    void sideLimitIsExact_data();
    void sideLimitIsExact();
    void unreadableFileNamesTheFile();
    void importedPicturesBecomeBitmapsTheWindowShows_data();
    void importedPicturesBecomeBitmapsTheWindowShows();
    void importRefusesWhatItCannotDecode_data();
    void importRefusesWhatItCannotDecode();

private:
    QTemporaryDir dir_;
};

void TestPicture::validBitmapsAreDrawnExactly_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");
    const auto add = [](const char* name, const Format& format, int colours, int paletteSize = 0) {
        const QImage image = pattern(colours);
        QTest::newRow(name) << bitmapFile(image, format, paletteSize) << image;
    };
    add("1 bit", {.bitCount = 1}, 2);
    add("4 bits", {.bitCount = 4}, 8);
    add("8 bits", {.bitCount = 8}, 8);
    add("8 bits, short palette", {.bitCount = 8}, 8, 8);
    add("16 bits, 5-5-5", {.bitCount = 16}, 8);
    add("16 bits, 5-6-5 masks",
        {.bitCount = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}}, 8);
    add("24 bits", {}, 8);
    add("24 bits, top-down", {.topDown = true}, 8);
    add("32 bits", {.bitCount = 32}, 8);
    add("32 bits, masks in another order",
        {.bitCount = 32, .compression = 3, .masks = {0x000000FF, 0x0000FF00, 0x00FF0000}}, 8);
    add("32 bits, masks in a version 5 header",
        {.bitCount = 32,
         .compression = 3,
         .headerSize = 124,
         .masks = {0xFF00, 0xFF0000, 0xFF000000}},
        8);
    add("8-bit runs", {.bitCount = 8, .compression = 1}, 8);
    add("4-bit runs", {.bitCount = 4, .compression = 2}, 8);
    add("oldest header, 8 bits", {.bitCount = 8, .headerSize = 12}, 8);
    add("oldest header, 24 bits", {.headerSize = 12}, 8);
    add("version 4 header, 24 bits", {.headerSize = 108}, 8);
}

void TestPicture::validBitmapsAreDrawnExactly() {
    QFETCH(QByteArray, file);
    QFETCH(QImage, expected);
    const Outcome outcome = readFile(writeTemp(dir_, file));
    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.image.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            QVERIFY2(outcome.image.pixel(x, y) == expected.pixel(x, y),
                     qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(outcome.image.pixel(x, y), 8, 16)
                                    .arg(expected.pixel(x, y), 8, 16)));
        }
    }
}

void TestPicture::damagedBitmapsAreRefused_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray plain = plainBitmap(); // 54 + 3 * 24 bytes
    QTest::newRow("not a bitmap") << QByteArray("A film's picture, they said.\n");
    QTest::newRow("only the signature") << QByteArray("BM");
    for (const int length : {10, 20, 40, 54, 54 + 24, 54 + 3 * 24 - 1}) {
        QTest::addRow("cut at %d bytes", length) << plain.left(length);
    }
    // Three pixels a row, two rows: run-length data written out by hand.
    const QByteArray rle = bitmapFile(pattern(8, 3, 2), {.bitCount = 8, .compression = 1});
    const auto runs = [&rle](const char* data, int length) {
        return withRunLengthData(rle, QByteArray(data, length));
    };
    QTest::newRow("runs cut before their end") << rle.left(rle.size() - 3);
    QTest::newRow("runs longer than their stated size")
        << withHeaderField(runs("\3\1\0\0\3\2\0\0\0\1", 10), 34, 6);
    QTest::newRow("runs without their end") << runs("\3\1\0\0\3\2", 6);
    QTest::newRow("run past the row's end") << runs("\4\1\0\0\3\2\0\0\0\1", 10);
    QTest::newRow("pixels one by one past the row's end")
        << runs("\0\4\1\2\3\4\0\0\3\2\0\0\0\1", 14);
    QTest::newRow("move past the last row") << runs("\3\1\0\0\0\2\0\5\3\2\0\1", 12);
    QTest::newRow("move past the row's end") << runs("\0\2\4\0\3\2\0\0\0\1", 10);
    QTest::newRow("run data size beyond the file")
        << withHeaderField(rle, 34, static_cast<quint32>(rle.size()));
    QTest::newRow("runs on a top-down bitmap")
        << withHeaderField(rle, 22, static_cast<quint32>(-2));
    QTest::newRow("header of 124 bytes in a shorter file")
        << withHeaderField(plain, 14, 124).left(100);
    QTest::newRow("header of 4 GiB") << withHeaderField(plain, 14, 0xFFFFFFFF);
    QTest::newRow("header of an unknown size") << withHeaderField(plain, 14, 44);
    QTest::newRow("pixels beyond the end") << withHeaderField(plain, 10, 0x7FFFFFFF);
    QTest::newRow("pixels inside the headers") << withHeaderField(plain, 10, 20);
    QTest::newRow("height beyond the data") << withHeaderField(plain, 22, 4);
    QTest::newRow("width beyond the data") << withHeaderField(plain, 18, 9);
    QTest::newRow("huge width and height")
        << withHeaderField(withHeaderField(plain, 18, 100000), 22, 100000);
    QTest::newRow("negative width") << withHeaderField(plain, 18, static_cast<quint32>(-7));
    QTest::newRow("zero height") << withHeaderField(plain, 22, 0);
    QTest::newRow("height of the lowest integer") << withHeaderField(plain, 22, 0x80000000);
    QTest::newRow("two planes") << withHeaderField(plain, 26, 2 | 24 << 16);
    QTest::newRow("bit count 7") << withHeaderField(plain, 26, 1 | 7 << 16);
    QTest::newRow("unknown compression") << withHeaderField(plain, 30, 4);
    QTest::newRow("8-bit runs on 24 bits") << withHeaderField(plain, 30, 1);
    QTest::newRow("masks on 24 bits") << withHeaderField(plain, 30, 3);
    const QByteArray eightBits = bitmapFile(pattern(8), {.bitCount = 8}, 8);
    QTest::newRow("palette larger than the bit count allows")
        << withHeaderField(eightBits, 46, 257);
    QTest::newRow("palette over the pixels") << withHeaderField(eightBits, 46, 200);
    const QByteArray masks = bitmapFile(
        pattern(8), {.bitCount = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}});
    QTest::newRow("mask with a gap") << withHeaderField(masks, 54, 0xF0F000);
    QTest::newRow("empty mask") << withHeaderField(masks, 58, 0);
}

void TestPicture::damagedBitmapsAreRefused() {
    QFETCH(QByteArray, file);
    const Outcome outcome = readFile(writeTemp(dir_, file));
    QCOMPARE(outcome.error, kNotValid);
    QVERIFY(outcome.image.isNull());
    QVERIFY(!outcome.unreadable); // the window shows the error box for these
}

// Moves and an early end leave pixels undrawn; they show the palette's first colour, never
// whatever the memory held.
void TestPicture::runLengthSkipsTakeTheFirstColour() {
    const QImage image = pattern(8);
    // The bottom row: two pixels of colour 2, a move of three right and one up, end of bitmap.
    const QByteArray file = withRunLengthData(bitmapFile(image, {.bitCount = 8, .compression = 1}),
                                              QByteArray("\2\2\0\2\3\1\0\1", 8));

    const Outcome outcome = readFile(writeTemp(dir_, file));

    QCOMPARE(outcome.error, QString());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = y == 2 && x < 2 ? kColours.at(2) : kColours.at(0);
            QCOMPARE(outcome.image.pixel(x, y), expected);
        }
    }
}

// A name that holds no bitmap to read is refused as a damaged file is: the window shows the
// same box for all of them, and `check` flags them alike.
void TestPicture::noPlainReadableFileIsNotValid_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty file") << "empty";
    QTest::newRow("folder") << "folder";
#ifdef Q_OS_UNIX
    QTest::newRow("pipe") << "fifo";
    QTest::newRow("link to a device") << "device link";
    QTest::newRow("file that may not be read") << "unreadable";
#endif
}

void TestPicture::noPlainReadableFileIsNotValid() {
    QFETCH(QString, kind);
    const QString path = dir_.filePath(kind + QStringLiteral(".bmp"));
    if (kind == "empty") {
        writeTemp(dir_, {}, path);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
#ifdef Q_OS_UNIX
    if (kind == "fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    } else if (kind == "device link") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == "unreadable") {
        writeTemp(dir_, plainBitmap(), path);
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }
#endif
    const testsupport::PermissionsApply permissions;
    if (testsupport::PermissionsApply::bypassed()) {
        QSKIP("File permissions do not bind this process");
    }

    const Outcome outcome = readFile(path);
    QCOMPARE(outcome.error, kNotValid);
    // The window takes exactly these for "no picture", where a damaged bitmap is an error.
    QVERIFY(outcome.unreadable);
    try {
        platform::loadBitmap(path);
        QFAIL("loaded");
    } catch (const platform::UnreadablePicture& error) {
        QCOMPARE(error.message(), kNotValid);
    }
}

// A picture followed by 2 GiB of nothing (a sparse file, no disk taken): the picture its header
// declares, at once. Reading the whole file would take seconds and gigabytes.
void TestPicture::hugeSparseFileIsReadOnlyAsFarAsThePictureNeeds() {
    const QString path = writeTemp(dir_, plainBitmap());
    QFile file(path);
    QVERIFY(file.resize(qint64(2) << 30));

    const Outcome outcome = readFile(path);

    QCOMPARE(outcome.error, QString());
    QCOMPARE(outcome.image, pattern(8));
}

// 2 GiB holds the pixels of a 16,385 x 16,385 picture at 32 bits; the size is refused from the
// header alone.
void TestPicture::hugeDeclaredSizeOnHugeSparseFileIsRefused() {
    QByteArray header = bitmapFile(pattern(8), {.bitCount = 32}).left(54);
    set32(header, 18, 16385);
    set32(header, 22, 16385);
    const QString path = writeTemp(dir_, header);
    QFile file(path);
    QVERIFY(file.resize(qint64(2) << 30));

    QCOMPARE(readFile(path).error, kNotValid);
}

// One row of the largest width is read; one pixel more is refused, though the file holds it.
void TestPicture::sideLimitIsExact_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("valid");
    QTest::newRow("16384 wide") << 16384 << 1 << true;
    QTest::newRow("16385 wide") << 16385 << 1 << false;
    QTest::newRow("16384 high") << 1 << 16384 << true;
    QTest::newRow("16385 high") << 1 << 16385 << false;
}

void TestPicture::sideLimitIsExact() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, valid);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kColours.at(5));
    const Outcome outcome = readFile(writeTemp(dir_, bitmapFile(image, {})));
    QCOMPARE(outcome.error, valid ? QString() : kNotValid);
    if (valid) {
        QCOMPARE(outcome.image, image);
    }
}

void TestPicture::unreadableFileNamesTheFile() {
    const QString path = dir_.filePath(QStringLiteral("missing.bmp"));
    const Outcome outcome = readFile(path);
    QVERIFY2(outcome.error.startsWith(QStringLiteral("Cannot open file \"%1\"").arg(path)),
             qPrintable(outcome.error));
    QVERIFY(outcome.unreadable);
}

// A picture for import, decoded and written as a 24-bit bitmap, reads back through the window's
// own reader pixel for pixel; transparent parts come out white, half-transparent ones between.
void TestPicture::importedPicturesBecomeBitmapsTheWindowShows_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("PNG") << QByteArray("PNG") << false;
    QTest::newRow("PNG with transparency") << QByteArray("PNG") << true;
    QTest::newRow("BMP") << QByteArray("BMP") << false;
}

void TestPicture::importedPicturesBecomeBitmapsTheWindowShows() {
    QFETCH(QByteArray, format);
    QFETCH(bool, transparent);
    // An odd width: the bitmap's rows are padded to four bytes.
    QImage source(5, 3, QImage::Format_ARGB32);
    source.fill(qRgb(10, 120, 200));
    if (transparent) {
        source.setPixel(0, 0, qRgba(0, 0, 0, 0));
        source.setPixel(1, 0, qRgba(255, 0, 0, 128));
    }
    const QString input = dir_.filePath(QStringLiteral("source.") + format.toLower());
    QVERIFY(source.save(input, format.constData()));
    const QString output = dir_.filePath(QStringLiteral("imported.bmp"));

    const QImage decoded = platform::decodePicture(input);
    platform::WholeFileWriter out(output);
    platform::writeBitmap24(decoded, out);
    out.commit();

    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(qFromLittleEndian<quint16>(written.read(30).constData() + 28), quint16(24));
    const QImage shown = platform::readBitmap(output);
    QCOMPARE(shown.size(), source.size());
    QCOMPARE(shown.pixel(4, 2), qRgb(10, 120, 200));
    if (transparent) {
        QCOMPARE(shown.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(shown.pixel(1, 0), qRgb(255, 127, 127));
    } else {
        QCOMPARE(shown.pixel(0, 0), qRgb(10, 120, 200));
    }
}

void TestPicture::importRefusesWhatItCannotDecode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text") << QByteArray("not a picture at all\n")
                          << "not a JPEG, PNG or BMP picture";
    // A bitmap header that declares one pixel more than the window could show.
    QByteArray huge = bitmapFile(pattern(8), {.bitCount = 24}).left(54);
    set32(huge, 18, 16385);
    QTest::newRow("wider than the window shows")
        << huge << "the picture is larger than 16384 pixels a side";
    // A cover whose link leads nowhere is missing, not a picture of a strange kind.
    QTest::newRow("no such file") << QByteArray() << "No such file or directory";
}

void TestPicture::importRefusesWhatItCannotDecode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path =
        bytes.isEmpty() ? dir_.filePath(QStringLiteral("missing.png")) : writeTemp(dir_, bytes);
    QCOMPARE(platform::pictureHeaderProblem(path), reason);
    try {
        platform::decodePicture(path);
        QFAIL("decoded");
    } catch (const platform::Error& error) {
        QCOMPARE(error.message(), reason);
    }
}

QTEST_MAIN(TestPicture)
#include "test_picture.moc"
