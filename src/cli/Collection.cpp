/*
 * Reads a video collection file into film entries for the importer. CollectionSource tells a zip
 * from plain XML by the first bytes, takes the collection XML from the zip or from the file
 * itself, and parses it with a streaming reader into entries plus a table of base64 images. Each
 * entry's cover is then resolved to a path on disk; bytes found in the zip or the XML are unpacked
 * into a temporary folder that lives as long as the source. All reading happens in the
 * constructor, so next() only hands out the prepared entries in file order, moving each one out
 * once.
 */
#include "cli/Collection.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <vector>
#include <zip.h>

namespace {

// The name the XML must have in the zip; read() locates it by this exact name, so an archive
// holding it under a folder is reported as holding none.
const QString kCollectionXmlName = QStringLiteral("tellico.xml");
const QString kRootElement = QStringLiteral("tellico");
// Compared as text with the collection element's type attribute. Any other value, an absent
// attribute (read as empty) included, stops the whole read with a located error.
const QString kVideoCollectionType = QStringLiteral("3");
// Prefix of covers stored in the zip: a cover id "x.png" is looked up as "images/x.png".
const QString kImagesFolder = QStringLiteral("images/");

// At most the first 4096 bytes, enough for the signature test. A file that cannot be opened gives
// an empty array, so it is taken for plain XML and its open failure is reported by the plain read
// that follows.
QByteArray headOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// The zip, through libzip.

class ZipArchive {
public:
    // Opens read-only. On failure libzip's error code is turned into its message text and thrown,
    // so a constructed instance always holds an open archive.
    explicit ZipArchive(const QString& path) : path_(path) {
        int error = 0;
        archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!archive_) {
            zip_error_t reason;
            zip_error_init_with_code(&reason, error);
            const QString text = QString::fromUtf8(zip_error_strerror(&reason));
            zip_error_fini(&reason);
            throw platform::Error(QStringLiteral("Cannot open the zip \"%1\": %2").arg(path, text));
        }
    }
    // zip_discard closes the archive without writing anything back, which fits the read-only open.
    ~ZipArchive() { zip_discard(archive_); }
    // Copying is deleted because two copies would each discard the same handle.
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const QString& name) const {
        return zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0;
    }

    // Locates the entry, takes its uncompressed size from zip_stat_index, allocates exactly that
    // many bytes and reads them in one call. A missing name, an entry that cannot be opened or a
    // read shorter than the size each throw, naming the archive.
    QByteArray read(const QString& name) const {
        const zip_int64_t index = zip_name_locate(archive_, name.toUtf8().constData(), 0);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (index < 0 ||
            zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
            throw platform::Error(QStringLiteral("\"%1\" holds no %2").arg(path_, name));
        }
        zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
        if (!file) {
            throw platform::Error(QStringLiteral("Cannot read %1 in \"%2\": %3")
                                      .arg(name, path_, QString::fromUtf8(zip_strerror(archive_))));
        }
        QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
        // Closed before the size check, so the entry's handle is released on the failing path as
        // well.
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(stat.size)) {
            throw platform::Error(QStringLiteral("Cannot read %1 in \"%2\"").arg(name, path_));
        }
        return bytes;
    }

private:
    QString path_;
    zip_t* archive_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The XML.

struct CollectionEntry {
    FilmEntry entry;
    QString cover; // the cover's image id (or a file name)
};

struct CollectionXml {
    std::vector<CollectionEntry> entries;
    QHash<QString, QByteArray> inlineImages; // id -> decoded data
};

// Puts the file and the reader's current line and column before the reason, so the error points at
// where parsing stopped.
[[noreturn]] void xmlFailure(const QString& file, const QXmlStreamReader& xml, const QString& why) {
    throw platform::Error(QStringLiteral("%1: %2").arg(
        SourcePlace{file, xml.lineNumber(), xml.columnNumber()}.text(), why));
}

// Reads the children of one entry element up to its end tag; unknown children are skipped whole,
// so the reader stays at the entry's level. Title and plot include the text of nested elements;
// the title is trimmed, the plot kept as written.
void readEntry(QXmlStreamReader& xml, CollectionEntry& target) {
    Film& film = target.entry.film;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == QLatin1String("title")) {
            film.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == QLatin1String("plot")) {
            film.description = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (name == QLatin1String("cover")) {
            target.cover = xml.readElementText().trimmed();
        } else if (name == QLatin1String("genres")) {
            // Every child of the genres list is read, to keep the reader in step, but only the
            // first non-empty one is kept. Example: an empty genre then "War" then "Drama" gives
            // "War".
            while (xml.readNextStartElement()) {
                const QString genre = xml.readElementText().trimmed();
                if (film.genre.isEmpty()) {
                    film.genre = genre;
                }
            }
        } else if (name == QLatin1String("genre") && film.genre.isEmpty()) {
            film.genre = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
}

// Collects image children as id to decoded bytes; the base64 text is ASCII, so converting it
// through Latin-1 loses nothing. An image without an id, or one that decodes to nothing, is
// dropped, so a cover naming it falls back to a file lookup.
void readImages(QXmlStreamReader& xml, CollectionXml& collection) {
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("image")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString id = xml.attributes().value(QLatin1String("id")).toString();
        const QByteArray data = QByteArray::fromBase64(xml.readElementText().toLatin1());
        if (!id.isEmpty() && !data.isEmpty()) {
            collection.inlineImages.insert(id, data);
        }
    }
}

// The type is checked before anything is read. Each entry records the line and column of its start
// tag, so later reports about that film can point at it.
void readCollection(QXmlStreamReader& xml, const QString& file, CollectionXml& collection) {
    const QString type = xml.attributes().value(QLatin1String("type")).toString();
    if (type != kVideoCollectionType) {
        xmlFailure(file, xml,
                   QStringLiteral("the collection is not of videos (type %1, videos are %2)")
                       .arg(type, kVideoCollectionType));
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("entry")) {
            CollectionEntry entry;
            entry.entry.place = SourcePlace{file, xml.lineNumber(), xml.columnNumber()};
            readEntry(xml, entry);
            collection.entries.push_back(std::move(entry));
        } else if (xml.name() == QLatin1String("images")) {
            readImages(xml, collection);
        } else {
            xml.skipCurrentElement();
        }
    }
}

// The first element must be the root. When the reader already failed there, its own error text is
// reported rather than the general "not a collection" reason.
CollectionXml parseCollection(const QByteArray& bytes, const QString& file) {
    CollectionXml collection;
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != kRootElement) {
        if (xml.hasError()) {
            xmlFailure(file, xml, xml.errorString());
        }
        xmlFailure(file, xml,
                   QStringLiteral("not a collection file (no <%1> element)").arg(kRootElement));
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("collection")) {
            readCollection(xml, file, collection);
            break; // one collection per file; any more are not read
        }
        xml.skipCurrentElement();
    }
    // Inner loops end quietly on a reader error, so it is checked once here; the throw discards
    // the entries read before it.
    if (xml.hasError()) {
        xmlFailure(file, xml, xml.errorString());
    }
    return collection;
}

// ---------------------------------------------------------------------------------------------

class CollectionSource : public FilmSource {
public:
    explicit CollectionSource(const QString& path) {
        // Zip or XML is decided by the signature alone, not by the file name, so a zipped
        // collection with any extension is opened as a zip.
        const bool zipped = headOf(path).startsWith("PK\x03\x04");
        // The archive lives only through the constructor: covers are copied out of it into files
        // before it closes.
        std::unique_ptr<ZipArchive> archive;
        QByteArray xml;
        if (zipped) {
            archive = std::make_unique<ZipArchive>(path);
            xml = archive->read(kCollectionXmlName);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw platform::Error(
                    QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()));
            }
            xml = file.readAll();
        }
        // Errors inside a zip are placed at "<zip path>/<xml name>", a path that does not exist on
        // disk.
        const QString xmlName = zipped ? path + QLatin1Char('/') + kCollectionXmlName : path;
        CollectionXml collection = parseCollection(xml, xmlName);
        // Covers are resolved only after the whole XML is parsed, because the images element may
        // come after the entries that name its images.
        for (CollectionEntry& item : collection.entries) {
            if (!item.cover.isEmpty()) {
                item.entry.film.picture = coverFile(item.cover, path, archive.get(), collection);
            }
            entries_.push_back(std::move(item.entry));
        }
    }

    // Each entry is moved out once and never given again; after the last one next() gives false.
    // done() counts the entries handed out so far, against total().
    bool next(FilmEntry& entry) override {
        if (next_ >= entries_.size()) {
            return false;
        }
        entry = std::move(entries_[next_++]);
        return true;
    }
    std::int64_t done() const override { return static_cast<std::int64_t>(next_); }
    std::int64_t total() const override { return static_cast<std::int64_t>(entries_.size()); }

private:
    // A path to the cover's bytes: unpacked into this source's own folder when they are inside
    // the zip or the XML, else the file beside the collection. A cover found nowhere is named
    // as it stands, so that placing it reports it missing.
    QString coverFile(const QString& id, const QString& path, const ZipArchive* archive,
                      const CollectionXml& collection) {
        if (archive && archive->has(kImagesFolder + id)) {
            return unpacked(id, archive->read(kImagesFolder + id));
        }
        if (collection.inlineImages.contains(id)) {
            return unpacked(id, collection.inlineImages.value(id));
        }
        const QFileInfo source(path);
        // A file: URL becomes a local path; any other id is taken relative to the collection's
        // folder. Example: for /c/films.xml and cover "a.png", /c/films_files/a.png when it
        // exists, else /c/a.png.
        const QString local = id.startsWith(QLatin1String("file:")) ? QUrl(id).toLocalFile() : id;
        const QString besideData =
            source.dir().filePath(source.completeBaseName() + QStringLiteral("_files/") + local);
        return QFileInfo::exists(besideData) ? besideData : source.dir().absoluteFilePath(local);
    }

    // Each unpacked file is numbered, so two covers with the same file name never overwrite one
    // another: "x.png" becomes "1-x.png", the next "2-x.png". Only the file name of the id is
    // kept, so an id holding folders still lands inside the temporary folder, which is made on
    // first need and removed with the source.
    QString unpacked(const QString& id, const QByteArray& bytes) {
        if (!unpackFolder_) {
            unpackFolder_ = std::make_unique<QTemporaryDir>();
        }
        const QString name =
            QStringLiteral("%1-%2").arg(++unpackedCount_).arg(QFileInfo(id).fileName());
        QFile file(unpackFolder_->filePath(name));
        if (!unpackFolder_->isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(bytes) != bytes.size()) {
            return id; // reported as missing when placed
        }
        return file.fileName();
    }

    std::vector<FilmEntry> entries_;
    size_t next_ = 0;
    std::unique_ptr<QTemporaryDir> unpackFolder_;
    int unpackedCount_ = 0;
};

} // namespace

// True for a zip signature, or for the root element's opening "<name" anywhere in the bytes given;
// how many bytes those are is the caller's choice.
bool looksLikeCollection(const QByteArray& head) {
    return head.startsWith("PK\x03\x04") || head.contains("<" + kRootElement.toLatin1());
}

std::unique_ptr<FilmSource> openCollection(const QString& path) {
    return std::make_unique<CollectionSource>(path);
}
