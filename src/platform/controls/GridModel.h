#pragma once

#include "platform/engine/DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace db {
class Table;
} // namespace db

namespace platform {

// The rows of a data source's table as an item model: rows by position, read from the table
// only when a view asks for them, so a view over a million records reads only what it shows.
// The model keeps no copy of the data, only the row count it last reported.
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(QObject* parent = nullptr);

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return source_; }
    // Null while unbound or closed.
    db::Table* activeTable() const;

    void addColumn(const QString& fieldName);
    const QStringList& columns() const { return columns_; }
    // Index of the column's field in the open table, -1 when there is none.
    int fieldIndex(int column) const;

    // Follows the table's row count; the rows' contents are read anew at the next paint anyway.
    // Nothing while the model is held (see setHeld).
    void sync();
    // A held model keeps the rows it last reported and reports no change until released, when it
    // catches up at once.
    void setHeld(bool held);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QPointer<db::DataSource> source_;
    QStringList columns_;
    int rows_ = 0;
    bool held_ = false;
};

} // namespace platform
