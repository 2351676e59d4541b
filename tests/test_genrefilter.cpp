/*
 * Checks the genre filter window Form3 together with the main window Form1. Each test builds a
 * twelve-film catalogue with CatalogueFixture and the program's windows with ProgramWindows, then
 * works the windows as a user would. The helpers find controls by object name and read back the
 * table's filter, the current record, the grid's titles, the status bar text and the progress bar.
 * The usual path is the filter command opening Form3, a genre chosen from the list or typed, then
 * the filter button, which closes the window and filters the table. The command toggles the filter
 * off again, and cancel, an engine failure under a foreign lock and a close request are checked
 * too.
 */
#include "catalogue/Unit1.h"
#include "filter/Unit3.h"
#include "platform/controls/StatusBar.h"
#include "platform/engine/Field.h"
#include "platform/engine/Table.h"
#include "platform/services/Look.h"
#include "support/CatalogueFixture.h"
#include "support/MessageBoxRecorder.h"
#include "support/ProgramFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sqlite3.h>

using testsupport::CatalogueFixture;
using testsupport::FilmRow;
using testsupport::MessageBoxRecorder;
using testsupport::ProgramWindows;

namespace {

// Stored out of title order, so that the first film of a genre in title order is never the
// first one of it in the file.
std::vector<FilmRow> genreFilms() {
    // Besides the stored order, the genres cover the cases the filter rows need: two films without
    // a genre, capitalised forms of two genres, apostrophes, a genre of two words, and three
    // genres beginning with "ко".
    return {
        {"Огни", "ко"},
        {"Вий", "драма"},
        {"Лето", ""},
        {"Зонтик", "концерт"},
        {"Аэлита", "фантастика"},
        {"Кабаре", "рок'н'ролл"},
        {"Броненосец", "драма"},
        {"Игла", "Комедия"},
        {"Метрополис", ""},
        {"Жених", "Драма"},
        {"Нанук", "документальный фильм"},
        {"Золото", "комедия"},
    };
}

// The twelve titles in the order the unfiltered grid shows them. The first is the film that is
// current after a filter is lifted.
const QStringList kAllTitles = {"Аэлита", "Броненосец", "Вий",  "Жених",      "Золото", "Зонтик",
                                "Игла",   "Кабаре",     "Лето", "Метрополис", "Нанук",  "Огни"};

// The windows' controls, by the names their window descriptions give them.
template <class Control> Control* control(const QWidget* window, const char* name) {
    // A missing control ends the whole run with qFatal, so no null pointer reaches a test.
    auto* found = window->findChild<Control*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no control %s", name);
    }
    return found;
}
QComboBox* combo() {
    return control<QComboBox>(Form3, "ComboBox1");
}
QToolButton* filterButton() {
    return control<QToolButton>(Form3, "SpeedButton1");
}
QToolButton* cancelButton() {
    return control<QToolButton>(Form3, "SpeedButton2");
}
QProgressBar* progressBar() {
    return control<QProgressBar>(Form1, "ProgressBar1");
}
QAbstractItemView* titleList() {
    return control<QAbstractItemView>(Form1, "DBGrid1");
}
// Read as a member of Form1, not looked up by name like the controls.
db::Table* table() {
    return Form1->Table1;
}
// When no record exists, as when no film passes a filter, the text is expected to be empty:
// genreShowsOnlyItsFilms compares it with titles.value(0), which is an empty QString for an empty
// list.
QString currentTitle() {
    return table()->fieldByName(QStringLiteral("Name"))->displayText();
}
QString statusText() {
    // The first panel of the status bar, which holds the record count text.
    return control<platform::StatusBar>(Form1, "StatusBar1")->panelText(0);
}

// Column 0 of each row of the grid's model.
QStringList gridTitles() {
    const QAbstractItemModel* model = titleList()->model();
    QStringList titles;
    for (int row = 0; row < model->rowCount(); ++row) {
        titles << model->data(model->index(row, 0)).toString();
    }
    return titles;
}

void typeGenre(const QString& text) {
    // Cleared first because the combo keeps its text between openings; clearing makes the typed
    // text stand alone.
    combo()->lineEdit()->clear();
    testsupport::typeText(combo()->lineEdit(), text);
}

// The filter command, as the menu item runs it.
void filterCommand() {
    control<QAction>(Form1, "N6")->trigger();
}

void pressFilter() {
    QTest::mouseClick(filterButton(), Qt::LeftButton);
}

// Moves away from the first film, so that a filter has to make its first film current.
void moveToLastFilm() {
    // Afterwards the current title must differ from the first title in title order.
    table()->last();
    QVERIFY(currentTitle() != kAllTitles.constFirst());
}

// The write lock that another program holds on the catalogue's file: posting fails meanwhile.
class ForeignLock {
public:
    // Opens a connection of its own. BEGIN EXCLUSIVE takes SQLite's exclusive lock on the file, so
    // other connections cannot write until the transaction ends; locked() tells whether the lock
    // was obtained.
    explicit ForeignLock(const QString& file) {
        sqlite3_open(file.toUtf8().constData(), &connection_);
        locked_ =
            sqlite3_exec(connection_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ForeignLock() {
        // Rolling back ends the transaction and frees the lock before the connection is closed.
        sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(connection_);
    }
    // Not copyable, so the connection is rolled back and closed only once.
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    bool locked() const { return locked_; }

private:
    sqlite3* connection_ = nullptr;
    bool locked_ = false;
};

} // namespace

// Each test makes its own CatalogueFixture and ProgramWindows, so every test starts from a newly
// built catalogue and newly built windows.
class GenreFilterTest : public QObject {
    Q_OBJECT

private slots:
    void windowLayout();
    void controlBounds_data();
    void controlBounds();
    void promptAppliesNoFilter();
    void genreShowsOnlyItsFilms_data();
    void genreShowsOnlyItsFilms();
    void barWalksEveryPositionAssigningEachTime();
    void filterCommandToggles();
    void comboTextPersistsBetweenOpenings();
    void cancelOnlyCloses();
    void engineErrorLeavesWindowOpen();
    void closeRequestEndsProgram();
};

void GenreFilterTest::windowLayout() {
    CatalogueFixture catalogue(genreFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    // Before any command, the window exists but is hidden: a frameless top-level window of 174 by
    // 72 that fills its background with the button face colour.
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form3->isWindow());
    QVERIFY(Form3->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(Form3->size(), QSize(174, 72));
    QCOMPARE(Form3->palette().color(QPalette::Window), platform::clBtnFace());
    QVERIFY(Form3->autoFillBackground());

    QVERIFY(combo()->isEditable());
    // The prompt is only the edit's text; the item list checked below does not contain it.
    QCOMPARE(combo()->currentText(), QStringLiteral("Выберите жанр:"));
    QStringList items;
    for (int i = 0; i < combo()->count(); ++i) {
        items << combo()->itemText(i);
    }
    QCOMPARE(items,
             QStringList({"драма", "комедия", "боевик", "документальный фильм", "фантастика", ""}));

    filterCommand();
    QVERIFY(QTest::qWaitForWindowExposed(Form3));
    // The window's centre may lie at most 4 pixels from the screen's centre, measured as Manhattan
    // length.
    const QPoint screenCentre = Form3->screen()->availableGeometry().center();
    QVERIFY2((Form3->frameGeometry().center() - screenCentre).manhattanLength() <= 4,
             "the window is centred on the screen");
}

void GenreFilterTest::controlBounds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("caption");

    // Bounds are relative to Form3. The genre box has no caption to check, so its row gives an
    // empty QString.
    QTest::newRow("genre box") << "ComboBox1" << QRect(16, 8, 145, 21) << QString();
    QTest::newRow("filter") << "SpeedButton1" << QRect(16, 40, 73, 25) << "Фильтр";
    QTest::newRow("cancel") << "SpeedButton2" << QRect(96, 40, 65, 25) << "Отмена";
}

void GenreFilterTest::controlBounds() {
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;

    auto* control = Form3->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), bounds);
    // Only the two buttons reach the caption, flatness and focus checks.
    if (auto* button = qobject_cast<QToolButton*>(control)) {
        QCOMPARE(button->text(), caption);
        QVERIFY2(button->autoRaise(), "a flat button");
        // Reached by Tab for the keyboard; a click takes no focus.
        QCOMPARE(button->focusPolicy(), Qt::TabFocus);
    }
}

void GenreFilterTest::promptAppliesNoFilter() {
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;
    // The last film is made current first, so finding it still current shows the press moved
    // nothing.
    moveToLastFilm();
    const QString before = currentTitle();
    filterCommand();
    QVERIFY(Form3->isVisible());

    // The combo still holds the untouched prompt.
    pressFilter();

    QVERIFY(!Form3->isVisible());
    // Pressing with the prompt unchanged closes the window, sets no filter and leaves the bar at
    // 0.
    QVERIFY(!table()->filtered());
    QCOMPARE(table()->filter(), QString());
    QCOMPARE(table()->recordCount(), kAllTitles.size());
    QCOMPARE(currentTitle(), before);
    QCOMPARE(progressBar()->value(), 0);
}

void GenreFilterTest::genreShowsOnlyItsFilms_data() {
    QTest::addColumn<int>("item"); // chosen from the list; -1: typed
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("titles");

    // Each expected expression puts the genre in single quotes after "Ganre =".
    QTest::newRow("a genre from the list")
        << 0 << QString() << "Ganre = 'драма'" << QStringList{"Броненосец", "Вий"};
    QTest::newRow("a genre of two words")
        << 3 << QString() << "Ganre = 'документальный фильм'" << QStringList{"Нанук"};
    QTest::newRow("the empty item: films without a genre")
        << 5 << QString() << "Ganre = ''" << QStringList{"Лето", "Метрополис"};
    QTest::newRow("a list genre no film has")
        << 2 << QString() << "Ganre = 'боевик'" << QStringList{};
    QTest::newRow("letter case counts") << -1 << "Драма"
                                        << "Ganre = 'Драма'" << QStringList{"Жених"};
    // Each apostrophe is doubled inside the quotes: рок'н'ролл becomes рок''н''ролл.
    QTest::newRow("an apostrophe is doubled") << -1 << "рок'н'ролл"
                                              << "Ganre = 'рок''н''ролл'" << QStringList{"Кабаре"};
    // ко* matches the genres ко, концерт and комедия, so Огни, Зонтик and Золото pass; the grid
    // lists them in title order as Золото, Зонтик, Огни. Комедия, with a capital, does not match.
    QTest::newRow("an asterisk selects every genre that begins so")
        << -1 << "ко*"
        << "Ganre = 'ко*'" << QStringList{"Золото", "Зонтик", "Огни"};
    QTest::newRow("the beginning respects letter case") << -1 << "Ко*"
                                                        << "Ganre = 'Ко*'" << QStringList{"Игла"};
    // The prompt with a trailing space is an ordinary genre, one that no film has.
    QTest::newRow("the prompt with one more space is a genre")
        << -1 << "Выберите жанр: "
        << "Ganre = 'Выберите жанр: '" << QStringList{};
}

void GenreFilterTest::genreShowsOnlyItsFilms() {
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(QString, expression);
    QFETCH(QStringList, titles);
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;
    const QString count = statusText();
    // Twelve films in all. The same text is expected after filtering, so the panel does not switch
    // to the filtered count.
    QCOMPARE(count, QStringLiteral(" Всего записей: 12"));
    moveToLastFilm();
    filterCommand();

    if (item >= 0) {
        // A non-negative item is chosen from the list; -1 means the text is typed instead.
        combo()->setCurrentIndex(item);
    } else {
        typeGenre(typed);
    }
    pressFilter();

    QVERIFY(!Form3->isVisible());
    QVERIFY(table()->filtered());
    QCOMPARE(table()->filter(), expression);
    QCOMPARE(table()->recordCount(), titles.size());
    QCOMPARE(gridTitles(), titles);
    // The first film in title order becomes current, not the first one stored: for драма that is
    // Броненосец, although Вий comes first in genreFilms.
    QCOMPARE(currentTitle(), titles.value(0));
    if (!titles.isEmpty()) {
        // The grid's current row follows, when there is a row.
        QCOMPARE(titleList()->currentIndex().row(), 0);
    }
    QCOMPARE(progressBar()->value(), 0);
    QCOMPARE(statusText(), count);
}

// Every position from 0 to the maximum is shown, each followed by an assignment of the filter
// that makes the first film of the genre current again, whatever moved it meanwhile.
void GenreFilterTest::barWalksEveryPositionAssigningEachTime() {
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;
    filterCommand();
    typeGenre(QStringLiteral("драма"));

    QList<int> positions;
    QStringList currentAtPosition;
    // After recording the position and the current title, the handler moves to the last record
    // whenever a filter is set. Each later recording therefore shows whether something brought the
    // first film back.
    connect(progressBar(), &QProgressBar::valueChanged, this, [&](int value) {
        positions << value;
        currentAtPosition << currentTitle();
        if (table()->filtered()) {
            table()->last();
        }
    });
    // The bar already stands at 0, and valueChanged fires only on a change, so no 0 is recorded at
    // the start. The closing 0 is recorded because the bar stood at 100.
    const int start = progressBar()->value();
    pressFilter();

    QCOMPARE(start, 0);
    QList<int> expected;
    for (int v = 1; v <= 100; ++v) {
        expected << v;
    }
    // 100 positions followed by the reset: 101 values in all.
    expected << 0;
    QCOMPARE(positions, expected);
    // Whenever the bar moves, the first film of the genre is current: the assignment at the
    // previous position brought it back from where the spy had moved.
    for (qsizetype i = 0; i < currentAtPosition.size(); ++i) {
        QCOMPARE(currentAtPosition.at(i), QStringLiteral("Броненосец"));
    }
    QCOMPARE(progressBar()->maximum(), 100);
    QCOMPARE(progressBar()->value(), 0);
    // The bar reached 0 after the last assignment: what the handler left current is the film
    // the spy moved to, so no assignment followed the reset.
    QCOMPARE(currentTitle(), QStringLiteral("Вий"));
}

void GenreFilterTest::filterCommandToggles() {
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;
    const QString count = statusText();

    filterCommand();
    QVERIFY2(Form3->isVisible(), "no filter active: the command opens the window");
    typeGenre(QStringLiteral("драма"));
    pressFilter();
    QVERIFY(table()->filtered());
    QCOMPARE(table()->recordCount(), 2);
    // Under the filter, this moves to Вий, the last of the two drama films.
    moveToLastFilm();

    filterCommand();
    QVERIFY2(!Form3->isVisible(), "a filter active: the command only lifts it");
    QVERIFY(!table()->filtered());
    QCOMPARE(table()->recordCount(), kAllTitles.size());
    QCOMPARE(gridTitles(), kAllTitles);
    // Lifting the filter makes the first film in title order current, whatever record was current
    // under the filter.
    QCOMPARE(currentTitle(), kAllTitles.constFirst());
    QCOMPARE(statusText(), count);

    filterCommand();
    QVERIFY2(Form3->isVisible(), "lifted: the command opens the window again");
    QVERIFY(!table()->filtered());
}

void GenreFilterTest::comboTextPersistsBetweenOpenings() {
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;

    filterCommand();
    typeGenre(QStringLiteral("фант"));
    // Cancel keeps the typed text, which the next opening shows.
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    filterCommand();
    QCOMPARE(combo()->currentText(), QStringLiteral("фант"));

    typeGenre(QStringLiteral("Драма"));
    pressFilter();
    filterCommand(); // lifts
    filterCommand(); // opens
    QVERIFY(Form3->isVisible());
    QCOMPARE(combo()->currentText(), QStringLiteral("Драма"));

    // Enter takes nothing into the list of genres.
    QTest::keyClick(combo()->lineEdit(), Qt::Key_Return);
    // Six is the number of items the combo starts with.
    QCOMPARE(combo()->count(), 6);
}

void GenreFilterTest::cancelOnlyCloses() {
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;
    moveToLastFilm();
    const QString before = currentTitle();
    filterCommand();
    // A genre is chosen before cancelling, so the test shows that cancel ignores the choice.
    combo()->setCurrentIndex(0);
    // Counts every valueChanged from here on; cancel must cause none.
    QSignalSpy barMoves(progressBar(), &QProgressBar::valueChanged);

    QTest::mouseClick(cancelButton(), Qt::LeftButton);

    QVERIFY(!Form3->isVisible());
    QVERIFY(!table()->filtered());
    QCOMPARE(table()->filter(), QString());
    QCOMPARE(currentTitle(), before);
    QCOMPARE(barMoves.count(), 0);
}

// A changed record waits to be posted while another program holds the catalogue's write lock:
// the assignment at the bar's position 40 has to post it and fails. The engine's error is
// shown, the window stays open and the bar stays where the failure stopped it.
void GenreFilterTest::engineErrorLeavesWindowOpen() {
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;
    filterCommand();
    typeGenre(QStringLiteral("драма"));

    // Empty until the bar reaches 40, so the handler takes the lock and edits only once, even if
    // 40 comes again.
    std::unique_ptr<ForeignLock> lock;
    connect(progressBar(), &QProgressBar::valueChanged, this, [&](int value) {
        if (value == 40 && !lock) {
            lock = std::make_unique<ForeignLock>(catalogue.tableFile());
            // The record is put into edit and changed, so the next assignment of the filter has a
            // change to post, and the held lock makes that post fail.
            table()->edit();
            table()->fieldByName(QStringLiteral("Info"))->setAsString(QStringLiteral("changed"));
        }
    });
    // Records the message boxes the program shows, so their number, icon and text can be checked
    // below.
    MessageBoxRecorder boxes;
    pressFilter();
    QVERIFY(lock && lock->locked());
    // Released as soon as the press returns, so the checks below run with the catalogue unlocked.
    lock.reset();

    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().constFirst().icon, QMessageBox::Critical);
    QVERIFY2(boxes.texts().constFirst().contains(QStringLiteral("locked")),
             qPrintable(boxes.texts().constFirst()));
    QVERIFY(Form3->isVisible());
    // The bar stops at 40, where the failing assignment was made, and the filter set at earlier
    // positions remains.
    QCOMPARE(progressBar()->value(), 40);
    QVERIFY(table()->filtered());
}

// The window has no caption bar; the desktop's close request (Alt+F4) ends the whole program.
void GenreFilterTest::closeRequestEndsProgram() {
    CatalogueFixture catalogue(genreFilms());
    ProgramWindows windows;
    filterCommand();

    // Starts true, so a close call that never ran also fails the check of !closed below.
    bool closed = true;
    // Called from the event loop started below, so the close request is handled while the program
    // runs, as it would be for a user.
    QTimer::singleShot(0, Form3, [&] { closed = Form3->close(); });
    // If the close request does not end the loop within five seconds, exit(1) ends it, and the
    // exit code check fails instead of the test hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    // Returns the code the loop was ended with; the program ending on the close request is
    // expected to give 0.
    const int exitCode = QCoreApplication::exec();

    QCOMPARE(exitCode, 0);
    // close() returns false: the window refuses to close itself and stays visible, yet the request
    // ends the event loop.
    QVERIFY2(!closed, "the window itself refuses to close");
    QVERIFY(Form3->isVisible());
}

// QTEST_MAIN provides a QApplication, which the widgets need.
QTEST_MAIN(GenreFilterTest)
#include "test_genrefilter.moc"
