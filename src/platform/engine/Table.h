#pragma once

#include "platform/engine/Field.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class Database;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// One table of a "STANDARD" connection, browsed in the order of its current index.
//
// Positional access: the table keeps, in memory, the row ids and index keys of the records in
// view (all records, or those that pass the filter) in index order, so that moving, counting
// and nearest-key positioning never scan the file and the grid can ask for any row by number.
// Field values are read from the file only for the current record and the rows on screen.
//
// Every operation that moves the current record or changes the filter first finishes a record
// being edited: it is posted when it was changed and cancelled otherwise.
// Errors are thrown as platform::Error with a message that names the file.
class Table : public QObject {
    Q_OBJECT

public:
    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    void setDatabaseName(const QString& name) { databaseName_ = name; }
    QString databaseName() const { return databaseName_; }
    void setTableName(const QString& name) { tableName_ = name; }
    QString tableName() const { return tableName_; }
    // The table's file, once known (after open or a failed open).
    QString fileName() const { return fileName_; }

    // Opens the table's file; one that cannot be written is opened for browsing only, and then
    // nothing is created beside it. Never creates, repairs or changes the file.
    //
    // A file made by an older version is upgraded first, in one transaction (its order keys
    // computed anew, see CatalogueVersion.h); a read-only one is browsed in the order it was
    // written with. One made by a newer version is refused and left as it is.
    void open();
    void close();
    // What the last opening has to tell the user (an upgrade made, or why a file is shown in
    // its old order); empty when nothing.
    QString openingNote() const { return openingNote_; }
    // Starts the part of open() that grows with the table (reading the order of its records) on
    // another thread, for a table of this connection's folder that this thread will open soon:
    // call it when the program has something else to wait for first. open() takes that work
    // over unless the file has changed since; whatever goes wrong is left for open() to report.
    static void openAhead(const Database& database, const QString& tableName);
    bool active() const { return state_ != DataSetState::Inactive; }
    DataSetState state() const { return state_; }

    // Number of records in the table's file, filter or not, as of opening, refresh and the
    // program's own posts and deletes.
    int tableRecordCount() const;
    // Number of records in view (the filter applied), not counting a record being inserted.
    int recordCount() const;

    // Makes the index current by name and moves to the first record. Empty: natural order.
    void setIndexName(const QString& name);
    QString indexName() const { return indexName_; }

    void first();
    void last();
    void next();
    void prior();
    // Moves by `distance` records, stopping at either end.
    void moveBy(int distance);
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const { return recordCount() == 0 && state_ != DataSetState::Insert; }

    // The record with the first key, in index order, that is greater than or equal to `value`
    // cut to the key field's width; the last record when every key is smaller. Never fails for
    // want of a match and says nothing of one.
    void findNearest(const QString& value);

    // Filter: "Field = 'text'" with quotes inside the text doubled; letter case counts; a text
    // of two or more characters ending in "*" matches every value that begins with the rest.
    void setFilter(const QString& expression);
    QString filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field* field(int index) const { return fields_.at(static_cast<size_t>(index)).get(); }
    Field* findField(const QString& name) const;
    // Throws platform::Error naming the field when there is none of that name.
    Field* fieldByName(const QString& name) const;

    // False when the table's file or its folder is read-only: the table can be browsed, and
    // edited in memory, but posts and deletes are refused.
    bool canModify() const;
    // Throws platform::Error naming the file and the reason when it cannot be modified.
    void checkCanModify() const;

    // Posts and deletes write only when the file at the table's path is still the file opened,
    // not replaced by an older copy of itself, its content not changed past SQLite, its log
    // still the one opened, and the record is stored as it was read: what another program
    // changed in the meantime is never overwritten. A refused post leaves the
    // record in editing; Refresh then gives the edit up and shows the stored values.
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    void refresh();
    // Folds the write-ahead log into the table's file; also done by itself a second after the
    // last post or delete, and on closing.
    void checkpoint();
    // Posts a changed record, cancels an unchanged one; nothing in browse state.
    void checkBrowseMode();
    bool modified() const { return modified_; }

    // Rows as the grid sees them: the records in view plus a record being inserted.
    int rowCount() const;
    int currentRow() const { return state_ == DataSetState::Insert ? insertRow_ : current_; }
    QString rowText(int row, int fieldIndex) const;
    void moveToRow(int row);

    // Used by Field.
    QString value(int fieldIndex) const;
    void setValue(int fieldIndex, const QString& value);

signals:
    // The current record, the set in view or the table's state changed: show everything anew.
    void dataSetChanged();
    // One field of the current record got a new value.
    void fieldChanged(db::Field* field);
    void stateChanged();
    // Posting is about to read the fields: controls holding typed text hand it over now.
    void updateRecordRequested();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;

    QString databaseName_;
    QString tableName_;
    QString fileName_;
    QString openingNote_;
    QString indexName_;
    QString filterText_;
    bool filtered_ = false;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    QStringList buffer_; // current record's values
    int current_ = -1;   // position in view, -1 when empty
    int insertRow_ = -1; // grid row of a record being inserted
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool staleEdit_ = false; // the record being edited was refused as out of date

    void requireTableFile(const QString& folder) const;
    void openConnection(Impl& impl, bool readOnly) const;
    void readStructure(Impl& impl);
    void settleVersion(Impl& impl, bool readOnly);
    void requireActive() const;
    QString missingKeyColumnOf(const QString& indexName) const;
    void loadCurrent();
    void moveTo(int position);
    // Makes the record at `position` (clamped) current and reads it, saying nothing yet.
    void placeAt(int position);
    void applyFilter();
    void startInsert(int row);
    std::int64_t writeRecord(bool inserting);
    void writeChecked(const QString& what, std::int64_t rowid, const QStringList& asRead,
                      const std::function<void()>& change);
    std::int64_t currentEntryRowid() const;
    void placeRecord(std::int64_t rowid, bool inserting);
    void setState(DataSetState state);
};

} // namespace db
