#include "platform/services/Files.h"

#include "platform/services/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {

[[noreturn]] void cannotCreate(const QString& path, const QString& reason) {
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, reason));
}

// A file that exists but may not be written (read-only, or held by another program) cannot
// be created anew, although the folder would let a new file take its place.
void requireReplaceable(const QString& path) {
    const QFileInfo target(path);
    if (target.isDir()) {
        cannotCreate(path, QStringLiteral("Is a directory"));
    }
    if (!target.exists()) {
        return;
    }
    QFile existing(path);
    if (!existing.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        cannotCreate(path, existing.errorString());
    }
}

} // namespace

void saveFileWhole(const QString& path, const QByteArray& bytes) {
    requireReplaceable(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        cannotCreate(path, file.errorString());
    }
    // The save file buffers what it is given and, at commit, ignores a failure to write out
    // the buffer's rest: flushing first is what tells a short write from a complete one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        throw Error(QStringLiteral("Stream write error"));
    }
    if (!file.commit()) {
        cannotCreate(path, file.errorString());
    }
}

} // namespace platform
