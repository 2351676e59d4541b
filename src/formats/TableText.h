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
    bool firstGenre = false; // the genre is read with a looser bound (see mostCharacters)
    std::optional<std::vector<Role>> columns; // mapped by hand; otherwise from the header row
    bool headerRow = true; // with hand-mapped columns: whether a header row comes first
    // Cells as they are: no neutralising apostrophe taken away (SpreadsheetCells.h).
    bool rawCells = false;
};

// One row of raw fields as the file holds them (in UTF-8), with where each begins. Only the
// columns the splitter is told to keep are there, each cut after its bound; `lengths` gives
// each one's whole length in characters (UTF-16 code units).
struct RawRow {
    std::vector<QByteArray> fields;
    std::vector<std::int64_t> lengths;
    std::vector<SourcePlace> places;
    SourcePlace place; // where the row begins
    QString problem;   // a broken quote, too many columns: the rest of the row is not taken
    SourcePlace problemPlace;
    char32_t control = 0; // the first control character in the row, when `controlPlace` is set
    SourcePlace controlPlace;
};

// Splits UTF-8 text into rows, reading it in blocks and keeping of each field no more than its
// column's bound, so that a file of any size and a field of any length take only a block's
// memory and the bounds'. Quotes, delimiters and line breaks are ASCII, so the split is done on
// bytes.
class RowSplitter {
public:
    RowSplitter(QIODevice& input, QString fileName, char delimiter);
    // The most characters kept of each column; columns past the last are not kept. Until this is
    // called (for a header row) every column is kept up to kMostNameCharacters, and a row of more
    // than kMostColumns columns is a problem.
    void keepColumns(std::vector<std::int64_t> mostCharacters);
    // False at the end of the input. Empty lines are passed over.
    bool next(RawRow& row);

private:
    struct Field;
    int peek() {
        return position_ < buffer_.size() ? static_cast<unsigned char>(buffer_.at(position_))
                                          : refill();
    }
    int refill();
    int take();
    // Appends to `field` the bytes up to the next of the stop bytes (or the input's end), and
    // counts their columns and line feeds; the stop byte itself is left unread.
    using StopBytes = std::array<bool, 256>;
    void takeUntil(Field& field, const StopBytes& stops);
    // Takes a control character (or the lead byte of one of U+0080-U+009F) into the field and
    // notes the first in the row; false when the next byte is none.
    bool takeControl(Field& field, RawRow& row);
    SourcePlace here() const;
    void skipRestOfLine();

    QIODevice& input_;
    QString fileName_;
    char delimiter_;
    std::optional<std::vector<std::int64_t>> kept_;
    StopBytes plainStops_{};  // what ends an unquoted field, and control characters
    StopBytes quotedStops_{}; // what a quoted field's scan stops at
    QByteArray buffer_;
    qsizetype position_ = 0;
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
    void readHeader(const QString& name, bool mapColumns);
    QFile file_;
    std::unique_ptr<Utf8Text> text_;
    RawRow row_; // reused: its vectors keep their room from row to row
    std::unique_ptr<RowSplitter> splitter_;
    Encoding encoding_ = Encoding::Utf8;
    bool firstGenre_ = false;
    std::vector<Role> roles_;
    QStringList headerNames_; // the header row as written, naming the extra columns
    std::int64_t size_ = 0;
    bool rawCells_ = false;
};

// The delimiter most used outside quotes in a header line: ',' ';' or tab (',' when none).
char guessDelimiter(const QByteArray& firstLine);

// Writes films as CSV or TSV: a header row of the roles' English names, then one row per film;
// a field is quoted when it holds the delimiter, a quote or a line break. Rows end in CR LF.
// With a byte order mark first when `byteOrderMark` (spreadsheet programs then read UTF-8). A
// cell a spreadsheet would take for a formula is neutralised (SpreadsheetCells.h) unless
// `rawCells`.
class TableTextWriter : public FilmWriter {
public:
    TableTextWriter(QIODevice& output, char delimiter, bool byteOrderMark, bool rawCells = false);
    void begin() override;
    void write(const QByteArrayList& utf8Values) override;
    void end() override {}

private:
    void writeField(const QByteArray& utf8);
    void put(const QByteArray& bytes);
    QIODevice& output_;
    char delimiter_;
    bool byteOrderMark_;
    bool rawCells_;
    QByteArray line_;
};
