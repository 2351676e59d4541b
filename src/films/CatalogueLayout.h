#pragma once

#include <QString>
#include <QStringList>

// Where a catalogue's files lie: under a data root, the catalogue folder "base" holds the table
// file "Films.db" and the media folder "img", in which a film's picture is "<media name>.bmp"
// and its clip "<media name>.avi"; the help pages lie in "help". These names are spelled here
// and nowhere else.
namespace films {

inline const QString kCatalogueFolderName = QStringLiteral("base");
inline const QString kHelpFolderName = QStringLiteral("help");
inline const QString kHelpPageName = QStringLiteral("index.htm");
inline const QString kMediaFolderName = QStringLiteral("img");
inline const QString kTableFileName = QStringLiteral("Films.db");
inline const QString kPictureExtension = QStringLiteral(".bmp");
inline const QString kVideoExtension = QStringLiteral(".avi");

// "<root>/base".
QString catalogueFolderIn(const QString& dataRoot);
// "<catalogue folder>/img".
QString mediaFolderOf(const QString& catalogueFolder);
// "<catalogue folder>/Films.db".
QString tableFileOf(const QString& catalogueFolder);
// "<media folder>/<media name><extension>", joined as plain text: an empty media name names the
// files ".bmp" and ".avi", which normally do not exist.
QString mediaFileIn(const QString& mediaFolder, const QString& mediaName, const QString& extension);

// The same under the data root the program uses (platform::dataRoot()).
QString catalogueFolder();
QString mediaFolder();
// "<root>/help/index.htm", the help page the program opens.
QString helpPage();

// The folders of a data root, the catalogue's first: a program folder holding it is a portable
// copy, and a user's data folder is filled with them from the installed sample.
QStringList dataRootFolders();
// Decides and sets the data root (platform::chooseDataRoot) for this layout.
QString chooseDataRoot();

} // namespace films
