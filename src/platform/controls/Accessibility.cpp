#include "platform/controls/Accessibility.h"

#include "platform/controls/DBGrid.h"
#include "platform/controls/GridAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>

namespace platform {

namespace {

// A top-level window of the program's own: a frame, or a dialog where the window says so.
// (The role is read when asked: the interface may be made before the window's description has
// set its properties.)
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        return widget()->property("dialog").toBool() ? QAccessible::Dialog : QAccessible::Window;
    }
};

// A combo box named by what it chooses (its accessible name), its current text its value; one
// without a name is named by its text, as Qt names it. Its parts are those of Qt's own: the
// list that drops down, then the edit where the box is editable. (Every combo box gets it: Qt
// may make a box's interface before the window's description has named the box.)
class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value ||
            (kind == QAccessible::Name && comboBox()->accessibleName().isEmpty())) {
            return comboBox()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return comboBox()->lineEdit() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(comboBox()->view());
        }
        if (index == 1 && comboBox()->lineEdit()) {
            return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
        }
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) {
            return -1;
        }
        if (child->object() == comboBox()->view()) {
            return 0;
        }
        return comboBox()->lineEdit() && child->object() == comboBox()->lineEdit() ? 1 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            comboBox()->showPopup();
        }
    }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }
};

// Whether the widget is a window made straight from a plain widget: Qt's own window classes
// (main windows, dialogs, menus, popups) have interfaces of their own.
bool isPlainWindow(const QObject* object) {
    if (!object->isWidgetType() || !static_cast<const QWidget*>(object)->isWindow()) {
        return false;
    }
    const QMetaObject* meta = object->metaObject();
    while (meta && !QByteArray(meta->className()).startsWith('Q')) {
        meta = meta->superClass();
    }
    return meta == &QWidget::staticMetaObject;
}

// A plain frame (not a label, list or other widget built on one): Qt makes it a "frame", which a
// reader takes for a window. A line is a separator; any other is a group of the controls in it.
QAccessibleInterface* plainFrameAccessible(QObject* object) {
    if (object->metaObject() != &QFrame::staticMetaObject) {
        return nullptr;
    }
    auto* frame = static_cast<QFrame*>(object);
    const bool line = frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine;
    return new QAccessibleWidget(frame, line ? QAccessible::Separator : QAccessible::Grouping);
}

QAccessibleInterface* programAccessible(const QString&, QObject* object) {
    if (auto* grid = qobject_cast<DBGrid*>(object)) {
        return new GridAccessible(grid);
    }
    if (isPlainWindow(object)) {
        return new WindowAccessible(static_cast<QWidget*>(object));
    }
    if (auto* box = qobject_cast<QComboBox*>(object)) {
        return new NamedComboAccessible(box);
    }
    return plainFrameAccessible(object);
}

} // namespace

// The factory asked last comes first: ours goes (again) to the end, after the one Qt Widgets
// installs when the application object is made, so that our combo box wins over Qt's.
void installAccessibility() {
    QAccessible::removeFactory(programAccessible);
    QAccessible::installFactory(programAccessible);
}

} // namespace platform

namespace {
// Before the first window is shown (the splash window is shown before any grid exists).
void installAccessibilityAtStart() {
    platform::installAccessibility();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installAccessibilityAtStart)
