#pragma once

#include "cli/site/SitePictures.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace site {

struct SiteOptions {
    // Only the films the genre filter would show for this genre (all when empty).
    QString genre;
    // The page's heading; a default one when empty.
    QString title;
    // Hears how many films are written so far, after each data file.
    std::function<void(std::int64_t films)> progress;
    // Reads a film's picture file (the bounded bitmap reader when not given).
    PictureReader readPicture;
};

struct SiteReport {
    std::int64_t films = 0;
    int picturesConverted = 0;
    int picturesReused = 0;
    // Pictures left out of the site because they could not be read.
    QList<PictureProblem> unreadablePictures;
};

// Writes the films of the catalogue in `catalogueFolder` as a web site into the folder
// `target`: index.html with its style sheet and script, the films in title order in data
// files of a fixed number of films each, and their pictures. The folder is written as
// SiteFolder (SiteFolder.h) says: a link to a folder is written through, only the files the
// last export wrote there are replaced, and on failure `target` is left as it was. An existing
// `target` must be an empty folder or a site written by this function (its pictures are then
// reused where their source did not change). Throws platform::Error.
SiteReport exportSite(const QString& catalogueFolder, const QString& target,
                      const SiteOptions& options = {});

// How many films each list data file holds, and each description data file.
constexpr int kListChunkFilms = 1000;
constexpr int kDetailChunkFilms = 500;

} // namespace site
