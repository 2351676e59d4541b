#pragma once

#include <QAbstractItemView>
#include <functional>

namespace db {
class DataSource;
class Table;
} // namespace db

namespace platform {

class DBEdit;
class GridAccessible;
class GridModel;

// A grid of the data source's records, one row per record, in the table's order. It reads only
// the rows it shows and keeps nothing per row (all rows are one height and its scroll bar counts
// rows), so a table of a million records costs it no more than one of ten.
//
// No title row and no grid lines; a narrow indicator column at the left marks the current
// record (a triangle while browsing, an I-beam while editing, an asterisk while inserting); the
// current row is highlighted only while the grid has the keyboard focus. Tab and Shift+Tab move
// to the next and the previous record; Ctrl+Tab and Ctrl+Shift+Tab take the focus on to the
// next or the previous control, the one way out of the grid by keyboard.
//
// Unless read-only: Insert inserts a record, Down or Tab on the last row appends one, typing
// starts editing the current cell in place (Enter or leaving the cell hands the text over, Esc
// drops it), Ctrl+Del deletes the record after confirmation.
class DBGrid : public QAbstractItemView {
    Q_OBJECT

public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const;
    void addColumn(const QString& fieldName);
    QStringList columns() const;

    // A grid that is seldom shown takes its rows only when it is first shown: until then its
    // model reports no rows.
    void setRowsOnlyWhenShown(bool on);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    // The in-place editor while a cell is being edited, otherwise null.
    DBEdit* cellEditor() const;
    // What a screen reader calls the in-place editor.
    void setCellEditorAccessibleName(const QString& name);
    // Rows that fit on one page: what PgUp and PgDn move by.
    int visibleRowCount() const;
    // Whether the row is drawn as the current one with the focus' highlight.
    bool highlightsRow(int row) const;
    // Makes the record in this row (and this column) current, as a click on it does.
    void clickCell(int row, int column);
    // Scrolls the current record to the top row, the records after it below it, as far as the
    // list goes: where a record found by a search is best seen.
    void showCurrentRowAtTop();

    // The narrow column at the left that marks the current record.
    QWidget* indicatorColumn() const;
    // The row at this height of the viewport; -1 where there is none.
    int rowAt(int y) const;
    // A row's text, its columns joined: what a screen reader reads of the row.
    QString rowText(int row) const;
    // The current record's text.
    QString currentRowText() const;
    // Rows the grid shows (records, or none while its rows are held).
    int rowCount() const;
    // The current record's row, -1 when there is none.
    int currentRow() const;
    // A row's place in the viewport, the whole width; empty for no row.
    QRect rowRect(int row) const;
    // Whether any of the row is on screen.
    bool isRowShown(int row) const;
    // The record's state as the indicator column marks it, in words.
    QString recordStateText() const;
    // Whether the current record is only looked at: neither edited nor new.
    bool isBrowsing() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridAccessible; // tells the grid it exists, see reader_

    GridModel* model_;
    // What a screen reader holds of the grid; null until one asks for it.
    GridAccessible* reader_ = nullptr;
    QWidget* indicator_;
    DBEdit* editor_;
    int rowHeight_ = 1;
    QString announcedRow_;
    int announcedRowNumber_ = -1;
    QString announcedState_;
    bool readOnly_ = false;
    bool rowsOnlyWhenShown_ = false;
    bool closingEditor_ = false;
    bool forwardingKey_ = false;
    int currentColumn_ = 0;
    int editorRow_ = -1;

    db::Table* activeTable() const;
    bool editable() const;
    bool handleKey(QKeyEvent* event);
    bool handleEditorKey(QKeyEvent* event);
    void navigate(const std::function<void(db::Table&)>& move);
    void nextRow(db::Table& table);
    void priorRow(db::Table& table);
    void tab(bool forward);
    void setColumn(int column);
    void deleteRecord();
    void startTyping(QKeyEvent* event);
    void forwardToEditor(const QKeyEvent* event);
    void openEditor();
    void finishCellEdit();
    void closeEditor();
    void placeEditor();
    void onDataChanged();
    void followCurrentRow();
    void updateRowHeight();
    bool rowsHeld() const;
    void repaintRows();
    void announceCurrentRow();
    int topRow() const;
    int contentOffset() const;
    int columnLeft(int column) const;
    int columnWidth(int column) const;
    int columnAt(int x) const;
};

} // namespace platform
