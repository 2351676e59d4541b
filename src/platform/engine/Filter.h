#pragma once

// The condition a table filter and a TableReader match records with: one field compared with one
// text, letter case counting; a text of two or more characters ending in "*" matches every value
// that begins with the rest.

#include "platform/engine/TableFile.h"

#include <QString>
#include <optional>

namespace db {

class Filter {
public:
    // Parses "Field = 'text'" (quotes inside the text doubled) against the table's fields, named
    // with letter case ignored. Nothing for anything else.
    static std::optional<Filter> parse(const QString& expression, const TableColumns& columns);
    // The field at `field` (a position in the columns' fields) compared with `text`.
    Filter(const TableColumns& columns, int field, const QString& text);

    int field() const { return field_; }
    bool matches(const QString& value) const;
    // The condition on parameter ?1, for a WHERE clause, and the text to bind to ?1.
    QString where() const;
    QString parameter() const;

private:
    int field_ = -1;
    QString column_;
    QString text_;        // without the '*' of a prefix
    bool prefix_ = false; // "text*": every value that begins with text
};

} // namespace db
