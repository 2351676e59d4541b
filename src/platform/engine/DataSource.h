#pragma once

#include "platform/engine/Table.h"

#include <QObject>
#include <QPointer>

namespace db {

// The link between one table and every data-aware control bound to it, in every window.
// Controls listen to these signals only, never to the table directly.
class DataSource : public QObject {
    Q_OBJECT

public:
    explicit DataSource(QObject* parent = nullptr) : QObject(parent) {}

    void setDataSet(Table* table);
    Table* dataSet() const { return table_; }
    DataSetState state() const { return table_ ? table_->state() : DataSetState::Inactive; }

    // A control that the user starts typing into calls this: the record goes into edit state
    // (nothing happens when it already is being edited or inserted). False when the table
    // cannot be edited (closed or empty).
    bool edit();

signals:
    void dataSetChanged();
    void fieldChanged(db::Field* field);
    void stateChanged();
    void updateRecordRequested();

private:
    QPointer<Table> table_;
    QMetaObject::Connection connections_[4];
};

} // namespace db
