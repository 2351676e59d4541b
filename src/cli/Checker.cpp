#include "cli/Checker.h"

#include "cli/Importer.h"
#include "films/CatalogueLayout.h"
#include "films/Film.h"
#include "films/FilmsTable.h"
#include "films/MediaFiles.h"
#include "formats/Film.h"
#include "formats/TextEncoding.h"
#include "messages/Catalogue.h"
#include "messages/Messages.h"
#include "platform/core/Error.h"
#include "platform/engine/TableReader.h"
#include "platform/picture/Bitmap.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace {

using films::kPictureExtension;
using films::kVideoExtension;

// Judged by the reader the program shows pictures with, so that check flags exactly the
// pictures the program cannot show.
bool readableBitmap(const QString& path) {
    try {
        return !platform::readBitmap(path).isNull();
    } catch (const platform::Error&) {
        return false;
    }
}

QString describe(const QString& title, const QString& detail) {
    return QStringLiteral("\"%1\": %2").arg(title, detail);
}

// Every file under the media folder, subfolders included, by its name inside it ("sub/x.bmp").
QStringList mediaFilesUnder(const QDir& mediaFolder) {
    QStringList names;
    QDirIterator it(mediaFolder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names << mediaFolder.relativeFilePath(it.next());
    }
    names.sort();
    return names;
}

// Pictures and clips are found by the media rule the window shows them by (mediaPlaceIn), so
// check flags exactly what the window cannot show.
void checkMedia(const QString& catalogueFolder, CheckResult& result) {
    const QString folder = films::mediaFolderOf(catalogueFolder);
    const QDir mediaFolder(folder);
    QSet<QString> named;
    db::TableReader reader(catalogueFolder, films::kTableName);
    const films::FieldPositions fields = films::FieldPositions::of(reader.fieldNames());
    reader.forEach(films::kTitleField, [&](const QStringList& values) {
        const films::FilmRecord film = films::recordFromRow(values, fields);
        const QString& title = film.title;
        if (film.media.isEmpty()) {
            return true;
        }
        const films::MediaPlace place = films::mediaPlaceIn(folder, film.media);
        if (!place.valid()) {
            result.missingPictures
                << describe(title, msg::text<msg::Id::MediaNameLeadsOutOf>(film.media));
            return true;
        }
        named.insert(place.pictureName());
        named.insert(place.clipName());
        // A folder, a pipe or a device where the picture should be is no picture at all, as the
        // window treats it: listed as missing, not as damaged.
        if (!QFileInfo(place.picture).isFile()) {
            result.missingPictures
                << describe(title, msg::text<msg::Id::PictureIsMissing>(place.picture));
        } else if (!readableBitmap(place.picture)) {
            result.damagedPictures
                << describe(title, msg::text<msg::Id::PictureIsDamaged>(place.picture));
        }
        if (QFileInfo(place.clip).isFile() && !isAviClip(place.clip)) {
            result.damagedClips << describe(title, msg::text<msg::Id::ClipIsNotAnAVI>(place.clip));
        }
        return true;
    });
    for (const QString& file : mediaFilesUnder(mediaFolder)) {
        if (!named.contains(file)) {
            result.orphanFiles << msg::text<msg::Id::NoFilmNamesThisFile>(
                mediaFolder.filePath(file));
        }
    }
}

// Text another program wrote into the file may not be UTF-8: the program would show it garbled
// and an export would write what no reader takes.
void checkText(const QString& catalogueFolder, CheckResult& result) {
    db::TableReader reader(catalogueFolder, films::kTableName);
    const QStringList names = reader.fieldNames();
    const films::FieldPositions fields = films::FieldPositions::of(names);
    reader.forEachUtf8(films::kTitleField, [&](const QByteArrayList& values) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            const qsizetype invalid = firstInvalidUtf8(values.at(i));
            if (invalid < 0) {
                continue;
            }
            result.invalidText << describe(
                QString::fromUtf8(values.value(fields.title)),
                msg::text<msg::Id::TheValueOfIsNot>(
                    names.value(i), invalid + 1,
                    QString::number(static_cast<unsigned char>(values.at(i).at(invalid)), 16)
                        .toUpper()));
        }
        return true;
    });
}

} // namespace

bool CheckResult::allWell() const {
    return lines().isEmpty();
}

QStringList CheckResult::lines() const {
    QStringList all;
    for (const QString& problem : integrity) {
        all << msg::text<msg::Id::Integrity>(problem);
    }
    all << shape << invalidText << staleKeys << missingPictures << damagedPictures << damagedClips
        << orphanFiles;
    return all;
}

CheckResult checkCatalogue(const QString& catalogueFolder, bool fixKeys) {
    CheckResult result;
    result.integrity = db::integrityProblems(catalogueFolder, films::kTableName);
    if (!result.integrity.isEmpty()) {
        return result; // a damaged file's records cannot be trusted for the rest
    }
    const QString missing =
        films::missingField(db::TableReader(catalogueFolder, films::kTableName).fieldNames());
    if (!missing.isEmpty()) {
        result.shape << messages::missingField(catalogueFolder, missing);
        return result; // a table of another shape is not the catalogue's to rewrite or judge
    }
    if (fixKeys) {
        result.keysFixed =
            db::rewriteStaleKeys(catalogueFolder, films::kTableName, &result.versionNote);
    } else {
        if (db::TableReader(catalogueFolder, films::kTableName).version().needsUpgrade()) {
            result.versionNote = msg::text<msg::Id::TheCatalogueWasMadeBy>();
        }
        for (const db::StaleKey& stale : db::staleKeys(catalogueFolder, films::kTableName)) {
            result.staleKeys << describe(stale.value,
                                         msg::text<msg::Id::TheIndexKeyOfRecord>(stale.rowid));
        }
    }
    checkText(catalogueFolder, result);
    checkMedia(catalogueFolder, result);
    return result;
}
