/*
 * Reads and writes delimited text tables. RowSplitter scans decoded UTF-8 in 1 MiB blocks into
 * rows, keeping each field's bytes only up to a bound while counting its whole length in UTF-16
 * units, and records quoting problems and the first refused control character in the row rather
 * than throwing. TableTextSource settles encoding and delimiter, maps header names to roles, then
 * gives the splitter per-column bounds before turning rows into films or refused entries.
 * TableTextWriter neutralises formula-like cells and quotes where needed.
 */
#include "formats/TableText.h"

#include "formats/SpreadsheetCells.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

namespace {

constexpr qint64 kBlockSize = 1 << 20;
constexpr qint64 kHeadSize = 1 << 16;

bool isContinuationByte(int byte) {
    return (byte & 0xC0) == 0x80;
}

// The lead byte of U+0080-U+00BF in UTF-8: among them the control characters U+0080-U+009F.
constexpr int kLatinOneLead = 0xC2;

} // namespace

// A field as far as it is kept, and its whole length.
struct RowSplitter::Field {
    QByteArray bytes;
    qsizetype keep = 0; // bytes kept at most
    // Counted in full, even past keep.
    std::int64_t length = 0;

    void add(const char* data, qsizetype size, std::int64_t characters) {
        // Stores only what still fits under keep; with keep 0 nothing is stored while length still
        // grows.
        const qsizetype room = std::min(size, keep - bytes.size());
        if (room > 0) {
            bytes.append(data, room);
        }
        length += characters;
    }
    void add(int byte) {
        const char ch = static_cast<char>(byte);
        // A lead byte counts one, and a lead of 0xF0 or more, which starts a four-byte character,
        // counts two, as QString sizes such characters; continuation bytes count none.
        add(&ch, 1, !isContinuationByte(byte) + (byte >= 0xF0));
    }
};

// ---------------------------------------------------------------------------------------------

RowSplitter::RowSplitter(QIODevice& input, QString fileName, char delimiter)
    : input_(input), fileName_(std::move(fileName)), delimiter_(delimiter) {
    // Outside quotes a field ends at the delimiter or a line break, and a quote there is stopped
    // at so it can be caught as an error.
    for (const char stop : {delimiter, '"', '\r', '\n'}) {
        plainStops_[static_cast<unsigned char>(stop)] = true;
    }
    // Inside quotes a line feed passes through takeUntil, which counts the line, while a carriage
    // return stops so take() can count a lone CR or a CR LF once.
    quotedStops_[static_cast<unsigned char>('"')] = true;
    quotedStops_[static_cast<unsigned char>('\r')] = true;
    // Refused ASCII controls and 0xC2, the lead of C1 controls, stop both scans for takeControl;
    // the delimiter is left out, so a tab delimiter is not taken for a control.
    for (int byte = 0; byte < 0x100; ++byte) {
        const bool control =
            byte < 0x80 && byte != delimiter && isRefusedControl(static_cast<char32_t>(byte));
        if (control || byte == kLatinOneLead) {
            plainStops_[byte] = true;
            quotedStops_[byte] = true;
        }
    }
}

void RowSplitter::keepColumns(std::vector<std::int64_t> mostCharacters) {
    // Afterwards each column keeps its own bound, columns past the list are not stored, and the
    // column-count limit no longer applies.
    kept_ = std::move(mostCharacters);
}

int RowSplitter::refill() {
    // One block's memory, reused: a new block for each read would be mapped and faulted in anew.
    buffer_.resize(kBlockSize);
    const qint64 got = input_.read(buffer_.data(), kBlockSize);
    // A read error gives a negative count and is handled like end of input.
    buffer_.resize(got > 0 ? got : 0);
    position_ = 0;
    return buffer_.isEmpty() ? -1 : static_cast<unsigned char>(buffer_.at(0));
}

void RowSplitter::takeUntil(Field& field, const StopBytes& stops) {
    // Scans the block in place up to a stop byte and appends the run in one add; peek() refills
    // only when the block runs out, so a run may span blocks. The stop byte is left unread.
    while (peek() >= 0) {
        const char* data = buffer_.constData();
        const qsizetype end = buffer_.size();
        const qsizetype start = position_;
        qsizetype i = start;
        std::int64_t characters = 0;
        for (; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            if (stops[byte]) {
                break;
            }
            if (byte == '\n') {
                ++line_;
                column_ = 1;
                ++characters;
                continue;
            }
            const bool lead = !isContinuationByte(byte);
            column_ += lead;
            characters += lead + (byte >= 0xF0);
        }
        field.add(data + start, i - start, characters);
        position_ = i;
        if (i < end) {
            return;
        }
    }
}

// True means a byte was taken into the field and scanning goes on. Only a row's first control is
// recorded; a zero line in controlPlace, as next() resets it, marks none yet.
bool RowSplitter::takeControl(Field& field, RawRow& row) {
    const int byte = peek();
    const bool plainControl =
        byte >= 0 && byte < 0x80 && isRefusedControl(static_cast<char32_t>(byte));
    if ((!plainControl && byte != kLatinOneLead) || byte == delimiter_) {
        return false;
    }
    const SourcePlace place = here();
    field.add(take());
    char32_t control = static_cast<char32_t>(byte);
    if (byte == kLatinOneLead) {
        const int next = peek();
        // C2 xx encodes U+00xx, so C2 85 records U+0085, while C2 A2 is an ordinary character
        // whose second byte takeUntil then takes; end of input (-1) is passed over too.
        if (next < 0x80 || next > 0x9F) {
            return true;
        }
        control = static_cast<char32_t>(next);
    }
    if (row.controlPlace.line == 0) {
        row.control = control;
        row.controlPlace = place;
    }
    return true;
}

int RowSplitter::take() {
    const int byte = peek();
    if (byte < 0) {
        return byte;
    }
    ++position_;
    // In CR LF the CR moves nothing and the LF counts the break, so a pair counts once and a lone
    // CR also ends a line.
    if (byte == '\n' || (byte == '\r' && peek() != '\n')) {
        ++line_;
        column_ = 1;
    } else if (byte != '\r' && !isContinuationByte(byte)) {
        ++column_;
    }
    return byte;
}

SourcePlace RowSplitter::here() const {
    return SourcePlace{fileName_, line_, column_};
}

void RowSplitter::skipRestOfLine() {
    for (int byte = peek(); byte >= 0 && byte != '\r' && byte != '\n'; byte = peek()) {
        take();
    }
    if (take() == '\r' && peek() == '\n') {
        take();
    }
}

bool RowSplitter::next(RawRow& row) {
    row.fields.clear();
    row.lengths.clear();
    row.places.clear();
    row.problem.clear();
    row.controlPlace = SourcePlace();
    for (int byte = peek(); byte == '\r' || byte == '\n'; byte = peek()) {
        take();
    }
    if (peek() < 0) {
        return false;
    }
    row.place = here();
    // A problem row still returns true so the caller can report it and go on from the next line;
    // nothing is skipped once input has ended.
    const auto fail = [&](const QString& problem, const SourcePlace& place, bool restOfLine) {
        row.problem = problem;
        row.problemPlace = place;
        if (restOfLine) {
            skipRestOfLine();
        }
        return true;
    };
    for (std::size_t column = 0;; ++column) {
        const SourcePlace start = here();
        if (!kept_ && static_cast<std::int64_t>(column) >= kMostColumns) {
            return fail(msg::text<msg::Id::MoreThanColumns>(kMostColumns), start, true);
        }
        const std::int64_t most = !kept_                   ? kMostNameCharacters
                                  : column < kept_->size() ? (*kept_)[column]
                                                           : 0;
        // Enough bytes for one character past the bound, however it is written in UTF-8.
        Field field;
        // A bound of 100 keeps up to 304 bytes; a bound of 0 keeps none yet still measures the
        // field.
        field.keep = static_cast<qsizetype>(most > 0 ? 3 * (most + 1) + 1 : 0);
        if (peek() == '"') {
            take();
            for (;;) {
                takeUntil(field, quotedStops_);
                if (takeControl(field, row)) {
                    continue;
                }
                // Here the byte is a quote, a carriage return or the end of input; a carriage
                // return is kept in the value.
                const int byte = take();
                if (byte < 0) {
                    return fail(msg::text<msg::Id::TheQuoteThatOpensThis>(), start, false);
                }
                // A doubled quote stands for one quote in the value; a single one closes the
                // field.
                if (byte == '"') {
                    if (peek() != '"') {
                        break;
                    }
                    take();
                }
                field.add(byte);
            }
            const int after = peek();
            if (after >= 0 && after != delimiter_ && after != '\r' && after != '\n') {
                // A quote closed on a later line was most likely left open where it began.
                if (here().line != start.line) {
                    return fail(msg::text<msg::Id::TheQuoteThatOpensThis2>(here().text()), start,
                                true);
                }
                return fail(msg::text<msg::Id::TextFollowsTheClosingQuote>(), here(), true);
            }
        } else {
            for (takeUntil(field, plainStops_); takeControl(field, row);
                 takeUntil(field, plainStops_)) {
            }
            if (peek() == '"') {
                // A quote inside an unquoted field, as in ab"c, is refused.
                return fail(msg::text<msg::Id::AQuoteInsideAField>(), here(), true);
            }
        }
        // Columns past the kept ones are scanned to find the row's end but not stored.
        if (!kept_ || column < kept_->size()) {
            row.fields.push_back(std::move(field.bytes));
            row.lengths.push_back(field.length);
            row.places.push_back(start);
        }
        if (peek() == delimiter_) {
            take();
            continue;
        }
        if (take() == '\r' && peek() == '\n') {
            take();
        }
        return true;
    }
}

// ---------------------------------------------------------------------------------------------

char guessDelimiter(const QByteArray& firstLine) {
    // Counts only outside double quotes: tabs win when more than commas and at least as many as
    // semicolons, then semicolons when more than commas, else a comma. So a;b,c;d gives ';' and an
    // empty line gives ','.
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const char ch : firstLine) {
        if (ch == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            commas += ch == ',';
            semicolons += ch == ';';
            tabs += ch == '\t';
        }
    }
    if (tabs > commas && tabs >= semicolons) {
        return '\t';
    }
    return semicolons > commas ? ';' : ',';
}

TableTextSource::TableTextSource(const QString& path, const QString& name,
                                 const TableTextOptions& options)
    : file_(path), firstGenre_(options.firstGenre) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw platform::Error(msg::text<msg::Id::CannotRead>(name, file_.errorString()));
    }
    size_ = file_.size();
    rawCells_ = options.rawCells;
    // The encoding is settled and the byte order mark skipped before any text is decoded.
    const EncodingVerdict verdict = decideEncoding(file_, options.encoding);
    if (!verdict.encoding) {
        throw platform::Error(refusedEncodingMessage(name, verdict));
    }
    encoding_ = *verdict.encoding;
    file_.seek(verdict.byteOrderMark);
    text_ = std::make_unique<Utf8Text>(file_, encoding_);
    char delimiter = options.delimiter;
    if (delimiter == 0) {
        const QByteArray head = text_->head(kHeadSize);
        // With no line feed in the head, indexOf gives -1 and left(-1) keeps the whole head.
        delimiter = guessDelimiter(head.left(head.indexOf('\n')));
    }
    splitter_ = std::make_unique<RowSplitter>(*text_, name, delimiter);
    // Given columns together with a header row have that row checked but not mapped.
    const bool headerRow = !options.columns || options.headerRow;
    if (options.columns) {
        roles_ = *options.columns;
    }
    if (headerRow) {
        readHeader(name, !options.columns);
    }
    // Set only after the header, whose cells were held to the name bound instead.
    std::vector<std::int64_t> bounds;
    for (const Role role : roles_) {
        bounds.push_back(mostCharacters(role, firstGenre_));
    }
    splitter_->keepColumns(std::move(bounds));
}

void TableTextSource::readHeader(const QString& name, bool mapColumns) {
    RawRow header;
    if (!splitter_->next(header)) {
        throw platform::Error(msg::text<msg::Id::TheFileIsEmpty>(name));
    }
    // A header with a problem or a control character refuses the whole file, not one entry.
    if (!header.problem.isEmpty()) {
        throw platform::Error(
            QStringLiteral("%1: %2").arg(header.problemPlace.text(), header.problem));
    }
    if (header.controlPlace.line > 0) {
        throw platform::Error(QStringLiteral("%1: %2").arg(
            header.controlPlace.text(), controlCharacterProblem(header.control)));
    }
    if (!mapColumns) {
        return;
    }
    // Each name is held to its own bound and all names together to the extras total; the first
    // name past either is reported at its own place.
    std::int64_t characters = 0;
    for (size_t i = 0; i < header.fields.size(); ++i) {
        characters += header.lengths[i];
        if (header.lengths[i] > kMostNameCharacters || characters > kMostExtraTotalCharacters) {
            throw platform::Error(QStringLiteral("%1: %2").arg(
                header.places[i].text(), msg::text<msg::Id::AColumnNameLongerThan>(
                                             kMostNameCharacters, kMostExtraTotalCharacters)));
        }
        headerNames_ << QString::fromUtf8(header.fields[i]).trimmed();
    }
    try {
        roles_ = rolesFromHeader(headerNames_);
    } catch (const platform::Error& error) {
        throw platform::Error(QStringLiteral("%1: %2").arg(header.place.text(), error.message()));
    }
}

TableTextSource::~TableTextSource() = default;

bool TableTextSource::next(FilmEntry& entry) {
    RawRow& row = row_;
    if (!splitter_->next(row)) {
        return false;
    }
    entry.film = Film();
    entry.place = row.place;
    entry.problem.clear();
    // A refused entry has an empty film and the problem's place; true is still returned so reading
    // goes on.
    const auto refuse = [&](const SourcePlace& place, const QString& problem) {
        entry.place = place;
        entry.problem = problem;
        entry.film = Film();
        return true;
    };
    if (!row.problem.isEmpty()) {
        return refuse(row.problemPlace, row.problem);
    }
    if (row.controlPlace.line > 0) {
        return refuse(row.controlPlace, controlCharacterProblem(row.control));
    }
    std::int64_t extraCharacters = 0;
    // Cells past the known roles are dropped; a short row leaves the remaining fields as a fresh
    // Film has them.
    for (size_t i = 0; i < row.fields.size() && i < roles_.size(); ++i) {
        const Role role = roles_[i];
        if (role == Role::Ignored || (role == Role::Extra && row.fields[i].isEmpty())) {
            continue;
        }
        const QString name = headerNames_.value(static_cast<qsizetype>(i));
        QString text = QString::fromUtf8(row.fields[i]);
        std::int64_t length = row.lengths[i];
        if (!rawCells_) {
            // The quote our export puts before a formula-like cell is not part of the value, so a
            // full-width title written that way still fits its field on the way back.
            const QString restored = restoredCell(text);
            // Only the removed apostrophe is subtracted: '=x, length 3, becomes =x, length 2.
            length -= text.size() - restored.size();
            text = restored;
        }
        // Checked on the full counted length, which can exceed what was kept.
        if (length > mostCharacters(role, firstGenre_)) {
            return refuse(row.places[i], tooLongProblem(role, length, firstGenre_, name,
                                                        row.fields[i].contains(';')));
        }
        if (role == Role::Extra) {
            const QString value = text.trimmed();
            if (!value.isEmpty()) {
                // All extras of a row share one bound on names plus trimmed values.
                extraCharacters += name.size() + value.size();
                if (extraCharacters > kMostExtraTotalCharacters) {
                    return refuse(row.places[i], tooManyExtrasProblem());
                }
                entry.film.extras.push_back({name, value});
            }
            continue;
        }
        valueOf(entry.film, role) = std::move(text);
    }
    return true;
}

std::int64_t TableTextSource::done() const {
    // Bytes read from the file so far, against the size taken at opening.
    return file_.pos();
}

std::int64_t TableTextSource::total() const {
    return size_;
}

// ---------------------------------------------------------------------------------------------

TableTextWriter::TableTextWriter(QIODevice& output, char delimiter, bool byteOrderMark,
                                 bool rawCells)
    : output_(output), delimiter_(delimiter), byteOrderMark_(byteOrderMark), rawCells_(rawCells) {}

void TableTextWriter::put(const QByteArray& bytes) {
    // A short write fails with the device's error text.
    if (output_.write(bytes) != bytes.size()) {
        throw platform::Error(output_.errorString());
    }
}

void TableTextWriter::writeField(const QByteArray& value) {
    // A neutralised value is always quoted, so =1+1 is written "'=1+1".
    const bool neutralise = !rawCells_ && needsNeutralising(value);
    const QByteArray& utf8 = neutralise ? neutralised(value) : value;
    const bool quote = neutralise || utf8.contains(delimiter_) || utf8.contains('"') ||
                       utf8.contains('\r') || utf8.contains('\n');
    if (!quote) {
        line_ += utf8;
        return;
    }
    line_ += '"';
    // Quotes are doubled: a"b is written "a""b".
    if (utf8.contains('"')) {
        for (const char ch : utf8) {
            if (ch == '"') {
                line_ += '"';
            }
            line_ += ch;
        }
    } else {
        line_ += utf8;
    }
    line_ += '"';
}

void TableTextWriter::begin() {
    if (byteOrderMark_) {
        put(kUtf8Bom);
    }
    QByteArrayList names;
    for (const Role role : exportedRoles()) {
        names << roleName(role).toUtf8();
    }
    write(names);
}

void TableTextWriter::write(const QByteArrayList& utf8Values) {
    // Rows end in CR LF whatever the delimiter, and each goes out in one write.
    line_.clear();
    bool first = true;
    for (const QByteArray& value : utf8Values) {
        if (!first) {
            line_ += delimiter_;
        }
        first = false;
        writeField(value);
    }
    line_ += "\r\n";
    put(line_);
}
