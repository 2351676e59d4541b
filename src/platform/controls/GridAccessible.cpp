#include "platform/controls/GridAccessible.h"

#include "platform/controls/DBGrid.h"
#include "platform/controls/ReaderSelection.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// One row of the grid: a list item named by the record's text. It holds its row number only;
// the text, place and state are read from the grid whenever asked for.
class RowAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    RowAccessible(DBGrid* grid, int row) : grid_(grid), row_(row), name_(grid->rowText(row)) {}

    bool isValid() const override { return grid_ && row_ < grid_->rowCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return grid_ ? QAccessible::queryAccessibleInterface(grid_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        switch (kind) {
        case QAccessible::Name:
            return grid_->rowText(row_);
        case QAccessible::Description:
            // Browsing is what a list always does: only editing and a new record are told.
            return row_ == grid_->currentRow() && !grid_->isBrowsing() ? grid_->recordStateText()
                                                                       : QString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect row = grid_->rowRect(row_);
        return QRect(grid_->viewport()->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        const bool current = row_ == grid_->currentRow();
        // No "active": nothing tells readers when it changes, and readers keep an item's states.
        state.selected = current;
        state.focused = current && grid_->hasFocus();
        if (!grid_->isRowShown(row_)) {
            state.offscreen = true;
            state.invisible = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    // The cell of a one-column table.
    bool isSelected() const override { return isValid() && row_ == grid_->currentRow(); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    int row() const { return row_; }
    // Whether the row says something else than when the item was made.
    bool textChanged() const { return (isValid() ? grid_->rowText(row_) : QString()) != name_; }

private:
    QPointer<DBGrid> grid_;
    int row_;
    QString name_;
};

} // namespace

GridAccessible::GridAccessible(DBGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {
    grid->reader_ = this;
    offerListSelectionToReaders();
}

GridAccessible::~GridAccessible() {
    if (DBGrid* grid = qobject_cast<DBGrid*>(object()); grid && grid->reader_ == this) {
        grid->reader_ = nullptr;
    }
    for (const QAccessible::Id id : std::as_const(items_)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

GridAccessible* GridAccessible::of(DBGrid* grid) {
    return grid->reader_;
}

DBGrid* GridAccessible::grid() const {
    return static_cast<DBGrid*>(widget());
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableInterface) {
        return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

// The value is the current record's text, for readers that ask the list itself.
QString GridAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) {
        return grid()->currentRowText();
    }
    return QAccessibleWidget::text(kind);
}

QAccessible::State GridAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = grid()->isReadOnly();
    return state;
}

int GridAccessible::childCount() const {
    return rowCount();
}

int GridAccessible::rowCount() const {
    return grid()->rowCount();
}

QAccessibleInterface* GridAccessible::child(int index) const {
    if (index < 0 || index >= rowCount()) {
        return nullptr;
    }
    if (QAccessibleInterface* held = heldItem(index)) {
        return held;
    }
    auto* item = new RowAccessible(grid(), index);
    items_.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

QAccessibleInterface* GridAccessible::heldItem(int row) const {
    const auto found = items_.constFind(row);
    return found == items_.cend() ? nullptr : QAccessible::accessibleInterface(*found);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* item = dynamic_cast<const RowAccessible*>(child);
    return item && items_.contains(item->row()) ? item->row() : -1;
}

// Only a row under the point: Qt's own search would make every item to ask for its place.
QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    const QPoint point = grid()->viewport()->mapFromGlobal(QPoint(x, y));
    const int row = grid()->viewport()->rect().contains(point) ? grid()->rowAt(point.y()) : -1;
    return row >= 0 ? child(row) : nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const int row = grid()->currentRow();
    return grid()->hasFocus() && row >= 0 ? child(row) : nullptr;
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    return column == 0 ? child(row) : nullptr;
}

int GridAccessible::selectedCellCount() const {
    return selectedRowCount();
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    const int row = grid()->currentRow();
    return row >= 0 ? QList<QAccessibleInterface*>{child(row)} : QList<QAccessibleInterface*>{};
}

int GridAccessible::selectedRowCount() const {
    return grid()->currentRow() >= 0 ? 1 : 0;
}

QList<int> GridAccessible::selectedRows() const {
    const int row = grid()->currentRow();
    return row >= 0 ? QList<int>{row} : QList<int>{};
}

bool GridAccessible::isRowSelected(int row) const {
    return row >= 0 && row == grid()->currentRow();
}

// Selecting an item makes its record current, as a click on it does.
bool GridAccessible::selectRow(int row) {
    if (row < 0 || row >= rowCount()) {
        return false;
    }
    grid()->clickCell(row, 0);
    return grid()->currentRow() == row;
}

void GridAccessible::forgetItem(int row) {
    const auto found = items_.find(row);
    if (found != items_.end()) {
        const QAccessible::Id id = *found;
        items_.erase(found);
        QAccessible::deleteAccessibleInterface(id);
    }
}

void GridAccessible::rowsMoved() {
    const int current = grid()->currentRow();
    QList<int> gone;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        const int row = it.key();
        if (row >= rowCount() || (row != current && !grid()->isRowShown(row))) {
            gone << row;
        }
    }
    // An item whose row now says something else is made anew rather than renamed: readers keep
    // what they learnt of an item, and one that did not ask to hear of renames would go on
    // naming the row's old record. The current row's new item is announced by the grid, which
    // tells readers of every change of the current record's text.
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        auto* item = static_cast<RowAccessible*>(QAccessible::accessibleInterface(*it));
        if (!item || item->textChanged()) {
            gone << it.key();
        }
    }
    for (const int row : std::as_const(gone)) {
        forgetItem(row);
    }
}

void GridAccessible::sendRowEvent(QAccessible::Event type, int row) {
    QAccessibleEvent event(grid(), type);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

// The new item is made (if nobody asked for it yet) and announced; the previous one, when a
// reader still holds it, is told it lost the selection. The focus goes first: a reader handles
// events one after the other and speaks the item when its focus arrives, so every event before
// it delays the speech.
void GridAccessible::currentRowChanged(int previous) {
    const int current = grid()->currentRow();
    if (current >= 0 && grid()->hasFocus()) {
        sendRowEvent(QAccessible::Focus, current);
    }
    if (previous >= 0 && previous != current && items_.contains(previous) &&
        previous < rowCount()) {
        sendRowEvent(QAccessible::SelectionRemove, previous);
    }
    if (current >= 0) {
        sendRowEvent(QAccessible::Selection, current);
    }
}

void GridAccessible::focusCurrentRow() {
    const int current = grid()->currentRow();
    if (current >= 0 && grid()->hasFocus()) {
        sendRowEvent(QAccessible::Focus, current);
    }
}

void GridAccessible::recordStateChanged() {
    const int current = grid()->currentRow();
    if (current >= 0) {
        sendRowEvent(QAccessible::DescriptionChanged, current);
    }
}

} // namespace platform
