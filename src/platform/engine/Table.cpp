#include "platform/engine/Table.h"

#include "platform/core/Error.h"
#include "platform/engine/CatalogueVersion.h"
#include "platform/engine/Collation.h"
#include "platform/engine/Database.h"
#include "platform/engine/FileGuard.h"
#include "platform/engine/Filter.h"
#include "platform/engine/OpenAhead.h"
#include "platform/engine/RecordOrder.h"
#include "platform/engine/RecordReader.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Sqlite.h"
#include "platform/engine/TableFile.h"
#include "platform/engine/TableOrder.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace db {

using platform::Error;

namespace {

// How long after the last write the write-ahead log is folded into the file.
constexpr int kCheckpointDelayMs = 1000;
// Log pages (4 KiB each) after which SQLite folds the log in itself, inside a write: some
// thousands of posts without a second's pause between them.
constexpr int kLogPagesBeforeFoldingInAPost = 10000;

} // namespace

// An open table: its file, the order of its records, the statements that read them, and what
// every write checks first (FileGuard.h). Members are destroyed before the file's connection.
struct Table::Impl {
    TableFile file;
    FileWatch watch;
    TableOrder order{file};
    RecordReader records;
    QStringList valuesBeforeEdit; // the record being edited, as it was read
    // Folds the write-ahead log into the file a moment after the last write (see checkpoint()).
    QTimer checkpointTimer;

    ~Impl() {
        checkpointTimer.stop();
        order = TableOrder(file);
        records = RecordReader();
        watch.close(file.release());
    }
};

Table::Table(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>()) {}

Table::~Table() = default;

// --- opening -----------------------------------------------------------------------------------

void Table::open() {
    if (active()) {
        return;
    }
    Database* database = Database::byName(databaseName_);
    if (!database) {
        throw Error(QStringLiteral("Unknown database: %1").arg(databaseName_));
    }
    const QString folder = database->tablesFolder();
    fileName_ = TableFile::pathIn(folder, tableName_);
    requireTableFile(folder);
    auto impl = std::make_unique<Impl>();
    impl->watch.noteOpening(fileName_);
    const bool readOnly = !impl->watch.readOnlyReason.isEmpty();
    std::unique_ptr<OpenedAhead> ahead = takeOpenedAhead(fileName_, tableName_);
    if (ahead && impl->watch.sameIdentity(ahead->identity) && ahead->readOnly == readOnly) {
        impl->file = std::move(ahead->file);
    } else {
        ahead.reset();
        openConnection(*impl, readOnly);
    }
    sqlite3* connection = impl->file.connection();
    sqlite3_busy_timeout(connection, 500);
    sqlite3_extended_result_codes(connection, 0);
    readStructure(*impl);
    settleVersion(*impl, readOnly);
    if (!readOnly) {
        // Every reported post is on disk before the call returns.
        sqlite::exec(connection, QStringLiteral("PRAGMA synchronous=FULL"));
        // The log is folded in a second after the last write (checkpoint()), outside any post.
        // SQLite's own folding, in the post that crosses its threshold, would make that post
        // several times slower; it stays only as a bound for a long burst of writes.
        sqlite::exec(
            connection,
            QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kLogPagesBeforeFoldingInAPost));
    }
    impl->watch.noteOpened(connection);
    impl->checkpointTimer.setSingleShot(true);
    impl->checkpointTimer.setInterval(kCheckpointDelayMs);
    connect(&impl->checkpointTimer, &QTimer::timeout, this, [this] { checkpoint(); });
    d_ = std::move(impl);
    d_->order.loadOnOpening(ahead.get());
    filtered_ = false;
    indexName_.clear();
    current_ = d_->order.all.empty() ? -1 : 0;
    setState(DataSetState::Browse);
    loadCurrent();
    emit dataSetChanged();
}

void Table::openAhead(const Database& database, const QString& tableName) {
    try {
        db::openAhead(TableFile::pathIn(database.tablesFolder(), tableName), tableName);
    } catch (const Error&) {
        // open() meets the same fault and reports it.
    }
}

// The folder and the table's file are there, and the file is a plain file: a folder, a pipe or
// a device at that path would otherwise be reported as no database, or block the program.
void Table::requireTableFile(const QString& folder) const {
    const QString native = QDir::toNativeSeparators(fileName_);
    if (!QFileInfo(folder).isDir()) {
        throw Error(QStringLiteral("Folder \"%1\" does not exist; cannot open table \"%2\"")
                        .arg(QDir::toNativeSeparators(folder), native));
    }
    const QFileInfo file(fileName_);
    if (!file.exists()) {
        throw Error(QStringLiteral("Table \"%1\" does not exist").arg(native));
    }
    if (!file.isFile()) {
        throw Error(QStringLiteral("\"%1\" is not a file").arg(native));
    }
}

// A table that cannot be written is opened for reading only, so that nothing is created beside
// it. Never SQLITE_OPEN_CREATE: opening must not make a file.
void Table::openConnection(Impl& impl, bool readOnly) const {
    sqlite3* connection = nullptr;
    const int result = openTableFile(fileName_, readOnly, &connection);
    impl.file = TableFile(fileName_, tableName_, connection);
    if (result != SQLITE_OK) {
        sqlite::fail(
            connection,
            QStringLiteral("Cannot open table \"%1\"").arg(QDir::toNativeSeparators(fileName_)));
    }
}

void Table::readStructure(Impl& impl) {
    const QString native = QDir::toNativeSeparators(fileName_);
    sqlite3* connection = impl.file.connection();
    try {
        impl.file.columns();
    } catch (const Error& error) {
        const int code = sqlite3_errcode(connection);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            throw Error(QStringLiteral("Table \"%1\" is locked by another program").arg(native));
        }
        throw Error(QStringLiteral("\"%1\" is not a catalogue table (%2)")
                        .arg(native, QString::fromUtf8(sqlite3_errmsg(connection))));
    }
    const TableColumns& columns = impl.file.columns();
    if (columns.fields.isEmpty()) {
        throw Error(QStringLiteral("\"%1\" is not a catalogue table: it holds no table %2")
                        .arg(native, tableName_));
    }
    fields_.clear();
    for (int i = 0; i < columns.fields.size(); ++i) {
        fields_.push_back(std::make_unique<Field>(this, i, columns.fields.at(i),
                                                  columns.widths.at(static_cast<size_t>(i))));
    }
    impl.records = RecordReader(impl.file);
}

// A file of an older version is upgraded before its order is read (CatalogueVersion.h); one that
// cannot be written is browsed by the rule its keys were written with, so that the order and a
// search agree. A file of a newer version is refused, whether it can be written or not.
void Table::settleVersion(Impl& impl, bool readOnly) {
    openingNote_.clear();
    if (!readOnly) {
        openingNote_ = upgradeTableFile(impl.file);
        return;
    }
    const FileVersion version = FileVersion::read(impl.file.connection());
    if (version.newer()) {
        throw Error(newerFormatMessage(fileName_, version));
    }
    impl.order.setKeyRule(version.keyRule());
    if (version.needsUpgrade()) {
        openingNote_ =
            QStringLiteral("The catalogue \"%1\" was made by an older version and cannot be "
                           "upgraded now (%2). It is shown in the order it was written with, "
                           "and a title search follows that order; make it writable and open it "
                           "again to upgrade it.")
                .arg(QDir::toNativeSeparators(fileName_), impl.watch.readOnlyReason);
    }
}

void Table::close() {
    if (!active()) {
        return;
    }
    d_ = std::make_unique<Impl>();
    openingNote_.clear();
    fields_.clear();
    buffer_.clear();
    current_ = -1;
    insertRow_ = -1;
    modified_ = false;
    setState(DataSetState::Inactive);
    emit dataSetChanged();
}

bool Table::canModify() const {
    return active() && d_->watch.readOnlyReason.isEmpty();
}

void Table::checkCanModify() const {
    requireActive();
    if (!d_->watch.readOnlyReason.isEmpty()) {
        throw Error(QStringLiteral("Table \"%1\" cannot be changed: %2")
                        .arg(QDir::toNativeSeparators(fileName_), d_->watch.readOnlyReason));
    }
}

int Table::tableRecordCount() const {
    requireActive();
    // Every record of the file is in the in-memory index, filter or not.
    return static_cast<int>(d_->order.all.size());
}

int Table::recordCount() const {
    return active() ? static_cast<int>(d_->order.view().size()) : 0;
}

// --- index -------------------------------------------------------------------------------------

void Table::setIndexName(const QString& name) {
    requireActive();
    checkBrowseMode();
    if (name.isEmpty()) {
        d_->order.setKey(-1, QString());
    } else {
        sqlite::Statement lookup(d_->file.connection(),
                                 QStringLiteral("SELECT name FROM pragma_index_info(?1)"));
        lookup.bind(1, name);
        QString column;
        if (lookup.step()) {
            column = lookup.text(0);
            lookup.reset();
        }
        const Field* keyField = findField(TableColumns::fieldOfKey(column));
        if (!keyField) {
            throw Error(
                QStringLiteral("Index \"%1\" not found in table \"%2\"%3")
                    .arg(name, QDir::toNativeSeparators(fileName_), missingKeyColumnOf(name)));
        }
        d_->order.setKey(keyField->index(), sqlite::quoted(column));
    }
    indexName_ = name;
    d_->order.loadForIndex();
    current_ = d_->order.view().empty() ? -1 : 0;
    loadCurrent();
    emit dataSetChanged();
}

// Why an index may be missing: a table made by another tool may lack the key column of the field
// that the index is named after ("NameID" orders by "Name__key"), and SQLite keeps no index on
// a column that is not there. Empty when no field fits.
QString Table::missingKeyColumnOf(const QString& indexName) const {
    const TableColumns& columns = d_->file.columns();
    for (const QString& field : columns.fields) {
        const QString keyColumn = TableColumns::keyOf(field);
        if (indexName.startsWith(field, Qt::CaseInsensitive) && !columns.keys.contains(keyColumn)) {
            return QStringLiteral(": the table has no column \"%1\" (the collation key of field "
                                  "\"%2\") that it orders by")
                .arg(keyColumn, field);
        }
    }
    return {};
}

// --- moving ------------------------------------------------------------------------------------

void Table::first() {
    moveToRow(0);
}

void Table::last() {
    requireActive();
    checkBrowseMode();
    moveTo(recordCount() - 1);
}

void Table::next() {
    moveBy(1);
}
void Table::prior() {
    moveBy(-1);
}

void Table::moveBy(int distance) {
    requireActive();
    checkBrowseMode();
    if (current_ < 0) {
        return;
    }
    const long long target = static_cast<long long>(current_) + distance;
    moveTo(static_cast<int>(std::clamp<long long>(target, 0, recordCount() - 1)));
}

void Table::moveToRow(int row) {
    requireActive();
    if (state_ == DataSetState::Insert) {
        if (row == insertRow_) {
            return;
        }
        // The grid counts the inserted record among its rows; find the record meant before
        // finishing the insertion, which may move records about.
        const int viewRow = row > insertRow_ ? row - 1 : row;
        const auto& rows = d_->order.view();
        if (viewRow < 0 || viewRow >= static_cast<int>(rows.size())) {
            checkBrowseMode();
            moveTo(std::clamp(row, 0, recordCount() - 1));
            return;
        }
        const std::int64_t target = rows.at(static_cast<size_t>(viewRow));
        checkBrowseMode();
        const long long position = d_->order.find(d_->order.view(), target);
        moveTo(position >= 0 ? static_cast<int>(position)
                             : std::clamp(viewRow, 0, recordCount() - 1));
        return;
    }
    checkBrowseMode();
    moveTo(std::clamp(row, 0, recordCount() - 1));
}

void Table::moveTo(int position) {
    placeAt(position);
    emit dataSetChanged();
}

void Table::placeAt(int position) {
    const int count = recordCount();
    current_ = count == 0 ? -1 : std::clamp(position, 0, count - 1);
    loadCurrent();
}

void Table::findNearest(const QString& value) {
    requireActive();
    if (d_->order.keyField() < 0) {
        throw Error(QStringLiteral("No index is current for table \"%1\"")
                        .arg(QDir::toNativeSeparators(fileName_)));
    }
    checkBrowseMode();
    const int width = fields_.at(static_cast<size_t>(d_->order.keyField()))->size();
    const QByteArray key = searchKey(width > 0 ? value.left(width) : value, d_->order.keyRule());
    const std::string wanted(key.constData(), static_cast<size_t>(key.size()));
    const auto& rows = d_->order.view();
    {
        const RecordReader::Together together(d_->records);
        // The file names the record through its index; its place in the list is then found
        // with the keys of a few probed records, most of them remembered from earlier searches.
        const size_t position = rows.lowerBoundByKey(
            wanted, [this](std::int64_t rowid) { return d_->order.keyOf(rowid); },
            d_->order.firstAtOrAfter(key), d_->order.fileAsListed());
        placeAt(position == rows.size() ? static_cast<int>(rows.size()) - 1
                                        : static_cast<int>(position));
    }
    emit dataSetChanged();
}

// --- filter ------------------------------------------------------------------------------------

void Table::setFilter(const QString& expression) {
    if (active() && !expression.trimmed().isEmpty() &&
        !Filter::parse(expression, d_->file.columns())) {
        throw Error(QStringLiteral("Invalid filter expression: %1").arg(expression));
    }
    if (!active() || !filtered_) {
        filterText_ = expression;
        return;
    }
    checkBrowseMode();
    if (expression != filterText_) {
        filterText_ = expression;
        applyFilter();
    }
    moveTo(0);
}

void Table::setFiltered(bool on) {
    if (!active()) {
        filtered_ = on;
        return;
    }
    if (on == filtered_) {
        return;
    }
    checkBrowseMode();
    if (on && !filterText_.trimmed().isEmpty() && !Filter::parse(filterText_, d_->file.columns())) {
        throw Error(QStringLiteral("Invalid filter expression: %1").arg(filterText_));
    }
    filtered_ = on;
    applyFilter();
    moveTo(0);
}

void Table::applyFilter() {
    d_->order.setFilter(filtered_ && !filterText_.trimmed().isEmpty()
                            ? Filter::parse(filterText_, d_->file.columns())
                            : std::nullopt);
}

// --- fields ------------------------------------------------------------------------------------

Field* Table::findField(const QString& name) const {
    for (const auto& field : fields_) {
        if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0) {
            return field.get();
        }
    }
    return nullptr;
}

Field* Table::fieldByName(const QString& name) const {
    Field* field = findField(name);
    if (!field) {
        throw Error(QStringLiteral("Field '%1' not found in table \"%2\"")
                        .arg(name, QDir::toNativeSeparators(fileName_)));
    }
    return field;
}

QString Table::value(int fieldIndex) const {
    return fieldIndex >= 0 && fieldIndex < buffer_.size() ? buffer_.at(fieldIndex) : QString();
}

void Table::setValue(int fieldIndex, const QString& value) {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    }
    const int width = field(fieldIndex)->size();
    const QString cut = width > 0 ? value.left(width) : value;
    if (buffer_.at(fieldIndex) == cut) {
        return;
    }
    buffer_[fieldIndex] = cut;
    modified_ = true;
    emit fieldChanged(field(fieldIndex));
}

// --- editing -----------------------------------------------------------------------------------

void Table::insert() {
    requireActive();
    checkBrowseMode();
    startInsert(current_ < 0 ? 0 : current_);
}

void Table::append() {
    requireActive();
    checkBrowseMode();
    startInsert(recordCount());
}

void Table::startInsert(int row) {
    insertRow_ = row;
    buffer_.clear();
    for (int i = 0; i < fieldCount(); ++i) {
        buffer_ << QString();
    }
    modified_ = false;
    setState(DataSetState::Insert);
    emit dataSetChanged();
}

void Table::edit() {
    requireActive();
    if (state_ != DataSetState::Browse) {
        return;
    }
    if (current_ < 0) {
        insert();
        return;
    }
    modified_ = false;
    d_->valuesBeforeEdit = buffer_;
    setState(DataSetState::Edit);
}

void Table::post() {
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        return;
    }
    emit updateRecordRequested();
    if (state_ == DataSetState::Edit && !modified_) {
        setState(DataSetState::Browse);
        return;
    }
    const bool inserting = state_ == DataSetState::Insert;
    const std::int64_t rowid = writeRecord(inserting);
    placeRecord(rowid, inserting);
    modified_ = false;
    insertRow_ = -1;
    setState(DataSetState::Browse);
    loadCurrent();
    emit dataSetChanged();
}

// Writes the buffer in one statement (one transaction); returns the record's row id. An edit
// writes only the fields it changed, and a key only when its field changed: every index over an
// untouched column is left alone, which keeps the commit, and the log it grows, small.
std::int64_t Table::writeRecord(bool inserting) {
    const QStringList& before = d_->valuesBeforeEdit;
    const auto changed = [&](int field) {
        return before.size() != buffer_.size() || before.at(field) != buffer_.at(field);
    };
    bool anyChanged = false;
    for (int i = 0; i < buffer_.size(); ++i) {
        anyChanged = anyChanged || changed(i);
    }
    // A value changed and changed back still posts, writing everything as it stands.
    const bool writeAll = inserting || !anyChanged;
    QStringList columns;
    std::vector<QByteArray> values;
    const TableColumns& inFile = d_->file.columns();
    for (int i = 0; i < inFile.fields.size(); ++i) {
        if (writeAll || changed(i)) {
            columns << sqlite::quoted(inFile.fields.at(i));
            values.push_back(buffer_.at(i).toUtf8());
        }
    }
    for (const QString& key : inFile.keys) {
        const Field* keyed = findField(TableColumns::fieldOfKey(key));
        if (writeAll || (keyed && changed(keyed->index()))) {
            columns << sqlite::quoted(key);
            values.push_back(
                collationKey(keyed ? buffer_.at(keyed->index()) : QString(), d_->order.keyRule()));
        }
    }
    QString sql;
    if (inserting) {
        QStringList marks;
        for (int i = 1; i <= columns.size(); ++i) {
            marks << QStringLiteral("?%1").arg(i);
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(d_->file.quotedTable(), columns.join(','), marks.join(','));
    } else {
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i) {
            sets << columns.at(i) + QStringLiteral(" = ?%1").arg(i + 1);
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                  .arg(d_->file.quotedTable(), sets.join(','))
                  .arg(columns.size() + 1);
    }
    const QString what =
        QStringLiteral("Cannot post the record to \"%1\"").arg(QDir::toNativeSeparators(fileName_));
    const std::int64_t rowid = inserting ? -1 : currentEntryRowid();
    std::int64_t written = rowid;
    writeChecked(what, rowid, d_->valuesBeforeEdit, [&] {
        sqlite::Statement statement(d_->file.connection(), sql);
        int parameter = 1;
        for (const QByteArray& value : values) {
            statement.bind(parameter++, value);
        }
        if (!inserting) {
            statement.bind(parameter, rowid);
        }
        statement.step();
        if (inserting) {
            written = sqlite3_last_insert_rowid(d_->file.connection());
        }
    });
    return written;
}

// Runs `change` in one write transaction after the checks that every write makes: the table
// can be written, its file is still the one opened and no older than last seen, and the record
// to change (none when inserting) is stored as it was read. Nothing is written when a check or
// the change fails; the error starts with `what`.
void Table::writeChecked(const QString& what, std::int64_t rowid, const QStringList& asRead,
                         const std::function<void()>& change) {
    if (!d_->watch.readOnlyReason.isEmpty()) {
        throw Error(what + QStringLiteral(": ") + d_->watch.readOnlyReason);
    }
    sqlite3* connection = d_->file.connection();
    QString refusal;
    bool logGone = false;
    std::optional<WriteTransaction> transaction;
    try {
        transaction.emplace(connection);
        refusal = d_->watch.fileChange(connection);
        if (refusal.isEmpty()) {
            refusal = d_->watch.logChange();
            logGone = !refusal.isEmpty();
        }
        if (refusal.isEmpty() && rowid >= 0 && d_->records.stored(rowid) != asRead) {
            refusal = QStringLiteral("the record was changed or deleted by another program "
                                     "after it was read here. Nothing was written; Refresh "
                                     "shows the stored values");
            staleEdit_ = true; // until Refresh, or until the user gives the edit up
        }
        if (refusal.isEmpty()) {
            change();
            Generation::raise(connection);
            transaction->commit();
        }
    } catch (const Error&) {
        throw Error(what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(connection)));
    }
    transaction.reset();
    if (logGone) {
        // The log that this connection still has open holds posts already reported saved, and
        // nobody else can reach it any more: fold them into the file now.
        checkpoint();
    }
    if (!refusal.isEmpty()) {
        throw Error(what + QStringLiteral(": ") + refusal);
    }
    d_->watch.noteWritten(connection); // SQLite may have folded the log in by itself
    d_->checkpointTimer.start();
}

// Folds the write-ahead log into the file and empties it, so that between writes nothing but the
// file holds the records: a copy of the file alone is then complete, and no log lies beside it
// that could be folded into another file put in its place. Runs a moment after the last write
// rather than after each, which would cost every post a second flush of the disk. Nothing
// happens when the file is not the one opened, or while another program reads or writes it
// (the next write, or closing, tries again).
void Table::checkpoint() {
    if (!active() || !d_->watch.readOnlyReason.isEmpty() ||
        !d_->watch.fileChange(d_->file.connection()).isEmpty()) {
        return;
    }
    d_->checkpointTimer.stop();
    if (sqlite3_wal_checkpoint_v2(d_->file.connection(), nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                  nullptr, nullptr) == SQLITE_OK) {
        d_->watch.noteWritten(d_->file.connection());
    }
}

std::int64_t Table::currentEntryRowid() const {
    return d_->order.view().at(static_cast<size_t>(current_));
}

// Puts the posted record at its place in index order, and in view when it passes the filter.
void Table::placeRecord(std::int64_t rowid, bool inserting) {
    TableOrder& order = d_->order;
    order.changedByThisCopy();
    const std::string key = order.keyOfValues(buffer_);
    const std::optional<Filter>& filter = order.filter();
    const bool passes = !filter || filter->matches(buffer_.at(filter->field()));
    if (!inserting) {
        // The record's old place is found by its key as it was read: the file holds the new one.
        const std::string oldKey = order.keyOfValues(d_->valuesBeforeEdit);
        const bool stillInView = passes;
        if (stillInView && oldKey == key) {
            // Same key, same place: moving a million entries out and back in is not needed.
            return;
        }
        if (filter) {
            order.filtered.erase(static_cast<size_t>(current_));
        }
        order.removeFrom(order.all, rowid, oldKey);
    }
    const int inAll = order.insertSorted(order.all, rowid, key);
    if (!filter) {
        current_ = inAll;
    } else if (passes) {
        current_ = order.insertSorted(order.filtered, rowid, key);
    } else {
        // The record no longer passes the filter: it leaves the view.
        const int count = recordCount();
        current_ = count == 0 ? -1 : std::clamp(inserting ? insertRow_ : current_, 0, count - 1);
    }
}

void Table::cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        return;
    }
    insertRow_ = -1;
    modified_ = false;
    setState(DataSetState::Browse);
    loadCurrent();
    emit dataSetChanged();
}

void Table::deleteRecord() {
    requireActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (current_ < 0) {
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    const std::int64_t rowid = d_->order.view().at(static_cast<size_t>(current_));
    // Its place in the whole order is found by its key as read, which goes with it.
    const std::string key = d_->order.natural() ? std::string() : d_->order.keyOf(rowid);
    const QString what = QStringLiteral("Cannot delete the record from \"%1\"")
                             .arg(QDir::toNativeSeparators(fileName_));
    const QStringList& asRead = state_ == DataSetState::Edit ? d_->valuesBeforeEdit : buffer_;
    writeChecked(what, rowid, asRead, [&] {
        sqlite::Statement statement(
            d_->file.connection(),
            QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(d_->file.quotedTable()));
        statement.bind(1, rowid);
        statement.step();
    });
    d_->order.changedByThisCopy();
    if (d_->order.filter()) {
        d_->order.filtered.erase(static_cast<size_t>(current_));
    }
    d_->order.removeFrom(d_->order.all, rowid, key);
    modified_ = false;
    setState(DataSetState::Browse);
    moveTo(current_); // the next record, or the one before when the last went
}

// Shows the table as stored now: records added, changed or deleted by other programs included.
// A record whose post was refused as out of date is given up, so that its stored values show;
// any other record being edited is finished first.
void Table::refresh() {
    requireActive();
    if (staleEdit_) {
        cancel();
        staleEdit_ = false;
    }
    checkBrowseMode();
    const std::int64_t wasRowid = current_ >= 0 ? currentEntryRowid() : -1;
    d_->order.loadAll();
    const long long position = d_->order.view().scanFor(wasRowid);
    moveTo(position >= 0 ? static_cast<int>(position) : current_);
}

void Table::checkBrowseMode() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        return;
    }
    emit updateRecordRequested();
    if (modified_) {
        post();
    } else {
        cancel();
    }
}

// --- rows for the grid -------------------------------------------------------------------------

int Table::rowCount() const {
    return recordCount() + (state_ == DataSetState::Insert ? 1 : 0);
}

QString Table::rowText(int row, int fieldIndex) const {
    if (!active() || row < 0 || row >= rowCount()) {
        return {};
    }
    if (row == currentRow() && state_ != DataSetState::Browse) {
        return value(fieldIndex); // the record being edited shows what was typed
    }
    const int viewRow = state_ == DataSetState::Insert && row > insertRow_ ? row - 1 : row;
    return d_->records.readField(d_->order.view().at(static_cast<size_t>(viewRow)), fieldIndex);
}

// --- internals ---------------------------------------------------------------------------------

void Table::loadCurrent() {
    // The record read next may hold a long text: the old copy goes first, not after.
    buffer_.clear();
    buffer_ = current_ >= 0 ? d_->records.read(d_->order.view().at(static_cast<size_t>(current_)))
                            : QStringList();
    if (current_ < 0) {
        for (int i = 0; i < fieldCount(); ++i) {
            buffer_ << QString();
        }
    }
    const int last = recordCount() - 1;
    bof_ = current_ <= 0;
    eof_ = current_ < 0 || current_ >= last;
}

void Table::requireActive() const {
    if (!active()) {
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
}

void Table::setState(DataSetState state) {
    staleEdit_ = false;
    if (state_ != state) {
        state_ = state;
        emit stateChanged();
    }
}

} // namespace db
