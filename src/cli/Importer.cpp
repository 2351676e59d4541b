#include "cli/Importer.h"

#include "cli/Progress.h"
#include "films/CatalogueLayout.h"
#include "films/FilmsTable.h"
#include "films/MediaFiles.h"
#include "formats/Columns.h"
#include "messages/Catalogue.h"
#include "messages/Messages.h"
#include "platform/core/Error.h"
#include "platform/core/FileCopy.h"
#include "platform/core/FileWriter.h"
#include "platform/core/TextRules.h"
#include "platform/engine/Collation.h"
#include "platform/engine/Schema.h"
#include "platform/engine/TableReader.h"
#include "platform/picture/PictureImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace {

using films::kPictureExtension;
using films::kVideoExtension;

QString tooLong(const QString& what, const QString& value, int width) {
    return msg::text<msg::Id::TheIsLongerThanCharacters>(what, width, value.size());
}

bool samePlace(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// The catalogue's own search key of a title, surrounding spaces left out: letter case alike,
// and Ё alike with Е, as the title search finds it.
QByteArray titleKey(const QString& title) {
    return db::searchKey(title.trimmed());
}

QSet<QByteArray> titleKeysIn(const QString& catalogueFolder) {
    QSet<QByteArray> keys;
    db::TableReader reader(catalogueFolder, films::kTableName);
    const auto title = reader.fieldNames().indexOf(films::kTitleField);
    reader.forEach(QString(), [&](const QStringList& values) {
        keys.insert(titleKey(values.value(title)));
        return true;
    });
    return keys;
}

// Decides where a film's picture and clip go, and gives the film its media name.
class MediaPlanner {
public:
    explicit MediaPlanner(QString mediaFolder) : folder_(std::move(mediaFolder)) {}

    // Plans the copies for one film taken from a source in `sourceFolder`. Returns a problem
    // when no media name can be made.
    QString plan(Film& film, const ImportFile& file, const SourcePlace& place,
                 ImportResult& result) {
        if (film.picture.isEmpty() && film.video.isEmpty()) {
            return {};
        }
        // A file that is not there, or a picture that cannot be read, is not planned: its film
        // gets no media name for it, and it is listed.
        const QString picture = usable(film.picture, file, place, false, result);
        const QString video = usable(film.video, file, place, true, result);
        if (picture.isEmpty() && video.isEmpty()) {
            film.media.clear(); // it names no file that is there
            return {};
        }
        // The name as the media rule reads it ("sub\\x" is "sub/x"), so that the files land
        // where the window, check and the exports look for them.
        const QString base =
            films::mediaPlaceIn(folder_,
                                film.media.isEmpty() ? mediaNameFromTitle(film.title) : film.media)
                .name;
        if (base.isEmpty()) {
            return msg::text<msg::Id::NoMediaNameCanBe>();
        }
        std::vector<MediaCopy>& copies = result.media;
        QString name = base;
        for (int number = 2; taken(name, picture, video); ++number) {
            name = numberedMediaName(base, number);
        }
        reserved_.insert(name);
        film.media = name;
        if (!picture.isEmpty()) {
            copies.push_back({picture, target(name, kPictureExtension), false, place});
        }
        if (!video.isEmpty()) {
            copies.push_back({video, target(name, kVideoExtension), true, place});
        }
        return {};
    }

private:
    static QString usable(const QString& value, const ImportFile& file, const SourcePlace& place,
                          bool video, ImportResult& result) {
        if (value.isEmpty()) {
            return {};
        }
        const QString path = resolvedMediaFile(value, file.folder, file.path);
        QString failure;
        if (!QFileInfo(path).isFile()) {
            failure = msg::text<msg::Id::IsNotThere>(path);
        } else if (video && !isAviClip(path)) {
            failure = msg::text<msg::Id::IsNotAnAVIClip>(path);
        } else if (!video) {
            if (const QString problem = platform::pictureHeaderProblem(path); !problem.isEmpty()) {
                failure = msg::text<msg::Id::CannotReadThePicture>(path, problem);
            }
        }
        if (failure.isEmpty()) {
            return path;
        }
        result.mediaFailures.push_back({place, failure});
        return {};
    }
    QString target(const QString& name, const QString& extension) const {
        const films::MediaPlace place = films::mediaPlaceIn(folder_, name);
        return extension == kVideoExtension ? place.clip : place.picture;
    }
    // A name is free when this import has not given it out and no file of it is in the way
    // (a file that is the very source, as when a catalogue's own export comes back, is not).
    bool taken(const QString& name, const QString& picture, const QString& video) const {
        if (reserved_.contains(name)) {
            return true;
        }
        const auto blocks = [&](const QString& source, const QString& extension) {
            const QString path = target(name, extension);
            return !source.isEmpty() && platform::nameTaken(path) && !samePlace(source, path);
        };
        return blocks(picture, kPictureExtension) || blocks(video, kVideoExtension);
    }

    QString folder_;
    QSet<QString> reserved_;
};

} // namespace

QString filmProblem(Film& film) {
    if (film.title.trimmed().isEmpty()) {
        return msg::text<msg::Id::TheFilmHasNoTitle>();
    }
    const std::vector<films::FieldInfo>& fields = films::catalogueFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const films::FieldInfo& field = fields[i];
        const QString& value = valueOf(film, fieldRole(i));
        if (field.width <= 0 || value.size() <= field.width) {
            continue;
        }
        QString problem =
            tooLong(msg::inRunLanguage(field.englishLabel, field.russianLabel), value, field.width);
        if (field.stored == films::kGenreField && value.contains(QLatin1Char(';'))) {
            problem += msg::text<msg::Id::FirstGenreKeepsTheFirst>();
        }
        return problem;
    }
    // Every source's values (a collection's XML may carry them as character references).
    for (const films::FieldInfo& field : fields) {
        const QString& value = film.*field.value;
        const auto control = std::find_if(value.begin(), value.end(),
                                          [](QChar ch) { return isRefusedControl(ch.unicode()); });
        if (control != value.end()) {
            return controlCharacterProblem(control->unicode());
        }
    }
    // The one media rule decides: a name with folders reaches into subfolders of the media
    // folder, one that leads out of it (or is absolute) stands for no file at all.
    if (!film.media.trimmed().isEmpty() &&
        !films::mediaPlaceIn(QStringLiteral("media"), film.media).valid()) {
        return msg::text<msg::Id::TheMediaNameLeadsOut>(film.media);
    }
    film.description = platform::withCrLf(film.description);
    return {};
}

QString placeMediaFile(const MediaCopy& copy) {
    if (samePlace(copy.source, copy.target)) {
        return {};
    }
    // A media name with folders in it places its files in a subfolder of the media folder.
    QDir().mkpath(QFileInfo(copy.target).path());
    if (copy.video) {
        if (!isAviClip(copy.source)) {
            return QFileInfo::exists(copy.source) ? msg::text<msg::Id::IsNotAnAVIClip>(copy.source)
                                                  : msg::text<msg::Id::IsNotThere>(copy.source);
        }
        const platform::FileOpResult copied = platform::copyFileNoReplace(copy.source, copy.target);
        return copied.ok ? QString() : copied.error;
    }
    try {
        const QImage picture = platform::decodePicture(copy.source);
        platform::WholeFileWriter out(copy.target,
                                      platform::WholeFileWriter::Existing::NeverReplace);
        platform::writeBitmap24(picture, out);
        out.commit();
        return {};
    } catch (const platform::FileWriteError& error) {
        return msg::text<msg::Id::CannotWrite>(
            copy.target, error.reason().isEmpty() ? error.message() : error.reason());
    } catch (const platform::Error& error) {
        return msg::text<msg::Id::CannotReadThePicture>(copy.source, error.message());
    }
}

namespace {

const std::pair<const char*, msg::Id> kExtraLabels[] = {
    {"year", msg::Id::ExtraYear},
    {"director", msg::Id::ExtraDirector},
    {"directors", msg::Id::ExtraDirector},
    {"country", msg::Id::ExtraCountry},
    {"nationality", msg::Id::ExtraCountry},
    {"comments", msg::Id::ExtraComments},
    {"cast", msg::Id::ExtraCast},
    {"writer", msg::Id::ExtraWriter},
    {"producer", msg::Id::ExtraProducer},
    {"composer", msg::Id::ExtraComposer},
    {"studio", msg::Id::ExtraStudio},
    {"language", msg::Id::ExtraLanguage},
    {"running time", msg::Id::ExtraRunningTime},
    {"running-time", msg::Id::ExtraRunningTime},
    {"rating", msg::Id::ExtraRating},
    {"certification", msg::Id::ExtraCertification},
    {"keywords", msg::Id::ExtraKeywords},
    {"url", msg::Id::ExtraUrl},
    {"genre", msg::Id::ExtraGenre},
    {"original title", msg::Id::ExtraOriginalTitle},
    {"release date", msg::Id::ExtraReleaseDate},
    {"medium", msg::Id::ExtraMedium},
    {"subtitles", msg::Id::ExtraSubtitles},
    {"audio tracks", msg::Id::ExtraAudioTracks},
    {"series", msg::Id::ExtraSeries},
    {"location", msg::Id::ExtraLocation},
    {"back cover", msg::Id::ExtraBackCover},
    {"press rating", msg::Id::ExtraPressRating},
    {"favourite", msg::Id::ExtraFavourite},
    {"seen", msg::Id::ExtraSeen},
    {"borrower", msg::Id::ExtraBorrower},
    {"rating date", msg::Id::ExtraRatingDate},
    {"title type", msg::Id::ExtraTitleType},
    {"imdb rating", msg::Id::ExtraImdbRating},
    {"imdb votes", msg::Id::ExtraImdbVotes},
    {"tags", msg::Id::ExtraTags},
    {"watched date", msg::Id::ExtraWatchedDate},
    {"user rating", msg::Id::ExtraUserRating},
    {"media label", msg::Id::ExtraMediaLabel},
    {"source", msg::Id::ExtraSource},
    {"disks", msg::Id::ExtraDisks},
    {"video format", msg::Id::ExtraVideoFormat},
    {"audio format", msg::Id::ExtraAudioFormat},
    {"video bitrate", msg::Id::ExtraVideoBitrate},
    {"audio bitrate", msg::Id::ExtraAudioBitrate},
    {"resolution", msg::Id::ExtraResolution},
    {"frame rate", msg::Id::ExtraFrameRate},
    {"size", msg::Id::ExtraSize},
    {"file path", msg::Id::ExtraFilePath},
    {"extras", msg::Id::ExtraExtras},
};

// Gives the film its description from the comments when it has none, keeps only its first genre
// when asked, and counts (or keeps) the values that have no field.
void settleExtras(FilmEntry& entry, const ImportOptions& options, ImportResult& result) {
    Film& film = entry.film;
    if (!film.comments.trimmed().isEmpty()) {
        if (film.description.trimmed().isEmpty()) {
            film.description = film.comments;
        } else {
            film.extras.push_back({QStringLiteral("comments"), film.comments.trimmed()});
        }
    }
    if (options.firstGenre) {
        film.genre = film.genre.section(QLatin1Char(';'), 0, 0).trimmed();
    }
    QStringList lines;
    QSet<QString> counted;
    // A source may have settled its extra values itself and only name those it left out.
    std::vector<ExtraValue> extras = film.extras;
    for (const QString& name : entry.leftOut) {
        extras.push_back({name, QString()});
    }
    for (const ExtraValue& extra : extras) {
        const QString name = extra.name.trimmed().toLower();
        if (options.keepExtra && !extra.value.isEmpty()) {
            lines << extraLine(extra);
        }
        if (counted.contains(name)) {
            continue;
        }
        counted.insert(name);
        // Found by hash: a source may bring hundreds of thousands of kinds.
        auto found = result.extraIndex.constFind(name);
        if (found == result.extraIndex.constEnd()) {
            if (static_cast<std::int64_t>(result.extras.size()) >= kMostCountedExtraKinds) {
                ++result.uncountedExtras;
                continue;
            }
            found = result.extraIndex.insert(name, result.extras.size());
            result.extras.push_back({name, 0});
        }
        ++result.extras[*found].films;
    }
    if (!lines.isEmpty()) {
        const QString kept = lines.join(QStringLiteral("\r\n"));
        film.description = film.description.trimmed().isEmpty()
                               ? kept
                               : film.description + QStringLiteral("\r\n\r\n") + kept;
    }
}

// The media files this import put into the media folder before its rows were committed: taken
// away again unless the rows are, so that a stopped or failed import leaves the folder as it was.
class PlacedFiles {
public:
    PlacedFiles() = default;
    PlacedFiles(const PlacedFiles&) = delete;
    PlacedFiles& operator=(const PlacedFiles&) = delete;
    ~PlacedFiles() {
        for (const QString& file : files_) {
            QFile::remove(file);
        }
    }
    void add(const QString& file) { files_.push_back(file); }
    void keep() { files_.clear(); }

private:
    std::vector<QString> files_;
};

// Why a picture or clip could not be placed, found without writing it (a dry run): the same
// verdicts as placing it.
QString mediaFileProblem(const MediaCopy& copy) {
    if (copy.video) {
        return isAviClip(copy.source) ? QString() : msg::text<msg::Id::IsNotAnAVIClip>(copy.source);
    }
    try {
        platform::decodePicture(copy.source);
        return {};
    } catch (const platform::Error& error) {
        return msg::text<msg::Id::CannotReadThePicture>(copy.source, error.message());
    }
}

// Places the film's pictures and clips planned from `firstCopy` on, before its row is written:
// a file that cannot be placed is listed and left out, and a film none of whose files was
// placed gets no media name, whatever its source said.
void placeFilmMedia(Film& film, std::size_t firstCopy, const QString& mediaFolder,
                    const ImportOptions& options, ImportResult& result, PlacedFiles& placed) {
    if (firstCopy == result.media.size()) {
        return;
    }
    if (!options.dryRun) {
        QDir().mkpath(mediaFolder);
    }
    bool anyPlaced = false;
    for (std::size_t i = firstCopy; i < result.media.size();) {
        const MediaCopy& copy = result.media[i];
        const bool alreadyThere = samePlace(copy.source, copy.target);
        const QString failure = options.dryRun ? mediaFileProblem(copy) : placeMediaFile(copy);
        if (!failure.isEmpty()) {
            result.mediaFailures.push_back({copy.place, failure});
            result.media.erase(result.media.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        anyPlaced = true;
        if (!options.dryRun) {
            ++result.mediaPlaced;
            if (!alreadyThere) {
                placed.add(copy.target);
            }
        }
        ++i;
    }
    if (!anyPlaced) {
        film.media.clear();
    }
}

// With skipExisting: titles the catalogue has, and those this import has taken.
class TitleKeys {
public:
    TitleKeys(const QString& catalogueFolder, bool used) {
        if (used) {
            existing_ = titleKeysIn(catalogueFolder);
        }
    }
    bool inCatalogue(const QByteArray& key) const { return existing_.contains(key); }
    // Where the title was first taken in this import, or nothing (and it is noted as taken).
    std::optional<SourcePlace> takenBefore(const QByteArray& key, const SourcePlace& place) {
        const auto found = taken_.constFind(key);
        if (found != taken_.constEnd()) {
            return *found;
        }
        taken_.insert(key, place);
        return std::nullopt;
    }

private:
    QSet<QByteArray> existing_;
    QHash<QByteArray, SourcePlace> taken_;
};

} // namespace

QString extraLabel(const QString& name) {
    const QString key = name.trimmed().toLower();
    for (const auto& [known, label] : kExtraLabels) {
        if (key == QLatin1String(known)) {
            return msg::russianText(label);
        }
    }
    return name.trimmed();
}

QString extraLine(const ExtraValue& extra) {
    return QStringLiteral("%1: %2").arg(extraLabel(extra.name), extra.value);
}

QString resolvedMediaFile(const QString& value, const QString& sourceFolder,
                          const QString& sourceFile) {
    QString path = value.trimmed();
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = QUrl(path).toLocalFile();
    }
    const QDir folder(sourceFolder);
    const QString direct = folder.absoluteFilePath(path);
    if (QFileInfo::exists(direct) || QDir::isAbsolutePath(path)) {
        return direct;
    }
    const QString name = QFileInfo(path).fileName();
    for (const QString& kept :
         {QFileInfo(sourceFile).completeBaseName() + QStringLiteral("_files/") + name,
          QStringLiteral("images/") + name}) {
        if (QFileInfo::exists(folder.filePath(kept))) {
            return folder.absoluteFilePath(kept);
        }
    }
    return direct;
}

ImportResult importFilms(const QString& catalogueFolder, const std::vector<ImportFile>& files,
                         const ImportOptions& options) {
    ImportResult result;
    const QStringList damage = db::integrityProblems(catalogueFolder, films::kTableName, true);
    if (!damage.isEmpty()) {
        throw platform::Error(
            msg::text<msg::Id::TheCatalogueIsDamagedNothing>(catalogueFolder, damage.constFirst()));
    }
    // Rows are written by field name: a table made by another tool may order its columns
    // otherwise, or hold others (left empty); one that lacks a field is refused.
    const QStringList columns = db::TableReader(catalogueFolder, films::kTableName).fieldNames();
    if (const QString missing = films::missingField(columns); !missing.isEmpty()) {
        throw platform::Error(messages::missingField(catalogueFolder, missing));
    }
    TitleKeys titles(catalogueFolder, options.skipExisting);
    // Opened at the first film to write: an import that adds nothing leaves the file as it was.
    std::optional<db::TableWriter> writer;
    MediaPlanner planner(films::mediaFolderOf(catalogueFolder));
    PlacedFiles placed;
    FilmEntry entry;
    // Sources stay open until the media are placed: a collection's pictures are unpacked into a
    // folder its source owns.
    std::vector<std::unique_ptr<FilmSource>> sources;
    for (const ImportFile& file : files) {
        sources.push_back(file.open());
        FilmSource* source = sources.back().get();
        Progress progress(QFileInfo(file.path).fileName());
        while (source->next(entry)) {
            progress.update(source->done(), source->total());
            if (entry.problem.isEmpty()) {
                entry.problem = filmProblem(entry.film);
            }
            if (entry.problem.isEmpty() && options.skipExisting) {
                const QByteArray key = titleKey(entry.film.title);
                if (titles.inCatalogue(key)) {
                    ++result.skippedExisting;
                    continue;
                }
                if (const std::optional<SourcePlace> first = titles.takenBefore(key, entry.place)) {
                    result.repeats.push_back({entry.place, msg::text<msg::Id::CameBeforeAtLeftOut>(
                                                               entry.film.title, first->text())});
                    continue;
                }
            }
            const std::size_t firstCopy = result.media.size();
            if (entry.problem.isEmpty()) {
                entry.problem = planner.plan(entry.film, file, entry.place, result);
            }
            if (entry.problem.isEmpty()) {
                placeFilmMedia(entry.film, firstCopy, films::mediaFolderOf(catalogueFolder),
                               options, result, placed);
            }
            if (!entry.problem.isEmpty()) {
                result.badRows.push_back({entry.place, entry.problem});
                if (!options.skipBad) {
                    result.stopped = true;
                    result.imported = 0;
                    result.mediaPlaced = 0;
                    result.media.clear();
                    result.mediaFailures.clear();
                    result.extras.clear();
                    return result; // the writer rolls back
                }
                continue;
            }
            settleExtras(entry, options, result);
            if (!entry.mediaProblem.isEmpty()) {
                result.mediaFailures.push_back({entry.place, entry.mediaProblem});
            }
            // Keeping extras may have lengthened the description only; widths still hold.
            entry.film.description = platform::withCrLf(entry.film.description);
            if (!options.dryRun) {
                if (!writer) {
                    writer.emplace(catalogueFolder, films::kTableName);
                    result.upgradeNote = writer->upgradeNote();
                }
                writer->append(tableValues(entry.film, columns));
            }
            ++result.imported;
        }
    }
    if (!writer) {
        return result;
    }
    writer->commit();
    writer.reset();
    placed.keep();
    result.written = true;
    return result;
}
