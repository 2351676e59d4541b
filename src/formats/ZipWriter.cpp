/*
 * Writes a zip archive strictly in order onto a device, so every entry's CRC and sizes must be
 * final before its local header is written. add() takes an entry from memory: it stores it as is,
 * or deflates it into a memory buffer through DeflateSpool and copies it through addPrepared().
 * addPrepared() copies already-packed bytes from a device. Each entry leaves a CentralRecord in
 * records_, holding its UTF-8 name, its Prepared description and the offset of its local header,
 * which is taken from written_. put() is the only writer and keeps written_ up to date. finish()
 * turns records_ into the central directory, adds the ZIP64 end records only when a count, size or
 * offset overflows, and finishes with the classic end record.
 */
#include "formats/ZipWriter.h"

#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <zlib.h>

#include <QBuffer>
#include <algorithm>
#include <limits>

namespace {

// Signatures of the local header, the central header and the classic end record.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentral = 0x06054b50;
// Signatures of the ZIP64 end record and of the locator that points to it.
constexpr std::uint32_t kZip64EndOfCentral = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// Entry names are UTF-8 (general purpose flag bit 11), so Cyrillic names read back as written.
constexpr std::uint16_t kUtf8Names = 0x0800;
// Version needed to extract: 20 for classic headers, 45 once ZIP64 fields are used.
constexpr std::uint16_t kVersionClassic = 20;
constexpr std::uint16_t kVersionZip64 = 45;
// Made on a Unix-like system, so that the external attributes carry a file mode.
constexpr std::uint16_t kMadeByUnix = 3 << 8;
// A regular file with mode rw-r--r--, in octal. It is written into the high 16 bits of the
// external attributes.
constexpr std::uint32_t kRegularFileMode = 0100644;
constexpr std::uint32_t kMost32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kMost16 = std::numeric_limits<std::uint16_t>::max();
// The piece size for CRC, copying and deflate buffers. It stays well within zlib's uInt lengths.
constexpr qint64 kCopyPiece = qint64{1} << 16;

// Little-endian fields, as every zip structure holds them.
class Fields {
public:
    Fields& u16(std::uint16_t value) {
        // Low byte first; for example, 0x0800 is written as 00 08.
        bytes_.append(static_cast<char>(value & 0xFF));
        bytes_.append(static_cast<char>(value >> 8));
        return *this;
    }
    Fields& u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value & 0xFFFF));
        return u16(static_cast<std::uint16_t>(value >> 16));
    }
    Fields& u64(std::uint64_t value) {
        u32(static_cast<std::uint32_t>(value & kMost32));
        return u32(static_cast<std::uint32_t>(value >> 32));
    }
    Fields& bytes(const QByteArray& value) {
        bytes_.append(value);
        return *this;
    }
    const QByteArray& data() const { return bytes_; }

private:
    QByteArray bytes_;
};

bool beyond32(std::uint64_t value) {
    // The test is >= rather than >, because 0xFFFFFFFF in a classic field is the marker for "see
    // the ZIP64 extra". A value equal to it must therefore also go into the extra.
    return value >= kMost32;
}

std::uint32_t clamped32(std::uint64_t value) {
    // An overflowing value becomes the 0xFFFFFFFF marker; its real value travels in the ZIP64
    // extra field instead.
    return beyond32(value) ? kMost32 : static_cast<std::uint32_t>(value);
}

// The ZIP64 extra field of a header: the 64-bit values whose classic fields overflowed, in the
// order the format fixes (unpacked size, packed size, header offset).
QByteArray zip64Extra(const std::vector<std::uint64_t>& values) {
    // With nothing overflowing there is no extra field at all, and the header's extra length is 0.
    if (values.empty()) {
        return {};
    }
    Fields extra;
    // The data length counts 8 bytes per value, so two values give 16. The header of the field
    // itself is not counted.
    extra.u16(kZip64ExtraId).u16(static_cast<std::uint16_t>(values.size() * 8));
    for (const std::uint64_t value : values) {
        extra.u64(value);
    }
    return extra.data();
}

} // namespace

// crc carries a running checksum, so calling with consecutive pieces gives the same result as one
// call over their concatenation. Pieces of at most 64 KiB keep the uInt cast from truncating.
std::uint32_t zipCrc32(QByteArrayView bytes, std::uint32_t crc) {
    // zlib takes lengths as uInt: a huge view goes through in pieces.
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto piece = static_cast<uInt>(std::min<qsizetype>(left, kCopyPiece));
        crc = static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(data), piece));
        data += piece;
        left -= piece;
    }
    return crc;
}

ZipWriter::ZipWriter(QIODevice& output, const QDateTime& modified) : output_(output) {
    // MS-DOS time: two-second steps from 1980 on.
    const QDate date = modified.date();
    const QTime time = modified.time();
    // Seven bits hold the years since 1980, so the year is clamped to 1980..2107. Five bits hold
    // the seconds halved, so 45 seconds is stored as 22 and reads back as 44.
    const int year = std::clamp(date.year(), 1980, 2107);
    dosDate_ = static_cast<std::uint16_t>(((year - 1980) << 9) | (date.month() << 5) | date.day());
    dosTime_ = static_cast<std::uint16_t>((time.hour() << 11) | (time.minute() << 5) |
                                          (time.second() / 2));
}

void ZipWriter::put(QByteArrayView bytes) {
    // A short write throws, and written_ counts only bytes that went out. It is the offset at
    // which the next header begins.
    if (output_.write(bytes.data(), bytes.size()) != bytes.size()) {
        throw platform::Error(output_.errorString());
    }
    written_ += static_cast<std::uint64_t>(bytes.size());
}

void ZipWriter::writeLocalHeader(const CentralRecord& record) {
    const Prepared& entry = record.entry;
    // If either size overflows, both local size fields become 0xFFFFFFFF and the extra carries
    // both sizes. The local header has no offset field, so none is added.
    const bool large = beyond32(entry.size) || beyond32(entry.compressedSize);
    const QByteArray extra = large ? zip64Extra({entry.size, entry.compressedSize}) : QByteArray();
    Fields header;
    header.u32(kLocalHeader)
        .u16(large ? kVersionZip64 : kVersionClassic)
        .u16(kUtf8Names)
        .u16(static_cast<std::uint16_t>(entry.method))
        .u16(dosTime_)
        .u16(dosDate_)
        .u32(entry.crc)
        .u32(large ? kMost32 : static_cast<std::uint32_t>(entry.compressedSize))
        .u32(large ? kMost32 : static_cast<std::uint32_t>(entry.size))
        .u16(static_cast<std::uint16_t>(record.name.size()))
        .u16(static_cast<std::uint16_t>(extra.size()))
        .bytes(record.name)
        .bytes(extra);
    put(header.data());
}

ZipWriter::CentralRecord ZipWriter::startEntry(const QString& name, const Prepared& prepared) {
    // Adding after finish() is refused, because the central directory has already been written.
    if (finished_) {
        throw platform::Error(msg::text<msg::Id::ZipEntryAfterTheEnd>());
    }
    const QByteArray utf8Name = name.toUtf8();
    // The name must be 1 to 65535 UTF-8 bytes, as its length goes into a 16-bit field.
    if (utf8Name.isEmpty() || utf8Name.size() > kMost16) {
        throw platform::Error(msg::text<msg::Id::ZipEntryNameLength>(utf8Name.size()));
    }
    // written_ before the header is written is where this local header starts. The central record
    // needs that offset.
    CentralRecord record{utf8Name, prepared, written_};
    writeLocalHeader(record);
    return record;
}

void ZipWriter::add(const QString& name, QByteArrayView data, Method method) {
    Prepared prepared;
    prepared.method = method;
    // The CRC and unpacked size come straight from data, so a stored entry's header is complete
    // before any of its bytes are written.
    prepared.crc = zipCrc32(data);
    prepared.size = static_cast<std::uint64_t>(data.size());
    if (method == Method::Stored) {
        prepared.compressedSize = prepared.size;
        CentralRecord record = startEntry(name, prepared);
        put(data);
        records_.push_back(std::move(record));
        return;
    }
    QByteArray packed;
    QBuffer buffer(&packed);
    buffer.open(QIODevice::WriteOnly);
    DeflateSpool spool(buffer);
    spool.write(data);
    // The spool's result replaces prepared. It carries method Deflated and the compressed size,
    // with a CRC and size computed over the same data.
    prepared = spool.finish();
    buffer.close();
    // Reopening read-only starts the buffer at position 0, so addPrepared copies the packed bytes
    // from their beginning.
    buffer.open(QIODevice::ReadOnly);
    addPrepared(name, prepared, buffer);
}

void ZipWriter::addPrepared(const QString& name, const Prepared& prepared, QIODevice& source) {
    CentralRecord record = startEntry(name, prepared);
    std::uint64_t left = prepared.compressedSize;
    // Exactly compressedSize bytes are copied. A source that runs dry first throws, with its own
    // error text when it has one.
    while (left > 0) {
        const QByteArray piece =
            source.read(static_cast<qint64>(std::min<std::uint64_t>(left, kCopyPiece)));
        if (piece.isEmpty()) {
            throw platform::Error(source.errorString().isEmpty()
                                      ? msg::text<msg::Id::ZipEntryEndedEarly>(name)
                                      : source.errorString());
        }
        put(piece);
        left -= static_cast<std::uint64_t>(piece.size());
    }
    // The record is kept only once all of the entry's bytes have been written, so an entry that
    // threw here gets no central record.
    records_.push_back(std::move(record));
}

void ZipWriter::finish() {
    // Calling finish() a second time does nothing. finished_ is set before writing, so even after
    // a throw part way through, later add calls are still refused.
    if (finished_) {
        return;
    }
    finished_ = true;
    const std::uint64_t centralStart = written_;
    for (const CentralRecord& record : records_) {
        const Prepared& entry = record.entry;
        std::vector<std::uint64_t> large;
        // The values are taken in the order the format fixes: unpacked size, packed size, offset.
        // Only the overflowing ones are included, which are exactly the ones the clamped fields
        // below turn into 0xFFFFFFFF.
        for (const std::uint64_t value : {entry.size, entry.compressedSize, record.offset}) {
            if (beyond32(value)) {
                large.push_back(value);
            }
        }
        const QByteArray extra = zip64Extra(large);
        Fields header;
        header.u32(kCentralHeader)
            .u16(kMadeByUnix | kVersionZip64)
            .u16(large.empty() ? kVersionClassic : kVersionZip64)
            .u16(kUtf8Names)
            .u16(static_cast<std::uint16_t>(entry.method))
            .u16(dosTime_)
            .u16(dosDate_)
            .u32(entry.crc)
            .u32(clamped32(entry.compressedSize))
            .u32(clamped32(entry.size))
            .u16(static_cast<std::uint16_t>(record.name.size()))
            .u16(static_cast<std::uint16_t>(extra.size()))
            .u16(0) // comment
            .u16(0) // disk
            .u16(0) // internal attributes
            .u32(kRegularFileMode << 16)
            .u32(clamped32(record.offset))
            .bytes(record.name)
            .bytes(extra);
        put(header.data());
    }
    const std::uint64_t centralSize = written_ - centralStart;
    const std::uint64_t count = records_.size();
    // The ZIP64 end record and its locator are written when the count reaches 65535, or when the
    // directory's size or start no longer fits in 32 bits. The 44 below counts the fields after
    // it: 2+2+4+4+8+8+8+8 bytes.
    if (count >= kMost16 || beyond32(centralSize) || beyond32(centralStart)) {
        const std::uint64_t recordStart = written_;
        Fields zip64;
        zip64.u32(kZip64EndOfCentral)
            .u64(44) // the size of the rest of this record
            .u16(kMadeByUnix | kVersionZip64)
            .u16(kVersionZip64)
            .u32(0) // this disk
            .u32(0) // the disk of the central directory
            .u64(count)
            .u64(count)
            .u64(centralSize)
            .u64(centralStart)
            .u32(kZip64Locator)
            .u32(0)
            .u64(recordStart)
            .u32(1); // disks in all
        put(zip64.data());
    }
    // In the classic end record, overflowing values are written as their all-ones markers, which
    // send readers to the ZIP64 record written just before.
    const auto count16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMost16));
    Fields end;
    end.u32(kEndOfCentral)
        .u16(0)
        .u16(0)
        .u16(count16)
        .u16(count16)
        .u32(clamped32(centralSize))
        .u32(clamped32(centralStart))
        .u16(0); // comment
    put(end.data());
}

// ---------------------------------------------------------------------------------------------

struct DeflateSpool::Stream {
    // The z_stream lives here, so the header only needs to declare Stream and does not need zlib's
    // types.
    z_stream z{};
};

DeflateSpool::DeflateSpool(QIODevice& spool) : spool_(spool), stream_(std::make_unique<Stream>()) {
    // Raw deflate (negative window bits): the zip headers carry the checksum, not zlib's wrapper.
    if (deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw platform::Error(msg::text<msg::Id::ZlibCannotStart>());
    }
    result_.method = ZipWriter::Method::Deflated;
    // The output buffer is allocated once and reused by every deflate pass.
    buffer_.resize(kCopyPiece);
}

DeflateSpool::~DeflateSpool() {
    // Frees zlib's state whether or not finish() was reached.
    deflateEnd(&stream_->z);
}

void DeflateSpool::deflateInto(int flush) {
    z_stream& z = stream_->z;
    // A completely full output buffer means zlib may hold more, so the loop continues. Each pass
    // writes what it produced to the spool and adds it to compressedSize.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        z.avail_out = static_cast<uInt>(buffer_.size());
        const int status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR) {
            throw platform::Error(msg::text<msg::Id::ZlibDeflatingFailed>(status));
        }
        const qint64 produced = buffer_.size() - static_cast<qint64>(z.avail_out);
        if (produced > 0 && spool_.write(buffer_.constData(), produced) != produced) {
            throw platform::Error(spool_.errorString());
        }
        result_.compressedSize += static_cast<std::uint64_t>(produced);
    } while (z.avail_out == 0);
}

void DeflateSpool::write(QByteArrayView bytes) {
    // The CRC and unpacked size are counted over all of the input before it is fed to zlib, in
    // pieces small enough for avail_in.
    result_.crc = zipCrc32(bytes, result_.crc);
    result_.size += static_cast<std::uint64_t>(bytes.size());
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto piece = static_cast<uInt>(std::min<qsizetype>(left, kCopyPiece));
        stream_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_->z.avail_in = piece;
        deflateInto(Z_NO_FLUSH);
        data += piece;
        left -= piece;
    }
}

ZipWriter::Prepared DeflateSpool::finish() {
    // Z_FINISH with no further input flushes what zlib still holds and ends the stream.
    stream_->z.next_in = nullptr;
    stream_->z.avail_in = 0;
    deflateInto(Z_FINISH);
    return result_;
}
