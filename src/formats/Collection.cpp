/*
 * Turns a video collection, either a zip holding tellico.xml plus an images folder or the bare
 * XML, into a stream of FilmEntry objects. openCollection wraps a CollectionSource in MemoryGuard
 * so that construction and each next() run under guardMemory. CollectionSource reads the XML
 * twice. The first pass checks the whole document and unpacks the base64 pictures stored after the
 * entries into a temporary folder. The second pass hands out entries one at a time, and fill()
 * maps each one onto a Film. Genres that do not fit the table's field, and other extra fields, end
 * up either in the description or in leftOut.
 */
#include "formats/Collection.h"

#include "films/FilmsTable.h"
#include "formats/CollectionXml.h"
#include "formats/StreamedSource.h"
#include "formats/TextEncoding.h"
#include "formats/ZipReader.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"
#include "platform/picture/PictureImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <new>

namespace {

// The XML's entry name inside a zip; it is also appended to the zip path to name the source in
// messages.
const QString kCollectionXmlName = QStringLiteral("tellico.xml");
const QString kImagesFolder = QStringLiteral("images/");
const QString kGenreSeparator = QStringLiteral("; ");
constexpr qint64 kPieceSize = 64 * 1024;

// Checks for the zip local-file-header signature. A file that cannot be opened counts as not a zip
// and is then read as plain XML.
bool isZip(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("PK\x03\x04");
}

// Returns the size of the films table's "Ganre" column, or 0 when the column is absent. With 0,
// fill() still keeps the first genre whole.
int genreWidth() {
    for (const db::FieldDef& field : films::tableDefinition().fields) {
        if (field.name == QLatin1String("Ganre")) {
            return field.size;
        }
    }
    return 0;
}

// The names a film's extra fields get: in the report of what was not imported, and in the
// description under --keep-extra. A field the table does not know is named by the title the
// collection's field list gives it, else by its element name.
struct FieldLabel {
    const char* name;
    const char* english;
    const char* russian;
};

// Maps each element name to two labels: the English one listed in leftOut, and the Russian one
// that prefixes the description line under keepExtra.
constexpr FieldLabel kLabels[] = {
    {"genre", "genre", "Жанр"},
    {"comments", "comments", "Комментарии"},
    {"year", "year", "Год"},
    {"director", "director", "Режиссёр"},
    {"nationality", "country", "Страна"},
    {"cast", "cast", "В ролях"},
    {"producer", "producer", "Продюсер"},
    {"writer", "writer", "Сценарист"},
    {"composer", "composer", "Композитор"},
    {"studio", "studio", "Студия"},
    {"language", "language", "Язык"},
    {"subtitle", "subtitles", "Субтитры"},
    {"audio-track", "audio track", "Звуковая дорожка"},
    {"running-time", "running time", "Продолжительность"},
    {"aspect-ratio", "aspect ratio", "Соотношение сторон"},
    {"medium", "medium", "Носитель"},
    {"format", "format", "Формат"},
    {"region", "region", "Регион"},
    {"certification", "certification", "Возрастной рейтинг"},
    {"widescreen", "widescreen", "Широкий экран"},
    {"color", "colour", "Цвет"},
    {"directors-cut", "director's cut", "Режиссёрская версия"},
    {"rating", "rating", "Оценка"},
    {"keyword", "keywords", "Ключевые слова"},
    {"url", "link", "Ссылка"},
    {"pur_date", "purchase date", "Дата покупки"},
    {"pur_price", "purchase price", "Цена покупки"},
    {"gift", "gift", "Подарок"},
    {"loaned", "loaned", "Выдан"},
};

const FieldLabel* knownLabel(const QString& name) {
    for (const FieldLabel& label : kLabels) {
        if (name == QLatin1String(label.name)) {
            return &label;
        }
    }
    return nullptr;
}

// "true" as the collector writes a ticked box.
QString extraValue(const QString& value) {
    return value == QLatin1String("true") ? QStringLiteral("да") : value;
}

// Covers unpacked from the zip or the XML: in a folder of the source's own, removed with it.
class UnpackFolder {
public:
    // The temporary folder is created on first use, so a source without pictures makes none. If
    // creation failed, every later write throws.
    QString write(const QString& id, const std::function<void(QFile&)>& fill) {
        if (!folder_) {
            folder_ = std::make_unique<QTemporaryDir>();
        }
        if (!folder_->isValid()) {
            throw platform::Error(
                msg::text<msg::Id::CannotMakeTemporaryFolder>(folder_->errorString()));
        }
        // The running counter keeps names unique when two ids share a file name. For example,
        // "a/cover.jpg" and "b/cover.jpg" become "1-cover.jpg" and "2-cover.jpg".
        const QString name = QStringLiteral("%1-%2").arg(++count_).arg(
            QFileInfo(id).fileName().right(64).remove(QLatin1Char('/')));
        QFile file(folder_->filePath(name));
        if (!file.open(QIODevice::WriteOnly)) {
            throw platform::Error(
                msg::text<msg::Id::CannotWritePath>(file.fileName(), file.errorString()));
        }
        fill(file);
        // The fill callback writes; flushing here makes a failed write surface as an error before
        // the path is handed out.
        if (!file.flush()) {
            throw platform::Error(
                msg::text<msg::Id::CannotWritePath>(file.fileName(), file.errorString()));
        }
        return file.fileName();
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    int count_ = 0;
};

void writeAll(QFile& file, const QByteArray& bytes) {
    // A short write counts as a failure, such as a full disk, and is reported with the file's
    // name.
    if (file.write(bytes) != bytes.size()) {
        throw platform::Error(
            msg::text<msg::Id::CannotWritePath>(file.fileName(), file.errorString()));
    }
}

// Why a picture file cannot become a cover, or empty: decoded as the import will place it, with
// a bound on its pixels so that a small file cannot claim a huge picture.
QString pictureProblem(const QString& path) {
    try {
        // Decoding with the same pixel bound the import uses means a cover that would fail later
        // is caught now and reported per film.
        platform::decodePicture(path, kMaxCoverPixels);
        return {};
    } catch (const platform::Error& error) {
        return error.message();
    }
}

class CollectionSource : public FilmSource {
public:
    CollectionSource(const QString& path, const CollectionOptions& options)
        : path_(path), options_(options) {
        if (isZip(path)) {
            zip_ = std::make_unique<ZipReader>(path);
        }
        // Inside a zip, messages name the XML as "<zip path>/tellico.xml".
        xmlName_ = zip_ ? path + QLatin1Char('/') + kCollectionXmlName : path;
        // A first reading checks the whole XML and unpacks the pictures stored in it, which come
        // after the entries; the second hands out the films one by one.
        CollectionXmlReader check(pieces(), xmlName_);
        check.start();
        // Each inline picture is decoded from base64 straight into the folder, keyed by its id, so
        // that coverFile can find it while films are read.
        check.readInlinePictures([this](const QString& id, const QByteArray& base64) {
            const QString unpacked = unpack_.write(
                id, [&](QFile& file) { writeAll(file, QByteArray::fromBase64(base64)); });
            inlinePictures_.insert(id, unpacked);
        });
        // pieces() reopens the source, so this second reader starts again from the first byte; it
        // also resets xmlSize_.
        reader_ = std::make_unique<CollectionXmlReader>(pieces(), xmlName_);
        reader_->start();
    }

    bool next(FilmEntry& entry) override {
        CollectionEntry item;
        if (!reader_->nextEntry(item)) {
            return false;
        }
        // The entry is reset so that nothing of the previous film, such as a picture or a leftOut
        // name, carries over.
        entry = FilmEntry();
        entry.place = item.place;
        entry.problem = item.problem;
        fill(item, entry);
        return true;
    }
    std::int64_t done() const override { return reader_->bytesRead(); }
    // A declared or measured size can be smaller than what is actually read; taking the maximum
    // keeps done() at or below total().
    std::int64_t total() const override { return std::max(xmlSize_, reader_->bytesRead()); }

private:
    // The XML's bytes: from the zip entry or the file, a piece at a time.
    XmlPieces pieces() {
        if (zip_) {
            // The zip entry itself is bounded by kMaxCollectionXmlBytes, so a zip cannot claim a
            // smaller XML and then inflate past the bound.
            auto entry = std::make_shared<ZipReader::Entry>(*zip_, kCollectionXmlName,
                                                            kMaxCollectionXmlBytes,
                                                            msg::text<msg::Id::ZipWhatXml>());
            xmlSize_ = entry->declaredSize();
            return [entry] { return entry->read(kPieceSize); };
        }
        auto file = std::make_shared<QFile>(path_);
        if (!file->open(QIODevice::ReadOnly)) {
            throw platform::Error(msg::text<msg::Id::CannotRead>(path_, file->errorString()));
        }
        xmlSize_ = file->size();
        return [file] {
            const QByteArray piece = file->read(kPieceSize);
            // An empty piece is the end unless the file reports an error; only then is it a read
            // failure.
            if (piece.isEmpty() && file->error() != QFileDevice::NoError) {
                throw platform::Error(
                    msg::text<msg::Id::CannotRead>(file->fileName(), file->errorString()));
            }
            return piece;
        };
    }

    void fill(CollectionEntry& item, FilmEntry& entry) {
        Film& film = entry.film;
        film.title = item.title;
        std::vector<ExtraField> extras;
        QStringList genres = item.genres;
        // With firstGenre, the genres after the first are dropped outright, not kept as an extra
        // field.
        if (options_.firstGenre && genres.size() > 1) {
            genres = genres.mid(0, 1);
        }
        static const int width = genreWidth();
        // Genres are added while the joined text fits the column. For example, with width 20,
        // "Drama" fits (5 characters), but "Drama; Science Fiction" is 22, so "Science Fiction" is
        // kept as an extra. The first genre is always taken, whatever its length.
        while (!genres.isEmpty()) {
            const QString candidate = film.genre.isEmpty()
                                          ? genres.constFirst()
                                          : film.genre + kGenreSeparator + genres.constFirst();
            if (candidate.size() > width && !film.genre.isEmpty()) {
                break; // the rest do not fit: kept as an extra field
            }
            film.genre = candidate;
            genres.removeFirst();
        }
        if (!genres.isEmpty()) {
            extras.push_back({QStringLiteral("genre"), genres});
        }
        // The plot becomes the description. Comments are used only when the plot is blank, and are
        // kept as an extra field only when both are present.
        film.description = item.plot.trimmed().isEmpty() ? item.comments : item.plot;
        if (!item.plot.trimmed().isEmpty() && !item.comments.trimmed().isEmpty()) {
            extras.push_back({QStringLiteral("comments"), {item.comments.trimmed()}});
        }
        for (ExtraField& extra : item.extras) {
            // The item's extras are moved out, so the item must not be used after fill.
            extras.push_back(std::move(extra));
        }
        keepOrList(extras, entry);
        if (!item.cover.isEmpty()) {
            placeCover(item.cover, entry);
        }
    }

    void keepOrList(const std::vector<ExtraField>& extras, FilmEntry& entry) {
        QStringList lines;
        for (const ExtraField& extra : extras) {
            const FieldLabel* label = knownLabel(extra.name);
            // For a field without a known label, the title from the collection's field list is
            // used, falling back to the element name.
            const QString own = reader_->fieldTitles().value(extra.name, extra.name);
            if (!options_.keepExtra) {
                const QString name = label ? QString::fromUtf8(label->english) : own;
                // Each name is listed once per film, even when several extras share a label.
                if (!entry.leftOut.contains(name)) {
                    entry.leftOut << name;
                }
                continue;
            }
            QStringList values;
            for (const QString& value : extra.values) {
                values << extraValue(value);
            }
            lines << QStringLiteral("%1: %2").arg(label ? QString::fromUtf8(label->russian) : own,
                                                  values.join(QStringLiteral(", ")));
        }
        if (lines.isEmpty()) {
            return;
        }
        QString& description = entry.film.description;
        if (!description.trimmed().isEmpty()) {
            // Existing text is trimmed and separated by a blank line. A blank description becomes
            // just the lines, such as "Год: 1972".
            description = description.trimmed() + QStringLiteral("\n\n");
        }
        description += lines.join(QLatin1Char('\n'));
    }

    void placeCover(const QString& id, FilmEntry& entry) {
        const QString file = coverFile(id);
        const QString problem =
            file.isEmpty() ? msg::text<msg::Id::CoverIsNotThere>() : pictureProblem(file);
        // A missing or undecodable cover leaves the picture empty and records the reason, so the
        // film is still imported.
        if (problem.isEmpty()) {
            entry.film.picture = file;
        } else {
            entry.mediaProblem = msg::text<msg::Id::CoverProblem>(id, problem);
        }
    }

    // Unpacks a cover from the zip. Covers are pictures, stored compressed already, so together
    // they unpack to about the zip's own size; a zip whose covers unpack to many times that is
    // refused before it fills the disk.
    QString unpackCover(const QString& id) {
        ZipReader::Entry cover(*zip_, kImagesFolder + id, kMaxCoverBytes,
                               msg::text<msg::Id::ZipWhatCover>());
        // The budget covers all covers together. For example, a 5 MiB zip allows 10 × 5 MiB + 64
        // MiB = 114 MiB. The declared size is counted before unpacking, so an oversized cover is
        // refused without being written.
        const std::int64_t budget = kCoverUnpackRatio * QFileInfo(path_).size() + kMaxCoverBytes;
        unpackedBytes_ += cover.declaredSize();
        if (unpackedBytes_ > budget) {
            throw platform::Error(
                msg::text<msg::Id::CoversUnpackTooLarge>(path_, kCoverUnpackRatio));
        }
        return unpack_.write(id, [&](QFile& file) {
            for (QByteArray piece = cover.read(kPieceSize); !piece.isEmpty();
                 piece = cover.read(kPieceSize)) {
                writeAll(file, piece);
            }
        });
    }

    // A path to the cover's bytes, or empty when it is nowhere.
    QString coverFile(const QString& id) {
        // The lookup order is zip images, then inline pictures, then a file: link or a plain name
        // beside the source.
        if (zip_ && zip_->has(kImagesFolder + id)) {
            if (!unpackedCovers_.contains(id)) {
                // Each cover is unpacked and counted once, however many films share it.
                unpackedCovers_.insert(id, unpackCover(id));
            }
            return unpackedCovers_.value(id);
        }
        if (inlinePictures_.contains(id)) {
            return inlinePictures_.value(id);
        }
        const QFileInfo source(path_);
        const bool link = id.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
        // A "file:" id is converted to a local path; an id that yields no path means no cover.
        const QString local = link ? QUrl(id).toLocalFile() : id;
        if (local.isEmpty()) {
            return {};
        }
        // The "<base>_files" folder is tried before the plain path beside the source. For
        // "films.tc" holding "a.jpg", that is "films_files/a.jpg" first, then "a.jpg".
        const QStringList candidates = {
            source.dir().filePath(source.completeBaseName() + QStringLiteral("_files/") + local),
            source.dir().absoluteFilePath(local)};
        for (const QString& candidate : candidates) {
            if (QFileInfo(candidate).isFile()) {
                return candidate;
            }
        }
        return {};
    }

    QString path_;
    CollectionOptions options_;
    QString xmlName_;
    std::unique_ptr<ZipReader> zip_;
    std::unique_ptr<CollectionXmlReader> reader_;
    UnpackFolder unpack_;
    QHash<QString, QString> inlinePictures_;
    QHash<QString, QString> unpackedCovers_;
    std::int64_t unpackedBytes_ = 0;
    std::int64_t xmlSize_ = 0;
};

// Whatever memory the reading takes is bounded, yet the bounds may still be more than the
// machine has: that is reported like any other failure.
class MemoryGuard : public FilmSource {
public:
    MemoryGuard(const QString& path, const CollectionOptions& options) : path_(path) {
        // Errors raised while constructing, including those of the first XML pass, surface here
        // from openCollection, before any film.
        guardMemory(path_, [&] { source_ = std::make_unique<CollectionSource>(path, options); });
    }
    bool next(FilmEntry& entry) override {
        bool more = false;
        guardMemory(path_, [&] { more = source_->next(entry); });
        return more;
    }
    std::int64_t done() const override { return source_->done(); }
    std::int64_t total() const override { return source_->total(); }

private:
    QString path_;
    std::unique_ptr<CollectionSource> source_;
};

} // namespace

bool looksLikeCollection(const QString& path, const QByteArray& head) {
    // A zip signature alone is accepted; its contents are not checked until the file is opened.
    if (head.startsWith("PK\x03\x04")) {
        return true;
    }
    const QByteArray start = withoutByteOrderMark(head).trimmed();
    if (!start.startsWith('<')) {
        return false;
    }
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        return false;
    }
    return startsWithCollectionRoot([file] { return file->read(kPieceSize); });
}

std::unique_ptr<FilmSource> openCollection(const QString& path, const CollectionOptions& options) {
    return std::make_unique<MemoryGuard>(path, options);
}
