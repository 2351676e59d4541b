#include "platform/engine/Table.h"

#include "platform/core/Error.h"
#include "platform/engine/Database.h"
#include "platform/engine/FileGuard.h"
#include "platform/engine/OpenAhead.h"
#include "platform/engine/RecordOrder.h"
#include "platform/engine/Schema.h"
#include "platform/engine/Sqlite.h"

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

struct FilterCondition {
    int field = -1;
    QString text;
    bool prefix = false; // "text*": every value that begins with text
};

// Parses "Field = 'text'": quotes inside the text doubled; a text of two or more characters
// ending in "*" is a prefix. Anything else is refused.
std::optional<FilterCondition> parseFilter(const QString& expression, const Table& table) {
    const QString trimmed = expression.trimmed();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals <= 0) {
        return std::nullopt;
    }
    const Field* field = table.findField(trimmed.left(equals).trimmed());
    const QString quotedText = trimmed.mid(equals + 1).trimmed();
    if (!field || quotedText.size() < 2 || !quotedText.startsWith(QLatin1Char('\'')) ||
        !quotedText.endsWith(QLatin1Char('\''))) {
        return std::nullopt;
    }
    QString text;
    const QString inner = quotedText.mid(1, quotedText.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == QLatin1Char('\'')) {
            if (i + 1 >= inner.size() || inner.at(i + 1) != QLatin1Char('\'')) {
                return std::nullopt; // a lone quote ends the text early
            }
            ++i;
        }
        text.append(inner.at(i));
    }
    FilterCondition condition;
    condition.field = field->index();
    condition.prefix = text.size() >= 2 && text.endsWith(QLatin1Char('*'));
    condition.text = condition.prefix ? text.chopped(1) : text;
    return condition;
}

bool matches(const FilterCondition& condition, const QString& value) {
    return condition.prefix ? value.startsWith(condition.text, Qt::CaseSensitive)
                            : value == condition.text;
}

int fieldWidth(const QString& declaredType) {
    const qsizetype open = declaredType.indexOf(QLatin1Char('('));
    const qsizetype close = declaredType.indexOf(QLatin1Char(')'));
    if (open < 0 || close <= open) {
        return 0;
    }
    bool ok = false;
    const int width = declaredType.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
    return ok && width > 0 ? width : 0;
}

} // namespace

struct Table::Impl {
    sqlite3* connection = nullptr;
    QString file;
    QString quotedTable;
    QStringList columnNames; // the fields' columns, in field order
    QStringList keyColumns;  // hidden key columns present in the file
    int keyField = -1;       // field whose key the current index orders by
    QString keyColumn;       // its key column, quoted; empty in natural order
    RecordOrder all;         // every record, in index order
    RecordOrder filteredRows;
    std::optional<FilterCondition> activeFilter; // the filter in force, if any
    sqlite::Statement selectRow;
    sqlite::Statement selectKey; // the current index's key of one record
    sqlite::Statement nearest;   // see firstAtOrAfter()
    QString nearestSql;          // its text; empty when the index or the filter changed since
    // Other connections' commits, as counted when the lists were read: while the count stays,
    // the file holds exactly the records listed (this copy's own writes are in the lists).
    sqlite::Statement dataVersion;
    std::int64_t listedVersion = -1;
    // A read transaction around several reads (see ReadTogether).
    sqlite::Statement beginRead;
    sqlite::Statement endRead;

    std::int64_t currentDataVersion() {
        if (!dataVersion.valid()) {
            dataVersion = sqlite::Statement(connection, QStringLiteral("PRAGMA data_version"));
        }
        std::int64_t version = -1;
        if (dataVersion.step()) {
            version = dataVersion.int64(0);
            dataVersion.reset();
        }
        return version;
    }
    bool fileAsListed() { return listedVersion != -1 && currentDataVersion() == listedVersion; }
    // Opening reads the order of the first key column and keeps it in `all` as the natural
    // order, sorted by row id only when a middle position is asked for; making that index
    // current right after opening (what a program does) then takes it back as it came, so that
    // one pass over one index serves both. Empty when `all` holds nothing of the kind.
    QString unsortedIndexColumn;  // quoted
    QStringList valuesBeforeEdit; // the record being edited, as it was read
    // What every write checks first (FileGuard.h).
    QString readOnlyReason; // empty when the file can be written
    FileIdentity identity;  // the file opened
    Generation generation;  // the file's write generation as last seen
    // Folds the write-ahead log into the file a moment after the last write (see checkpoint()).
    QTimer checkpointTimer;

    ~Impl() { closeConnection(); }

    void closeConnection() {
        checkpointTimer.stop();
        selectRow = sqlite::Statement();
        selectKey = sqlite::Statement();
        nearest = sqlite::Statement();
        dataVersion = sqlite::Statement();
        beginRead = sqlite::Statement();
        endRead = sqlite::Statement();
        closeLeavingNoForeignLog(connection, file, identity, generation);
        connection = nullptr;
    }

    const RecordOrder& view() const { return activeFilter ? filteredRows : all; }
    RecordOrder& view() { return activeFilter ? filteredRows : all; }

    void setKeyColumn(const QString& quotedColumn) {
        keyColumn = quotedColumn;
        nearestSql.clear();
        selectKey =
            keyColumn.isEmpty()
                ? sqlite::Statement()
                : sqlite::Statement(connection, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                                    .arg(keyColumn, quotedTable));
    }

    // The current index's key of a record, read from the file; empty for a record that is
    // gone.
    std::string keyOf(std::int64_t rowid) {
        std::string key;
        selectKey.bind(1, rowid);
        if (selectKey.step()) {
            int length = 0;
            const char* text = selectKey.rawText(0, length);
            key.assign(text, static_cast<size_t>(length));
            selectKey.reset();
        }
        return key;
    }

    // Whether a record lies before (key, rowid) in the current order.
    std::function<bool(std::int64_t)> before(const std::string& key, std::int64_t rowid) {
        if (keyColumn.isEmpty()) {
            return [rowid](std::int64_t other) { return other < rowid; };
        }
        return [this, key, rowid](std::int64_t other) {
            const int order = keyOf(other).compare(key);
            return order < 0 || (order == 0 && other < rowid);
        };
    }

    // Position of the record in `rows`, whose key in the current index is `key`; -1 when absent.
    long long find(const RecordOrder& rows, std::int64_t rowid, const std::string& key) {
        return rows.find(rowid, before(key, rowid));
    }

    long long find(const RecordOrder& rows, std::int64_t rowid) {
        return find(rows, rowid, keyColumn.isEmpty() ? std::string() : keyOf(rowid));
    }

    int insertSorted(RecordOrder& rows, std::int64_t rowid, const std::string& key) {
        const size_t position = rows.partitionPoint(before(key, rowid));
        rows.insert(position, rowid);
        return static_cast<int>(position);
    }

    void removeFrom(RecordOrder& rows, std::int64_t rowid, const std::string& key) {
        const long long position = find(rows, rowid, key);
        if (position >= 0) {
            rows.erase(static_cast<size_t>(position));
        }
    }

    QString orderBy() const {
        return keyColumn.isEmpty() ? QStringLiteral("rowid")
                                   : keyColumn + QStringLiteral(", rowid");
    }

    std::vector<std::int64_t> readRowids(sqlite::Statement& query) {
        std::vector<std::int64_t> rowids;
        while (query.step()) {
            rowids.push_back(query.int64(0));
        }
        return rowids;
    }

    // Every record in index order. In natural order the row ids are read without ORDER BY:
    // SQLite then reads them from the smallest index instead of walking the whole table,
    // descriptions and all, which on a large catalogue is many times slower.
    void loadAll() {
        listedVersion = currentDataVersion();
        unsortedIndexColumn.clear();
        filteredRows.clear();
        all.clear();
        if (keyColumn.isEmpty()) {
            sqlite::Statement query(connection,
                                    QStringLiteral("SELECT rowid FROM %1").arg(quotedTable));
            all.assignByRowid(readRowids(query));
        } else {
            all.assign(rowidsInKeyOrder(connection, quotedTable, keyColumn));
        }
        if (activeFilter) {
            loadFiltered();
        }
    }

    // The filter's condition on parameter ?1, and the text to bind to it.
    QString filterWhere() const {
        const FilterCondition& condition = *activeFilter;
        const QString column = sqlite::quoted(columnNames.at(condition.field));
        return condition.prefix ? QStringLiteral("%1 GLOB ?1").arg(column)
                                : QStringLiteral("%1 = ?1").arg(column);
    }
    QString filterParameter() const {
        const FilterCondition& condition = *activeFilter;
        return condition.prefix ? sqlite::globPrefix(condition.text) : condition.text;
    }

    // The records that pass the filter, in index order, read through the filtered field's
    // index.
    void loadFiltered() {
        sqlite::Statement query(connection,
                                QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3")
                                    .arg(quotedTable, filterWhere(), orderBy()));
        query.bind(1, filterParameter());
        filteredRows.assign(readRowids(query));
    }

    // The row id of the first record in view whose key is not below `key`, as the file has
    // it; -1 when there is none. The statement is kept while the index and filter stay.
    std::int64_t firstAtOrAfter(const QByteArray& key) {
        if (nearestSql.isEmpty()) {
            nearestSql =
                QStringLiteral("SELECT rowid FROM %1 WHERE %2%3 >= ?2 ORDER BY %4 LIMIT 1")
                    .arg(quotedTable,
                         activeFilter ? filterWhere() + QStringLiteral(" AND ") : QString(),
                         keyColumn, orderBy());
            nearest = sqlite::Statement(connection, nearestSql);
        }
        if (activeFilter) {
            nearest.bind(1, filterParameter());
        }
        nearest.bind(2, key);
        std::int64_t rowid = -1;
        if (nearest.step()) {
            rowid = nearest.int64(0);
            nearest.reset();
        }
        return rowid;
    }

    // The natural order on opening, read as the order of the first key column (see
    // unsortedIndexColumn).
    // What was read ahead (OpenAhead.h) is taken when nobody has written since.
    void loadOnOpening(OpenedAhead* ahead) {
        if (keyColumns.isEmpty()) {
            setKeyColumn(QString());
            loadAll();
            return;
        }
        const QString column = sqlite::quoted(keyColumns.front());
        setKeyColumn(column);
        listedVersion = currentDataVersion();
        if (ahead && ahead->keyColumn == column && ahead->dataVersion == listedVersion) {
            all.assignByRowid(std::move(ahead->rowids));
        } else {
            all.assignByRowid(rowidsInKeyOrder(connection, quotedTable, column));
        }
        filteredRows.clear();
        setKeyColumn(QString());
        unsortedIndexColumn = column;
    }

    // Makes `all` the current index's order when it still holds that order as read on opening;
    // false when it does not.
    bool adoptPreloaded() {
        const bool kept =
            !unsortedIndexColumn.isEmpty() && unsortedIndexColumn == keyColumn && all.sortPending();
        unsortedIndexColumn.clear();
        if (!kept) {
            return false;
        }
        all.takeBackAsIs();
        filteredRows.clear();
        if (activeFilter) {
            loadFiltered();
        }
        return true;
    }

    // The record's stored values; nothing when there is no record with that row id.
    std::optional<QStringList> storedRow(std::int64_t rowid) {
        selectRow.bind(1, rowid);
        if (!selectRow.step()) {
            return std::nullopt;
        }
        QStringList values;
        for (int i = 0; i < columnNames.size(); ++i) {
            values << selectRow.text(i);
        }
        selectRow.reset();
        return values;
    }

    // The record's values, empty ones when it is gone.
    QStringList readRow(std::int64_t rowid) {
        if (std::optional<QStringList> values = storedRow(rowid)) {
            return *values;
        }
        QStringList empty;
        for (int i = 0; i < columnNames.size(); ++i) {
            empty << QString();
        }
        return empty;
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
    fileName_ = QDir(folder).filePath(tableName_ + QStringLiteral(".db"));
    requireTableFile(folder);
    auto impl = std::make_unique<Impl>();
    impl->readOnlyReason = db::readOnlyReason(fileName_);
    impl->identity = FileIdentity::of(fileName_);
    std::unique_ptr<OpenedAhead> ahead = takeOpenedAhead(fileName_, tableName_);
    if (ahead && ahead->identity == impl->identity &&
        ahead->readOnly == !impl->readOnlyReason.isEmpty()) {
        impl->connection = std::exchange(ahead->connection, nullptr);
    } else {
        ahead.reset();
        openConnection(*impl);
    }
    sqlite3_busy_timeout(impl->connection, 500);
    sqlite3_extended_result_codes(impl->connection, 0);
    impl->file = fileName_;
    impl->quotedTable = sqlite::quoted(tableName_);
    readStructure(*impl);
    if (impl->readOnlyReason.isEmpty()) {
        // Every reported post is on disk before the call returns.
        sqlite::exec(impl->connection, QStringLiteral("PRAGMA synchronous=FULL"));
        // The log is folded in a second after the last write (checkpoint()), outside any post.
        // SQLite's own folding, in the post that crosses its threshold, would make that post
        // several times slower; it stays only as a bound for a long burst of writes.
        sqlite::exec(
            impl->connection,
            QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kLogPagesBeforeFoldingInAPost));
    }
    impl->generation.noteFile(impl->connection);
    impl->checkpointTimer.setSingleShot(true);
    impl->checkpointTimer.setInterval(kCheckpointDelayMs);
    connect(&impl->checkpointTimer, &QTimer::timeout, this, [this] { checkpoint(); });
    d_ = std::move(impl);
    d_->loadOnOpening(ahead.get());
    filtered_ = false;
    d_->activeFilter.reset();
    indexName_.clear();
    current_ = d_->all.empty() ? -1 : 0;
    setState(DataSetState::Browse);
    loadCurrent();
    emit dataSetChanged();
}

void Table::openAhead(const Database& database, const QString& tableName) {
    try {
        db::openAhead(QDir(database.tablesFolder()).filePath(tableName + QStringLiteral(".db")),
                      tableName);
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
void Table::openConnection(Impl& impl) const {
    if (openTableFile(fileName_, !impl.readOnlyReason.isEmpty(), &impl.connection) != SQLITE_OK) {
        sqlite::fail(
            impl.connection,
            QStringLiteral("Cannot open table \"%1\"").arg(QDir::toNativeSeparators(fileName_)));
    }
}

void Table::readStructure(Impl& impl) {
    const QString native = QDir::toNativeSeparators(fileName_);
    QStringList types;
    try {
        sqlite::Statement info(impl.connection,
                               QStringLiteral("PRAGMA table_info(%1)").arg(impl.quotedTable));
        while (info.step()) {
            const QString name = info.text(1);
            if (name.endsWith(sqlite::kKeySuffix)) {
                impl.keyColumns << name;
            } else {
                impl.columnNames << name;
                types << info.text(2);
            }
        }
    } catch (const Error& error) {
        const int code = sqlite3_errcode(impl.connection);
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            throw Error(QStringLiteral("Table \"%1\" is locked by another program").arg(native));
        }
        throw Error(QStringLiteral("\"%1\" is not a catalogue table (%2)")
                        .arg(native, QString::fromUtf8(sqlite3_errmsg(impl.connection))));
    }
    if (impl.columnNames.isEmpty()) {
        throw Error(QStringLiteral("\"%1\" is not a catalogue table: it holds no table %2")
                        .arg(native, tableName_));
    }
    fields_.clear();
    for (int i = 0; i < impl.columnNames.size(); ++i) {
        fields_.push_back(
            std::make_unique<Field>(this, i, impl.columnNames.at(i), fieldWidth(types.at(i))));
    }
    QStringList columns;
    for (const QString& name : impl.columnNames) {
        columns << sqlite::quoted(name);
    }
    impl.selectRow =
        sqlite::Statement(impl.connection, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1")
                                               .arg(columns.join(','), impl.quotedTable));
}

void Table::close() {
    if (!active()) {
        return;
    }
    d_ = std::make_unique<Impl>();
    fields_.clear();
    buffer_.clear();
    current_ = -1;
    insertRow_ = -1;
    modified_ = false;
    setState(DataSetState::Inactive);
    emit dataSetChanged();
}

bool Table::canModify() const {
    return active() && d_->readOnlyReason.isEmpty();
}

void Table::checkCanModify() const {
    requireActive();
    if (!d_->readOnlyReason.isEmpty()) {
        throw Error(QStringLiteral("Table \"%1\" cannot be changed: %2")
                        .arg(QDir::toNativeSeparators(fileName_), d_->readOnlyReason));
    }
}

int Table::tableRecordCount() const {
    requireActive();
    // Every record of the file is in the in-memory index, filter or not.
    return static_cast<int>(d_->all.size());
}

int Table::recordCount() const {
    return active() ? static_cast<int>(d_->view().size()) : 0;
}

// --- index -------------------------------------------------------------------------------------

void Table::setIndexName(const QString& name) {
    requireActive();
    checkBrowseMode();
    if (name.isEmpty()) {
        d_->keyField = -1;
        d_->setKeyColumn(QString());
    } else {
        sqlite::Statement lookup(d_->connection,
                                 QStringLiteral("SELECT name FROM pragma_index_info(?1)"));
        lookup.bind(1, name);
        QString column;
        if (lookup.step()) {
            column = lookup.text(0);
            lookup.reset();
        }
        const QString field = column.endsWith(sqlite::kKeySuffix)
                                  ? column.chopped(sqlite::kKeySuffix.size())
                                  : QString();
        const Field* keyField = findField(field);
        if (!keyField) {
            throw Error(QStringLiteral("Index \"%1\" not found in table \"%2\"")
                            .arg(name, QDir::toNativeSeparators(fileName_)));
        }
        d_->keyField = keyField->index();
        d_->setKeyColumn(sqlite::quoted(column));
    }
    indexName_ = name;
    if (!d_->adoptPreloaded()) {
        d_->loadAll();
    }
    current_ = d_->view().empty() ? -1 : 0;
    loadCurrent();
    emit dataSetChanged();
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
        const auto& rows = d_->view();
        if (viewRow < 0 || viewRow >= static_cast<int>(rows.size())) {
            checkBrowseMode();
            moveTo(std::clamp(row, 0, recordCount() - 1));
            return;
        }
        const std::int64_t target = rows.at(static_cast<size_t>(viewRow));
        checkBrowseMode();
        const long long position = d_->find(d_->view(), target);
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

namespace {

// Several reads in one read transaction: each statement run on its own takes and drops the
// file's shared lock and checks the log anew, which costs a search more than the search itself.
// Nothing is written while it lasts, and no signal is sent: a handler might write.
class ReadTogether {
public:
    ReadTogether(sqlite3* connection, sqlite::Statement& begin, sqlite::Statement& end)
        : end_(end) {
        if (!sqlite3_get_autocommit(connection)) {
            return; // already inside a transaction: its reads are together anyway
        }
        if (!begin.valid()) {
            begin = sqlite::Statement(connection, QStringLiteral("BEGIN"));
            end = sqlite::Statement(connection, QStringLiteral("COMMIT"));
        }
        begin.step();
        open_ = true;
    }
    ~ReadTogether() {
        if (open_) {
            try {
                end_.step();
            } catch (const Error&) {
                // A read transaction has nothing to lose; the next statement starts anew.
            }
        }
    }
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

private:
    sqlite::Statement& end_;
    bool open_ = false;
};

} // namespace

void Table::findNearest(const QString& value) {
    requireActive();
    if (d_->keyField < 0) {
        throw Error(QStringLiteral("No index is current for table \"%1\"")
                        .arg(QDir::toNativeSeparators(fileName_)));
    }
    checkBrowseMode();
    const int width = fields_.at(static_cast<size_t>(d_->keyField))->size();
    const QByteArray key = collationKey(width > 0 ? value.left(width) : value);
    const std::string wanted(key.constData(), static_cast<size_t>(key.size()));
    const auto& rows = d_->view();
    {
        const ReadTogether together(d_->connection, d_->beginRead, d_->endRead);
        // The file names the record through its index; its place in the list is then found
        // with the keys of a few probed records, most of them remembered from earlier searches.
        const size_t position = rows.lowerBoundByKey(
            wanted, [this](std::int64_t rowid) { return d_->keyOf(rowid); },
            d_->firstAtOrAfter(key), d_->fileAsListed());
        placeAt(position == rows.size() ? static_cast<int>(rows.size()) - 1
                                        : static_cast<int>(position));
    }
    emit dataSetChanged();
}

// --- filter ------------------------------------------------------------------------------------

void Table::setFilter(const QString& expression) {
    if (active() && !expression.trimmed().isEmpty() && !parseFilter(expression, *this)) {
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
    if (on && !filterText_.trimmed().isEmpty() && !parseFilter(filterText_, *this)) {
        throw Error(QStringLiteral("Invalid filter expression: %1").arg(filterText_));
    }
    filtered_ = on;
    applyFilter();
    moveTo(0);
}

void Table::applyFilter() {
    d_->nearestSql.clear();
    d_->activeFilter.reset();
    d_->filteredRows.clear();
    if (filtered_ && !filterText_.trimmed().isEmpty()) {
        d_->activeFilter = parseFilter(filterText_, *this);
        d_->loadFiltered();
    }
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
    for (int i = 0; i < d_->columnNames.size(); ++i) {
        if (writeAll || changed(i)) {
            columns << sqlite::quoted(d_->columnNames.at(i));
            values.push_back(buffer_.at(i).toUtf8());
        }
    }
    for (const QString& key : d_->keyColumns) {
        const Field* keyed = findField(key.chopped(sqlite::kKeySuffix.size()));
        if (writeAll || (keyed && changed(keyed->index()))) {
            columns << sqlite::quoted(key);
            values.push_back(collationKey(keyed ? buffer_.at(keyed->index()) : QString()));
        }
    }
    QString sql;
    if (inserting) {
        QStringList marks;
        for (int i = 1; i <= columns.size(); ++i) {
            marks << QStringLiteral("?%1").arg(i);
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(d_->quotedTable, columns.join(','), marks.join(','));
    } else {
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i) {
            sets << columns.at(i) + QStringLiteral(" = ?%1").arg(i + 1);
        }
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                  .arg(d_->quotedTable, sets.join(','))
                  .arg(columns.size() + 1);
    }
    const QString what =
        QStringLiteral("Cannot post the record to \"%1\"").arg(QDir::toNativeSeparators(fileName_));
    const std::int64_t rowid = inserting ? -1 : currentEntryRowid();
    std::int64_t written = rowid;
    writeChecked(what, rowid, d_->valuesBeforeEdit, [&] {
        sqlite::Statement statement(d_->connection, sql);
        int parameter = 1;
        for (const QByteArray& value : values) {
            statement.bind(parameter++, value);
        }
        if (!inserting) {
            statement.bind(parameter, rowid);
        }
        statement.step();
        if (inserting) {
            written = sqlite3_last_insert_rowid(d_->connection);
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
    if (!d_->readOnlyReason.isEmpty()) {
        throw Error(what + QStringLiteral(": ") + d_->readOnlyReason);
    }
    QString refusal;
    std::optional<WriteTransaction> transaction;
    try {
        transaction.emplace(d_->connection);
        refusal = fileChangeSinceRead();
        if (refusal.isEmpty() && rowid >= 0 && d_->storedRow(rowid) != asRead) {
            refusal = QStringLiteral("the record was changed or deleted by another program "
                                     "after it was read here. Nothing was written; Refresh "
                                     "shows the stored values");
            staleEdit_ = true; // until Refresh, or until the user gives the edit up
        }
        if (refusal.isEmpty()) {
            change();
            Generation::raise(d_->connection);
            transaction->commit();
        }
    } catch (const Error&) {
        throw Error(what + QStringLiteral(": ") +
                    QString::fromUtf8(sqlite3_errmsg(d_->connection)));
    }
    if (!refusal.isEmpty()) {
        throw Error(what + QStringLiteral(": ") + refusal);
    }
    d_->generation.noteFile(d_->connection); // SQLite may have folded the log in by itself
    d_->checkpointTimer.start();
}

// Folds the write-ahead log into the file and empties it, so that between writes nothing but the
// file holds the records: a copy of the file alone is then complete, and no log lies beside it
// that could be folded into another file put in its place. Runs a moment after the last write
// rather than after each, which would cost every post a second flush of the disk. Nothing
// happens when the file is not the one opened, or while another program reads or writes it
// (the next write, or closing, tries again).
void Table::checkpoint() {
    if (!active() || !d_->readOnlyReason.isEmpty() || !fileChangeSinceRead().isEmpty()) {
        return;
    }
    d_->checkpointTimer.stop();
    if (sqlite3_wal_checkpoint_v2(d_->connection, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                  nullptr) == SQLITE_OK) {
        d_->generation.noteFile(d_->connection);
    }
}

// Why the file at the table's path is no longer the one whose records are in view, or empty.
// Asked inside a write transaction, so the answer holds until it commits.
QString Table::fileChangeSinceRead() const {
    const FileIdentity now = FileIdentity::of(fileName_);
    if (!now.exists) {
        return QStringLiteral("the file was removed or renamed after it was opened. Nothing was "
                              "written; start the program again to open the catalogue anew");
    }
    if (now != d_->identity) {
        return QStringLiteral("another file was put in its place after it was opened. Nothing "
                              "was written; start the program again to open that file");
    }
    if (!d_->generation.fileIsCurrent(d_->connection)) {
        return QStringLiteral("the file was replaced by an older copy of itself after it was "
                              "opened. Nothing was written; start the program again to open "
                              "that copy");
    }
    return {};
}

std::int64_t Table::currentEntryRowid() const {
    return d_->view().at(static_cast<size_t>(current_));
}

// Puts the posted record at its place in index order, and in view when it passes the filter.
void Table::placeRecord(std::int64_t rowid, bool inserting) {
    d_->unsortedIndexColumn.clear(); // it no longer matches the file
    const auto keyOfValues = [this](const QStringList& values) {
        if (d_->keyField < 0 || d_->keyField >= values.size()) {
            return std::string();
        }
        const QByteArray key = collationKey(values.at(d_->keyField));
        return std::string(key.constData(), static_cast<size_t>(key.size()));
    };
    const std::string key = keyOfValues(buffer_);
    if (!inserting) {
        // The record's old place is found by its key as it was read: the file holds the new one.
        const std::string oldKey = keyOfValues(d_->valuesBeforeEdit);
        const bool stillInView =
            !d_->activeFilter || matches(*d_->activeFilter, buffer_.at(d_->activeFilter->field));
        if (stillInView && oldKey == key) {
            // Same key, same place: moving a million entries out and back in is not needed.
            return;
        }
        if (d_->activeFilter) {
            d_->filteredRows.erase(static_cast<size_t>(current_));
        }
        d_->removeFrom(d_->all, rowid, oldKey);
    }
    const int inAll = d_->insertSorted(d_->all, rowid, key);
    if (!d_->activeFilter) {
        current_ = inAll;
    } else if (matches(*d_->activeFilter, buffer_.at(d_->activeFilter->field))) {
        current_ = d_->insertSorted(d_->filteredRows, rowid, key);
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
    const std::int64_t rowid = d_->view().at(static_cast<size_t>(current_));
    // Its place in the whole order is found by its key as read, which goes with it.
    const std::string key = d_->keyColumn.isEmpty() ? std::string() : d_->keyOf(rowid);
    const QString what = QStringLiteral("Cannot delete the record from \"%1\"")
                             .arg(QDir::toNativeSeparators(fileName_));
    const QStringList& asRead = state_ == DataSetState::Edit ? d_->valuesBeforeEdit : buffer_;
    writeChecked(what, rowid, asRead, [&] {
        sqlite::Statement statement(
            d_->connection, QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(d_->quotedTable));
        statement.bind(1, rowid);
        statement.step();
    });
    d_->unsortedIndexColumn.clear();
    if (d_->activeFilter) {
        d_->filteredRows.erase(static_cast<size_t>(current_));
    }
    d_->removeFrom(d_->all, rowid, key);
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
    d_->loadAll();
    const long long position = d_->view().scanFor(wasRowid);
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
    return d_->readRow(d_->view().at(static_cast<size_t>(viewRow))).value(fieldIndex);
}

// --- internals ---------------------------------------------------------------------------------

void Table::loadCurrent() {
    buffer_ =
        current_ >= 0 ? d_->readRow(d_->view().at(static_cast<size_t>(current_))) : QStringList();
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
