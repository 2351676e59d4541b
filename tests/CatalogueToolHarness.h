#pragma once

// What the companion's tests share: the built cinodex-catalogue run on temporary catalogues, its
// results read back from the catalogue file, the media folder and the files it writes.

#include "platform/engine/Collation.h"
#include "platform/engine/Schema.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace tooltest {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool with only the given locale variables set ({"LANG", "ru_RU.UTF-8"}...), `input`
// on its standard input, and `program` (a command that runs it as another user, say) before it.
inline Run runToolIn(const QList<QPair<QString, QString>>& locale, const QStringList& arguments,
                     const QByteArray& input = QByteArray(),
                     const QStringList& program = QStringList()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        environment.remove(QString::fromLatin1(name));
    }
    for (const auto& [name, value] : locale) {
        environment.insert(name, value);
    }
    process.setProcessEnvironment(environment);
    const QString tool = QStringLiteral(CINODEX_CATALOGUE_TOOL);
    if (program.isEmpty()) {
        process.start(tool, arguments);
    } else {
        process.start(program.constFirst(), program.mid(1) + QStringList{tool} + arguments);
    }
    if (!process.waitForStarted(10000)) {
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Runs the tool with LANG set to `language` and no other locale variable.
inline Run runTool(const QStringList& arguments, const QString& language = QStringLiteral("C"),
                   const QByteArray& input = QByteArray()) {
    return runToolIn({{QStringLiteral("LANG"), language}}, arguments, input);
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every record as "title|genre|media|description|key" in row order: the key is compared with
// the engine's own collationKey of the title, so a row holds "key ok" or the stored key.
inline QStringList rowsOf(const QString& catalogueFolder) {
    QStringList rows;
    sqlite3* connection = nullptr;
    const QByteArray file = QDir(catalogueFolder).filePath(QStringLiteral("Films.db")).toUtf8();
    if (sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(connection);
        return {QStringLiteral("<cannot open>")};
    }
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(connection,
                       "SELECT Name, Ganre, Img, Info, Name__key FROM Films ORDER BY rowid", -1,
                       &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < 5; ++i) {
            values << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(query, i)));
        }
        const bool keyOk = db::collationKey(values[0]) == values[4].toUtf8();
        values[4] = keyOk ? QStringLiteral("key ok") : QStringLiteral("key ") + values[4];
        rows << values.join(QLatin1Char('|'));
    }
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return rows;
}

inline void execSql(const QString& catalogueFolder, const QString& sql) {
    sqlite3* connection = nullptr;
    const QByteArray file = QDir(catalogueFolder).filePath(QStringLiteral("Films.db")).toUtf8();
    QCOMPARE(sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(connection, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(connection);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

inline int writeGeneration(const QString& catalogueFolder) {
    sqlite3* connection = nullptr;
    const QByteArray file = QDir(catalogueFolder).filePath(QStringLiteral("Films.db")).toUtf8();
    sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &query, nullptr);
    const int generation = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int(query, 0) : -1;
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return generation;
}

// Bits a pixel of a Windows bitmap file, 0 when it is not one.
inline int bitmapBitCount(const QString& path) {
    const QByteArray bytes = readFile(path);
    if (bytes.size() < 30 || !bytes.startsWith("BM")) {
        return 0;
    }
    return static_cast<unsigned char>(bytes.at(28)) |
           (static_cast<unsigned char>(bytes.at(29)) << 8);
}

inline QByteArray picture(const QColor& colour, const char* format) {
    QImage image(8, 6, colour.alpha() < 255 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline const QByteArray kAviHead = QByteArrayLiteral("RIFF\x04\x00\x00\x00"
                                                     "AVI LIST");

// The films every round trip carries: quotes, delimiters, line breaks, Cyrillic with Ё, an
// empty genre, a title at the field's full width.
inline const QByteArray kTrickyFilms =
    "title,genre,media,description\r\n"
    "\"Солярис\",Фантастика,solaris,\"Океан, станция\r\nи \"\"гости\"\"\"\r\n"
    "Ёжик в тумане,Мультфильм,,\"Tab\there; semicolon\"\r\n"
    "ежик,,,\r\n"
    "\"" +
    QByteArray(100, 'W') + "\",Drama,,\"Line one\r\nLine two\"\r\n";

// A new catalogue in `folder`/`name` holding the films of the CSV text, made by the tool itself.
inline QString catalogueWith(const QTemporaryDir& folder, const QString& name,
                             const QByteArray& csv) {
    const QString source = folder.filePath(name + QStringLiteral(".csv"));
    writeFile(source, csv);
    const Run run =
        runTool({QStringLiteral("import"), QStringLiteral("--new"), folder.filePath(name), source});
    if (run.exitCode != 0) {
        qWarning().noquote() << run.err;
    }
    return folder.filePath(name);
}

// A file's bytes and time of last change, to show that nothing wrote it.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

inline FileState stateOf(const QString& path) {
    return {readFile(path), QFileInfo(path).lastModified()};
}

inline QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A fresh temporary folder for each test function, and catalogues made in it.
class ToolFolder {
protected:
    bool renewFolder() {
        dir_ = std::make_unique<QTemporaryDir>();
        return dir_->isValid();
    }
    QString path(const QString& name) const { return dir_->filePath(name); }
    // A new catalogue at `name` holding the films of the CSV text.
    QString catalogueWith(const QString& name, const QByteArray& csv) {
        return tooltest::catalogueWith(*dir_, name, csv);
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace tooltest
