/*
 * Checks a JPEG, PNG or bitmap file from its header, decodes it, lays any transparency on white,
 * and writes the result as an uncompressed 24-bit bitmap. headerProblem is shared by
 * pictureHeaderProblem and decodePicture, so a file is judged the same way whether or not its
 * pixels are then read. writeBitmap24 calls onWhite first, then writes the headers from
 * bitmapHeaders, then the pixel rows from the bottom row up, all through the one writer.
 */
#include "platform/picture/PictureImport.h"

#include "platform/core/Error.h"
#include "platform/picture/Bitmap.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <array>
#include <cerrno>

namespace platform {

namespace {

constexpr std::array<const char*, 3> kImportFormats = {"jpeg", "png", "bmp"};
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kBitsPerPixel = 24;
// 2835 pixels a metre: 72 pixels an inch, what the program's pictures have always declared.
constexpr quint32 kPixelsPerMetre = 2835;

bool isImportFormat(const QByteArray& format) {
    for (const char* known : kImportFormats) {
        if (format == known) {
            return true;
        }
    }
    return false;
}

void putU16(QByteArray& bytes, qsizetype at, quint16 value) {
    qToLittleEndian(value, bytes.data() + at);
}

void putU32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

// Fills a 14-byte file header and a 40-byte info header; fields not set stay zero, so compression
// is 0 (uncompressed) and no palette is declared. For example, width 3 with stride 12 and height 2
// gives 24 pixel bytes and a file size of 78.
QByteArray bitmapHeaders(int width, int height, qint64 stride) {
    QByteArray headers(kFileHeaderSize + kInfoHeaderSize, '\0');
    const qint64 pixelBytes = stride * height;
    headers[0] = 'B';
    headers[1] = 'M';
    putU32(headers, 2, static_cast<quint32>(kFileHeaderSize + kInfoHeaderSize + pixelBytes));
    putU32(headers, 10, kFileHeaderSize + kInfoHeaderSize);
    putU32(headers, 14, kInfoHeaderSize);
    putU32(headers, 18, static_cast<quint32>(width));
    putU32(headers, 22, static_cast<quint32>(height)); // rows from the bottom up
    putU16(headers, 26, 1);                            // planes
    putU16(headers, 28, kBitsPerPixel);
    putU32(headers, 34, static_cast<quint32>(pixelBytes));
    putU32(headers, 38, kPixelsPerMetre);
    putU32(headers, 42, kPixelsPerMetre);
    return headers;
}

} // namespace

namespace {

// The reader positioned on a picture that may be decoded, or the reason why not. A file that is
// not there is said to be missing: the reader itself only finds no format it knows.
QString headerProblem(QImageReader& reader, std::int64_t maxPixels) {
    if (!QFileInfo::exists(reader.fileName())) {
        return systemErrorText(ENOENT);
    }
    // reader.format() is what the reader detected from the file's content. A readable file in any
    // other format gets the fixed text; otherwise the reader's own error is returned.
    if (!isImportFormat(reader.format())) {
        return reader.canRead() || reader.error() == QImageReader::UnsupportedFormatError
                   ? QStringLiteral("not a JPEG, PNG or BMP picture")
                   : reader.errorString();
    }
    const QSize size = reader.size();
    if (size.width() > kMaxBitmapSide || size.height() > kMaxBitmapSide) {
        return QStringLiteral("the picture is larger than %1 pixels a side").arg(kMaxBitmapSide);
    }
    // A maxPixels of zero or less sets no limit. The product is taken in 64 bits to match
    // maxPixels.
    if (maxPixels > 0 && std::int64_t{size.width()} * size.height() > maxPixels) {
        return QStringLiteral("the picture has %1 x %2 pixels, more than %3")
            .arg(size.width())
            .arg(size.height())
            .arg(maxPixels);
    }
    return {};
}

} // namespace

QString pictureHeaderProblem(const QString& path, std::int64_t maxPixels) {
    QImageReader reader(path);
    return headerProblem(reader, maxPixels);
}

QImage decodePicture(const QString& path, std::int64_t maxPixels) {
    QImageReader reader(path);
    // Set before read() so the orientation the file records is applied to the decoded image.
    reader.setAutoTransform(true);
    if (const QString problem = headerProblem(reader, maxPixels); !problem.isEmpty()) {
        throw Error(problem);
    }
    QImage picture = reader.read();
    // A header can pass every check while the pixel data is damaged; the decoder's reason is
    // passed on as it stands.
    if (picture.isNull()) {
        throw Error(reader.errorString());
    }
    return picture;
}

QImage onWhite(const QImage& picture) {
    if (!picture.hasAlphaChannel()) {
        return picture.convertToFormat(QImage::Format_RGB32);
    }
    // Converted to non-premultiplied ARGB32 so each channel holds its straight value for the
    // blend.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(row[x]);
            const auto blend = [alpha](int channel) {
                // Rounds to the nearest value. Alpha 255 keeps the channel and alpha 0 gives 255
                // (white); channel 0 at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
                return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
            };
            row[x] = qRgb(blend(qRed(row[x])), blend(qGreen(row[x])), blend(qBlue(row[x])));
        }
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

void writeBitmap24(const QImage& picture, WholeFileWriter& out) {
    const QImage image = onWhite(picture);
    const int width = image.width();
    const int height = image.height();
    // Each row is padded to a multiple of 4 bytes: width 3 needs 9 bytes, so the stride is 12.
    const qint64 stride = (qint64(width) * 3 + 3) / 4 * 4;
    out.write(bitmapHeaders(width, height, stride));
    // Allocated once; only the first 3 * width bytes are overwritten, so the padding stays zero in
    // every row.
    QByteArray row(stride, '\0');
    // Bottom row first, as the positive height in the header declares.
    for (int y = height - 1; y >= 0; --y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // A bitmap stores each pixel as blue, green, red.
            row[3 * x] = static_cast<char>(qBlue(pixels[x]));
            row[3 * x + 1] = static_cast<char>(qGreen(pixels[x]));
            row[3 * x + 2] = static_cast<char>(qRed(pixels[x]));
        }
        out.write(row);
    }
}

} // namespace platform
