/*
 * Carries out the desktop's file commands: opening a document with its associated application,
 * copying a file into a folder, and renaming a file. The copy and the rename report through
 * FileOpResult: an ok flag, a message that names the paths with native separators and, for the
 * copy checks, a cause taken from the system's error text. Neither one goes ahead when the target
 * name is already taken.
 */
#include "platform/services/Shell.h"

#include "platform/core/Error.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>

namespace platform {

namespace {

FileOpResult failure(const QString& reason, const QString& cause = {}) {
    return FileOpResult{false, reason, cause};
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The checks run in this order, so only the first problem found is reported: a missing source, a
// source that is not a regular file, a missing folder or one that is not a folder, then a taken
// target name. A request that passes them all yields ok with empty texts.
FileOpResult checkCopyRequest(const QFileInfo& source, const QFileInfo& folder,
                              const QString& target) {
    if (!nameTaken(source.filePath()))
        return failure(QStringLiteral("Cannot copy \"%1\": the file does not exist.")
                           .arg(shown(source.filePath())),
                       systemErrorText(ENOENT));
    if (!source.isFile())
        return failure(
            QStringLiteral("Cannot copy \"%1\": it is not a file.").arg(shown(source.filePath())),
            source.isDir() ? systemErrorText(EISDIR) : QStringLiteral("Not a regular file"));
    // A folder path that exists but is not a folder gets ENOTDIR as its cause; an absent one gets
    // ENOENT.
    if (!folder.isDir())
        return failure(QStringLiteral("Cannot copy \"%1\": the folder \"%2\" does not exist.")
                           .arg(shown(source.filePath()), shown(folder.filePath())),
                       folder.exists() ? systemErrorText(ENOTDIR) : systemErrorText(ENOENT));
    if (nameTaken(target))
        return failure(QStringLiteral("Cannot copy \"%1\": \"%2\" already exists.")
                           .arg(shown(source.filePath()), shown(target)),
                       systemErrorText(EEXIST));
    return FileOpResult{true, {}, {}};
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
    // The target keeps the source's file name, made absolute against the destination folder. For
    // example, copying a/b/film.avi into "media" gives <current folder>/media/film.avi.
    const QString target = QDir(destFolder).absoluteFilePath(sourceInfo.fileName());
    const FileOpResult request = checkCopyRequest(sourceInfo, QFileInfo(destFolder), target);
    if (!request.ok)
        return request;

    return copyFileNoReplace(source, target);
}

// The checks made before QFile::rename carry no cause. Only a failure of the rename itself appends
// the system's error string.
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
    return FileOpResult{true, {}, {}};
}

} // namespace platform
