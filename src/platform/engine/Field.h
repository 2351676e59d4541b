#pragma once

#include <QString>

namespace db {

class Table;

// One column of a table's current record. Fields are owned by their table and live while the
// table is open. Values are text; a field with a declared width (VARCHAR(n)) holds at most n
// characters and cuts longer values, as the width is also the maximum length of a bound edit.
class Field {
public:
    Field(Table* table, int index, QString name, int size)
        : table_(table), index_(index), name_(std::move(name)), size_(size) {}

    const QString& fieldName() const { return name_; }
    int index() const { return index_; }
    // Maximum number of characters; 0 for an unbounded text (memo) field.
    int size() const { return size_; }
    Table* dataSet() const { return table_; }

    QString asString() const;
    // The text a control shows for the value; for text fields the value itself.
    QString displayText() const { return asString(); }
    // Needs the table in edit or insert state; cuts the value to size().
    void setAsString(const QString& value);

private:
    Table* table_;
    int index_;
    QString name_;
    int size_;
};

} // namespace db
