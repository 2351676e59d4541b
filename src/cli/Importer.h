#pragma once

#include "films/MediaFiles.h"
#include "formats/Film.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct ImportOptions {
    bool skipBad = false;      // take the good rows and list the others
    bool dryRun = false;       // read and check everything, write nothing
    bool skipExisting = false; // leave out titles the catalogue already has, and repeats
    bool firstGenre = false;   // of "Drama; Comedy" keep only "Drama"
    bool keepExtra = false;    // values without a field of their own go into the description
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

// The most kinds of extra values an import names one by one: each costs memory for its name.
inline constexpr std::int64_t kMostCountedExtraKinds = std::int64_t{1} << 18;

// How many films brought a value of one kind that the catalogue has no field for.
struct ExtraCount {
    QString name;
    std::int64_t films = 0;
};

struct ImportResult {
    std::int64_t imported = 0; // rows written (or, in a dry run, that would be)
    std::int64_t skippedExisting = 0;
    std::vector<Problem> repeats; // with skipExisting, titles that came twice in the sources
    std::vector<Problem> badRows; // with skipBad, every row left out; else the one that stopped
    bool stopped = false;         // a bad row stopped the import: nothing was written
    std::vector<MediaCopy> media; // planned copies
    std::int64_t mediaPlaced = 0;
    // Pictures and clips that could not be placed: those found missing or unreadable while
    // reading (their film then gets no media name of its own) and those that failed to copy.
    std::vector<Problem> mediaFailures;
    std::vector<ExtraCount> extras;         // in the order first met; kept or not, see keepExtra
    QHash<QString, std::size_t> extraIndex; // where each name is in `extras`
    // Values of kinds met after kMostCountedExtraKinds others: counted, not named.
    std::int64_t uncountedExtras = 0;
    bool written = false; // the catalogue file was written to
    QString upgradeNote;  // an older catalogue was upgraded before the rows went in
};

// Opens one source file; throws platform::Error when it cannot be read.
using SourceOpener = std::function<std::unique_ptr<FilmSource>()>;

struct ImportFile {
    QString path;   // where it is read (standard input is first copied to a file)
    QString folder; // where the files it names are looked for
    SourceOpener open;
};

// Imports films into the catalogue whose table file lies in `catalogueFolder`: all rows of all
// files in one transaction, committed only when every row is good (or skipBad is set); then
// the pictures and clips the rows name are put into `<catalogueFolder>/img`, each failure
// reported without undoing the rows. A film that brings a picture or clip gets a media name made
// from its title when the source gives none, and a numbered one ("name (2)") when files of that
// name are there already. The catalogue file is checked (quickly) first: a damaged one is
// refused. It is opened for writing only when there is a film to write, so an import that adds
// nothing leaves it as it was. Throws platform::Error when the catalogue is damaged or cannot be
// opened or a source cannot be read (nothing is then written).
ImportResult importFilms(const QString& catalogueFolder, const std::vector<ImportFile>& files,
                         const ImportOptions& options);

// Why a film cannot be stored as it is, or empty. Normalises its description's line breaks to
// CR LF, as the catalogue keeps them.
QString filmProblem(Film& film);

// The file that a source's picture or clip value names: a file:// link (percent-encoded or
// not), a path relative to `sourceFolder`, or the name of a file kept in "images/" or in
// "<source>_files/" beside the source. The first of those that exists; `value` made absolute
// when none does.
QString resolvedMediaFile(const QString& value, const QString& sourceFolder,
                          const QString& sourceFile);

// Puts one picture (converted to a 24-bit Windows bitmap) or one AVI clip (copied as it is) into
// place; never replaces a file. Returns the reason on failure, empty on success.
QString placeMediaFile(const MediaCopy& copy);

// The fixed form in which --keep-extra keeps a value in the description: "Год: 1972". Known
// names get their Russian label, others keep the source's own name.
QString extraLine(const ExtraValue& extra);
// That label alone ("Год" for "year"), or the source's own name when there is none; Russian
// reports name the fields left out by it.
QString extraLabel(const QString& name);
