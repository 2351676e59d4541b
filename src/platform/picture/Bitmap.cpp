#include "platform/picture/Bitmap.h"

#include "platform/core/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <new>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr qint64 kFileHeaderSize = 14;
// Header versions by their size: the oldest (12 bytes, 16-bit sizes, 3-byte palette entries),
// the common one (40) and its later extensions (52, 56, 108, 124), which add masks and colour
// space data after the same first 40 bytes.
constexpr quint32 kCoreHeaderSize = 12;
constexpr quint32 kInfoHeaderSize = 40;
constexpr std::array<quint32, 6> kHeaderSizes = {12, 40, 52, 56, 108, 124};
// Where the masks stand in a header of 52 bytes or more.
constexpr int kMasksInHeader = 40;

enum Compression : quint32 { Uncompressed = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// Run-length data is read in pieces of this size, whatever its total.
constexpr qint64 kChunkSize = 64 * 1024;

[[noreturn]] void notValid() {
    throw Error(QStringLiteral("Bitmap image is not valid"));
}

[[noreturn]] void outOfMemory(const QString& path) {
    throw Error(notEnoughMemoryText(path));
}

quint16 u16(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint16>(static_cast<uchar>(bytes[at]) | static_cast<uchar>(bytes[at + 1])
                                                                    << 8);
}

quint32 u32(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint32>(u16(bytes, at)) | static_cast<quint32>(u16(bytes, at + 2)) << 16;
}

qint32 s32(const QByteArray& bytes, qsizetype at) {
    return static_cast<qint32>(u32(bytes, at));
}

// What the headers declare.
struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    quint32 compression = Uncompressed;
    quint32 imageSize = 0;          // bytes of pixel data, where the header says
    quint32 colorsUsed = 0;         // palette entries, 0 for all that the bit count allows
    qint64 paletteOffset = 0;       // where the palette starts
    int paletteEntrySize = 4;       // 3 in the oldest header
    qint64 pixelOffset = 0;         // where the pixel data starts
    std::array<quint32, 3> masks{}; // red, green, blue
};

// The file, read only where asked and never past its end.
class BitmapFile {
public:
    // A name that is there but holds no readable plain file (a folder, a pipe, a device, a
    // file this user may not read, an empty file) is no bitmap, just as a damaged one is not;
    // a pipe or a device is never read, which could wait forever or read without end.
    explicit BitmapFile(const QString& path) : file_(path) {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile()) {
            unreadable();
        }
        openPlainFile(path, info.exists());
        size_ = file_.size();
        if (size_ == 0) {
            unreadable();
        }
    }

    qint64 size() const { return size_; }

    QByteArray read(qint64 offset, qint64 length) {
        if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset ||
            !file_.seek(offset)) {
            notValid();
        }
        QByteArray bytes = file_.read(length);
        if (bytes.size() != length) {
            notValid();
        }
        return bytes;
    }

    void readInto(char* target, qint64 length) {
        if (file_.read(target, length) != length) {
            notValid();
        }
    }

    void seek(qint64 offset) {
        if (!file_.seek(offset)) {
            notValid();
        }
    }

private:
    QFile file_;
    qint64 size_ = 0;

    [[noreturn]] static void unreadable() {
        throw UnreadablePicture(QStringLiteral("Bitmap image is not valid"));
    }

    [[noreturn]] static void cannotOpen(const QString& path, const QString& reason) {
        throw UnreadablePicture(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }

#ifdef Q_OS_UNIX
    // Opened without waiting, and judged by what was opened: a pipe put in the file's place
    // after the check above would otherwise hold the opening until something writes into it.
    void openPlainFile(const QString& path, bool existed) {
        if (path.contains(QChar(u'\0'))) {
            cannotOpen(path, systemErrorText(ENOENT)); // the system would read a shorter name
        }
        const int handle =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0) {
            const int error = errno;
            if (existed) {
                unreadable();
            }
            cannotOpen(path, systemErrorText(error));
        }
        struct stat status {};
        if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) ||
            !file_.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(handle);
            unreadable();
        }
    }
#else
    void openPlainFile(const QString& path, bool existed) {
        if (!file_.open(QIODevice::ReadOnly)) {
            if (existed) {
                unreadable();
            }
            cannotOpen(path, file_.errorString());
        }
    }
#endif
};

// Run-length data, byte by byte, read from the file in chunks and never past the number of
// bytes it may take up.
class ByteStream {
public:
    ByteStream(BitmapFile& file, qint64 offset, qint64 budget) : file_(file), budget_(budget) {
        file_.seek(offset);
    }

    quint8 next() {
        if (at_ == chunk_.size()) {
            refill();
        }
        return static_cast<quint8>(chunk_[at_++]);
    }

private:
    BitmapFile& file_;
    qint64 budget_;
    QByteArray chunk_;
    qsizetype at_ = 0;

    void refill() {
        const qint64 length = std::min(budget_, kChunkSize);
        if (length <= 0) {
            notValid(); // the data ends before the picture does
        }
        chunk_.resize(length);
        file_.readInto(chunk_.data(), length);
        budget_ -= length;
        at_ = 0;
    }
};

bool isOneOf(quint32 value, const auto& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

Layout readCoreHeader(const QByteArray& header) {
    Layout layout;
    layout.width = u16(header, 4);
    layout.height = u16(header, 6);
    if (u16(header, 8) != 1) {
        notValid();
    }
    layout.bitCount = u16(header, 10);
    if (!isOneOf(static_cast<quint32>(layout.bitCount), std::array<quint32, 4>{1, 4, 8, 24})) {
        notValid();
    }
    layout.paletteEntrySize = 3;
    return layout;
}

Layout readInfoHeader(const QByteArray& header) {
    Layout layout;
    const qint64 width = s32(header, 4);
    const qint64 height = s32(header, 8);
    if (u16(header, 12) != 1 || width <= 0 || height == 0 || width > kMaxBitmapSide ||
        std::abs(height) > kMaxBitmapSide) {
        notValid();
    }
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(std::abs(height));
    layout.topDown = height < 0;
    layout.bitCount = u16(header, 14);
    layout.compression = u32(header, 16);
    layout.imageSize = u32(header, 20);
    layout.colorsUsed = u32(header, 32);
    if (header.size() > kMasksInHeader) {
        layout.masks = {u32(header, kMasksInHeader), u32(header, kMasksInHeader + 4),
                        u32(header, kMasksInHeader + 8)};
    }
    return layout;
}

bool isContiguous(quint32 mask) {
    return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

// The combinations of bit count and compression that make a picture; the masks of a bitmap
// without them are the fixed ones of its bit count.
void checkFormat(Layout& layout) {
    const int bits = layout.bitCount;
    switch (layout.compression) {
    case Uncompressed:
        if (!isOneOf(static_cast<quint32>(bits), std::array<quint32, 6>{1, 4, 8, 16, 24, 32})) {
            notValid();
        }
        layout.masks = bits == 16 ? std::array<quint32, 3>{0x7C00, 0x03E0, 0x001F}
                                  : std::array<quint32, 3>{0xFF0000, 0x00FF00, 0x0000FF};
        break;
    case Rle8:
    case Rle4:
        if (bits != (layout.compression == Rle8 ? 8 : 4) || layout.topDown) {
            notValid();
        }
        break;
    case BitFields:
        if ((bits != 16 && bits != 32) ||
            !std::all_of(layout.masks.begin(), layout.masks.end(), isContiguous) ||
            (bits == 16 && std::any_of(layout.masks.begin(), layout.masks.end(),
                                       [](quint32 mask) { return mask > 0xFFFF; }))) {
            notValid();
        }
        break;
    default:
        notValid();
    }
}

// The headers, checked against each other and against the file's size.
Layout readLayout(BitmapFile& file) {
    const QByteArray fileHeader = file.read(0, kFileHeaderSize + 4);
    if (!fileHeader.startsWith("BM")) {
        notValid();
    }
    const quint32 headerSize = u32(fileHeader, kFileHeaderSize);
    if (!isOneOf(headerSize, kHeaderSizes)) {
        notValid();
    }
    const QByteArray header = file.read(kFileHeaderSize, headerSize);
    Layout layout = headerSize == kCoreHeaderSize ? readCoreHeader(header) : readInfoHeader(header);
    if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxBitmapSide ||
        layout.height > kMaxBitmapSide) {
        notValid();
    }
    layout.paletteOffset = kFileHeaderSize + headerSize;
    if (headerSize == kInfoHeaderSize && layout.compression == BitFields) {
        const QByteArray masks = file.read(layout.paletteOffset, 12);
        layout.masks = {u32(masks, 0), u32(masks, 4), u32(masks, 8)};
        layout.paletteOffset += 12;
    }
    checkFormat(layout);
    if (layout.bitCount <= 8 && layout.colorsUsed > (1U << layout.bitCount)) {
        notValid();
    }
    layout.pixelOffset = u32(fileHeader, 10);
    if (layout.pixelOffset < layout.paletteOffset || layout.pixelOffset > file.size()) {
        notValid(); // the pixels would overlap the headers, or lie beyond the file's end
    }
    return layout;
}

QList<QRgb> readPalette(BitmapFile& file, const Layout& layout) {
    if (layout.bitCount > 8) {
        return {};
    }
    const int entries =
        layout.colorsUsed != 0 ? static_cast<int>(layout.colorsUsed) : 1 << layout.bitCount;
    const qint64 length = qint64(entries) * layout.paletteEntrySize;
    if (layout.paletteOffset + length > layout.pixelOffset) {
        notValid(); // the palette would overlap the pixels
    }
    const QByteArray bytes = file.read(layout.paletteOffset, length);
    QList<QRgb> palette;
    palette.reserve(entries);
    for (qsizetype at = 0; at < length; at += layout.paletteEntrySize) {
        palette.append(qRgb(static_cast<uchar>(bytes[at + 2]), static_cast<uchar>(bytes[at + 1]),
                            static_cast<uchar>(bytes[at])));
    }
    return palette;
}

// One colour channel of a pixel, from the bits its mask selects to 0..255.
int channel(quint32 pixel, quint32 mask) {
    const quint32 bits = static_cast<quint32>(std::popcount(mask));
    const quint32 value = (pixel & mask) >> std::countr_zero(mask);
    if (bits >= 8) {
        return static_cast<int>(value >> (bits - 8));
    }
    const quint32 largest = (1U << bits) - 1;
    return static_cast<int>((value * 255 + largest / 2) / largest);
}

// A pixel index beyond the palette shows black rather than something undefined.
QRgb paletteColor(const QList<QRgb>& palette, int index) {
    return index < palette.size() ? palette.at(index) : qRgb(0, 0, 0);
}

// A 16- or 32-bit pixel through the masks.
QRgb maskedColor(quint32 pixel, const std::array<quint32, 3>& masks) {
    return qRgb(channel(pixel, masks[0]), channel(pixel, masks[1]), channel(pixel, masks[2]));
}

void convertRow(const uchar* row, QRgb* out, const Layout& layout, const QList<QRgb>& palette) {
    const int width = layout.width;
    switch (layout.bitCount) {
    case 1:
    case 4:
    case 8: {
        const int bits = layout.bitCount;
        const int valueMask = (1 << bits) - 1;
        for (int x = 0; x < width; ++x) {
            const int bitOffset = x * bits;
            const int index = (row[bitOffset / 8] >> (8 - bits - bitOffset % 8)) & valueMask;
            out[x] = paletteColor(palette, index);
        }
        break;
    }
    case 16:
        for (int x = 0; x < width; ++x) {
            out[x] = maskedColor(quint32(row[2 * x]) | quint32(row[2 * x + 1]) << 8, layout.masks);
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x) {
            out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        }
        break;
    default:
        for (int x = 0; x < width; ++x) {
            out[x] = maskedColor(qFromLittleEndian<quint32>(row + 4 * x), layout.masks);
        }
        break;
    }
}

int imageRow(const Layout& layout, int fileRow) {
    return layout.topDown ? fileRow : layout.height - 1 - fileRow;
}

void readUncompressed(BitmapFile& file, const Layout& layout, const QList<QRgb>& palette,
                      QImage& image) {
    const qint64 stride = (qint64(layout.width) * layout.bitCount + 31) / 32 * 4;
    if (layout.pixelOffset + stride * layout.height > file.size()) {
        notValid(); // the pixel data is cut short
    }
    file.seek(layout.pixelOffset);
    QByteArray row(stride, Qt::Uninitialized);
    for (int y = 0; y < layout.height; ++y) {
        file.readInto(row.data(), stride);
        convertRow(reinterpret_cast<const uchar*>(row.constData()),
                   reinterpret_cast<QRgb*>(image.scanLine(imageRow(layout, y))), layout, palette);
    }
}

// The most bytes a run-length encoding of the declared size takes: every pixel a run of its
// own (two bytes), an end-of-line mark per row and the end-of-bitmap mark.
qint64 largestRunLengthData(const Layout& layout) {
    return qint64(layout.height) * (2 * qint64(layout.width) + 2) + 2;
}

// Run-length data: pairs of a count and a pixel (or two 4-bit pixels), or a zero followed by an
// end of line (0), the end of the bitmap (1), a move right and up (2) or a number of pixels
// given one by one (3 and more, padded to an even number of bytes). Nothing may be drawn
// outside the picture, and the data must end where the bitmap says it does.
void readRunLength(BitmapFile& file, const Layout& layout, const QList<QRgb>& palette,
                   QImage& image) {
    const qint64 available = file.size() - layout.pixelOffset;
    if (available <= 0 || layout.imageSize > available) {
        notValid();
    }
    const qint64 budget = std::min(layout.imageSize != 0 ? qint64(layout.imageSize) : available,
                                   largestRunLengthData(layout));
    ByteStream data(file, layout.pixelOffset, budget);
    image.fill(paletteColor(palette, 0));
    const bool fourBits = layout.compression == Rle4;
    int x = 0;
    int y = 0;
    const auto put = [&](int index) {
        if (x >= layout.width || y >= layout.height) {
            notValid();
        }
        reinterpret_cast<QRgb*>(image.scanLine(imageRow(layout, y)))[x++] =
            paletteColor(palette, index);
    };
    while (y < layout.height) {
        const quint8 count = data.next();
        const quint8 value = data.next();
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                put(fourBits ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            x += data.next();
            y += data.next();
            if (x > layout.width || y > layout.height) {
                notValid();
            }
        } else {
            const int bytes = fourBits ? (value + 1) / 2 : value;
            quint8 packed = 0;
            for (int i = 0; i < value; ++i) {
                if (!fourBits) {
                    put(data.next());
                } else if (i % 2 == 0) {
                    packed = data.next();
                    put(packed >> 4);
                } else {
                    put(packed & 0x0F);
                }
            }
            if (bytes % 2 != 0) {
                data.next();
            }
        }
    }
}

QImage readPicture(BitmapFile& file, const QString& path) {
    const Layout layout = readLayout(file);
    const QList<QRgb> palette = readPalette(file, layout);
    QImage image(layout.width, layout.height, QImage::Format_RGB32);
    if (image.isNull()) {
        outOfMemory(path);
    }
    if (layout.compression == Rle8 || layout.compression == Rle4) {
        readRunLength(file, layout, palette, image);
    } else {
        readUncompressed(file, layout, palette, image);
    }
    return image;
}

} // namespace

QString notEnoughMemoryText(const QString& path) {
    return QStringLiteral("Not enough memory to show the picture \"%1\"").arg(path);
}

QImage readBitmap(const QString& path) {
    BitmapFile file(path);
    try {
        return readPicture(file, path);
    } catch (const std::bad_alloc&) {
        outOfMemory(path);
    }
}

} // namespace platform
