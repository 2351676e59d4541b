#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The readers under test take a path: each input is written to one file in a folder of this
// process's own, overwritten for every run.
inline QString inputFile(const std::uint8_t* data, std::size_t size, const char* name) {
    static QTemporaryDir folder;
    if (!folder.isValid()) {
        std::abort();
    }
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
        std::abort();
    }
    return path;
}
