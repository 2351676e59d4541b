/*
 * Turns each film's media name into a JPEG picture and thumbnail under the new site's pictures
 * folder. It converts the catalogue's bitmap, or copies the earlier site's two files when the
 * source's size and modification time match what that site's manifest recorded. The constructor
 * lists the bitmaps at the top of the media folder and reads the old manifest once. provide then
 * resolves a name, remembers the outcome per name, and calls place, which chooses reuse or
 * convert. place records each placed picture's stamp for the next manifest and its shown size; a
 * picture that cannot be read becomes a problem and is left out, while a failure to write the site
 * propagates.
 */
#include "cli/site/SitePictures.h"

#include "films/CatalogueLayout.h"
#include "films/MediaFiles.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"
#include "platform/core/FileCopy.h"
#include "platform/core/FileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>

namespace site {

namespace {

const QString& kBitmapSuffix = films::kPictureExtension;
const QString kPictureFolder = QStringLiteral("pictures");
const QString kManifestFile = QStringLiteral("cinodex-site.json");
// The picture beside the list fits this box; the thumbnail is twice its shown size, for screens
// with dense pixels.
constexpr int kPictureSide = 640;
constexpr int kThumbnailWidth = 60;
constexpr int kThumbnailHeight = 80;
constexpr int kJpegQuality = 85;

// The stamp is compared whole against the old manifest's entry, so a change in either size or
// modification time forces a new conversion; both are kept as doubles because JSON numbers are.
QJsonObject sourceStamp(const QFileInfo& source) {
    return {{QStringLiteral("size"), static_cast<double>(source.size())},
            {QStringLiteral("modified"),
             static_cast<double>(source.lastModified().toMSecsSinceEpoch())}};
}

// Encodes into memory first, so nothing is written at `path` when encoding fails; that failure is
// a platform::Error, which place records as a picture problem rather than a write failure.
void writeJpeg(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image)) {
        throw platform::Error(msg::text<msg::Id::CannotWriteFile>(path, writer.errorString()));
    }
    // A media name with folders in it keeps them on the site ("pictures/sub/x.jpg").
    QDir().mkpath(QFileInfo(path).absolutePath());
    platform::writeFileWhole(path, bytes);
}

// Only shrinks: a 300x200 image is kept as it is for the 640 box, while 1280x960 becomes 640x480,
// and 60x45 for the 60x80 thumbnail box.
QImage fitted(const QImage& image, int width, int height) {
    if (image.width() <= width && image.height() <= height) {
        return image;
    }
    return image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// An empty `site` (no earlier site) or an unreadable manifest gives an empty object, so every
// picture is then converted.
QJsonObject readManifestPictures(const QString& site) {
    QFile file(QDir(site).filePath(kManifestFile));
    if (site.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll())
        .object()
        .value(QStringLiteral("pictures"))
        .toObject();
}

} // namespace

SitePictures::SitePictures(const QString& mediaFolder, const QString& oldSite,
                           const QString& newSite, PictureReader reader)
    : mediaFolder_(mediaFolder), oldSite_(oldSite), newSite_(newSite), reader_(std::move(reader)),
      oldManifest_(readManifestPictures(oldSite)) {
    for (const QString& name :
         QDir(mediaFolder)
             .entryList({QLatin1Char('*') + kBitmapSuffix}, QDir::Files | QDir::Hidden)) {
        // Keys are the file names without the bitmap suffix, in UTF-8 to match the media names
        // provide receives.
        sources_.insert(name.chopped(kBitmapSuffix.size()).toUtf8());
    }
    if (!QDir(newSite).mkpath(kPictureFolder)) {
        throw platform::Error(
            msg::text<msg::Id::CannotMakeFolder>(QDir(newSite).filePath(kPictureFolder)));
    }
}

QString SitePictures::pictureFile(const QString& media) {
    return kPictureFolder + QLatin1Char('/') + media + QStringLiteral(".jpg");
}

QString SitePictures::thumbnailFile(const QString& media) {
    return kPictureFolder + QLatin1Char('/') + media + QStringLiteral(".t.jpg");
}

QByteArray SitePictures::provide(const QByteArray& media) {
    if (media.isEmpty()) {
        return {};
    }
    // A name is resolved once; later films sharing it get the same answer without a retry,
    // including the empty answer for a picture that failed.
    const auto found = done_.constFind(media);
    if (found != done_.constEnd()) {
        return found.value();
    }
    // The picture the window shows for the name (films::mediaPlaceIn): none for a name that
    // leads out of the media folder. Names at its top are looked up in the folder's listing.
    const films::MediaPlace where = films::mediaPlaceIn(mediaFolder_, QString::fromUtf8(media));
    if (!where.valid()) {
        return {};
    }
    // Names with a folder part are checked on disk; names at the top use the listing made by the
    // constructor.
    const bool there = where.name.contains(QLatin1Char('/'))
                           ? QFileInfo(where.picture).isFile()
                           : sources_.contains(where.name.toUtf8());
    if (!there) {
        return {};
    }
    const QByteArray name = place(where.name) ? where.name.toUtf8() : QByteArray();
    // A copy of the name: the reader lends its values only for the call.
    done_.insert(QByteArray(media.constData(), media.size()), name);
    return name;
}

bool SitePictures::place(const QString& media) {
    const QString sourcePath = QDir(mediaFolder_).filePath(media + kBitmapSuffix);
    const QJsonObject stamp = sourceStamp(QFileInfo(sourcePath));
    QSize size;
    try {
        // Reuse needs both a matching stamp and both copies succeeding; otherwise the picture is
        // converted anew.
        if (oldManifest_.value(media).toObject() == stamp && reuse(media)) {
            // Only the JPEG's header is read.
            size = QImageReader(QDir(newSite_).filePath(pictureFile(media))).size();
            ++reused_;
        } else {
            size = convert(media, sourcePath);
            ++converted_;
        }
    } catch (const platform::FileWriteError&) {
        throw; // the site cannot be written (a full disk): no picture's fault
    } catch (const platform::Error& error) {
        problems_.append({sourcePath, error.message()});
        return false;
    }
    manifest_.insert(media, stamp);
    // The size is invalid when the copied JPEG's header cannot be read; pictureSize then gives an
    // empty size.
    if (size.isValid()) {
        sizes_.insert(media.toUtf8(), size);
    }
    return true;
}

bool SitePictures::reuse(const QString& media) {
    const QDir from(oldSite_);
    const QDir to(newSite_);
    to.mkpath(QFileInfo(to.filePath(pictureFile(media))).path());
    for (const QString& file : {pictureFile(media), thumbnailFile(media)}) {
        // When the thumbnail copy fails, the picture already copied is removed, and conversion
        // then writes both files.
        if (!platform::copyFileNoReplace(from.filePath(file), to.filePath(file)).ok) {
            QFile::remove(to.filePath(pictureFile(media)));
            return false;
        }
    }
    return true;
}

QSize SitePictures::convert(const QString& media, const QString& sourcePath) {
    const QImage image = reader_(sourcePath);
    if (image.isNull()) {
        throw platform::Error(msg::text<msg::Id::PictureIsEmpty>());
    }
    const QDir to(newSite_);
    const QImage shown = fitted(image, kPictureSide, kPictureSide);
    writeJpeg(shown, to.filePath(pictureFile(media)));
    writeJpeg(fitted(image, kThumbnailWidth, kThumbnailHeight), to.filePath(thumbnailFile(media)));
    // The size reported is the shown picture's, never the thumbnail's.
    return shown.size();
}

} // namespace site
