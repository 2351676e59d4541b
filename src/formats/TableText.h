#pragma once

#include "formats/Columns.h"
#include "formats/Film.h"
#include "formats/TextEncoding.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <array>
#include <memory>
#include <optional>
#include <vector>

// Comma- and tab-separated text (RFC 4180 quoting for both): reading films from it and writing
// them to it.

struct TableTextOptions {
    char delimiter = ','; // 0: found from the header line (',', ';' or tab)
    Encoding encoding = Encoding::Detect;
    std::optional<std::vector<Role>> columns; // mapped by hand; otherwise from the header row
    bool headerRow = true; // with hand-mapped columns: whether a header row comes first
};

// One row of raw fields as the file holds them, with where each begins.
struct RawRow {
    std::vector<QByteArray> fields;
    std::vector<SourcePlace> places;
    SourcePlace place; // where the row begins
    QString problem;   // a broken quote: the rest of the row is not taken
    SourcePlace problemPlace;
};

// Splits a byte stream into rows, reading it in blocks, so that a file of any size takes only a
// block's memory. Quotes, delimiters and line breaks are ASCII, the same in UTF-8 and
// Windows-1251, so the split is done on bytes and each field is decoded afterwards.
class RowSplitter {
public:
    RowSplitter(QIODevice& input, QString fileName, char delimiter, bool utf8Columns);
    // False at the end of the input. Empty lines are passed over.
    bool next(RawRow& row);
    std::int64_t bytesRead() const { return consumed_; }

private:
    int peek() {
        return position_ < buffer_.size() ? static_cast<unsigned char>(buffer_.at(position_))
                                          : refill();
    }
    int refill();
    int take();
    // Appends to `field` the bytes up to the next of the stop bytes (or the input's end), and
    // counts their columns and line feeds; the stop byte itself is left unread.
    using StopBytes = std::array<bool, 256>;
    void takeUntil(QByteArray& field, const StopBytes& stops);
    SourcePlace here() const;
    void skipRestOfLine();

    QIODevice& input_;
    QString fileName_;
    char delimiter_;
    bool utf8Columns_;        // columns count characters, not bytes
    StopBytes plainStops_{};  // what ends an unquoted field (a NUL byte too: taken as text)
    StopBytes quotedStops_{}; // what a quoted field's scan stops at
    QByteArray buffer_;
    qsizetype position_ = 0;
    std::int64_t consumed_ = 0;
    std::int64_t line_ = 1;
    std::int64_t column_ = 1;
};

// Films from a CSV or TSV file. Throws platform::Error when the file cannot be read or its header
// maps no title.
class TableTextSource : public FilmSource {
public:
    // `path` is read; `name` is how messages call it.
    TableTextSource(const QString& path, const QString& name, const TableTextOptions& options);
    ~TableTextSource() override;
    bool next(FilmEntry& entry) override;
    std::int64_t done() const override;
    std::int64_t total() const override;
    Encoding encoding() const { return encoding_; }

private:
    QFile file_;
    std::unique_ptr<RowSplitter> splitter_;
    Encoding encoding_ = Encoding::Utf8;
    std::vector<Role> roles_;
    QStringList headerNames_; // the header row as written, naming the extra columns
    std::int64_t size_ = 0;
};

// The delimiter most used outside quotes in a header line: ',' ';' or tab (',' when none).
char guessDelimiter(const QByteArray& firstLine);

// Writes films as CSV or TSV: a header row of the roles' English names, then one row per film;
// a field is quoted when it holds the delimiter, a quote or a line break. Rows end in CR LF.
// With a byte order mark first when `byteOrderMark` (spreadsheet programs then read UTF-8).
class TableTextWriter : public FilmWriter {
public:
    TableTextWriter(QIODevice& output, char delimiter, bool byteOrderMark);
    void begin() override;
    void write(const QByteArrayList& utf8Values) override;
    void end() override {}

private:
    void writeField(const QByteArray& utf8);
    void put(const QByteArray& bytes);
    QIODevice& output_;
    char delimiter_;
    bool byteOrderMark_;
    QByteArray line_;
};
