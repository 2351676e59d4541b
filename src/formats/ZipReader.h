#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

struct zip;
struct zip_file;

// Reads entries of a zip file through libzip, never more than the caller allows: an entry that
// declares more than its limit is refused before a byte is inflated, and one that inflates to
// more than it declared (a forged header) is refused as soon as it does. Every failure throws
// platform::Error naming the zip and the entry.
class ZipReader {
public:
    explicit ZipReader(const QString& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const QString& path() const { return path_; }
    bool has(const QString& name) const;

    // One entry, read piece by piece.
    class Entry {
    public:
        Entry(const ZipReader& zip, const QString& name, std::int64_t limit, const QString& what);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // The next piece of at most `most` bytes; empty at the end.
        QByteArray read(std::int64_t most);
        std::int64_t declaredSize() const { return declared_; }

    private:
        [[noreturn]] void fail(const QString& why) const;
        QString zipPath_;
        QString name_;
        zip_file* file_ = nullptr;
        std::int64_t declared_ = 0;
        std::int64_t done_ = 0;
    };

private:
    QString path_;
    zip* archive_ = nullptr;
};

// "64 MiB", "900 MiB", "12 KiB", "5 bytes": a size for messages.
QString sizeText(std::int64_t bytes);
