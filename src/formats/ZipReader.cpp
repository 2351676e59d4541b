/*
 * Reads named entries of a zip archive through libzip without ever inflating more than a caller
 * allows. A ZipReader opens the archive once, read-only and with consistency checks, and throws if
 * it cannot. An Entry is built against a live ZipReader: it looks up the name, checks the declared
 * size against its limit, and only then opens the entry's stream. Each read() then counts bytes
 * against that declared size. Every failure throws platform::Error with a catalogue message, and
 * libzip's numeric codes are turned into text by libzipReason.
 */
#include "formats/ZipReader.h"

#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <QFile>
#include <zip.h>

namespace {

// Turns the code that zip_open reports into libzip's own wording. The text is copied into a
// QString before zip_error_fini releases the error structure that owns it.
QString libzipReason(int code) {
    zip_error_t reason;
    zip_error_init_with_code(&reason, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&reason));
    zip_error_fini(&reason);
    return text;
}

} // namespace

// Rounds up to whole units. For example, 1,048,577 bytes gives (1048577 + 1048575) / 1048576 = 2
// MiB, and 1500 bytes gives (1500 + 1023) / 1024 = 2 KiB. Anything under 1024 is shown as a plain
// count, through the plural message.
QString sizeText(std::int64_t bytes) {
    constexpr std::int64_t kKiB = 1024;
    constexpr std::int64_t kMiB = kKiB * kKiB;
    if (bytes >= kMiB) {
        return msg::text<msg::Id::SizeMiB>((bytes + kMiB - 1) / kMiB);
    }
    if (bytes >= kKiB) {
        return msg::text<msg::Id::SizeKiB>((bytes + kKiB - 1) / kKiB);
    }
    return msg::count<msg::Id::SizeBytes>(bytes);
}

ZipReader::ZipReader(const QString& path) : path_(path) {
    int error = 0;
    // ZIP_CHECKCONS: the central directory must agree with the local headers, so an entry's
    // declared size is the one that holds.
    archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // Throwing here means a constructed ZipReader always holds an open archive, which the
    // destructor and every Entry rely on.
    if (!archive_) {
        throw platform::Error(msg::text<msg::Id::CannotOpenZip>(path, libzipReason(error)));
    }
}

ZipReader::~ZipReader() {
    // The archive is opened read-only, so it is closed without writing anything back.
    zip_discard(archive_);
}

bool ZipReader::has(const QString& name) const {
    // Flags 0 means the name must match the stored one exactly, letter case included.
    return zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0;
}

ZipReader::Entry::Entry(const ZipReader& zip, const QString& name, std::int64_t limit,
                        const QString& what)
    : zipPath_(zip.path_), name_(name) {
    // The checks run in a fixed order: locate, stat, size known, size within limit, and only then
    // open. An entry declaring 100 MiB against a 64 MiB limit therefore fails before any byte is
    // inflated.
    const zip_int64_t index = zip_name_locate(zip.archive_, name.toUtf8().constData(), 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 ||
        zip_stat_index(zip.archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        fail(msg::text<msg::Id::ZipEntryNotThere>());
    }
    if (!(stat.valid & ZIP_STAT_SIZE)) {
        fail(msg::text<msg::Id::ZipEntrySizeUnknown>());
    }
    if (stat.size > static_cast<zip_uint64_t>(limit)) {
        // sizeText takes a signed count, so a declared size above INT64_MAX is shown as INT64_MAX.
        fail(msg::text<msg::Id::ZipEntryTooLarge>(
            sizeText(stat.size > static_cast<zip_uint64_t>(INT64_MAX)
                         ? INT64_MAX
                         : static_cast<std::int64_t>(stat.size)),
            sizeText(limit), what));
    }
    // The cast cannot overflow here, because stat.size has just been checked to be at most the
    // non-negative limit.
    declared_ = static_cast<std::int64_t>(stat.size);
    file_ = zip_fopen_index(zip.archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file_) {
        fail(QString::fromUtf8(zip_strerror(zip.archive_)));
    }
}

ZipReader::Entry::~Entry() {
    if (file_) {
        zip_fclose(file_);
    }
}

void ZipReader::Entry::fail(const QString& why) const {
    // Each failure names both the entry and the zip; being [[noreturn]], it lets the callers above
    // skip an else branch.
    throw platform::Error(msg::text<msg::Id::CannotReadInZip>(name_, zipPath_, why));
}

QByteArray ZipReader::Entry::read(std::int64_t most) {
    // One byte more than is left: a forged entry that inflates past its declared size shows
    // itself in the very read that crosses it.
    const std::int64_t want = std::min(most, declared_ - done_ + 1);
    // For example, with declared_ 10, done_ 0 and most 4096, want is 11. If 11 bytes come out,
    // done_ becomes 11 and the read fails. Once all 10 bytes have been read, want is 1, got is 0,
    // and an empty piece marks the end.
    QByteArray piece(static_cast<qsizetype>(want), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file_, piece.data(), static_cast<zip_uint64_t>(want));
    if (got < 0) {
        fail(QString::fromUtf8(zip_file_strerror(file_)));
    }
    done_ += got;
    if (done_ > declared_) {
        fail(msg::text<msg::Id::ZipEntryLargerThanDeclared>(sizeText(declared_)));
    }
    // Zero bytes before the declared size is reached means the entry's data ended early.
    if (got == 0 && done_ < declared_) {
        fail(msg::text<msg::Id::ZipEntryShorterThanDeclared>(sizeText(done_), sizeText(declared_)));
    }
    // The buffer was sized for want bytes and is cut back to what zip_fread actually delivered.
    piece.truncate(static_cast<qsizetype>(got));
    return piece;
}
