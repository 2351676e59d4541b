// The upgrade of an older catalogue: how long the first opening of a catalogue made before the
// catalogue recorded its version takes (a copy of the file kept, every title key computed anew
// in the Russian collation, the indexes built again, the log folded in), against the opening of
// the same catalogue once it is current - the table opened and its title order made current,
// as the program does at start-up. Each opening is its own child process, so each starts as
// fresh as the program does and each peak memory figure is that opening's own.
//
//   cinodex_upgrade_bench [--films 1000000] [--dir /tmp/cinodex-bench] [--rounds 3]

#include "../CatalogueGenerator.h"
#include "../Measure.h"
#include "films/FilmsTable.h"
#include "platform/core/Error.h"
#include "platform/engine/DataSource.h"
#include "platform/engine/Database.h"
#include "platform/engine/Table.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// Makes a copy of the catalogue look as files made before versions look: no version table.
// Its keys stay as they are; the upgrade computes every one of them anew all the same.
void makeOlder(const QString& file) {
    sqlite3* connection = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(connection, "DROP TABLE IF EXISTS CatalogueVersion", nullptr, nullptr, nullptr);
    sqlite3_exec(connection, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close_v2(connection);
}

// The child: opens the table as the program does and prints wall and processor seconds, peak
// memory and whether it upgraded.
int openOnce(const QString& folder) {
    db::Database database;
    database.setDatabaseName(QStringLiteral("Bench"));
    database.setDriverName(QStringLiteral("STANDARD"));
    database.params() << QStringLiteral("PATH=") + folder;
    db::Table table;
    table.setDatabaseName(QStringLiteral("Bench"));
    table.setTableName(films::kTableName);
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = bench::processorSeconds();
    table.open();
    table.setIndexName(films::kTitleIndex);
    table.first();
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    const double cpu = bench::processorSeconds() - cpuBefore;
    std::printf("%.4f %.4f %.1f %d\n", seconds, cpu, bench::peakMemoryMegabytes(),
                table.openingNote().isEmpty() ? 0 : 1);
    return 0;
}

struct Sample {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
    bool upgraded = false;
};

Sample measureOpening(const QString& folder) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), folder});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        throw platform::Error(QStringLiteral("The opening failed: %1")
                                  .arg(QString::fromUtf8(child.readAllStandardError())));
    }
    const QStringList parts = QString::fromUtf8(child.readAllStandardOutput()).split(' ');
    return {parts.value(0).toDouble(), parts.value(1).toDouble(), parts.value(2).toDouble(),
            parts.value(3).trimmed() == QLatin1String("1")};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void printLine(const char* what, const std::vector<Sample>& samples) {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> peak;
    for (const Sample& sample : samples) {
        wall.push_back(sample.wall);
        cpu.push_back(sample.cpu);
        peak.push_back(sample.peakMb);
    }
    std::printf("%-34s wall %8.3f s   processor %8.3f s   peak %7.1f MB   (median of %zu)\n", what,
                median(wall), median(cpu), median(peak), samples.size());
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption films(QStringLiteral("films"), QStringLiteral("Films."),
                                   QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("Cache folder."),
                                 QStringLiteral("DIR"), QStringLiteral("/tmp/cinodex-bench"));
    const QCommandLineOption rounds(QStringLiteral("rounds"), QStringLiteral("Rounds."),
                                    QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption open(QStringLiteral("open"), QStringLiteral("Internal."),
                                  QStringLiteral("FOLDER"));
    parser.addOptions({films, dir, rounds, open});
    parser.process(app);
    try {
        if (parser.isSet(open)) {
            return openOnce(parser.value(open));
        }
        const int count = parser.value(films).toInt();
        const QString cached =
            bench::ensureCatalogue(parser.value(dir), count, [](const QString& text) {
                std::fprintf(stderr, "%s\n", qPrintable(text));
            });
        const QString work = QDir(parser.value(dir)).filePath(QStringLiteral("upgrade-work"));
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        const QString file = QDir(work).filePath(QStringLiteral("Films.db"));
        std::vector<Sample> upgrading;
        std::vector<Sample> current;
        for (int round = 0; round < parser.value(rounds).toInt(); ++round) {
            QFile::remove(file);
            if (!QFile::copy(QDir(cached).filePath(QStringLiteral("Films.db")), file)) {
                throw platform::Error(QStringLiteral("Cannot copy the catalogue"));
            }
            makeOlder(file);
            const Sample first = measureOpening(work);
            if (!first.upgraded) {
                throw platform::Error(QStringLiteral("The first opening did not upgrade"));
            }
            upgrading.push_back(first);
            const Sample again = measureOpening(work);
            if (again.upgraded) {
                throw platform::Error(QStringLiteral("The second opening upgraded again"));
            }
            current.push_back(again);
        }
        std::printf("%d films, %s\n", count, qPrintable(bench::machineLoad()));
        printLine("opening with the upgrade (re-key)", upgrading);
        printLine("opening a current catalogue", current);
        QDir(work).removeRecursively();
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
