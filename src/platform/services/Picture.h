#pragma once

#include <QPixmap>
#include <QString>

namespace platform {

// Loads a Windows bitmap file. An empty file gives an empty picture; a file that does not start
// with "BM" or cannot be decoded throws platform::Error("Bitmap image is not valid"). A file
// that cannot be read at all throws with the reason.
QPixmap loadBitmap(const QString& path);

} // namespace platform
