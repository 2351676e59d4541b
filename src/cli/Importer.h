#pragma once

#include "cli/Film.h"
#include "films/MediaFiles.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct ImportOptions {
    bool skipBad = false;      // take the good rows and list the others
    bool dryRun = false;       // read and check everything, write nothing
    bool skipExisting = false; // leave out titles the catalogue already has
};

// A row, or a media file, that could not be taken.
struct Problem {
    SourcePlace place;
    QString reason;
};

// A picture or clip to put into the media folder once the rows are committed.
struct MediaCopy {
    QString source;
    QString target;
    bool video = false;
    SourcePlace place;
};

struct ImportResult {
    std::int64_t imported = 0; // rows written (or, in a dry run, that would be)
    std::int64_t skippedExisting = 0;
    std::vector<Problem> badRows; // with skipBad, every row left out; else the one that stopped
    bool stopped = false;         // a bad row stopped the import: nothing was written
    std::vector<MediaCopy> media; // planned copies
    std::int64_t mediaPlaced = 0;
    std::vector<Problem> mediaFailures;
};

// Opens one source file; throws platform::Error when it cannot be read.
using SourceOpener = std::function<std::unique_ptr<FilmSource>()>;

struct ImportFile {
    QString path;
    SourceOpener open;
};

// Imports films into the catalogue whose table file lies in `catalogueFolder`: all rows of all
// files in one transaction, committed only when every row is good (or skipBad is set); then
// the pictures and clips the rows name are put into `<catalogueFolder>/img`, each failure
// reported without undoing the rows. A film that brings a picture or clip gets a media name made
// from its title when the source gives none, and a numbered one ("name (2)") when files of that
// name are there already. Throws platform::Error when the catalogue or a source cannot be
// opened (nothing is then written).
ImportResult importFilms(const QString& catalogueFolder, const std::vector<ImportFile>& files,
                         const ImportOptions& options);

// Why a film cannot be stored as it is, or empty. Normalises its description's line breaks to
// CR LF, as the catalogue keeps them.
QString filmProblem(Film& film);

// Puts one picture (converted to a 24-bit Windows bitmap) or one AVI clip (copied as it is) into
// place; never replaces a file. Returns the reason on failure, empty on success.
QString placeMediaFile(const MediaCopy& copy);
