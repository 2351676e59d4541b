/*
 * Checks the program's main window, Form1, against its described layout and behaviour: control
 * bounds, fonts and colours, focus order, menus and the tool buttons tied to them, the status
 * bar's record count, shortcuts taken from any window, the ways to end the program, and the error
 * boxes shown when a handler or the start fails. Each test first builds a catalogue on disk,
 * either the sample or a CatalogueFixture of chosen films, and only then constructs
 * ProgramWindows, under which Form1 and the secondary windows Form2, Form3 and Form6 are examined.
 * A MessageBoxRecorder must exist before ProgramWindows to count the boxes shown during the start.
 * Controls are found by object name through the helpers below, so a renamed control shows up as a
 * null pointer rather than a wrong result.
 */
#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "films/FilmsTable.h"
#include "filter/Unit3.h"
#include "platform/controls/DBEdit.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/DBMemo.h"
#include "platform/controls/StatusBar.h"
#include "platform/engine/Field.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Table.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/Look.h"
#include "startup/Unit6.h"
#include "support/CatalogueFixture.h"
#include "support/FileBytes.h"
#include "support/MessageBoxRecorder.h"
#include "support/ProgramFixture.h"
#include "support/SampleCatalogue.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using testsupport::CatalogueFixture;
using testsupport::FilmRow;
using testsupport::MessageBoxRecorder;
using testsupport::ProgramWindows;

namespace {

// Exit code the safety timer hands to the nested loop; it only has to differ from the 0 an
// ordinary quit gives, so a timeout can never pass for an ended program.
constexpr int kLoopTimedOut = 77;

// Looks up a child by object name and type; gives null for a null window or when no child of that
// name has that type, so callers check the result before using it.
template <class Control = QWidget> Control* control(const QWidget* window, const QString& name) {
    return window ? window->findChild<Control*>(name) : nullptr;
}

template <class Control = QWidget> Control* mainControl(const QString& name) {
    return control<Control>(Form1, name);
}

// Menu items are QActions owned by Form1, so they are found by object name like the controls.
QAction* item(const QString& name) {
    return mainControl<QAction>(name);
}

platform::StatusBar* statusBar() {
    return mainControl<platform::StatusBar>(QStringLiteral("StatusBar1"));
}

// The first panel holds the record count; it stays empty when the start failed before binding the
// table, as startOnABrokenCatalogue checks.
QString statusText() {
    return statusBar()->panelText(0);
}

// The control bounds in controlBounds are in this widget's coordinates, not the window's.
QWidget* clientArea() {
    return Form1->centralWidget();
}

// Runs a nested event loop, starts `action` from inside it, and returns the loop's exit code:
// 0 when the program was asked to end, kLoopTimedOut when nothing ended it within 5 s.
int exitCodeOfLoopAfter(const std::function<void()>& action) {
    // The single-shot timer bounds the loop at 5 s: if the action never leads to a quit,
    // exit(kLoopTimedOut) ends exec() instead of hanging the test run.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &safety,
                     [] { QCoreApplication::exit(kLoopTimedOut); });
    safety.start(5000);
    // Queued with zero delay so the action runs only once exec() has started the loop; a quit
    // asked for before any loop runs is ignored by Qt, and the test would then only see the
    // timeout. Using the timer as context drops the call if the timer is gone.
    QTimer::singleShot(0, &safety, action);
    return QApplication::exec();
}

// Every file under a folder with its bytes, and every folder, by relative path: what a start
// on a broken catalogue must leave exactly as it was.
QByteArray bytesOf(const QFileInfo& entry) {
    // A folder gets a marker in place of bytes, so a folder that appears, vanishes or turns into a
    // file still changes the snapshot.
    if (entry.isDir()) {
        return QByteArrayLiteral("<folder>");
    }
    QFile file(entry.filePath());
    // An unreadable file gets its own marker, so it compares unequal to any readable file, even an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<unreadable>");
}

QMap<QString, QByteArray> folderContents(const QString& root) {
    QMap<QString, QByteArray> contents;
    // Hidden and system entries are included, so journal or lock files a failed open might leave
    // beside the table also show in the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        it.next();
        // Keyed by the path relative to the root, so two snapshots of the same folder compare
        // entry by entry.
        contents.insert(base.relativeFilePath(it.filePath()), bytesOf(it.fileInfo()));
    }
    return contents;
}

using testsupport::writeFile;

// Shows a secondary window as its command would and makes it the active one.
void activate(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    // Waits until the window is mapped; key events sent to a window not yet exposed may never
    // reach it.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

// Presses a key where the user's keystroke would land in the window: its focused control, or
// the window itself when nothing in it has the focus.
void pressIn(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* focused = window->focusWidget();
    // A focus widget that is hidden would swallow nothing the user could type into, so the window
    // itself takes the key then.
    QTest::keyClick(focused && focused->isVisible() ? focused : window, Qt::Key(key), modifiers);
}

// Maps a data-table window name to the program's global window; any other name, an empty one
// included, falls through to Form6.
QWidget* windowNamed(const QString& name) {
    if (name == QLatin1String("Form1")) {
        return Form1;
    }
    if (name == QLatin1String("Form2")) {
        return Form2;
    }
    if (name == QLatin1String("Form3")) {
        return Form3;
    }
    return Form6;
}

// Three films of two genres, stored out of title order.
std::vector<FilmRow> threeFilms() {
    // Stored as Метрополис, Генерал, Аэлита; in title order Аэлита comes first, so seeing it
    // current proves the title index is in use. Two фантастика and one комедия give filtered
    // counts of 2 and 1.
    return {{QStringLiteral("Метрополис"), QStringLiteral("фантастика"),
             QStringLiteral("metropolis"), QStringLiteral("Город будущего.")},
            {QStringLiteral("Генерал"), QStringLiteral("комедия"), QStringLiteral("general"),
             QStringLiteral("Паровоз.")},
            {QStringLiteral("Аэлита"), QStringLiteral("фантастика"), QStringLiteral("aelita"),
             QStringLiteral("Марс.")}};
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void windowFrameAndClientArea();
    void controlBounds_data();
    void controlBounds();
    void toolButtonBounds_data();
    void toolButtonBounds();
    void controlFontsAndColours_data();
    void controlFontsAndColours();
    void textsHintsAndReadOnlyStates();
    void titleListLooksAsDescribed();
    void catalogueBoundAndFirstTitleCurrent();

    void focusOrderFollowsTheWindowDescription();
    void tabMovesBetweenControlsAndInsideTheList();
    void titleListHasTheFocusWhenTheWindowOpens();

    void menuStructure();
    void menuItems_data();
    void menuItems();
    void toolButtonsLinkedToMenuItems_data();
    void toolButtonsLinkedToMenuItems();
    void toolButtonRunsItsCommandAtThePress_data();
    void toolButtonRunsItsCommandAtThePress();

    void statusBarPanels();
    void progressBarMovedIntoTheStatusBar();
    void recordCountIsShownWhole_data();
    void recordCountIsShownWhole();
    void recordCountText_data();
    void recordCountText();
    void recordCountIgnoresTheFilter();
    void recordCountFollowsAddAndDelete();

    void filterCommandToggles_data();
    void filterCommandToggles();
    void shortcutActsFromEveryWindow_data();
    void shortcutActsFromEveryWindow();
    void shortcutIsBlockedWhileAModalBoxIsOpen();
    void exitEndsTheProgram_data();
    void exitEndsTheProgram();

    void handlerFailureShowsOneErrorBox_data();
    void handlerFailureShowsOneErrorBox();
    void startOnABrokenCatalogue_data();
    void startOnABrokenCatalogue();
    void startFailureIsToldOnceNamingTheFile_data();
    void startFailureIsToldOnceNamingTheFile();
    void helpCommandWithoutHelpPageShowsNothing();
};

void TestMainWindow::windowFrameAndClientArea() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    QCOMPARE(Form1->windowTitle(), QStringLiteral("Cinodex"));
    // The window has a system menu and a minimise button but no maximise button, and equal minimum
    // and maximum sizes keep it from being resized.
    const Qt::WindowFlags flags = Form1->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    // The client area lies below the menu and is exactly 715 x 442.
    QCOMPARE(clientArea()->size(), QSize(715, 442));
    // geometry().bottom() is the menu bar's last pixel row, so the client area must start exactly
    // one row below it.
    QCOMPARE(clientArea()->y(), Form1->menuBar()->geometry().bottom() + 1);
    // The window is the 442-pixel client area plus the menu bar; with a 20-pixel menu bar that is
    // 715 x 462.
    QCOMPARE(Form1->size(), QSize(715, 442 + Form1->menuBar()->height()));
    QVERIFY(clientArea()->autoFillBackground());
    QCOMPARE(clientArea()->palette().color(QPalette::Window), platform::cl3DLight());
    // The window's own font, inherited by controls without a font of their own.
    QCOMPARE(Form1->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(Form1->font().pixelSize(), 11);
    QVERIFY(!Form1->font().bold());
}

// Rows marked invisible still exist with these bounds; only their visibility differs.
void TestMainWindow::controlBounds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<bool>("visible");
    QTest::newRow("ToolBar1") << "ToolBar1" << QRect(0, 0, 715, 33) << true;
    QTest::newRow("Edit1") << "Edit1" << QRect(8, 32, 209, 21) << true;
    QTest::newRow("DBEdit1") << "DBEdit1" << QRect(224, 32, 113, 21) << true;
    QTest::newRow("DBGrid1") << "DBGrid1" << QRect(8, 56, 209, 361) << true;
    QTest::newRow("DBMemo1") << "DBMemo1" << QRect(224, 56, 241, 361) << true;
    QTest::newRow("Image1") << "Image1" << QRect(472, 40, 233, 209) << true;
    QTest::newRow("Panel1") << "Panel1" << QRect(472, 256, 233, 161) << false;
    QTest::newRow("DBEdit2") << "DBEdit2" << QRect(64, 192, 121, 21) << false;
    QTest::newRow("MediaPlayer1") << "MediaPlayer1" << QRect(16, 216, 253, 20) << false;
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 423, 715, 19) << true;
}

// Bounds in the client area's coordinates, after the window opened on the sample catalogue.
void TestMainWindow::controlBounds() {
    QFETCH(QString, name);
    QFETCH(QRect, bounds);
    QFETCH(bool, visible);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    QWidget* widget = mainControl(name);
    QVERIFY(widget);
    // The parent check makes sure the geometry compared next is in client-area coordinates.
    QCOMPARE(widget->parentWidget(), clientArea());
    QCOMPARE(widget->geometry(), bounds);
    QCOMPARE(widget->isVisible(), visible);
}

void TestMainWindow::toolButtonBounds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("left");
    QTest::newRow("ToolButton1") << "ToolButton1" << 0;
    // Each left is the previous one plus the 41-pixel button width, so the buttons touch with no
    // gap: 0, 41, 82, 123, 164.
    QTest::newRow("ToolButton2") << "ToolButton2" << 41;
    QTest::newRow("ToolButton3") << "ToolButton3" << 82;
    QTest::newRow("ToolButton4") << "ToolButton4" << 123;
    QTest::newRow("ToolButton5") << "ToolButton5" << 164;
}

// Flat buttons of 41 x 25 showing only their images, side by side from the tool bar's left.
void TestMainWindow::toolButtonBounds() {
    QFETCH(QString, name);
    QFETCH(int, left);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    auto* button = mainControl<QToolButton>(name);
    QVERIFY(button);
    QCOMPARE(button->parentWidget(), mainControl(QStringLiteral("ToolBar1")));
    QCOMPARE(button->x(), left);
    QCOMPARE(button->size(), QSize(41, 25));
    QVERIFY(button->autoRaise());
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QVERIFY(button->isVisible());
}

void TestMainWindow::controlFontsAndColours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("textColour");
    // Only Edit1 and the title list have a colour of their own.
    QTest::newRow("Edit1 navy") << "Edit1" << QColor(0, 0, 0x80);
    // An invalid colour marks a row whose text colour is not checked; the font and the background
    // are still checked for it.
    QTest::newRow("DBEdit1") << "DBEdit1" << QColor();
    QTest::newRow("DBGrid1 black") << "DBGrid1" << QColor(Qt::black);
    QTest::newRow("DBMemo1") << "DBMemo1" << QColor();
}

// Verdana bold at 11 pixels, asked for by name, on the 3D light background.
void TestMainWindow::controlFontsAndColours() {
    QFETCH(QString, name);
    QFETCH(QColor, textColour);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    QWidget* widget = mainControl(name);
    QVERIFY(widget);
    QCOMPARE(widget->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(widget->font().pixelSize(), 11);
    QVERIFY(widget->font().bold());
    // The Base role is the background of text entry and list controls, so this is where the 3D
    // light colour must show.
    QCOMPARE(widget->palette().color(QPalette::Base), platform::cl3DLight());
    if (textColour.isValid()) {
        QCOMPARE(widget->palette().color(QPalette::Text), textColour);
    }
}

void TestMainWindow::textsHintsAndReadOnlyStates() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    auto* search = mainControl<QLineEdit>(QStringLiteral("Edit1"));
    auto* genre = mainControl<platform::DBEdit>(QStringLiteral("DBEdit1"));
    auto* memo = mainControl<platform::DBMemo>(QStringLiteral("DBMemo1"));
    auto* list = mainControl<platform::DBGrid>(QStringLiteral("DBGrid1"));
    QVERIFY(search && genre && memo && list);
    QCOMPARE(search->toolTip(), QStringLiteral("Поиск"));
    QCOMPARE(genre->toolTip(), QStringLiteral("Жанр"));
    QVERIFY(search->text().isEmpty());
    QVERIFY(!search->isReadOnly());
    QVERIFY(genre->isReadOnly());
    QVERIFY(memo->isReadOnly());
    QVERIFY(list->isReadOnly());
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto* picture = mainControl<QLabel>(QStringLiteral("Image1"));
    QVERIFY(picture);
    // Without scaled contents the picture is drawn at its own size in the top-left corner, which
    // is what the imported-pictures test relies on.
    QVERIFY(!picture->hasScaledContents());
    QCOMPARE(picture->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

void TestMainWindow::titleListLooksAsDescribed() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    auto* list = mainControl<platform::DBGrid>(QStringLiteral("DBGrid1"));
    QVERIFY(list);

    QCOMPARE(list->columns(), QStringList({"Name"}));
    // The list shows only the Name column, with the record indicator column visible beside it.
    QVERIFY(list->indicatorColumn()->isVisible());
}

// Creat_ binds every data-aware control to the one data source and leaves the first title in
// title order current, whatever the order the records were stored in.
void TestMainWindow::catalogueBoundAndFirstTitleCurrent() {
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    const auto* genre = mainControl<platform::DBEdit>(QStringLiteral("DBEdit1"));
    const auto* img = mainControl<platform::DBEdit>(QStringLiteral("DBEdit2"));
    const auto* memo = mainControl<platform::DBMemo>(QStringLiteral("DBMemo1"));
    const auto* list = mainControl<platform::DBGrid>(QStringLiteral("DBGrid1"));
    QVERIFY(genre && img && memo && list);
    for (db::DataSource* source :
         {genre->dataSource(), img->dataSource(), memo->dataSource(), list->dataSource()}) {
        // All four data-aware controls must share Form1's one data source, so moving in the list
        // moves the genre, picture name and memo with it.
        QCOMPARE(source, Form1->DataSource1);
    }
    QCOMPARE(Form1->DataSource1->dataSet(), Form1->Table1);
    QCOMPARE(genre->dataField(), QStringLiteral("Ganre"));
    QCOMPARE(img->dataField(), QStringLiteral("Img"));
    QCOMPARE(memo->dataField(), QStringLiteral("Info"));

    QCOMPARE(Form1->Table1->indexName(), QStringLiteral("NameID"));
    // Row 0 of the NameID order holds Аэлита although it was stored last, which shows the order is
    // by title and not by storage.
    QCOMPARE(Form1->Table1->currentRow(), 0);
    QCOMPARE(Form1->Table1->fieldByName(QStringLiteral("Name"))->asString(),
             QStringLiteral("Аэлита"));
    QCOMPARE(genre->text(), QStringLiteral("фантастика"));
    QCOMPARE(img->text(), QStringLiteral("aelita"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("Марс."));
    QCOMPARE(Form1->Database1->databaseName(), QStringLiteral("MyNewAlias"));
    QCOMPARE(Form1->Database1->driverName(), QStringLiteral("STANDARD"));
    // The parameter is compared as a literal string, backslashes included, whatever the platform's
    // separator.
    QCOMPARE(Form1->Database1->params(), QStringList({"PATH=.\\base"}));
}

void TestMainWindow::focusOrderFollowsTheWindowDescription() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    auto* list = mainControl(QStringLiteral("DBGrid1"));
    QVERIFY(list);
    QStringList order;
    QWidget* widget = list;
    // Walks the focus chain from the list and back to it, collecting only the controls Tab can
    // reach; the cap of 20 stops the loop if the chain never returns to the list.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()) {
            order << widget->objectName();
        }
        widget = widget->nextInFocusChain();
    } while (widget != list && order.size() < 20);
    QCOMPARE(order, QStringList({"DBGrid1", "DBMemo1", "Edit1", "DBEdit1"}));
}

// Tab leaves every control but the title list for the next in the focus order; inside the list
// it moves between films and the focus stays.
void TestMainWindow::tabMovesBetweenControlsAndInsideTheList() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    auto* memo = mainControl(QStringLiteral("DBMemo1"));
    memo->setFocus();
    QStringList visited;
    // Three Tabs from the memo: it leaves for Edit1, then DBEdit1, then wraps to the list.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, QStringList({"Edit1", "DBEdit1", "DBGrid1"}));

    QCOMPARE(Form1->Table1->currentRow(), 0);
    // With the list focused, Tab moves to the next film instead of to the next control, so the row
    // goes from 0 to 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("DBGrid1"));
    QCOMPARE(Form1->Table1->currentRow(), 1);
    // Shift+Tab inside the list steps back a film, from row 1 to 0, and the focus still stays in
    // the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("DBGrid1"));
    QCOMPARE(Form1->Table1->currentRow(), 0);
}

void TestMainWindow::titleListHasTheFocusWhenTheWindowOpens() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    QCOMPARE(QApplication::focusWidget(), mainControl(QStringLiteral("DBGrid1")));
    // Typing goes to the title list, not to the search box.
    testsupport::typeText(QApplication::focusWidget(), QStringLiteral("Ме"));
    // Had the search box held the focus, the two letters would now be in it.
    QVERIFY(mainControl<QLineEdit>(QStringLiteral("Edit1"))->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), mainControl(QStringLiteral("DBGrid1")));
}

void TestMainWindow::menuStructure() {
    CatalogueFixture catalogue;
    ProgramWindows windows;

    QStringList menus;
    for (QAction* entry : Form1->menuBar()->actions()) {
        // Lists each top-level menu as its object name and caption, in menu bar order.
        menus << entry->menu()->objectName() + " " + entry->text();
    }
    QCOMPARE(menus, QStringList({"N1 Файл", "N5 Сервис", "N7 Помощь"}));
    const auto itemsOf = [](const char* menuName) {
        QStringList names;
        for (QAction* entry : control<QMenu>(Form1, menuName)->actions()) {
            names << entry->objectName();
        }
        return names;
    };
    QCOMPARE(itemsOf("N1"), QStringList({"N2", "N3", "N4"}));
    QCOMPARE(itemsOf("N5"), QStringList({"N6", "N10", "N11"}));
    QCOMPARE(itemsOf("N7"), QStringList({"N9", "N8"}));
    // N3 sits between the export and exit items, so the File menu shows them split by a line.
    QVERIFY(item(QStringLiteral("N3"))->isSeparator());
}

void TestMainWindow::menuItems_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<int>("image");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("N2 export") << "N2" << QStringLiteral("Сохранить описани") << "F5" << 1 << true;
    QTest::newRow("N4 exit") << "N4" << QStringLiteral("Выход") << "Alt+F4" << 4 << true;
    QTest::newRow("N6 filter") << "N6" << QStringLiteral("Фильтр") << "Ctrl+F" << 0 << true;
    QTest::newRow("N10 add") << "N10" << QStringLiteral("Добавить запись") << "Ctrl+A" << 2 << true;
    // An empty shortcut string gives an empty key sequence, so the play item must have none; image
    // -1 means the item must have no icon at all.
    QTest::newRow("N11 play") << "N11" << QStringLiteral("Проиграть видео") << "" << 3 << false;
    QTest::newRow("N9 help") << "N9" << QStringLiteral("Помощь") << "F1" << -1 << true;
    QTest::newRow("N8 about") << "N8" << QStringLiteral("О программе") << "" << -1 << true;
}

// On the sample catalogue, whose first title has no video, so the play command starts disabled.
void TestMainWindow::menuItems() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(int, image);
    QFETCH(bool, enabled);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    QAction* action = item(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isEnabled(), enabled);
    QVERIFY(action->statusTip().isEmpty());
    if (image < 0) {
        QVERIFY(action->icon().isNull());
        return;
    }
    // Image i of the image list is the tool bar picture whose file name starts with "i-".
    const QStringList pictures =
        QDir(QStringLiteral(":/toolbar")).entryList({QString::number(image) + "-*.png"});
    QCOMPARE(pictures.size(), 1);
    // Both sides are converted to the same premultiplied format so that QImage equality compares
    // pixels rather than storage formats.
    const QImage expected = QImage(":/toolbar/" + pictures.first())
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(action->icon().pixmap(16, 16).toImage().convertToFormat(
                 QImage::Format_ARGB32_Premultiplied),
             expected);
}

void TestMainWindow::toolButtonsLinkedToMenuItems_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("ToolButton1") << "ToolButton1"
                                 << "N6";
    QTest::newRow("ToolButton2") << "ToolButton2"
                                 << "N2";
    QTest::newRow("ToolButton3") << "ToolButton3"
                                 << "N10";
    QTest::newRow("ToolButton4") << "ToolButton4"
                                 << "N11";
    QTest::newRow("ToolButton5") << "ToolButton5"
                                 << "N4";
}

// Each button took over its item's caption, image and enabled state, and shows no tooltip.
void TestMainWindow::toolButtonsLinkedToMenuItems() {
    QFETCH(QString, button);
    QFETCH(QString, menuItem);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;

    auto* toolButton = mainControl<QToolButton>(button);
    QAction* action = item(menuItem);
    QVERIFY(toolButton && action);
    QCOMPARE(toolButton->text(), action->text());
    QCOMPARE(toolButton->isEnabled(), action->isEnabled());
    // Compared as 16 x 16 images, since icons themselves have no equality that compares their
    // pictures.
    QCOMPARE(toolButton->icon().pixmap(16, 16).toImage(), action->icon().pixmap(16, 16).toImage());
    QVERIFY(toolButton->toolTip().isEmpty());
}

void TestMainWindow::toolButtonRunsItsCommandAtThePress_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("runs");
    QTest::newRow("filter") << "ToolButton1"
                            << "N6"
                            << "Form3" << 1;
    QTest::newRow("add record") << "ToolButton3"
                                << "N10"
                                << "Form2" << 1;
    // An empty window name skips the visibility check; the disabled play button must trigger
    // nothing, at the press or at the release.
    QTest::newRow("play, disabled") << "ToolButton4"
                                    << "N11"
                                    << "" << 0;
}

// The command runs when the mouse button goes down, once, and not again at the release.
void TestMainWindow::toolButtonRunsItsCommandAtThePress() {
    QFETCH(QString, button);
    QFETCH(QString, menuItem);
    QFETCH(QString, window);
    QFETCH(int, runs);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    auto* toolButton = mainControl<QToolButton>(button);
    QVERIFY(toolButton);
    // Counts the item's triggered signal, which the button's press must emit through the linked
    // item.
    QSignalSpy triggered(item(menuItem), &QAction::triggered);

    QTest::mousePress(toolButton, Qt::LeftButton);
    // Checked after the press and before the release, so a command that ran only at the release
    // would fail here.
    QCOMPARE(triggered.count(), runs);
    if (!window.isEmpty()) {
        QVERIFY(windowNamed(window)->isVisible());
    }
    QTest::mouseRelease(toolButton, Qt::LeftButton);
    QCOMPARE(triggered.count(), runs);
}

void TestMainWindow::statusBarPanels() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    platform::StatusBar* bar = statusBar();
    QVERIFY(bar);

    QCOMPARE(bar->panelCount(), 2);
    // Panel 0 takes the first 120 pixels, or just as many more as a count of a million needs in
    // the font at hand; the last panel reaches from there to the right edge.
    const int countWidth = bar->panelWidth(0);
    // Panel 0 is as wide as the larger of 120 and the width the count of one million needs; if
    // that text needs 134 pixels, panel 0 is 134 wide and panel 1 starts at x 134.
    QCOMPARE(countWidth, std::max(120, bar->panelWidthFor(TForm1::recordCountText(1'000'000))));
    QCOMPARE(bar->panel(0)->x(), 0);
    // The panel's right edge lies inside the count's width but at most 2 pixels short of it,
    // leaving room for the gap between panels.
    QVERIFY(bar->panel(0)->geometry().right() < countWidth);
    QVERIFY(bar->panel(0)->width() >= countWidth - 2);
    QCOMPARE(bar->panel(1)->x(), countWidth);
    // The last panel reaches the bar's last pixel column, width minus one.
    QCOMPARE(bar->panel(1)->geometry().right(), bar->width() - 1);
    for (int panel = 0; panel < 2; ++panel) {
        QCOMPARE(bar->panel(panel)->frameShadow(), QFrame::Sunken);
        QVERIFY(bar->panel(panel)->alignment().testFlag(Qt::AlignLeft));
    }
}

void TestMainWindow::progressBarMovedIntoTheStatusBar() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    auto* progress = mainControl<QProgressBar>(QStringLiteral("ProgressBar1"));
    QVERIFY(progress);

    QCOMPARE(progress->parentWidget(), statusBar());
    // Moved right by as much as the count's panel was widened.
    QCOMPARE(progress->geometry(), QRect(statusBar()->panelWidth(0), 2, 150, 17));
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->value(), 0);
}

// The count drawn in its panel: the last digit's ink ends where the text's width says it does,
// inside the panel's sunken frame with room to spare, not cut off at the frame.
void TestMainWindow::recordCountIsShownWhole_data() {
    QTest::addColumn<int>("records");
    // From an empty catalogue to a million, the widest count panel 0 was sized for.
    for (const int records : {0, 111, 1234, 99'999, 1'000'000}) {
        QTest::addRow("%d", records) << records;
    }
}

void TestMainWindow::recordCountIsShownWhole() {
    QFETCH(int, records);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    QLabel* panel = statusBar()->panel(0);
    const QString text = TForm1::recordCountText(records);
    statusBar()->setPanelText(0, text);

    // Scans the panel's contents column by column; the rightmost column holding a pixel whose
    // lightness differs from the background by more than 60 is taken as the last ink.
    const QImage shot = panel->grab().toImage();
    const QRect inside = panel->contentsRect();
    const QColor background = panel->palette().color(QPalette::Window);
    int lastInk = -1;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const QColor pixel = shot.pixelColor(x, y);
            if (std::abs(pixel.lightness() - background.lightness()) > 60) {
                lastInk = x;
            }
        }
    }
    // The first column after the text.
    const int textEnd =
        inside.left() + panel->indent() + panel->fontMetrics().horizontalAdvance(text);
    QVERIFY2(
        textEnd <= inside.right(),
        qPrintable(
            QStringLiteral("text ends at %1, the panel at %2").arg(textEnd).arg(inside.right())));
    // The ink may end up to 3 pixels before the computed end, as a glyph's right side bearing is
    // blank, but must end before the panel's inner edge, or the count was clipped.
    QVERIFY2(lastInk >= textEnd - 3 && lastInk < inside.right(),
             qPrintable(QStringLiteral("ink ends at %1, the text at %2, the panel at %3")
                            .arg(lastInk)
                            .arg(textEnd)
                            .arg(inside.right())));
}

void TestMainWindow::recordCountText_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("text");
    // The count follows a leading space and is written without a thousands separator, as the 1234
    // row checks.
    QTest::newRow("empty") << 0 << QStringLiteral(" Всего записей: 0");
    QTest::newRow("one") << 1 << QStringLiteral(" Всего записей: 1");
    QTest::newRow("1234, no separator") << 1234 << QStringLiteral(" Всего записей: 1234");
}

void TestMainWindow::recordCountText() {
    QFETCH(int, records);
    QFETCH(QString, text);
    // A catalogue of exactly this many numbered films; the recorder is made before the windows so
    // any start-up box would be counted.
    CatalogueFixture catalogue(CatalogueFixture::numberedFilms(records));
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    MessageBoxRecorder boxes;
    ProgramWindows windows;

    QCOMPARE(statusText(), text);
    QCOMPARE(boxes.count(), 0);
    // With no film current there is nothing to play and no picture, so both the play item and its
    // tool button are disabled and Image1 is empty.
    if (records == 0) {
        QVERIFY(!item(QStringLiteral("N11"))->isEnabled());
        QVERIFY(!mainControl(QStringLiteral("ToolButton4"))->isEnabled());
        QVERIFY(mainControl<QLabel>(QStringLiteral("Image1"))->pixmap().isNull());
    }
}

void TestMainWindow::recordCountIgnoresTheFilter() {
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    const QString all = QStringLiteral(" Всего записей: 3");
    QCOMPARE(statusText(), all);

    // The filter is set directly on the table: the visible records drop to 1, yet the status bar
    // still counts all 3.
    Form1->Table1->setFilter(QStringLiteral("Ganre = 'комедия'"));
    Form1->Table1->setFiltered(true);
    QCOMPARE(Form1->Table1->recordCount(), 1);
    QCOMPARE(statusText(), all);
    // With a filter on, the filter command lifts it rather than opening the filter window.
    Form1->N6Click(); // lifts the filter
    QVERIFY(!Form1->Table1->filtered());
    QCOMPARE(statusText(), all);
}

// The count is the number of all records and stays true when the catalogue grows or shrinks,
// also while a filter hides some of them.
void TestMainWindow::recordCountFollowsAddAndDelete() {
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    db::Table* table = Form1->Table1;

    // The count stays at 3 while the new record is only being edited and changes only at post().
    table->append();
    table->fieldByName(QStringLiteral("Name"))->setAsString(QStringLiteral("Новый фильм"));
    table->fieldByName(QStringLiteral("Ganre"))->setAsString(QStringLiteral("комедия"));
    QCOMPARE(statusText(), QStringLiteral(" Всего записей: 3"));
    table->post();
    QCOMPARE(statusText(), QStringLiteral(" Всего записей: 4"));

    table->setFilter(QStringLiteral("Ganre = 'комедия'"));
    table->setFiltered(true);
    QCOMPARE(table->recordCount(), 2);
    // Under the comedy filter the first record is a comedy; deleting it drops the whole count to
    // 3, and lifting the filter leaves it there.
    table->first();
    table->deleteRecord();
    QCOMPARE(statusText(), QStringLiteral(" Всего записей: 3"));
    table->setFiltered(false);
    QCOMPARE(statusText(), QStringLiteral(" Всего записей: 3"));
}

void TestMainWindow::filterCommandToggles_data() {
    QTest::addColumn<bool>("filtered");
    QTest::newRow("no filter: opens the filter window") << false;
    QTest::newRow("filter on: lifts it, no window") << true;
}

void TestMainWindow::filterCommandToggles() {
    QFETCH(bool, filtered);
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    db::Table* table = Form1->Table1;
    // The same filter text is set in both rows; only whether it is switched on differs.
    table->setFilter(QStringLiteral("Ganre = 'фантастика'"));
    table->setFiltered(filtered);
    // Moving to the last record first makes the later check of row 0 show that lifting the filter
    // moved the current record.
    table->last();

    QTest::mousePress(mainControl(QStringLiteral("ToolButton1")), Qt::LeftButton);
    QTest::mouseRelease(mainControl(QStringLiteral("ToolButton1")), Qt::LeftButton);

    // Either way the table ends unfiltered; the filter window opens only when there was no filter
    // to lift.
    QVERIFY(!table->filtered());
    QCOMPARE(Form3->isVisible(), !filtered);
    if (filtered) {
        // Lifting the filter makes the first title of the whole catalogue current.
        QCOMPARE(table->recordCount(), 3);
        QCOMPARE(table->currentRow(), 0);
        QCOMPARE(table->fieldByName(QStringLiteral("Name"))->asString(), QStringLiteral("Аэлита"));
    }
}

void TestMainWindow::shortcutActsFromEveryWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Ctrl+A in the about window") << "Form6"
                                                << "" << int(Qt::Key_A) << false << "editor shown";
    QTest::newRow("Ctrl+A in the filter window") << "Form3"
                                                 << "" << int(Qt::Key_A) << false << "editor shown";
    QTest::newRow("Ctrl+A in the search box")
        << "Form1"
        << "Edit1" << int(Qt::Key_A) << false << "editor shown";
    QTest::newRow("Ctrl+F in the editor") << "Form2"
                                          << "" << int(Qt::Key_F) << false << "filter window shown";
    QTest::newRow("Ctrl+F in the editor, filter on")
        << "Form2"
        << "" << int(Qt::Key_F) << true << "filter lifted";
    QTest::newRow("Ctrl+F in the about window")
        << "Form6"
        << "" << int(Qt::Key_F) << false << "filter window shown";
}

// The main menu's shortcuts act in whatever window of the program is active, and the key is
// taken by the command before the focused control sees it.
void TestMainWindow::shortcutActsFromEveryWindow() {
    QFETCH(QString, window);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(bool, filtered);
    QFETCH(QString, expected);
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    if (filtered) {
        Form1->Table1->setFilter(QStringLiteral("Ganre = 'комедия'"));
        Form1->Table1->setFiltered(true);
    }
    QWidget* target = windowNamed(window);
    activate(target);
    auto* search = mainControl<QLineEdit>(QStringLiteral("Edit1"));
    // Text is put in the search box so that a Ctrl+A reaching it as select-all would leave
    // selected text behind.
    search->setText(QStringLiteral("Мет"));
    if (!focus.isEmpty()) {
        // Only the search box row names a focus; the other rows leave the window's own focus in
        // place.
        control(target, focus)->setFocus();
    }

    pressIn(target, key, Qt::ControlModifier);

    if (expected == QLatin1String("editor shown")) {
        QVERIFY(Form2->isVisible());
        QVERIFY2(!search->hasSelectedText(), "the search box saw the key");
    } else if (expected == QLatin1String("filter window shown")) {
        QVERIFY(Form3->isVisible());
    } else {
        QVERIFY(!Form1->Table1->filtered());
        // The filter was lifted, and the filter window was not opened on the way.
        QVERIFY(Form3->isHidden());
    }
}

// While a message box is open the main window is disabled, and its shortcuts do nothing.
void TestMainWindow::shortcutIsBlockedWhileAModalBoxIsOpen() {
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    activate(Form6);
    // Starts true so that the check fails should the script never run.
    bool editorShownDuringBox = true;
    testsupport::ModalScript script;
    // Runs once the box is open: sends Ctrl+A to Form6 while the box is modal, records whether the
    // editor appeared, and closes the box so showErrorBox can return.
    script.then([&editorShownDuringBox](QWidget* box) {
        QTest::keyClick(Form6, Qt::Key_A, Qt::ControlModifier);
        editorShownDuringBox = Form2->isVisible();
        box->close();
    });
    platform::showErrorBox(QStringLiteral("Проверка"));
    // No pending steps means the scripted step ran while the box was open.
    QCOMPARE(script.pending(), 0);
    QVERIFY(!editorShownDuringBox);
}

void TestMainWindow::exitEndsTheProgram_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("exit command") << "N4";
    QTest::newRow("exit tool button") << "ToolButton5";
    QTest::newRow("main window closed") << "close";
    QTest::newRow("Alt+F4 in the main window") << "Form1";
    QTest::newRow("Alt+F4 in the editor") << "Form2";
    QTest::newRow("Alt+F4 in the filter window") << "Form3";
    QTest::newRow("Alt+F4 in the about window") << "Form6";
}

// Every way out ends the whole program, also from a secondary window.
void TestMainWindow::exitEndsTheProgram() {
    QFETCH(QString, how);
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    // Another window stays open, so the program cannot end merely because no window is left.
    activate(Form6);
    // Rows named after a window press Alt+F4 in that window; the other rows need no window.
    QWidget* window = how.startsWith(QLatin1String("Form")) ? windowNamed(how) : nullptr;
    if (window) {
        activate(window);
    }

    // Run inside a nested loop that only a quit or the 5 s timeout ends; 0 means the program was
    // asked to end, kLoopTimedOut means nothing ended it.
    const int code = exitCodeOfLoopAfter([how, window] {
        if (how == QLatin1String("N4")) {
            item(how)->trigger();
        } else if (how == QLatin1String("ToolButton5")) {
            QTest::mousePress(mainControl(how), Qt::LeftButton);
        } else if (how == QLatin1String("close")) {
            Form1->close();
        } else {
            pressIn(window, Qt::Key_F4, Qt::AltModifier);
        }
    });
    QCOMPARE(code, 0);
    // A secondary window still visible after the loop shows Alt+F4 ended the program rather than
    // closing just that window.
    if (window && window != Form1) {
        QVERIFY2(window->isVisible(), "Alt+F4 closed the window instead of ending the program");
    }
}

void TestMainWindow::handlerFailureShowsOneErrorBox_data() {
    QTest::addColumn<QString>("handler");
    QTest::newRow("play on a closed catalogue") << "N11Click";
    QTest::newRow("title search on a closed catalogue") << "search";
    QTest::newRow("export on a closed catalogue") << "N2Click";
}

// A failure inside a handler is shown once, in the error box under the application's title;
// the program then goes on with the next event.
void TestMainWindow::handlerFailureShowsOneErrorBox() {
    QFETCH(QString, handler);
    CatalogueFixture catalogue;
    // With the base folder gone the open at start-up fails, so every handler below runs against an
    // inactive table.
    QVERIFY(QDir(catalogue.baseFolder()).removeRecursively());
    MessageBoxRecorder boxes;
    ProgramWindows windows;
    QCOMPARE(boxes.count(), 1); // the failed open at start-up
    QVERIFY(!Form1->Table1->active());

    if (handler == QLatin1String("N11Click")) {
        Form1->N11Click();
    } else if (handler == QLatin1String("N2Click")) {
        Form1->N2Click();
    } else {
        testsupport::typeText(mainControl(QStringLiteral("Edit1")), QStringLiteral("М"));
    }
    // Waits so a second, queued box would be recorded before counting; exactly 2 means one box at
    // start and one for the handler.
    QTest::qWait(200); // a second box would come now
    QCOMPARE(boxes.count(), 2);
    const MessageBoxRecorder::Box& box = boxes.boxes().last();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, platform::applicationTitle());
    QVERIFY(!box.text.isEmpty());

    // The program goes on: the add command still opens the editor, and no further box comes.
    item(QStringLiteral("N10"))->trigger();
    QVERIFY(Form2->isVisible());
    QCOMPARE(boxes.count(), 2);
}

void TestMainWindow::startOnABrokenCatalogue_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("no base folder") << "no base";
    QTest::newRow("no table file") << "no table";
    QTest::newRow("garbage table file") << "garbage";
    QTest::newRow("empty table file") << "empty";
}

// The error box is shown, the main window still opens without what Creat_ did not reach, and
// nothing is written into the catalogue's folder.
void TestMainWindow::startOnABrokenCatalogue() {
    QFETCH(QString, damage);
    auto catalogue = std::make_unique<CatalogueFixture>(threeFilms());
    QVERIFY2(catalogue->isValid(), qPrintable(catalogue->error()));
    if (damage == QLatin1String("no base")) {
        QVERIFY(QDir(catalogue->baseFolder()).removeRecursively());
    } else if (damage == QLatin1String("no table")) {
        QVERIFY(QFile::remove(catalogue->tableFile()));
    } else {
        // Garbage is 300 copies of a 21-byte line, 6300 bytes that are not a table; the empty case
        // writes a file of zero bytes.
        writeFile(catalogue->tableFile(), damage == QLatin1String("garbage")
                                              ? QByteArray("This is not a table.\n").repeated(300)
                                              : QByteArray());
    }
    // Snapshot of the whole catalogue, taken before the program starts and compared after its
    // windows are gone.
    const QMap<QString, QByteArray> before = folderContents(catalogue->root());

    {
        MessageBoxRecorder boxes;
        // The windows live in this inner block so they are destroyed before the final comparison,
        // which then also catches files written while closing.
        ProgramWindows windows;
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes().first().title, platform::applicationTitle());
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form1->Table1->active());

        // No count, no data sources and no columns: the start stopped before binding the controls
        // to the table.
        QVERIFY(statusText().isEmpty());
        QVERIFY(!mainControl<platform::DBEdit>(QStringLiteral("DBEdit1"))->dataSource());
        QVERIFY(!mainControl<platform::DBEdit>(QStringLiteral("DBEdit2"))->dataSource());
        QVERIFY(!mainControl<platform::DBMemo>(QStringLiteral("DBMemo1"))->dataSource());
        QVERIFY(!mainControl<platform::DBGrid>(QStringLiteral("DBGrid1"))->dataSource());
        QVERIFY(mainControl<platform::DBGrid>(QStringLiteral("DBGrid1"))->columns().isEmpty());
        auto* progress = mainControl<QProgressBar>(QStringLiteral("ProgressBar1"));
        QCOMPARE(progress->parentWidget(), clientArea());
        // Left in the client area at its designed place, since the move into the status bar comes
        // after the failed step.
        QCOMPARE(progress->geometry(), QRect(56, 112, 150, 17));
        QVERIFY(progress->isVisible());

        // The filter command only clears the flag; with no filter it opens the filter window.
        Form1->N6Click();
        QVERIFY(Form3->isVisible());
        QCOMPARE(boxes.count(), 1);
    }
    // The broken catalogue must be left byte for byte as it was.
    QCOMPARE(folderContents(catalogue->root()), before);
}

void TestMainWindow::startFailureIsToldOnceNamingTheFile_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("text"); // %1: the table file
    QTest::newRow("a folder in the table file's place") << "folder"
                                                        << "\"%1\" is not a file.";
    QTest::newRow("a table without the Img field") << "no Img"
                                                   << "Field 'Img' not found in table \"%1\"";
}

// Every window binds to the catalogue at start; a failure is still told once, in words that
// name the file.
void TestMainWindow::startFailureIsToldOnceNamingTheFile() {
    QFETCH(QString, damage);
    QFETCH(QString, text);
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    QVERIFY(QFile::remove(catalogue.tableFile()));
    if (damage == "folder") {
        // A folder with the table file's exact name stands where the file should be.
        QVERIFY(QDir().mkdir(catalogue.tableFile()));
    } else {
        db::TableDef definition = films::tableDefinition();
        // Drops the third field of the films definition before creating the table; the expected
        // message names Img, so this relies on Img being the field at index 2.
        definition.fields.erase(definition.fields.begin() + 2);
        db::createTable(catalogue.baseFolder(), definition);
    }
    MessageBoxRecorder boxes;
    ProgramWindows windows;
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);
    // The text is compared exactly, with %1 replaced by the table's path in native separators.
    QCOMPARE(boxes.boxes().first().text, text.arg(QDir::toNativeSeparators(catalogue.tableFile())));
}

void TestMainWindow::helpCommandWithoutHelpPageShowsNothing() {
    CatalogueFixture catalogue(threeFilms());
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    // Precondition: the fixture's root has no help page.
    QVERIFY(!QFile::exists(catalogue.root() + "/help/index.htm"));
    MessageBoxRecorder boxes;
    ProgramWindows windows;
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // The visible top-level windows before the help command, to compare with afterwards.
    QList<QWidget*> shownBefore;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            shownBefore << window;
        }
    }

    // Both the F1 key and the N9 item are tried; the 300 ms wait gives a window or box they might
    // open time to appear.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    item(QStringLiteral("N9"))->trigger();
    QTest::qWait(300);

    QCOMPARE(boxes.count(), 0);
    QList<QWidget*> shownAfter;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            shownAfter << window;
        }
    }
    // The same windows in the same order: neither path opened anything.
    QCOMPARE(shownAfter, shownBefore);
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
