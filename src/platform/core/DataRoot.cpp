#include "platform/core/DataRoot.h"

#include "platform/core/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

// The build sets this from the install layout; the default is the layout of GNUInstallDirs.
#ifndef CINODEX_SAMPLE_FROM_BINDIR
#define CINODEX_SAMPLE_FROM_BINDIR "../share/cinodex/sample"
#endif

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

[[noreturn]] void throwCopyError(const QString& from, const QString& to) {
    throw Error(QStringLiteral("Cannot copy the sample catalogue from %1 to %2")
                    .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)));
}

// Installed files may be read-only even to their owner; the copy must be the user's to write.
void makeOwnerWritable(const QString& file) {
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadOwner |
                                    QFileDevice::WriteOwner);
}

void copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        throwCopyError(from, to);
    const QDir source(from);
    const auto entries =
        source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            copyFolder(entry.filePath(), target);
        } else {
            if (!QFile::copy(entry.filePath(), target))
                throwCopyError(entry.filePath(), target);
            makeOwnerWritable(target);
        }
    }
}

// Copies sample/<name> to root/<name> unless root already has an entry of that name. The copy
// is made in a hidden staging folder inside `root` and renamed into place, so an interrupted
// copy never looks like a catalogue (which would then never be filled again).
void copyWhenAbsent(const QString& sample, const QString& root, const QString& name) {
    const QString from = sample + QLatin1Char('/') + name;
    const QString to = root + QLatin1Char('/') + name;
    if (QFileInfo::exists(to) || !QFileInfo(from).isDir())
        return;
    if (!QDir().mkpath(root))
        throwCopyError(from, to);
    QTemporaryDir staging(root + QStringLiteral("/.sample-XXXXXX"));
    if (!staging.isValid())
        throwCopyError(from, to);
    const QString staged = staging.filePath(name);
    copyFolder(from, staged);
    // Another copy of the program starting at the same moment may have won the race; its
    // complete folder is as good as ours.
    if (!QDir().rename(staged, to) && !QFileInfo::exists(to))
        throwCopyError(from, to);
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

QString userDataFolder() {
    const QString shared = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (shared.isEmpty())
        return QString();
    return QDir::cleanPath(shared + QStringLiteral("/cinodex"));
}

QString installedSampleFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(CINODEX_SAMPLE_FROM_BINDIR));
}

void fillFromSample(const QString& sample, const QString& root, const QStringList& folders) {
    for (const QString& folder : folders) {
        copyWhenAbsent(sample, root, folder);
    }
}

QString chooseDataRoot(const QStringList& folders) {
    return chooseDataRoot(QCoreApplication::applicationDirPath(), userDataFolder(),
                          installedSampleFolder(), folders);
}

QString chooseDataRoot(const QString& programFolder, const QString& userFolder,
                       const QString& sampleFolder, const QStringList& folders) {
    // A system without a per-user data folder leaves the program where it always was.
    const bool portable =
        !folders.isEmpty() && QFileInfo(programFolder + QLatin1Char('/') + folders.first()).isDir();
    if (portable || userFolder.isEmpty()) {
        setDataRoot(programFolder);
        return dataRoot();
    }
    setDataRoot(userFolder);
    fillFromSample(sampleFolder, dataRoot(), folders);
    return dataRoot();
}

} // namespace platform
