#include "cli/Exporter.h"

#include "cli/JsonFormat.h"
#include "cli/TableText.h"
#include "cli/TextEncoding.h"
#include "films/FilmsTable.h"
#include "platform/core/Error.h"
#include "platform/engine/TableReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

const QString kTitleField = QStringLiteral("Name");
const QString kGenreField = QStringLiteral("Ganre");

QSet<QString> mediaFolderNames(const QString& mediaFolder) {
    const QStringList names = QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

std::int64_t exportFilms(const QString& catalogueFolder, const QString& path, ExportFormat format,
                         const QString& genre) {
    db::TableReader reader(catalogueFolder, films::kTableName);
    if (!genre.isEmpty()) {
        reader.setMatch(kGenreField, genre);
    }
    const QString mediaFolder = catalogueFolder + QStringLiteral("/img");
    const QSet<QString> mediaFiles = mediaFolderNames(mediaFolder);
    const QDir outputFolder = QFileInfo(path).absoluteDir();
    const auto mediaPath = [&](const QByteArray& media, const QString& extension) {
        if (media.isEmpty() || mediaFiles.isEmpty()) {
            return QByteArray();
        }
        const QString name = QString::fromUtf8(media) + extension;
        return mediaFiles.contains(name)
                   ? outputFolder.relativeFilePath(mediaFolder + QLatin1Char('/') + name).toUtf8()
                   : QByteArray();
    };

    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly)) {
        throw platform::Error(
            QStringLiteral("Cannot write \"%1\": %2").arg(path, output.errorString()));
    }
    std::optional<TableTextWriter> table;
    std::optional<JsonWriter> json;
    if (format == ExportFormat::Json) {
        json.emplace(output);
        json->begin();
    } else {
        if (format == ExportFormat::Csv) {
            output.write(kUtf8Bom);
        }
        table.emplace(output, format == ExportFormat::Csv ? ',' : '\t');
        table->writeHeader();
    }
    std::int64_t count = 0;
    // The table's values go out as the file holds them (UTF-8): no text conversion per film.
    QByteArrayList row;
    reader.forEachUtf8(kTitleField, [&](const QByteArrayList& values) {
        const QByteArray& media = values.value(2);
        row = {values.value(0),
               values.value(1),
               media,
               values.value(3),
               mediaPath(media, QStringLiteral(".bmp")),
               mediaPath(media, QStringLiteral(".avi"))};
        if (json) {
            json->write(row);
        } else {
            table->write(row);
        }
        ++count;
        return true;
    });
    if (json) {
        json->end();
    }
    if (!output.commit()) {
        throw platform::Error(
            QStringLiteral("Cannot write \"%1\": %2").arg(path, output.errorString()));
    }
    return count;
}
