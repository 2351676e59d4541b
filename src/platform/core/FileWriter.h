#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

namespace platform {

// Files and folders that no file writer of this process may write over while the object lives:
// what a command is reading (a catalogue's table file and the files beside it, its media folder).
// A file is known by its name and, when it exists, by its device and inode, so a symbolic link
// to it, a hard link to it or another name of the same folder all count; a folder protects
// everything under it. `reason` says why, for the refusal's message ("it is a file of the
// catalogue being read").
class WriteProtection {
public:
    WriteProtection(const QStringList& files, const QStringList& folders, QString reason);
    ~WriteProtection();
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    // Why `path` (links followed) may not be written, or empty when it may.
    static QString refusal(const QString& path);

    struct Entry;

private:
    std::size_t id_;
};

// A file that could not be written whole. message() is the text for the user; reason() is the
// system's own description of the cause ("No space left on device", "Permission denied").
class FileWriteError : public Error {
public:
    enum class Stage {
        Create, // the file could not be created, or not put in place at the end
        Write   // writing, flushing or closing failed
    };
    FileWriteError(QString message, QString reason, Stage stage)
        : Error(std::move(message)), reason_(std::move(reason)), stage_(stage) {}
    const QString& reason() const noexcept { return reason_; }
    Stage stage() const noexcept { return stage_; }

private:
    QString reason_;
    Stage stage_;
};

// The one way to write a file whole. The bytes go to a temporary file beside the target; every
// write is checked, and commit() flushes, syncs the file to the disk, closes it (checked too)
// and only then gives it the target's name in one step. Until then the target keeps what it
// held; a writer destroyed without commit() (a failure, an exception) removes the temporary
// file. A new file gets the usual permissions (0666 less the umask); a replaced one keeps its
// own. What is written is passed on to the system in pieces, never gathered whole, so a file of
// any size costs a fixed amount of memory.
//
// A target that is a symbolic link to a file is written through: the link stays, the file it
// names is replaced whole. A replaced file keeps its owner, group and mode where the system
// allows it (an administrator replacing another user's file leaves it that user's). A target
// that a WriteProtection covers is refused before anything is written.
//
// Errors (FileWriteError): `Cannot create file "<full path>". <reason>` when the file cannot be
// created or put in place (a target that exists and is a folder, a device or a pipe is refused
// by its name, and so is an existing file that may not be written or is protected); "Stream write
// error" when a write, the flush, the sync or the close fails, the system's reason in reason().
class WholeFileWriter {
public:
    enum class Existing {
        Replace,     // an existing target is replaced (atomically)
        NeverReplace // an existing target, or one that appears meanwhile, is left alone: commit()
                     // fails with "<target> already exists" and reason() "File exists"
    };

    explicit WholeFileWriter(const QString& target, Existing existing = Existing::Replace);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    void write(QByteArrayView bytes);
    void commit();

    // The target as given, and as shown in messages (absolute, native separators).
    const QString& target() const noexcept { return target_; }
    QString shownTarget() const;

private:
    QString target_;
    QString destination_; // the target, or the file a link there points to
    Existing existing_;
    QFile temporary_;
    QByteArray pending_;
    bool committed_ = false;

    void openTemporary();
    void takeOverOwnership();
    void writeOut(QByteArrayView bytes);
    void flushPending();
    void syncAndClose();
    void putInPlace();
    [[noreturn]] void failWriting(const QString& reason);
    [[noreturn]] void failCreating(const QString& reason);
    void discard();
};

// Writes `bytes` as the whole content of the file at `path` through a WholeFileWriter.
void writeFileWhole(const QString& path, QByteArrayView bytes,
                    WholeFileWriter::Existing existing = WholeFileWriter::Existing::Replace);

} // namespace platform
