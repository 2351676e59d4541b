#include "cli/Commands.h"

#include "cli/Checker.h"
#include "cli/Collection.h"
#include "cli/Exporter.h"
#include "cli/HelpTexts.h"
#include "cli/Importer.h"
#include "cli/JsonFormat.h"
#include "cli/TableText.h"
#include "cli/site/SiteExport.h"
#include "films/FilmsTable.h"
#include "platform/console/Terminal.h"
#include "platform/core/DataRoot.h"
#include "platform/core/Error.h"
#include "platform/engine/Schema.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kProgram = QStringLiteral("cinodex-catalogue");
const QString kTableFile = films::kTableName + QStringLiteral(".db");

// A wrong command line: reported with a pointer to the help, exit code 2.
struct UsageError {
    QString command;
    QString message;
};

void say(const QString& text) {
    platform::writeToStandardError((text + QLatin1Char('\n')).toUtf8());
}

void print(const QString& text) {
    platform::writeToStandardOutput((text + QLatin1Char('\n')).toUtf8());
}

// Parses a command's options; --help prints the help and gives false.
bool parse(QCommandLineParser& parser, const QString& command, const QStringList& arguments,
           const QString& help) {
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
    if (!parser.parse(arguments)) {
        throw UsageError{command, parser.errorText()};
    }
    if (parser.isSet(QStringLiteral("help"))) {
        platform::writeToStandardOutput(help.toUtf8());
        return false;
    }
    return true;
}

QCommandLineOption valueOption(const QString& name) {
    return QCommandLineOption(name, QString(), QStringLiteral("value"));
}

// The folder holding the catalogue's table: --catalogue, or "base" under the data root that
// cinodex would choose (the companion lives in the same folder as cinodex, so it makes the
// same choice).
QString existingCatalogue(const QCommandLineParser& parser) {
    QString folder = parser.value(QStringLiteral("catalogue"));
    if (folder.isEmpty()) {
        try {
            platform::chooseDataRoot();
        } catch (const platform::Error& error) {
            say(QStringLiteral("%1: %2").arg(kProgram, error.message()));
        }
        folder = platform::underDataRoot(QStringLiteral("base"));
    }
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(QDir(folder).filePath(kTableFile)).isFile()) {
        throw platform::Error(
            QStringLiteral("No catalogue in %1 (no %2 there)").arg(folder, kTableFile));
    }
    return folder;
}

QString newCatalogue(const QString& given) {
    const QString folder = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    if (QFileInfo::exists(QDir(folder).filePath(kTableFile))) {
        throw platform::Error(
            QStringLiteral("%1 holds a catalogue already; import into it with --catalogue")
                .arg(folder));
    }
    if (!QDir().mkpath(folder + QStringLiteral("/img"))) {
        throw platform::Error(QStringLiteral("Cannot make the folder %1").arg(folder));
    }
    db::createTable(folder, films::tableDefinition());
    return folder;
}

// Takes a new catalogue away again when its import wrote nothing.
void removeNewCatalogue(const QString& folder) {
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(QDir(folder).filePath(kTableFile + suffix));
    }
    QDir(folder).rmdir(QStringLiteral("img"));
    QDir().rmdir(folder);
}

SourceOpener openerFor(const QString& path, const QString& format, const TableTextOptions& text) {
    const SourceKind kind = sourceKind(path, format);
    switch (kind) {
    case SourceKind::Json:
        return [path] { return std::make_unique<JsonSource>(path); };
    case SourceKind::Collection:
        return [path] { return openCollection(path); };
    case SourceKind::Csv:
    case SourceKind::Tsv:
    case SourceKind::DelimitedText: {
        TableTextOptions options = text;
        options.delimiter = kind == SourceKind::Csv ? ',' : kind == SourceKind::Tsv ? '\t' : '\0';
        if (kind == SourceKind::Csv && format.isEmpty()) {
            options.delimiter = 0; // a .csv file may use semicolons
        }
        return [path, options] { return std::make_unique<TableTextSource>(path, options); };
    }
    }
    return {};
}

TableTextOptions tableTextOptions(const QCommandLineParser& parser, const QString& command) {
    TableTextOptions options;
    if (parser.isSet(QStringLiteral("encoding"))) {
        const std::optional<Encoding> encoding =
            encodingNamed(parser.value(QStringLiteral("encoding")));
        if (!encoding) {
            throw UsageError{command,
                             QStringLiteral("Unknown encoding \"%1\" (utf-8 or windows-1251)")
                                 .arg(parser.value(QStringLiteral("encoding")))};
        }
        options.encoding = *encoding;
    }
    if (parser.isSet(QStringLiteral("columns"))) {
        try {
            options.columns = rolesFromList(parser.value(QStringLiteral("columns")));
        } catch (const platform::Error& error) {
            throw UsageError{command, error.message()};
        }
    }
    options.headerRow = !parser.isSet(QStringLiteral("no-header"));
    return options;
}

void reportImport(const ImportResult& result, const ImportOptions& options) {
    for (const Problem& problem : result.badRows) {
        say(QStringLiteral("%1: %2").arg(problem.place.text(), problem.reason));
    }
    if (result.stopped) {
        say(QStringLiteral("%1: nothing was imported%2")
                .arg(kProgram, options.skipBad
                                   ? QString()
                                   : QStringLiteral(" (--skip-bad takes the good rows)")));
        return;
    }
    for (const Problem& problem : result.mediaFailures) {
        say(QStringLiteral("%1: %2").arg(problem.place.text(), problem.reason));
    }
    const QString verb =
        options.dryRun ? QStringLiteral("would import") : QStringLiteral("imported");
    QString summary = QStringLiteral("%1 %2 films").arg(verb).arg(result.imported);
    if (result.skippedExisting > 0) {
        summary += QStringLiteral(", skipped %1 already there").arg(result.skippedExisting);
    }
    if (!result.badRows.empty()) {
        summary += QStringLiteral(", left out %1 bad rows").arg(result.badRows.size());
    }
    if (options.dryRun) {
        summary += QStringLiteral(", would copy %1 media files").arg(result.media.size());
    } else if (!result.media.empty()) {
        summary += QStringLiteral(", %1 of %2 media files placed")
                       .arg(result.mediaPlaced)
                       .arg(result.media.size());
    }
    print(summary);
}

int runImport(const QStringList& arguments, const QString& language) {
    const QString command = QStringLiteral("import");
    QCommandLineParser parser;
    for (const char* name : {"catalogue", "new", "format", "encoding", "columns"}) {
        parser.addOption(valueOption(QString::fromLatin1(name)));
    }
    for (const char* name : {"no-header", "skip-bad", "dry-run", "skip-existing"}) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    }
    if (!parse(parser, command, arguments, importHelp(language))) {
        return kSuccess;
    }
    if (parser.positionalArguments().isEmpty()) {
        throw UsageError{command, QStringLiteral("No file to import")};
    }
    if (parser.isSet(QStringLiteral("catalogue")) && parser.isSet(QStringLiteral("new"))) {
        throw UsageError{command, QStringLiteral("--catalogue and --new cannot go together")};
    }
    const QString format = parser.value(QStringLiteral("format")).toLower();
    if (!format.isEmpty() && !isKnownSourceFormat(format)) {
        throw UsageError{command, QStringLiteral("Unknown format \"%1\"").arg(format)};
    }
    const TableTextOptions textOptions = tableTextOptions(parser, command);
    std::vector<ImportFile> files;
    for (const QString& path : parser.positionalArguments()) {
        if (!QFileInfo(path).isFile()) {
            throw platform::Error(QStringLiteral("Cannot read \"%1\": no such file").arg(path));
        }
        files.push_back({path, openerFor(path, format, textOptions)});
    }
    ImportOptions options;
    options.skipBad = parser.isSet(QStringLiteral("skip-bad"));
    options.dryRun = parser.isSet(QStringLiteral("dry-run"));
    options.skipExisting = parser.isSet(QStringLiteral("skip-existing"));

    const bool makeNew = parser.isSet(QStringLiteral("new"));
    // A dry run into a new catalogue makes nothing: there are no titles to compare with.
    const bool makeNewNow = makeNew && !options.dryRun;
    const QString folder = makeNewNow ? newCatalogue(parser.value(QStringLiteral("new")))
                           : makeNew
                               ? QFileInfo(parser.value(QStringLiteral("new"))).absoluteFilePath()
                               : existingCatalogue(parser);
    ImportResult result;
    try {
        result = importFilms(folder, files, options);
    } catch (...) {
        if (makeNewNow) {
            removeNewCatalogue(folder);
        }
        throw;
    }
    if (makeNewNow && result.stopped) {
        removeNewCatalogue(folder);
    }
    reportImport(result, options);
    const bool failed = result.stopped || !result.mediaFailures.empty() ||
                        (!result.badRows.empty() && !options.skipBad);
    return failed ? kFailure : kSuccess;
}

// A web site: --format html, or a folder named with a trailing slash or ending in ".html".
bool isSiteTarget(const QString& path, const QString& format) {
    if (!format.isEmpty()) {
        return format == QLatin1String("html");
    }
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()) ||
           QFileInfo(path).suffix().toLower() == QLatin1String("html");
}

int runSiteExport(const QCommandLineParser& parser, const QString& path) {
    site::SiteOptions options;
    options.genre = parser.value(QStringLiteral("genre"));
    options.title = parser.value(QStringLiteral("title"));
    const site::SiteReport report = site::exportSite(existingCatalogue(parser), path, options);
    for (const site::PictureProblem& problem : report.unreadablePictures) {
        say(QStringLiteral("%1: picture left out: %2").arg(problem.file, problem.reason));
    }
    print(QStringLiteral("exported %1 films to %2 (pictures: %3 converted, %4 unchanged, %5 "
                         "unreadable)")
              .arg(report.films)
              .arg(path)
              .arg(report.picturesConverted)
              .arg(report.picturesReused)
              .arg(report.unreadablePictures.size()));
    // The site is there, but not all of it: a script must not take it for a full success.
    return report.unreadablePictures.isEmpty() ? kSuccess : kFailure;
}

int runExport(const QStringList& arguments, const QString& language) {
    const QString command = QStringLiteral("export");
    QCommandLineParser parser;
    for (const char* name : {"catalogue", "format", "genre", "title"}) {
        parser.addOption(valueOption(QString::fromLatin1(name)));
    }
    if (!parse(parser, command, arguments, exportHelp(language))) {
        return kSuccess;
    }
    if (parser.positionalArguments().size() != 1) {
        throw UsageError{command, QStringLiteral("Give one file to write")};
    }
    const QString path = parser.positionalArguments().constFirst();
    QString format = parser.value(QStringLiteral("format")).toLower();
    if (isSiteTarget(path, format)) {
        return runSiteExport(parser, path);
    }
    if (parser.isSet(QStringLiteral("title"))) {
        throw UsageError{command, QStringLiteral("--title is for a web page (--format html)")};
    }
    if (format.isEmpty()) {
        format = QFileInfo(path).suffix().toLower();
    }
    ExportFormat exportFormat = ExportFormat::Csv;
    if (format == QLatin1String("json")) {
        exportFormat = ExportFormat::Json;
    } else if (format == QLatin1String("tsv") || format == QLatin1String("tab")) {
        exportFormat = ExportFormat::Tsv;
    } else if (format != QLatin1String("csv")) {
        throw UsageError{
            command, QStringLiteral("Unknown format \"%1\": give --format csv, tsv, json or html")
                         .arg(format)};
    }
    const QString folder = existingCatalogue(parser);
    const std::int64_t count =
        exportFilms(folder, path, exportFormat, parser.value(QStringLiteral("genre")));
    print(QStringLiteral("exported %1 films to %2").arg(count).arg(path));
    return kSuccess;
}

int runCheck(const QStringList& arguments, const QString& language) {
    const QString command = QStringLiteral("check");
    QCommandLineParser parser;
    parser.addOption(valueOption(QStringLiteral("catalogue")));
    parser.addOption(QCommandLineOption(QStringLiteral("fix-keys")));
    if (!parse(parser, command, arguments, checkHelp(language))) {
        return kSuccess;
    }
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError{
            command,
            QStringLiteral("Unexpected \"%1\"").arg(parser.positionalArguments().constFirst())};
    }
    const QString folder = existingCatalogue(parser);
    const CheckResult result = checkCatalogue(folder, parser.isSet(QStringLiteral("fix-keys")));
    if (result.keysFixed > 0) {
        print(QStringLiteral("rewrote %1 index keys").arg(result.keysFixed));
    }
    const QStringList problems = result.lines();
    for (const QString& line : problems) {
        print(line);
    }
    if (!problems.isEmpty()) {
        say(QStringLiteral("%1: %2 problems found in %3")
                .arg(kProgram)
                .arg(problems.size())
                .arg(folder));
        return kFailure;
    }
    print(QStringLiteral("all well: %1").arg(folder));
    return kSuccess;
}

} // namespace

int runCatalogueTool(const QStringList& arguments) {
    const QString language = platform::messageLanguage();
    const QString command = arguments.value(1);
    QStringList rest = arguments.mid(1);
    if (!rest.isEmpty()) {
        rest[0] = kProgram + QLatin1Char(' ') + command;
    }
    try {
        if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
            platform::writeToStandardOutput(programHelp(language).toUtf8());
            return kSuccess;
        }
        if (command == QLatin1String("import")) {
            return runImport(rest, language);
        }
        if (command == QLatin1String("export")) {
            return runExport(rest, language);
        }
        if (command == QLatin1String("check")) {
            return runCheck(rest, language);
        }
        throw UsageError{QString(), command.isEmpty()
                                        ? QStringLiteral("No command given")
                                        : QStringLiteral("Unknown command \"%1\"").arg(command)};
    } catch (const UsageError& error) {
        const QString where =
            error.command.isEmpty() ? kProgram : kProgram + QLatin1Char(' ') + error.command;
        say(QStringLiteral("%1: %2").arg(where, error.message));
        say(QStringLiteral("Try \"%1 --help\".").arg(where));
        return kUsageError;
    } catch (const platform::Error& error) {
        say(QStringLiteral("%1: %2").arg(kProgram, error.message()));
        return kFailure;
    }
}
