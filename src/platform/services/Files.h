#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes `bytes` as the whole content of the file at `path`, replacing any file of that name.
// The bytes go to a temporary file beside it that replaces the old one only when complete, so
// a failure leaves an existing file untouched and no partial file behind.
// Errors: `Cannot create file "<full path>". <reason>` when the file cannot be created (a
// read-only or locked file of that name counts as such), and "Stream write error" when writing
// fails.
void saveFileWhole(const QString& path, const QByteArray& bytes);

} // namespace platform
