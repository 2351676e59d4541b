#include "platform/controls/GridModel.h"

#include "platform/engine/DataSource.h"
#include "platform/engine/Field.h"
#include "platform/engine/Table.h"

namespace platform {

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

void GridModel::setDataSource(db::DataSource* source) {
    source_ = source;
    sync();
}

db::Table* GridModel::activeTable() const {
    db::Table* table = source_ ? source_->dataSet() : nullptr;
    return table && table->active() ? table : nullptr;
}

void GridModel::addColumn(const QString& fieldName) {
    const int column = static_cast<int>(columns_.size());
    beginInsertColumns(QModelIndex(), column, column);
    columns_ << fieldName;
    endInsertColumns();
}

int GridModel::fieldIndex(int column) const {
    const db::Table* table = activeTable();
    if (!table || column < 0 || column >= columns_.size()) {
        return -1;
    }
    const db::Field* field = table->findField(columns_.at(column));
    return field ? field->index() : -1;
}

// Rows are added or taken away at the end whatever changed where: every row on screen is read
// anew when it is painted, and the view keeps nothing per row but its (uniform) height.
void GridModel::setHeld(bool held) {
    held_ = held;
    sync();
}

void GridModel::sync() {
    if (held_) {
        return;
    }
    const db::Table* table = activeTable();
    const int rows = table ? table->rowCount() : 0;
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    const db::Table* table = activeTable();
    const int field = fieldIndex(index.column());
    if (!table || field < 0) {
        return {};
    }
    // Asked while painting: a row that cannot be read shows empty rather than break the paint.
    try {
        return table->rowText(index.row(), field);
    } catch (...) {
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace platform
