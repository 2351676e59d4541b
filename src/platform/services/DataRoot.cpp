#include "platform/services/DataRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

// Empty while no folder was set: the program's folder is then looked up on each call, because
// it is only known once the application object exists.
QString& chosenRoot() {
    static QString root;
    return root;
}

// Paths in the catalogue's constants are written with backslashes and a "./" prefix; both
// separators are accepted so those constants can be used as they are.
QString withoutCurrentFolderPrefix(QString relative) {
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.startsWith(QLatin1String("./")))
        relative.remove(0, 2);
    return relative;
}

} // namespace

QString dataRoot() {
    const QString& root = chosenRoot();
    return root.isEmpty() ? QCoreApplication::applicationDirPath() : root;
}

void setDataRoot(const QString& folder) {
    // Made absolute now, so a later change of the working folder cannot move the data.
    chosenRoot() =
        folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString underDataRoot(const QString& relative) {
    const QString tail = withoutCurrentFolderPrefix(relative);
    if (tail.isEmpty())
        return QDir::cleanPath(dataRoot());
    return QDir::cleanPath(dataRoot() + QLatin1Char('/') + tail);
}

} // namespace platform
