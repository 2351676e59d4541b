/*
 * Runs and reports the command-line companion's bulk work. runExport and runImport each time one
 * export or import through measured: wall clock, processor time and the process's peak memory.
 * ToolFigures carries those three numbers between processes as one text line and reads them back.
 * printToolReport prints every figure against the memory limit, and each import against bare
 * SQLite inserting the same rows.
 */
#include "ToolBench.h"

#include "Measure.h"
#include "Report.h"
#include "cli/Exporter.h"
#include "cli/Importer.h"
#include "films/FilmsTable.h"
#include "formats/Formats.h"
#include "formats/TableText.h"
#include "platform/core/Error.h"
#include "platform/engine/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace bench {

namespace {

// At a million films every import and export stays under this peak; imports take at most this
// many times bare SQLite's insert of the same rows.
constexpr double kMemoryLimitMegabytes = 150.0;
// The import ratio is import seconds over bare insert seconds, both on the wall clock.
constexpr double kImportRatioLimit = 2.0;
// The ratio is judged from this size on: below it the tool's start (a process of its own, Qt's
// set-up, the catalogue's checks) weighs more than the rows, which bare SQLite, timed inside this
// process, never pays.
constexpr int kImportRatioJudgedFrom = 1000000;

QString verdict(bool met) {
    return met ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

// The peak is the process's largest resident set so far, not just the work's. It belongs to this
// run only when the process does nothing heavier before, which is why each run gets a process of
// its own.
template <typename Work> ToolFigures measured(Work&& work) {
    ToolFigures figures;
    const double processorStart = processorSeconds();
    figures.seconds = timed(work);
    figures.processorSeconds = processorSeconds() - processorStart;
    figures.peakMegabytes = peakMemoryMegabytes();
    return figures;
}

} // namespace

// Nine significant digits keep the figures nearly exact through the text. Spaces separate the
// three numbers, and a newline ends the line.
QByteArray ToolFigures::toText() const {
    return QByteArray::number(seconds, 'g', 9) + ' ' +
           QByteArray::number(processorSeconds, 'g', 9) + ' ' +
           QByteArray::number(peakMegabytes, 'g', 9) + '\n';
}

ToolFigures ToolFigures::fromText(const QByteArray& text) {
    // Trimming removes the line end before the split. Anything other than exactly three parts
    // throws, but a part that is not a number still reads as 0 without an error.
    const QList<QByteArray> parts = text.trimmed().split(' ');
    if (parts.size() != 3) {
        throw platform::Error(
            QStringLiteral("Unexpected tool figures \"%1\"").arg(QString::fromUtf8(text)));
    }
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble()};
}

ToolFigures runExport(const QString& catalogueFolder, const QString& file) {
    // An unknown extension throws before any timing starts.
    const Format* format = formatOfTarget(file);
    if (!format) {
        throw platform::Error(QStringLiteral("No format writes %1").arg(file));
    }
    return measured([&] {
        // The target's absolute folder is passed to exportFilms along with the chosen format.
        writeWholeFile(file, [&](QIODevice& output) {
            exportFilms(catalogueFolder, output, *format, QString(),
                        QFileInfo(file).absolutePath());
        });
    });
}

ToolFigures runImport(const QString& file, const QString& newFolder) {
    if (!QDir().mkpath(newFolder)) {
        throw platform::Error(QStringLiteral("Cannot make %1").arg(newFolder));
    }
    // The table is created before timing starts, so its time is left out of the figures, though
    // its memory can still count in the peak.
    db::createTable(newFolder, films::tableDefinition());
    return measured([&] {
        // The format is recognised inside the timed part, so recognising the file counts in the
        // import's time.
        const Format& format = formatOfSource(file);
        const ImportResult result =
            importFilms(newFolder,
                        {{file, QFileInfo(file).absolutePath(),
                          [&] { return format.reader(file, file, ReadOptions()); }}},
                        ImportOptions());
        // A stopped import throws instead of reporting a figure, with the first bad row's reason.
        if (result.stopped) {
            throw platform::Error(
                QStringLiteral("The import stopped: %1").arg(result.badRows.front().reason));
        }
    });
}

namespace {

QString line(const QString& what, const ToolFigures& figures, const QString& comparison) {
    const QLocale locale = QLocale::c();
    // The comparison is placed inside the parentheses after the processor time, e.g. "(processor
    // 1.20 s; 2.50x bare SQLite, <= 2x MISS)". The peak prints without decimals.
    return QStringLiteral("  %1: %2 (processor %3%4), peak memory %5 MB (<= %6 MB %7)")
        .arg(what, formatDuration(figures.seconds), formatDuration(figures.processorSeconds),
             comparison, locale.toString(figures.peakMegabytes, 'f', 0))
        .arg(kMemoryLimitMegabytes)
        .arg(verdict(figures.peakMegabytes <= kMemoryLimitMegabytes));
}

QString againstBare(int films, const ToolFigures& import, const ToolFigures& bare) {
    // A bare time of zero gives a ratio of 0, which would pass.
    const double ratio = bare.seconds > 0 ? import.seconds / bare.seconds : 0.0;
    const QString figure =
        QStringLiteral("; %1x bare SQLite").arg(QLocale::c().toString(ratio, 'f', 2));
    // Below the judged size only the ratio is shown. Import 30 s against bare 12 s prints "; 2.50x
    // bare SQLite", and at 1,000,000 films adds ", <= 2x MISS".
    if (films < kImportRatioJudgedFrom) {
        return figure;
    }
    return figure + QStringLiteral(", <= %1x %2")
                        .arg(kImportRatioLimit)
                        .arg(verdict(ratio <= kImportRatioLimit));
}

} // namespace

void printToolReport(int films, const ToolReport& report) {
    say(QStringLiteral("cinodex-catalogue at N = %1 films:").arg(films));
    // Exports get no comparison. Every import below is compared with the same bare insert.
    say(line(QStringLiteral("export to CSV"), report.exportCsv, QString()));
    say(line(QStringLiteral("export to JSON"), report.exportJson, QString()));
    say(line(QStringLiteral("export to a Tellico collection (.tc)"), report.exportTellico,
             QString()));
    say(line(QStringLiteral("import from CSV"), report.importCsv,
             againstBare(films, report.importCsv, report.bareInsert)));
    say(line(QStringLiteral("import from JSON"), report.importJson,
             againstBare(films, report.importJson, report.bareInsert)));
    say(line(QStringLiteral("import from the Tellico collection"), report.importTellico,
             againstBare(films, report.importTellico, report.bareInsert)));
    say(line(QStringLiteral("import from a GCstar collection"), report.importGcstar,
             againstBare(films, report.importGcstar, report.bareInsert)));
    say(line(QStringLiteral("import from an IMDb list"), report.importImdb,
             againstBare(films, report.importImdb, report.bareInsert)));
    say(line(QStringLiteral("import from a Letterboxd diary"), report.importLetterboxd,
             againstBare(films, report.importLetterboxd, report.bareInsert)));
    say(line(QStringLiteral("import from an Ant Movie Catalog catalogue"), report.importAmc,
             againstBare(films, report.importAmc, report.bareInsert)));
    say(line(QStringLiteral("import from an Ant Movie Catalog XML export"), report.importAmcXml,
             againstBare(films, report.importAmcXml, report.bareInsert)));
    say(QStringLiteral("  bare SQLite inserting the same rows (same indexes, rows read into memory "
                       "first): %1 (processor %2), peak memory %3 MB")
            .arg(formatDuration(report.bareInsert.seconds),
                 formatDuration(report.bareInsert.processorSeconds),
                 QLocale::c().toString(report.bareInsert.peakMegabytes, 'f', 0)));
}

} // namespace bench
