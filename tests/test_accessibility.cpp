// What a screen reader meets in each window: every control has a Russian accessible name of its
// own, unique in its window, so the program can be used - and driven from outside - by name.

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "filter/Unit3.h"
#include "platform/controls/DBGrid.h"
#include "startup/Unit6.h"
#include "support/ProgramFixture.h"
#include "support/SampleCatalogue.h"

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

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

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void everyControlHasItsOwnRussianName_data();
    void everyControlHasItsOwnRussianName();
    void cellEditorIsNamed();
    void titleListReadsAsTheCurrentTitle();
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
        found << control->objectName();
        QVERIFY2(isRussian(name), qPrintable(control->objectName() + ": \"" + name + "\""));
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

// A screen reader meets the title list as a list whose value is the current title, which
// follows the current record whichever window moves it.
void TestAccessibility::titleListReadsAsTheCurrentTitle() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    auto* list = Form1->findChild<platform::DBGrid*>(QStringLiteral("DBGrid1"));
    QVERIFY(list);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::List);
    QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Список фильмов"));
    QCOMPARE(reader->text(QAccessible::Value), Form1->Table1->fieldByName("Name")->asString());
    Form1->Table1->last();
    QCOMPARE(reader->text(QAccessible::Value), Form1->Table1->fieldByName("Name")->asString());
    QVERIFY(!reader->text(QAccessible::Value).isEmpty());
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
