#include "cli/Exporter.h"

#include "films/CatalogueLayout.h"
#include "films/Film.h"
#include "films/FilmsTable.h"
#include "films/MediaFiles.h"
#include "formats/Columns.h"
#include "formats/Film.h"
#include "formats/Formats.h"
#include "formats/TextEncoding.h"
#include "messages/Catalogue.h"
#include "messages/Messages.h"
#include "platform/core/Error.h"
#include "platform/core/FileWriter.h"
#include "platform/engine/TableReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <optional>

namespace {

// Which of a film's files are there, by the media rule (films::mediaPlaceIn). Names at the top
// of the media folder, nearly all of them, are looked up in one listing of it, not one by one.
class MediaLookup {
public:
    explicit MediaLookup(QString folder) : folder_(std::move(folder)) {
        const QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
        top_ = QSet<QString>(names.begin(), names.end());
    }
    // The file's path, or empty when the name stands for no file there.
    QString find(const QString& media, const QString& extension) const {
        const films::MediaPlace place = films::mediaPlaceIn(folder_, media);
        if (!place.valid()) {
            return {};
        }
        const QString path = extension == films::kVideoExtension ? place.clip : place.picture;
        const QString inside = place.name + extension;
        const bool there =
            inside.contains(QLatin1Char('/')) ? QFileInfo(path).isFile() : top_.contains(inside);
        return there ? path : QString();
    }

private:
    QString folder_;
    QSet<QString> top_;
};

} // namespace

std::int64_t exportFilms(const QString& catalogueFolder, QIODevice& output, const Format& format,
                         const QString& genre, const QString& outputFolder,
                         const WriteOptions* options) {
    db::TableReader reader(catalogueFolder, films::kTableName);
    if (!genre.isEmpty()) {
        reader.setMatch(films::kGenreField, genre);
    }
    const films::FieldPositions fields = films::FieldPositions::of(reader.fieldNames());
    if (const QString missing = films::missingField(reader.fieldNames()); !missing.isEmpty()) {
        throw platform::Error(messages::missingField(catalogueFolder, missing));
    }
    const MediaLookup mediaFiles(films::mediaFolderOf(catalogueFolder));
    const QDir relativeTo(outputFolder);
    const auto mediaPath = [&](const QByteArray& media, const QString& extension) {
        if (media.isEmpty()) {
            return QByteArray();
        }
        const QString file = mediaFiles.find(QString::fromUtf8(media), extension);
        if (file.isEmpty()) {
            return QByteArray();
        }
        return (outputFolder.isEmpty() ? QFileInfo(file).absoluteFilePath()
                                       : relativeTo.relativeFilePath(file))
            .toUtf8();
    };
    // The catalogue's fields by name, in the order exports write them, then the media files.
    std::vector<qsizetype> columns;
    for (const films::FieldInfo& field : films::catalogueFields()) {
        columns.push_back(reader.fieldNames().indexOf(field.stored));
    }
    WriteOptions writeOptions = options ? *options : WriteOptions();
    writeOptions.mediaPathsFrom = outputFolder;
    const std::unique_ptr<FilmWriter> writer = format.writer(output, writeOptions);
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
        // A value another program wrote that is not UTF-8 would make the file unreadable.
        for (qsizetype i = 0; i < static_cast<qsizetype>(columns.size()); ++i) {
            if (firstInvalidUtf8(row.at(i)) >= 0) {
                throw platform::Error(msg::text<msg::Id::ItsIsNotValidUTF>(
                    QString::fromUtf8(values.value(fields.title)),
                    roleName(exportedRoles().at(static_cast<size_t>(i)))));
            }
        }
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

namespace {

QStringList catalogueFiles(const QString& catalogueFolder) {
    const QString table = films::tableFileOf(catalogueFolder);
    QStringList files{table};
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        files << table + QLatin1String(suffix);
    }
    return files;
}

} // namespace

CatalogueProtection::CatalogueProtection(const QString& catalogueFolder)
    : files_(catalogueFiles(catalogueFolder), {},
             msg::text<msg::Id::ItIsAFileOf>(
                 QDir::toNativeSeparators(films::tableFileOf(catalogueFolder)))),
      media_({}, {films::mediaFolderOf(catalogueFolder)},
             msg::text<msg::Id::ItLiesInTheMedia>(
                 QDir::toNativeSeparators(films::mediaFolderOf(catalogueFolder)))) {}

void writeWholeFile(const QString& path, const std::function<void(QIODevice&)>& write) {
    const auto failure = [&](const QString& reason) {
        return platform::Error(msg::text<msg::Id::CannotWrite2>(path, reason));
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
