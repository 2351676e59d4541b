/*
 * Reads and writes a field's value through its table, by column position.
 */
#include "platform/engine/Field.h"

#include "platform/engine/Table.h"

namespace db {

QString Field::asString() const {
    return table_->value(index_);
}

void Field::setAsString(const QString& value) {
    table_->setValue(index_, value);
}

} // namespace db
