/*
 * Passes one table's signals on to the controls bound to this source, and lets a control put the
 * current record into edit state.
 */
#include "platform/engine/DataSource.h"

namespace db {

void DataSource::setDataSet(Table* table) {
    // Old connections are cut first, so that setting a table again or replacing it never delivers
    // a signal twice.
    for (auto& connection : connections_) {
        disconnect(connection);
    }
    table_ = table;
    if (table) {
        connections_[0] = connect(table, &Table::dataSetChanged, this, &DataSource::dataSetChanged);
        connections_[1] = connect(table, &Table::fieldChanged, this, &DataSource::fieldChanged);
        connections_[2] = connect(table, &Table::stateChanged, this, &DataSource::stateChanged);
        connections_[3] =
            connect(table, &Table::updateRecordRequested, this, &DataSource::updateRecordRequested);
    }
    // Sent even when `table` is null, so bound controls redraw for the new table or clear
    // themselves.
    emit dataSetChanged();
    emit stateChanged();
}

bool DataSource::edit() {
    if (!table_ || !table_->active()) {
        return false;
    }
    if (table_->state() == DataSetState::Browse) {
        table_->edit();
    }
    return table_->state() == DataSetState::Edit || table_->state() == DataSetState::Insert;
}

} // namespace db
