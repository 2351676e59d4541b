/*
 * Prints one catalogue size's comparison of the engine against bare SQLite. rowsOf turns the two
 * sides' Figures into rows of medians or p99s with optional limits. verdict, targets and ratio
 * turn each row into text cells, and printTable pads them to aligned columns. printReport then
 * adds a heading with the workload and machine load, the processor-time open figures, and the peak
 * memory against its limit. All output goes through say, one UTF-8 line at a time.
 */
#include "Report.h"

#include "CatalogueGenerator.h"

#include <QLocale>
#include <cstdio>
#include <optional>

namespace bench {

namespace {

// The targets hold at 1,000,000 films; smaller catalogues are held to the same figures.
constexpr double kOpenLimit = 1.0;
constexpr double kNearestP99Limit = 0.002;
constexpr double kFilterLimit = 0.300;
constexpr double kMemoryLimitMegabytes = 200.0;
// The engine may take at most 1.5 times bare SQLite's time on any row that has a bare figure.
constexpr double kRatioLimit = 1.5;

// An empty bare marks an operation with no bare counterpart, shown as "-" and judged by no ratio.
// An empty limit means no absolute target.
struct Row {
    QString operation;
    double engine = 0.0;
    std::optional<double> bare;
    std::optional<double> limit; // seconds
};

QString verdict(bool met) {
    return met ? QStringLiteral("PASS") : QStringLiteral("MISS");
}

// Whole seconds print in s, anything shorter in ms: 0.002 prints as "2 ms" and 1.0 as "1 s".
QString formatLimit(double seconds) {
    return seconds >= 1.0 ? QStringLiteral("%1 s").arg(seconds)
                          : QStringLiteral("%1 ms").arg(seconds * 1e3);
}

// Builds one verdict per target the row has, joined by "; ". With a 0.3 s limit, engine 0.2 s and
// bare 0.1 s, the result is "<= 300 ms PASS; ratio <= 1.5 MISS", since 0.2 exceeds 1.5 × 0.1 =
// 0.15. A row with neither target gets an empty cell.
QString targets(const Row& row) {
    QStringList parts;
    if (row.limit) {
        parts << QStringLiteral("<= %1 %2")
                     .arg(formatLimit(*row.limit), verdict(row.engine <= *row.limit));
    }
    if (row.bare) {
        parts << QStringLiteral("ratio <= %1 %2")
                     .arg(kRatioLimit)
                     .arg(verdict(row.engine <= kRatioLimit * *row.bare));
    }
    return parts.join(QStringLiteral("; "));
}

QString ratio(const Row& row) {
    // A bare time of zero or below gives "-" rather than a division by it.
    if (!row.bare || *row.bare <= 0.0) {
        return QStringLiteral("-");
    }
    const double times = row.engine / *row.bare;
    // Two decimals would show tiny ratios as 0.00, so they print as "< 0.01". Engine 0.5 ms
    // against bare 0.2 ms prints "2.50".
    return times < 0.01 ? QStringLiteral("< 0.01") : QString::number(times, 'f', 2);
}

std::vector<Row> rowsOf(const Figures& engine, const Figures& bare) {
    // The C locale keeps the film count's digits independent of the user's locale.
    const QString filter = QStringLiteral("filter on: Ganre = '%1' (%2 films)")
                               .arg(kFilteredGenre, QLocale::c().toString(engine.filteredFilms));
    // The order here is the table's row order. The median and p99 rows of one operation read the
    // same samples.
    return {
        {QStringLiteral("open to first record"), engine.open.median(), bare.open.median(),
         kOpenLimit},
        // What every launch of the program pays: the first open of a fresh process.
        {QStringLiteral("open to first record, first in a fresh process"),
         engine.firstOpen.median(), bare.firstOpen.median(), kOpenLimit},
        {QStringLiteral("record count"), engine.count.median(), bare.count.median(), {}},
        {QStringLiteral("nearest key, median"), engine.nearest.median(), bare.nearest.median(), {}},
        {QStringLiteral("nearest key, p99"), engine.nearest.p99(), bare.nearest.p99(),
         kNearestP99Limit},
        {filter, engine.filterOn.median(), bare.filterOn.median(), kFilterLimit},
        {QStringLiteral("filter off"), engine.filterOff.median(), {}, {}},
        {QStringLiteral("filter as the genre window applies it"),
         engine.genreWindow.median(),
         {},
         {}},
        {QStringLiteral("next, median per step"), engine.next.median(), bare.next.median(), {}},
        {QStringLiteral("next, p99 per step"), engine.next.p99(), bare.next.p99(), {}},
        {QStringLiteral("prior, median per step"), engine.prior.median(), bare.prior.median(), {}},
        {QStringLiteral("prior, p99 per step"), engine.prior.p99(), bare.prior.p99(), {}},
        {QStringLiteral("post edited record, median"),
         engine.post.median(),
         bare.post.median(),
         {}},
        {QStringLiteral("post edited record, p99"), engine.post.p99(), bare.post.p99(), {}},
    };
}

QString line(const QStringList& cells, const std::vector<qsizetype>& widths) {
    QStringList padded;
    for (size_t i = 0; i < widths.size(); ++i) {
        const QString& cell = cells.at(static_cast<qsizetype>(i));
        // Names to the left, figures to the right, the last column as it is.
        padded << (i == 0 || i + 1 == widths.size() ? cell.leftJustified(widths[i])
                                                    : cell.rightJustified(widths[i]));
    }
    // Trimming drops the padding of the last column, so lines carry no trailing spaces.
    return padded.join(QStringLiteral(" | ")).trimmed();
}

void printTable(const std::vector<QStringList>& table) {
    // The first row is the header and sets the column count, so the table must not be empty. Each
    // column's width is that of its widest cell, header included.
    std::vector<qsizetype> widths(table.front().size(), 0);
    for (const QStringList& cells : table) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            widths[static_cast<size_t>(i)] =
                std::max(widths[static_cast<size_t>(i)], cells.at(i).size());
        }
    }
    say(line(table.front(), widths));
    QStringList rule;
    for (const qsizetype width : widths) {
        rule << QString(width, QLatin1Char('-'));
    }
    // "-+-" is as wide as the " | " separator, so each + falls under a column bar.
    say(rule.join(QStringLiteral("-+-")));
    for (size_t i = 1; i < table.size(); ++i) {
        say(line(table[i], widths));
    }
}

} // namespace

void say(const QString& text) {
    const QByteArray utf8 = text.toUtf8() + '\n';
    // Flushes after every line, so each line leaves the process as soon as it is said even when
    // standard output is buffered.
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

void printReport(const Workload& work, int rounds, const Figures& engine, const Figures& bare) {
    say(QString());
    // QString::arg fills the lowest-numbered placeholder left, so the chained calls fill %1 to %8
    // in call order. The rounds count, passed last, lands in %8 near the front of the text.
    say(QStringLiteral("N = %1 films (%8 rounds per side, taking turns, each of %2 searches, %3 "
                       "steps each way, %4 posts, %5 opens and %6 filters; %7)")
            .arg(QLocale::c().toString(work.films))
            .arg(work.prefixes.size())
            .arg(work.steps)
            .arg(work.postRows.size() * 2)
            .arg(work.openRepeats)
            .arg(work.filterRepeats)
            .arg(machineLoad())
            .arg(rounds));
    std::vector<QStringList> table = {{QStringLiteral("operation"), QStringLiteral("engine"),
                                       QStringLiteral("bare SQLite"), QStringLiteral("ratio"),
                                       QStringLiteral("targets")}};
    for (const Row& row : rowsOf(engine, bare)) {
        table.push_back({row.operation, formatDuration(row.engine),
                         row.bare ? formatDuration(*row.bare) : QStringLiteral("-"), ratio(row),
                         targets(row)});
    }
    printTable(table);
    // Processor time leaves out waiting for a core, so this line shows how much of a slow
    // wall-clock open came from a busy machine.
    say(QStringLiteral("open to first record, processor time (waiting for a busy core not "
                       "counted): engine %1, bare SQLite %2")
            .arg(formatDuration(engine.openProcessor.median()),
                 formatDuration(bare.openProcessor.median())));
    // Only the engine's peak is judged against the limit; the bare peak is printed for comparison.
    say(QStringLiteral("peak memory: engine %1 MB (<= %2 MB %3); bare SQLite %4 MB")
            .arg(engine.peakMegabytes, 0, 'f', 1)
            .arg(kMemoryLimitMegabytes, 0, 'f', 0)
            .arg(verdict(engine.peakMegabytes <= kMemoryLimitMegabytes))
            .arg(bare.peakMegabytes, 0, 'f', 1));
}

} // namespace bench
