#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace db {

struct FieldDef {
    QString name;
    int size = 0; // maximum characters; 0 for an unbounded text
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;
    // Secondary indexes, by name: each browses the records in the collation order of one field
    // (Collation.h: the Russian alphabetical order, letter case and Ё/Е aside).
    std::vector<std::pair<QString, QString>> indexes; // index name, key field
    // Fields that filters compare: each gets a lookup index so that filtering stays fast on
    // large tables.
    QStringList filterFields;
};

// Creates a new, empty table file "<folder>/<name>.db", recording the current version
// (CatalogueVersion.h). Throws platform::Error when the file
// already exists or cannot be written. The only place that creates catalogue files.
void createTable(const QString& folder, const TableDef& definition);

// Appends many records to an existing table in one transaction, for making catalogues
// (sample data, tests, benchmarks). Not for the running program, which edits through Table.
class TableWriter {
public:
    // A file of an older version is upgraded first (CatalogueVersion.h); one of a newer version
    // is refused with platform::Error.
    TableWriter(const QString& folder, const QString& tableName);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Values in the order of the table's fields; missing trailing values are empty.
    void append(const QStringList& values);
    // What the upgrade on opening did, for the user; empty when the file was current.
    const QString& upgradeNote() const;
    // Makes everything appended durable; without it the destructor rolls back.
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace db
