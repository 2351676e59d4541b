#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// Reading and writing whole files in tests; header-only, so that a test of one platform part
// needs no more than this of the shared support.
namespace testsupport {

// The file's bytes; "<unreadable>" when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes the bytes as the whole file, failing the test when that does not work.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace testsupport
