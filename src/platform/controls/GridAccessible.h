#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace platform {

class DBGrid;

// What a screen reader meets in a grid: a list (also a table of one column) with one item per
// record, the item named by the record's text. The item count is the number of records, but an
// item object exists only while someone asks for it: items are made when asked for and kept
// only while their row is on screen (or is the current one), so a grid of a million records
// never holds more than a screenful of them. The current record's item is the selected one and,
// while the grid has the focus, the focused one; its description tells the record's state.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(DBGrid* grid);
    ~GridAccessible() override;

    // The grid's interface, or null while nothing has asked for it: a grid nobody reads costs
    // nothing.
    static GridAccessible* of(DBGrid* grid);

    DBGrid* grid() const;

    // Forgets the items of rows that left the screen or the table, and of rows whose text
    // changed (a reader asking for one again gets a new item).
    void rowsMoved();
    // The current record changed from row `previous` (or -1): its item is now the selected
    // one, and the focused one when the grid has the focus.
    void currentRowChanged(int previous);
    // The grid took the focus: the current record's item is what has it.
    void focusCurrentRow();
    // The record's state (browsing, editing, inserting) changed.
    void recordStateChanged();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // One column, one row per record.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return 1; }
    int rowCount() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // How many item objects exist now.
    int itemsHeld() const { return static_cast<int>(items_.size()); }

private:
    // Row -> id of its item in Qt's accessibility cache, which owns it.
    mutable QHash<int, QAccessible::Id> items_;

    QAccessibleInterface* heldItem(int row) const;
    void forgetItem(int row);
    void sendRowEvent(QAccessible::Event type, int row);
};

} // namespace platform
