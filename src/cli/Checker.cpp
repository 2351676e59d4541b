#include "cli/Checker.h"

#include "cli/Importer.h"
#include "films/CatalogueLayout.h"
#include "films/Film.h"
#include "films/FilmsTable.h"
#include "films/MediaFiles.h"
#include "formats/Film.h"
#include "messages/Language.h"
#include "messages/Messages.h"
#include "platform/core/Error.h"
#include "platform/engine/TableReader.h"
#include "platform/picture/Bitmap.h"

#include <QDir>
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

void checkMedia(const QString& catalogueFolder, CheckResult& result) {
    const QDir mediaFolder(films::mediaFolderOf(catalogueFolder));
    const QStringList listed = mediaFolder.entryList(QDir::Files | QDir::Hidden);
    const QSet<QString> files(listed.begin(), listed.end());
    QSet<QString> named;
    db::TableReader reader(catalogueFolder, films::kTableName);
    const films::FieldPositions fields = films::FieldPositions::of(reader.fieldNames());
    reader.forEach(films::kTitleField, [&](const QStringList& values) {
        const films::FilmRecord film = films::recordFromRow(values, fields);
        const QString& title = film.title;
        const QString& media = film.media;
        if (media.isEmpty()) {
            return true;
        }
        const QString picture = media + kPictureExtension;
        const QString clip = media + kVideoExtension;
        named.insert(picture);
        named.insert(clip);
        if (!files.contains(picture)) {
            result.missingPictures
                << describe(title, language::pick(QStringLiteral("picture %1 is missing"),
                                                  QStringLiteral("нет картинки %1"))
                                       .arg(mediaFolder.filePath(picture)));
        } else if (!readableBitmap(mediaFolder.filePath(picture))) {
            result.damagedPictures
                << describe(title, language::pick(QStringLiteral("picture %1 is damaged"),
                                                  QStringLiteral("картинка %1 повреждена"))
                                       .arg(mediaFolder.filePath(picture)));
        }
        if (files.contains(clip) && !isAviClip(mediaFolder.filePath(clip))) {
            result.damagedClips << describe(
                title, language::pick(QStringLiteral("clip %1 is not an AVI clip"),
                                      QStringLiteral("клип %1 - не клип AVI"))
                           .arg(mediaFolder.filePath(clip)));
        }
        return true;
    });
    for (const QString& file : listed) {
        if (!named.contains(file)) {
            result.orphanFiles << language::pick(QStringLiteral("%1: no film names this file"),
                                                 QStringLiteral("%1: этот файл не нужен ни "
                                                                "одному фильму"))
                                      .arg(mediaFolder.filePath(file));
        }
    }
}

} // namespace

bool CheckResult::allWell() const {
    return lines().isEmpty();
}

QStringList CheckResult::lines() const {
    QStringList all;
    for (const QString& problem : integrity) {
        all << language::pick(QStringLiteral("integrity: %1"), QStringLiteral("целостность: %1"))
                   .arg(problem);
    }
    all << shape << staleKeys << missingPictures << damagedPictures << damagedClips << orphanFiles;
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
        result.keysFixed = db::rewriteStaleKeys(catalogueFolder, films::kTableName);
    } else {
        for (const db::StaleKey& stale : db::staleKeys(catalogueFolder, films::kTableName)) {
            result.staleKeys << describe(
                stale.value,
                language::pick(QStringLiteral("the index key of record %1 does not match its "
                                              "title (--fix-keys rewrites it)"),
                               QStringLiteral("ключ индекса записи %1 не соответствует её "
                                              "названию (--fix-keys перепишет его)"))
                    .arg(stale.rowid));
        }
    }
    checkMedia(catalogueFolder, result);
    return result;
}
