#include "platform/services/Files.h"

#include "platform/services/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

void saveFileWhole(const QString& path, const QByteArray& bytes) {
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QSaveFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::WriteOnly)) {
        const QString reason =
            QFileInfo(path).isDir() ? QStringLiteral("Is a directory") : file.errorString();
        throw Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, reason));
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw Error(QStringLiteral("Stream write error"));
    }
    if (!file.commit()) {
        throw Error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, file.errorString()));
    }
}

} // namespace platform
