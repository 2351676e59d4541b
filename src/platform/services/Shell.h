#pragma once

#include <QString>

namespace platform {

// Opens a document with the application the desktop associates with it. The path is resolved
// to an absolute one first. Returns whether the desktop accepted the request; reports nothing.
bool openDocument(const QString& path);

// Result of a file operation: ok, or the reason it failed, in words a user can read (English,
// like the platform's other texts).
struct FileOpResult {
    bool ok = false;
    QString error;
};

// Copies one file into a folder under its own name. Never replaces a file already there.
FileOpResult copyFileToFolder(const QString& source, const QString& destFolder);

// Renames one file. Never replaces an existing file.
FileOpResult renameFile(const QString& from, const QString& to);

} // namespace platform
