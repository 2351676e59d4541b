#include "cli/Importer.h"

#include "cli/Progress.h"
#include "films/FilmsTable.h"
#include "films/MediaFiles.h"
#include "platform/core/Error.h"
#include "platform/core/FileCopy.h"
#include "platform/engine/Schema.h"
#include "platform/engine/TableReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryFile>
#include <optional>

namespace {

const QString kPictureExtension = QStringLiteral(".bmp");
const QString kVideoExtension = QStringLiteral(".avi");

int fieldWidth(const QString& name) {
    for (const db::FieldDef& field : films::tableDefinition().fields) {
        if (field.name == name) {
            return field.size;
        }
    }
    return 0;
}

QString tooLong(const QString& what, const QString& value, int width) {
    return QStringLiteral("the %1 is longer than %2 characters (%3)")
        .arg(what)
        .arg(width)
        .arg(value.size());
}

// The text with every line break as CR LF; the text itself (no copy) when it has no other.
QString withCrLf(const QString& text) {
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    qsizetype i = 0;
    for (; i < size; ++i) {
        const bool crLf =
            chars[i] == QLatin1Char('\r') && i + 1 < size && chars[i + 1] == QLatin1Char('\n');
        if (crLf) {
            ++i;
        } else if (chars[i] == QLatin1Char('\r') || chars[i] == QLatin1Char('\n')) {
            break;
        }
    }
    if (i == size) {
        return text;
    }
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return lines;
}

bool samePlace(const QString& a, const QString& b) {
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

QSet<QString> titlesIn(const QString& catalogueFolder) {
    QSet<QString> titles;
    db::TableReader reader(catalogueFolder, films::kTableName);
    reader.forEach(QString(), [&](const QStringList& values) {
        titles.insert(values.value(0));
        return true;
    });
    return titles;
}

// Decides where a film's picture and clip go, and gives the film its media name.
class MediaPlanner {
public:
    explicit MediaPlanner(QString mediaFolder) : folder_(std::move(mediaFolder)) {}

    // Plans the copies for one film taken from a source in `sourceFolder`. Returns a problem
    // when no media name can be made.
    QString plan(Film& film, const QString& sourceFolder, const SourcePlace& place,
                 std::vector<MediaCopy>& copies) {
        if (film.picture.isEmpty() && film.video.isEmpty()) {
            return {};
        }
        const QString picture = resolved(film.picture, sourceFolder);
        const QString video = resolved(film.video, sourceFolder);
        const QString base = film.media.isEmpty() ? mediaNameFromTitle(film.title) : film.media;
        if (!isPlainFileName(base)) {
            return QStringLiteral("no media name can be made from the title for its files");
        }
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
    static QString resolved(const QString& path, const QString& sourceFolder) {
        return path.isEmpty() ? path : QDir(sourceFolder).absoluteFilePath(path);
    }
    QString target(const QString& name, const QString& extension) const {
        return folder_ + QLatin1Char('/') + name + extension;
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

namespace {

// Writes into a temporary file beside the target, then gives it the target's name unless a file
// took that name meanwhile: an existing file is never replaced, and no partial file is left.
QString writeBeside(const QString& target, const std::function<bool(QFile&)>& write) {
    QTemporaryFile temporary(QFileInfo(target).dir().filePath(QStringLiteral(".import-XXXXXX")));
    if (!temporary.open()) {
        return QStringLiteral("cannot write into %1: %2")
            .arg(QFileInfo(target).path(), temporary.errorString());
    }
    if (!write(temporary) || !temporary.flush()) {
        return QStringLiteral("cannot write %1: %2").arg(target, temporary.errorString());
    }
    temporary.close();
    if (platform::nameTaken(target) || !temporary.rename(target)) {
        return QStringLiteral("%1 is there already; it was not replaced").arg(target);
    }
    temporary.setAutoRemove(false);
    return {};
}

} // namespace

QString filmProblem(Film& film) {
    static const int titleWidth = fieldWidth(QStringLiteral("Name"));
    static const int genreWidth = fieldWidth(QStringLiteral("Ganre"));
    if (film.title.trimmed().isEmpty()) {
        return QStringLiteral("the film has no title");
    }
    if (film.title.size() > titleWidth) {
        return tooLong(QStringLiteral("title"), film.title, titleWidth);
    }
    if (film.genre.size() > genreWidth) {
        return tooLong(QStringLiteral("genre"), film.genre, genreWidth);
    }
    if (film.media.size() > kMediaNameWidth) {
        return tooLong(QStringLiteral("media name"), film.media, kMediaNameWidth);
    }
    if (!film.media.isEmpty() && !isPlainFileName(film.media)) {
        return QStringLiteral("the media name \"%1\" is not a plain file name").arg(film.media);
    }
    film.description = withCrLf(film.description);
    return {};
}

QString placeMediaFile(const MediaCopy& copy) {
    if (samePlace(copy.source, copy.target)) {
        return {};
    }
    if (copy.video) {
        if (!isAviClip(copy.source)) {
            return QFileInfo::exists(copy.source)
                       ? QStringLiteral("%1 is not an AVI clip").arg(copy.source)
                       : QStringLiteral("%1 is not there").arg(copy.source);
        }
        QFile source(copy.source);
        if (!source.open(QIODevice::ReadOnly)) {
            return QStringLiteral("cannot read %1: %2").arg(copy.source, source.errorString());
        }
        return writeBeside(copy.target, [&](QFile& out) {
            constexpr qint64 kChunk = 1 << 20;
            for (QByteArray chunk = source.read(kChunk); !chunk.isEmpty();
                 chunk = source.read(kChunk)) {
                if (out.write(chunk) != chunk.size()) {
                    return false;
                }
            }
            return source.error() == QFileDevice::NoError;
        });
    }
    QImageReader reader(copy.source);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return QStringLiteral("cannot read the picture %1: %2")
            .arg(copy.source, reader.errorString());
    }
    // Without an alpha channel the bitmap writer writes 24 bits a pixel.
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    return writeBeside(copy.target, [&](QFile& out) { return opaque.save(&out, "BMP"); });
}

ImportResult importFilms(const QString& catalogueFolder, const std::vector<ImportFile>& files,
                         const ImportOptions& options) {
    ImportResult result;
    const QSet<QString> existing =
        options.skipExisting ? titlesIn(catalogueFolder) : QSet<QString>();
    std::optional<db::TableWriter> writer;
    if (!options.dryRun) {
        writer.emplace(catalogueFolder, films::kTableName);
    }
    MediaPlanner planner(catalogueFolder + QStringLiteral("/img"));
    FilmEntry entry;
    // Sources stay open until the media are placed: a collection's pictures are unpacked into a
    // folder its source owns.
    std::vector<std::unique_ptr<FilmSource>> sources;
    for (const ImportFile& file : files) {
        sources.push_back(file.open());
        FilmSource* source = sources.back().get();
        const QString sourceFolder = QFileInfo(file.path).absolutePath();
        Progress progress(QFileInfo(file.path).fileName());
        while (source->next(entry)) {
            progress.update(source->done(), source->total());
            if (entry.problem.isEmpty()) {
                entry.problem = filmProblem(entry.film);
            }
            if (entry.problem.isEmpty() && options.skipExisting &&
                existing.contains(entry.film.title)) {
                ++result.skippedExisting;
                continue;
            }
            if (entry.problem.isEmpty()) {
                entry.problem = planner.plan(entry.film, sourceFolder, entry.place, result.media);
            }
            if (!entry.problem.isEmpty()) {
                result.badRows.push_back({entry.place, entry.problem});
                if (!options.skipBad) {
                    result.stopped = true;
                    result.imported = 0;
                    result.media.clear();
                    return result; // the writer rolls back
                }
                continue;
            }
            if (writer) {
                writer->append(tableValues(entry.film));
            }
            ++result.imported;
        }
    }
    if (!writer) {
        return result;
    }
    writer->commit();
    writer.reset();
    if (!result.media.empty()) {
        QDir().mkpath(catalogueFolder + QStringLiteral("/img"));
    }
    Progress progress(QStringLiteral("media"));
    std::int64_t done = 0;
    for (const MediaCopy& copy : result.media) {
        progress.update(done++, static_cast<std::int64_t>(result.media.size()));
        const QString failure = placeMediaFile(copy);
        if (failure.isEmpty()) {
            ++result.mediaPlaced;
        } else {
            result.mediaFailures.push_back({copy.place, failure});
        }
    }
    return result;
}
