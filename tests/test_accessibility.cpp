// What a screen reader meets in each window: every control has a Russian accessible name of its
// own, unique in its window, that contains its visible label; every window is a named frame or
// dialog; a title list is a list with an item per record, of which only those on screen exist.
// (What reaches a reader over AT-SPI is tested from outside: tests/e2e/screen-reader.sh.)

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "filter/Unit3.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/GridAccessible.h"
#include "startup/Unit4.h"
#include "startup/Unit6.h"
#include "support/CatalogueFixture.h"
#include "support/ProgramFixture.h"
#include "support/SampleCatalogue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using testsupport::CatalogueFixture;
using testsupport::OpenCatalogue;
using testsupport::ProgramWindows;

namespace {

// The controls of a window that a screen reader announces: everything the window description
// or the program names, except texts that speak for themselves (labels showing a text, menus
// with their titles), plain containers and drawn lines. Qt's own inner parts (scroll bars,
// viewports) are named "qt_..." and are left to Qt.
bool needsAName(const QWidget* widget) {
    const QString name = widget->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || widget->isWindow() ||
        qobject_cast<const QMenu*>(widget)) {
        return false;
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget);
        label && !label->text().isEmpty()) {
        return false;
    }
    if (const auto* frame = qobject_cast<const QFrame*>(widget);
        frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine)) {
        return false;
    }
    return widget->metaObject() != &QWidget::staticMetaObject;
}

QList<QWidget*> controlsOf(const QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (needsAName(widget)) {
            controls << widget;
        }
    }
    return controls;
}

bool isRussian(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("^[А-Яа-яЁё][А-Яа-яЁё /-]*$"));
    return cyrillic.match(text).hasMatch();
}

// The label a button shows in words; empty for a button that shows a picture only.
QString visibleLabel(const QWidget* control) {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    if (!button) {
        return {};
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(control);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) {
        return {};
    }
    return button->text();
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void everyControlHasItsOwnRussianName_data();
    void everyControlHasItsOwnRussianName();
    void cellEditorIsNamed();
    void everyWindowIsANamedFrameOrDialog_data();
    void everyWindowIsANamedFrameOrDialog();
    void plainFramesAreNoFrames_data();
    void plainFramesAreNoFrames();
    void genreBoxIsNamedByWhatItChooses();
    void statusBarAndSeparatorSayWhatTheyAre();
    void titleListHasAnItemPerRecord();
    void titleListHoldsOnlyItemsOnScreen();
    void titleListItemsFollowTheRecord();
};

void TestAccessibility::everyControlHasItsOwnRussianName_data() {
    QTest::addColumn<QString>("window");
    // Controls each window must hold, so that the check cannot pass on an empty list.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("main window") << "Form1"
                                 << QStringList{"Edit1",  "DBEdit1", "DBGrid1",     "DBMemo1",
                                                "Image1", "Panel1",  "ToolButton4", "ProgressBar1"};
    QTest::newRow("record editor")
        << "Form2" << QStringList{"DBGrid1",      "DBEdit1", "DBEdit2", "DBMemo1",
                                  "SpeedButton1", "first",   "post",    "refresh"};
    QTest::newRow("genre filter") << "Form3"
                                  << QStringList{"ComboBox1", "SpeedButton1", "SpeedButton2"};
    QTest::newRow("about window") << "Form6" << QStringList{"Memo1", "SpeedButton1"};
}

void TestAccessibility::everyControlHasItsOwnRussianName() {
    QFETCH(QString, window);
    QFETCH(QStringList, expected);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    const QMap<QString, QWidget*> windowsByName = {
        {"Form1", Form1}, {"Form2", Form2}, {"Form3", Form3}, {"Form6", Form6}};

    QStringList found;
    QMap<QString, QString> controlByName;
    for (const QWidget* control : controlsOf(windowsByName.value(window))) {
        const QString name = control->accessibleName();
        const QString label = visibleLabel(control);
        found << control->objectName();
        // A button showing a word is named by it (speech input finds it by what it shows).
        QVERIFY2(label.isEmpty() ? isRussian(name) : name.contains(label),
                 qPrintable(control->objectName() + ": \"" + name + "\""));
        QVERIFY2(!controlByName.contains(name),
                 qPrintable(QStringLiteral("\"%1\" names both %2 and %3")
                                .arg(name, controlByName.value(name), control->objectName())));
        controlByName.insert(name, control->objectName());
    }
    for (const QString& control : expected) {
        QVERIFY2(found.contains(control), qPrintable(control + " not among " + found.join(", ")));
    }
}

// The title cell's editor, met while a title is typed, is named like the title it holds.
void TestAccessibility::cellEditorIsNamed() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    auto* grid = Form2->findChild<platform::DBGrid*>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    auto* editor = grid->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->accessibleName(), QStringLiteral("Название фильма"));
}

// Every window is a frame or a dialog named by its caption or, where it has none, by what it
// is; the captions stay as they are.
void TestAccessibility::everyWindowIsANamedFrameOrDialog_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("main window") << "Form1" << int(QAccessible::Window) << "Cinodex"
                                 << "Cinodex";
    QTest::newRow("record editor") << "Form2" << int(QAccessible::Window) << "Добавление записей"
                                   << "Добавление записей";
    QTest::newRow("genre filter") << "Form3" << int(QAccessible::Dialog) << "Фильтр по жанру"
                                  << "";
    QTest::newRow("about window") << "Form6" << int(QAccessible::Dialog) << "О программе"
                                  << "";
    QTest::newRow("splash window") << "Form5" << int(QAccessible::Window) << "Заставка Cinodex"
                                   << "";
}

void TestAccessibility::everyWindowIsANamedFrameOrDialog() {
    QFETCH(QString, window);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    TForm5 splash;
    const QMap<QString, QWidget*> windowsByName = {
        {"Form1", Form1}, {"Form2", Form2}, {"Form3", Form3}, {"Form6", Form6}, {"Form5", &splash}};
    QWidget* shown = windowsByName.value(window);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(shown);
    QVERIFY(reader);
    QCOMPARE(int(reader->role()), role);
    QCOMPARE(reader->text(QAccessible::Name), name);
    QCOMPARE(shown->windowTitle(), caption);
}

// A reader takes a frame for a window: the panels of plain frames inside windows are groups, and a
// frame drawn as a line is a separator (Qt makes every plain frame a frame).
void TestAccessibility::plainFramesAreNoFrames_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("role");
    QTest::newRow("main window's tool bar") << "Form1"
                                            << "ToolBar1" << int(QAccessible::Grouping);
    QTest::newRow("main window's video panel") << "Form1"
                                               << "Panel1" << int(QAccessible::Grouping);
    QTest::newRow("about window's rule") << "Form6"
                                         << "Bevel1" << int(QAccessible::Separator);
}

void TestAccessibility::plainFramesAreNoFrames() {
    QFETCH(QString, window);
    QFETCH(QString, frame);
    QFETCH(int, role);
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    const QMap<QString, QWidget*> windowsByName = {{"Form1", Form1}, {"Form6", Form6}};
    auto* widget = windowsByName.value(window)->findChild<QFrame*>(frame);
    QVERIFY(widget);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(reader);
    QCOMPARE(int(reader->role()), role);
}

// The filter's combo box is named by what it chooses, not by the text it shows.
void TestAccessibility::genreBoxIsNamedByWhatItChooses() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    auto* box = Form3->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    QVERIFY(box);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box);
    QCOMPARE(reader->role(), QAccessible::ComboBox);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Жанр"));
    QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("Выберите жанр:"));
    box->setCurrentIndex(1);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Жанр"));
    QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("комедия"));
    QCOMPARE(reader->childCount(), 2); // the list that drops down, the edit

    // The empty genre, an empty line on screen, says what it selects: in the list that drops
    // down and as the box's value once chosen. The filter still gets the empty text.
    const int empty = box->findText(QString());
    QVERIFY(empty >= 0);
    QAccessibleInterface* list = reader->child(0);
    QVERIFY(list);
    QAccessibleInterface* item = list->tableInterface()->cellAt(empty, 0);
    QVERIFY(item);
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Фильмы без жанра"));
    box->setCurrentIndex(empty);
    QCOMPARE(reader->text(QAccessible::Value), QStringLiteral("Фильмы без жанра"));
    QCOMPARE(box->currentText(), QString());
}

// The status bar is a status bar named by its text, the record count (a reader's "read status
// bar" says it); the menu's separator is a line with nothing to say.
void TestAccessibility::statusBarAndSeparatorSayWhatTheyAre() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    auto* bar = Form1->findChild<QWidget*>(QStringLiteral("StatusBar1"));
    QVERIFY(bar);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(reader->role(), QAccessible::StatusBar);
    QCOMPARE(reader->text(QAccessible::Name), TForm1::recordCountText(11).trimmed());
    // Its controls (the progress bar) and the notice that carries announcements, never shown.
    QStringList roles;
    for (int i = 0; i < reader->childCount(); ++i) {
        QAccessibleInterface* child = reader->child(i);
        QVERIFY(child);
        QCOMPARE(reader->indexOfChild(child), i);
        QCOMPARE(child->parent(), reader);
        roles << QString::number(child->role());
    }
    QCOMPARE(roles, (QStringList{QString::number(QAccessible::ProgressBar),
                                 QString::number(QAccessible::Notification)}));
    QVERIFY(reader->child(1)->state().invisible);

    auto* separator = Form1->findChild<QAction*>(QStringLiteral("N3"));
    QVERIFY(separator);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(separator);
    QVERIFY(line);
    QCOMPARE(line->role(), QAccessible::Separator);
    QCOMPARE(line->text(QAccessible::Name), QString());
}

namespace {

// A title list of its own over a catalogue of `films` numbered films, shown with the focus.
struct ListOfFilms {
    CatalogueFixture fixture;
    OpenCatalogue catalogue{fixture};
    QWidget window;
    platform::DBGrid* grid = new platform::DBGrid(&window);
    QWidget* elsewhere = new QLineEdit(&window);

    explicit ListOfFilms(int films) : fixture(CatalogueFixture::numberedFilms(films)) {
        window.resize(300, 400);
        grid->setGeometry(0, 0, 200, 300);
        elsewhere->setGeometry(0, 310, 200, 20);
        grid->setDataSource(&catalogue.source);
        grid->addColumn("Name");
        grid->setReadOnly(true);
    }
    bool show() {
        window.show();
        if (!QTest::qWaitForWindowActive(&window)) {
            return false;
        }
        grid->setFocus();
        return grid->hasFocus();
    }
    platform::GridAccessible* reader() const {
        return dynamic_cast<platform::GridAccessible*>(QAccessible::queryAccessibleInterface(grid));
    }
};

// The title in this row of a catalogue of numbered films.
QString filmTitle(int row) {
    return QStringLiteral("Film %1").arg(row + 1, 7, 10, QLatin1Char('0'));
}

} // namespace

// The list has one item per record, named by its title, in title order; the current record's
// item is selected and focused, and the list itself tells the current title as its value.
void TestAccessibility::titleListHasAnItemPerRecord() {
    ListOfFilms list(500);
    QVERIFY(list.show());
    platform::GridAccessible* reader = list.reader();
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::List);
    QCOMPARE(reader->childCount(), 500);
    QCOMPARE(reader->tableInterface()->rowCount(), 500);
    QCOMPARE(reader->tableInterface()->columnCount(), 1);
    for (int row = 0; row < list.grid->visibleRowCount(); ++row) {
        QAccessibleInterface* item = reader->child(row);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), filmTitle(row));
        QCOMPARE(item->state().selected, row == 0);
        QCOMPARE(item->state().focused, row == 0);
        QVERIFY(!item->state().offscreen);
        QCOMPARE(reader->indexOfChild(item), row);
        QCOMPARE(item->parent(), reader);
    }
    QCOMPARE(reader->child(499)->text(QAccessible::Name), filmTitle(499));
    QVERIFY(reader->child(499)->state().offscreen);
    QCOMPARE(reader->child(500), nullptr);

    list.catalogue.table.moveBy(250);
    QCOMPARE(reader->tableInterface()->selectedRows(), QList<int>{250});
    QVERIFY(reader->child(250)->state().selected);
    QVERIFY(!reader->child(0)->state().selected);
    QCOMPARE(reader->focusChild(), reader->child(250));
    QCOMPARE(reader->text(QAccessible::Value), filmTitle(250));
    // Browsing is what a list always does: the current item tells no state then.
    QCOMPARE(reader->child(250)->text(QAccessible::Description), QString());
    QCOMPARE(reader->child(251)->text(QAccessible::Description), QString());
}

// Items exist only while their row is on screen (or is the current one): paging through a large
// catalogue, or a reader asking for a far row, leaves no more than a screenful behind.
void TestAccessibility::titleListHoldsOnlyItemsOnScreen() {
    ListOfFilms list(20000);
    QVERIFY(list.show());
    platform::GridAccessible* reader = list.reader();
    QVERIFY(reader);
    const int screenful = list.grid->visibleRowCount() + 2; // a part row, the current one
    for (int row = 0; row < screenful; ++row) {
        reader->child(row);
    }
    reader->child(15000);
    for (int page = 0; page < 50; ++page) {
        QTest::keyClick(list.grid, Qt::Key_PageDown);
        QVERIFY2(reader->itemsHeld() <= screenful,
                 qPrintable(QString::number(reader->itemsHeld())));
    }
    QTest::keyClick(list.grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(reader->focusChild()->text(QAccessible::Name), filmTitle(19999));
    QVERIFY(reader->itemsHeld() <= screenful);
    QCOMPARE(reader->childCount(), 20000);

    // A reader asking what is under a point gets the row there, and nothing beside the rows.
    const int top = list.grid->verticalScrollBar()->value();
    const QPoint onRow = list.grid->viewport()->mapToGlobal(list.grid->rowRect(top + 2).center());
    QCOMPARE(reader->childAt(onRow.x(), onRow.y())->text(QAccessible::Name), filmTitle(top + 2));
    const QPoint beside = list.grid->indicatorColumn()->mapToGlobal(QPoint(2, 2));
    QCOMPARE(reader->childAt(beside.x(), beside.y()), nullptr);
    QVERIFY(reader->itemsHeld() <= screenful);
}

// The current item follows the record however it moves: focused while the list has the focus,
// selected only otherwise; an item's name and description follow its record's title and state.
// (The events that tell a reader of each change are checked over AT-SPI, end to end: Qt sends
// them only while a platform bridge listens.)
void TestAccessibility::titleListItemsFollowTheRecord() {
    ListOfFilms list(100);
    QVERIFY(list.show());
    platform::GridAccessible* reader = list.reader();
    QVERIFY(reader);

    QTest::keyClick(list.grid, Qt::Key_Down);
    QCOMPARE(reader->focusChild()->text(QAccessible::Name), filmTitle(1));
    QVERIFY(reader->child(1)->state().focused);
    QVERIFY(!reader->child(0)->state().selected);

    list.elsewhere->setFocus();
    list.catalogue.table.moveBy(40);
    QAccessibleInterface* current = reader->child(41);
    QVERIFY(current->state().selected);
    QVERIFY(!current->state().focused);
    QCOMPARE(reader->focusChild(), nullptr);

    list.catalogue.table.edit();
    QCOMPARE(current->text(QAccessible::Description), QStringLiteral("редактирование"));
    // A row that says something else is a new item: readers keep what they learnt of one.
    const QAccessible::Id before = QAccessible::uniqueId(current);
    list.catalogue.table.fieldByName("Name")->setAsString("Film renamed");
    current = reader->child(41);
    QCOMPARE(current->text(QAccessible::Name), QStringLiteral("Film renamed"));
    QVERIFY(QAccessible::uniqueId(current) != before);
    QCOMPARE(QAccessible::accessibleInterface(before), nullptr);
    list.catalogue.table.cancel();
    current = reader->child(41);
    QCOMPARE(current->text(QAccessible::Name), filmTitle(41));
    QCOMPARE(current->text(QAccessible::Description), QString());
    list.catalogue.table.append();
    QCOMPARE(reader->child(list.catalogue.table.currentRow())->text(QAccessible::Description),
             QStringLiteral("новая запись"));
    list.catalogue.table.cancel();
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
