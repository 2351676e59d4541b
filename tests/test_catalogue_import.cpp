// cinodex-catalogue import: the built program run on temporary catalogues, its results read back
// from the catalogue file and the media folder.

#include "CatalogueToolHarness.h"

#include "films/FilmsTable.h"
#include "films/MediaFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QUrl>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <zip.h>

using namespace tooltest;

// Each slot writes source files into the test folder and runs import into a catalogue made by
// catalogueWith or by --new. The result is read back with rowsOf, whose rows join title, genre,
// media and description with | and end in |key ok; many slots strip that suffix before comparing.
// mediaNameFromTitle is the only slot that calls code in this process.
class CatalogueImportTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void mediaNameFromTitle_data();
    void mediaNameFromTitle();

    void roundTrip_data();
    void roundTrip();
    void spreadsheetCells_data();
    void spreadsheetCells();
    void csvQuotingAndEncodings_data();
    void csvQuotingAndEncodings();
    void headerMapping_data();
    void headerMapping();
    void brokenRowStopsWithNothingWritten_data();
    void brokenRowStopsWithNothingWritten();
    void skipBadTakesTheGoodRows();
    void dryRunWritesNothing();
    void skipExistingLeavesKnownTitles();
    void failedNewCatalogueLeavesNothing_data();
    void failedNewCatalogueLeavesNothing();

    void picturesConvertedToBitmaps_data();
    void picturesConvertedToBitmaps();
    void mediaNameClashesGetNumbers();
    void clipsCopiedOnlyWhenAvi();
    void unplacedMediaGiveNoMediaName_data();
    void unplacedMediaGiveNoMediaName();

    void collectionFile_data();
    void collectionFile();

    void writesRaiseTheGeneration();
    void emptyCatalogueKeepsItsIndexes();

    void encodingDecidedFromTheWholeFile_data();
    void encodingDecidedFromTheWholeFile();
    void encodingCorpus_data();
    void encodingCorpus();
    void controlCharactersAndLongValuesRefusedWhereTheyStand_data();
    void controlCharactersAndLongValuesRefusedWhereTheyStand();
    void importThatAddsNothingLeavesTheFile_data();
    void importThatAddsNothingLeavesTheFile();
    void damagedCatalogueRefused_data();
    void damagedCatalogueRefused();
    void skipExistingByTheCataloguesKey();
    void collectionManagersCsv_data();
    void collectionManagersCsv();
    void extraFieldsNamedInRussian();
    void standardInput_data();
    void standardInput();
    void fullDiskKeepsTheCatalogue();
};

void CatalogueImportTest::init() {
    // Each row starts in an empty folder of its own.
    QVERIFY(renewFolder());
}

// ---------------------------------------------------------------------------------------------

void CatalogueImportTest::mediaNameFromTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("kept as it is") << "Ёжик в тумане"
                                   << "Ёжик в тумане";
    QTest::newRow("characters no file system takes") << "A/B\\C: D*? \"E\" <F>|G"
                                                     << "ABC D E FG";
    // Runs of spaces, tabs and line breaks become a single space, and both ends are trimmed.
    QTest::newRow("spaces made one, line breaks too") << "  One \t\r\n  Two  "
                                                      << "One Two";
    QTest::newRow("leading and trailing full stops") << "...Dots..."
                                                     << "Dots";
    // Once ?, * and / are dropped and the dots stripped, nothing is left, and the result must then
    // be empty.
    QTest::newRow("nothing left") << "?*/.."
                                  << "";
    // 63 x's and " tail" make 68 characters. Cut to the 64 that the media field holds
    // (mediaNameClashesGetNumbers stores 64 L's), they end in a space, which the trim removes,
    // leaving 63 x's.
    QTest::newRow("cut to the field, then trimmed")
        << QString(63, QLatin1Char('x')) + QStringLiteral(" tail") << QString(63, QLatin1Char('x'));
}

void CatalogueImportTest::mediaNameFromTitle() {
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(::mediaNameFromTitle(title), name);
    // A non-empty result must also pass isPlainFileName.
    QVERIFY(name.isEmpty() || isPlainFileName(name));
}

// ---------------------------------------------------------------------------------------------

void CatalogueImportTest::roundTrip_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("csv") << "films.csv";
    QTest::newRow("tsv") << "films.tsv";
    QTest::newRow("json") << "films.json";
}

void CatalogueImportTest::roundTrip() {
    QFETCH(QString, fileName);
    // kTrickyFilms gives four rows, and each must carry "key ok".
    const QString original = catalogueWith(QStringLiteral("original"), kTrickyFilms);
    const QStringList rows = rowsOf(original);
    QCOMPARE(rows.size(), 4);
    QVERIFY(rows.filter(QStringLiteral("key ok")).size() == 4);

    // The file's extension picks the export format; the file is then imported into a new
    // catalogue.
    const Run exported = runTool({"export", "--catalogue", original, path(fileName)});
    QCOMPARE(exported.exitCode, 0);
    const Run imported = runTool({"import", "--new", path("copy"), path(fileName)});
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));

    // Exported in title order, so the copy holds the rows in that order: compare as sets.
    QStringList copied = rowsOf(path("copy"));
    QStringList expected = rows;
    copied.sort();
    expected.sort();
    QCOMPARE(copied, expected);
}

void CatalogueImportTest::spreadsheetCells_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("cell"); // as the CSV export writes it
    // A text beginning with =, +, - or @, or with a tab, is written quoted, with an apostrophe in
    // front.
    QTest::newRow("equals") << "=1+1" << QByteArray("\"'=1+1\"");
    QTest::newRow("plus") << "+7" << QByteArray("\"'+7\"");
    QTest::newRow("minus") << "-2+3" << QByteArray("\"'-2+3\"");
    QTest::newRow("at") << "@SUM(1;2)" << QByteArray("\"'@SUM(1;2)\"");
    QTest::newRow("tab") << "\tx" << QByteArray("\"'\tx\"");
    // '=x and '' each get one apostrophe more. 'Round Midnight and a lone ' are written as they
    // are, and the round trip shows that the import leaves those unchanged.
    QTest::newRow("an apostrophe before a formula") << "'=x" << QByteArray("\"''=x\"");
    QTest::newRow("two apostrophes") << "''" << QByteArray("\"'''\"");
    QTest::newRow("an apostrophe before a letter")
        << "'Round Midnight" << QByteArray("'Round Midnight");
    QTest::newRow("an apostrophe alone") << "'" << QByteArray("'");
    // Only the first character counts: an = later in the text is left alone.
    QTest::newRow("a formula later in the text") << "a=b" << QByteArray("a=b");
}

// A title a spreadsheet would take for a formula is written with an apostrophe, and the import
// takes exactly that apostrophe away again; --raw writes and reads cells as they are.
void CatalogueImportTest::spreadsheetCells() {
    QFETCH(QString, title);
    QFETCH(QByteArray, cell);
    // The title also goes in as the genre, so the escaping is checked in two columns.
    const QJsonArray films{QJsonObject{{"title", title}, {"genre", title}}};
    writeFile(path("films.json"), QJsonDocument(films).toJson());
    const QString c = path(QStringLiteral("c"));
    QCOMPARE(runTool({"import", "--new", c, path("films.json")}).exitCode, 0);
    QCOMPARE(runTool({"export", "--catalogue", c, path("films.csv")}).exitCode, 0);
    QCOMPARE(runTool({"export", "--catalogue", c, "--raw", path("raw.csv")}).exitCode, 0);
    const QByteArray written = readFile(path("films.csv"));
    // The cell is expected twice, as title and as genre, followed by four empty columns for media,
    // description, picture and video.
    QVERIFY2(written.contains("\r\n" + cell + "," + cell + ",,,,\r\n"), written);
    for (const QStringList& arguments :
         {QStringList{path("films.csv")}, QStringList{"--raw", path("raw.csv")}}) {
        const QString copy = path(QStringLiteral("copy"));
        QCOMPARE(runTool(QStringList{"import", "--new", copy} + arguments).exitCode, 0);
        QCOMPARE(rowsOf(copy), rowsOf(c));
        // The copy folder is removed so that the next --new starts without it.
        QDir(copy).removeRecursively();
    }
}

void CatalogueImportTest::csvQuotingAndEncodings_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QStringList>("rows"); // title|genre|media|description

    const QStringList none;
    QTest::newRow("quoted delimiter, doubled quote, line break")
        << QByteArray("title,description\n\"A, B\",\"say \"\"hi\"\"\nagain\"\n") << "a.csv" << none
        << QStringList{"A, B|||say \"hi\"\r\nagain"};
    QTest::newRow("crlf rows, no line end at the end, empty lines passed over")
        << QByteArray("title,genre\r\n\r\nOne,Drama\r\n\r\nTwo,Comedy") << "a.csv" << none
        << QStringList{"One|Drama||", "Two|Comedy||"};
    QTest::newRow("missing trailing fields and extra ones")
        << QByteArray("title,genre,description\nOne\nTwo,Drama,Text,extra\n") << "a.csv" << none
        << QStringList{"One|||", "Two|Drama||Text"};
    QTest::newRow("semicolons in a .csv (spreadsheet in a Russian locale)")
        << QByteArray("Название;Жанр\n\"Иван; Грозный\";Драма\n") << "a.csv" << none
        << QStringList{"Иван; Грозный|Драма||"};
    QTest::newRow("tsv with a quoted tab") << QByteArray("title\tgenre\n\"Tab\there\"\tDrama\n")
                                           << "a.tsv" << none << QStringList{"Tab\there|Drama||"};
    QTest::newRow("utf-8 with byte order mark")
        << QByteArray("\xEF\xBB\xBFНазвание,Жанр\nЁлки,Комедия\n") << "a.csv" << none
        << QStringList{"Ёлки|Комедия||"};
    // No --encoding is given, so the tool must find the encoding itself and reach the same row as
    // the UTF-8 case above.
    QTest::newRow("windows-1251 detected")
        << QByteArray("\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5,\xC6\xE0\xED\xF0\n\xA8\xEB\xEA\xE8,"
                      "\xCA\xEE\xEC\xE5\xE4\xE8\xFF\n")
        << "a.csv" << none << QStringList{"Ёлки|Комедия||"};
    // "Со" in UTF-8 is also valid UTF-8 text read as Windows-1251 and Windows-1251 bytes: only the
    // option tells which was meant.
    QTest::newRow("windows-1251 given")
        << QByteArray("title\n\xD0\xA1\xD0\xBE\n") << "a.csv"
        << QStringList{"--encoding", "windows-1251"} << QStringList{"РЎРѕ|||"};
    // Without the option, the same bytes are read as UTF-8.
    QTest::newRow("utf-8 detected where it could be either")
        << QByteArray("title\n\xD0\xA1\xD0\xBE\n") << "a.csv" << none << QStringList{"Со|||"};
    QTest::newRow("bare line feeds in a description become CR LF")
        << QByteArray("title,description\nA,\"x\ny\rz\"\n") << "a.csv" << none
        << QStringList{"A|||x\r\ny\r\nz"};
    QTest::newRow("format given for another extension")
        << QByteArray("title\tgenre\nA,B\tC\n") << "a.txt" << QStringList{"--format", "tsv"}
        << QStringList{"A,B|C||"};
}

void CatalogueImportTest::csvQuotingAndEncodings() {
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QStringList, extraArguments);
    QFETCH(QStringList, rows);
    writeFile(path(fileName), content);
    // Extra arguments go between the catalogue and the source file.
    const Run run = runTool(QStringList{"import", "--new", path("c")} + extraArguments +
                            QStringList{path(fileName)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList stored = rowsOf(path("c"));
    stored.replaceInStrings(QStringLiteral("|key ok"), QString());
    QCOMPARE(stored, rows);
}

void CatalogueImportTest::headerMapping_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QString>("row"); // title|genre|media|description; empty: refused
    const QStringList none;
    QTest::newRow("english names, any order and case")
        << QByteArray("Description, GENRE ,Title,Media\nd,g,t,m\n") << none << "t|g|m|d";
    QTest::newRow("russian names")
        << QByteArray("Жанр,Название,Описание,Медиа\nг,н,о,м\n") << none << "н|г|м|о";
    // The catalogue's own names, spelt as it stores them, map to title, genre, media and
    // description.
    QTest::newRow("catalogue's own column names")
        << QByteArray("Name,Ganre,Img,Info\nn,g,i,d\n") << none << "n|g|i|d";
    QTest::newRow("unknown columns ignored")
        << QByteArray("Year,Название,Director\n1972,Солярис,Тарковский\n") << none << "Солярис|||";
    QTest::newRow("columns by hand, header row skipped")
        << QByteArray("Фильм-то,Какой жанр\nt,g\n") << QStringList{"--columns", "title,genre"}
        << "t|g||";
    QTest::newRow("columns by hand in russian, no header, one ignored")
        << QByteArray("t,x,d\n") << QStringList{"--columns", "название,-,описание", "--no-header"}
        << "t|||d";
    // An empty expected row means the import must be refused: here there is no title column, and
    // in the next row two columns both mean title.
    QTest::newRow("no title column") << QByteArray("Year,Genre\n1972,Drama\n") << none << "";
    QTest::newRow("two title columns") << QByteArray("Title,Name\na,b\n") << none << "";
}

void CatalogueImportTest::headerMapping() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, extraArguments);
    QFETCH(QString, row);
    writeFile(path("h.csv"), content);
    // The target already holds Already, so a refused import must leave exactly that one row.
    const QString target = catalogueWith(QStringLiteral("target"), "title\nAlready\n");
    const Run run = runTool(QStringList{"import", "--catalogue", target} + extraArguments +
                            QStringList{path("h.csv")});
    QStringList stored = rowsOf(target);
    stored.replaceInStrings(QStringLiteral("|key ok"), QString());
    if (row.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        // The refusal must mention the column problem.
        QVERIFY2(run.err.contains(QStringLiteral("column")), qPrintable(run.err));
        QCOMPARE(stored, QStringList{"Already|||"});
    } else {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(stored, (QStringList{"Already|||", row}));
    }
}

void CatalogueImportTest::brokenRowStopsWithNothingWritten_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QString>("place"); // file:line:column after the folder
    QTest::addColumn<QString>("reason");
    const QStringList none;
    QTest::newRow("quote never closed")
        << QByteArray("title,genre\nGood,A\n\"Open,B\nmore\n") << "b.csv" << none << "b.csv:3:1"
        << "never closed";
    QTest::newRow("quote closed lines later, placed where it opened")
        << QByteArray("title,genre\nGood,A\n\"Open,B\nmore,C\nLast,\"D\"x\n") << "b.csv" << none
        << "b.csv:3:1"
        << "b.csv:5:7, where text follows it: is a quote missing?";
    QTest::newRow("text after a closing quote")
        << QByteArray("title,genre\nGood,A\n\"Bad\"x,B\nLater,C\n") << "b.csv" << none
        << "b.csv:3:6"
        << "follows the closing quote";
    QTest::newRow("quote inside an unquoted field")
        << QByteArray("title,genre\nGood,A\nBa\"d,B\n") << "b.csv" << none << "b.csv:3:3"
        << "quote inside a field";
    QTest::newRow("title longer than the field")
        << QByteArray("title,genre\nGood,A\nЖ" + QByteArray(100, 'x') + ",B\n") << "b.csv" << none
        << "b.csv:3:1"
        << "title is longer than 100 characters (101)";
    QTest::newRow("genre longer than the field, column counts characters")
        << QByteArray("title,genre\nGood,A\nЁж," + QByteArray(51, 'g') + "\n") << "b.csv" << none
        << "b.csv:3:4"
        << "genre is longer than 50";
    QTest::newRow("not utf-8 where utf-8 is given")
        << QByteArray("title,genre\nGood,A\nOk,\xC6\xE0\xED\xF0\n") << "b.csv"
        << QStringList{"--encoding", "utf-8"} << "b.csv:3:4"
        << "byte 0xC6 is not UTF-8; give its encoding with --encoding";
    QTest::newRow("unassigned windows-1251 byte")
        << QByteArray("title,genre\nGood,A\n\x98,B\n") << "b.csv"
        << QStringList{"--encoding", "windows-1251"} << "b.csv:3:1"
        << "byte 0x98 is not Windows-1251";
    QTest::newRow("empty title") << QByteArray("title,genre\nGood,A\n  ,B\n") << "b.csv" << none
                                 << "b.csv:3:1"
                                 << "no title";
    QTest::newRow("media name with a folder")
        << QByteArray("title,media\nGood,a\nBad,../up\n") << "b.csv" << none << "b.csv:3:1"
        << "leads out of the media folder";
    QTest::newRow("json value that is not a text")
        << QByteArray("{\"films\": [\n{\"title\": \"Good\"},\n  {\"title\": 12}\n]}\n") << "b.json"
        << none << "b.json:3:3"
        << "\"title\" is not a text";
    QTest::newRow("json not well formed")
        << QByteArray("{\"films\": [\n{\"title\": \"Good\"}\n{\"title\": \"x\"}]}") << "b.json"
        << none << "b.json:3:1"
        << "not valid JSON: \",\" or \"]\" expected";
}

void CatalogueImportTest::brokenRowStopsWithNothingWritten() {
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QStringList, extraArguments);
    QFETCH(QString, place);
    QFETCH(QString, reason);
    const QString target = catalogueWith(QStringLiteral("target"), "title\nAlready\n");
    const QStringList before = rowsOf(target);
    writeFile(path(fileName), content);
    const Run run = runTool(QStringList{"import", "--catalogue", target} + extraArguments +
                            QStringList{path(fileName)});
    QCOMPARE(run.exitCode, 1);
    // filePath(place) builds the full path of the source followed by line and column; the message
    // must continue after a colon and a space.
    QVERIFY2(run.err.contains(dir_->filePath(place) + QStringLiteral(": ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    // Not even the good row before the broken one is written.
    QCOMPARE(rowsOf(target), before);
}

void CatalogueImportTest::skipBadTakesTheGoodRows() {
    const QString target = catalogueWith(QStringLiteral("target"), "title\nAlready\n");
    writeFile(path("mixed.csv"), "title,genre\nOne,A\n\"Broken\"x,B\nTwo,C\n,D\nThree,E\n");
    const Run run = runTool({"import", "--skip-bad", "--catalogue", target, path("mixed.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(path("mixed.csv:3:9")), qPrintable(run.err));
    QVERIFY2(run.err.contains(path("mixed.csv:5:1")), qPrintable(run.err));
    // Each bad row is reported on standard error, and the summary goes to standard output.
    QVERIFY2(run.out.contains(QStringLiteral("imported 3 films, left out 2 bad rows")),
             qPrintable(run.out));
    QStringList stored = rowsOf(target);
    stored.replaceInStrings(QStringLiteral("|key ok"), QString());
    // The good rows go in after Already, in the order of the source.
    QCOMPARE(stored, (QStringList{"Already|||", "One|A||", "Two|C||", "Three|E||"}));
}

void CatalogueImportTest::dryRunWritesNothing() {
    const QString target = catalogueWith(QStringLiteral("target"), "title\nAlready\n");
    writeFile(path("p.png"), picture(Qt::red, "PNG"));
    // Two has no picture, so only one media file would be copied.
    writeFile(path("new.csv"), "title,picture\nOne,p.png\nTwo,\n");
    const QStringList before = rowsOf(target);
    const Run run = runTool({"import", "--dry-run", "--catalogue", target, path("new.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("would import 2 films, would copy 1 media files")),
             qPrintable(run.out));
    QCOMPARE(rowsOf(target), before);
    // No file appears in the media folder.
    QCOMPARE(QDir(target + QStringLiteral("/img")).entryList(QDir::Files), QStringList());
    // A dry run into a new catalogue must not create its folder.
    const Run intoNew = runTool({"import", "--dry-run", "--new", path("never"), path("new.csv")});
    QCOMPARE(intoNew.exitCode, 0);
    QVERIFY(!QFileInfo::exists(path("never")));
}

void CatalogueImportTest::skipExistingLeavesKnownTitles() {
    const QString target = catalogueWith(QStringLiteral("target"), "title,genre\nOne,Old\n");
    // One is in the catalogue already; Two is new.
    writeFile(path("again.csv"), "title,genre\nOne,New\nTwo,New\n");
    const Run skipping =
        runTool({"import", "--skip-existing", "--catalogue", target, path("again.csv")});
    QCOMPARE(skipping.exitCode, 0);
    QVERIFY2(skipping.out.contains(QStringLiteral("skipped 1 already there")),
             qPrintable(skipping.out));
    // Already had One, and only Two was added.
    QCOMPARE(rowsOf(target).size(), 2);
    const Run again = runTool({"import", "--catalogue", target, path("again.csv")});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(rowsOf(target).size(), 4); // imported again without the option
}

void CatalogueImportTest::failedNewCatalogueLeavesNothing_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("exitCode");
    // A broken row makes the import fail. The other two sources add no film and still exit 0.
    QTest::newRow("a broken row") << QByteArray("title\n\"open\n") << 1;
    QTest::newRow("a header and no rows") << QByteArray("title\n") << 0;
    QTest::newRow("only empty lines after the header") << QByteArray("title\r\n\r\n\n") << 0;
}

// A new catalogue that got nothing is taken away again, its folder too.
void CatalogueImportTest::failedNewCatalogueLeavesNothing() {
    QFETCH(QByteArray, csv);
    QFETCH(int, exitCode);
    writeFile(path("bad.csv"), csv);
    const Run run = runTool({"import", "--new", path("fresh"), path("bad.csv")});
    QCOMPARE(run.exitCode, exitCode);
    // In every case the folder named by --new is gone afterwards.
    QVERIFY(!QFileInfo::exists(path("fresh")));
}

// ---------------------------------------------------------------------------------------------

void CatalogueImportTest::picturesConvertedToBitmaps_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QColor>("colour");
    // Each picture is a single colour, and the converted bitmap must show the same colour.
    QTest::newRow("jpeg") << picture(QColor(200, 0, 0), "JPEG") << "cover.jpg" << QColor(200, 0, 0);
    QTest::newRow("png") << picture(QColor(0, 0, 200), "PNG") << "cover.png" << QColor(0, 0, 200);
    QTest::newRow("bmp") << picture(QColor(0, 200, 0), "BMP") << "cover.bmp" << QColor(0, 200, 0);
    // The content, not the .jpg name, decides how the picture is read.
    QTest::newRow("png named .jpg")
        << picture(QColor(0, 0, 200), "PNG") << "wrong.jpg" << QColor(0, 0, 200);
    // A 24-bit bitmap keeps no transparency, so transparent pixels must come out white.
    QTest::newRow("transparent png laid on white")
        << picture(QColor(0, 0, 0, 0), "PNG") << "clear.png" << QColor(255, 255, 255);
}

void CatalogueImportTest::picturesConvertedToBitmaps() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QColor, colour);
    QDir().mkpath(path("covers"));
    writeFile(path("covers/") + fileName, bytes);
    // The header is Russian for title and picture, and the picture path is given relative, as
    // covers/ plus the file name.
    writeFile(path("list.csv"),
              "Название,Картинка\n\"Звёзды: «Сны»?\",covers/" + fileName.toUtf8() + "\n");
    const Run run = runTool({"import", "--new", path("c"), path("list.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList stored = rowsOf(path("c"));
    // The media name is the title with its : and ? dropped: Звёзды «Сны».
    QCOMPARE(stored, QStringList{"Звёзды: «Сны»?||Звёзды «Сны»||key ok"});
    const QString bitmap = path("c/img/Звёзды «Сны».bmp");
    // Each source format becomes a 24-bit bitmap.
    QCOMPARE(bitmapBitCount(bitmap), 24);
    const QImage shown(bitmap);
    // A difference below 8 per channel is accepted, which allows for JPEG's loss.
    const QColor pixel = shown.pixelColor(4, 3);
    QVERIFY2(qAbs(pixel.red() - colour.red()) < 8 && qAbs(pixel.green() - colour.green()) < 8 &&
                 qAbs(pixel.blue() - colour.blue()) < 8,
             qPrintable(pixel.name()));
}

void CatalogueImportTest::mediaNameClashesGetNumbers() {
    // Old already uses the media name Solaris, and its bitmap lies in img.
    const QString target = catalogueWith(QStringLiteral("target"), "title,media\nOld,Solaris\n");
    QDir().mkpath(target + QStringLiteral("/img"));
    const QByteArray existing = picture(Qt::black, "BMP");
    writeFile(target + QStringLiteral("/img/Solaris.bmp"), existing);
    writeFile(path("p.png"), picture(Qt::red, "PNG"));
    // The rows are two Solaris with no media name, Other asking for Solaris, Long and Longer each
    // asking for 64 L's, and No picture asking for Solaris without a picture.
    writeFile(path("list.csv"),
              "title,media,picture\nSolaris,,p.png\nSolaris,,p.png\nOther,Solaris,p.png\n"
              "Long," +
                  QByteArray(64, 'L') + ",p.png\nLonger," + QByteArray(64, 'L') +
                  ",p.png\nNo picture,Solaris,\n");
    const Run run = runTool({"import", "--catalogue", target, path("list.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList media;
    for (const QString& row : rowsOf(target)) {
        media << row.section(QLatin1Char('|'), 2, 2);
    }
    // Longer's 64 L's clash with the name Long took. " (2)" needs four characters, so the name is
    // cut to 60 L's before the number is added and stays within the field's 64.
    const QString cut = QString(64 - 4, QLatin1Char('L')) + QStringLiteral(" (2)");
    // Old keeps Solaris, the two imported Solaris get (2) and (3), and Other asked for Solaris but
    // gets (4). Long keeps its 64 L's and Longer gets the cut name. No picture keeps Solaris
    // because it places no file that could clash.
    QCOMPARE(media, (QStringList{"Solaris", "Solaris (2)", "Solaris (3)", "Solaris (4)",
                                 QString(64, QLatin1Char('L')), cut, "Solaris"}));
    QCOMPARE(readFile(target + QStringLiteral("/img/Solaris.bmp")), existing); // never replaced
    // Each numbered name got a converted bitmap of its own.
    for (const char* name : {"Solaris (2)", "Solaris (3)", "Solaris (4)"}) {
        QCOMPARE(bitmapBitCount(target + QStringLiteral("/img/") + name + QStringLiteral(".bmp")),
                 24);
    }
}

void CatalogueImportTest::clipsCopiedOnlyWhenAvi() {
    // real.avi begins with kAviHead, followed by 64 zero bytes; fake.avi holds plain text.
    writeFile(path("real.avi"), kAviHead + QByteArray(64, '\0'));
    writeFile(path("fake.avi"), "not a clip at all");
    writeFile(path("p.png"), picture(Qt::red, "PNG"));
    writeFile(path("list.csv"),
              "title,picture,video\nReal,p.png,real.avi\nFake,p.png,fake.avi\nGone,missing.png,\n");
    const Run run = runTool({"import", "--new", path("c"), path("list.csv")});
    // The rows stay; each file that could not be placed is reported on its own.
    QCOMPARE(run.exitCode, 1);
    // All three rows are there, although the exit code is 1.
    QCOMPARE(rowsOf(path("c")).size(), 3);
    // The report gives the row's line with column 1, then the file and what is wrong with it.
    QVERIFY2(run.err.contains(path("list.csv:3:1") + QStringLiteral(": ") + path("fake.avi") +
                              QStringLiteral(" is not an AVI clip")),
             qPrintable(run.err));
    // A picture that is not there is found while reading: its film keeps no media name for it.
    QVERIFY2(run.err.contains(path("list.csv:4:1") + QStringLiteral(": ") + path("missing.png") +
                              QStringLiteral(" is not there")),
             qPrintable(run.err));
    // Gone has no media name.
    QCOMPARE(rowsOf(path("c")).last(), QStringLiteral("Gone||||key ok"));
    // The three placed are Real's bitmap, Real's clip and Fake's bitmap.
    QVERIFY2(run.out.contains(QStringLiteral("3 of 5 media files placed")), qPrintable(run.out));
    // The clip is copied byte for byte and named after the film's media name.
    QCOMPARE(readFile(path("c/img/Real.avi")), readFile(path("real.avi")));
    QVERIFY(!QFileInfo::exists(path("c/img/Fake.avi")));
    QCOMPARE(bitmapBitCount(path("c/img/Fake.bmp")), 24);
    // Nothing else, hidden or not, is in img.
    QCOMPARE(QDir(path("c/img")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"Fake.bmp", "Real.avi", "Real.bmp"}));
}

void CatalogueImportTest::unplacedMediaGiveNoMediaName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("csv") << "list.csv"
                         << QByteArray("title,media,picture,video\n"
                                       "Torn,torn,torn.png,\nFake,,,fake.avi\nGood,,good.png,\n");
    QTest::newRow("json") << "list.json"
                          << QByteArray("[{\"title\":\"Torn\",\"media\":\"torn\",\"picture\":"
                                        "\"torn.png\"},{\"title\":\"Fake\",\"video\":"
                                        "\"fake.avi\"},{\"title\":\"Good\",\"picture\":"
                                        "\"good.png\"}]");
}

// A picture whose header reads well but whose picture data is cut off, and a clip that is not
// AVI: found before the rows are written, so those films get no media name (not even the one
// their source gives) and nothing of theirs is in the media folder. A dry run says the same.
void CatalogueImportTest::unplacedMediaGiveNoMediaName() {
    QFETCH(QString, fileName);
    QFETCH(QByteArray, source);
    const QByteArray png = picture(Qt::red, "PNG");
    // This is the first half of a good PNG.
    writeFile(path("torn.png"), png.left(png.size() / 2));
    writeFile(path("fake.avi"), "not a clip at all");
    writeFile(path("good.png"), png);
    writeFile(path(fileName), source);
    // The dry run goes first and creates nothing, so the real import can still make c.
    const Run dry = runTool({"import", "--dry-run", "--new", path("c"), path(fileName)});
    const Run run = runTool({"import", "--new", path("c"), path(fileName)});
    QCOMPARE(run.exitCode, 1);
    QStringList rows = rowsOf(path("c"));
    rows.replaceInStrings(QStringLiteral("|key ok"), QString());
    // Torn loses even the media name torn that its source gives, Fake gets none, and only Good
    // keeps one.
    QCOMPARE(rows, (QStringList{"Torn|||", "Fake|||", "Good||Good|"}));
    QCOMPARE(QDir(path("c/img")).entryList(QDir::Files | QDir::Hidden), QStringList{"Good.bmp"});
    // The dry run and the import must report the same two problems.
    for (const Run& each : {dry, run}) {
        QVERIFY2(each.err.contains(QStringLiteral("cannot read the picture ") + path("torn.png")),
                 qPrintable(each.err));
        QVERIFY2(each.err.contains(path("fake.avi") + QStringLiteral(" is not an AVI clip")),
                 qPrintable(each.err));
    }
}

// ---------------------------------------------------------------------------------------------

void CatalogueImportTest::collectionFile_data() {
    QTest::addColumn<bool>("zipped");
    QTest::newRow("plain xml, cover beside it") << false;
    QTest::newRow("zip with images inside") << true;
}

void CatalogueImportTest::collectionFile() {
    QFETCH(bool, zipped);
    const QByteArray xml =
        readFile(QStringLiteral(CINODEX_TEST_FIXTURES) + QStringLiteral("/collection/videos.xml"));
    // An empty fixture would leave nothing to compare, so the test stops here.
    QVERIFY(!xml.isEmpty());
    const QByteArray cover = picture(QColor(200, 0, 0), "PNG");
    QString source;
    if (zipped) {
        source = path("videos.tc");
        int error = 0;
        // ZIP_EXCL makes zip_open fail if the file exists already; the folder is new for each row.
        zip_t* archive =
            zip_open(QFile::encodeName(source).constData(), ZIP_CREATE | ZIP_EXCL, &error);
        QVERIFY(archive);
        // With 0 as the last argument libzip does not free the buffers, and it reads them only
        // when zip_close writes the archive, so xml and cover must live until then.
        zip_source_t* xmlSource =
            zip_source_buffer(archive, xml.constData(), static_cast<zip_uint64_t>(xml.size()), 0);
        zip_source_t* coverSource = zip_source_buffer(archive, cover.constData(),
                                                      static_cast<zip_uint64_t>(cover.size()), 0);
        // The collection's XML goes into the archive as tellico.xml, and its cover under images/.
        QVERIFY(zip_file_add(archive, "tellico.xml", xmlSource, ZIP_FL_ENC_UTF_8) >= 0);
        QVERIFY(zip_file_add(archive, "images/solaris-cover.png", coverSource, ZIP_FL_ENC_UTF_8) >=
                0);
        QCOMPARE(zip_close(archive), 0);
    } else {
        source = path("videos.xml");
        writeFile(source, xml);
        // For the plain file, the cover goes into videos_files, the folder beside videos.xml that
        // carries its name.
        QDir().mkpath(path("videos_files"));
        writeFile(path("videos_files/solaris-cover.png"), cover);
    }
    const Run run = runTool({"import", "--new", path("c"), source});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Three films come out in this order. The line break in Солярис's description is stored as CR
    // LF, and the film without a cover has no media name.
    QCOMPARE(rowsOf(path("c")),
             (QStringList{
                 "Солярис|Фантастика; Драма|Солярис|Психолог прилетает на станцию\r\nнад океаном "
                 "планеты.|key ok",
                 "Tom & Jerry|Animation|Tom & Jerry|A cat <and> a mouse.|key ok",
                 "Без обложки||||key ok"}));
    QCOMPARE(bitmapBitCount(path("c/img/Солярис.bmp")), 24);
    // A red channel above 150 shows that the red cover was used for Солярис.
    QCOMPARE(QImage(path("c/img/Солярис.bmp")).pixelColor(1, 1).red() > 150, true);
    QCOMPARE(QImage(path("c/img/Tom & Jerry.bmp")).pixelColor(1, 1), QColor(0, 200, 0));
}

// ---------------------------------------------------------------------------------------------

void CatalogueImportTest::writesRaiseTheGeneration() {
    // Copies of the program that have the file open tell a newer file from an older copy of it
    // by this number: every write raises it, and a write that did not happen leaves it.
    const QString c = catalogueWith(QStringLiteral("c"), "title\nOne\n");
    // A new catalogue starts at 1.
    QCOMPARE(writeGeneration(c), 1);
    // Two is good; the row after it opens a quote that is never closed.
    writeFile(path("more.csv"), "title\nTwo\n\"broken\n");
    QCOMPARE(runTool({"import", "--catalogue", c, path("more.csv")}).exitCode, 1);
    // The failed import wrote nothing, so the number stays at 1.
    QCOMPARE(writeGeneration(c), 1);
    QCOMPARE(runTool({"import", "--skip-bad", "--catalogue", c, path("more.csv")}).exitCode, 0);
    // --skip-bad adds Two and leaves out the broken row: one write, so the number rises by one.
    QCOMPARE(writeGeneration(c), 2);
}

// An append to an empty table builds its indexes at the end of the transaction: a failed one
// must leave them as they were, a committed one must leave them complete.
void CatalogueImportTest::emptyCatalogueKeepsItsIndexes() {
    // Made as --new makes it (an import that adds nothing takes its new catalogue away again).
    const QString c = path(QStringLiteral("c"));
    QVERIFY(QDir().mkpath(c));
    // The table is made from the films definition and holds no rows yet.
    db::createTable(c, films::tableDefinition());
    QCOMPARE(rowsOf(c), QStringList());
    // The lambda reads the SQL of every index from sqlite_master, sorted by name, so two of its
    // lists can be compared as they are.
    const auto indexes = [&] {
        QStringList names;
        sqlite3* connection = nullptr;
        const QByteArray file = QDir(c).filePath(QStringLiteral("Films.db")).toUtf8();
        // The file is opened read only, so looking at it cannot change it.
        sqlite3_open_v2(file.constData(), &connection, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(connection,
                           "SELECT sql FROM sqlite_master WHERE type = 'index' ORDER BY name", -1,
                           &query, nullptr);
        while (sqlite3_step(query) == SQLITE_ROW) {
            names << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        }
        sqlite3_finalize(query);
        sqlite3_close(connection);
        return names;
    };
    const QStringList made = indexes();
    // The new table has two indexes.
    QCOMPARE(made.size(), 2);
    // One good row is followed by a quote that is never closed, so the import fails after a row
    // was already taken in.
    writeFile(path("bad.csv"), "title,genre\nOne,Drama\n\"broken\n");
    QCOMPARE(runTool({"import", "--catalogue", c, path("bad.csv")}).exitCode, 1);
    // The failed import left the indexes as they were.
    QCOMPARE(indexes(), made);
    writeFile(path("good.csv"), "title,genre\nb,Drama\nA,Drama\nc,Comedy\n");
    // b and A come in that order, and c has another genre.
    QCOMPARE(runTool({"import", "--catalogue", c, path("good.csv")}).exitCode, 0);
    QCOMPARE(indexes(), made);
    // check must pass on the filled table.
    QCOMPARE(runTool({"check", "--catalogue", c}).exitCode, 0);
    const Run genre = runTool({"export", "--catalogue", c, "--genre", "Drama", path("d.tsv")});
    QCOMPARE(genre.exitCode, 0);
    // The genre filter finds A and b, with A first, the reverse of the import order, and it leaves
    // out c.
    QVERIFY(readFile(path("d.tsv")).contains("\r\nA\tDrama\t\t\t\t\r\nb\tDrama\t"));
}

// ---------------------------------------------------------------------------------------------

void CatalogueImportTest::encodingDecidedFromTheWholeFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QString>("message"); // empty: imported
    QTest::addColumn<QStringList>("titles");
    const QStringList none;
    // Each line is 15 bytes, 7 two-byte letters and a line feed, so 9000 lines are 135000 bytes,
    // past 64 KB.
    const QByteArray utf8Rows = QByteArray("Сталкер\n").repeated(9000); // past 64 KB
    // This is the full message, ending in the encodings that --encoding takes.
    const QString stop = "byte 0xE9 is not UTF-8, but the other rows are: the rows are in "
                         "different encodings; give its encoding with --encoding (utf-8, utf-16, "
                         "windows-1251, koi8-r, windows-1252)";
    QTest::newRow("utf-8 with one stray Latin-1 byte after 64 KB")
        << "title\n" + utf8Rows + "Caf\xE9\n"
        << none << "e.csv:9002:4: " + stop << QStringList{};
    // A dry run must stop with the same message.
    QTest::newRow("the same in a dry run")
        << "title\n" + utf8Rows + "Caf\xE9\n"
        << QStringList{"--dry-run"} << "e.csv:9002:4: " + stop << QStringList{};
    QTest::newRow("the same under a Russian header: the same message")
        << "Название\n" + utf8Rows + "Caf\xE9\n"
        << none << "e.csv:9002:4: " + stop << QStringList{};
    // Without --encoding the bytes must come out as the row's title, with its quotes, dash and
    // numero sign.
    QTest::newRow("windows-1251 with quotes, dashes and numero")
        << QByteArray("title\n\xAB\xD1\xEE\xEB\xFF\xF0\xE8\xF1\xBB \x97 \xB9"
                      "1\n")
        << none << "" << QStringList{"«Солярис» — №1"};
    // A lone high byte in Latin text is read as a Windows-1252 letter, not as a Cyrillic one.
    QTest::newRow("latin-1 text is no Cyrillic")
        << QByteArray("title\nCaf\xE9\n") << none << "" << QStringList{"Café"};
    // With the encoding given, the same byte is read as Windows-1251, which gives Cafй.
    QTest::newRow("given encoding is taken")
        << QByteArray("title\nCaf\xE9\n") << QStringList{"--encoding", "windows-1251"} << ""
        << QStringList{"Cafй"};
}

// The encoding is judged on every byte before a row is taken, so a stray byte late in a UTF-8
// file cannot turn every title into mojibake, and a dry run says the same as an import.
void CatalogueImportTest::encodingDecidedFromTheWholeFile() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, extraArguments);
    QFETCH(QString, message);
    QFETCH(QStringList, titles);
    const QString target = catalogueWith(QStringLiteral("target"), "title\nAlready\n");
    // The table's state is taken before the run; after a refusal it must be the same.
    const FileState before = stateOf(target + QStringLiteral("/Films.db"));
    writeFile(path("e.csv"), content);
    const Run run = runTool(QStringList{"import", "--catalogue", target} + extraArguments +
                            QStringList{path("e.csv")});
    QStringList stored;
    for (const QString& row : rowsOf(target)) {
        stored << row.section(QLatin1Char('|'), 0, 0);
    }
    if (message.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The new titles follow Already.
        QCOMPARE(stored, QStringList{"Already"} + titles);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    // message begins with the file name, so filePath turns it into the full path.
    QVERIFY2(run.err.contains(dir_->filePath(message)), qPrintable(run.err));
    QVERIFY(stateOf(target + QStringLiteral("/Films.db")) == before);
}

namespace {

// Films in Russian, English, French and German, as spreadsheets and editors write them.
struct CorpusText {
    // This is the first part of the data row's name.
    const char* name;
    // The whole source file, header included.
    QString csv;
    // The titles expected after Already.
    QStringList titles;
};

// The texts are built once, on the first call.
const std::vector<CorpusText>& corpusTexts() {
    static const std::vector<CorpusText> texts = {
        {"russian",
         QStringLiteral("Название,Жанр\r\n«Сталкер»,Фантастика\r\nЁжик в тумане,Мультфильм\r\n"
                        "Иван Васильевич меняет профессию,Комедия\r\n"),
         {"«Сталкер»", "Ёжик в тумане", "Иван Васильевич меняет профессию"}},
        {"russian, one short word", QStringLiteral("title\nСССР\n"), {"СССР"}},
        {"english", QStringLiteral("title,genre\nThe Matrix,Science fiction\n"), {"The Matrix"}},
        {"french",
         QStringLiteral("title,genre\nLe Fabuleux Destin d'Amélie Poulain,Comédie\n"),
         {"Le Fabuleux Destin d'Amélie Poulain"}},
        // The only accented letter is a lone "à": Windows-1251 would make it a Cyrillic "а".
        {"french, a lone à", QStringLiteral("title\nVoyage à Paris\n"), {"Voyage à Paris"}},
        {"german",
         QStringLiteral("title,genre\nDer Himmel über Berlin,Drama\nGrüße,Komödie\n"),
         {"Der Himmel über Berlin", "Grüße"}},
    };
    return texts;
}

QByteArray encoded(const QString& text, const char* encoding) {
    const QByteArray name(encoding);
    // "UTF-8 BOM" is no encoding name: this gives the UTF-8 bytes with a byte order mark in front.
    if (name == "UTF-8 BOM") {
        return "\xEF\xBB\xBF" + text.toUtf8();
    }
    if (name == "UTF-16LE BOM" || name == "UTF-16BE BOM") {
        // The two UTF-16 names have the encoder write the byte order mark.
        QStringEncoder encoder(name.startsWith("UTF-16LE") ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE,
                               QStringConverter::Flag::WriteBom);
        return encoder.encode(text);
    }
    // Any other name goes to QStringEncoder as it stands.
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(text);
    // The result is empty when the encoding cannot hold the text; encodingCorpus_data then makes
    // no row for that pair.
    return encoder.hasError() ? QByteArray() : bytes;
}

} // namespace

void CatalogueImportTest::encodingCorpus_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QString>("message"); // empty: imported
    QTest::addColumn<QStringList>("titles");
    const QStringList none;
    // Every text in every encoding that can hold it, found without being named.
    for (const CorpusText& text : corpusTexts()) {
        for (const char* encoding : {"UTF-8", "UTF-8 BOM", "UTF-16LE BOM", "UTF-16BE BOM",
                                     "windows-1251", "KOI8-R", "windows-1252"}) {
            const QByteArray bytes = encoded(text.csv, encoding);
            if (!bytes.isEmpty()) {
                QTest::addRow("%s in %s", text.name, encoding)
                    << bytes << "e.csv" << none << "" << text.titles;
            }
        }
    }
    // What spreadsheets save as "Unicode text": tab-separated UTF-16 with a byte order mark.
    QTest::newRow("spreadsheet's unicode text")
        << encoded(QStringLiteral("Название\tЖанр\r\nСолярис\tФантастика\r\n"), "UTF-16LE BOM")
        << "e.txt" << none << "" << QStringList{"Солярис"};
    // JSON, too, must be found in UTF-16 and in Windows-1251.
    QTest::newRow("json in utf-16")
        << encoded(QStringLiteral("{\"films\": [{\"title\": \"Солярис\"}]}"), "UTF-16LE BOM")
        << "e.json" << none << "" << QStringList{"Солярис"};
    QTest::newRow("json in windows-1251")
        << encoded(QStringLiteral("{\"films\": [{\"title\": \"Солярис\"}]}"), "windows-1251")
        << "e.json" << none << "" << QStringList{"Солярис"};
    QTest::newRow("koi8-r given") << encoded(QStringLiteral("title\nСолярис\n"), "KOI8-R")
                                  << "e.csv" << QStringList{"--encoding", "koi8-r"} << ""
                                  << QStringList{"Солярис"};
    // utf-16 is given for big-endian bytes, so the byte order mark must decide the order.
    QTest::newRow("utf-16 given for a file with its byte order mark")
        << encoded(QStringLiteral("title\nСолярис\n"), "UTF-16BE BOM") << "e.csv"
        << QStringList{"--encoding", "utf-16"} << "" << QStringList{"Солярис"};

    // Rows in two encodings: refused at the first row of the fewer kind.
    const QString advice = "give its encoding with --encoding (utf-8, utf-16, windows-1251, "
                           "koi8-r, windows-1252)";
    QTest::newRow("windows-1251 file with one utf-8 row")
        << encoded(QStringLiteral("title\nСталкер\nЗеркало\n"), "windows-1251") +
               QStringLiteral("Амели\n").toUtf8() +
               encoded(QStringLiteral("Солярис\n"), "windows-1251")
        << "e.csv" << none
        << "e.csv:4:1: this row is in UTF-8, but the other rows are not: the rows are in "
           "different encodings; " +
               advice
        << QStringList{};
    QTest::newRow("utf-8 file with one windows-1251 row")
        << QStringLiteral("title\nСталкер\nЗеркало\n").toUtf8() +
               encoded(QStringLiteral("Жили-были\n"), "windows-1251") +
               QStringLiteral("Солярис\n").toUtf8()
        << "e.csv" << none
        << "e.csv:4:1: byte 0xC6 is not UTF-8, but the other rows are: the rows are in "
           "different encodings; " +
               advice
        << QStringList{};
    QTest::newRow("no encoding reads it as text")
        << QByteArray("title\nOK\n\x8F\x90\x81\x9D\x8D\n") << "e.csv" << none
        << "e.csv:3:1: byte 0x8F is not UTF-8, and the file reads as no plausible text in "
           "Windows-1251, KOI8-R or Windows-1252 either; " +
               advice
        << QStringList{};
    // The two bytes after A end the text in the middle of a pair, so the place is 2:2, just after
    // A.
    QTest::newRow("utf-16 cut in a pair")
        << encoded(QStringLiteral("title\nA"), "UTF-16LE BOM") + QByteArray("\x3D\xD8") << "e.csv"
        << none << "e.csv:2:2: the text is not valid UTF-16" << QStringList{};
    QTest::newRow("windows-1252 given, a byte it leaves unassigned")
        << QByteArray("title\nab\x81\n") << "e.csv" << QStringList{"--encoding", "latin-1"}
        << "e.csv:2:3: byte 0x81 is not Windows-1252" << QStringList{};
}

// The encoding of each file of the corpus is found (or the file refused) as written, and a dry
// run gives the same verdict as the import.
void CatalogueImportTest::encodingCorpus() {
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QStringList, extraArguments);
    QFETCH(QString, message);
    QFETCH(QStringList, titles);
    const QString target = catalogueWith(QStringLiteral("target"), "title\nAlready\n");
    const FileState before = stateOf(target + QStringLiteral("/Films.db"));
    writeFile(path(fileName), content);
    const QStringList arguments =
        QStringList{"import", "--catalogue", target} + extraArguments + QStringList{path(fileName)};
    // The dry run is the same command with --dry-run inserted right after import.
    const Run dryRun = runTool(QStringList{arguments.constFirst(), "--dry-run"} + arguments.mid(1));
    // The dry run must leave the table as it was, before the real import runs.
    QVERIFY(stateOf(target + QStringLiteral("/Films.db")) == before);
    const Run run = runTool(arguments);
    QCOMPARE(dryRun.exitCode, run.exitCode);
    // Standard error must match character for character, so a dry run cannot judge an encoding
    // differently from the import.
    QCOMPARE(dryRun.err, run.err);
    QStringList stored;
    for (const QString& row : rowsOf(target)) {
        stored << row.section(QLatin1Char('|'), 0, 0);
    }
    if (message.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(stored, QStringList{"Already"} + titles);
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(dir_->filePath(message)), qPrintable(run.err));
    QVERIFY(stateOf(target + QStringLiteral("/Films.db")) == before);
}

void CatalogueImportTest::controlCharactersAndLongValuesRefusedWhereTheyStand_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message"); // after the folder
    const QByteArray longTitle(5000, 'x');
    QTest::newRow("csv: NUL in a quoted description")
        << QByteArray("title,description\nGood,ok\nBad,\"line\nmore\0\"\n", 43) << "c.csv"
        << "c.csv:4:5: a control character (U+0000) in the text";
    // Bad is followed by ESC, so the control character is the fourth character.
    QTest::newRow("tsv: escape character in a title")
        << QByteArray("title\tgenre\nGood\tA\nBad\x1B[31m\tB\n") << "c.tsv"
        << "c.tsv:3:4: a control character (U+001B) in the text";
    // Ж is followed by a two-byte C1 control, which is column 2 when counting characters.
    QTest::newRow("csv: C1 control in UTF-8")
        << QByteArray("title\nGood\nЖ\xC2\x85\n") << "c.csv"
        << "c.csv:3:2: a control character (U+0085) in the text";
    QTest::newRow("json: escaped NUL")
        << QByteArray("{\"films\": [{\"title\": \"Good\"},\n {\"title\": \"a\\u0000\"}]}")
        << "c.json"
        << "c.json:2:14: a control character (U+0000) in the text";
    // Extra values are checked as well as the known fields; the \f escape is at column 23.
    QTest::newRow("json: form feed escape in an extra value")
        << QByteArray("{\"films\": [{\"title\": \"Good\"},\n {\"title\": \"a\", \"x\": \"\\f\"}]}")
        << "c.json"
        << "c.json:2:23: a control character (U+000C) in the text";
    QTest::newRow("collection: C1 control in an entry's title")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tellico><collection "
                      "type=\"3\">\n<entry><title>Good</title></entry>\n<entry><title>A\xC2\x85"
                      "B</title></entry>\n</collection></tellico>\n")
        << "c.xml"
        << "c.xml:4:7: a control character (U+0085) in the text";
    // The place is where the title starts, column 3 after B and the comma, and the length reported
    // is the whole 5000.
    QTest::newRow("csv: title far past its width, refused where it starts")
        << QByteArray("genre,title\nA,Good\nB,") + longTitle + "\n"
        << "c.csv"
        << "c.csv:3:3: the title is longer than 100 characters (5000)";
    // Extra values are bounded at 65536 characters. The place is the opening quote of the value,
    // column 24.
    QTest::newRow("json: extra value past its bound")
        << QByteArray("{\"films\": [{\"title\": \"Good\"},\n{\"title\": \"a\", \"year\": \"") +
               QByteArray(70000, '9') + "\"}]}"
        << "c.json"
        << "c.json:2:24: the value of \"year\" is longer than 65536 characters (70000)";
    // A number is bounded like a text; it starts at column 21.
    QTest::newRow("json: a number past the bound of an extra value")
        << QByteArray("{\"films\": [{\"title\": \"Good\"},\n{\"title\": \"a\", \"n\": ") +
               QByteArray(70000, '1') + "}]}"
        << "c.json"
        << "c.json:2:21: the value of \"n\" is longer than 65536 characters (70000)";
}

// Such values are refused at their place, the row left out with --skip-bad and nothing
// written without it; the rows around them are good.
void CatalogueImportTest::controlCharactersAndLongValuesRefusedWhereTheyStand() {
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    const QString target = catalogueWith(QStringLiteral("target"), "title\nAlready\n");
    const QStringList before = rowsOf(target);
    writeFile(path(fileName), content);
    // Without --skip-bad the run exits 1 and writes no row.
    const Run stopped = runTool({"import", "--catalogue", target, path(fileName)});
    QCOMPARE(stopped.exitCode, 1);
    QVERIFY2(stopped.err.contains(dir_->filePath(message)), qPrintable(stopped.err));
    QCOMPARE(rowsOf(target), before);
    // With --skip-bad the same message is still given, and the one good row, Good, is added.
    const Run skipped = runTool({"import", "--skip-bad", "--catalogue", target, path(fileName)});
    QVERIFY2(skipped.exitCode == 0, qPrintable(skipped.err));
    QVERIFY2(skipped.err.contains(dir_->filePath(message)), qPrintable(skipped.err));
    QCOMPARE(rowsOf(target).size(), before.size() + 1);
}

void CatalogueImportTest::importThatAddsNothingLeavesTheFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QString>("report");
    QTest::newRow("every title there already")
        << QByteArray("title\nOne\n two \n") << QStringList{"--skip-existing"}
        << "imported 0 films, skipped 2 already there; the catalogue was not changed";
    QTest::newRow("a header and no rows") << QByteArray("title,genre\n") << QStringList{}
                                          << "imported 0 films; the catalogue was not changed";
    // The only row is broken, and --skip-bad leaves it out.
    QTest::newRow("only bad rows, skipped")
        << QByteArray("title\n\"open\n") << QStringList{"--skip-bad"}
        << "imported 0 films, left out 1 bad row; the catalogue was not changed";
}

// Nothing to add: the catalogue file keeps its bytes and its time, and nothing appears beside it.
void CatalogueImportTest::importThatAddsNothingLeavesTheFile() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, extraArguments);
    QFETCH(QString, report);
    const QString target = catalogueWith(QStringLiteral("target"), "title\nOne\nTwo\n");
    const FileState before = stateOf(target + QStringLiteral("/Films.db"));
    const QStringList files = filesIn(target);
    writeFile(path("none.csv"), content);
    QTest::qWait(20); // a write would now show in the time
    const Run run = runTool(QStringList{"import", "--catalogue", target} + extraArguments +
                            QStringList{path("none.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(report), qPrintable(run.out));
    QVERIFY(stateOf(target + QStringLiteral("/Films.db")) == before);
    QCOMPARE(filesIn(target), files);
    // No write happened, so the generation is still 1.
    QCOMPARE(writeGeneration(target), 1);
}

// A catalogue whose table pages are damaged is not written: the import stops before its first
// row, says to run check, and the file keeps every byte.
void CatalogueImportTest::damagedCatalogueRefused_data() {
    QTest::addColumn<bool>("headerBroken");
    // Cells that the quick check finds wrong, and a page whose header is so broken that the
    // check itself cannot read it.
    QTest::newRow("cells garbled") << false;
    QTest::newRow("a page header broken") << true;
}

void CatalogueImportTest::damagedCatalogueRefused() {
    QFETCH(bool, headerBroken);
    // 400 rows of about 310 bytes each make a table of well over 20 pages of 4096 bytes.
    QByteArray films = "title,description\n";
    for (int i = 0; i < 400; ++i) {
        films += "Film " + QByteArray::number(i) + "," + QByteArray(300, 'x') + "\n";
    }
    const QString target = catalogueWith(QStringLiteral("target"), films);
    const QString table = target + QStringLiteral("/Films.db");
    QByteArray bytes = readFile(table);
    constexpr int kPage = 4096;
    // This makes sure the pages garbled below lie inside the file.
    QVERIFY(bytes.size() > 20 * kPage);
    if (headerBroken) {
        // Eight bytes at the start of the second page are overwritten.
        bytes.replace(kPage, 8, QByteArray("\x0D\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
    } else {
        // The third page on is table data: garble the cells of a few of them.
        for (int page = 3; page < 8; ++page) {
            // In each of the pages at offsets 3 to 7, the 400 bytes starting 100 bytes into the
            // page are overwritten.
            bytes.replace(page * kPage + 100, 400, QByteArray(400, '\x7F'));
        }
    }
    writeFile(table, bytes);
    // The damaged file's state, which the refused import must keep.
    const FileState before = stateOf(table);
    writeFile(path("more.csv"), "title\nNew\n");
    const Run run = runTool({"import", "--catalogue", target, path("more.csv")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("is damaged")), qPrintable(run.err));
    // The message tells the user to run check.
    QVERIFY2(run.err.contains(QStringLiteral("cinodex-catalogue check")), qPrintable(run.err));
    QVERIFY(stateOf(table) == before);
    const Run check = runTool({"check", "--catalogue", target});
    // check itself reports the damage and exits 1.
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.contains(QStringLiteral("integrity: ")), qPrintable(check.out));
}

// --skip-existing compares titles as the catalogue orders and finds them: letter case and Ё/Е
// alike, surrounding spaces left out; a title that comes twice in the sources is taken once.
void CatalogueImportTest::skipExistingByTheCataloguesKey() {
    const QString target =
        catalogueWith(QStringLiteral("target"), "title\nСталкер\nЁжик\nMetropolis\n");
    writeFile(path("again.csv"), "title\nСТАЛКЕР\nЕжик\nMetropolis \nНовый\n  новый\nДругой\n");
    const Run run =
        runTool({"import", "--skip-existing", "--catalogue", target, path("again.csv")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(
                 QStringLiteral("imported 2 films, skipped 3 already there, left out 1 repeated")),
             qPrintable(run.out));
    // The repeat is reported at its own place, together with the place where the title came first.
    QVERIFY2(run.err.contains(path("again.csv:6:1") +
                              QStringLiteral(": \"  новый\" came before, at ") +
                              path("again.csv:5:1")),
             qPrintable(run.err));
    QStringList titles;
    for (const QString& row : rowsOf(target)) {
        titles << row.section(QLatin1Char('|'), 0, 0);
    }
    // The first spelling of the repeated title is the one kept: Новый, not "  новый".
    QCOMPARE(titles, (QStringList{"Сталкер", "Ёжик", "Metropolis", "Новый", "Другой"}));
}

void CatalogueImportTest::collectionManagersCsv_data() {
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<QStringList>("rows"); // title|genre|media|description
    QTest::addColumn<QString>("report");
    // Year and director are left out for two films. Country and comments are left out for one film
    // each, because Ёжик's comments become its description.
    const QString notImported =
        "not imported: year (2 films), director (2 films), country (1 film), comments (1 film)";
    QTest::newRow("as written") << QStringList{}
                                << QStringList{"Солярис|Драма; Фантастика|Солярис|Океан.",
                                               "Ёжик|Мультфильм|Ёжик|Только комментарий",
                                               "Без обложки|Драма||Сюжет.", "Ссылка|Драма|Ссылка|"}
                                << notImported;
    // --first-genre keeps only Драма out of "Драма; Фантастика".
    QTest::newRow("first genre") << QStringList{"--first-genre"}
                                 << QStringList{"Солярис|Драма|Солярис|Океан.",
                                                "Ёжик|Мультфильм|Ёжик|Только комментарий",
                                                "Без обложки|Драма||Сюжет.", "Ссылка|Драма|Ссылка|"}
                                 << notImported;
    // --keep-extra appends the left-out fields to the description after a blank line, one field
    // per line with a Russian label.
    QTest::newRow("extras kept")
        << QStringList{"--keep-extra"}
        << QStringList{"Солярис|Драма; Фантастика|Солярис|Океан.\r\n\r\nГод: 1972\r\nРежиссёр: "
                       "Андрей Тарковский\r\nСтрана: СССР\r\nКомментарии: Смотреть ещё",
                       "Ёжик|Мультфильм|Ёжик|Только комментарий\r\n\r\nГод: 1975\r\nРежиссёр: "
                       "Юрий Норштейн",
                       "Без обложки|Драма||Сюжет.", "Ссылка|Драма|Ссылка|"}
        << "kept in the description: year (2 films), director (2 films), country (1 film), "
           "comments (1 film)";
}

// A Russian report names the fields left out in their fixed Russian form, as --keep-extra
// writes them, not by the other program's English names.
void CatalogueImportTest::extraFieldsNamedInRussian() {
    // Plot Summary is taken as the description; the other four fields are reported as not
    // imported.
    writeFile(path("export.csv"), "Title,Year,Director,Comments,Plot Summary,Tagline\n"
                                  "Солярис,1972,Андрей Тарковский,Смотреть ещё,Океан.,Девиз\n");
    const Run run =
        runTool({"import", "--new", path("c"), path("export.csv")}, QStringLiteral("ru_RU.UTF-8"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Tagline has no Russian form and is named as tagline.
    QVERIFY2(run.err.contains(QStringLiteral("не импортировано: Год (1 фильм), Режиссёр (1 фильм), "
                                             "tagline (1 фильм), Комментарии (1 фильм)")),
             qPrintable(run.err));
}

// The collection manager's CSV export: "Plot Summary" is the description, comments stand in for
// a missing plot, genres stay as written (or the first), the fields the catalogue has no place
// for are reported once or kept, and covers are found by id, by a file:// link with a
// percent-encoded Cyrillic path, or not at all (then the film gets no media name, and the cover
// is listed).
void CatalogueImportTest::collectionManagersCsv() {
    QFETCH(QStringList, extraArguments);
    QFETCH(QStringList, rows);
    QFETCH(QString, report);
    QDir().mkpath(path("images"));
    QDir().mkpath(path("Обложки"));
    writeFile(path("images/a1b2c3.png"), picture(QColor(200, 0, 0), "PNG"));
    writeFile(path("Обложки/ёжик.jpg"), picture(QColor(0, 0, 200), "JPEG"));
    writeFile(path("Обложки/link.png"), picture(QColor(0, 200, 0), "PNG"));
    // This cover link has its path percent-encoded, as fromLocalFile and toEncoded give it.
    const QByteArray link = QUrl::fromLocalFile(path("Обложки/ёжик.jpg")).toEncoded();
    // The other link keeps its Cyrillic path unencoded.
    const QByteArray plainLink = "file://" + path("Обложки/link.png").toUtf8();
    QVERIFY(link.contains("%D1%91")); // ё percent-encoded
    // Солярис has a cover found by id in images, Ёжик has the encoded link and no plot, Без
    // обложки has a cover that exists nowhere, and Ссылка has the plain link.
    const QByteArray csv =
        "Title,Genre,Plot Summary,Comments,Year,Director,Country,Cover\n"
        "Солярис,Драма; Фантастика,Океан.,Смотреть ещё,1972,Андрей Тарковский,СССР,a1b2c3.png\n"
        "Ёжик,Мультфильм,,Только комментарий,1975,Юрий Норштейн,," +
        link +
        "\n"
        "Без обложки,Драма,Сюжет.,,,,,missing-id.png\n"
        "Ссылка,Драма,,,,,," +
        plainLink + "\n";
    writeFile(path("export.csv"), csv);
    const Run run = runTool(QStringList{"import", "--new", path("c")} + extraArguments +
                            QStringList{path("export.csv")});
    QCOMPARE(run.exitCode, 1); // a cover could not be placed
    QStringList stored = rowsOf(path("c"));
    stored.replaceInStrings(QStringLiteral("|key ok"), QString());
    QCOMPARE(stored, rows);
    QVERIFY2(run.err.contains(report), qPrintable(run.err));
    // Each left-out field is reported once for the whole file, not once per film.
    QCOMPARE(run.err.count(QStringLiteral("year (")), 1);
    QVERIFY2(run.err.contains(path("export.csv:4:1") + QStringLiteral(": ") +
                              path("missing-id.png") + QStringLiteral(" is not there")),
             qPrintable(run.err));
    // Four covers are asked for, and missing-id.png is the one not placed.
    QVERIFY2(run.out.contains(QStringLiteral("3 of 4 media files placed")), qPrintable(run.out));
    // Each bitmap must show its own cover's colour.
    QCOMPARE(QImage(path("c/img/Солярис.bmp")).pixelColor(2, 2).red() > 150, true);
    QCOMPARE(QImage(path("c/img/Ёжик.bmp")).pixelColor(2, 2).blue() > 150, true);
    QCOMPARE(QImage(path("c/img/Ссылка.bmp")).pixelColor(2, 2).green() > 150, true);
}

void CatalogueImportTest::standardInput_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("formatArguments");
    QTest::addColumn<QString>("row");
    QTest::newRow("csv, format given")
        << QByteArray("title,genre\nA,B\n") << QStringList{"--format", "csv"} << "A|B||";
    // The JSON is recognised from its content alone.
    QTest::newRow("json, recognised")
        << QByteArray("[{\"title\": \"J\", \"genre\": \"G\"}]") << QStringList{} << "J|G||";
    QTest::newRow("windows-1251 csv, recognised")
        << QByteArray("title\n\xA8\xEB\xEA\xE8\n") << QStringList{} << "Ёлки|||";
}

void CatalogueImportTest::standardInput() {
    QFETCH(QByteArray, input);
    QFETCH(QStringList, formatArguments);
    QFETCH(QString, row);
    // "-" makes the tool read its source from standard input. The input bytes go to runTool, and
    // the C locale keeps the messages in English.
    const Run run =
        runTool(QStringList{"import", "--new", path("c")} + formatArguments + QStringList{"-"},
                QStringLiteral("C"), input);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList stored = rowsOf(path("c"));
    stored.replaceInStrings(QStringLiteral("|key ok"), QString());
    QCOMPARE(stored, QStringList{row});
}

// The disk fills while the rows go in: exit 1 with the reason, and the catalogue keeps the rows
// it had, still sound.
void CatalogueImportTest::fullDiskKeepsTheCatalogue() {
#ifdef Q_OS_UNIX
    if (geteuid() != 0) {
        QSKIP("mounting a small file system needs root");
    }
#else
    QSKIP("mounting a small file system is a Unix thing");
#endif
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // size=256k limits the disk to 256 KB.
    if (QProcess::execute(QStringLiteral("mount"),
                          {"-t", "tmpfs", "-o", "size=256k", "tmpfs", disk}) != 0) {
        QSKIP("no small file system can be mounted here (a container without the right)");
    }
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {disk}); });
    // The qualified catalogueWith places the catalogue at disk/c, on the small file system.
    const QString target = tooltest::catalogueWith(*dir_, QStringLiteral("disk/c"), "title\nOld\n");
    const QStringList before = rowsOf(target);
    QCOMPARE(before.size(), 1);
    QByteArray films = "title,description\n";
    // Rows are added until the source is at least 1 MB, four times the size of the disk.
    for (int i = 0; films.size() < 1024 * 1024; ++i) {
        films += "Film " + QByteArray::number(i) + "," + QByteArray(500, 'd') + "\n";
    }
    writeFile(path("many.csv"), films);
    const Run run = runTool({"import", "--catalogue", target, path("many.csv")});
    QCOMPARE(run.exitCode, 1);
    // The message must say that the disk is full.
    QVERIFY2(run.err.contains(QStringLiteral("full")), qPrintable(run.err));
    // Only the old row remains: none of the new rows stayed.
    QCOMPARE(rowsOf(target), before);
    // check still passes on the catalogue afterwards.
    QCOMPARE(runTool({"check", "--catalogue", target}).exitCode, 0);
}

QTEST_GUILESS_MAIN(CatalogueImportTest)
#include "test_catalogue_import.moc"
