#pragma once

#include "platform/core/FileCopy.h"

#include <QString>

namespace platform {

// Opens a document with the application the desktop associates with it. The path is resolved
// to an absolute one first. Returns whether the desktop accepted the request; reports nothing.
bool openDocument(const QString& path);

// Copies one file into a folder under its own name (copyFileNoReplace). Never replaces a file
// already there; the copy gets the usual permissions of a new file.
FileOpResult copyFileToFolder(const QString& source, const QString& destFolder);

// Renames one file. Never replaces an existing file.
FileOpResult renameFile(const QString& from, const QString& to);

} // namespace platform
