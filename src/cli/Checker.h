#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

struct CheckResult {
    QStringList integrity;       // the file's own problems
    QStringList shape;           // a field of the catalogue the table lacks
    QStringList staleKeys;       // films whose index key does not match the title
    std::int64_t keysFixed = 0;  // with fixKeys, how many were rewritten
    QStringList missingPictures; // films with a media name and no picture
    QStringList damagedPictures; // pictures that are not readable bitmaps
    QStringList damagedClips;    // clips that are not AVI
    QStringList orphanFiles;     // files in the media folder that no film names
    QStringList invalidText;     // values that are not valid UTF-8 (written by another program)
    // An older catalogue: that it was upgraded (with fixKeys), or that it will be.
    QString versionNote;

    bool allWell() const;
    // One line per problem, for the report.
    QStringList lines() const;
};

// Checks the catalogue in `catalogueFolder`: the file's integrity, the index keys against the
// titles (rewritten with fixKeys, after which they count as well), and the media folder against
// the records, and every value for valid UTF-8. A film without a clip is no problem (clips are
// optional); a film whose media name is set and whose picture is missing is. Throws platform::Error
// when the catalogue cannot be opened.
CheckResult checkCatalogue(const QString& catalogueFolder, bool fixKeys);
