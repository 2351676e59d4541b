#pragma once

#include "platform/picture/Bitmap.h"

#include <QPixmap>
#include <QString>

namespace platform {

// readBitmap() as a pixmap, ready to be shown.
QPixmap loadBitmap(const QString& path);

} // namespace platform
