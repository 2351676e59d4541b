#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

// The command-line companion's bulk work on an N-film catalogue: exporting it whole to CSV and
// JSON and importing each into a new catalogue, each timed in a process of its own with its
// peak memory.
struct ToolFigures {
    double seconds = 0.0;
    double processorSeconds = 0.0;
    double peakMegabytes = 0.0;

    QByteArray toText() const;
    static ToolFigures fromText(const QByteArray& text);
};

// In a child: exports the catalogue in `catalogueFolder` to `file`, in the format its extension
// names (CSV, JSON or a Tellico collection), through the companion's one file writer.
ToolFigures runExport(const QString& catalogueFolder, const QString& file);
// In a child: imports `file` (its format recognised) into a new catalogue in `newFolder` (which
// must not exist).
ToolFigures runImport(const QString& file, const QString& newFolder);

// The companion's figures at one size, each beside its limit: export and import of CSV and JSON,
// and bare SQLite inserting the same rows into a table with the same indexes.
struct ToolReport {
    ToolFigures exportCsv;
    ToolFigures importCsv;
    ToolFigures exportJson;
    ToolFigures importJson;
    // A zipped Tellico collection (the XML spooled deflated, then copied into the zip) and back.
    ToolFigures exportTellico;
    ToolFigures importTellico;
    // Other film catalogue programs' files of the same films (bench/OtherCatalogues.h).
    ToolFigures importGcstar;
    ToolFigures importImdb;
    ToolFigures importLetterboxd;
    ToolFigures importAmc;
    ToolFigures importAmcXml;
    ToolFigures bareInsert;
};
void printToolReport(int films, const ToolReport& report);

} // namespace bench
