#include "platform/services/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

namespace platform {

namespace {

FileOpResult failure(const QString& reason) {
    return FileOpResult{false, reason};
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A dangling link also occupies the name: replacing it would still replace something.
bool nameTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Returns an empty string on success, otherwise why the bytes could not be copied.
QString copyContents(QFile& input, QFile& output) {
    constexpr qint64 chunkSize = 64 * 1024;
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 got = input.read(buffer.data(), chunkSize);
        if (got < 0)
            return QStringLiteral("Cannot read \"%1\": %2")
                .arg(shown(input.fileName()), input.errorString());
        if (got == 0)
            return {};
        if (output.write(buffer.constData(), got) != got)
            return QStringLiteral("Cannot write into \"%1\": %2")
                .arg(shown(QFileInfo(output.fileName()).path()), output.errorString());
    }
}

FileOpResult checkCopyRequest(const QFileInfo& source, const QFileInfo& folder,
                              const QString& target) {
    if (!nameTaken(source.filePath()))
        return failure(QStringLiteral("Cannot copy \"%1\": the file does not exist.")
                           .arg(shown(source.filePath())));
    if (!source.isFile())
        return failure(
            QStringLiteral("Cannot copy \"%1\": it is not a file.").arg(shown(source.filePath())));
    if (!folder.isDir())
        return failure(QStringLiteral("Cannot copy \"%1\": the folder \"%2\" does not exist.")
                           .arg(shown(source.filePath()), shown(folder.filePath())));
    if (nameTaken(target))
        return failure(QStringLiteral("Cannot copy \"%1\": \"%2\" already exists.")
                           .arg(shown(source.filePath()), shown(target)));
    return FileOpResult{true, {}};
}

} // namespace

bool openDocument(const QString& path) {
    const QFileInfo document(path);
    if (!document.exists())
        return false;
    // A relative file URL reaches the desktop's opener as "file:name", which it cannot open.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(document.absoluteFilePath()));
}

FileOpResult copyFileToFolder(const QString& source, const QString& destFolder) {
    const QFileInfo sourceInfo(source);
    const QString target = QDir(destFolder).absoluteFilePath(sourceInfo.fileName());
    const FileOpResult request = checkCopyRequest(sourceInfo, QFileInfo(destFolder), target);
    if (!request.ok)
        return request;

    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("Cannot read \"%1\": %2").arg(shown(source), input.errorString()));

    // The bytes go to a hidden name first and are renamed into place only when complete, so a
    // failed copy never leaves a truncated picture under the name the catalogue looks for.
    QTemporaryFile partial(QDir(destFolder).filePath(QStringLiteral(".copying-XXXXXX")));
    if (!partial.open())
        return failure(QStringLiteral("Cannot write into the folder \"%1\": %2")
                           .arg(shown(destFolder), partial.errorString()));
    const QString copyError = copyContents(input, partial);
    if (!copyError.isEmpty())
        return failure(copyError);
    if (!partial.flush())
        return failure(QStringLiteral("Cannot write into the folder \"%1\": %2")
                           .arg(shown(destFolder), partial.errorString()));

    // Renaming refuses an existing name, so a file that appeared meanwhile is not replaced.
    // The temporary file would delete itself, under its new name too, unless told not to.
    partial.setAutoRemove(false);
    if (!partial.rename(target)) {
        const QString renameError = partial.errorString();
        partial.remove();
        if (nameTaken(target))
            return failure(QStringLiteral("Cannot copy \"%1\": \"%2\" already exists.")
                               .arg(shown(source), shown(target)));
        return failure(QStringLiteral("Cannot create \"%1\": %2").arg(shown(target), renameError));
    }
    QFile::setPermissions(target, input.permissions());
    return FileOpResult{true, {}};
}

FileOpResult renameFile(const QString& from, const QString& to) {
    if (!nameTaken(from))
        return failure(
            QStringLiteral("Cannot rename \"%1\": the file does not exist.").arg(shown(from)));
    if (nameTaken(to))
        return failure(QStringLiteral("Cannot rename \"%1\" to \"%2\": a file of that name "
                                      "already exists.")
                           .arg(shown(from), shown(to)));
    QFile file(from);
    if (!file.rename(to))
        return failure(QStringLiteral("Cannot rename \"%1\" to \"%2\": %3")
                           .arg(shown(from), shown(to), file.errorString()));
    return FileOpResult{true, {}};
}

} // namespace platform
