#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// A zip archive written front to back onto any device, a pipe included (it never seeks back):
// every entry's sizes and checksum are known before its header goes out, so readers that walk
// the local headers and readers that trust the central directory both find everything. Entries
// are stored or deflated (zlib); ZIP64 records are added only when a size, an offset or the
// number of entries outgrows the classic fields. Write errors are thrown as platform::Error.
class ZipWriter {
public:
    enum class Method : std::uint16_t { Stored = 0, Deflated = 8 };

    // The bytes of an entry made beforehand (see DeflateSpool), and what its headers say.
    struct Prepared {
        Method method = Method::Stored;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;           // unpacked
        std::uint64_t compressedSize = 0; // as stored in the archive
    };

    // `modified` dates every entry (the archive's moment of writing).
    explicit ZipWriter(QIODevice& output, const QDateTime& modified = QDateTime::currentDateTime());

    // An entry from memory: pictures that are compressed already are best stored.
    void add(const QString& name, QByteArrayView data, Method method);
    // An entry whose archive bytes (`prepared.compressedSize` of them) are read from `source`.
    void addPrepared(const QString& name, const Prepared& prepared, QIODevice& source);
    // The central directory and the end records; nothing may be added after.
    void finish();

private:
    struct CentralRecord {
        QByteArray name;
        Prepared entry;
        std::uint64_t offset = 0;
    };

    // Checks the name and writes the entry's local header, which the entry's bytes follow.
    CentralRecord startEntry(const QString& name, const Prepared& prepared);
    void writeLocalHeader(const CentralRecord& record);
    void put(QByteArrayView bytes);

    QIODevice& output_;
    std::uint16_t dosTime_ = 0;
    std::uint16_t dosDate_ = 0;
    std::uint64_t written_ = 0;
    std::vector<CentralRecord> records_;
    bool finished_ = false;
};

// Deflates a stream piece by piece onto a device (a temporary file), counting the CRC-32 and
// both sizes, so that an entry too big to hold in memory can be added to a ZipWriter after.
class DeflateSpool {
public:
    explicit DeflateSpool(QIODevice& spool);
    ~DeflateSpool();
    DeflateSpool(const DeflateSpool&) = delete;
    DeflateSpool& operator=(const DeflateSpool&) = delete;

    void write(QByteArrayView bytes);
    // Flushes the last compressed bytes; the result describes what the spool now holds.
    ZipWriter::Prepared finish();

private:
    void deflateInto(int flush);

    QIODevice& spool_;
    struct Stream;
    std::unique_ptr<Stream> stream_;
    ZipWriter::Prepared result_;
    QByteArray buffer_;
};

// The CRC-32 of a zip entry's bytes.
std::uint32_t zipCrc32(QByteArrayView bytes, std::uint32_t crc = 0);
