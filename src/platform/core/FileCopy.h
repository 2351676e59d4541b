#pragma once

#include <QString>

namespace platform {

// True when a file, folder or link of that name is there (a dangling link counts: writing
// through it would create a file elsewhere).
bool nameTaken(const QString& path);

// Result of a file operation: ok, or the reason it failed, in words a user can read (English,
// like the platform's other texts). `systemReason` is the system's own description of the
// cause ("Permission denied", "No space left on device"), empty where the system gave none.
struct FileOpResult {
    bool ok = false;
    QString error;
    QString systemReason;
};

// Copies the file `source` to the new file `target`, through a WholeFileWriter that never
// replaces: an existing target, or one that appears meanwhile, stays as it was, and a failed
// copy leaves nothing under the target's name. The copy gets the usual permissions of a new
// file. Errors name the file and end in the system's reason.
FileOpResult copyFileNoReplace(const QString& source, const QString& target);

} // namespace platform
