/*
 * Copies one file to a new name without ever replacing anything. It rejects a taken name first,
 * then opens the source. The bytes stream in fixed chunks into a WholeFileWriter set to
 * NeverReplace, and the writer's commit puts the copy in place. Each failure comes back as a
 * FileOpResult holding a user-readable message and the system's reason, not as an exception.
 */
#include "platform/core/FileCopy.h"

#include "platform/core/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

constexpr qint64 kChunkSize = 256 * 1024;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

FileOpResult failure(const QString& error, const QString& systemReason = {}) {
    return FileOpResult{false, error, systemReason};
}

} // namespace

bool nameTaken(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link, so it answers false for a dangling one; isSymLink() catches that
    // case.
    return info.exists() || info.isSymLink();
}

FileOpResult copyFileNoReplace(const QString& source, const QString& target) {
    // This early check gives a clear message before the source is read. The writer still refuses a
    // target that appears later.
    if (nameTaken(target)) {
        return failure(QStringLiteral("Cannot copy \"%1\": \"%2\" already exists.")
                           .arg(shown(source), shown(target)),
                       QStringLiteral("File exists"));
    }
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return failure(
            QStringLiteral("Cannot read \"%1\": %2").arg(shown(source), input.errorString()),
            input.errorString());
    }
    try {
        // If the try block is left by a return or a throw before commit, the writer is destroyed
        // uncommitted. Its destructor then removes the temporary file, so nothing is left under
        // the target's name.
        WholeFileWriter output(target, WholeFileWriter::Existing::NeverReplace);
        QByteArray buffer(kChunkSize, Qt::Uninitialized);
        for (;;) {
            const qint64 got = input.read(buffer.data(), kChunkSize);
            if (got < 0) {
                return failure(QStringLiteral("Cannot read \"%1\": %2")
                                   .arg(shown(source), input.errorString()),
                               input.errorString());
            }
            // read() returns 0 at end of file. An empty source goes straight to commit and gives
            // an empty target.
            if (got == 0) {
                break;
            }
            output.write(QByteArrayView(buffer.constData(), got));
        }
        output.commit();
    } catch (const FileWriteError& error) {
        // A Create-stage failure while the name is now taken means another file got the name in
        // the meantime. It is reported the same way as the early check.
        if (nameTaken(target) && error.stage() == FileWriteError::Stage::Create) {
            return failure(QStringLiteral("Cannot copy \"%1\": \"%2\" already exists.")
                               .arg(shown(source), shown(target)),
                           error.reason());
        }
        return failure(QStringLiteral("Cannot write \"%1\": %2").arg(shown(target), error.reason()),
                       error.reason());
    }
    // On success, both texts stay empty.
    return FileOpResult{true, {}, {}};
}

} // namespace platform
