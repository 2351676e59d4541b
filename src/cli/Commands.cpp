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

const QString kProgram = QStringLiteral("cinodex-catalogue");
using films::kTableFileName;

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
            films::chooseDataRoot();
        } catch (const platform::Error& error) {
            say(QStringLiteral("%1: %2").arg(kProgram, error.message()));
        }
        folder = films::catalogueFolderIn(platform::dataRoot());
    }
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(films::tableFileOf(folder)).isFile()) {
        throw platform::Error(language::pick(QStringLiteral("No catalogue in %1 (no %2 there)"),
                                             QStringLiteral("В %1 нет каталога (нет %2)"))
                                  .arg(folder, kTableFileName));
    }
    return folder;
}

// An export reads a catalogue of an older version as it is and never writes it: its films come
// out in the order they were written with, and the user learns how to bring it up to date.
void noteWhenOlder(const QString& catalogueFolder) {
    if (db::TableReader(catalogueFolder, films::kTableName).version().needsUpgrade()) {
        say(QStringLiteral("%1: %2").arg(
            kProgram,
            language::pick(QStringLiteral("the catalogue was made by an older version; its films "
                                          "were exported in the order it was written with (the "
                                          "program brings the order up to date when it opens "
                                          "the catalogue, or check --fix-keys)"),
                           QStringLiteral("каталог сделан прежней версией; фильмы экспортированы "
                                          "в прежнем порядке (порядок обновится, когда каталог "
                                          "откроет программа или check --fix-keys)"))));
    }
}

QString newCatalogue(const QString& given) {
    const QString folder = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    if (QFileInfo::exists(films::tableFileOf(folder))) {
        throw platform::Error(
            language::pick(
                QStringLiteral("%1 holds a catalogue already; import into it with --catalogue"),
                QStringLiteral("В %1 уже есть каталог; импортируйте в него с --catalogue"))
                .arg(folder));
    }
    if (!QDir().mkpath(films::mediaFolderOf(folder))) {
        throw platform::Error(language::pick(QStringLiteral("Cannot make the folder %1"),
                                             QStringLiteral("Не удаётся создать папку %1"))
                                  .arg(folder));
    }
    db::createTable(folder, films::tableDefinition());
    return folder;
}

// Takes a new catalogue away again when its import wrote nothing.
void removeNewCatalogue(const QString& folder) {
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(films::tableFileOf(folder) + suffix);
    }
    QDir(folder).rmdir(films::kMediaFolderName);
    QDir().rmdir(folder);
}

QString countFilms(std::int64_t n) {
    return language::count(n, QStringLiteral("film"), QStringLiteral("films"),
                           QStringLiteral("фильм"), QStringLiteral("фильма"),
                           QStringLiteral("фильмов"));
}

const QString kStandardStream = QStringLiteral("-");

QString standardInputName() {
    return language::pick(QStringLiteral("standard input"), QStringLiteral("стандартный ввод"));
}

const Format& formatOption(const QCommandLineParser& parser, const QString& command, bool written) {
    const QString name = parser.value(QStringLiteral("format"));
    const Format* format = formatNamed(name);
    if (!format || !(written ? format->isWritten() : bool(format->reader))) {
        throw UsageError{command, language::pick(QStringLiteral("Unknown format \"%1\": give "
                                                                "--format %2"),
                                                 QStringLiteral("Неизвестный формат «%1»: "
                                                                "укажите --format %2"))
                                      .arg(name, formatNames(written))};
    }
    return *format;
}

TableTextOptions tableTextOptions(const QCommandLineParser& parser, const QString& command) {
    TableTextOptions options;
    if (parser.isSet(QStringLiteral("encoding"))) {
        const std::optional<Encoding> encoding =
            encodingNamed(parser.value(QStringLiteral("encoding")));
        if (!encoding) {
            throw UsageError{command,
                             language::pick(QStringLiteral("Unknown encoding \"%1\" (%2)"),
                                            QStringLiteral("Неизвестная кодировка «%1» (%2)"))
                                 .arg(parser.value(QStringLiteral("encoding")), encodingChoices())};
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
        counts << language::pick(QStringLiteral("%1 more values of other kinds"),
                                 QStringLiteral("ещё значений других видов: %1"))
                      .arg(result.uncountedExtras);
    }
    if (options.keepExtra) {
        say(language::pick(QStringLiteral("%1: kept in the description: %2"),
                           QStringLiteral("%1: добавлено к описанию: %2"))
                .arg(kProgram, counts.join(QStringLiteral(", "))));
        return;
    }
    say(language::pick(QStringLiteral("%1: not imported: %2 (--keep-extra adds them to the "
                                      "description)"),
                       QStringLiteral("%1: не импортировано: %2 (--keep-extra добавит их к "
                                      "описанию)"))
            .arg(kProgram, counts.join(QStringLiteral(", "))));
}

void reportImport(const ImportResult& result, const ImportOptions& options) {
    for (const Problem& problem : result.badRows) {
        say(QStringLiteral("%1: %2").arg(problem.place.text(), problem.reason));
    }
    if (result.stopped) {
        say(QStringLiteral("%1: %2").arg(
            kProgram,
            options.skipBad
                ? language::pick(QStringLiteral("nothing was imported"),
                                 QStringLiteral("ничего не импортировано"))
                : language::pick(QStringLiteral("nothing was imported (--skip-bad takes the "
                                                "good rows)"),
                                 QStringLiteral("ничего не импортировано (--skip-bad примет "
                                                "хорошие строки)"))));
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
    QString summary = options.dryRun ? language::pick(QStringLiteral("would import %1"),
                                                      QStringLiteral("будет импортировано: %1"))
                                           .arg(countFilms(result.imported))
                                     : language::pick(QStringLiteral("imported %1"),
                                                      QStringLiteral("импортировано: %1"))
                                           .arg(countFilms(result.imported));
    if (result.skippedExisting > 0) {
        summary += language::pick(QStringLiteral(", skipped %1 already there"),
                                  QStringLiteral(", пропущено уже имеющихся: %1"))
                       .arg(result.skippedExisting);
    }
    if (!result.repeats.empty()) {
        summary += language::pick(QStringLiteral(", left out %1 repeated"),
                                  QStringLiteral(", пропущено повторов: %1"))
                       .arg(result.repeats.size());
    }
    if (!result.badRows.empty()) {
        summary += language::pick(QStringLiteral(", left out %1"),
                                  QStringLiteral(", пропущено плохих строк: %1"))
                       .arg(language::russian()
                                ? QString::number(result.badRows.size())
                                : language::count(static_cast<std::int64_t>(result.badRows.size()),
                                                  QStringLiteral("bad row"),
                                                  QStringLiteral("bad rows"), {}, {}, {}));
    }
    const auto mediaTotal =
        result.mediaPlaced + static_cast<std::int64_t>(result.mediaFailures.size());
    if (options.dryRun) {
        summary += language::pick(QStringLiteral(", would copy %1 media files"),
                                  QStringLiteral(", будет скопировано файлов медиа: %1"))
                       .arg(result.media.size());
    } else if (mediaTotal > 0) {
        summary += language::pick(QStringLiteral(", %1 of %2 media files placed"),
                                  QStringLiteral(", размещено файлов медиа: %1 из %2"))
                       .arg(result.mediaPlaced)
                       .arg(mediaTotal);
    }
    if (!options.dryRun && !result.written) {
        summary += language::pick(QStringLiteral("; the catalogue was not changed"),
                                  QStringLiteral("; каталог не изменён"));
    }
    print(summary);
}

// Standard input, copied into a temporary file: its format and encoding are told from all of
// it before it is read, as a file's are.
std::unique_ptr<QTemporaryFile> standardInputCopy() {
    auto copy = std::make_unique<QTemporaryFile>();
    QFile input;
    if (!copy->open() || !input.open(stdin, QIODevice::ReadOnly)) {
        throw platform::Error(language::pick(QStringLiteral("Cannot read standard input: %1"),
                                             QStringLiteral("Не удаётся прочитать стандартный "
                                                            "ввод: %1"))
                                  .arg(copy->errorString()));
    }
    constexpr qint64 kChunk = 1 << 20;
    for (QByteArray chunk = input.read(kChunk); !chunk.isEmpty(); chunk = input.read(kChunk)) {
        if (copy->write(chunk) != chunk.size()) {
            throw platform::Error(
                language::pick(QStringLiteral("Cannot keep standard input: %1"),
                               QStringLiteral("Не удаётся сохранить стандартный ввод: %1"))
                    .arg(copy->errorString()));
        }
    }
    copy->flush();
    return copy;
}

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
        throw UsageError{command, language::pick(QStringLiteral("No file to import"),
                                                 QStringLiteral("Не указан файл для импорта"))};
    }
    if (parser.isSet(QStringLiteral("catalogue")) && parser.isSet(QStringLiteral("new"))) {
        throw UsageError{command, language::pick(QStringLiteral("--catalogue and --new cannot "
                                                                "go together"),
                                                 QStringLiteral("--catalogue и --new нельзя "
                                                                "указать вместе"))};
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
        if (argument == kStandardStream) {
            if (standardInput) {
                throw UsageError{command,
                                 language::pick(QStringLiteral("Standard input (-) given twice"),
                                                QStringLiteral("Стандартный ввод (-) указан "
                                                               "дважды"))};
            }
            standardInput = standardInputCopy();
            path = standardInput->fileName();
            name = standardInputName();
            folder = QDir::currentPath();
        } else if (!QFileInfo(path).isFile()) {
            throw platform::Error(language::pick(QStringLiteral("Cannot read \"%1\": no such file"),
                                                 QStringLiteral("Не удаётся прочитать «%1»: "
                                                                "нет такого файла"))
                                      .arg(path));
        }
        const Format& format = given ? *given : formatOfSource(path);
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

    const bool makeNew = parser.isSet(QStringLiteral("new"));
    const QString newFolder = parser.value(QStringLiteral("new"));
    // A dry run into a new catalogue reads into a temporary one, taken away at the end.
    std::unique_ptr<QTemporaryDir> dryRunFolder;
    QString folder;
    if (makeNew && options.dryRun) {
        dryRunFolder = std::make_unique<QTemporaryDir>();
        folder = newCatalogue(dryRunFolder->filePath(QStringLiteral("new")));
    } else {
        folder = makeNew ? newCatalogue(newFolder) : existingCatalogue(parser);
    }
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
    const bool failed = result.stopped || !result.mediaFailures.empty() ||
                        (!result.badRows.empty() && !options.skipBad);
    return failed ? kFailure : kSuccess;
}

int runSiteExport(const QCommandLineParser& parser, const QString& path) {
    site::SiteOptions options;
    options.genre = parser.value(QStringLiteral("genre"));
    options.title = parser.value(QStringLiteral("title"));
    const QString folder = existingCatalogue(parser);
    const CatalogueProtection protection(folder);
    const site::SiteReport report = site::exportSite(folder, path, options);
    noteWhenOlder(folder);
    for (const site::PictureProblem& problem : report.unreadablePictures) {
        say(language::pick(QStringLiteral("%1: picture left out: %2"),
                           QStringLiteral("%1: картинка не вошла: %2"))
                .arg(problem.file, problem.reason));
    }
    print(language::pick(QStringLiteral("exported %1 to %2 (pictures: %3 converted, %4 "
                                        "unchanged, %5 unreadable)"),
                         QStringLiteral("экспортировано: %1 в %2 (картинки: преобразовано %3, "
                                        "без изменений %4, не читаются %5)"))
              .arg(countFilms(report.films), path)
              .arg(report.picturesConverted)
              .arg(report.picturesReused)
              .arg(report.unreadablePictures.size()));
    // The site is there, but not all of it: a script must not take it for a full success.
    return report.unreadablePictures.isEmpty() ? kSuccess : kFailure;
}

// Where an export goes: a file written whole, or standard output.
std::int64_t exportTo(const QString& folder, const QString& target, const Format& format,
                      const QString& genre, const WriteOptions& options) {
    if (target == kStandardStream) {
        QFile output;
        if (!output.open(stdout, QIODevice::WriteOnly)) {
            throw platform::Error(output.errorString());
        }
        const std::int64_t count = exportFilms(folder, output, format, genre, QString(), &options);
        if (!output.flush()) {
            throw platform::Error(
                language::pick(QStringLiteral("Cannot write standard output: %1"),
                               QStringLiteral("Не удаётся записать в стандартный вывод: %1"))
                    .arg(output.errorString()));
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
        throw UsageError{command, language::pick(QStringLiteral("Give one file to write"),
                                                 QStringLiteral("Укажите один файл для "
                                                                "записи"))};
    }
    const QString path = parser.positionalArguments().constFirst();
    const Format* format = nullptr;
    if (parser.isSet(QStringLiteral("format"))) {
        format = &formatOption(parser, command, true);
    } else if (path == kStandardStream) {
        throw UsageError{command,
                         language::pick(QStringLiteral("Give --format %1 for standard output"),
                                        QStringLiteral("Для стандартного вывода укажите "
                                                       "--format %1"))
                             .arg(formatNames(true))};
    } else {
        format = formatOfTarget(path);
        if (!format) {
            throw UsageError{
                command,
                language::pick(QStringLiteral("Unknown format \"%1\": give --format %2"),
                               QStringLiteral("Неизвестный формат «%1»: укажите --format %2"))
                    .arg(QFileInfo(path).suffix(), formatNames(true))};
        }
    }
    if (format->writesFolder) {
        if (path == kStandardStream) {
            throw UsageError{command, language::pick(QStringLiteral("A web page is a folder: give "
                                                                    "its name"),
                                                     QStringLiteral("Веб-страница - это папка: "
                                                                    "укажите её имя"))};
        }
        return runSiteExport(parser, path);
    }
    if (parser.isSet(QStringLiteral("title"))) {
        throw UsageError{command, QStringLiteral("--title is for a web page (--format html)")};
    }
    const QString folder = existingCatalogue(parser);
    WriteOptions writeOptions;
    writeOptions.rawCells = parser.isSet(QStringLiteral("raw"));
    const std::int64_t count =
        exportTo(folder, path, *format, parser.value(QStringLiteral("genre")), writeOptions);
    noteWhenOlder(folder);
    // The films themselves go to standard output: the report then goes to standard error.
    const QString report =
        language::pick(QStringLiteral("exported %1 to %2"),
                       QStringLiteral("экспортировано: %1 в %2"))
            .arg(countFilms(count), path == kStandardStream
                                        ? language::pick(QStringLiteral("standard output"),
                                                         QStringLiteral("стандартный вывод"))
                                        : path);
    if (path == kStandardStream) {
        say(report);
    } else {
        print(report);
    }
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
        throw UsageError{command, language::pick(QStringLiteral("Unexpected \"%1\""),
                                                 QStringLiteral("Лишний аргумент «%1»"))
                                      .arg(parser.positionalArguments().constFirst())};
    }
    const QString folder = existingCatalogue(parser);
    const CheckResult result = checkCatalogue(folder, parser.isSet(QStringLiteral("fix-keys")));
    if (!result.versionNote.isEmpty()) {
        say(QStringLiteral("%1: %2").arg(kProgram, result.versionNote));
    }
    if (result.keysFixed > 0) {
        print(language::pick(QStringLiteral("rewrote %1"), QStringLiteral("переписано: %1"))
                  .arg(language::count(result.keysFixed, QStringLiteral("index key"),
                                       QStringLiteral("index keys"), QStringLiteral("ключ индекса"),
                                       QStringLiteral("ключа индекса"),
                                       QStringLiteral("ключей индекса"))));
    }
    const QStringList problems = result.lines();
    for (const QString& line : problems) {
        print(line);
    }
    if (!problems.isEmpty()) {
        const auto count = static_cast<std::int64_t>(problems.size());
        say(QStringLiteral("%1: %2").arg(
            kProgram,
            language::pick(QStringLiteral("%1 found in %2"), QStringLiteral("в %2 найдено: %1"))
                .arg(language::count(count, QStringLiteral("problem"), QStringLiteral("problems"),
                                     QStringLiteral("проблема"), QStringLiteral("проблемы"),
                                     QStringLiteral("проблем")),
                     folder)));
        return kFailure;
    }
    print(language::pick(QStringLiteral("all well: %1"), QStringLiteral("всё в порядке: %1"))
              .arg(folder));
    return kSuccess;
}

} // namespace

int runCatalogueTool(const QStringList& arguments) {
    const QString language = platform::messageLanguage();
    language::choose(language);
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
        throw UsageError{QString(), command.isEmpty()
                                        ? language::pick(QStringLiteral("No command given"),
                                                         QStringLiteral("Не указана команда"))
                                        : language::pick(QStringLiteral("Unknown command \"%1\""),
                                                         QStringLiteral("Неизвестная команда «%1»"))
                                              .arg(command)};
    } catch (const UsageError& error) {
        const QString where =
            error.command.isEmpty() ? kProgram : kProgram + QLatin1Char(' ') + error.command;
        say(QStringLiteral("%1: %2").arg(where, error.message));
        say(language::pick(QStringLiteral("Try \"%1 --help\"."),
                           QStringLiteral("Справка: «%1 --help»."))
                .arg(where));
        return kUsageError;
    } catch (const platform::Error& error) {
        say(QStringLiteral("%1: %2").arg(kProgram, error.message()));
        return kFailure;
    } catch (const std::bad_alloc&) {
        say(language::pick(QStringLiteral("%1: not enough memory; nothing more was written"),
                           QStringLiteral("%1: не хватает памяти; больше ничего не записано"))
                .arg(kProgram));
        return kFailure;
    }
}
