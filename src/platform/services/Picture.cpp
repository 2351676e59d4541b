/*
 * Converts the image readBitmap() returns into a pixmap, turning any failure to allocate it into
 * an Error.
 */
#include "platform/services/Picture.h"

#include "platform/core/Error.h"

#include <new>

namespace platform {

QPixmap loadBitmap(const QString& path) {
    QImage image = readBitmap(path);
    try {
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        // A null pixmap and a thrown bad_alloc give the same not-enough-memory message for the
        // path.
        if (pixmap.isNull()) {
            throw Error(notEnoughMemoryText(path));
        }
        return pixmap;
    } catch (const std::bad_alloc&) {
        throw Error(notEnoughMemoryText(path));
    }
}

} // namespace platform
