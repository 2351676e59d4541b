#include "platform/controls/DBGrid.h"

#include "platform/controls/Accessibility.h"
#include "platform/controls/DBEdit.h"
#include "platform/controls/EditingKeys.h"
#include "platform/controls/GridAccessible.h"
#include "platform/controls/GridModel.h"
#include "platform/engine/DataSource.h"
#include "platform/engine/Table.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/MessageBox.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace platform {

namespace {

constexpr int kIndicatorWidth = 11;
// Width of every column but the last, which takes the rest.
constexpr int kColumnWidth = 100;
constexpr int kTextMargin = 2;
// Room above and below the text of a row.
constexpr int kRowPadding = 3;

// The indicator column at the left of the rows, painted with the mark of the current record.
class IndicatorColumn : public QWidget {
public:
    explicit IndicatorColumn(DBGrid* grid) : QWidget(grid), grid_(grid) {
        setFixedWidth(kIndicatorWidth);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().button());
        const db::Table* table = currentTable();
        if (!table || table->currentRow() < 0) {
            return;
        }
        const QRect row = grid_->visualRect(grid_->model()->index(table->currentRow(), 0));
        if (!row.isValid()) {
            return;
        }
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.setBrush(palette().color(QPalette::ButtonText));
        drawMark(painter, QRect(0, row.top(), width(), row.height()), table->state());
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            const int row = grid_->rowAt(event->position().toPoint().y());
            if (row >= 0) {
                grid_->setFocus(Qt::MouseFocusReason);
                grid_->clickCell(row, grid_->currentIndex().column());
            }
        }
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    DBGrid* grid_;

    const db::Table* currentTable() const {
        const db::DataSource* source = grid_->dataSource();
        const db::Table* table = source ? source->dataSet() : nullptr;
        return table && table->active() ? table : nullptr;
    }

    static void drawMark(QPainter& painter, const QRect& rect, db::DataSetState state) {
        const int x = rect.left() + rect.width() / 2;
        const int y = rect.top() + rect.height() / 2;
        switch (state) {
        case db::DataSetState::Edit: // an I-beam: typing goes here
            painter.drawLine(x, y - 4, x, y + 4);
            painter.drawLine(x - 2, y - 4, x + 2, y - 4);
            painter.drawLine(x - 2, y + 4, x + 2, y + 4);
            break;
        case db::DataSetState::Insert: // an asterisk: a new record
            painter.drawLine(x, y - 3, x, y + 3);
            painter.drawLine(x - 3, y - 2, x + 3, y + 2);
            painter.drawLine(x - 3, y + 2, x + 3, y - 2);
            break;
        default: // a small solid triangle pointing at the record
            painter.drawPolygon(
                QPolygon({QPoint(x - 2, y - 4), QPoint(x - 2, y + 4), QPoint(x + 2, y)}));
            break;
        }
    }
};

// Each cell: its text from the left edge, cut where the column ends, never shortened with an
// ellipsis; the current row in the highlight colours only while the grid has the focus.
class CellPainter : public QStyledItemDelegate {
public:
    explicit CellPainter(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool highlighted = grid_->highlightsRow(index.row());
        painter->save();
        painter->setClipRect(option.rect);
        if (highlighted) {
            painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        }
        painter->setFont(option.font);
        painter->setPen(
            option.palette.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect.adjusted(kTextMargin, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

private:
    DBGrid* grid_;
};

// The in-place editor: a bound edit that tells the grid when the user has left it, after it
// has handed its text over (or kept the focus because the field refused the text).
class CellEditor : public DBEdit {
public:
    CellEditor(QWidget* parent, std::function<void()> onLeft)
        : DBEdit(parent), onLeft_(std::move(onLeft)) {
        setFrame(false);
    }

protected:
    void focusOutEvent(QFocusEvent* event) override {
        DBEdit::focusOutEvent(event);
        if (focusLeftByUser(event) && !hasFocus()) {
            onLeft_();
        }
    }

private:
    std::function<void()> onLeft_;
};

bool isPlainKey(const QKeyEvent* event) {
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool isKeyEvent(const QEvent* event) {
    return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
}

} // namespace

DBGrid::DBGrid(QWidget* parent)
    : QAbstractItemView(parent), model_(new GridModel(this)), indicator_(new IndicatorColumn(this)),
      editor_(new CellEditor(viewport(), [this] { closeEditor(); })) {
    setViewportMargins(kIndicatorWidth, 0, 0, 0);
    setTextElideMode(Qt::ElideNone);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new CellPainter(this));
    setModel(model_);
    updateRowHeight();
    installAccessibility();
    editor_->hide();
    editor_->installEventFilter(this);
    // The editor's parent: a key the editor declines travels up through it to the grid.
    viewport()->installEventFilter(this);
}

DBGrid::~DBGrid() = default;

db::DataSource* DBGrid::dataSource() const {
    return model_->dataSource();
}
QStringList DBGrid::columns() const {
    return model_->columns();
}
DBEdit* DBGrid::cellEditor() const {
    return editor_->isVisible() ? editor_ : nullptr;
}

void DBGrid::setCellEditorAccessibleName(const QString& name) {
    editor_->setAccessibleName(name);
}

void DBGrid::setDataSource(db::DataSource* source) {
    if (db::DataSource* old = model_->dataSource()) {
        disconnect(old, nullptr, this, nullptr);
    }
    closeEditor();
    model_->setDataSource(source);
    if (source) {
        connect(source, &db::DataSource::dataSetChanged, this, &DBGrid::onDataChanged);
        connect(source, &db::DataSource::stateChanged, this, &DBGrid::onDataChanged);
        connect(source, &db::DataSource::fieldChanged, this, [this] {
            repaintRows();
            announceCurrentRow();
        });
        connect(source, &QObject::destroyed, this, &DBGrid::onDataChanged);
    }
    onDataChanged();
}

void DBGrid::addColumn(const QString& fieldName) {
    model_->addColumn(fieldName);
    onDataChanged();
}

void DBGrid::setRowsOnlyWhenShown(bool on) {
    rowsOnlyWhenShown_ = on;
    model_->setHeld(rowsHeld());
}

bool DBGrid::rowsHeld() const {
    return rowsOnlyWhenShown_ && !isVisible();
}

void DBGrid::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (readOnly) {
        closeEditor();
    }
}

db::Table* DBGrid::activeTable() const {
    return model_->activeTable();
}

bool DBGrid::editable() const {
    return !readOnly_ && activeTable() && model_->columnCount() > 0;
}

int DBGrid::visibleRowCount() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

bool DBGrid::highlightsRow(int row) const {
    const db::Table* table = activeTable();
    return table && row == table->currentRow() && (hasFocus() || editor_->hasFocus());
}

// --- following the data source ----------------------------------------------------------------

void DBGrid::onDataChanged() {
    if (rowsHeld()) {
        return; // the rows are taken when the grid is shown
    }
    model_->sync();
    updateGeometries();
    const db::Table* table = activeTable();
    const bool editing = table && (table->state() == db::DataSetState::Edit ||
                                   table->state() == db::DataSetState::Insert);
    if (editor_->isVisible() && (!editing || table->currentRow() != editorRow_)) {
        closeEditor();
    }
    followCurrentRow();
    repaintRows();
    announceCurrentRow();
}

QString DBGrid::currentRowText() const {
    return rowText(currentRow());
}

int DBGrid::rowCount() const {
    return model_->rowCount();
}

int DBGrid::currentRow() const {
    const db::Table* table = activeTable();
    return table && table->currentRow() < model_->rowCount() ? table->currentRow() : -1;
}

QString DBGrid::rowText(int row) const {
    if (row < 0 || row >= model_->rowCount()) {
        return {};
    }
    QStringList cells;
    for (int column = 0; column < model_->columnCount(); ++column) {
        cells << model_->index(row, column).data().toString();
    }
    return cells.join(QStringLiteral(", "));
}

QRect DBGrid::rowRect(int row) const {
    const QRect first = visualRect(model_->index(row, 0));
    return first.isValid() ? QRect(0, first.top(), viewport()->width(), first.height()) : QRect();
}

bool DBGrid::isRowShown(int row) const {
    const QRect rect = rowRect(row);
    return isVisible() && rect.isValid() && rect.intersects(viewport()->rect());
}

QString DBGrid::recordStateText() const {
    const db::Table* table = activeTable();
    switch (table ? table->state() : db::DataSetState::Inactive) {
    case db::DataSetState::Edit:
        return QStringLiteral("редактирование");
    case db::DataSetState::Insert:
        return QStringLiteral("новая запись");
    case db::DataSetState::Browse:
        return QStringLiteral("просмотр");
    default:
        return {};
    }
}

bool DBGrid::isBrowsing() const {
    const db::Table* table = activeTable();
    return table && table->state() == db::DataSetState::Browse;
}

// A screen reader is told when the current record, its text or its state changes, whichever
// window moved it.
void DBGrid::announceCurrentRow() {
    GridAccessible* reader = GridAccessible::of(this);
    if (!reader) {
        return;
    }
    reader->rowsMoved();
    const int row = currentRow();
    const QString text = currentRowText();
    if (row != announcedRowNumber_ || text != announcedRow_) {
        const int previous = announcedRowNumber_;
        announcedRowNumber_ = row;
        announcedRow_ = text;
        reader->currentRowChanged(previous);
    }
    const QString state = recordStateText();
    if (state != announcedState_) {
        announcedState_ = state;
        reader->recordStateChanged();
    }
}

void DBGrid::followCurrentRow() {
    const db::Table* table = activeTable();
    if (!table || table->currentRow() < 0 || model_->columnCount() == 0) {
        return;
    }
    currentColumn_ = std::clamp(currentColumn_, 0, model_->columnCount() - 1);
    const QModelIndex current = model_->index(table->currentRow(), currentColumn_);
    if (selectionModel()->currentIndex() != current) {
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    if (isVisible()) {
        scrollTo(current);
    }
}

void DBGrid::showCurrentRowAtTop() {
    const db::Table* table = activeTable();
    if (!table || table->currentRow() < 0 || model_->columnCount() == 0 || !isVisible()) {
        return;
    }
    scrollTo(model_->index(table->currentRow(), currentColumn_), QAbstractItemView::PositionAtTop);
}

void DBGrid::repaintRows() {
    viewport()->update();
    indicator_->update();
}

// --- keys -------------------------------------------------------------------------------------

bool DBGrid::focusNextPrevChild(bool next) {
    tab(next);
    return true;
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    // While the cell editor is open, a key that reaches the grid itself (the grid kept the focus,
    // or a key was sent to it) is the editor's unless it ends the cell's editing.
    if (editor_->isVisible()) {
        event->accept();
        if (!handleEditorKey(event)) {
            forwardToEditor(event);
        }
        return;
    }
    if (handleKey(event)) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool DBGrid::handleKey(QKeyEvent* event) {
    const bool plain = isPlainKey(event);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool oneColumn = model_->columnCount() <= 1;
    const int page = visibleRowCount();
    switch (event->key()) {
    case Qt::Key_Up:
        navigate([this](db::Table& t) { priorRow(t); });
        return true;
    case Qt::Key_Down:
        navigate([this](db::Table& t) { nextRow(t); });
        return true;
    case Qt::Key_PageUp:
        navigate([page](db::Table& t) { t.moveBy(-page); });
        return true;
    case Qt::Key_PageDown:
        navigate([page](db::Table& t) { t.moveBy(page); });
        return true;
    case Qt::Key_Home:
        oneColumn || ctrl ? navigate([](db::Table& t) { t.first(); }) : setColumn(0);
        return true;
    case Qt::Key_End:
        oneColumn || ctrl ? navigate([](db::Table& t) { t.last(); })
                          : setColumn(model_->columnCount() - 1);
        return true;
    case Qt::Key_Left:
        setColumn(currentColumn_ - 1);
        return true;
    case Qt::Key_Right:
        setColumn(currentColumn_ + 1);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool forward =
            event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        if (ctrl) {
            // Tab stays inside the grid; Ctrl+Tab is the keyboard's way on to the next control.
            navigate([](db::Table&) {});
            QWidget::focusNextPrevChild(forward);
        } else {
            tab(forward);
        }
        return true;
    }
    case Qt::Key_Insert:
        if (!plain || !editable()) {
            return false;
        }
        navigate([](db::Table& t) { t.insert(); });
        return true;
    case Qt::Key_Delete:
        if (!ctrl || !editable()) {
            return false;
        }
        deleteRecord();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (!editable()) {
            return false;
        }
        guarded([this] { openEditor(); });
        return true;
    case Qt::Key_Escape:
        if (db::Table* table = activeTable(); table && table->state() != db::DataSetState::Browse) {
            guarded([table] { table->cancel(); });
            return true;
        }
        return false;
    default:
        if (editable() && keyTypesCharacter(event)) {
            startTyping(event);
            return true;
        }
        return false;
    }
}

// Keys the in-place editor leaves to the grid: those that end the cell's editing or move to
// another record.
bool DBGrid::handleEditorKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        guarded([this] { finishCellEdit(); });
        return true;
    case Qt::Key_Escape: {
        // Typed text is dropped first; with nothing typed, Esc drops the record's changes.
        const bool typed = editor_->hasPendingEdit();
        closeEditor();
        db::Table* table = activeTable();
        if (!typed && table) {
            guarded([table] { table->cancel(); });
        }
        return true;
    }
    case Qt::Key_Delete:
        if (!(event->modifiers() & Qt::ControlModifier)) {
            return false;
        }
        [[fallthrough]];
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Insert:
        return handleKey(event);
    default:
        return false;
    }
}

// Every move first hands the cell's typed text to the field, so that the table knows whether
// the record was changed when it decides between posting and cancelling it.
void DBGrid::navigate(const std::function<void(db::Table&)>& move) {
    db::Table* table = activeTable();
    if (!table) {
        return;
    }
    guarded([&] {
        finishCellEdit();
        move(*table);
    });
}

// An appended record that nothing was typed into is dropped by moving up from it, which lands
// on the record above; a record inserted elsewhere is dropped by the move itself.
void DBGrid::priorRow(db::Table& table) {
    const bool blankAppended = table.state() == db::DataSetState::Insert && !table.modified() &&
                               table.currentRow() == table.rowCount() - 1;
    if (blankAppended) {
        table.cancel();
    } else {
        table.moveBy(-1);
    }
}

// Down from a blank inserted record drops it, which lands on the record that was below it; a
// blank appended record stays. Down from the last row appends a record.
void DBGrid::nextRow(db::Table& table) {
    const bool lastRow = table.currentRow() >= table.rowCount() - 1;
    if (table.state() == db::DataSetState::Insert && !table.modified()) {
        if (!lastRow) {
            table.cancel();
        }
        return;
    }
    if (!lastRow) {
        table.moveBy(1);
    } else if (editable()) {
        table.append();
    }
}

void DBGrid::tab(bool forward) {
    const int lastColumn = model_->columnCount() - 1;
    const int column = currentColumn_ + (forward ? 1 : -1);
    if (column >= 0 && column <= lastColumn) {
        setColumn(column);
        return;
    }
    navigate([this, forward](db::Table& t) { forward ? nextRow(t) : priorRow(t); });
    currentColumn_ = forward ? 0 : std::max(0, lastColumn);
    followCurrentRow();
}

void DBGrid::setColumn(int column) {
    const int wanted = std::clamp(column, 0, std::max(0, model_->columnCount() - 1));
    if (wanted == currentColumn_) {
        return;
    }
    if (!guarded([this] { finishCellEdit(); })) {
        return;
    }
    currentColumn_ = wanted;
    followCurrentRow();
    repaintRows();
}

void DBGrid::deleteRecord() {
    db::Table* table = activeTable();
    if (!table || table->isEmpty()) {
        return;
    }
    guarded([&] {
        if (confirm(QStringLiteral("Delete record?"))) {
            closeEditor();
            table->deleteRecord();
        }
    });
}

// --- the in-place editor ----------------------------------------------------------------------

// The key that starts editing also goes into the cell, replacing its text.
void DBGrid::startTyping(QKeyEvent* event) {
    db::DataSource* source = model_->dataSource();
    guarded([&] {
        if (!source || !source->edit()) {
            return;
        }
        openEditor();
        if (!editor_->isVisible()) {
            return;
        }
        editor_->selectAll();
        forwardToEditor(event);
    });
}

// The editor gets a copy of the key, once: the grid's event stays the grid's. Whatever the editor
// does not take with it (a modifier pressed alone, a function key) goes no further than the
// viewport, so it can never come back here and be handed over again.
void DBGrid::forwardToEditor(const QKeyEvent* event) {
    if (forwardingKey_) {
        return;
    }
    QScopedValueRollback forwarding(forwardingKey_, true);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
                   event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QCoreApplication::sendEvent(editor_, &copy);
}

void DBGrid::openEditor() {
    const db::Table* table = activeTable();
    if (!table || table->currentRow() < 0 || model_->columnCount() == 0) {
        return;
    }
    if (editor_->isVisible()) {
        return;
    }
    followCurrentRow();
    editorRow_ = table->currentRow();
    editor_->setDataSource(model_->dataSource());
    editor_->setDataField(model_->columns().at(currentColumn_));
    placeEditor();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
}

// Hands the cell's text to the field and closes the editor; when the field refuses the text the
// editor stays open with it.
void DBGrid::finishCellEdit() {
    if (!editor_->isVisible()) {
        return;
    }
    editor_->updateRecord();
    closeEditor();
}

// Closing drops text that was not handed over: the editor is unbound before it is hidden.
void DBGrid::closeEditor() {
    if (closingEditor_ || !editor_->isVisible()) {
        return;
    }
    QScopedValueRollback closing(closingEditor_, true);
    const bool hadFocus = editor_->hasFocus();
    editor_->setDataSource(nullptr);
    if (hadFocus) {
        setFocus(Qt::OtherFocusReason);
    }
    editor_->hide();
    editorRow_ = -1;
    repaintRows();
}

void DBGrid::placeEditor() {
    if (editorRow_ < 0) {
        return;
    }
    editor_->setGeometry(visualRect(model_->index(editorRow_, currentColumn_)));
}

// The keys that end the cell's editing are taken before the editor sees them. A key arriving at
// the viewport can only come from the editor, which has declined it: it is dropped there, so
// that it reaches neither the grid (which would hand it to the editor again) nor the window.
bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress &&
        handleEditorKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    if (watched == viewport() && isKeyEvent(event)) {
        event->accept();
        return true;
    }
    return QAbstractItemView::eventFilter(watched, event);
}

// --- mouse, focus, layout ---------------------------------------------------------------------

void DBGrid::clickCell(int row, int column) {
    db::Table* table = activeTable();
    if (!table || row < 0) {
        return;
    }
    const bool sameRow = row == table->currentRow();
    if (sameRow && column == currentColumn_) {
        return;
    }
    navigate([&](db::Table& t) {
        currentColumn_ = std::clamp(column, 0, std::max(0, model_->columnCount() - 1));
        if (!sameRow) {
            t.moveToRow(row);
        }
    });
    followCurrentRow();
    repaintRows();
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (focusPolicy() & Qt::ClickFocus) {
        setFocus(Qt::MouseFocusReason);
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        clickCell(index.row(), index.column());
    }
}

// The grid has no selection to drag out and no editing by double-click: the press did it all.
void DBGrid::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void DBGrid::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        emit doubleClicked(index);
    }
}

void DBGrid::focusInEvent(QFocusEvent* event) {
    QAbstractItemView::focusInEvent(event);
    repaintRows();
    // After the focus event Qt sends for the grid itself, so that the current record's item is
    // what a reader finds focused last.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (GridAccessible* reader = GridAccessible::of(this)) {
                reader->focusCurrentRow();
            }
        },
        Qt::QueuedConnection);
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractItemView::focusOutEvent(event);
    repaintRows();
}

void DBGrid::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateRowHeight();
    }
}

void DBGrid::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    if (rowsOnlyWhenShown_) {
        model_->setHeld(false);
        onDataChanged();
    }
    followCurrentRow();
}

// --- rows on screen ----------------------------------------------------------------------------

QWidget* DBGrid::indicatorColumn() const {
    return indicator_;
}

int DBGrid::topRow() const {
    return verticalScrollBar()->value();
}

// How far the rows are scrolled, in pixels. At the scroll bar's end the last row sits on the
// bottom edge, the top row then shown only in part.
int DBGrid::contentOffset() const {
    const QScrollBar* bar = verticalScrollBar();
    const long long rowsHeight = static_cast<long long>(model_->rowCount()) * rowHeight_;
    const int shownHeight = viewport()->height();
    if (bar->value() > 0 && bar->value() == bar->maximum() && rowsHeight > shownHeight) {
        return static_cast<int>(std::min<long long>(
            rowsHeight - shownHeight, static_cast<long long>(bar->value()) * rowHeight_));
    }
    return bar->value() * rowHeight_;
}

// Every column is as wide as a column is by default, the last one fills the rest of the width.
int DBGrid::columnLeft(int column) const {
    return column * kColumnWidth;
}

int DBGrid::columnWidth(int column) const {
    if (column < model_->columnCount() - 1) {
        return kColumnWidth;
    }
    return std::max(kColumnWidth, viewport()->width() - columnLeft(column));
}

int DBGrid::columnAt(int x) const {
    if (x < 0 || model_->columnCount() == 0) {
        return -1;
    }
    return std::min(x / kColumnWidth, model_->columnCount() - 1);
}

int DBGrid::rowAt(int y) const {
    if (y < 0) {
        return -1;
    }
    const long long row = (static_cast<long long>(contentOffset()) + y) / rowHeight_;
    return row < model_->rowCount() ? static_cast<int>(row) : -1;
}

QRect DBGrid::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model_) {
        return {};
    }
    const long long top = static_cast<long long>(index.row()) * rowHeight_ - contentOffset();
    return QRect(columnLeft(index.column()),
                 static_cast<int>(std::clamp<long long>(top, -rowHeight_, QWIDGETSIZE_MAX)),
                 columnWidth(index.column()), rowHeight_);
}

QModelIndex DBGrid::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = columnAt(point.x());
    return row >= 0 && column >= 0 ? model_->index(row, column) : QModelIndex();
}

// The scroll bar counts rows: its value is the top row, and its end shows the last row at the
// bottom.
void DBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    const int row = index.row();
    const int shown = visibleRowCount();
    int top = topRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    case EnsureVisible:
        if (row < top) {
            top = row;
        } else if (row >= top + shown) {
            top = row - shown + 1;
        }
        break;
    }
    updateGeometries();
    verticalScrollBar()->setValue(std::clamp(top, 0, verticalScrollBar()->maximum()));
}

QModelIndex DBGrid::moveCursor(CursorAction, Qt::KeyboardModifiers) {
    return currentIndex(); // the grid's keys move the table's record instead (handleKey)
}

int DBGrid::horizontalOffset() const {
    return 0;
}

int DBGrid::verticalOffset() const {
    return contentOffset();
}

bool DBGrid::isIndexHidden(const QModelIndex&) const {
    return false;
}

void DBGrid::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {
    // Nothing is ever selected: the current record is the table's.
}

QRegion DBGrid::visualRegionForSelection(const QItemSelection&) const {
    return {};
}

// Only the rows on screen are read and painted.
void DBGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int rows = model_->rowCount();
    const int columns = model_->columnCount();
    const long long offset = contentOffset();
    const int first = static_cast<int>((offset + std::max(0, event->rect().top())) / rowHeight_);
    const int last = static_cast<int>(
        std::min<long long>(rows - 1, (offset + event->rect().bottom()) / rowHeight_));
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model_->index(row, column);
            option.rect = visualRect(index);
            if (option.rect.intersects(event->rect())) {
                itemDelegate()->paint(&painter, option, index);
            }
        }
    }
}

void DBGrid::scrollContentsBy(int, int) {
    placeEditor();
    repaintRows();
    if (GridAccessible* reader = GridAccessible::of(this)) {
        reader->rowsMoved();
    }
}

void DBGrid::updateGeometries() {
    const int rows = model_->rowCount();
    const int shown = visibleRowCount();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setRange(0, std::max(0, rows - shown));
    horizontalScrollBar()->setRange(0, 0);
    const QRect area = viewport()->geometry();
    indicator_->setGeometry(area.left() - kIndicatorWidth, area.top(), kIndicatorWidth,
                            area.height());
    QAbstractItemView::updateGeometries();
    placeEditor();
    repaintRows();
}

void DBGrid::updateRowHeight() {
    rowHeight_ = std::max(1, fontMetrics().height() + kRowPadding);
    updateGeometries();
}

} // namespace platform
