#include "formats/TableText.h"

#include "messages/Language.h"
#include "platform/core/Error.h"

namespace {

constexpr qint64 kBlockSize = 1 << 20;
constexpr qint64 kHeadSize = 1 << 16;

bool isContinuationByte(int byte) {
    return (byte & 0xC0) == 0x80;
}

QString encodingProblem(Encoding encoding) {
    return encoding == Encoding::Windows1251
               ? language::pick(QStringLiteral("the text is not valid Windows-1251 (byte 0x98)"),
                                QStringLiteral("текст не в кодировке Windows-1251 (байт 0x98)"))
               : language::pick(QStringLiteral("the text is not valid UTF-8 (give --encoding "
                                               "windows-1251 for a Windows-1251 file)"),
                                QStringLiteral("текст не в кодировке UTF-8 (для файла в "
                                               "Windows-1251 укажите --encoding windows-1251)"));
}

} // namespace

// ---------------------------------------------------------------------------------------------

RowSplitter::RowSplitter(QIODevice& input, QString fileName, char delimiter, bool utf8Columns)
    : input_(input), fileName_(std::move(fileName)), delimiter_(delimiter),
      utf8Columns_(utf8Columns) {
    for (const char stop : {delimiter, '"', '\r', '\n', '\0'}) {
        plainStops_[static_cast<unsigned char>(stop)] = true;
    }
    quotedStops_[static_cast<unsigned char>('"')] = true;
    quotedStops_[static_cast<unsigned char>('\r')] = true;
}

int RowSplitter::refill() {
    // One block's memory, reused: a new block for each read would be mapped and faulted in anew.
    buffer_.resize(kBlockSize);
    const qint64 got = input_.read(buffer_.data(), kBlockSize);
    buffer_.resize(got > 0 ? got : 0);
    position_ = 0;
    return buffer_.isEmpty() ? -1 : static_cast<unsigned char>(buffer_.at(0));
}

void RowSplitter::takeUntil(QByteArray& field, const StopBytes& stops) {
    while (peek() >= 0) {
        const char* data = buffer_.constData();
        const qsizetype end = buffer_.size();
        const qsizetype start = position_;
        qsizetype i = start;
        for (; i < end && !stops[static_cast<unsigned char>(data[i])]; ++i) {
            if (data[i] == '\n') {
                ++line_;
                column_ = 1;
            } else if (!(utf8Columns_ && isContinuationByte(static_cast<unsigned char>(data[i])))) {
                ++column_;
            }
        }
        field.append(data + start, i - start);
        consumed_ += i - start;
        position_ = i;
        if (i < end) {
            return;
        }
    }
}

int RowSplitter::take() {
    const int byte = peek();
    if (byte < 0) {
        return byte;
    }
    ++position_;
    ++consumed_;
    if (byte == '\n' || (byte == '\r' && peek() != '\n')) {
        ++line_;
        column_ = 1;
    } else if (byte != '\r' && !(utf8Columns_ && isContinuationByte(byte))) {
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
    row.places.clear();
    row.problem.clear();
    for (int byte = peek(); byte == '\r' || byte == '\n'; byte = peek()) {
        take();
    }
    if (peek() < 0) {
        return false;
    }
    row.place = here();
    const auto fail = [&](const QString& problem, const SourcePlace& place, bool restOfLine) {
        row.problem = problem;
        row.problemPlace = place;
        if (restOfLine) {
            skipRestOfLine();
        }
        return true;
    };
    for (;;) {
        const SourcePlace start = here();
        QByteArray field;
        if (peek() == '"') {
            take();
            for (;;) {
                takeUntil(field, quotedStops_);
                const int byte = take();
                if (byte < 0) {
                    return fail(
                        language::pick(QStringLiteral("the quote that opens this field is never "
                                                      "closed"),
                                       QStringLiteral("кавычка, открывающая это поле, не закрыта")),
                        start, false);
                }
                if (byte == '"') {
                    if (peek() != '"') {
                        break;
                    }
                    take();
                }
                field.append(static_cast<char>(byte));
            }
            const int after = peek();
            if (after >= 0 && after != delimiter_ && after != '\r' && after != '\n') {
                // A quote closed on a later line was most likely left open where it began.
                if (here().line != start.line) {
                    return fail(language::pick(QStringLiteral("the quote that opens this field "
                                                              "closes only at %1, where text "
                                                              "follows it: is a quote missing?"),
                                               QStringLiteral("кавычка, открывающая это поле, "
                                                              "закрывается только в %1, и за "
                                                              "ней следует текст: не пропущена "
                                                              "ли кавычка?"))
                                    .arg(here().text()),
                                start, true);
                }
                return fail(
                    language::pick(QStringLiteral("text follows the closing quote of a field"),
                                   QStringLiteral("за закрывающей кавычкой поля следует текст")),
                    here(), true);
            }
        } else {
            for (takeUntil(field, plainStops_); peek() == 0; takeUntil(field, plainStops_)) {
                field.append(static_cast<char>(take()));
            }
            if (peek() == '"') {
                return fail(language::pick(QStringLiteral("a quote inside a field that does "
                                                          "not start with one (such a field "
                                                          "must be quoted whole)"),
                                           QStringLiteral("кавычка внутри поля, которое не "
                                                          "начинается с кавычки (такое поле "
                                                          "берут в кавычки целиком)")),
                            here(), true);
            }
        }
        row.fields.push_back(field);
        row.places.push_back(start);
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
    : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw platform::Error(language::pick(QStringLiteral("Cannot read \"%1\": %2"),
                                             QStringLiteral("Не удаётся прочитать «%1»: %2"))
                                  .arg(name, file_.errorString()));
    }
    size_ = file_.size();
    encoding_ = options.encoding;
    if (encoding_ == Encoding::Detect) {
        const EncodingVerdict verdict = decideEncoding(file_);
        if (!verdict.encoding) {
            throw platform::Error(undecidedEncodingMessage(name, verdict));
        }
        encoding_ = *verdict.encoding;
    }
    const QByteArray head = file_.peek(kHeadSize);
    if (encoding_ == Encoding::Utf8) {
        skipByteOrderMark(file_);
    }
    char delimiter = options.delimiter;
    if (delimiter == 0) {
        delimiter = guessDelimiter(head.left(head.indexOf('\n')));
    }
    splitter_ = std::make_unique<RowSplitter>(file_, name, delimiter, encoding_ == Encoding::Utf8);
    const bool headerRow = !options.columns || options.headerRow;
    if (options.columns) {
        roles_ = *options.columns;
    }
    if (!headerRow) {
        return;
    }
    RawRow header;
    if (!splitter_->next(header)) {
        throw platform::Error(
            language::pick(QStringLiteral("%1: the file is empty"), QStringLiteral("%1: файл пуст"))
                .arg(name));
    }
    if (!header.problem.isEmpty()) {
        throw platform::Error(
            QStringLiteral("%1: %2").arg(header.problemPlace.text(), header.problem));
    }
    if (options.columns) {
        return;
    }
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::optional<QString> text = decodeText(header.fields[i], encoding_);
        if (!text) {
            throw platform::Error(
                QStringLiteral("%1: %2").arg(header.places[i].text(), encodingProblem(encoding_)));
        }
        headerNames_ << text->trimmed();
    }
    try {
        roles_ = rolesFromHeader(headerNames_);
    } catch (const platform::Error& error) {
        throw platform::Error(QStringLiteral("%1: %2").arg(header.place.text(), error.message()));
    }
}

TableTextSource::~TableTextSource() = default;

bool TableTextSource::next(FilmEntry& entry) {
    RawRow row;
    if (!splitter_->next(row)) {
        return false;
    }
    entry.film = Film();
    entry.place = row.place;
    entry.problem.clear();
    if (!row.problem.isEmpty()) {
        entry.place = row.problemPlace;
        entry.problem = row.problem;
        return true;
    }
    for (size_t i = 0; i < row.fields.size() && i < roles_.size(); ++i) {
        if (roles_[i] == Role::Ignored || (roles_[i] == Role::Extra && row.fields[i].isEmpty())) {
            continue;
        }
        std::optional<QString> text = decodeText(row.fields[i], encoding_);
        if (!text) {
            entry.place = row.places[i];
            entry.problem = encodingProblem(encoding_);
            return true;
        }
        if (roles_[i] == Role::Extra) {
            const QString value = text->trimmed();
            if (!value.isEmpty()) {
                entry.film.extras.push_back({headerNames_.value(static_cast<qsizetype>(i)), value});
            }
            continue;
        }
        valueOf(entry.film, roles_[i]) = std::move(*text);
    }
    return true;
}

std::int64_t TableTextSource::done() const {
    return splitter_->bytesRead();
}

std::int64_t TableTextSource::total() const {
    return size_;
}

// ---------------------------------------------------------------------------------------------

TableTextWriter::TableTextWriter(QIODevice& output, char delimiter, bool byteOrderMark)
    : output_(output), delimiter_(delimiter), byteOrderMark_(byteOrderMark) {}

void TableTextWriter::put(const QByteArray& bytes) {
    if (output_.write(bytes) != bytes.size()) {
        throw platform::Error(output_.errorString());
    }
}

void TableTextWriter::writeField(const QByteArray& utf8) {
    const bool quote = utf8.contains(delimiter_) || utf8.contains('"') || utf8.contains('\r') ||
                       utf8.contains('\n');
    if (!quote) {
        line_ += utf8;
        return;
    }
    line_ += '"';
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
