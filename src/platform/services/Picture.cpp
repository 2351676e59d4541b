#include "platform/services/Picture.h"

#include "platform/services/Error.h"

#include <QFile>
#include <QImage>

namespace platform {

QPixmap loadBitmap(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        return {};
    }
    QImage image;
    if (!bytes.startsWith("BM") || !image.loadFromData(bytes, "BMP")) {
        throw Error(QStringLiteral("Bitmap image is not valid"));
    }
    return QPixmap::fromImage(image);
}

} // namespace platform
