#pragma once

#include <QString>

namespace platform {

// The one folder under which everything the program reads or writes is found: "base/" (the
// catalogue), "base/img/" (the media folder) and "help/". By default the program's own folder;
// tests and installed copies set another (made absolute when set; an empty folder restores the
// default).
QString dataRoot();
void setDataRoot(const QString& folder);

// `relative` (either separator accepted, "./" prefix allowed) resolved under the data root.
QString underDataRoot(const QString& relative);

} // namespace platform
