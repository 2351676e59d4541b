#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The one folder under which everything the program reads or writes is found, in folders the
// caller names (the layout of what lies there is not this layer's). By default the program's own
// folder; tests and installed copies set another (made absolute when set; an empty folder restores
// the default).
QString dataRoot();
void setDataRoot(const QString& folder);

// `relative` (either separator accepted, "./" prefix allowed) resolved under the data root.
QString underDataRoot(const QString& relative);

// The user's own folder for the program's data: "cinodex" in the system's per-user data folder
// ($XDG_DATA_HOME/cinodex on Linux, ~/.local/share/cinodex by default). It does not depend on
// the program file's name, so a renamed program still finds the same catalogue.
QString userDataFolder();

// Where an installed program finds the sample catalogue that fills a user's folder on the first
// start: share/cinodex/sample beside the folder that holds the program.
QString installedSampleFolder();

// Copies each of the sample's `folders` (with all they hold) into `root` when `root` has no
// folder of that name; whatever `root` already holds is never touched. A folder appears under
// its final name only once it is complete, so a failed copy is tried again on the next start.
// Throws platform::Error, naming the folders, when a copy fails.
void fillFromSample(const QString& sample, const QString& root, const QStringList& folders);

// Decides the data root once, before any window exists, and sets it. The program's own folder
// when it holds the first of `folders` (a portable copy, or the build folder); otherwise the
// user's data folder, filled with `folders` from the installed sample first. The root is set even
// when filling it fails, and then the failure is thrown as platform::Error; the catalogue's own
// error follows when it is opened. Returns the root chosen.
QString chooseDataRoot(const QStringList& folders);
QString chooseDataRoot(const QString& programFolder, const QString& userFolder,
                       const QString& sampleFolder, const QStringList& folders);

} // namespace platform
