#include "platform/controls/DBMemo.h"

#include "platform/controls/Accessibility.h"
#include "platform/controls/EditingKeys.h"
#include "platform/controls/FieldLink.h"
#include "platform/core/TextRules.h"
#include "platform/engine/Field.h"
#include "platform/services/ErrorBox.h"

#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform {

namespace {

const QString kLineFeed = QStringLiteral("\n");
const QString kCrLf = QStringLiteral("\r\n");

// A value this long is laid into the document in blocks of at most kBlockLength characters: a
// text document keeps a few hundred bytes for every block (paragraph) beside its text, and
// laying out a block costs tens of bytes for each of its characters however little of it shows.
// Lines are joined inside a block by line separators, which show as line breaks; a longer line
// goes on in the next block, marked kContinuesLine, with no line break before it.
constexpr qsizetype kLongValue = 64 * 1024;
constexpr qsizetype kBlockLength = 8 * 1024;
constexpr int kContinuesLine = 1;

// A stored value may break lines with CR LF, a lone LF or a lone CR; all of them show as one
// line break.
QString asLines(QString value) {
    value.replace(kCrLf, kLineFeed);
    value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return value;
}

// The value's lines, one at a time, without a copy of the whole value.
class Lines {
public:
    explicit Lines(QStringView text) : text_(text) {}

    bool next(QStringView& line) {
        if (at_ > text_.size()) {
            return false;
        }
        qsizetype end = at_;
        while (end < text_.size() && text_[end] != u'\r' && text_[end] != u'\n') {
            ++end;
        }
        line = text_.mid(at_, end - at_);
        const bool crLf = end + 1 < text_.size() && text_[end] == u'\r' && text_[end + 1] == u'\n';
        at_ = end + (crLf ? 2 : 1);
        return true;
    }

private:
    QStringView text_;
    qsizetype at_ = 0;
};

// Where a line longer than a block is cut: after the last space within the block's length, or
// at that length (never inside a surrogate pair) when there is none.
qsizetype cutOf(QStringView line) {
    if (line.size() <= kBlockLength) {
        return line.size();
    }
    const qsizetype space = line.left(kBlockLength).lastIndexOf(u' ');
    if (space > 0) {
        return space + 1;
    }
    return line[kBlockLength - 1].isHighSurrogate() ? kBlockLength - 1 : kBlockLength;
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
void DBMemo::setValueOnlyWhenShown(bool on) {
    link_->setShownOnlyWhileVisible(on ? this : nullptr);
}
bool DBMemo::hasPendingEdit() const {
    return link_->modified();
}

// The raw text keeps non-breaking spaces, which toPlainText() would turn into plain ones.
QString DBMemo::shownText() const {
    QString raw;
    if (!splitLines_) {
        raw = document()->toRawText();
    } else {
        raw.reserve(document()->characterCount());
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            if (block != document()->begin() && block.userState() != kContinuesLine) {
                raw += QLatin1Char('\n');
            }
            raw += block.text();
        }
    }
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
    const QString value = field ? field->displayText() : QString();
    // The document is rebuilt only for a value that differs from what shows, so that a post of
    // the typed text keeps the caret and the scrolled place.
    const size_t hash = qHash(value);
    const bool same = showsValue_ ? value.size() == shownLength_ && hash == shownHash_
                                  : asLines(value) == shownText();
    if (!same) {
        const qsizetype before =
            document()->characterCount() - 1; // without the last paragraph's end
        {
            QScopedValueRollback showing(showing_, true);
            const QuietText unannounced(this);
            showValue(value);
        }
        if (readersSee(this)) {
            if (toldInFull(before, document()->characterCount() - 1)) {
                // The text replaced is told by its length alone, in spaces, as Qt tells it: the
                // document no longer holds it.
                announceReplacedText(this, QString(before, QLatin1Char(' ')), readersText(this));
            } else {
                announceReplacedLongText(this);
            }
        }
    }
    shownLength_ = value.size();
    shownHash_ = hash;
    showsValue_ = true;
}

void DBMemo::showValue(const QString& value) {
    splitLines_ = false;
    const bool longShown = document()->characterCount() > kLongValue;
    if (value.size() < kLongValue && !longShown) {
        setPlainText(asLines(value));
        return;
    }
    // A long text comes and goes in a document of its own, swapped in whole: while readers
    // listen, the text control tells them of every change of its document with a copy of the
    // text added (or as many spaces as it removed), which for a long text is as large again as
    // the document. A document swapped in is no change of the one before.
    QTextDocument* const text = emptyDocument();
    if (value.size() < kLongValue) {
        text->setPlainText(asLines(value));
    } else {
        layLongValue(text, value);
    }
    text->setUndoRedoEnabled(true);
    swapIn(text);
}

QTextDocument* DBMemo::emptyDocument() {
    const QTextDocument* const shown = document();
    auto* const text = new QTextDocument(this);
    text->setDocumentLayout(new QPlainTextDocumentLayout(text));
    text->setDefaultFont(shown->defaultFont());
    text->setDocumentMargin(shown->documentMargin());
    text->setDefaultTextOption(shown->defaultTextOption());
    text->setUndoRedoEnabled(false);
    return text;
}

void DBMemo::swapIn(QTextDocument* text) {
    const QPointer<QTextDocument> shown = document();
    disconnect(shown, &QTextDocument::contentsChanged, this, &DBMemo::onContentsChanged);
    setDocument(text); // deletes the first document, which the text control made
    connect(text, &QTextDocument::contentsChanged, this, &DBMemo::onContentsChanged);
    if (shown && shown->parent() == this) {
        delete shown.data();
    }
}

// Block by block, never the whole text twice; see kLongValue.
void DBMemo::layLongValue(QTextDocument* text, const QString& value) {
    QString block;
    block.reserve(kBlockLength);
    bool first = true;
    bool continues = false;
    QTextCursor cursor;
    const auto addBlock = [&] {
        if (first) {
            text->setPlainText(block);
            cursor = QTextCursor(text);
            cursor.movePosition(QTextCursor::End);
            cursor.beginEditBlock();
            first = false;
        } else {
            cursor.insertBlock();
            cursor.insertText(block);
            if (continues) {
                cursor.block().setUserState(kContinuesLine);
                splitLines_ = true;
            }
        }
        block.clear();
        continues = false;
    };
    Lines lines(value);
    QStringView line;
    while (lines.next(line)) {
        if (!block.isEmpty() && block.size() + 1 + line.size() > kBlockLength) {
            addBlock();
        } else if (!block.isEmpty() || continues) {
            block += QChar::LineSeparator;
        }
        while (line.size() > kBlockLength) {
            const qsizetype cut = cutOf(line);
            block += line.left(cut);
            line = line.mid(cut);
            addBlock();
            continues = true;
        }
        block += line;
    }
    addBlock();
    cursor.endEditBlock();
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
    showsValue_ = false;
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
