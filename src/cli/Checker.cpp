#include "cli/Checker.h"

#include "cli/Importer.h"
#include "films/FilmsTable.h"
#include "platform/engine/TableReader.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

namespace {

const QString kPictureExtension = QStringLiteral(".bmp");
const QString kVideoExtension = QStringLiteral(".avi");

bool readableBitmap(const QString& path) {
    QImageReader reader(path, "BMP");
    return !reader.read().isNull();
}

QString describe(const QString& title, const QString& detail) {
    return QStringLiteral("\"%1\": %2").arg(title, detail);
}

void checkMedia(const QString& catalogueFolder, CheckResult& result) {
    const QDir mediaFolder(catalogueFolder + QStringLiteral("/img"));
    const QStringList listed = mediaFolder.entryList(QDir::Files | QDir::Hidden);
    const QSet<QString> files(listed.begin(), listed.end());
    QSet<QString> named;
    db::TableReader reader(catalogueFolder, films::kTableName);
    reader.forEach(QStringLiteral("Name"), [&](const QStringList& values) {
        const QString& title = values.at(0);
        const QString& media = values.at(2);
        if (media.isEmpty()) {
            return true;
        }
        const QString picture = media + kPictureExtension;
        const QString clip = media + kVideoExtension;
        named.insert(picture);
        named.insert(clip);
        if (!files.contains(picture)) {
            result.missingPictures << describe(
                title, QStringLiteral("picture %1 is missing").arg(mediaFolder.filePath(picture)));
        } else if (!readableBitmap(mediaFolder.filePath(picture))) {
            result.damagedPictures << describe(
                title, QStringLiteral("picture %1 is damaged").arg(mediaFolder.filePath(picture)));
        }
        if (files.contains(clip) && !isAviClip(mediaFolder.filePath(clip))) {
            result.damagedClips << describe(
                title,
                QStringLiteral("clip %1 is not an AVI clip").arg(mediaFolder.filePath(clip)));
        }
        return true;
    });
    for (const QString& file : listed) {
        if (!named.contains(file)) {
            result.orphanFiles
                << QStringLiteral("%1: no film names this file").arg(mediaFolder.filePath(file));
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
        all << QStringLiteral("integrity: %1").arg(problem);
    }
    all << staleKeys << missingPictures << damagedPictures << damagedClips << orphanFiles;
    return all;
}

CheckResult checkCatalogue(const QString& catalogueFolder, bool fixKeys) {
    CheckResult result;
    result.integrity = db::integrityProblems(catalogueFolder, films::kTableName);
    if (!result.integrity.isEmpty()) {
        return result; // a damaged file's records cannot be trusted for the rest
    }
    if (fixKeys) {
        result.keysFixed = db::rewriteStaleKeys(catalogueFolder, films::kTableName);
    } else {
        for (const db::StaleKey& stale : db::staleKeys(catalogueFolder, films::kTableName)) {
            result.staleKeys << describe(stale.value,
                                         QStringLiteral("the index key of record %1 does not match "
                                                        "its title (--fix-keys rewrites it)")
                                             .arg(stale.rowid));
        }
    }
    checkMedia(catalogueFolder, result);
    return result;
}
