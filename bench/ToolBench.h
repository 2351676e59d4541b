#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

// The command-line companion's bulk work on an N-film catalogue: exporting it whole to CSV and
// importing that CSV into a new catalogue, each timed in a process of its own with its peak
// memory.
struct ToolFigures {
    double seconds = 0.0;
    double processorSeconds = 0.0;
    double peakMegabytes = 0.0;

    QByteArray toText() const;
    static ToolFigures fromText(const QByteArray& text);
};

// In a child: exports the catalogue in `catalogueFolder` to `csv`.
ToolFigures runExport(const QString& catalogueFolder, const QString& csv);
// In a child: imports `csv` into a new catalogue in `newFolder` (which must not exist).
ToolFigures runImport(const QString& csv, const QString& newFolder);

// Prints the two figures beside their targets (export 10 s, import 30 s and 300 MB at a million
// films; smaller catalogues are held to the same).
void printToolReport(int films, const ToolFigures& exported, const ToolFigures& imported);

} // namespace bench
