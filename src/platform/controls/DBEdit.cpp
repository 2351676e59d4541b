#include "platform/controls/DBEdit.h"

#include "platform/controls/Accessibility.h"
#include "platform/controls/EditingKeys.h"
#include "platform/controls/FieldLink.h"
#include "platform/engine/Field.h"
#include "platform/services/ErrorBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace platform {

namespace {

// QLineEdit's own default: no limit worth the name.
constexpr int kUnlimitedLength = 32767;

} // namespace

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), link_(new FieldLink(this)) {
    connect(link_, &FieldLink::showRequested, this, &DBEdit::showField);
    connect(link_, &FieldLink::handOverRequested, this, &DBEdit::updateRecord);
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
}

DBEdit::~DBEdit() = default;

void DBEdit::setDataSource(db::DataSource* source) {
    link_->setDataSource(source);
}
void DBEdit::setDataField(const QString& fieldName) {
    link_->setFieldName(fieldName);
}
db::DataSource* DBEdit::dataSource() const {
    return link_->dataSource();
}
QString DBEdit::dataField() const {
    return link_->fieldName();
}
void DBEdit::setValueOnlyWhenShown(bool on) {
    link_->setShownOnlyWhileVisible(on ? this : nullptr);
}
bool DBEdit::hasPendingEdit() const {
    return link_->modified();
}

void DBEdit::updateRecord() {
    link_->handOver(text());
}

void DBEdit::reset() {
    link_->setModified(false);
    showField();
}

void DBEdit::showField() {
    const db::Field* field = link_->field();
    const QString value = field ? field->displayText() : QString();
    const int limit = field && field->size() > 0 ? field->size() : kUnlimitedLength;
    const bool changed = value != text();
    // Widen first so that the new value is never cut by the previous field's limit; a change of
    // the limit alone never touches a text that fits.
    if (maxLength() < limit) {
        setMaxLength(limit);
    }
    if (changed) {
        const QString before = text();
        {
            const QSignalBlocker quiet(this);
            const QuietText unannounced(this);
            setText(value);
            setCursorPosition(0); // a long value shows its beginning, not its end
        }
        announceReplacedText(this, before, text());
    }
    if (maxLength() != limit) {
        setMaxLength(limit);
    }
    // Announced from here rather than from inside the line edit: a change handler may throw (a
    // window's picture refresh does), and its exception must pass through this program's code
    // only, up to whoever moved the record or bound the edit.
    if (changed) {
        emit textChanged(text());
    }
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && link_->modified()) {
        reset();
        selectAll();
        event->accept();
        return;
    }
    if (!isReadOnly() && keyChangesText(event, false) && !link_->editing()) {
        bool started = false;
        guarded([&] { started = link_->startEditing(); });
        if (!started) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// Keys are checked before they change the text; this catches the other ways the user can
// change it (the context menu's paste, a drop).
void DBEdit::onTextEdited() {
    if (!link_->editing()) {
        bool started = false;
        guarded([&] { started = link_->startEditing(); });
        if (!started) {
            reset();
            return;
        }
    }
    link_->setModified(true);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (focusLeftByUser(event) && link_->modified() && !guarded([this] { updateRecord(); })) {
        // The field refused the text: keep the user here to correct it.
        selectAll();
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace platform
