#include "platform/controls/DBMemo.h"

#include "platform/controls/EditingKeys.h"
#include "platform/controls/FieldLink.h"
#include "platform/core/TextRules.h"
#include "platform/engine/Field.h"
#include "platform/services/ErrorBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextDocument>

namespace platform {

namespace {

const QString kLineFeed = QStringLiteral("\n");
const QString kCrLf = QStringLiteral("\r\n");

// A stored value may break lines with CR LF, a lone LF or a lone CR; all of them show as one
// line break.
QString asLines(QString value) {
    value.replace(kCrLf, kLineFeed);
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return value;
}

} // namespace

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent), link_(new FieldLink(this)) {
    // Tab moves on to the next control, as in every other edit of a form.
    setTabChangesFocus(true);
    connect(link_, &FieldLink::showRequested, this, &DBMemo::showField);
    connect(link_, &FieldLink::handOverRequested, this, &DBMemo::updateRecord);
    connect(document(), &QTextDocument::contentsChanged, this, &DBMemo::onContentsChanged);
}

DBMemo::~DBMemo() = default;

void DBMemo::setDataSource(db::DataSource* source) {
    link_->setDataSource(source);
}
void DBMemo::setDataField(const QString& fieldName) {
    link_->setFieldName(fieldName);
}
db::DataSource* DBMemo::dataSource() const {
    return link_->dataSource();
}
QString DBMemo::dataField() const {
    return link_->fieldName();
}
bool DBMemo::hasPendingEdit() const {
    return link_->modified();
}

// The raw text keeps non-breaking spaces, which toPlainText() would turn into plain ones.
QString DBMemo::shownText() const {
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return raw;
}

QString DBMemo::text() const {
    return withCrLf(shownText());
}

void DBMemo::updateRecord() {
    link_->handOver(text());
}

void DBMemo::reset() {
    link_->setModified(false);
    showField();
}

void DBMemo::showField() {
    const db::Field* field = link_->field();
    const QString lines = asLines(field ? field->displayText() : QString());
    if (lines != shownText()) {
        QScopedValueRollback showing(showing_, true);
        setPlainText(lines);
    }
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && link_->modified()) {
        reset();
        event->accept();
        return;
    }
    if (!isReadOnly() && keyChangesText(event, true) && !link_->editing()) {
        bool started = false;
        guarded([&] { started = link_->startEditing(); });
        if (!started) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

// A paste or drop of data with no format at all (an empty clipboard, under X11 one that no
// program owns) inserts nothing; Qt's text control would read past the empty list of formats.
bool DBMemo::canInsertFromMimeData(const QMimeData* source) const {
    return source && !source->formats().isEmpty() && QPlainTextEdit::canInsertFromMimeData(source);
}

void DBMemo::insertFromMimeData(const QMimeData* source) {
    if (source && !source->formats().isEmpty()) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

void DBMemo::onContentsChanged() {
    if (showing_) {
        return;
    }
    if (!link_->editing()) {
        bool started = false;
        guarded([&] { started = link_->startEditing(); });
        if (!started) {
            // Not from inside the document's own change notification.
            QMetaObject::invokeMethod(this, &DBMemo::reset, Qt::QueuedConnection);
            return;
        }
    }
    link_->setModified(true);
}

// A memo that only shows its field draws no caret by default, so nothing would show where the
// focus is; with the caret, keys move through the text (and select and copy it), which is how
// the keyboard reads a description. The memo stays read-only: typing changes nothing.
void DBMemo::focusInEvent(QFocusEvent* event) {
    if (isReadOnly()) {
        setTextInteractionFlags(textInteractionFlags() | Qt::TextSelectableByKeyboard);
    }
    QPlainTextEdit::focusInEvent(event);
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (focusLeftByUser(event) && link_->modified() && !guarded([this] { updateRecord(); })) {
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace platform
