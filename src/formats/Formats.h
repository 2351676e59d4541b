#pragma once

#include "formats/Film.h"
#include "formats/TableText.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The formats the companion reads and writes, each declared once: its name, its extensions, how
// its contents are recognised, its reader and its writer. Formats.cpp lists them; each is
// defined in a file of its own.

// What the import's command line says about reading a source.
struct ReadOptions {
    TableTextOptions text;    // encoding and columns of CSV and TSV
    bool formatGiven = false; // --format named the format (a .csv then takes commas only)
    // For readers that settle these themselves (the importer also does, for every source).
    bool keepExtra = false;
    bool firstGenre = false;
};

// What the export's command line says about writing.
struct WriteOptions {
    bool rawCells = false; // CSV and TSV cells as they are, not neutralised for spreadsheets
    // The folder the films' picture and clip paths are relative to (the target's own; set by
    // the export), for writers that read the files themselves.
    QString mediaPathsFrom;
};

struct Format {
    QString name;           // as --format takes it
    QStringList extensions; // lower case, without the dot; the first is the usual one
    // The extensions an export chooses this format by, when not all of the above: a collection
    // is read from plain XML too, but a target named .xml is not written as a zip.
    QStringList writtenExtensions;
    // Whether a file is of this format by its contents: its path and its first bytes (up to
    // kRecognitionBytes). Empty for a format known only by name and extension.
    std::function<bool(const QString& path, const QByteArray& head)> recognises;
    // A reader of `path`, which messages call `name`; empty when the format is not imported.
    std::function<std::unique_ptr<FilmSource>(const QString& path, const QString& name,
                                              const ReadOptions& options)>
        reader;
    // A writer onto `output`; empty when the format is not exported.
    std::function<std::unique_ptr<FilmWriter>(QIODevice& output, const WriteOptions& options)>
        writer;
    // Exported as a folder written whole rather than as one file: the web site
    // (cli/site/SiteExport.h), which the export command hands the whole folder.
    bool writesFolder = false;

    bool isWritten() const { return writesFolder || bool(writer); }
    const QStringList& targetExtensions() const {
        return writtenExtensions.isEmpty() ? extensions : writtenExtensions;
    }
};

inline constexpr qint64 kRecognitionBytes = 1 << 16;

// Every format, in the order recognition tries them.
const std::vector<Format>& formats();

// The format of that name or extension (letter case ignored), or null.
const Format* formatNamed(const QString& name);

// The format of a source to import: the first whose contents it recognises, else the one its
// extension names, else CSV (whose delimiter the header line then shows). Throws
// platform::Error, saying what the file looks like, when it is recognised as another program's
// file that no format reads (ForeignFiles.h).
const Format& formatOfSource(const QString& path);

// The format an export to `path` writes by its extension (a name ending in a slash is a folder:
// the web site), or null.
const Format* formatOfTarget(const QString& path);

// The names of the formats that are read (or written), for help and messages: "csv, tsv, ...".
QString formatNames(bool written);

// Every name --format takes for a format that is read (or written): each format's name and its
// other extensions, "tc, xml, json, ...". The help's lists of formats are these.
QString formatChoices(bool written);
