#include "cli/Exporter.h"

#include "catalogue/FilmsTable.h"
#include "cli/Film.h"
#include "cli/Formats.h"
#include "cli/Language.h"
#include "platform/engine/TableReader.h"
#include "platform/services/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

QSet<QString> mediaFolderNames(const QString& mediaFolder) {
    const QStringList names = QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

qsizetype fieldIndex(const db::TableReader& reader, const QString& field) {
    const qsizetype index = reader.fieldNames().indexOf(field);
    if (index < 0) {
        throw platform::Error(QStringLiteral("Field \"%1\" not found").arg(field));
    }
    return index;
}

} // namespace

std::int64_t exportFilms(const QString& catalogueFolder, QIODevice& output, const Format& format,
                         const QString& genre, const QString& outputFolder) {
    db::TableReader reader(catalogueFolder, films::kTableName);
    if (!genre.isEmpty()) {
        reader.setMatch(tablefields::kGenre, genre);
    }
    const qsizetype title = fieldIndex(reader, tablefields::kTitle);
    const qsizetype genreField = fieldIndex(reader, tablefields::kGenre);
    const qsizetype mediaField = fieldIndex(reader, tablefields::kMedia);
    const qsizetype description = fieldIndex(reader, tablefields::kDescription);
    const QString mediaFolder = catalogueFolder + QStringLiteral("/img");
    const QSet<QString> mediaFiles = mediaFolderNames(mediaFolder);
    const QDir relativeTo(outputFolder);
    const auto mediaPath = [&](const QByteArray& media, const QString& extension) {
        if (media.isEmpty() || mediaFiles.isEmpty()) {
            return QByteArray();
        }
        const QString name = QString::fromUtf8(media) + extension;
        if (!mediaFiles.contains(name)) {
            return QByteArray();
        }
        const QString file = mediaFolder + QLatin1Char('/') + name;
        return (outputFolder.isEmpty() ? QFileInfo(file).absoluteFilePath()
                                       : relativeTo.relativeFilePath(file))
            .toUtf8();
    };
    const std::unique_ptr<FilmWriter> writer = format.writer(output);
    writer->begin();
    std::int64_t count = 0;
    // The table's values go out as the file holds them (UTF-8): no text conversion per film.
    QByteArrayList row;
    reader.forEachUtf8(tablefields::kTitle, [&](const QByteArrayList& values) {
        const QByteArray& media = values.value(mediaField);
        row = {values.value(title),
               values.value(genreField),
               media,
               values.value(description),
               mediaPath(media, QStringLiteral(".bmp")),
               mediaPath(media, QStringLiteral(".avi"))};
        writer->write(row);
        ++count;
        return true;
    });
    writer->end();
    return count;
}

void writeWholeFile(const QString& path, const std::function<void(QIODevice&)>& write) {
    const QFileInfo target(path);
    const auto failure = [&](const QString& reason) {
        return platform::Error(language::pick(QStringLiteral("Cannot write \"%1\": %2"),
                                              QStringLiteral("Не удаётся записать «%1»: %2"))
                                   .arg(path, reason));
    };
    if (target.exists() && !target.isFile()) {
        throw failure(language::pick(QStringLiteral("it is not a regular file"),
                                     QStringLiteral("это не обычный файл")));
    }
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly)) {
        throw failure(output.errorString());
    }
    try {
        write(output);
    } catch (const platform::Error& error) {
        output.cancelWriting();
        throw failure(error.message());
    }
    if (!output.commit()) {
        throw failure(output.errorString());
    }
}
