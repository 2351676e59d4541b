/*
 * Exports a catalogue as a static web site. exportSite reads the films table in title order,
 * optionally one genre only, and hands each row to SiteWriter. SiteWriter fills a staging folder's
 * data folder with numbered JavaScript chunk files for the film list and the descriptions. Its
 * finish() writes the genre, index and upper-case files and copies the page assets from the Qt
 * resources. The manifest comes after finish(), since it lists the staging folder's files, and
 * only then is the staging folder put in place.
 */
#include "cli/site/SiteExport.h"

#include "cli/site/SiteFolder.h"
#include "cli/site/SiteScript.h"
#include "films/CatalogueLayout.h"
#include "films/Film.h"
#include "films/FilmsTable.h"
#include "messages/Catalogue.h"
#include "messages/Messages.h"
#include "platform/core/Error.h"
#include "platform/core/FileWriter.h"
#include "platform/engine/TableReader.h"
#include "platform/picture/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <vector>

// Q_INIT_RESOURCE cannot be used inside a namespace, so resource registration sits in this free
// function outside site.
static void initialiseSiteAssets() {
    Q_INIT_RESOURCE(site);
}

namespace site {

namespace {

const QString kManifestFile = QStringLiteral("cinodex-site.json");
const QString kDataFolder = QStringLiteral("data");
// The title used when the options give none, both in the index and on the page.
const QString kDefaultTitle = QStringLiteral("Каталог фильмов");
// 2: the manifest lists the site's files.
constexpr int kSiteFormat = 2;

void writeFile(const QString& path, const QByteArray& bytes) {
    platform::writeFileWhole(path, bytes);
}

QString htmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// "1 000 000", as the page shows counts (groups of three split by a no-break space).
QString groupedNumber(std::int64_t number) {
    // Breaks go in from the right every third digit: 1234567 has 7 digits, so they go before index
    // 4 and then index 1, giving 1 234 567.
    QString digits = QString::number(number);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QChar(0x00A0));
    }
    return digits;
}

// Writes the data files while the films stream past in title order: the list files (title,
// genre, picture), the description files, and at the end the index, the genres' film positions
// and the page itself.
class SiteWriter {
public:
    // Creates the data folder at once and throws when it cannot.
    SiteWriter(const QString& folder, const films::FieldPositions& fields, SitePictures& pictures,
               const SiteOptions& options)
        : folder_(folder), data_(QDir(folder).filePath(kDataFolder)), fields_(fields),
          pictures_(pictures), options_(options) {
        if (!QDir(folder).mkpath(kDataFolder)) {
            throw platform::Error(msg::text<msg::Id::CannotMakeFolder>(data_.path()));
        }
    }

    // A film's number is the count of films added before it, and chunk numbers and genre positions
    // are derived from it. Indexes past the row's end read as empty values.
    void add(const QByteArrayList& values) {
        const QByteArray& title = values.value(fields_.title);
        const int genre = genreId(values.value(fields_.genre));
        const QByteArray& media = values.value(fields_.media);
        // The first film of a list chunk opens the chunk and records its title in firsts_, which
        // holds one title per chunk for the index.
        if (films_ % kListChunkFilms == 0) {
            list_ =
                QByteArray("CINODEX.list(") + QByteArray::number(films_ / kListChunkFilms) + ",[";
            firsts_.append(QByteArray());
            appendStringLiteral(firsts_.back(), title);
        }
        if (films_ % kDetailChunkFilms == 0) {
            details_ = QByteArray("CINODEX.details(") +
                       QByteArray::number(films_ / kDetailChunkFilms) + ",[";
        }
        // A list entry is [title, genre id], then the picture name when the pictures provide one,
        // then its width and height when that size is valid.
        list_ += '[';
        appendStringLiteral(list_, title);
        list_ += ',';
        list_ += QByteArray::number(genre);
        if (const QByteArray picture = pictures_.provide(media); !picture.isEmpty()) {
            list_ += ',';
            appendStringLiteral(list_, picture);
            const QSize size = pictures_.pictureSize(picture);
            if (size.isValid()) {
                list_ += ',' + QByteArray::number(size.width()) + ',' +
                         QByteArray::number(size.height());
            }
        }
        list_ += "],";
        // A details entry holds the page columns' values in pageColumns() order, which matches the
        // labels writeIndex() lists.
        details_ += '[';
        for (const int column : pageColumns()) {
            appendStringLiteral(details_, values.value(column));
            details_ += ',';
        }
        closeList(details_);
        details_ += ',';
        // Each genre's film numbers are in increasing order, since films_ only grows.
        positions_[static_cast<size_t>(genre)].push_back(static_cast<std::int32_t>(films_));
        ++films_;
        // Counted after the increment, so a chunk is written as soon as it holds its last film;
        // the progress callback runs once per full list chunk.
        if (films_ % kDetailChunkFilms == 0) {
            flushDetails();
        }
        if (films_ % kListChunkFilms == 0) {
            flushList();
            if (options_.progress) {
                options_.progress(films_);
            }
        }
    }

    // Called after the last add(); writes the partial last chunks if there are any, so no chunk
    // file exists when there are no films. It returns the film count.
    std::int64_t finish() {
        if (films_ % kDetailChunkFilms != 0) {
            flushDetails();
        }
        if (films_ % kListChunkFilms != 0) {
            flushList();
        }
        writeGenres();
        writeIndex();
        writeFile(data_.filePath(QStringLiteral("upper.js")),
                  "CINODEX.upper(" + upperCaseRuns() + ");\n");
        writeAssets();
        return films_;
    }

private:
    QString folder_;
    QDir data_;
    films::FieldPositions fields_;
    SitePictures& pictures_;
    const SiteOptions& options_;
    std::int64_t films_ = 0;
    QByteArray list_;
    QByteArray details_;
    QByteArrayList firsts_;
    QHash<QByteArray, int> genreIds_;
    QByteArrayList genres_;
    std::vector<std::vector<std::int32_t>> positions_;
    std::vector<int> pageColumns_;

    // Genres get ids 0, 1, 2… in the order they are first met, an empty genre included. Each new
    // id gets an empty position list, so positions_[id] always exists.
    int genreId(const QByteArray& genre) {
        const auto found = genreIds_.constFind(genre);
        if (found != genreIds_.constEnd()) {
            return found.value();
        }
        const int id = static_cast<int>(genres_.size());
        genres_.append(QByteArray(genre.constData(), genre.size()));
        genreIds_.insert(genres_.back(), id);
        positions_.emplace_back();
        return id;
    }

    // The columns of the fields the page shows under a film's heading, in the table's order.
    const std::vector<int>& pageColumns() {
        // Built on first use from the catalogue's field list, which fields_.all follows index for
        // index.
        if (pageColumns_.empty()) {
            const std::vector<films::FieldInfo>& all = films::catalogueFields();
            for (size_t i = 0; i < all.size(); ++i) {
                if (all[i].onPage != films::FieldInfo::OnPage::No) {
                    pageColumns_.push_back(fields_.all[i]);
                }
            }
        }
        return pageColumns_;
    }

    // "[a,b," becomes "[a,b]"; "[" becomes "[]".
    static void closeList(QByteArray& text) {
        if (text.back() == ',') {
            text.back() = ']';
        } else {
            text += ']';
        }
    }

    // Every entry ends in a comma, so the last comma becomes the closing bracket; flushes happen
    // only on chunks holding at least one entry.
    static void closeArray(QByteArray& chunk) {
        chunk.back() = ']';
        chunk += ");\n";
    }

    void flushList() {
        closeArray(list_);
        // films_ - 1 is the number of the chunk's last film, so this is the same chunk number used
        // when the chunk opened.
        const std::int64_t chunk = (films_ - 1) / kListChunkFilms;
        writeFile(data_.filePath(QStringLiteral("l%1.js").arg(chunk)), list_);
        list_.clear();
    }

    void flushDetails() {
        closeArray(details_);
        const std::int64_t chunk = (films_ - 1) / kDetailChunkFilms;
        writeFile(data_.filePath(QStringLiteral("d%1.js").arg(chunk)), details_);
        details_.clear();
    }

    void writeGenres() {
        for (size_t id = 0; id < positions_.size(); ++id) {
            // Writes one file per genre id, g0.js onward, holding that genre's film numbers as
            // encodeGaps gives them.
            writeFile(data_.filePath(QStringLiteral("g%1.js").arg(id)),
                      "CINODEX.genre(" + QByteArray::number(static_cast<qulonglong>(id)) + ",\"" +
                          encodeGaps(positions_[id]) + "\");\n");
        }
    }

    // Lists the title, the film count, both chunk sizes, and each list chunk's first title. It
    // also lists each genre's name and film count in id order, and the labels of the shown fields,
    // with "text" marking those shown as text.
    void writeIndex() {
        QByteArray index = "CINODEX.index({\"title\":";
        index += stringLiteral(options_.title.isEmpty() ? kDefaultTitle : options_.title);
        index += ",\"films\":" + QByteArray::number(films_);
        index += ",\"listChunk\":" + QByteArray::number(kListChunkFilms);
        index += ",\"detailChunk\":" + QByteArray::number(kDetailChunkFilms);
        index += ",\"firsts\":[" + firsts_.join(',') + "],\"genres\":[";
        for (qsizetype id = 0; id < genres_.size(); ++id) {
            index += id == 0 ? "[" : ",[";
            appendStringLiteral(index, genres_.at(id));
            index += ',' + QByteArray::number(positions_[static_cast<size_t>(id)].size()) + ']';
        }
        index += "],\"details\":[";
        bool first = true;
        for (const films::FieldInfo& field : films::catalogueFields()) {
            if (field.onPage == films::FieldInfo::OnPage::No) {
                continue;
            }
            index += first ? "{\"label\":" : ",{\"label\":";
            first = false;
            index += stringLiteral(field.russianLabel);
            index += field.onPage == films::FieldInfo::OnPage::Text ? ",\"text\":true}" : "}";
        }
        index += "]});\n";
        writeFile(data_.filePath(QStringLiteral("index.js")), index);
    }

    // What a search engine or a link preview says of the page.
    QString pageDescription(const QString& title) const {
        return QStringLiteral("%1: фильмов в каталоге %2, с жанрами, описаниями и кадрами; "
                              "поиск по названию и отбор по жанру.")
            .arg(title, groupedNumber(films_));
    }

    void writeAssets() {
        // Copies every file of the resource folder :/site into the site folder; a file that cannot
        // be opened aborts the export.
        initialiseSiteAssets();
        const QDir folder(folder_);
        for (const QString& name :
             QDir(QStringLiteral(":/site")).entryList(QDir::Files, QDir::Name)) {
            QFile asset(QStringLiteral(":/site/") + name);
            if (!asset.open(QIODevice::ReadOnly)) {
                throw platform::Error(msg::text<msg::Id::PageFileMissing>(name));
            }
            QByteArray bytes = asset.readAll();
            // Only index.html is a template, and the title and description are HTML-escaped before
            // they are put in.
            if (name == QLatin1String("index.html")) {
                const QString title = options_.title.isEmpty() ? kDefaultTitle : options_.title;
                bytes.replace("{{TITLE}}", htmlEscaped(title).toUtf8());
                bytes.replace("{{DESCRIPTION}}", htmlEscaped(pageDescription(title)).toUtf8());
                // The first films and their descriptions are wanted at once: asked for beside
                // the index rather than after it.
                bytes.replace("{{PRELOAD}}", films_ == 0
                                                 ? QByteArray()
                                                 : "<link rel=\"preload\" href=\"data/l0.js\" "
                                                   "as=\"script\">\n<link rel=\"preload\" "
                                                   "href=\"data/d0.js\" as=\"script\">\n");
            }
            writeFile(folder.filePath(name), bytes);
        }
    }
};

// The manifest lists every file the export wrote, itself included: the next export replaces
// those and nothing else.
void writeManifest(const QString& folder, const SitePictures& pictures) {
    // The listing is taken before the manifest exists, so the manifest's own name is appended by
    // hand.
    const QStringList files = SiteFolder::filesUnder(folder) << kManifestFile;
    const QJsonObject manifest{{QStringLiteral("format"), kSiteFormat},
                               {QStringLiteral("files"), QJsonArray::fromStringList(files)},
                               {QStringLiteral("pictures"), pictures.manifest()}};
    writeFile(QDir(folder).filePath(kManifestFile), QJsonDocument(manifest).toJson());
}

} // namespace

SiteReport exportSite(const QString& catalogueFolder, const QString& target,
                      const SiteOptions& options) {
    SiteFolder folder(target);
    db::TableReader reader(catalogueFolder, films::kTableName);
    // With a genre given, only that genre's rows are read.
    if (!options.genre.isEmpty()) {
        reader.setMatch(films::kGenreField, options.genre);
    }
    const films::FieldPositions fields = films::FieldPositions::of(reader.fieldNames());
    // A missing field is reported before the staging folder is made or any file is written.
    if (const QString missing = films::missingField(reader.fieldNames()); !missing.isEmpty()) {
        throw platform::Error(messages::missingField(catalogueFolder, missing));
    }
    SiteReport report;
    try {
        // All output goes to the staging folder; the existing site is handed to the pictures only,
        // through folder.oldSite().
        const QString staging = folder.makeStaging();
        SitePictures pictures(films::mediaFolderOf(catalogueFolder), folder.oldSite(), staging,
                              options.readPicture ? options.readPicture : platform::readBitmap);
        SiteWriter writer(staging, fields, pictures, options);
        reader.forEachUtf8(films::kTitleField, [&](const QByteArrayList& values) {
            writer.add(values);
            return true;
        });
        report.films = writer.finish();
        writeManifest(staging, pictures);
        // The staging folder takes the target's place only after every file and the manifest are
        // written; the picture counts are read afterwards.
        folder.putInPlace();
        report.picturesConverted = pictures.converted();
        report.picturesReused = pictures.reused();
        report.unreadablePictures = pictures.problems();
    } catch (const platform::FileWriteError& error) {
        // The system's reason (a full disk, say), not only that a write failed.
        throw platform::Error(msg::text<msg::Id::CannotWriteSiteInto>(
            QDir::toNativeSeparators(folder.path()),
            error.reason().isEmpty() ? error.message() : error.reason()));
    }
    return report;
}

} // namespace site
