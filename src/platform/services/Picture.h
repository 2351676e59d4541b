#pragma once

#include "platform/picture/Bitmap.h"

#include <QPixmap>
#include <QString>

namespace platform {

// readBitmap() as a pixmap, ready to be shown; throws as readBitmap() does.
QPixmap loadBitmap(const QString& path);

} // namespace platform
