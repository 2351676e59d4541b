// The record editor window over a real catalogue, with the main window beside it: browsing,
// inserting, editing and deleting through its navigator, grid and edits, and what the main
// window shows meanwhile.

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "platform/controls/DBEdit.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/DBMemo.h"
#include "platform/controls/DBNavigator.h"
#include "platform/controls/StatusBar.h"
#include "platform/engine/Field.h"
#include "platform/engine/Table.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/Look.h"
#include "support/CatalogueFixture.h"
#include "support/EditorWindows.h"
#include "support/ModalScript.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <sqlite3.h>

using platform::DBNavigator;
using namespace testsupport;

namespace {

// Physical order differs from title order on purpose.
const std::vector<FilmRow> kFilms = {
    {"Генерал", "комедия", "general", "Паровоз."},  {"Носферату", "драма", "nosferatu", "Вампир."},
    {"Броненосец", "драма", "potemkin", "Одесса."}, {"Малыш", "комедия", "kid", "Бродяга."},
    {"Аэлита", "фантастика", "aelita", "Марс."},
};
// The titles in the order the catalogue shows them, which is alphabetical, so a row number here is
// the row the grid and the navigator use; compared with whole lists read back from the file.
const QStringList kTitles = {"Аэлита", "Броненосец", "Генерал", "Малыш", "Носферату"};
// Генерал is first in kFilms but third by title (Аэлита 0, Броненосец 1, Генерал 2), so a test
// that starts here is away from both ends.
constexpr int kGeneralRow = 2;
// Row 4 by title is Носферату, the last record of five.
constexpr int kLastRow = 4;

// A real mouse click rather than a call, so a disabled button does nothing here, as it would for a
// user.
void click(DBNavigator::Button which) {
    QTest::mouseClick(editorNavigator()->button(which), Qt::LeftButton);
}

// Types at the end of an edit's text, as a user clicking into it would.
void typeAtEnd(platform::DBEdit* edit, const QString& text) {
    // MouseFocusReason, as a click would give; then end(false) puts the cursor after the last
    // character without marking, so the text is added to the field's value instead of replacing a
    // selection.
    edit->setFocus(Qt::MouseFocusReason);
    edit->end(false);
    typeIntoFocus(text);
}

// Buttons' enabled states left to right, "1" for enabled.
QString navigatorMask() {
    // Built in the navigator's Button order, 0 to kButtonCount - 1, giving ten characters laid out
    // as in the column comment of navigatorEnabledStates_data; on the first of five records this
    // gives "0011111001".
    QString mask;
    for (int i = 0; i < DBNavigator::kButtonCount; ++i) {
        const auto which = static_cast<DBNavigator::Button>(i);
        mask += editorNavigator()->button(which)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return mask;
}

// The writes the editor's refusal tests make: a post of " немая" typed after Генерал's genre, or
// a delete of Генерал.
void startWriteOnGeneral(const QString& action) {
    // Both writes start on Генерал (row 2 by title); only a post needs typing first, which puts
    // the record into editing, while a delete needs nothing before its click.
    catalogueTable()->moveToRow(kGeneralRow);
    if (action == "post") {
        typeAtEnd(editorGenre(), " немая");
    }
}

void runWrite(const QString& action) {
    // Any action other than "post" clicks Delete; the import case never comes here.
    click(action == "post" ? DBNavigator::Post : DBNavigator::Delete);
}

// The answers a refused write needs: the delete's confirmation, then the one error box.
void answerRefusedWrite(ModalScript& boxes, const QString& action) {
    // A delete asks for confirmation before the engine is reached, so its OK is queued before the
    // error box's; a post or an import meets only the error box.
    if (action == "delete") {
        boxes.then(ModalScript::press("OK"));
    }
    boxes.then(ModalScript::press("OK"));
}

// Every answer used, nothing more shown, the last box an error box: the one the write raised.
void verifyOneErrorBox(const ModalScript& boxes) {
    // No box appeared beyond the queued answers, and every queued answer was used; for a delete
    // that means two boxes, and the Critical icon on the last one shows the error came after the
    // confirmation.
    QCOMPARE(boxes.unexpected(), 0);
    QCOMPARE(boxes.pending(), 0);
    QCOMPARE(boxes.seen().constLast().icon, QMessageBox::Critical);
}

// A refused post leaves the record in editing with the typed text.
void verifyPostStillEditing() {
    // Still Edit, not Browse: the refused post kept the edit buffer, with " немая" after the
    // original "комедия".
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Edit);
    QCOMPARE(editorGenre()->text(), "комедия немая");
}

// Read through a separate OpenCatalogue on the fixture, so the list shows what is in the file, not
// what the program's table holds in memory; the tests compare it with lists in title order.
QStringList storedTitles(const CatalogueFixture& catalogue) {
    const OpenCatalogue reader(catalogue);
    return reader.column(QStringLiteral("Name"));
}

// Display text of column 0 in the main window's list, compared with the editor's titles to see
// whether a change has reached the main window yet.
QString mainListTitle(int row) {
    return mainList()->model()->index(row, 0).data().toString();
}

// Panel 0 of the main status bar carries the record count, compared with TForm1::recordCountText.
QString statusText() {
    return mainStatusBar()->panelText(0);
}

// Another program holding the catalogue's file for itself: the engine can read but not write.
class ExclusiveLock {
public:
    // Opens without SQLITE_OPEN_CREATE, so the catalogue's file must already exist; held_ becomes
    // true only when both the open and BEGIN EXCLUSIVE succeed, and the tests check held() so that
    // a lock that was not taken fails the test instead of letting the write pass.
    explicit ExclusiveLock(const QString& file) {
        if (sqlite3_open_v2(file.toUtf8().constData(), &connection_, SQLITE_OPEN_READWRITE,
                            nullptr) == SQLITE_OK) {
            held_ = sqlite3_exec(connection_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) ==
                    SQLITE_OK;
        }
    }
    // ROLLBACK ends the transaction without writing anything, which releases the lock;
    // engineErrorIsShown relies on this when it resets its lock and tries the same write again.
    ~ExclusiveLock() {
        sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(connection_);
    }
    // Copies are deleted because each copy would roll back and close the same connection in its
    // destructor.
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    bool held() const { return held_; }

private:
    sqlite3* connection_ = nullptr;
    bool held_ = false;
};

// Another program changing the catalogue's file directly: one statement, as a tool would.
void runInAnotherProgram(const QString& file, const char* sql) {
    // A connection of its own, separate from the program's table, so the program's copy of the
    // record goes stale; sqlite3_exec runs the one statement in autocommit, so it is in the file
    // before this returns.
    sqlite3* connection = nullptr;
    QCOMPARE(
        sqlite3_open_v2(file.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    QCOMPARE(sqlite3_exec(connection, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(connection);
}

} // namespace

// Each slot builds its own EditorProgram or CatalogueFixture and tears it down on return, so no
// record position, filter, edit or lock carries from one test to the next; a slot with a _data
// partner runs once per row that partner adds.
class TestEditor : public QObject {
    Q_OBJECT

private slots:
    void windowAsDescribed();
    void controlsAsLaidOut_data();
    void controlsAsLaidOut();
    void tabOrder();
    void closingHides();

    void navigatorEnabledStates_data();
    void navigatorEnabledStates();
    void editingThroughTheNavigator_data();
    void editingThroughTheNavigator();
    void gridKeys_data();
    void gridKeys();
    void unchangedInsertionDisappears_data();
    void unchangedInsertionDisappears();
    void maximumLengths_data();
    void maximumLengths();
    void engineErrorIsShown_data();
    void engineErrorIsShown();
    void changeByAnotherProgramIsNotOverwritten_data();
    void changeByAnotherProgramIsNotOverwritten();
    void readOnlyCatalogueRefusesEachWriteOnce_data();
    void readOnlyCatalogueRefusesEachWriteOnce();
    void endingTheProgramDiscardsUnpostedChange_data();
    void endingTheProgramDiscardsUnpostedChange();

    void mainWindowFollowsMoves_data();
    void mainWindowFollowsMoves();
    void titleReachesMainListWhenCellIsLeft();
    void mediaNameRefreshesMainWindowOnlyOnLeaveOrPost_data();
    void mediaNameRefreshesMainWindowOnlyOnLeaveOrPost();
    void filterLimitsEditorToFilteredRecords();
};

// --- the window -------------------------------------------------------------------------------

void TestEditor::windowAsDescribed() {
    // Every check on Form2 and Form1 below needs ready() first, since both windows come from this
    // program.
    EditorProgram program(kFilms);
    QVERIFY(program.ready());

    QCOMPARE(Form2->windowTitle(), "Добавление записей");
    // 341 by 357 pixels, with equal minimum and maximum sizes so the user cannot resize it; this
    // matches having no maximize button.
    QCOMPARE(Form2->size(), QSize(341, 357));
    QCOMPARE(Form2->minimumSize(), Form2->maximumSize());
    const Qt::WindowFlags flags = Form2->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(Form2->font().pixelSize(), 11);
    QCOMPARE(Form2->palette().color(QPalette::Window), platform::clBtnFace());
    // Up to 4 pixels of Manhattan distance between the frame centre and the centre of the screen's
    // free area allows for rounding when the sizes are odd.
    const QPoint screenCentre = Form2->screen()->availableGeometry().center();
    QVERIFY2((Form2->frameGeometry().center() - screenCentre).manhattanLength() <= 4,
             "the editor opens in the middle of the screen");

    // Every control works on the main window's one data source, each on its own field.
    db::DataSource* source = Form1->DataSource1;
    // Genre, media name and description are bound to the fields Ganre, Img and Info; the grid
    // shows only Name, so it has one column, and it is editable.
    QCOMPARE(editorGenre()->dataSource(), source);
    QCOMPARE(editorGenre()->dataField(), "Ganre");
    QCOMPARE(editorMediaName()->dataSource(), source);
    QCOMPARE(editorMediaName()->dataField(), "Img");
    QCOMPARE(editorDescription()->dataSource(), source);
    QCOMPARE(editorDescription()->dataField(), "Info");
    QCOMPARE(editorGrid()->dataSource(), source);
    QCOMPARE(editorGrid()->columns(), QStringList{"Name"});
    QVERIFY(!editorGrid()->isReadOnly());
    QCOMPARE(editorNavigator()->dataSource(), source);
    // On opening, the current record is Аэлита, the first by title, not Генерал, which is
    // physically first.
    QCOMPARE(editorGenre()->text(), "фантастика");
    QCOMPARE(editorDescription()->text(), "Марс.");

    // The grid and the three edits are painted in button face, the same colour as the window,
    // instead of the default white base.
    for (QWidget* control :
         {static_cast<QWidget*>(editorGrid()), static_cast<QWidget*>(editorGenre()),
          static_cast<QWidget*>(editorMediaName()), static_cast<QWidget*>(editorDescription())}) {
        QCOMPARE(control->palette().color(QPalette::Base), platform::clBtnFace());
    }

    // One hint per button, in the same Button order that navigatorMask and the step names use.
    const QStringList hints = {
        "Перейти в начало",        "Предыдущая запись", "Следующая запись",     "Перейти в конец",
        "Вставить запись",         "Удалить запись",    "Редактировать запись", "Ок",
        "Отменить редактирование", "Обновить"};
    for (int i = 0; i < DBNavigator::kButtonCount; ++i) {
        QCOMPARE(editorNavigator()->button(static_cast<DBNavigator::Button>(i))->toolTip(),
                 hints.at(i));
    }

    const QToolButton* import = editorImportButton();
    QVERIFY(import->autoRaise());
    QVERIFY(!import->icon().isNull());
    // Reached by Tab for the keyboard, not by a click (a click must not take the focus from the
    // media name being typed).
    QCOMPARE(import->focusPolicy(), Qt::TabFocus);
    QCOMPARE(import->accessibleName(), "Импортировать изображение");
    QVERIFY(!import->accessibleDescription().isEmpty());
    // The filter is a description and a pattern joined by "|".
    QCOMPARE(Form2->OpenPictureDialog1.filter(), "Bitmaps (*.bmp)|*.bmp");
}

void TestEditor::controlsAsLaidOut_data() {
    // Bounds are in Form2's own coordinates; an empty caption marks a row that is not a label and
    // skips the label checks.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("caption"); // labels only
    QTest::newRow("navigator") << "DBNavigator1" << QRect(8, 8, 320, 25) << "";
    QTest::newRow("title label") << "Label1" << QRect(8, 40, 113, 13) << "Название фильма:";
    QTest::newRow("grid") << "DBGrid1" << QRect(8, 56, 169, 289) << "";
    QTest::newRow("genre label") << "Label2" << QRect(184, 40, 38, 13) << "Жанр:";
    QTest::newRow("genre") << "DBEdit1" << QRect(184, 56, 145, 21) << "";
    QTest::newRow("media label") << "Label3" << QRect(184, 80, 154, 13) << "Имя изображения/видео:";
    QTest::newRow("media name") << "DBEdit2" << QRect(184, 96, 121, 21) << "";
    // The media edit spans x 184 to 305, so the 23-pixel import button at 312 sits just right of
    // it, on the same row.
    QTest::newRow("import") << "SpeedButton1" << QRect(312, 96, 23, 22) << "";
    QTest::newRow("description label") << "Label4" << QRect(184, 120, 63, 13) << "Описание:";
    QTest::newRow("description") << "DBMemo1" << QRect(184, 136, 145, 209) << "";
}

void TestEditor::controlsAsLaidOut() {
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    EditorProgram program(kFilms);
    QVERIFY(program.ready());

    // findChild searches the whole tree, so the parent check that follows also makes sure the
    // control sits directly on the window, where these bounds apply.
    const QWidget* control = Form2->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), Form2);
    QCOMPARE(control->geometry(), bounds);
    if (!caption.isEmpty()) {
        const auto* label = qobject_cast<const QLabel*>(control);
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pixelSize(), 11);
        // A bold 11-pixel caption must fit its label's width, e.g. "Имя изображения/видео:" within
        // 154 pixels, or its end would be cut off.
        QVERIFY2(label->sizeHint().width() <= bounds.width(), "the whole caption shows");
    }
}

// The memo comes before the media name although it stands below it; then the import button
// beside the media name; Tab then goes through the navigator's buttons that can act (a click on
// one takes no focus) back to the grid, where Tab moves to the next record and keeps the focus.
void TestEditor::tabOrder() {
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    // The walk starts from the genre edit, so the first Tab should land on the memo.
    editorGenre()->setFocus(Qt::MouseFocusReason);
    QList<QWidget*> expected = {editorDescription(), editorMediaName(), editorImportButton()};
    const auto* navigator = Form2->findChild<platform::DBNavigator*>("DBNavigator1");
    QVERIFY(navigator);
    // Every button takes focus only by Tab; the disabled ones (first and prior, since the window
    // opens on the first record) are left out of the expected sequence because a disabled widget
    // takes no focus.
    for (QToolButton* button : navigator->findChildren<QToolButton*>()) {
        QCOMPARE(button->focusPolicy(), Qt::TabFocus);
        if (button->isEnabled()) {
            expected << button;
        }
    }
    // At the first record six buttons are enabled; requiring more than two keeps a nearly empty
    // navigator from passing.
    QVERIFY(expected.size() > 2);
    // The grid appears twice: once when Tab reaches it, once after the extra Tab inside it, which
    // must keep the focus there.
    expected << editorGrid() << editorGrid();

    QList<QWidget*> visited;
    // At most 20 presses, so a chain that never reaches the grid ends the loop, and the comparison
    // below then fails, instead of hanging.
    for (int i = 0; i < 20 && QApplication::focusWidget() != editorGrid(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget();
    QCOMPARE(visited, expected);
    // The Tab inside the grid moved from row 0, Аэлита, to row 1, Броненосец, without starting an
    // edit.
    QCOMPARE(currentValue("Name"), "Броненосец");
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
}

void TestEditor::closingHides() {
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    catalogueTable()->moveToRow(kGeneralRow);
    // A QPointer becomes null if the window is deleted, so it shows whether closing destroyed the
    // window or only hid it.
    QPointer<TForm2> window = Form2;

    QVERIFY(Form2->close());

    QVERIFY(window);
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->isVisible());
    // The main window's menu handler shows the editor again; it still shows Генерал (media name
    // "general"), since both windows follow the same data source.
    Form1->N10Click();
    QVERIFY(Form2->isVisible());
    QCOMPARE(editorMediaName()->text(), "general");
}

// --- editing ----------------------------------------------------------------------------------

void TestEditor::navigatorEnabledStates_data() {
    // The mask column reads as in navigatorMask: one character per button, "1" for enabled.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("mask");
    //                                         first prior next last ins del edit post cancel refr
    QTest::newRow("first record") << "first"
                                  << "0011111001";
    QTest::newRow("a middle record") << "middle"
                                     << "1111111001";
    QTest::newRow("last record") << "last"
                                 << "1100111001";
    // While editing, Edit is off and Post and Cancel are on; inserting from the grid gives the
    // same ten states.
    QTest::newRow("typing in an edit") << "typing"
                                       << "1111110111";
    QTest::newRow("inserting from the grid") << "inserting"
                                             << "1111110111";
    QTest::newRow("only record") << "only"
                                 << "0000111001";
    // With no records all four moves and Delete are off, yet Insert, Edit and Refresh stay
    // enabled.
    QTest::newRow("empty table") << "empty"
                                 << "0000101001";
    // The comedies are Генерал and Малыш; one Next from the first of them reaches the last record
    // of the filtered set, so next and last turn off as at the table's end.
    QTest::newRow("end of a filtered set") << "filtered end"
                                           << "1100111001";
    QTest::newRow("table closed") << "closed"
                                  << "0000000000";
}

void TestEditor::navigatorEnabledStates() {
    QFETCH(QString, situation);
    QFETCH(QString, mask);
    // "only" keeps the first physical row, Генерал; "empty" opens the editor on a table with no
    // records.
    std::vector<FilmRow> films = kFilms;
    if (situation == "empty") {
        films.clear();
    } else if (situation == "only") {
        films.resize(1);
    }
    EditorProgram program(films);
    QVERIFY(program.ready());

    // The three situations that start mid-table move to Генерал so that no moving button is
    // disabled by the position.
    if (situation == "middle" || situation == "typing" || situation == "inserting") {
        catalogueTable()->moveToRow(kGeneralRow);
    } else if (situation == "last") {
        click(DBNavigator::Last);
    } else if (situation == "filtered end") {
        // Filtering to comedies puts the first of them current before the click.
        catalogueTable()->setFilter("Ganre = 'комедия'");
        catalogueTable()->setFiltered(true);
        click(DBNavigator::Next);
    } else if (situation == "closed") {
        catalogueTable()->close();
    }
    if (situation == "typing") {
        typeAtEnd(editorGenre(), "!");
    } else if (situation == "inserting") {
        QTest::keyClick(editorGrid(), Qt::Key_Insert);
    }

    QCOMPARE(navigatorMask(), mask);
}

void TestEditor::editingThroughTheNavigator_data() {
    // Each row gives the start position, the comma-separated steps, the answer for the
    // confirmation box if one is expected, and the record, genre and stored titles expected
    // afterwards.
    QTest::addColumn<int>("startRow");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("answer"); // the confirmation box's button, if one is expected
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QStringList>("titles");

    const QStringList withoutGeneral = {"Аэлита", "Броненосец", "Малыш", "Носферату"};
    // A record posted with only a title has an empty genre; Ярость sorts after Носферату, so the
    // stored list is kTitles with it added at the end.
    QTest::newRow("insert, type a title, post") << kGeneralRow << "insert,title:Ярость,post"
                                                << ""
                                                << "Ярость"
                                                << "" << (kTitles + QStringList{"Ярость"});
    QTest::newRow("insert, type a title, cancel") << kGeneralRow << "insert,title:Ярость,cancel"
                                                  << ""
                                                  << "Генерал"
                                                  << "комедия" << kTitles;
    QTest::newRow("edit, type, post") << kGeneralRow << "edit,genre: немая,post"
                                      << ""
                                      << "Генерал"
                                      << "комедия немая" << kTitles;
    // Typing into a bound edit starts editing by itself, so the result is the same as with Edit
    // clicked first.
    QTest::newRow("type without edit, post") << kGeneralRow << "genre: немая,post"
                                             << ""
                                             << "Генерал"
                                             << "комедия немая" << kTitles;
    QTest::newRow("type, cancel") << kGeneralRow << "genre: немая,cancel"
                                  << ""
                                  << "Генерал"
                                  << "комедия" << kTitles;
    // After deleting Генерал the record that followed it, Малыш, becomes current.
    QTest::newRow("delete, OK: next record current") << kGeneralRow << "delete"
                                                     << "OK"
                                                     << "Малыш"
                                                     << "комедия" << withoutGeneral;
    QTest::newRow("delete, Cancel: record stays") << kGeneralRow << "delete"
                                                  << "Cancel"
                                                  << "Генерал"
                                                  << "комедия" << kTitles;
    // Deleting Носферату, the last record, makes the one before it, Малыш, current.
    QTest::newRow("delete the last, OK: the one before current")
        << kLastRow << "delete"
        << "OK"
        << "Малыш"
        << "комедия" << QStringList{"Аэлита", "Броненосец", "Генерал", "Малыш"};
    // Deleting Аэлита leaves Броненосец (драма) first and current; mid(1) drops the first title.
    QTest::newRow("delete the first, OK") << 0 << "delete"
                                          << "OK"
                                          << "Броненосец"
                                          << "драма" << QStringList(kTitles.mid(1));
    // Delete on a record still being inserted asks for confirmation, then only cancels the
    // insertion: the file keeps five titles and Генерал is current again.
    QTest::newRow("delete a record being inserted: insertion cancelled")
        << kGeneralRow << "insert,title:Ярость,delete"
        << "OK"
        << "Генерал"
        << "комедия" << kTitles;
}

// Steps: a navigator button by its name, "title:X" typed into the grid's current cell, or
// "genre:X" typed at the end of the genre edit.
void TestEditor::editingThroughTheNavigator() {
    QFETCH(int, startRow);
    QFETCH(QString, steps);
    QFETCH(QString, answer);
    QFETCH(QString, name);
    QFETCH(QString, genre);
    QFETCH(QStringList, titles);
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    // The start row is set directly on the table, not through the navigator, so only the steps
    // below act through the editor.
    catalogueTable()->moveToRow(startRow);
    // An answer is queued only for rows expecting a confirmation; with none queued, any box counts
    // as unexpected.
    ModalScript boxes;
    if (!answer.isEmpty()) {
        boxes.then(ModalScript::press(answer));
    }

    // The names are listed in Button order, so a name's index is the value of its button.
    const QStringList buttons = {"first",  "prior", "next", "last",   "insert",
                                 "delete", "edit",  "post", "cancel", "refresh"};
    for (const QString& step : steps.split(',')) {
        // Typing into the focused grid opens its cell editor on the current row; "title:" and
        // "genre:" are both six characters, which mid(6) removes.
        if (step.startsWith("title:")) {
            editorGrid()->setFocus(Qt::MouseFocusReason);
            typeIntoFocus(step.mid(6));
        } else if (step.startsWith("genre:")) {
            typeAtEnd(editorGenre(), step.mid(6));
        } else {
            // An unknown step fails with the step's text rather than clicking whatever index -1
            // would give.
            QVERIFY2(buttons.contains(step), qPrintable(step));
            click(static_cast<DBNavigator::Button>(buttons.indexOf(step)));
        }
    }

    QCOMPARE(boxes.unexpected(), 0);
    QCOMPARE(boxes.pending(), 0);
    // Only the first box is checked, since a row expects at most one box, the confirmation.
    if (!answer.isEmpty()) {
        const ModalRecord& box = boxes.seen().constFirst();
        QCOMPARE(box.title, "Confirm");
        QCOMPARE(box.text, "Delete record?");
        QCOMPARE(box.icon, QMessageBox::Question);
    }
    // The same outcome is checked in the table, both windows, the stored file, the grid's row
    // count and the status bar, e.g. 4 rows and the count text for 4 after a confirmed delete.
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
    QCOMPARE(currentValue("Name"), name);
    QCOMPARE(currentValue("Ganre"), genre);
    QCOMPARE(editorGenre()->text(), genre);
    QCOMPARE(mainGenre()->text(), genre);
    QCOMPARE(storedTitles(program.catalogue), titles);
    QCOMPARE(editorGrid()->model()->rowCount(), titles.size());
    QCOMPARE(statusText(), TForm1::recordCountText(static_cast<int>(titles.size())));
}

void TestEditor::gridKeys_data() {
    // Each row gives the start row, a key with its modifiers, the confirmation answer, and the
    // expected state, current row, row count and title; an empty title is the new record.
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<db::DataSetState>("state");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("name");

    const int none = Qt::NoModifier;
    const auto browse = db::DataSetState::Browse;
    const auto insert = db::DataSetState::Insert;
    // Insert opens a blank record at the current row, 2, pushing Генерал down; six rows, the new
    // one unposted.
    QTest::newRow("Insert inserts above")
        << kGeneralRow << int(Qt::Key_Insert) << none << "" << insert << kGeneralRow << 6 << "";
    QTest::newRow("Down moves") << kGeneralRow << int(Qt::Key_Down) << none << "" << browse << 3
                                << 5 << "Малыш";
    // Down from row 4, the last, appends a record at row 5 instead of stopping.
    QTest::newRow("Down on the last row appends")
        << kLastRow << int(Qt::Key_Down) << none << "" << insert << 5 << 6 << "";
    // With a single column, Tab moves to the next row as Down does, and Backtab moves back.
    QTest::newRow("Tab moves") << kGeneralRow << int(Qt::Key_Tab) << none << "" << browse << 3 << 5
                               << "Малыш";
    // Qt sends Shift+Tab as Key_Backtab with the Shift modifier, so both are given here.
    QTest::newRow("Shift+Tab moves back")
        << kGeneralRow << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << browse << 1 << 5
        << "Броненосец";
    QTest::newRow("Tab on the last row appends")
        << kLastRow << int(Qt::Key_Tab) << none << "" << insert << 5 << 6 << "";
    // After a confirmed delete, row 2 remains current and now holds Малыш; the grid has four rows.
    QTest::newRow("Ctrl+Del, OK deletes")
        << kGeneralRow << int(Qt::Key_Delete) << int(Qt::ControlModifier) << "OK" << browse
        << kGeneralRow << 4 << "Малыш";
    QTest::newRow("Ctrl+Del, Cancel keeps")
        << kGeneralRow << int(Qt::Key_Delete) << int(Qt::ControlModifier) << "Cancel" << browse
        << kGeneralRow << 5 << "Генерал";
}

void TestEditor::gridKeys() {
    QFETCH(int, startRow);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, answer);
    QFETCH(db::DataSetState, state);
    QFETCH(int, row);
    QFETCH(int, rows);
    QFETCH(QString, name);
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    catalogueTable()->moveToRow(startRow);
    platform::DBGrid* grid = editorGrid();
    grid->setFocus(Qt::MouseFocusReason);
    ModalScript boxes;
    if (!answer.isEmpty()) {
        boxes.then(ModalScript::press(answer));
    }

    // One key press; any confirmation it opens is answered by the queued script before this
    // returns.
    QTest::keyClick(grid, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(boxes.unexpected(), 0);
    QCOMPARE(boxes.pending(), 0);
    QCOMPARE(catalogueTable()->state(), state);
    QCOMPARE(catalogueTable()->currentRow(), row);
    QCOMPARE(grid->model()->rowCount(), rows);
    QCOMPARE(grid->currentIndex().row(), row);
    QCOMPARE(currentValue("Name"), name);
    // The focus must still be in the grid after the key and any box.
    QCOMPARE(Form2->focusWidget(), grid);
    // Only a confirmed delete reaches the file; an inserted or appended record is not posted, so
    // the file still has five titles.
    QCOMPARE(storedTitles(program.catalogue).size(), answer == "OK" ? 4 : 5);
}

void TestEditor::unchangedInsertionDisappears_data() {
    // insertKey is Insert for a record inside the table or Down on the last row for an appended
    // one; leave is how the user moves away from it.
    QTest::addColumn<int>("startRow");
    QTest::addColumn<int>("insertKey");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("name");

    // Without a title, leaving drops the new record: five remain, and the move lands as if it had
    // never been there, e.g. Down from the record inserted at row 2 reaches Генерал.
    QTest::newRow("inserted, Up") << kGeneralRow << int(Qt::Key_Insert) << ""
                                  << "up" << 5 << "Броненосец";
    QTest::newRow("inserted, Down") << kGeneralRow << int(Qt::Key_Insert) << ""
                                    << "down" << 5 << "Генерал";
    QTest::newRow("inserted, navigator's last") << kGeneralRow << int(Qt::Key_Insert) << ""
                                                << "last" << 5 << "Носферату";
    QTest::newRow("inserted, another row clicked") << kGeneralRow << int(Qt::Key_Insert) << ""
                                                   << "click first row" << 5 << "Аэлита";
    QTest::newRow("appended, Up") << kLastRow << int(Qt::Key_Down) << ""
                                  << "up" << 5 << "Носферату";
    QTest::newRow("appended, navigator's first") << kLastRow << int(Qt::Key_Down) << ""
                                                 << "first" << 5 << "Аэлита";
    // A title typed in makes the record stay.
    QTest::newRow("inserted with a title, Down") << kGeneralRow << int(Qt::Key_Insert) << "Вий"
                                                 << "down" << 6 << "Генерал";
    QTest::newRow("appended with a title, Up") << kLastRow << int(Qt::Key_Down) << "Ярость"
                                               << "up" << 6 << "Носферату";
}

void TestEditor::unchangedInsertionDisappears() {
    QFETCH(int, startRow);
    QFETCH(int, insertKey);
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(int, records);
    QFETCH(QString, name);
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    catalogueTable()->moveToRow(startRow);
    platform::DBGrid* grid = editorGrid();
    grid->setFocus(Qt::MouseFocusReason);
    // The key puts the table into Insert, checked at once, so a later Browse state comes from
    // leaving.
    QTest::keyClick(grid, static_cast<Qt::Key>(insertKey));
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Insert);
    // For rows with no title the string is empty and the new record stays untouched.
    typeIntoFocus(typed);

    if (leave == "up") {
        QTest::keyClick(grid, Qt::Key_Up);
    } else if (leave == "down") {
        QTest::keyClick(grid, Qt::Key_Down);
    } else if (leave == "last") {
        click(DBNavigator::Last);
    } else if (leave == "first") {
        click(DBNavigator::First);
    } else if (leave == "click first row") {
        // Row 0, column 0, is Аэлита's title cell.
        grid->clickCell(0, 0);
    }

    // The grid, the main list and the file must agree on the number of records, so a dropped
    // record was not posted blank behind the windows.
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
    QCOMPARE(grid->model()->rowCount(), records);
    QCOMPARE(mainList()->model()->rowCount(), records);
    QCOMPARE(storedTitles(program.catalogue).size(), records);
    QCOMPARE(currentValue("Name"), name);
    if (!typed.isEmpty()) {
        QVERIFY(storedTitles(program.catalogue).contains(typed));
    }
}

void TestEditor::maximumLengths_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    // The width of each field: Name 100, Ganre 50, Img 64 characters.
    QTest::newRow("title in the grid") << "DBGrid1"
                                       << "Name" << 100;
    QTest::newRow("genre") << "DBEdit1"
                           << "Ganre" << 50;
    QTest::newRow("media name") << "DBEdit2"
                                << "Img" << 64;
}

// Typing past the field's width is dropped at the control; what is posted is what it shows.
void TestEditor::maximumLengths() {
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(int, limit);
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    catalogueTable()->moveToRow(kGeneralRow);
    // Looked up by object name, so the grid and the two edits run through the same steps.
    auto* target = Form2->findChild<QWidget*>(control);
    QVERIFY(target);
    target->setFocus(Qt::MouseFocusReason);
    // Selecting all in an edit makes the typing replace the existing value; the grid is no
    // QLineEdit, and typing into it opens a cell editor in its place.
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->selectAll();
    }

    // Ten more characters than the limit, e.g. 60 for the genre's 50.
    typeIntoFocus(QString(limit + 10, QLatin1Char('x')));
    // After typing, the focus is in the edit itself or in the grid's cell editor; either must be a
    // QLineEdit carrying the field's width as its maxLength.
    auto* typedInto = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(typedInto);
    QCOMPARE(typedInto->maxLength(), limit);
    QCOMPARE(typedInto->text().size(), limit);
    click(DBNavigator::Post);

    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
    // The stored value is exactly limit x's: the whole old value was replaced and the extra ten
    // were never accepted.
    QCOMPARE(currentValue(field), QString(limit, QLatin1Char('x')));
}

void TestEditor::engineErrorIsShown_data() {
    QTest::addColumn<QString>("action");
    // Only the start of the error is compared, since the engine's own message follows it.
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("posting") << "post"
                             << "Cannot post the record";
    QTest::newRow("deleting") << "delete"
                              << "Cannot delete the record";
}

// While another program holds the catalogue's file, a post or a delete fails with the engine's
// error in the error box; the record stays in editing, or stays; it goes through once the file
// is free again.
void TestEditor::engineErrorIsShown() {
    QFETCH(QString, action);
    QFETCH(QString, errorStart);
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    // The write is started before the lock, so for a post the record is already in editing with
    // the typed text when the file becomes locked.
    startWriteOnGeneral(action);
    // Held through a unique_ptr so the lock can be released halfway, by reset, while the program
    // keeps running.
    auto lock = std::make_unique<ExclusiveLock>(program.catalogue.tableFile());
    QVERIFY(lock->held());
    {
        // The box script lives only in this block, so its answers and checks do not carry over to
        // the second attempt below.
        ModalScript boxes;
        answerRefusedWrite(boxes, action);

        runWrite(action);

        verifyOneErrorBox(boxes);
        // A failed comparison inside verifyOneErrorBox returns only from that helper; stopping
        // here keeps the boxes from being read again after that failure.
        if (QTest::currentTestFailed()) {
            return;
        }
        const ModalRecord& error = boxes.seen().constLast();
        QCOMPARE(error.title, platform::applicationTitle());
        // On failure the whole message is printed, showing what the engine reported.
        QVERIFY2(error.text.startsWith(errorStart), qPrintable(error.text));
        QCOMPARE(currentValue("Name"), "Генерал");
        // tableRecordCount is five: the delete removed nothing, not even from the table in memory.
        QCOMPARE(catalogueTable()->tableRecordCount(), 5);
        if (action == "post") {
            verifyPostStillEditing();
            QCOMPARE(navigatorMask(), "1111110111");
        } else {
            QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
        }
    }

    // The destructor rolls back and closes the other connection, which frees the file.
    lock.reset();
    // On the second attempt only a delete's confirmation is expected; any error box would count as
    // unexpected.
    ModalScript confirmations;
    if (action == "delete") {
        confirmations.then(ModalScript::press("OK"));
    }
    runWrite(action);
    QCOMPARE(confirmations.unexpected(), 0);
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
    if (action == "post") {
        // The post succeeds with the same text that was kept in editing after the refusal.
        QCOMPARE(currentValue("Ganre"), "комедия немая");
    } else {
        QCOMPARE(storedTitles(program.catalogue).size(), 4);
    }
}

// Each row pairs the user's write with what another program did to Генерал in the meantime.
void TestEditor::changeByAnotherProgramIsNotOverwritten_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("meanwhile"); // what another program did to the record
    QTest::newRow("post over a change") << "post"
                                        << "changed";
    QTest::newRow("post over a deletion") << "post"
                                          << "deleted";
    QTest::newRow("delete over a change") << "delete"
                                          << "changed";
}

// The user works on a record that another program changes or deletes meanwhile: the post or
// delete is refused in one error box, the typed text stays in the editor, and Refresh then shows
// what the file holds.
void TestEditor::changeByAnotherProgramIsNotOverwritten() {
    QFETCH(QString, action);
    QFETCH(QString, meanwhile);
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    // Генерал is read, and for a post edited, before the other program runs, so the program's copy
    // of the record is out of date when the write is made.
    startWriteOnGeneral(action);
    runInAnotherProgram(program.catalogue.tableFile(),
                        meanwhile == "changed"
                            ? "UPDATE Films SET Ganre = 'боевик' WHERE Name = 'Генерал'"
                            : "DELETE FROM Films WHERE Name = 'Генерал'");
    {
        ModalScript boxes;
        answerRefusedWrite(boxes, action);

        runWrite(action);

        verifyOneErrorBox(boxes);
        if (QTest::currentTestFailed()) {
            return;
        }
        const ModalRecord& error = boxes.seen().constLast();
        // The message names the file by its native path and uses wording that depends on the
        // action, e.g. "Cannot delete the record from" for a delete.
        QCOMPARE(error.text,
                 QString("Cannot %1 \"%2\": the record was changed or deleted by another program "
                         "after it was read here. Nothing was written; Refresh shows the stored "
                         "values.")
                     .arg(action == "post" ? "post the record to" : "delete the record from",
                          QDir::toNativeSeparators(program.catalogue.tableFile())));
        QCOMPARE(currentValue("Name"), "Генерал");
        if (action == "post") {
            verifyPostStillEditing();
            // The main window shows the typed genre too, as it works on the same data source.
            QCOMPARE(mainGenre()->text(), "комедия немая");
            QCOMPARE(navigatorMask(), "1111110111");
        }
    }

    // No answers queued: any box raised by Refresh counts as unexpected.
    ModalScript none;
    // Refresh leaves editing and reloads from the file, so the state is Browse afterwards.
    click(DBNavigator::Refresh);
    QCOMPARE(none.unexpected(), 0);
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
    const QStringList stored = storedTitles(program.catalogue);
    QCOMPARE(editorGrid()->model()->rowCount(), stored.size());
    // A change leaves Генерал current with the other program's genre, боевик; a deletion removes
    // it from the file and moves the current record elsewhere.
    if (meanwhile == "changed") {
        QCOMPARE(currentValue("Name"), "Генерал");
        QCOMPARE(editorGenre()->text(), "боевик");
        QCOMPARE(stored, kTitles);
    } else {
        QVERIFY(!stored.contains("Генерал"));
        QVERIFY(currentValue("Name") != "Генерал");
    }
}

void TestEditor::readOnlyCatalogueRefusesEachWriteOnce_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("post") << "post";
    QTest::newRow("delete") << "delete";
    QTest::newRow("picture import") << "import";
}

// A catalogue in a folder that cannot be written (a backup disc, a folder shared for reading) is
// browsed as any other; each write is refused in one error box that names the file and the
// reason, before any file dialog; nothing appears beside the file.
void TestEditor::readOnlyCatalogueRefusesEachWriteOnce() {
    QFETCH(QString, action);
    // A bare fixture instead of EditorProgram, so the folder can be made read-only before the
    // program opens the catalogue.
    CatalogueFixture catalogue(kFilms);
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    const QString base = catalogue.baseFolder();
    // The old permissions are kept to be restored once the windows are gone.
    const QFile::Permissions permissions = QFile::permissions(base);
    // Read and execute for owner, group and others with no write bit: files in the folder can be
    // read, but nothing can be created or removed there.
    QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // The folder's entries before any write, compared after the refusal to show nothing was
    // created beside the file.
    const QStringList filesBefore = QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QString native = QDir::toNativeSeparators(catalogue.tableFile());
    {
        // The windows are torn down at the end of this block, before the permissions are restored.
        ProgramWindows windows;
        QVERIFY(showEditor());
        catalogueTable()->moveToRow(kGeneralRow);
        // Browsing works on the read-only catalogue: Генерал's genre shows as usual.
        QCOMPARE(editorGenre()->text(), "комедия");
        ModalScript boxes;
        answerRefusedWrite(boxes, action);

        if (action == "import") {
            // The import button is clicked instead of a navigator button; its refusal must come
            // before any file dialog is shown.
            QTest::mouseClick(editorImportButton(), Qt::LeftButton);
        } else {
            startWriteOnGeneral(action);
            runWrite(action);
        }

        verifyOneErrorBox(boxes);
        if (QTest::currentTestFailed()) {
            return;
        }
        const ModalRecord& error = boxes.seen().constLast();
        // The full message per action, e.g. a post gives: Cannot post the record to "<native
        // path>": its folder is read-only.
        const QString expected = action == "post" ? "Cannot post the record to \"" + native + "\": "
                                 : action == "delete"
                                     ? "Cannot delete the record from \"" + native + "\": "
                                     : "Table \"" + native + "\" cannot be changed: ";
        QCOMPARE(error.text, expected + "its folder is read-only.");
        if (action == "post") {
            verifyPostStillEditing();
        }
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
    }
    QVERIFY(QFile::setPermissions(base, permissions));
    // After the restore, the file still holds the five original titles.
    QCOMPARE(storedTitles(catalogue), kTitles);
}

void TestEditor::endingTheProgramDiscardsUnpostedChange_data() {
    // false leaves the typed text in the edit only; true moves it into the field's buffer with Tab
    // before the program ends.
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("typed, still in the edit") << false;
    QTest::newRow("typed and handed to the field") << true;
}

void TestEditor::endingTheProgramDiscardsUnpostedChange() {
    QFETCH(bool, handedOver);
    CatalogueFixture catalogue(kFilms);
    {
        // The program ends with this block, while the record is still in editing.
        ProgramWindows windows;
        QVERIFY(showEditor());
        catalogueTable()->moveToRow(kGeneralRow);
        typeAtEnd(editorGenre(), " немая");
        if (handedOver) {
            // Tab hands the edit's text to the field: currentValue shows it, yet the record is not
            // posted.
            QTest::keyClick(editorGenre(), Qt::Key_Tab);
            QCOMPARE(currentValue("Ganre"), "комедия немая");
        }
        QCOMPARE(catalogueTable()->state(), db::DataSetState::Edit);
    }

    // Read only after the program has ended, so it shows what was written to the file, which must
    // be the original "комедия" in both cases.
    OpenCatalogue reader(catalogue);
    reader.table.moveToRow(kGeneralRow);
    QCOMPARE(reader.value("Name"), "Генерал");
    QCOMPARE(reader.value("Ganre"), "комедия");
}

// --- the main window alongside ----------------------------------------------------------------

void TestEditor::mainWindowFollowsMoves_data() {
    // The buttons are named as the first four in Button order; each row names the record,
    // description and picture width expected after the clicks.
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("info");
    // Bitmaps are supplied only for aelita, kid and nosferatu, with widths 8, 16 and 24, so the
    // width shows which picture the main window loaded; Броненосец has none.
    QTest::addColumn<int>("pictureWidth"); // 0: no picture
    QTest::newRow("next") << "next"
                          << "Броненосец"
                          << "Одесса." << 0;
    QTest::newRow("last") << "last"
                          << "Носферату"
                          << "Вампир." << 24;
    QTest::newRow("last, prior") << "last,prior"
                                 << "Малыш"
                                 << "Бродяга." << 16;
    QTest::newRow("next, first") << "next,first"
                                 << "Аэлита"
                                 << "Марс." << 8;
}

void TestEditor::mainWindowFollowsMoves() {
    QFETCH(QString, buttons);
    QFETCH(QString, name);
    QFETCH(QString, info);
    QFETCH(int, pictureWidth);
    EditorProgram program(kFilms, {{"aelita.bmp", bitmapBytes(8)},
                                   {"kid.bmp", bitmapBytes(16)},
                                   {"nosferatu.bmp", bitmapBytes(24)}});
    QVERIFY(program.ready());
    // The main window starts on Аэлита, the first record, with its 8-pixel bitmap loaded.
    QCOMPARE(mainPictureWidth(), 8);

    const QStringList names = {"first", "prior", "next", "last"};
    for (const QString& button : buttons.split(',')) {
        click(static_cast<DBNavigator::Button>(names.indexOf(button)));
    }

    QCOMPARE(currentValue("Name"), name);
    // The editor's grid and the main list must both point at the table's current row.
    const int row = catalogueTable()->currentRow();
    QCOMPARE(editorGrid()->currentIndex().row(), row);
    QCOMPARE(mainList()->currentIndex().row(), row);
    QCOMPARE(mainListTitle(row), name);
    QCOMPARE(mainDescription()->text(), info);
    QCOMPARE(mainPictureWidth(), pictureWidth);
}

void TestEditor::titleReachesMainListWhenCellIsLeft() {
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    catalogueTable()->moveToRow(kGeneralRow);
    platform::DBGrid* grid = editorGrid();
    grid->setFocus(Qt::MouseFocusReason);

    // Typing into the focused grid opens a cell editor on Генерал's cell; while it is open the
    // main list keeps the old title.
    typeIntoFocus("Генерал II");
    QVERIFY(grid->cellEditor());
    QCOMPARE(mainListTitle(kGeneralRow), "Генерал");

    // Return closes the cell editor and hands the text to the field: the main list shows the new
    // title while the record is still in Edit, not yet posted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(mainListTitle(kGeneralRow), "Генерал II");
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Edit);

    click(DBNavigator::Post);
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
    // The stored title at row 2 is the new one; "Генерал II" still sorts between Броненосец and
    // Малыш.
    QCOMPARE(storedTitles(program.catalogue).at(kGeneralRow), "Генерал II");
}

void TestEditor::mediaNameRefreshesMainWindowOnlyOnLeaveOrPost_data() {
    // Leaving the edit, by Tab or by a click, keeps the record in editing; posting returns it to
    // Browse.
    QTest::addColumn<QString>("finish");
    QTest::addColumn<db::DataSetState>("state");
    QTest::newRow("leaving by Tab") << "tab" << db::DataSetState::Edit;
    QTest::newRow("leaving by a click into another edit") << "click" << db::DataSetState::Edit;
    QTest::newRow("posting") << "post" << db::DataSetState::Browse;
}

void TestEditor::mediaNameRefreshesMainWindowOnlyOnLeaveOrPost() {
    QFETCH(QString, finish);
    QFETCH(db::DataSetState, state);
    // general.bmp is 8 wide and matrix.bmp 16; only matrix has a clip, matrix.avi, so Генерал
    // starts with the 8-pixel picture and playing disabled.
    EditorProgram program(kFilms, {{"general.bmp", bitmapBytes(8)},
                                   {"matrix.bmp", bitmapBytes(16)},
                                   {"matrix.avi", QByteArray("clip")}});
    QVERIFY(program.ready());
    catalogueTable()->moveToRow(kGeneralRow);
    QCOMPARE(mainPictureWidth(), 8);
    QVERIFY(!playCommandEnabled());
    platform::DBEdit* media = editorMediaName();
    media->setFocus(Qt::MouseFocusReason);
    // Selecting all makes the first typed character replace "general".
    media->selectAll();

    // One character at a time, checking after each: while "m", "ma" and so on are typed, the main
    // window keeps Генерал's picture, play state and media name.
    for (const QChar ch : QStringLiteral("matrix")) {
        typeIntoFocus(QString(ch));
        QCOMPARE(mainPictureWidth(), 8);
        QVERIFY(!playCommandEnabled());
        QCOMPARE(mainMediaName()->text(), "general");
    }
    QCOMPARE(media->text(), "matrix");

    if (finish == "tab") {
        QTest::keyClick(media, Qt::Key_Tab);
    } else if (finish == "click") {
        QTest::mouseClick(editorGenre(), Qt::LeftButton);
    } else {
        click(DBNavigator::Post);
    }

    // The navigator takes no focus: posting leaves the typing where it was.
    QCOMPARE(media->hasFocus(), finish == "post");
    QCOMPARE(catalogueTable()->state(), state);
    QCOMPARE(currentValue("Img"), "matrix");
    // Once the name reaches the field, the main window loads matrix.bmp, 16 wide, and enables
    // playing, since matrix.avi exists.
    QCOMPARE(mainPictureWidth(), 16);
    QVERIFY(playCommandEnabled());
}

void TestEditor::filterLimitsEditorToFilteredRecords() {
    EditorProgram program(kFilms);
    QVERIFY(program.ready());
    // The filter keeps the dramas; in title order Броненосец comes before Носферату.
    catalogueTable()->setFilter("Ganre = 'драма'");
    catalogueTable()->setFiltered(true);
    const QAbstractItemModel* rows = editorGrid()->model();

    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->index(0, 0).data().toString(), "Броненосец");
    QCOMPARE(rows->index(1, 0).data().toString(), "Носферату");
    QCOMPARE(currentValue("Name"), "Броненосец");
    // Броненосец is first of the filtered two, giving the first-record mask, with first and prior
    // off.
    QCOMPARE(navigatorMask(), "0011111001");

    click(DBNavigator::Next);
    QCOMPARE(currentValue("Name"), "Носферату");
    QCOMPARE(mainListTitle(mainList()->currentIndex().row()), "Носферату");
    // Носферату is last of the filtered set, giving the last-record mask, though Носферату is also
    // the last of all five.
    QCOMPARE(navigatorMask(), "1100111001");

    click(DBNavigator::First);
    QCOMPARE(currentValue("Name"), "Броненосец");
    click(DBNavigator::Last);
    QCOMPARE(currentValue("Name"), "Носферату");
    QCOMPARE(mainGenre()->text(), "драма");
    // The status bar still counts all five records, not the two the filter lets through.
    QCOMPARE(statusText(), TForm1::recordCountText(5));
}

// QTEST_MAIN creates the application object and runs every slot of TestEditor with its data rows.
QTEST_MAIN(TestEditor)
#include "test_editor.moc"
