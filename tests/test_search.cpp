/*
 * Drives the main window's search box the way a user would and checks where the catalogue table
 * ends up. Each test first builds a CatalogueFixture from film rows and only then constructs
 * ProgramWindows, which opens that catalogue; the one test that deletes the table file does so in
 * between, and an error box follows. Text reaches the box through testsupport::typeText.
 * Afterwards the table's current record, the grid's current row, the genre edit and the
 * description memo are all compared with the expected film, so a search that moves the table but
 * not a bound control still fails.
 */
#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "platform/controls/DBEdit.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/DBMemo.h"
#include "platform/controls/StatusBar.h"
#include "platform/engine/Field.h"
#include "platform/engine/Table.h"
#include "support/CatalogueFixture.h"
#include "support/MainWindowControls.h"
#include "support/MessageBoxRecorder.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

using testsupport::CatalogueFixture;
using testsupport::FilmRow;
using testsupport::MainWindowControls;
using testsupport::MessageBoxRecorder;
using testsupport::OpenCatalogue;
using testsupport::ProgramWindows;

namespace {

MainWindowControls controls() {
    return testsupport::mainWindowControls();
}

// The Name field's width; a title this long fills it.
constexpr int kTitleWidth = 100;

// Builds a title exactly kTitleWidth characters long: the 16-character opening plus 84 copies of
// the letter о, so the title leaves no spare room in the Name field.
QString longTitle() {
    const QString start = QStringLiteral("Длинное название");
    return start + QString(kTitleWidth - start.size(), QChar(u'о'));
}

// Stored out of title order, so that finding a title is never the same as a step through the
// file. In title order: "20 000 ...", "Большое ...", "Броненосец ...", the long title, "Дорога",
// "Ёжик ...", "Ёлка", "Ель", "Жара", "Metropolis" (Ё read as Е; Cyrillic before Latin).
std::vector<FilmRow> catalogue() {
    const QStringList titles = {QStringLiteral("Жара"),
                                QStringLiteral("Ёлка"),
                                QStringLiteral("Броненосец «Потёмкин»"),
                                QStringLiteral("20 000 льё под водой"),
                                QStringLiteral("Ель"),
                                QStringLiteral("Дорога"),
                                longTitle(),
                                QStringLiteral("Metropolis"),
                                QStringLiteral("Ёжик в тумане"),
                                QStringLiteral("Большое ограбление поезда")};
    std::vector<FilmRow> films;
    for (const QString& title : titles) {
        // Each row's genre and description come from its title by the same rules as genreOf and
        // infoOf, and the third field is left empty. A title shorter than 12 characters, such as
        // Ель, gives the genre Жанр Ель.
        films.push_back({title, QStringLiteral("Жанр ") + title.left(12), QString(),
                         QStringLiteral("Описание фильма ") + title});
    }
    return films;
}

// Must match the genre formula in catalogue(); verifyEverythingShows compares the genre edit
// against it.
QString genreOf(const QString& title) {
    return QStringLiteral("Жанр ") + title.left(12);
}

QString infoOf(const QString& title) {
    return QStringLiteral("Описание фильма ") + title;
}

// Reads the table's record rather than a control, so it shows where the search really moved the
// data.
QString currentTitle() {
    return Form1->Table1->fieldByName(QStringLiteral("Name"))->asString();
}

// Every window bound to the catalogue shows this film: the table, the title list's current
// row, the genre box and the description.
void verifyEverythingShows(const QString& title, const QString& context) {
    const QString where = context + QStringLiteral(": ");
    QVERIFY2(currentTitle() == title, qPrintable(where + currentTitle()));
    // The grid's current cell must hold the same title, which catches a grid that lags behind the
    // table.
    const QString gridTitle = controls().DBGrid1->currentIndex().data().toString();
    QVERIFY2(gridTitle == title, qPrintable(where + QStringLiteral("grid ") + gridTitle));
    QCOMPARE(controls().DBEdit1->text(), genreOf(title));
    QCOMPARE(controls().DBMemo1->toPlainText(), infoOf(title));
}

// Positions the table directly, without the search box, and demands an exact match, so only titles
// present in catalogue() can serve as start points.
void moveTo(const QString& title) {
    Form1->Table1->findNearest(title);
    QCOMPARE(currentTitle(), title);
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void everyKeystrokeLandsOnTheNearestTitle_data();
    void everyKeystrokeLandsOnTheNearestTitle();
    void clearingTheBoxKeepsTheRecord();
    void overlongTextIsCutToTheTitleWidth();
    void recordBeingEditedIsFinishedFirst_data();
    void recordBeingEditedIsFinishedFirst();
    void foundTitleHeadsTheList_data();
    void foundTitleHeadsTheList();
    void searchWithoutCatalogueShowsTheError();
};

// Each row names the film to start from, the text typed one character at a time and the film
// expected after every character. The expected films are traced against the title order given
// above catalogue().
void TestSearch::everyKeystrokeLandsOnTheNearestTitle_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    // The current film after each keystroke.
    QTest::addColumn<QStringList>("landings");

    const QString zhara = QStringLiteral("Жара");
    const QString first = QStringLiteral("20 000 льё под водой");
    const QString bolshoe = QStringLiteral("Большое ограбление поезда");
    const QString bronenosets = QStringLiteral("Броненосец «Потёмкин»");
    const QString el = QStringLiteral("Ель");
    const QString yozhik = QStringLiteral("Ёжик в тумане");
    const QString yolka = QStringLiteral("Ёлка");
    const QString metropolis = QStringLiteral("Metropolis");

    // From Жара, Б lands on Большое, the first title from Б onward. Бр already sorts past it and
    // lands on Броненосец, which Бро keeps.
    QTest::newRow("Cyrillic prefix")
        << zhara << QStringLiteral("Бро") << QStringList{bolshoe, bronenosets, bronenosets};
    // The 21 keystrokes of the full title land on Большое once and then on Броненосец twenty
    // times.
    QTest::newRow("whole title") << zhara << bronenosets
                                 << (QStringList{bolshoe} + QStringList(20, bronenosets));
    QTest::newRow("small first letter")
        << zhara << QStringLiteral("бро") << QStringList{bolshoe, bronenosets, bronenosets};
    QTest::newRow("small ё") << zhara << QStringLiteral("ёл") << QStringList{yozhik, yolka};
    // Most people type Е for Ё: the title with Ё is found all the same.
    QTest::newRow("ё typed as е") << zhara << QStringLiteral("ежик") << QStringList(4, yozhik);
    // Е reaches Ёжик first because Ё sorts as Е; Ел then lands on Ёлка, and Ель on Ель itself.
    QTest::newRow("е finds ё and е alike")
        << zhara << QStringLiteral("ель") << QStringList{yozhik, yolka, el};
    QTest::newRow("Latin small letter")
        << zhara << QStringLiteral("met") << QStringList{metropolis, metropolis, metropolis};
    QTest::newRow("digit first") << zhara << QStringLiteral("20 0")
                                 << QStringList{first, first, first, first};
    // 3 sorts after 20 000, the only digit title, so the next title is the first Cyrillic one,
    // Большое.
    QTest::newRow("digit after every digit title")
        << zhara << QStringLiteral("3") << QStringList{bolshoe};
    // No Cyrillic title follows я, so each of the six keystrokes lands on the first Latin title.
    QTest::newRow("after every Cyrillic title")
        << first << QStringLiteral("яблоко") << QStringList(6, metropolis);
    // Ж through Жара all find Жара. Жарар sorts past it and past every later Cyrillic title, so
    // Metropolis comes next.
    QTest::newRow("past a Cyrillic title onto the Latin ones")
        << first << QStringLiteral("Жарар") << QStringList{zhara, zhara, zhara, zhara, metropolis};
    // With nothing sorting after zzz, every keystroke lands on the last title, Metropolis.
    QTest::newRow("past the last title")
        << first << QStringLiteral("zzz") << QStringList(3, metropolis);
    // Елью sorts just after Ель, so the fourth keystroke moves on to Жара.
    QTest::newRow("past a title onto the next")
        << zhara << QStringLiteral("Елью") << QStringList{yozhik, yolka, el, zhara};
}

void TestSearch::everyKeystrokeLandsOnTheNearestTitle() {
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QStringList, landings);
    // One expected film per typed character; a row with a miscounted list fails here before
    // landings.at is indexed.
    QCOMPARE(landings.size(), typed.size());

    CatalogueFixture fixture(catalogue());
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    ProgramWindows windows;
    moveTo(start);

    QLineEdit* box = controls().Edit1;
    for (int i = 0; i < typed.size(); ++i) {
        // One character per call, so the check below runs after every keystroke.
        testsupport::typeText(box, typed.mid(i, 1));
        verifyEverythingShows(landings.at(i), typed.left(i + 1));
        // Stops at the first wrong landing, whose message names the text typed so far, so later
        // keystrokes add no further failures.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    // The box keeps what was typed; only the search sees a capital first letter.
    QCOMPARE(box->text(), typed);
}

void TestSearch::clearingTheBoxKeepsTheRecord() {
    CatalogueFixture fixture(catalogue());
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    ProgramWindows windows;
    QLineEdit* box = controls().Edit1;

    // Every shorter text still lands on the same film, so only the empty box could move it.
    testsupport::typeText(box, QStringLiteral("Жа"));
    verifyEverythingShows(QStringLiteral("Жара"), QStringLiteral("typed"));
    // Two backspaces take Жа back to Ж and then to an empty box; the record is checked once the
    // box is empty.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    QCOMPARE(box->text(), QString());
    verifyEverythingShows(QStringLiteral("Жара"), QStringLiteral("cleared by keys"));

    // Another way to empty the box: the record the grid moved to stays as well.
    testsupport::typeText(box, QStringLiteral("Ж"));
    // Moves the table one record back without using the box, so the record kept on clearing is one
    // the search did not choose.
    Form1->Table1->prior();
    const QString beforeClearing = currentTitle();
    // clear() empties the box in a single change, not keystroke by keystroke.
    box->clear();
    verifyEverythingShows(beforeClearing, QStringLiteral("cleared at once"));
}

void TestSearch::overlongTextIsCutToTheTitleWidth() {
    CatalogueFixture fixture(catalogue());
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    ProgramWindows windows;
    QLineEdit* box = controls().Edit1;

    // Whole, the text sorts after the long title and would land on "Дорога"; cut to the
    // title's width it is the long title itself.
    const QString typed = longTitle() + QStringLiteral("яя");
    // The text is 102 characters long; cut to kTitleWidth, it equals longTitle() exactly.
    testsupport::typeText(box, typed);
    verifyEverythingShows(longTitle(), QStringLiteral("over-long"));
    // The box still shows all 102 characters; only the text used for the search is cut.
    QCOMPARE(box->text(), typed);

    // A 103rd character changes nothing the search sees, so the record stays on the long title.
    testsupport::typeText(box, QStringLiteral("я"));
    verifyEverythingShows(longTitle(), QStringLiteral("longer still"));
}

void TestSearch::recordBeingEditedIsFinishedFirst_data() {
    QTest::addColumn<bool>("typedInEditor");
    QTest::addColumn<QString>("newGenre");
    QTest::addColumn<QString>("storedGenre");

    // An edit started with nothing changed must leave the stored genre as the catalogue wrote it.
    const QString unchanged = genreOf(QStringLiteral("Дорога"));
    QTest::newRow("genre typed in the record editor is posted")
        << true << QStringLiteral("вестерн") << QStringLiteral("вестерн");
    QTest::newRow("changed record is posted")
        << false << QStringLiteral("вестерн") << QStringLiteral("вестерн");
    QTest::newRow("unchanged record is cancelled") << false << QString() << unchanged;
}

void TestSearch::recordBeingEditedIsFinishedFirst() {
    QFETCH(bool, typedInEditor);
    QFETCH(QString, newGenre);
    QFETCH(QString, storedGenre);

    CatalogueFixture fixture(catalogue());
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    ProgramWindows windows;
    moveTo(QStringLiteral("Дорога"));
    if (typedInEditor) {
        // Still in the editor's box, not yet handed to the field, when the search runs.
        Form2->show();
        // Form2's genre box is found by its object name; a null result fails the row before
        // anything is typed.
        auto* genreBox = Form2->findChild<platform::DBEdit*>(QStringLiteral("DBEdit1"));
        QVERIFY(genreBox);
        genreBox->setFocus();
        genreBox->selectAll();
        testsupport::typeText(genreBox, newGenre);
        // Typing into the bound box puts the table into Edit while the new genre stays pending in
        // the box. This is the state the search must deal with.
        QCOMPARE(Form1->Table1->state(), db::DataSetState::Edit);
        QVERIFY(genreBox->hasPendingEdit());
    } else {
        // Without the editor, the table is put into Edit directly. With an empty newGenre no field
        // is set, so the record stays unchanged.
        Form1->Table1->edit();
        if (!newGenre.isEmpty()) {
            Form1->Table1->fieldByName(QStringLiteral("Ganre"))->setAsString(newGenre);
        }
    }

    // The search has to finish that edit before moving: it lands on Жара and leaves the table
    // browsing.
    testsupport::typeText(controls().Edit1, QStringLiteral("Ж"));
    QCOMPARE(currentTitle(), QStringLiteral("Жара"));
    QCOMPARE(Form1->Table1->state(), db::DataSetState::Browse);

    // A second, separate opening of the stored catalogue shows what was written to the file, not
    // what the program's table holds in memory.
    OpenCatalogue stored(fixture);
    stored.table.findNearest(QStringLiteral("Дорога"));
    QCOMPARE(stored.value(QStringLiteral("Name")), QStringLiteral("Дорога"));
    QCOMPARE(stored.value(QStringLiteral("Ganre")), storedGenre);
}

void TestSearch::foundTitleHeadsTheList_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found");
    // The top row shown afterwards; the list cannot scroll past its last page.
    QTest::addColumn<QString>("topRow");

    QTest::newRow("below the page shown")
        << QStringLiteral("Фильм 40") << QStringLiteral("Фильм 40") << QStringLiteral("Фильм 40");
    QTest::newRow("within the page shown")
        << QStringLiteral("Фильм 03") << QStringLiteral("Фильм 03") << QStringLiteral("Фильм 03");
    QTest::newRow("on the last page")
        << QStringLiteral("Фильм 99") << QStringLiteral("Фильм 99") << QString();
}

// A found title is shown with the titles after it, not on the bottom row.
void TestSearch::foundTitleHeadsTheList() {
    QFETCH(QString, typed);
    QFETCH(QString, found);
    QFETCH(QString, topRow);

    std::vector<FilmRow> films;
    // Titles run from Фильм 00 to Фильм 99. The zero-padded numbers keep title order equal to
    // number order, so row i holds film i.
    for (int i = 0; i < 100; ++i) {
        films.push_back({QStringLiteral("Фильм %1").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("драма"), QString(), QString()});
    }
    CatalogueFixture fixture(films);
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    ProgramWindows windows;
    platform::DBGrid* list = controls().DBGrid1;
    // With fewer than 50 rows visible, the list can scroll far enough for Фильм 40 to head it,
    // with rows to spare below.
    QVERIFY(list->visibleRowCount() < 50);

    testsupport::typeText(controls().Edit1, typed);
    QCOMPARE(currentTitle(), found);
    // rowAt(0) is the model row at the viewport's top edge; its title is compared with topRow.
    const int top = list->rowAt(0);
    const QString shownFirst = list->model()->index(top, 0).data().toString();
    if (topRow.isEmpty()) {
        // The last page: the found title is shown and the list ends at the bottom.
        QVERIFY(top < 99);
        // The row at the viewport's last pixel must be Фильм 99, so the list is scrolled to its
        // end. top < 99 rules out a list scrolled until Фильм 99 is its only row.
        QCOMPARE(list->rowAt(list->viewport()->height() - 1), 99);
    } else {
        QCOMPARE(shownFirst, topRow);
    }
}

void TestSearch::searchWithoutCatalogueShowsTheError() {
    CatalogueFixture fixture(catalogue());
    QVERIFY2(fixture.isValid(), qPrintable(fixture.error()));
    // Removing the table file before ProgramWindows is built makes the program's own opening of
    // the catalogue fail.
    QVERIFY(QFile::remove(fixture.tableFile()));
    MessageBoxRecorder boxes;
    ProgramWindows windows;
    QTRY_COMPARE(boxes.count(), 1); // the catalogue could not be opened
    // Forgets the opening error so that only boxes caused by the search are counted.
    boxes.clear();

    testsupport::typeText(controls().Edit1, QStringLiteral("Ж"));
    // QTRY_COMPARE keeps processing events until exactly one box has been recorded or the wait
    // runs out.
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    QVERIFY(!boxes.boxes().first().text.isEmpty());
    // The failed search leaves the typed letter in the box.
    QCOMPARE(controls().Edit1->text(), QStringLiteral("Ж"));
}

QTEST_MAIN(TestSearch)
#include "test_search.moc"
