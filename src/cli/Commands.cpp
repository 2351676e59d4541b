/*
 * Runs the catalogue companion's command line. runCatalogueTool chooses the message language,
 * dispatches on the first argument to import, export or check, and turns their exceptions into
 * exit codes: a UsageError gives kUsageError with a pointer to the help, while platform::Error and
 * running out of memory give kFailure. Each command builds its own QCommandLineParser, answers
 * --help through parse, finds or creates the catalogue folder and hands the work to the importer,
 * the exporter, the site export or the checker before printing its report. Reports go to standard
 * output and diagnostics to standard error, except when the films themselves are written to
 * standard output.
 */
#include "cli/Commands.h"

#include "cli/Checker.h"
#include "cli/Exporter.h"
#include "cli/HelpTexts.h"
#include "cli/Importer.h"
#include "cli/site/SiteExport.h"
#include "films/CatalogueLayout.h"
#include "films/FilmsTable.h"
#include "formats/Formats.h"
#include "formats/TableText.h"
#include "messages/Catalogue.h"
#include "messages/Language.h"
#include "platform/console/Terminal.h"
#include "platform/core/DataRoot.h"
#include "platform/core/Error.h"
#include "platform/engine/Schema.h"
#include "platform/engine/TableReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <new>

namespace {

// Prefix of every diagnostic line and the name printed by --version.
const QString kProgram = QStringLiteral("cinodex-catalogue");
using films::kTableFileName;

// A wrong command line: reported with a pointer to the help, exit code 2.
struct UsageError {
    // Empty when no command is known yet; the error is then reported under the program's name
    // alone.
    QString command;
    QString message;
};

// Every line the companion prints may carry a reason from the platform layer or the system,
// which speak English: passedThrough gives those their Russian form in a Russian run.
void say(const QString& text) {
    platform::writeToStandardError((msg::passedThrough(text) + QLatin1Char('\n')).toUtf8());
}

// Standard output carries the results a script reads; diagnostics go through say.
void print(const QString& text) {
    platform::writeToStandardOutput((msg::passedThrough(text) + QLatin1Char('\n')).toUtf8());
}

// Parses a command's options; --help prints the help and gives false.
bool parse(QCommandLineParser& parser, const QString& command, const QStringList& arguments,
           const QString& help) {
    // Added here for every command so each answers -h and --help alike. A parse error becomes a
    // UsageError under the command's name.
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

// An option that takes a value and has no description of its own; the words shown for --help come
// from the command's help text.
QCommandLineOption valueOption(const QString& name) {
    return QCommandLineOption(name, QString(), QStringLiteral("value"));
}

// The folder holding the catalogue's table: --catalogue, or "base" under the data root that
// cinodex would choose (the companion lives in the same folder as cinodex, so it makes the
// same choice).
QString existingCatalogue(const QCommandLineParser& parser) {
    QString folder = parser.value(QStringLiteral("catalogue"));
    if (folder.isEmpty()) {
        // A failure to choose the data root is only reported. The default folder under whatever
        // dataRoot() then gives is still tried, and a missing table there raises the error that
        // ends the run.
        try {
            films::chooseDataRoot();
        } catch (const platform::Error& error) {
            say(QStringLiteral("%1: %2").arg(kProgram, error.message()));
        }
        folder = films::catalogueFolderIn(platform::dataRoot());
    }
    // Made absolute and cleaned, so messages and later paths name the same folder however it was
    // given. A folder without the table file is refused.
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(films::tableFileOf(folder)).isFile()) {
        throw platform::Error(msg::text<msg::Id::NoCatalogueIn>(folder, kTableFileName));
    }
    return folder;
}

// An export reads a catalogue of an older version as it is and never writes it: its films come
// out in the order they were written with, and the user learns how to bring it up to date.
void noteWhenOlder(const QString& catalogueFolder) {
    if (db::TableReader(catalogueFolder, films::kTableName).version().needsUpgrade()) {
        say(QStringLiteral("%1: %2").arg(kProgram, msg::text<msg::Id::ExportedInOlderOrder>()));
    }
}

// Refuses a folder that already holds the table, makes the folder and its media folder with one
// mkpath, then creates the empty table.
QString newCatalogue(const QString& given) {
    const QString folder = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    if (QFileInfo::exists(films::tableFileOf(folder))) {
        throw platform::Error(msg::text<msg::Id::CatalogueAlreadyThere>(folder));
    }
    if (!QDir().mkpath(films::mediaFolderOf(folder))) {
        throw platform::Error(msg::text<msg::Id::CannotMakeFolder>(folder));
    }
    db::createTable(folder, films::tableDefinition());
    return folder;
}

// Takes a new catalogue away again when its import wrote nothing.
void removeNewCatalogue(const QString& folder) {
    // Removes the table file with its -wal and -shm companions. rmdir removes only empty folders,
    // so anything else the user put in the folder stays.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(films::tableFileOf(folder) + suffix);
    }
    QDir(folder).rmdir(films::kMediaFolderName);
    QDir().rmdir(folder);
}

// The film count in the run's language, used by every summary.
QString countFilms(std::int64_t n) {
    return msg::count<msg::Id::Films>(n);
}

// A positional "-" means standard input for import and standard output for export.
const QString kStandardStream = QStringLiteral("-");

QString standardInputName() {
    return msg::text<msg::Id::StandardInput>();
}

// The named format must exist and, for export, be written, or for import, have a reader; otherwise
// the usage error lists the formats for that direction.
const Format& formatOption(const QCommandLineParser& parser, const QString& command, bool written) {
    const QString name = parser.value(QStringLiteral("format"));
    const Format* format = formatNamed(name);
    if (!format || !(written ? format->isWritten() : bool(format->reader))) {
        throw UsageError{command,
                         msg::text<msg::Id::UnknownFormatGiveFormat>(name, formatNames(written))};
    }
    return *format;
}

// Only the options given override the defaults, except headerRow, which is on unless --no-header
// is given. A bad column list from rolesFromList becomes a usage error, so the user is pointed to
// the help.
TableTextOptions tableTextOptions(const QCommandLineParser& parser, const QString& command) {
    TableTextOptions options;
    if (parser.isSet(QStringLiteral("encoding"))) {
        const std::optional<Encoding> encoding =
            encodingNamed(parser.value(QStringLiteral("encoding")));
        if (!encoding) {
            throw UsageError{command,
                             msg::text<msg::Id::UnknownEncoding>(
                                 parser.value(QStringLiteral("encoding")), encodingChoices())};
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
    options.rawCells = parser.isSet(QStringLiteral("raw"));
    return options;
}

// Summarises values of kinds the catalogue has no field for: each kind with its film count, the
// label in Russian in a Russian run, plus one entry for kinds not listed one by one. --keep-extra
// decides whether the line says they were kept in the description or left out.
void reportExtras(const ImportResult& result, const ImportOptions& options) {
    if (result.extras.empty()) {
        return;
    }
    QStringList counts;
    for (const ExtraCount& extra : result.extras) {
        counts << QStringLiteral("%1 (%2)").arg(
            language::russian() ? extraLabel(extra.name) : extra.name, countFilms(extra.films));
    }
    if (result.uncountedExtras > 0) {
        counts << msg::text<msg::Id::MoreValuesOfOtherKinds>(result.uncountedExtras);
    }
    if (options.keepExtra) {
        say(msg::text<msg::Id::KeptInTheDescription>(kProgram, counts.join(QStringLiteral(", "))));
        return;
    }
    say(msg::text<msg::Id::NotImportedExtras>(kProgram, counts.join(QStringLiteral(", "))));
}

// Bad rows come first. A stopped import reports only them and that nothing was imported, with a
// different message when --skip-bad was not given. Otherwise the upgrade note, repeats, media
// failures and extras follow, and then one summary line on standard output built from the counts.
void reportImport(const ImportResult& result, const ImportOptions& options) {
    for (const Problem& problem : result.badRows) {
        say(QStringLiteral("%1: %2").arg(problem.place.text(), problem.reason));
    }
    if (result.stopped) {
        say(QStringLiteral("%1: %2").arg(
            kProgram, options.skipBad ? msg::text<msg::Id::NothingWasImported>()
                                      : msg::text<msg::Id::NothingWasImportedSkipBad>()));
        return;
    }
    if (!result.upgradeNote.isEmpty()) {
        say(QStringLiteral("%1: %2").arg(kProgram, result.upgradeNote));
    }
    for (const Problem& problem : result.repeats) {
        say(QStringLiteral("%1: %2").arg(problem.place.text(), problem.reason));
    }
    for (const Problem& problem : result.mediaFailures) {
        say(QStringLiteral("%1: %2").arg(problem.place.text(), problem.reason));
    }
    reportExtras(result, options);
    QString summary = options.dryRun ? msg::text<msg::Id::WouldImport>(countFilms(result.imported))
                                     : msg::text<msg::Id::Imported>(countFilms(result.imported));
    if (result.skippedExisting > 0) {
        summary += msg::text<msg::Id::SkippedAlreadyThere>(result.skippedExisting);
    }
    if (!result.repeats.empty()) {
        summary += msg::text<msg::Id::LeftOutRepeated>(result.repeats.size());
    }
    if (!result.badRows.empty()) {
        summary +=
            msg::count<msg::Id::LeftOutBadRows>(static_cast<std::int64_t>(result.badRows.size()));
    }
    // Placed and failed media together give the total tried, so the summary reads as placed out of
    // tried. A dry run reports instead how many files it would copy, and a run that copied none
    // says nothing of media.
    const auto mediaTotal =
        result.mediaPlaced + static_cast<std::int64_t>(result.mediaFailures.size());
    if (options.dryRun) {
        summary += msg::text<msg::Id::WouldCopyMediaFiles>(result.media.size());
    } else if (mediaTotal > 0) {
        summary += msg::text<msg::Id::MediaFilesPlaced>(result.mediaPlaced, mediaTotal);
    }
    if (!options.dryRun && !result.written) {
        summary += msg::text<msg::Id::TheCatalogueWasNotChanged>();
    }
    print(summary);
}

// Standard input, copied into a temporary file: its format and encoding are told from all of
// it before it is read, as a file's are.
std::unique_ptr<QTemporaryFile> standardInputCopy() {
    // Read in chunks of 1 << 20 = 1,048,576 bytes until a read comes back empty. The copy stays
    // open, and as a QTemporaryFile it is removed when the returned pointer is destroyed.
    auto copy = std::make_unique<QTemporaryFile>();
    QFile input;
    if (!copy->open() || !input.open(stdin, QIODevice::ReadOnly)) {
        throw platform::Error(msg::text<msg::Id::CannotReadStandardInput>(copy->errorString()));
    }
    constexpr qint64 kChunk = 1 << 20;
    for (QByteArray chunk = input.read(kChunk); !chunk.isEmpty(); chunk = input.read(kChunk)) {
        if (copy->write(chunk) != chunk.size()) {
            throw platform::Error(msg::text<msg::Id::CannotKeepStandardInput>(copy->errorString()));
        }
    }
    // Flushed so that a reader opening the copy by name sees all of it.
    copy->flush();
    return copy;
}

// The whole command line is checked before any catalogue is touched: files to import, --catalogue
// and --new not together, the format, the text options. Each file gets a closure that importFilms
// calls later to read it.
int runImport(const QStringList& arguments, const QString& language) {
    const QString command = QStringLiteral("import");
    QCommandLineParser parser;
    for (const char* name : {"catalogue", "new", "format", "encoding", "columns"}) {
        parser.addOption(valueOption(QString::fromLatin1(name)));
    }
    for (const char* name : {"no-header", "skip-bad", "dry-run", "skip-existing", "first-genre",
                             "keep-extra", "raw"}) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    }
    if (!parse(parser, command, arguments, importHelp(language))) {
        return kSuccess;
    }
    if (parser.positionalArguments().isEmpty()) {
        throw UsageError{command, msg::text<msg::Id::NoFileToImport>()};
    }
    if (parser.isSet(QStringLiteral("catalogue")) && parser.isSet(QStringLiteral("new"))) {
        throw UsageError{command, msg::text<msg::Id::CatalogueWithNew>()};
    }
    const Format* given =
        parser.isSet(QStringLiteral("format")) ? &formatOption(parser, command, false) : nullptr;
    ReadOptions readOptions;
    readOptions.text = tableTextOptions(parser, command);
    readOptions.formatGiven = given != nullptr;
    readOptions.keepExtra = parser.isSet(QStringLiteral("keep-extra"));
    readOptions.firstGenre = parser.isSet(QStringLiteral("first-genre"));
    std::vector<ImportFile> files;
    std::unique_ptr<QTemporaryFile> standardInput;
    for (const QString& argument : parser.positionalArguments()) {
        QString path = argument;
        QString name = argument;
        QString folder = QFileInfo(argument).absolutePath();
        // Standard input can be read only once, so "-" is accepted once. It is copied into a file
        // first, reported by a name of its own, and the current folder stands as its folder.
        if (argument == kStandardStream) {
            if (standardInput) {
                throw UsageError{command, msg::text<msg::Id::StandardInputGivenTwice>()};
            }
            standardInput = standardInputCopy();
            path = standardInput->fileName();
            name = standardInputName();
            folder = QDir::currentPath();
        } else if (!QFileInfo(path).isFile()) {
            throw platform::Error(msg::text<msg::Id::CannotReadNoSuchFile>(path));
        }
        // Without --format, each file's format is told from the file itself, so one run can import
        // files of different formats.
        const Format& format = given ? *given : formatOfSource(path);
        // Reading is deferred: the closure runs inside importFilms, with the path, the shown name
        // and the read options captured by value.
        files.push_back({path, folder, [&format, path, name, readOptions] {
                             return format.reader(path, name, readOptions);
                         }});
    }
    ImportOptions options;
    options.skipBad = parser.isSet(QStringLiteral("skip-bad"));
    options.dryRun = parser.isSet(QStringLiteral("dry-run"));
    options.skipExisting = parser.isSet(QStringLiteral("skip-existing"));
    options.firstGenre = parser.isSet(QStringLiteral("first-genre"));
    options.keepExtra = parser.isSet(QStringLiteral("keep-extra"));

    // --new takes a folder as its value; whether it was given at all is kept apart from that
    // value.
    const bool makeNew = parser.isSet(QStringLiteral("new"));
    const QString newFolder = parser.value(QStringLiteral("new"));
    // A dry run into a new catalogue reads into a temporary one, taken away at the end.
    std::unique_ptr<QTemporaryDir> dryRunFolder;
    QString folder;
    // Example: --new /x --dry-run makes the table under a temporary folder's "new" and never
    // creates /x.
    if (makeNew && options.dryRun) {
        dryRunFolder = std::make_unique<QTemporaryDir>();
        folder = newCatalogue(dryRunFolder->filePath(QStringLiteral("new")));
    } else {
        folder = makeNew ? newCatalogue(newFolder) : existingCatalogue(parser);
    }
    // Only a new catalogue made for real is removed on failure or when nothing was written; a dry
    // run's temporary folder goes away with dryRunFolder.
    const bool removeWhenUnwritten = makeNew && !options.dryRun;
    ImportResult result;
    try {
        result = importFilms(folder, files, options);
    } catch (...) {
        if (removeWhenUnwritten) {
            removeNewCatalogue(folder);
        }
        throw;
    }
    // Nothing imported (a file with no rows, every row bad or already there): the new
    // catalogue is taken away again, as it was never made.
    if (removeWhenUnwritten && (result.stopped || !result.written)) {
        removeNewCatalogue(folder);
    }
    reportImport(result, options);
    // The run fails when the import stopped, when any media file failed, or when bad rows were
    // left out without --skip-bad; rows left out under --skip-bad do not fail it.
    const bool failed = result.stopped || !result.mediaFailures.empty() ||
                        (!result.badRows.empty() && !options.skipBad);
    return failed ? kFailure : kSuccess;
}

// The site export: --genre and --title are handed to exportSite, and a CatalogueProtection on the
// folder lives across the export and the report.
int runSiteExport(const QCommandLineParser& parser, const QString& path) {
    site::SiteOptions options;
    options.genre = parser.value(QStringLiteral("genre"));
    options.title = parser.value(QStringLiteral("title"));
    const QString folder = existingCatalogue(parser);
    const CatalogueProtection protection(folder);
    const site::SiteReport report = site::exportSite(folder, path, options);
    noteWhenOlder(folder);
    for (const site::PictureProblem& problem : report.unreadablePictures) {
        say(msg::text<msg::Id::PictureLeftOut>(problem.file, problem.reason));
    }
    print(msg::text<msg::Id::ExportedWithPictures>(countFilms(report.films), path,
                                                   report.picturesConverted, report.picturesReused,
                                                   report.unreadablePictures.size()));
    // The site is there, but not all of it: a script must not take it for a full success.
    return report.unreadablePictures.isEmpty() ? kSuccess : kFailure;
}

// Where an export goes: a file written whole, or standard output.
std::int64_t exportTo(const QString& folder, const QString& target, const Format& format,
                      const QString& genre, const WriteOptions& options) {
    // Standard output takes no CatalogueProtection and is not written as a whole file; it is
    // flushed at the end, and a failed flush is an error. A file goes through writeWholeFile, and
    // exportFilms is given the target's folder, where for standard output it gets an empty one.
    if (target == kStandardStream) {
        QFile output;
        if (!output.open(stdout, QIODevice::WriteOnly)) {
            throw platform::Error(output.errorString());
        }
        const std::int64_t count = exportFilms(folder, output, format, genre, QString(), &options);
        if (!output.flush()) {
            throw platform::Error(
                msg::text<msg::Id::CannotWriteStandardOutput>(output.errorString()));
        }
        return count;
    }
    const CatalogueProtection protection(folder);
    std::int64_t count = 0;
    writeWholeFile(target, [&](QIODevice& output) {
        count =
            exportFilms(folder, output, format, genre, QFileInfo(target).absolutePath(), &options);
    });
    return count;
}

// The format comes from --format, else from the target's suffix; standard output always needs
// --format. A format that writes a folder goes to the site export, the only one that takes
// --title.
int runExport(const QStringList& arguments, const QString& language) {
    const QString command = QStringLiteral("export");
    QCommandLineParser parser;
    for (const char* name : {"catalogue", "format", "genre", "title"}) {
        parser.addOption(valueOption(QString::fromLatin1(name)));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("raw")));
    if (!parse(parser, command, arguments, exportHelp(language))) {
        return kSuccess;
    }
    if (parser.positionalArguments().size() != 1) {
        throw UsageError{command, msg::text<msg::Id::GiveOneFileToWrite>()};
    }
    const QString path = parser.positionalArguments().constFirst();
    const Format* format = nullptr;
    if (parser.isSet(QStringLiteral("format"))) {
        format = &formatOption(parser, command, true);
    } else if (path == kStandardStream) {
        throw UsageError{command,
                         msg::text<msg::Id::GiveFormatForStandardOutput>(formatNames(true))};
    } else {
        format = formatOfTarget(path);
        if (!format) {
            throw UsageError{command, msg::text<msg::Id::UnknownFormatGiveFormat>(
                                          QFileInfo(path).suffix(), formatNames(true))};
        }
    }
    if (format->writesFolder) {
        if (path == kStandardStream) {
            throw UsageError{command, msg::text<msg::Id::WebPageIsAFolder>()};
        }
        return runSiteExport(parser, path);
    }
    if (parser.isSet(QStringLiteral("title"))) {
        throw UsageError{command, msg::text<msg::Id::TitleIsForWebPage>()};
    }
    const QString folder = existingCatalogue(parser);
    WriteOptions writeOptions;
    writeOptions.rawCells = parser.isSet(QStringLiteral("raw"));
    const std::int64_t count =
        exportTo(folder, path, *format, parser.value(QStringLiteral("genre")), writeOptions);
    // Called after the export, so the note about an older catalogue follows the films on standard
    // error.
    noteWhenOlder(folder);
    // The films themselves go to standard output: the report then goes to standard error.
    const QString report = msg::text<msg::Id::ExportedTo>(
        countFilms(count), path == kStandardStream ? msg::text<msg::Id::StandardOutput>() : path);
    if (path == kStandardStream) {
        say(report);
    } else {
        print(report);
    }
    return kSuccess;
}

// check takes no file. Problems are printed one per line on standard output and their count on
// standard error, and any problem gives kFailure. With --fix-keys the number of rewritten keys is
// printed first.
int runCheck(const QStringList& arguments, const QString& language) {
    const QString command = QStringLiteral("check");
    QCommandLineParser parser;
    parser.addOption(valueOption(QStringLiteral("catalogue")));
    parser.addOption(QCommandLineOption(QStringLiteral("fix-keys")));
    if (!parse(parser, command, arguments, checkHelp(language))) {
        return kSuccess;
    }
    if (!parser.positionalArguments().isEmpty()) {
        throw UsageError{command,
                         msg::text<msg::Id::Unexpected>(parser.positionalArguments().constFirst())};
    }
    const QString folder = existingCatalogue(parser);
    const CheckResult result = checkCatalogue(folder, parser.isSet(QStringLiteral("fix-keys")));
    if (!result.versionNote.isEmpty()) {
        say(QStringLiteral("%1: %2").arg(kProgram, result.versionNote));
    }
    if (result.keysFixed > 0) {
        print(msg::count<msg::Id::RewroteIndexKeys>(result.keysFixed));
    }
    const QStringList problems = result.lines();
    for (const QString& line : problems) {
        print(line);
    }
    if (!problems.isEmpty()) {
        const auto count = static_cast<std::int64_t>(problems.size());
        say(QStringLiteral("%1: %2").arg(kProgram,
                                         msg::count<msg::Id::ProblemsFoundIn>(count, folder)));
        return kFailure;
    }
    print(msg::text<msg::Id::AllWell>(folder));
    return kSuccess;
}

} // namespace

// arguments[0] is the program and arguments[1] the command. rest keeps the command line from the
// command on, its first item renamed "<program> <command>", because QCommandLineParser treats the
// first item as the program name and so sees only the options. Example: [prog, export, -f] gives
// rest ["<program> export", -f].
int runCatalogueTool(const QStringList& arguments) {
    const QString language = platform::messageLanguage();
    // Chosen before anything is printed, so every message, usage errors included, is in the run's
    // language.
    language::choose(language);
    const QString command = arguments.value(1);
    QStringList rest = arguments.mid(1);
    if (!rest.isEmpty()) {
        rest[0] = kProgram + QLatin1Char(' ') + command;
    }
    try {
        // Help and version are recognised only as the first argument, before any command.
        if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
            platform::writeToStandardOutput(programHelp(language).toUtf8());
            return kSuccess;
        }
        if (command == QLatin1String("--version")) {
            print(QStringLiteral("%1 %2").arg(kProgram, QStringLiteral(CINODEX_VERSION)));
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
        // No command at all and an unknown one both give a usage error under the program's name
        // alone.
        throw UsageError{QString(), command.isEmpty()
                                        ? msg::text<msg::Id::NoCommandGiven>()
                                        : msg::text<msg::Id::UnknownCommand>(command)};
    } catch (const UsageError& error) {
        // Usage errors name the command as well, as "<program> import: ...", and point to help
        // under the same name.
        const QString where =
            error.command.isEmpty() ? kProgram : kProgram + QLatin1Char(' ') + error.command;
        say(QStringLiteral("%1: %2").arg(where, error.message));
        say(msg::text<msg::Id::TryHelp>(where));
        return kUsageError;
    } catch (const platform::Error& error) {
        say(QStringLiteral("%1: %2").arg(kProgram, error.message()));
        return kFailure;
    } catch (const std::bad_alloc&) {
        say(msg::text<msg::Id::NotEnoughMemory>(kProgram));
        return kFailure;
    }
}
