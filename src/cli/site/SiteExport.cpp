#include "cli/site/SiteExport.h"

#include "cli/site/SiteScript.h"
#include "films/CatalogueLayout.h"
#include "films/Film.h"
#include "films/FilmsTable.h"
#include "messages/Messages.h"
#include "platform/core/Error.h"
#include "platform/core/FileWriter.h"
#include "platform/engine/TableReader.h"
#include "platform/picture/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <vector>

static void initialiseSiteAssets() {
    Q_INIT_RESOURCE(site);
}

namespace site {

namespace {

const QString kManifestFile = QStringLiteral("cinodex-site.json");
const QString kDataFolder = QStringLiteral("data");
const QString kDefaultTitle = QStringLiteral("Каталог фильмов");
constexpr int kSiteFormat = 1;

void writeFile(const QString& path, const QByteArray& bytes) {
    platform::writeFileWhole(path, bytes);
}

QString htmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Writes the data files while the films stream past in title order: the list files (title,
// genre, picture), the description files, and at the end the index, the genres' film positions
// and the page itself.
class SiteWriter {
public:
    SiteWriter(const QString& folder, const films::FieldPositions& fields, SitePictures& pictures,
               const SiteOptions& options)
        : folder_(folder), data_(QDir(folder).filePath(kDataFolder)), fields_(fields),
          pictures_(pictures), options_(options) {
        if (!QDir(folder).mkpath(kDataFolder)) {
            throw platform::Error(QStringLiteral("Cannot make the folder %1").arg(data_.path()));
        }
    }

    void add(const QByteArrayList& values) {
        const QByteArray& title = values.value(fields_.title);
        const int genre = genreId(values.value(fields_.genre));
        const QByteArray& media = values.value(fields_.media);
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
        list_ += '[';
        appendStringLiteral(list_, title);
        list_ += ',';
        list_ += QByteArray::number(genre);
        if (pictures_.provide(media)) {
            list_ += ',';
            appendStringLiteral(list_, media);
        }
        list_ += "],";
        appendStringLiteral(details_, values.value(fields_.description));
        details_ += ',';
        positions_[static_cast<size_t>(genre)].push_back(static_cast<std::int32_t>(films_));
        ++films_;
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

    static void closeArray(QByteArray& chunk) {
        chunk.back() = ']';
        chunk += ");\n";
    }

    void flushList() {
        closeArray(list_);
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
            writeFile(data_.filePath(QStringLiteral("g%1.js").arg(id)),
                      "CINODEX.genre(" + QByteArray::number(static_cast<qulonglong>(id)) + ",\"" +
                          encodeGaps(positions_[id]) + "\");\n");
        }
    }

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
        index += "]});\n";
        writeFile(data_.filePath(QStringLiteral("index.js")), index);
    }

    void writeAssets() {
        initialiseSiteAssets();
        const QDir folder(folder_);
        for (const QString& name :
             QDir(QStringLiteral(":/site")).entryList(QDir::Files, QDir::Name)) {
            QFile asset(QStringLiteral(":/site/") + name);
            if (!asset.open(QIODevice::ReadOnly)) {
                throw platform::Error(QStringLiteral("The page's file %1 is missing").arg(name));
            }
            QByteArray bytes = asset.readAll();
            if (name == QLatin1String("index.html")) {
                const QString title = options_.title.isEmpty() ? kDefaultTitle : options_.title;
                bytes.replace("{{TITLE}}", htmlEscaped(title).toUtf8());
            }
            writeFile(folder.filePath(name), bytes);
        }
    }
};

bool isEmptyFolder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                              QDir::System);
}

// An existing target is replaced only when it is a site made here or an empty folder: a
// mistyped folder name must not take the user's files away.
void checkTarget(const QFileInfo& target) {
    if (!target.exists()) {
        return;
    }
    if (!target.isDir()) {
        throw platform::Error(QStringLiteral("%1 is not a folder; give a folder for the site")
                                  .arg(target.filePath()));
    }
    if (!QFileInfo::exists(QDir(target.filePath()).filePath(kManifestFile)) &&
        !isEmptyFolder(target.filePath())) {
        throw platform::Error(
            QStringLiteral("%1 holds other files and no site written here; give a new or empty "
                           "folder")
                .arg(target.filePath()));
    }
}

QString unusedNameBeside(const QFileInfo& target, const QString& purpose) {
    for (;;) {
        const QString name =
            QStringLiteral(".%1.%2-%3")
                .arg(target.fileName(), purpose)
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = target.dir().filePath(name);
        if (!QFileInfo::exists(path)) {
            return path;
        }
    }
}

// Puts the complete site in `staging` where `target` is; an old site there is moved aside
// first and put back when the new one cannot take its place.
void putInPlace(const QString& staging, const QFileInfo& target) {
    QDir parent = target.dir();
    if (!target.exists()) {
        if (!parent.rename(staging, target.filePath())) {
            throw platform::Error(
                QStringLiteral("Cannot make the folder %1").arg(target.filePath()));
        }
        return;
    }
    const QString aside = unusedNameBeside(target, QStringLiteral("old"));
    if (!parent.rename(target.filePath(), aside)) {
        throw platform::Error(QStringLiteral("Cannot replace %1").arg(target.filePath()));
    }
    if (!parent.rename(staging, target.filePath())) {
        parent.rename(aside, target.filePath());
        throw platform::Error(QStringLiteral("Cannot replace %1").arg(target.filePath()));
    }
    QDir(aside).removeRecursively();
}

void writeManifest(const QString& folder, const SitePictures& pictures) {
    const QJsonObject manifest{{QStringLiteral("format"), kSiteFormat},
                               {QStringLiteral("pictures"), pictures.manifest()}};
    writeFile(QDir(folder).filePath(kManifestFile), QJsonDocument(manifest).toJson());
}

} // namespace

SiteReport exportSite(const QString& catalogueFolder, const QString& target,
                      const SiteOptions& options) {
    const QFileInfo targetInfo(QDir::cleanPath(QFileInfo(target).absoluteFilePath()));
    checkTarget(targetInfo);
    if (!QDir().mkpath(targetInfo.path())) {
        throw platform::Error(QStringLiteral("Cannot make the folder %1").arg(targetInfo.path()));
    }
    db::TableReader reader(catalogueFolder, films::kTableName);
    if (!options.genre.isEmpty()) {
        reader.setMatch(films::kGenreField, options.genre);
    }
    QTemporaryDir staging(unusedNameBeside(targetInfo, QStringLiteral("new")));
    if (!staging.isValid()) {
        throw platform::Error(QStringLiteral("Cannot write beside %1: %2")
                                  .arg(targetInfo.filePath(), staging.errorString()));
    }
    // Readable by others, as any folder the user makes: the site is made to be shared.
    QFile::setPermissions(staging.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);

    const films::FieldPositions fields = films::FieldPositions::of(reader.fieldNames());
    if (const QString missing = films::missingField(reader.fieldNames()); !missing.isEmpty()) {
        throw platform::Error(messages::missingField(catalogueFolder, missing));
    }
    SitePictures pictures(films::mediaFolderOf(catalogueFolder),
                          targetInfo.exists() ? targetInfo.filePath() : QString(), staging.path(),
                          options.readPicture ? options.readPicture : platform::readBitmap);
    SiteWriter writer(staging.path(), fields, pictures, options);
    reader.forEachUtf8(films::kTitleField, [&](const QByteArrayList& values) {
        writer.add(values);
        return true;
    });
    SiteReport report;
    report.films = writer.finish();
    writeManifest(staging.path(), pictures);
    putInPlace(staging.path(), targetInfo);
    report.picturesConverted = pictures.converted();
    report.picturesReused = pictures.reused();
    report.unreadablePictures = pictures.problems();
    return report;
}

} // namespace site
