// Catalogue engine benchmark: times the operations the program performs on a catalogue of N
// films against bare SQLite statements doing the same work, and the peak memory.
//
//   cinodex_bench [--sizes 10000,1000000] [--dir DIR] [--quick]
//   cinodex_bench --sizes 10000 --make-only    (only makes the catalogues; prints their folders)
//
// Each size and each side (engine, bare) is measured in a child process of its own, so that
// both start as fresh as the program does and each peak memory figure is that run's alone.

#include "BareBench.h"
#include "CatalogueGenerator.h"
#include "EngineBench.h"
#include "OtherCatalogues.h"
#include "Report.h"
#include "ToolBench.h"
#include "platform/core/Error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString kQuick = QStringLiteral("quick");
const QString kSizes = QStringLiteral("sizes");
const QString kDir = QStringLiteral("dir");
const QString kMakeOnly = QStringLiteral("make-only");
// Internal options, for the child processes that measure.
const QString kMeasure = QStringLiteral("measure");
const QString kCatalogue = QStringLiteral("catalogue");
const QString kSide = QStringLiteral("side");
const QString kEngineSide = QStringLiteral("engine");
const QString kBareSide = QStringLiteral("bare");
const QString kExportSide = QStringLiteral("export");
const QString kImportSide = QStringLiteral("import");
const QString kBareInsertSide = QStringLiteral("bare-insert");
const QString kCsv = QStringLiteral("csv");
// Measuring processes per side and size (one with --quick).
constexpr int kRounds = 3;

struct Options {
    std::vector<int> sizes;
    QString cacheFolder;
    bool quick = false;
    bool makeOnly = false;
    // Set in a child: what to measure.
    int measureFilms = 0;
    QString measureFolder;
    QString side;
    QString csv; // the companion's sides: the CSV file written or read
};

std::vector<int> parseSizes(const QString& text) {
    std::vector<int> sizes;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int films = part.trimmed().toInt(&ok);
        if (!ok || films < 2) {
            throw platform::Error(
                QStringLiteral("Bad size \"%1\": expected a whole number of at least 2 films")
                    .arg(part));
        }
        sizes.push_back(films);
    }
    if (sizes.empty()) {
        throw platform::Error(QStringLiteral("No sizes given"));
    }
    return sizes;
}

QCommandLineOption internalOption(const QString& name, const QString& valueName) {
    QCommandLineOption option(name, QStringLiteral("Internal."), valueName);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

Options parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the catalogue engine against bare SQLite statements."));
    parser.addHelpOption();
    const QString defaultCache = QDir::temp().filePath(QStringLiteral("cinodex-bench"));
    parser.addOption(
        {kSizes,
         QStringLiteral("Catalogue sizes in films, comma separated (default 10000,1000000)."),
         QStringLiteral("list"), QStringLiteral("10000,1000000")});
    parser.addOption({kDir,
                      QStringLiteral("Folder that caches the generated catalogues (default %1).")
                          .arg(defaultCache),
                      QStringLiteral("folder"), defaultCache});
    parser.addOption({kQuick, QStringLiteral("One small catalogue (2000 films), a few seconds.")});
    parser.addOption({kMakeOnly, QStringLiteral("Only make the catalogues and print their folders "
                                                "(for the start-up benchmark).")});
    parser.addOption(internalOption(kMeasure, QStringLiteral("films")));
    parser.addOption(internalOption(kCatalogue, QStringLiteral("folder")));
    parser.addOption(internalOption(kSide, QStringLiteral("side")));
    parser.addOption(internalOption(kCsv, QStringLiteral("file")));
    parser.process(app);

    Options options;
    options.quick = parser.isSet(kQuick);
    options.makeOnly = parser.isSet(kMakeOnly);
    options.sizes = options.quick ? std::vector<int>{2000} : parseSizes(parser.value(kSizes));
    options.cacheFolder = parser.value(kDir);
    options.measureFilms = parser.value(kMeasure).toInt();
    options.measureFolder = parser.value(kCatalogue);
    options.side = parser.value(kSide);
    options.csv = parser.value(kCsv);
    return options;
}

void complain(const QString& message) {
    const QByteArray utf8 = QStringLiteral("cinodex_bench: %1\n").arg(message).toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
}

// Reads the file once, so that the first measured side does not pay for the disk while the
// other finds the file in the system's cache.
void warmFileCache(const QString& file) {
    QFile input(file);
    if (input.open(QIODevice::ReadOnly)) {
        while (!input.read(1 << 20).isEmpty()) {
        }
    }
}

// In a child: measures one side and writes its figures to standard output.
int measureSide(const Options& options) {
    if (options.side == kExportSide || options.side == kImportSide ||
        options.side == kBareInsertSide) {
        const bench::ToolFigures figures =
            options.side == kExportSide ? bench::runExport(options.measureFolder, options.csv)
            : options.side == kImportSide
                ? bench::runImport(options.csv, options.measureFolder)
                : bench::runBareInsert(options.measureFolder, options.csv);
        const QByteArray text = figures.toText();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return 0;
    }
    const bench::Workload work = bench::Workload::make(options.measureFilms, options.quick);
    bench::Figures figures;
    if (options.side == kEngineSide) {
        figures = bench::runEngine(options.measureFolder, work);
    } else if (options.side == kBareSide) {
        figures = bench::runBare(options.measureFolder, work);
    } else {
        throw platform::Error(QStringLiteral("Unknown side \"%1\"").arg(options.side));
    }
    const QByteArray text = figures.toText();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    return 0;
}

QByteArray runChild(const Options& options, int films, const QString& folder, const QString& side,
                    const QString& csv = QString()) {
    QStringList arguments = {QLatin1String("--") + kMeasure,   QString::number(films),
                             QLatin1String("--") + kCatalogue, folder,
                             QLatin1String("--") + kSide,      side};
    if (!csv.isEmpty()) {
        arguments << QLatin1String("--") + kCsv << csv;
    }
    if (options.quick) {
        arguments << QLatin1String("--") + kQuick;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        throw platform::Error(QStringLiteral("Measuring the %1 side at %2 films failed: %3 (exit "
                                             "code %4)")
                                  .arg(side)
                                  .arg(films)
                                  .arg(child.errorString())
                                  .arg(child.exitCode()));
    }
    return child.readAllStandardOutput();
}

bench::Figures measureInChild(const Options& options, int films, const QString& folder,
                              const QString& side) {
    return bench::Figures::fromText(runChild(options, films, folder, side));
}

// The companion's export of the catalogue to CSV and to JSON, the import of each into a new
// catalogue, and bare SQLite inserting the same rows; every file is scratch, removed afterwards.
void runTool(const Options& options, int films, const QString& folder) {
    QTemporaryDir scratch(QDir(options.cacheFolder).filePath(QStringLiteral("tool-XXXXXX")));
    if (!scratch.isValid()) {
        throw platform::Error(
            QStringLiteral("Cannot make a scratch folder in %1").arg(options.cacheFolder));
    }
    const auto exported = [&](const QString& name) {
        return bench::ToolFigures::fromText(
            runChild(options, films, folder, kExportSide, scratch.filePath(name)));
    };
    const auto imported = [&](const QString& name) {
        return bench::ToolFigures::fromText(runChild(options, films,
                                                     scratch.filePath(name + QStringLiteral("-in")),
                                                     kImportSide, scratch.filePath(name)));
    };
    bench::ToolReport report;
    report.exportCsv = exported(QStringLiteral("films.csv"));
    report.importCsv = imported(QStringLiteral("films.csv"));
    report.exportJson = exported(QStringLiteral("films.json"));
    report.importJson = imported(QStringLiteral("films.json"));
    report.exportTellico = exported(QStringLiteral("films.tc"));
    report.importTellico = imported(QStringLiteral("films.tc"));
    // The same number of films from the files other catalogue programs write.
    bench::writeGcstarCollection(scratch.filePath(QStringLiteral("films.gcs")), films);
    report.importGcstar = imported(QStringLiteral("films.gcs"));
    bench::writeImdbRatings(scratch.filePath(QStringLiteral("ratings.csv")), films);
    report.importImdb = imported(QStringLiteral("ratings.csv"));
    bench::writeLetterboxdDiary(scratch.filePath(QStringLiteral("diary.csv")), films);
    report.importLetterboxd = imported(QStringLiteral("diary.csv"));
    bench::writeAmcCatalogue(scratch.filePath(QStringLiteral("films.amc")), films);
    report.importAmc = imported(QStringLiteral("films.amc"));
    bench::writeAmcXmlExport(scratch.filePath(QStringLiteral("amc-export.xml")), films);
    report.importAmcXml = imported(QStringLiteral("amc-export.xml"));
    report.bareInsert = bench::ToolFigures::fromText(runChild(
        options, films, folder, kBareInsertSide, scratch.filePath(QStringLiteral("bare"))));
    bench::printToolReport(films, report);
}

void runSize(const Options& options, int films) {
    const QString folder = bench::ensureCatalogue(options.cacheFolder, films, bench::say);
    warmFileCache(QDir(folder).filePath(QStringLiteral("Films.db")));
    // The sides take turns, several rounds each, and every figure is taken over the samples of
    // all rounds: what the disk or the machine does at one moment (a slow flush, another
    // program) then falls on both sides alike, not on whichever side was running.
    const int rounds = options.quick ? 1 : kRounds;
    std::vector<bench::Figures> engine;
    std::vector<bench::Figures> bare;
    for (int round = 0; round < rounds; ++round) {
        engine.push_back(measureInChild(options, films, folder, kEngineSide));
        bare.push_back(measureInChild(options, films, folder, kBareSide));
    }
    bench::printReport(bench::Workload::make(films, options.quick), rounds,
                       bench::Figures::merged(engine), bench::Figures::merged(bare));
    runTool(options, films, folder);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    try {
        const Options options = parseOptions(app);
        if (options.measureFilms > 0) {
            return measureSide(options);
        }
        for (const int films : options.sizes) {
            if (options.makeOnly) {
                const QString folder =
                    bench::ensureCatalogue(options.cacheFolder, films, bench::say);
                std::printf("%s\n", QDir::toNativeSeparators(folder).toLocal8Bit().constData());
                continue;
            }
            runSize(options, films);
        }
        return 0;
    } catch (const platform::Error& error) {
        complain(error.message());
        return 1;
    }
}
