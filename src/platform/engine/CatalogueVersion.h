#pragma once

// The version a table file records of itself, and the upgrade of an older one.
//
// A file records two things in a small table of its own, "CatalogueVersion" (Name, Value):
//   format  the engine's file format: 2 since the keys follow the Russian collation;
//   keys    the collation version its keys were computed with (collationVersion()).
// A file without that table is format 1 (every catalogue made before versions were recorded).
// The header's user version is not used for this: it counts the engine's write generations.

#include "platform/engine/Collation.h"

#include <QString>
#include <sqlite3.h>

namespace db {

class TableFile;

inline constexpr int kCurrentFormat = 2;
inline constexpr const char* kVersionTable = "CatalogueVersion";

struct FileVersion {
    int format = 1;
    QString keys; // the collation version of its keys; empty for format 1

    // Read from the file; throws platform::Error with SQLite's message when it cannot be read.
    static FileVersion read(sqlite3* connection);

    bool newer() const { return format > kCurrentFormat; }
    // Its keys are not the ones this program computes: an upgrade re-keys it.
    bool needsUpgrade() const {
        return format < kCurrentFormat || (format == kCurrentFormat && keys != collationVersion());
    }
    // The rule its keys were written with, for browsing a file that cannot be upgraded.
    KeyRule keyRule() const { return format < kCurrentFormat ? KeyRule::Legacy : KeyRule::Russian; }
};

// The error for a file made by a newer program: it is never written, only refused.
QString newerFormatMessage(const QString& file, const FileVersion& version);

// Records the current version in a file, inside the caller's write transaction.
void writeCurrentVersion(sqlite3* connection);

// Brings a writable table file to the current version: in one write transaction every key
// column is computed anew and the version recorded; a copy of the file as it was lies beside it
// ("<table>.before-upgrade.db") until that transaction is committed. Returns a note for the user
// saying what was done, or empty when the file was current (a copy left by an upgrade that was
// cut short after its commit is removed then). Throws platform::Error for a newer file, and
// when the upgrade fails (the file then stays as it was).
QString upgradeTableFile(TableFile& file);

// The copy an upgrade keeps of the file until its commit.
QString upgradeBackupOf(const QString& file);

} // namespace db
