/*
 * Builds the catalogue's paths by joining the fixed folder and file names with '/' as plain text,
 * without touching the file system. The functions that take a folder work under any root. The ones
 * without arguments apply the same joins under platform::underDataRoot.
 */
#include "films/CatalogueLayout.h"

#include "platform/core/DataRoot.h"

namespace films {

QString catalogueFolderIn(const QString& dataRoot) {
    return dataRoot + QLatin1Char('/') + kCatalogueFolderName;
}

QString mediaFolderOf(const QString& catalogueFolder) {
    return catalogueFolder + QLatin1Char('/') + kMediaFolderName;
}

QString tableFileOf(const QString& catalogueFolder) {
    return catalogueFolder + QLatin1Char('/') + kTableFileName;
}

QString mediaFileIn(const QString& mediaFolder, const QString& mediaName,
                    const QString& extension) {
    return mediaFolder + QLatin1Char('/') + mediaName + extension;
}

QString catalogueFolder() {
    return platform::underDataRoot(kCatalogueFolderName);
}

QString mediaFolder() {
    return mediaFolderOf(catalogueFolder());
}

QString helpPage() {
    return platform::underDataRoot(kHelpFolderName + QLatin1Char('/') + kHelpPageName);
}

// The catalogue folder is listed first, ahead of the help folder.
QStringList dataRootFolders() {
    return {kCatalogueFolderName, kHelpFolderName};
}

QString chooseDataRoot() {
    return platform::chooseDataRoot(dataRootFolders());
}

} // namespace films
