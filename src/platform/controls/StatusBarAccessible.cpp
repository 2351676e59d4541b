#include "platform/controls/StatusBarAccessible.h"

#include "platform/controls/StatusBar.h"

#include <QLabel>
#include <QPointer>
#include <QWindow>

namespace platform {

namespace {

// The notice: a notification inside the status bar, named by the last announcement. Readers
// say a notification's name when it shows, and do not call it a notification inside a status
// bar. It is a reader's object only: nothing is drawn for it.
class NoticeAccessible : public QAccessibleInterface {
public:
    explicit NoticeAccessible(StatusBar* bar) : bar_(bar) {}

    void setText(const QString& text) { text_ = text; }

    bool isValid() const override { return !bar_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return bar_ ? QAccessible::queryAccessibleInterface(bar_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? text_ : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        return bar_ ? QRect(bar_->mapToGlobal(QPoint(0, 0)), bar_->size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        state.offscreen = true;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<StatusBar> bar_;
    QString text_;
};

} // namespace

StatusBarAccessible::StatusBarAccessible(StatusBar* bar)
    : QAccessibleWidget(bar, QAccessible::StatusBar),
      notice_(QAccessible::registerAccessibleInterface(new NoticeAccessible(bar))) {}

StatusBarAccessible::~StatusBarAccessible() {
    QAccessible::deleteAccessibleInterface(notice_);
}

StatusBar* StatusBarAccessible::bar() const {
    return static_cast<StatusBar*>(widget());
}

QAccessibleInterface* StatusBarAccessible::notice() const {
    return QAccessible::accessibleInterface(notice_);
}

// The notice tells readers it shows, but is hidden whenever they ask: a reader that reviews the
// screen or reads the status bar later does not find the last announcement there again. No event
// says it hid again: a reader that lags behind drops a showing event followed by a hiding one of
// the same object unheard.
void StatusBarAccessible::announce(StatusBar* bar, const QString& text) {
    if (!QAccessible::isActive() || text.isEmpty()) {
        return;
    }
    auto* self = dynamic_cast<StatusBarAccessible*>(QAccessible::queryAccessibleInterface(bar));
    auto* notice = self ? static_cast<NoticeAccessible*>(self->notice()) : nullptr;
    if (!notice) {
        return;
    }
    notice->setText(text);
    // Readers keep an object's name until told it changed: without this one a reader would say
    // the first announcement again and again.
    QAccessibleEvent renamed(notice, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

// The panels' texts, left to right: what the bar says.
QString StatusBarAccessible::text(QAccessible::Text kind) const {
    if (kind != QAccessible::Name) {
        return QAccessibleWidget::text(kind);
    }
    QStringList texts;
    for (int i = 0; i < bar()->panelCount(); ++i) {
        const QString text = bar()->panelText(i).trimmed();
        if (!text.isEmpty()) {
            texts << text;
        }
    }
    return texts.join(QStringLiteral(", "));
}

QList<QWidget*> StatusBarAccessible::controls() const {
    QList<QWidget*> shown;
    for (QObject* object : bar()->children()) {
        auto* control = qobject_cast<QWidget*>(object);
        if (control && !control->isWindow() && !control->isHidden() &&
            !qobject_cast<QLabel*>(control)) {
            shown << control;
        }
    }
    return shown;
}

int StatusBarAccessible::childCount() const {
    return static_cast<int>(controls().size()) + 1;
}

QAccessibleInterface* StatusBarAccessible::child(int index) const {
    const QList<QWidget*> shown = controls();
    if (index >= 0 && index < shown.size()) {
        return QAccessible::queryAccessibleInterface(shown.at(index));
    }
    return index == shown.size() ? notice() : nullptr;
}

int StatusBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) {
        return -1;
    }
    if (child == notice()) {
        return childCount() - 1;
    }
    const auto* control = qobject_cast<const QWidget*>(child->object());
    return control ? static_cast<int>(controls().indexOf(const_cast<QWidget*>(control))) : -1;
}

} // namespace platform
