/*
 * Builds the help texts of the catalogue tool, in English or Russian. Each command has a fixed
 * template holding placeholders: {read} and {written} are filled from the format registry, and
 * {columns} and {headers} from the exported roles. This keeps the help in step with the formats
 * and fields there are. The public functions pick a template by language, then fill its
 * placeholders; the check text has none and is returned as it stands.
 */
#include "cli/HelpTexts.h"

#include "formats/Columns.h"
#include "formats/Formats.h"

namespace {

// Only the exact string "ru" selects Russian. "ru_RU", an empty string or any other language gives
// the English text.
bool russian(const QString& language) {
    return language == QLatin1String("ru");
}

// Holds {read} and {written}, so it must pass through withFormats (as programHelp does), or the
// braces would be printed as they are.
QString programText(const QString& language) {
    if (russian(language)) {
        return QStringLiteral(
            "Использование: cinodex-catalogue КОМАНДА [ПАРАМЕТРЫ]\n"
            "\n"
            "Импорт, экспорт и проверка каталога фильмов Cinodex.\n"
            "\n"
            "Команды:\n"
            "  import ФАЙЛ...   добавить фильмы из файлов: {read}\n"
            "  export ФАЙЛ      записать фильмы в файл или веб-страницу: {written}\n"
            "  check            проверить файл каталога, ключи индекса и папку картинок\n"
            "\n"
            "Каталог: по умолчанию тот, что открыла бы программа cinodex; --catalogue ПАПКА\n"
            "указывает папку с Films.db, --new ПАПКА (только import) создаёт новый каталог.\n"
            "\n"
            "Справка по команде: cinodex-catalogue КОМАНДА --help; версия: --version\n"
            "Коды выхода: 0 - успех, 1 - ошибка или найдены проблемы, 2 - неверный вызов.\n");
    }
    // The English text mirrors the Russian one line for line; a command or option changed in one
    // must be changed in the other.
    return QStringLiteral(
        "Usage: cinodex-catalogue COMMAND [OPTIONS]\n"
        "\n"
        "Imports, exports and checks a Cinodex film catalogue.\n"
        "\n"
        "Commands:\n"
        "  import FILE...   add the films of files: {read}\n"
        "  export FILE      write the films to a file or a web page: {written}\n"
        "  check            check the catalogue file, its index keys and its media folder\n"
        "\n"
        "Catalogue: by default the one the cinodex program would open; --catalogue FOLDER\n"
        "names a folder holding Films.db, --new FOLDER (import only) makes a new catalogue.\n"
        "\n"
        "Help on a command: cinodex-catalogue COMMAND --help; version: --version\n"
        "Exit codes: 0 success, 1 failure or problems found, 2 wrong usage.\n");
}

// Holds {read}, {columns} and {headers}. {columns} stands at the very start of a line with no
// newline before the next option, because wrapped supplies both the kOptionIndent spaces and the
// closing newline.
QString importText(const QString& language) {
    if (russian(language)) {
        return QStringLiteral(
            "Использование: cinodex-catalogue import [ПАРАМЕТРЫ] [--] ФАЙЛ...\n"
            "\n"
            "Добавляет фильмы из файлов в каталог одной транзакцией: либо все строки, либо\n"
            "ничего. Строка, которую нельзя принять, останавливает импорт с указанием файла,\n"
            "строки, столбца и причины. Картинки (JPEG, PNG, BMP) преобразуются в 24-битный\n"
            ".bmp в папке картинок под именем медиа фильма, клипы AVI копируются; существующие\n"
            "файлы не заменяются, при совпадении имени берётся «имя (2)».\n"
            "\n"
            "Параметры:\n"
            "  --catalogue ПАПКА   каталог в ПАПКЕ (с файлом Films.db)\n"
            "  --new ПАПКА         создать новый каталог в ПАПКЕ\n"
            "  --format ФОРМАТ     {read}\n"
            "                      (tellico - коллекция: tc в zip или xml);\n"
            "                      по умолчанию по содержимому и расширению файла\n"
            "  --encoding КОД      utf-8, utf-16, windows-1251, koi8-r или windows-1252 для\n"
            "                      CSV, TSV и JSON (по умолчанию по всему файлу: метка\n"
            "                      порядка байтов, UTF-8, иначе та из Windows-1251, KOI8-R\n"
            "                      и Windows-1252, в которой он читается как текст; строки\n"
            "                      в разных кодировках и нечитаемый файл останавливают\n"
            "                      импорт с указанием места)\n"
            "  --columns СПИСОК    столбцы по порядку, через запятую, или - (пропустить):\n"
            "{columns}"
            "  --no-header         с --columns: первой строки заголовка нет\n"
            "  --skip-bad          принять хорошие строки, плохие перечислить\n"
            "  --dry-run           только проверить и сообщить, что было бы импортировано\n"
            "  --skip-existing     пропускать названия, которые уже есть в каталоге (без\n"
            "                      учёта регистра, Ё как Е, без крайних пробелов) и повторы\n"
            "  --first-genre       из «Драма; Фантастика» брать только первый жанр\n"
            "  --keep-extra        поля без места в каталоге (год, режиссёр, страна...)\n"
            "                      дописать к описанию строками «Год: 1972»; без этого\n"
            "                      они перечисляются в конце отчёта\n"
            "  --raw               ячейки CSV и TSV как есть (без снятия апострофа, который\n"
            "                      экспорт ставит перед формулой для электронных таблиц)\n"
            "  -h, --help          эта справка\n"
            "\n"
            "ФАЙЛ «-» - стандартный ввод (формат указывается или определяется по содержимому);\n"
            "имена, начинающиеся с дефиса, пишутся после «--».\n"
            "\n"
            "{headers}");
    }
    // {headers} is last, after a blank line; headerParagraph ends it with a newline, so the help
    // ends cleanly.
    return QStringLiteral(
        "Usage: cinodex-catalogue import [OPTIONS] [--] FILE...\n"
        "\n"
        "Adds the films of the files to the catalogue in one transaction: all rows or none.\n"
        "A row that cannot be taken stops the import with its file, line, column and the\n"
        "reason. Pictures (JPEG, PNG, BMP) are converted to 24-bit .bmp files in the media\n"
        "folder under the film's media name, AVI clips are copied; existing files are never\n"
        "replaced, a clash takes \"name (2)\".\n"
        "\n"
        "Options:\n"
        "  --catalogue FOLDER  the catalogue in FOLDER (which holds Films.db)\n"
        "  --new FOLDER        make a new catalogue in FOLDER\n"
        "  --format FORMAT     {read}\n"
        "                      (tellico a collection: zipped tc or plain xml);\n"
        "                      found from the file's contents and extension by default\n"
        "  --encoding NAME     utf-8, utf-16, windows-1251, koi8-r or windows-1252 for CSV,\n"
        "                      TSV and JSON (by default found from the whole file: a byte\n"
        "                      order mark, UTF-8, else the one of Windows-1251, KOI8-R and\n"
        "                      Windows-1252 it reads as text in; rows in two encodings and\n"
        "                      a file that reads in none stop the import at their place)\n"
        "  --columns LIST      the columns in order, comma separated, or - (ignore):\n"
        "{columns}"
        "  --no-header         with --columns: the file has no header row\n"
        "  --skip-bad          take the good rows and list the others\n"
        "  --dry-run           only check, and report what would be imported\n"
        "  --skip-existing     leave out titles the catalogue already has (letter case, Ё/Е\n"
        "                      and surrounding spaces ignored) and repeated ones\n"
        "  --first-genre       of \"Drama; Comedy\" keep only the first genre\n"
        "  --keep-extra        fields the catalogue has no place for (year, director,\n"
        "                      country...) go into the description as \"Год: 1972\" lines;\n"
        "                      without it they are listed at the end of the report\n"
        "  --raw               CSV and TSV cells as they are (the apostrophe the export\n"
        "                      puts before a spreadsheet formula is not taken away)\n"
        "  -h, --help          this help\n"
        "\n"
        "FILE \"-\" is standard input (its format given or recognised from its contents);\n"
        "names that start with a dash go after \"--\".\n"
        "\n"
        "{headers}");
}

// Holds only {written}, since an export names no columns and so needs no withColumns.
QString exportText(const QString& language) {
    if (russian(language)) {
        return QStringLiteral(
            "Использование: cinodex-catalogue export [ПАРАМЕТРЫ] [--] ФАЙЛ\n"
            "\n"
            "Записывает фильмы каталога в порядке названий: CSV (UTF-8 с меткой порядка\n"
            "байтов), TSV или JSON, все поля и пути к картинке и клипу. Файл появляется\n"
            "только целиком; при ошибке записи (например, диск полон) старый файл остаётся\n"
            "как был. ФАЙЛ «-» - стандартный вывод (с --format). Веб-страница (html,\n"
            "ФАЙЛ - папка: имя с «/» в конце или с расширением .html) пишется так же:\n"
            "целиком или никак; в ней заменяются только файлы, записанные прошлым экспортом,\n"
            "остальные (.git, CNAME, заметки) не трогаются. Файлы самого каталога и его\n"
            "папка картинок не перезаписываются никогда.\n"
            "\n"
            "Коллекция Tellico (tellico, файл .tc) - zip с XML коллекции фильмов (название,\n"
            "жанры через «; », описание как сюжет) и картинками-обложками в PNG; Tellico\n"
            "открывает её, а импорт читает обратно тот же каталог.\n"
            "\n"
            "Ячейка CSV или TSV, которую электронная таблица приняла бы за формулу (начало\n"
            "с =, +, -, @, табуляции или возврата каретки), пишется с апострофом впереди и\n"
            "показывается как текст; импорт снимает этот апостроф. Ячейка, начинающаяся\n"
            "с апострофа перед таким знаком или вторым апострофом, получает ещё один.\n"
            "\n"
            "Параметры:\n"
            "  --catalogue ПАПКА   каталог в ПАПКЕ (с файлом Films.db)\n"
            "  --format ФОРМАТ     {written}\n"
            "                      (по умолчанию по расширению файла)\n"
            "  --genre ТЕКСТ       только фильмы этого жанра, как в фильтре по жанру\n"
            "  --title ТЕКСТ       заголовок веб-страницы (только для html)\n"
            "  --raw               ячейки CSV и TSV как есть, для программ, которые не\n"
            "                      электронные таблицы\n"
            "  -h, --help          эта справка\n");
    }
    // The description of formula cells here states what the CSV and TSV writers do; a change in
    // their quoting rule has to be written here in both languages.
    return QStringLiteral(
        "Usage: cinodex-catalogue export [OPTIONS] [--] FILE\n"
        "\n"
        "Writes the catalogue's films in title order: CSV (UTF-8 with a byte order mark),\n"
        "TSV or JSON, every field and the paths of the picture and clip. The file appears\n"
        "only when complete; when writing fails (a full disk, say) the old file stays as it\n"
        "was. FILE \"-\" is standard output (give --format). A web page (html; FILE is a\n"
        "folder: a name ending in \"/\" or \".html\") is written the same way: whole or not\n"
        "at all; it replaces only the files the last export wrote there, and leaves the\n"
        "others (.git, CNAME, notes) alone. The catalogue's own files and its media folder\n"
        "are never written over.\n"
        "\n"
        "A Tellico collection (tellico, a .tc file) is a zip of a video collection's XML\n"
        "(title, the genres split at \"; \", the description as the plot) and the pictures\n"
        "as PNG covers; Tellico opens it, and the import reads the same catalogue back.\n"
        "\n"
        "A CSV or TSV cell a spreadsheet would take for a formula (one that begins with =,\n"
        "+, -, @, a tab or a carriage return) is written with an apostrophe before it, so\n"
        "spreadsheets show it as text; the import takes that apostrophe away. A cell that\n"
        "begins with an apostrophe before such a character or a second apostrophe gets one\n"
        "more.\n"
        "\n"
        "Options:\n"
        "  --catalogue FOLDER  the catalogue in FOLDER (which holds Films.db)\n"
        "  --format FORMAT     {written}\n"
        "                      (from the file's extension by default)\n"
        "  --genre TEXT        only the films of this genre, as the genre filter takes them\n"
        "  --title TEXT        the web page's heading (html only)\n"
        "  --raw               CSV and TSV cells as they are, for programs that are not\n"
        "                      spreadsheets\n"
        "  -h, --help          this help\n");
}

// Has no placeholders, so checkHelp can return it unchanged.
QString checkText(const QString& language) {
    if (russian(language)) {
        return QStringLiteral(
            "Использование: cinodex-catalogue check [ПАРАМЕТРЫ]\n"
            "\n"
            "Проверяет целостность файла каталога, ключи индекса по названиям и папку\n"
            "картинок: нет картинки, картинка или клип повреждены, файл не нужен ни одному\n"
            "фильму. Код выхода 0, если всё в порядке, 1 со списком проблем.\n"
            "\n"
            "Параметры:\n"
            "  --catalogue ПАПКА   каталог в ПАПКЕ (с файлом Films.db)\n"
            "  --fix-keys          переписать неверные ключи индекса\n"
            "  -h, --help          эта справка\n");
    }
    // The exit codes stated here match the ones described in programText.
    return QStringLiteral(
        "Usage: cinodex-catalogue check [OPTIONS]\n"
        "\n"
        "Checks the catalogue file's integrity, the index keys against the titles, and the\n"
        "media folder: missing pictures, damaged pictures or clips, files no film names.\n"
        "Exit code 0 when all is well, 1 with a list of the problems.\n"
        "\n"
        "Options:\n"
        "  --catalogue FOLDER  the catalogue in FOLDER (which holds Films.db)\n"
        "  --fix-keys          rewrite the index keys that are wrong\n"
        "  -h, --help          this help\n");
}

// The lists of formats come from the registry, so that the help names every format there is.
QString withFormats(QString text) {
    // QString::replace changes every occurrence in place and returns the same string, so the two
    // calls chain on the one copy. {read} gets formatChoices(false) and {written} gets
    // formatChoices(true).
    return text.replace(QLatin1String("{read}"), formatChoices(false))
        .replace(QLatin1String("{written}"), formatChoices(true));
}

// The full line width, margin included.
constexpr qsizetype kHelpWidth = 80;
// The column where option descriptions start in the templates: two spaces, "--catalogue FOLDER"
// (18 characters) and two more spaces make 22.
constexpr qsizetype kOptionIndent = 22;

// The words of `text` in lines of at most kHelpWidth characters, each begun with `indent`
// spaces, the last ended too.
QString wrapped(const QString& text, qsizetype indent) {
    // Splitting at single spaces with SkipEmptyParts collapses runs of spaces, but newlines inside
    // `text` are not break points.
    const QString margin(indent, QLatin1Char(' '));
    QString lines;
    QString line = margin;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A line is broken only when it already holds a word. A word longer than the room
        // therefore stands alone on an over-long line instead of leaving an empty one. With indent
        // 22 and a line at 72 characters, a word of 8 gives 72 + 1 + 8 = 81 > 80 and starts a new
        // line, while a word of 7 fits exactly at 80.
        if (line.size() > indent && line.size() + 1 + word.size() > kHelpWidth) {
            lines += line + QLatin1Char('\n');
            line = margin;
        }
        // A space goes only between words, never right after the margin.
        line += (line.size() > indent ? QStringLiteral(" ") : QString()) + word;
    }
    // The last line always gets its newline, even for empty text, which yields one line of
    // `indent` spaces.
    return lines + line + QLatin1Char('\n');
}

// The columns an import knows, from the catalogue's fields (Columns.h): a field added there is
// named here without a word of this file changing.
QString columnNames(bool inRussian) {
    // Both lists follow exportedRoles, so the English and Russian names stand in the same order.
    QStringList english;
    QStringList russianNames;
    for (const Role role : exportedRoles()) {
        english << roleName(role);
        russianNames << russianRoleName(role);
    }
    // With two roles A and B, this gives "A, B; in Russian: A', B'", where A' and B' are their
    // Russian names. The language only changes the joining words, not which names appear.
    return english.join(QStringLiteral(", ")) +
           (inRussian ? QStringLiteral("; по-русски: ") : QStringLiteral("; in Russian: ")) +
           russianNames.join(QStringLiteral(", "));
}

// Each pair names a role in the help's own language first, then in the other, so either header
// spelling can be matched against it.
QString headerParagraph(bool inRussian) {
    QStringList pairs;
    for (const Role role : exportedRoles()) {
        pairs << (inRussian ? russianRoleName(role) + QLatin1Char('/') + roleName(role)
                            : roleName(role) + QLatin1Char('/') + russianRoleName(role));
    }
    // %1 takes the joined pairs; the rest of the sentence describes the collection manager's fixed
    // CSV header, not the exported roles.
    const QString text =
        inRussian ? QStringLiteral("Заголовок CSV и TSV: %1; CSV-экспорт менеджера коллекций: "
                                   "Title, Genre, Plot Summary (описание), Comments (описание, "
                                   "если сюжета нет), Cover (id обложки или ссылка file://).")
                  : QStringLiteral("CSV and TSV header: %1; the collection manager's CSV export: "
                                   "Title, Genre, Plot Summary (description), Comments "
                                   "(description when there is no plot), Cover (a cover id or "
                                   "file:// link).");
    // Indent 0: a plain paragraph wrapped at kHelpWidth, ending with a newline.
    return wrapped(text.arg(pairs.join(QStringLiteral(", "))), 0);
}

// Both placeholders occur only in the import text; in the other texts the replacements find
// nothing.
QString withColumns(QString text, const QString& language) {
    return text
        .replace(QLatin1String("{columns}"), wrapped(columnNames(russian(language)), kOptionIndent))
        .replace(QLatin1String("{headers}"), headerParagraph(russian(language)));
}

} // namespace

// The program-wide help: its command lines name the formats there are for reading and for writing.
QString programHelp(const QString& language) {
    return withFormats(programText(language));
}

// Formats are filled first, then columns and headers. The placeholders differ, so the order does
// not change the result.
QString importHelp(const QString& language) {
    return withColumns(withFormats(importText(language)), language);
}

// The export help needs only the formats it can write.
QString exportHelp(const QString& language) {
    return withFormats(exportText(language));
}

// Returned without any filling, since the check text has no placeholders.
QString checkHelp(const QString& language) {
    return checkText(language);
}
