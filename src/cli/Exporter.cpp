#include "cli/Exporter.h"

#include "films/CatalogueLayout.h"
#include "films/Film.h"
#include "films/FilmsTable.h"
#include "formats/Film.h"
#include "formats/Formats.h"
#include "messages/Language.h"
#include "messages/Messages.h"
#include "platform/core/Error.h"
#include "platform/core/FileWriter.h"
#include "platform/engine/TableReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <optional>

namespace {

QSet<QString> mediaFolderNames(const QString& mediaFolder) {
    const QStringList names = QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

std::int64_t exportFilms(const QString& catalogueFolder, QIODevice& output, const Format& format,
                         const QString& genre, const QString& outputFolder) {
    db::TableReader reader(catalogueFolder, films::kTableName);
    if (!genre.isEmpty()) {
        reader.setMatch(films::kGenreField, genre);
    }
    const films::FieldPositions fields = films::FieldPositions::of(reader.fieldNames());
    if (const QString missing = films::missingField(reader.fieldNames()); !missing.isEmpty()) {
        throw platform::Error(messages::missingField(catalogueFolder, missing));
    }
    const QString mediaFolder = films::mediaFolderOf(catalogueFolder);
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
    // The catalogue's fields by name, in the order exports write them, then the media files.
    std::vector<qsizetype> columns;
    for (const films::FieldInfo& field : films::catalogueFields()) {
        columns.push_back(reader.fieldNames().indexOf(field.stored));
    }
    const std::unique_ptr<FilmWriter> writer = format.writer(output);
    writer->begin();
    std::int64_t count = 0;
    // The table's values go out as the file holds them (UTF-8): no text conversion per film.
    QByteArrayList row;
    reader.forEachUtf8(films::kTitleField, [&](const QByteArrayList& values) {
        const QByteArray& media = values.value(fields.media);
        row.clear();
        for (const qsizetype column : columns) {
            row.append(values.value(column));
        }
        row.append(mediaPath(media, films::kPictureExtension));
        row.append(mediaPath(media, films::kVideoExtension));
        writer->write(row);
        ++count;
        return true;
    });
    writer->end();
    return count;
}

namespace {

// The one file writer as a device for the format writers: each write is handed on, and a
// failure is kept (with the system's reason) for the export to report.
class WholeFileDevice : public QIODevice {
public:
    explicit WholeFileDevice(platform::WholeFileWriter& writer) : writer_(writer) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    const std::optional<platform::FileWriteError>& failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        try {
            writer_.write(QByteArrayView(data, size));
            return size;
        } catch (const platform::FileWriteError& error) {
            failure_ = error;
            setErrorString(error.reason().isEmpty() ? error.message() : error.reason());
            return -1;
        }
    }

private:
    platform::WholeFileWriter& writer_;
    std::optional<platform::FileWriteError> failure_;
};

} // namespace

void writeWholeFile(const QString& path, const std::function<void(QIODevice&)>& write) {
    const auto failure = [&](const QString& reason) {
        return platform::Error(language::pick(QStringLiteral("Cannot write \"%1\": %2"),
                                              QStringLiteral("Не удаётся записать «%1»: %2"))
                                   .arg(path, reason));
    };
    const auto reasonOf = [](const platform::FileWriteError& error) {
        return error.reason().isEmpty() ? error.message() : error.reason();
    };
    try {
        platform::WholeFileWriter writer(path);
        WholeFileDevice output(writer);
        try {
            write(output);
        } catch (const platform::Error& error) {
            throw failure(output.failure() ? reasonOf(*output.failure()) : error.message());
        }
        writer.commit();
    } catch (const platform::FileWriteError& error) {
        throw failure(reasonOf(error));
    }
}
