#include "platform/core/FileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// What is written is handed to the system in pieces of this size: few calls for small writes,
// a fixed cost in memory for a file of any size.
constexpr qsizetype kPieceSize = 256 * 1024;
// Names tried for the temporary file before giving up.
constexpr int kTemporaryNameTries = 100;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A link is written through: the file it points to is replaced, the link stays.
QString destinationOf(const QString& target) {
    const QFileInfo info(target);
    return info.isSymLink() && info.exists() ? info.canonicalFilePath() : target;
}

// A short hidden name: the target's own name may already be as long as a name can be.
QString temporaryNameBeside(const QString& path) {
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
    return QFileInfo(path).dir().filePath(QStringLiteral(".%1.part").arg(random));
}

#ifdef Q_OS_UNIX
// The new name itself reaches the disk with its folder. Best effort: the file is in place
// already, and a folder that cannot be synced (some network file systems) changes nothing.
void syncFolderOf(const QString& path) {
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
#endif

// A file's identity on its system: the same for every name and link of it.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> fileIdOf(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        return FileId{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
    }
#else
    Q_UNUSED(path);
#endif
    return std::nullopt;
}

// The path with every link followed; for a name not there yet, its folder's.
QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) {
        return canonical;
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : folder + QLatin1Char('/') + info.fileName();
}

bool isUnder(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

struct WriteProtection::Entry {
    std::size_t id = 0;
    QStringList names;   // resolved paths of the files
    QStringList folders; // resolved paths of the folders
    std::vector<FileId> fileIds;
    std::vector<FileId> folderIds;
    QString reason;

    bool covers(const QString& resolved, const std::optional<FileId>& fileId) const {
        if (names.contains(resolved) ||
            (fileId && std::find(fileIds.begin(), fileIds.end(), *fileId) != fileIds.end())) {
            return true;
        }
        for (const QString& folder : folders) {
            if (isUnder(resolved, folder)) {
                return true;
            }
        }
        // Another name of a protected folder (a bind mount, a second path to it).
        for (QString ancestor = resolved; !folderIds.empty();) {
            const std::optional<FileId> ancestorId = fileIdOf(ancestor);
            if (ancestorId &&
                std::find(folderIds.begin(), folderIds.end(), *ancestorId) != folderIds.end()) {
                return true;
            }
            const QString up = QFileInfo(ancestor).path();
            if (up == ancestor) {
                break;
            }
            ancestor = up;
        }
        return false;
    }
};

namespace {

std::mutex protectionMutex;
std::vector<WriteProtection::Entry>& protections() {
    static std::vector<WriteProtection::Entry> entries;
    return entries;
}
std::size_t nextProtectionId = 0;

} // namespace

WriteProtection::WriteProtection(const QStringList& files, const QStringList& folders,
                                 QString reason) {
    Entry entry;
    for (const QString& file : files) {
        entry.names << resolvedPath(file);
        if (const std::optional<FileId> id = fileIdOf(file)) {
            entry.fileIds.push_back(*id);
        }
    }
    for (const QString& folder : folders) {
        entry.folders << resolvedPath(folder);
        if (const std::optional<FileId> id = fileIdOf(folder)) {
            entry.folderIds.push_back(*id);
        }
    }
    entry.reason = std::move(reason);
    const std::lock_guard lock(protectionMutex);
    id_ = entry.id = ++nextProtectionId;
    protections().push_back(std::move(entry));
}

WriteProtection::~WriteProtection() {
    const std::lock_guard lock(protectionMutex);
    std::erase_if(protections(), [this](const Entry& entry) { return entry.id == id_; });
}

QString WriteProtection::refusal(const QString& path) {
    const QString resolved = resolvedPath(path);
    const std::optional<FileId> id = fileIdOf(resolved);
    const std::lock_guard lock(protectionMutex);
    for (const Entry& entry : protections()) {
        if (entry.covers(resolved, id)) {
            return entry.reason;
        }
    }
    return {};
}

WholeFileWriter::WholeFileWriter(const QString& target, Existing existing)
    : target_(target), destination_(destinationOf(target)), existing_(existing) {
    if (const QString refused = WriteProtection::refusal(destination_); !refused.isEmpty()) {
        failCreating(refused);
    }
    const QFileInfo info(destination_);
    if (info.exists() && !info.isFile()) {
        failCreating(info.isDir() ? QStringLiteral("Is a directory")
                                  : QStringLiteral("Not a regular file"));
    }
    if (info.exists() && existing_ == Existing::Replace) {
        // A file that may not be written (read-only, or held by another program) is not
        // replaced either, although the folder would let a new file take its place.
        QFile old(destination_);
        if (!old.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
            failCreating(old.errorString());
        }
    }
    openTemporary();
    pending_.reserve(kPieceSize);
}

WholeFileWriter::~WholeFileWriter() {
    if (!committed_) {
        discard();
    }
}

QString WholeFileWriter::shownTarget() const {
    return shown(target_);
}

void WholeFileWriter::openTemporary() {
    const QFileInfo info(destination_);
    const QFileDevice::Permissions permissions =
        info.exists() ? QFile::permissions(destination_)
                      : QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther);
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporary_.setFileName(temporaryNameBeside(destination_));
        // Created afresh with the permissions asked for, less the umask.
        if (temporary_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                            permissions)) {
            if (info.exists()) {
                takeOverOwnership();
            }
            return;
        }
        if (QFileInfo::exists(temporary_.fileName())) {
            continue; // another temporary file has that name: try another
        }
        failCreating(temporary_.errorString());
    }
    failCreating(QStringLiteral("no free temporary name"));
}

// The replacement keeps the replaced file's owner, group and mode (the umask may have taken some
// of the mode away). Changing the owner needs the right to (an administrator has it); without
// it the group alone is tried, then nothing: the file is then the writer's, as any new one.
void WholeFileWriter::takeOverOwnership() {
#ifdef Q_OS_UNIX
    struct stat old {};
    if (::stat(QFile::encodeName(destination_).constData(), &old) != 0) {
        return;
    }
    const int handle = temporary_.handle();
    if (::fchown(handle, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(handle, static_cast<uid_t>(-1), old.st_gid);
    }
    // After the owner: changing it clears the set-user and set-group bits.
    ::fchmod(handle, old.st_mode & 07777);
#else
    temporary_.setPermissions(QFile::permissions(destination_));
#endif
}

void WholeFileWriter::write(QByteArrayView bytes) {
    if (committed_) {
        failWriting(QStringLiteral("the file is complete already"));
    }
    if (pending_.size() + bytes.size() > kPieceSize) {
        flushPending();
    }
    if (bytes.size() >= kPieceSize) {
        writeOut(bytes);
        return;
    }
    pending_.append(bytes);
}

// Every byte handed to the system, each call's result checked; the system's own reason on
// failure (QFile has none for a file grown beyond its limit).
void WholeFileWriter::writeOut(QByteArrayView bytes) {
#ifdef Q_OS_UNIX
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(temporary_.handle(), data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failWriting(systemErrorText(written < 0 ? errno : EIO));
        }
        data += written;
        left -= written;
    }
#else
    if (temporary_.write(bytes.data(), bytes.size()) != bytes.size()) {
        failWriting(temporary_.errorString());
    }
#endif
}

void WholeFileWriter::flushPending() {
    if (pending_.isEmpty()) {
        return;
    }
    writeOut(pending_);
    pending_.clear();
}

void WholeFileWriter::syncAndClose() {
#ifdef Q_OS_UNIX
    // The new name must not point to data still only in memory when the power goes.
    if (::fsync(temporary_.handle()) != 0) {
        failWriting(systemErrorText(errno));
    }
    const int descriptor = ::dup(temporary_.handle());
    temporary_.close();
    // QFile does not report a failing close: a file system that writes on close (NFS) would
    // lose it. A duplicate descriptor, closed here, tells.
    if (descriptor >= 0 && ::close(descriptor) != 0) {
        failWriting(systemErrorText(errno));
    }
#else
    if (!temporary_.flush()) {
        failWriting(temporary_.errorString());
    }
    temporary_.close();
#endif
    if (temporary_.error() != QFileDevice::NoError) {
        failWriting(temporary_.errorString());
    }
}

void WholeFileWriter::putInPlace() {
    if (existing_ == Existing::NeverReplace) {
        // Renaming refuses an existing name, so a file that appeared meanwhile stays.
        if (!temporary_.rename(destination_)) {
            const QString reason =
                QFileInfo(destination_).exists() || QFileInfo(destination_).isSymLink()
                    ? systemErrorText(EEXIST)
                    : temporary_.errorString();
            failCreating(reason);
        }
        return;
    }
#ifdef Q_OS_UNIX
    if (std::rename(QFile::encodeName(temporary_.fileName()).constData(),
                    QFile::encodeName(destination_).constData()) != 0) {
        failCreating(systemErrorText(errno));
    }
    syncFolderOf(destination_);
#else
    QFile::remove(destination_);
    if (!temporary_.rename(destination_)) {
        failCreating(temporary_.errorString());
    }
#endif
}

void WholeFileWriter::commit() {
    flushPending();
    syncAndClose();
    putInPlace();
    committed_ = true;
}

void WholeFileWriter::discard() {
    temporary_.close();
    if (!temporary_.fileName().isEmpty()) {
        QFile::remove(temporary_.fileName());
    }
}

void WholeFileWriter::failWriting(const QString& reason) {
    discard();
    committed_ = true; // nothing left to remove
    throw FileWriteError(QStringLiteral("Stream write error"), reason,
                         FileWriteError::Stage::Write);
}

void WholeFileWriter::failCreating(const QString& reason) {
    discard();
    committed_ = true;
    throw FileWriteError(QStringLiteral("Cannot create file \"%1\". %2").arg(shownTarget(), reason),
                         reason, FileWriteError::Stage::Create);
}

void writeFileWhole(const QString& path, QByteArrayView bytes, WholeFileWriter::Existing existing) {
    WholeFileWriter writer(path, existing);
    writer.write(bytes);
    writer.commit();
}

} // namespace platform
