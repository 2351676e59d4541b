#include "platform/controls/Accessibility.h"

#include "platform/controls/DBGrid.h"
#include "platform/controls/GridAccessible.h"
#include "platform/controls/ReaderSelection.h"
#include "platform/controls/StatusBar.h"
#include "platform/controls/StatusBarAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QWindow>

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
            return spokenText();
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

    // The current text, or the spoken name of the chosen item where it has one (an item that
    // shows nothing, as an empty choice, says what it selects).
    QString spokenText() const {
        const QString text = comboBox()->currentText();
        const int item = comboBox()->currentIndex();
        if (item >= 0 && comboBox()->itemText(item) == text) {
            const QString spoken = comboBox()->itemData(item, Qt::AccessibleTextRole).toString();
            if (!spoken.isEmpty()) {
                return spoken;
            }
        }
        return text;
    }
};

// A menu's separator: a line, with nothing to say (Qt would name it by the item's text).
class SeparatorAccessible : public QAccessibleInterface {
public:
    explicit SeparatorAccessible(QAction* item) : item_(item) {}

    bool isValid() const override { return !item_.isNull(); }
    QObject* object() const override { return item_; }
    QWindow* window() const override {
        QWidget* owner = menu();
        return owner ? owner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(menu());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        QMenu* owner = menu();
        if (!owner || !item_) {
            return {};
        }
        const QRect place = owner->actionGeometry(item_);
        return QRect(owner->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::Separator; }
    QAccessible::State state() const override {
        QAccessible::State state;
        QMenu* owner = menu();
        state.invisible = !owner || !owner->isVisible();
        return state;
    }

private:
    QPointer<QAction> item_;

    QMenu* menu() const {
        if (!item_) {
            return nullptr;
        }
        for (QObject* owner : item_->associatedObjects()) {
            if (auto* found = qobject_cast<QMenu*>(owner)) {
                return found;
            }
        }
        return nullptr;
    }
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

// A rule drawn between texts: a separator, which has nothing to say, so a reader's review of
// the screen passes over it rather than saying "separator".
class SilentSeparator : public QAccessibleWidget {
public:
    explicit SilentSeparator(QFrame* line) : QAccessibleWidget(line, QAccessible::Separator) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

// A plain frame (not a label, list or other widget built on one): Qt makes it a "frame", which a
// reader takes for a window. A line is a separator; any other is a group of the controls in it.
QAccessibleInterface* plainFrameAccessible(QObject* object) {
    if (object->metaObject() != &QFrame::staticMetaObject) {
        return nullptr;
    }
    auto* frame = static_cast<QFrame*>(object);
    const bool line = frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine;
    if (line) {
        return new SilentSeparator(frame);
    }
    return new QAccessibleWidget(frame, QAccessible::Grouping);
}

QAccessibleInterface* programAccessible(const QString&, QObject* object) {
    if (auto* grid = qobject_cast<DBGrid*>(object)) {
        return new GridAccessible(grid);
    }
    if (auto* bar = qobject_cast<StatusBar*>(object)) {
        return new StatusBarAccessible(bar);
    }
    if (isPlainWindow(object)) {
        return new WindowAccessible(static_cast<QWidget*>(object));
    }
    if (auto* box = qobject_cast<QComboBox*>(object)) {
        return new NamedComboAccessible(box);
    }
    if (auto* item = qobject_cast<QAction*>(object); item && item->isSeparator()) {
        return new SeparatorAccessible(item);
    }
    return plainFrameAccessible(object);
}

// Tells readers that a program window just shown is visible (see tellReadersWindowIsVisible),
// after the bridge has said it shows.
class ShownWindowWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && QAccessible::isActive() && isPlainWindow(watched)) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                this,
                [window] {
                    if (window && window->isVisible()) {
                        tellReadersWindowIsVisible(window);
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

void watchShownWindows() {
    static ShownWindowWatch* watch = nullptr;
    if (!watch && QCoreApplication::instance()) {
        watch = new ShownWindowWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
}

} // namespace

namespace {

bool isTextEvent(QAccessible::Event type) {
    switch (type) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextAttributeChanged:
    case QAccessible::TextColumnChanged:
        return true;
    default:
        return false;
    }
}

// The controls whose text events are held back now, and the handler that was there before.
QList<QObject*> quietControls;
QAccessible::UpdateHandler handlerBefore = nullptr;

void holdBackQuietText(QAccessibleEvent* event) {
    if (isTextEvent(event->type()) && quietControls.contains(event->object())) {
        return;
    }
    if (handlerBefore) {
        handlerBefore(event);
        return;
    }
    // Without a handler of its own, Qt hands the event to the bridge to the readers: out of the
    // way for this one event, and back.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(holdBackQuietText);
}

} // namespace

QuietText::QuietText(QWidget* control) {
    if (!QAccessible::isActive()) {
        return;
    }
    control_ = control;
    if (quietControls.isEmpty()) {
        handlerBefore = QAccessible::installUpdateHandler(holdBackQuietText);
    }
    quietControls.append(control_);
}

QuietText::~QuietText() {
    if (!control_) {
        return;
    }
    quietControls.removeOne(control_);
    if (quietControls.isEmpty()) {
        QAccessible::installUpdateHandler(handlerBefore);
        handlerBefore = nullptr;
    }
}

bool readersSee(const QWidget* control) {
    return QAccessible::isActive() && control->isVisible();
}

QString readersText(QWidget* control) {
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(control);
    QAccessibleTextInterface* text = self ? self->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QString();
}

bool toldInFull(qsizetype removedLength, qsizetype insertedLength) {
    constexpr qsizetype kLongestToldText = 64 * 1024;
    return removedLength <= kLongestToldText && insertedLength <= kLongestToldText;
}

namespace {
void announceCaret(QWidget* control) {
    if (!control->hasFocus()) {
        return;
    }
    if (QAccessibleInterface* self = QAccessible::queryAccessibleInterface(control);
        self && self->textInterface()) {
        QAccessibleTextCursorEvent caret(control, self->textInterface()->cursorPosition());
        QAccessible::updateAccessibility(&caret);
    }
}
} // namespace

void announceReplacedLongText(QWidget* control) {
    if (!readersSee(control) || !control->hasFocus()) {
        return;
    }
    QMetaObject::invokeMethod(
        control,
        [control] {
            if (readersSee(control)) {
                announceCaret(control);
            }
        },
        Qt::QueuedConnection);
}

void announceReplacedText(QWidget* control, const QString& removed, const QString& inserted) {
    if (!readersSee(control)) {
        return;
    }
    if (!toldInFull(removed.size(), inserted.size())) {
        announceReplacedLongText(control);
        return;
    }
    // After what the change is part of, not amid it: a move in a list changes the fields bound
    // to the record, and a reader handles events in turn, so fields told first would hold back
    // the list's focus, which the reader speaks.
    QMetaObject::invokeMethod(
        control,
        [control, removed, inserted] {
            if (!readersSee(control)) {
                return;
            }
            QAccessibleTextUpdateEvent replaced(control, 0, removed, inserted);
            QAccessible::updateAccessibility(&replaced);
            announceCaret(control);
        },
        Qt::QueuedConnection);
}

// The factory asked last comes first: ours goes (again) to the end, after the one Qt Widgets
// installs when the application object is made, so that our combo box wins over Qt's.
void installAccessibility() {
    QAccessible::removeFactory(programAccessible);
    QAccessible::installFactory(programAccessible);
    watchShownWindows();
}

} // namespace platform

namespace {
// Before the first window is shown (the splash window is shown before any grid exists).
void installAccessibilityAtStart() {
    platform::installAccessibility();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installAccessibilityAtStart)
