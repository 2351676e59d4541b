/*
 * Reads and writes the catalogue's JSON form. The JsonSource constructor opens the file and skips
 * a UTF-8 byte order mark. It then walks the outer object with the pull parser up to the opening
 * bracket of the "films" array, or takes a bare array. Each next() call parses one film, and the
 * call that meets the closing bracket checks the rest of the document. JsonWriter needs begin(),
 * one write() per film and end(), in that order, and puts one film on each line.
 */
#include "cli/JsonFormat.h"

#include "cli/Columns.h"
#include "cli/Formats.h"
#include "cli/Language.h"
#include "cli/TextEncoding.h"
#include "platform/core/Error.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace {

// Only this key's array is read as the films; every other member of the outer object is passed
// over.
const QByteArray kFilmsKey = QByteArrayLiteral("films");
// Bytes asked of the device per refill: 1 MiB.
constexpr qint64 kBlockSize = 1 << 20;

QString notJson(const QString& reason) {
    return language::pick(QStringLiteral("not valid JSON: %1"), QStringLiteral("это не JSON: %1"))
        .arg(reason);
}

// Encodes one code point in 1 to 4 bytes, chosen by range; for example U+00E9 gives 0xC3 (0xC0|3)
// and 0xA9 (0x80|0x29). The values escape() passes are at most U+10FFFF, and lone surrogates have
// already become U+FFFD.
void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

// A pull parser over a byte stream read in blocks, keeping the line and column (in characters)
// of the next byte.
class JsonSource::Parser {
public:
    // The device is held by reference and must outlive the parser; the name labels places in error
    // messages.
    Parser(QIODevice& input, QString name) : input_(input), name_(std::move(name)) {}

    // The place of the next unread byte; lines and columns both start at 1.
    SourcePlace here() const { return {name_, line_, column_}; }
    // Bytes taken so far, counted from where the device stood when the parser was made, which is
    // after any byte order mark.
    std::int64_t consumed() const { return consumed_; }

    // The next byte as 0–255 without taking it, or -1 at the end of input; a new block is read
    // only when the current one is used up.
    int peek() {
        return position_ < buffer_.size() ? static_cast<unsigned char>(buffer_.at(position_))
                                          : refill();
    }
    // A newline starts the next line at column 1, and UTF-8 continuation bytes (10xxxxxx) do not
    // move the column, so a two-byte Cyrillic letter counts as one column. At the end of input it
    // returns -1 and moves nothing.
    int take() {
        const int byte = peek();
        if (byte < 0) {
            return byte;
        }
        ++position_;
        ++consumed_;
        if (byte == '\n') {
            ++line_;
            column_ = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column_;
        }
        return byte;
    }
    // The next byte that is not white space, unread.
    int next() {
        // Only space, tab, newline and carriage return count as white space, the four JSON allows.
        for (int byte = peek();; byte = peek()) {
            if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') {
                return byte;
            }
            take();
        }
    }
    // Skips white space, then takes the wanted character, or throws naming what was wanted.
    void expect(char wanted, const QString& what) {
        if (next() != wanted) {
            failExpected(what);
        }
        take();
    }
    // Every parse error passes through here, so each message starts with the place of the next
    // unread byte.
    [[noreturn]] void fail(const QString& reason) const {
        throw platform::Error(QStringLiteral("%1: %2").arg(here().text(), notJson(reason)));
    }
    [[noreturn]] void failExpected(const QString& wanted) const {
        fail(language::pick(QStringLiteral("%1 expected"), QStringLiteral("ожидалось %1"))
                 .arg(wanted));
    }
    // Either of two characters expected: "\",\" or \"]\" expected".
    [[noreturn]] void failExpected(char first, char second) const {
        failExpected(
            language::pick(QStringLiteral("\"%1\" or \"%2\""), QStringLiteral("«%1» или «%2»"))
                .arg(QString(QLatin1Char(first)), QString(QLatin1Char(second))));
    }

    // A string, the opening quote next; its text in UTF-8.
    QByteArray string() {
        // The caller has checked that the next byte is a quote. Runs of plain bytes are copied
        // straight from the buffer, and a quote, backslash or control byte ends a run.
        QByteArray text;
        take(); // "
        // The place just after the opening quote, named when the text never ends or is not UTF-8.
        const SourcePlace start = here();
        for (;;) {
            // Plain bytes in bulk.
            if (position_ >= buffer_.size() && refill() < 0) {
                // The block is used up and the device gave nothing more, so the closing quote is
                // missing.
                fail(language::pick(QStringLiteral("a text that begins at %1 never ends"),
                                    QStringLiteral("текст, начатый в %1, не закрыт"))
                         .arg(start.text()));
            }
            const char* data = buffer_.constData();
            qsizetype i = position_;
            const qsizetype end = buffer_.size();
            while (i < end) {
                const auto byte = static_cast<unsigned char>(data[i]);
                if (byte == '"' || byte == '\\' || byte < 0x20) {
                    break;
                }
                // Counts columns the way take() does, without a call per byte.
                column_ += (byte & 0xC0) != 0x80;
                ++i;
            }
            text.append(data + position_, i - position_);
            consumed_ += i - position_;
            position_ = i;
            // The run reached the end of the block; the next turn refills and carries on, so a
            // text may span blocks.
            if (i == end) {
                continue;
            }
            // This is the byte that stopped the run. A closing quote ends the text, a backslash
            // starts an escape, and anything else is a raw control byte, which JSON forbids.
            const int byte = take();
            if (byte == '"') {
                break;
            }
            if (byte != '\\') {
                fail(language::pick(QStringLiteral("a control character inside a text"),
                                    QStringLiteral("управляющий символ внутри текста")));
            }
            escape(text);
        }
        // Validity is checked once over the whole text after escapes are resolved, and the error
        // names where the text began.
        const qsizetype invalid = firstInvalidUtf8(text);
        if (invalid >= 0) {
            throw platform::Error(
                language::pick(QStringLiteral("%1: the text is not valid UTF-8 (JSON is UTF-8)"),
                               QStringLiteral("%1: текст не в UTF-8 (JSON всегда в UTF-8)"))
                    .arg(start.text()));
        }
        return text;
    }

    // Passes over one value of any kind.
    void skipValue(int depth = 0) {
        // Nesting past 256 levels is refused, which bounds how deep the recursion goes.
        constexpr int kMostDepth = 256;
        if (depth > kMostDepth) {
            fail(language::pick(QStringLiteral("nested too deep"),
                                QStringLiteral("слишком глубокая вложенность")));
        }
        const int byte = next();
        if (byte == '"') {
            string();
        } else if (byte == '{' || byte == '[') {
            // One loop serves objects and arrays; only objects read a quoted key and a colon
            // before each value.
            const char close = byte == '{' ? '}' : ']';
            take();
            // An empty object or array closes at once.
            if (next() == close) {
                take();
                return;
            }
            for (;;) {
                if (byte == '{') {
                    if (next() != '"') {
                        failExpected(language::pick(QStringLiteral("a key in quotes"),
                                                    QStringLiteral("ключ в кавычках")));
                    }
                    string();
                    expect(':', QStringLiteral("\":\""));
                }
                skipValue(depth + 1);
                // After each value comes a comma or the closing bracket. At the end of input
                // take() moves nothing and the error names both.
                const int after = next();
                take();
                if (after == close) {
                    return;
                }
                if (after != ',') {
                    failExpected(',', close);
                }
            }
        } else {
            scalar();
        }
    }

    // true, false, null or a number; its text.
    QByteArray scalar() {
        // Takes the longest run of letters, digits, '-', '+' and '.'. It accepts true, false, null
        // or a run ending in a digit. Anything else fails as "a value expected", including an
        // empty run, as at a stray ']' or the end of input.
        QByteArray text;
        for (int byte = peek();
             byte >= 0 && (std::isalnum(byte) || byte == '-' || byte == '+' || byte == '.');
             byte = peek()) {
            text += static_cast<char>(take());
        }
        if (text.isEmpty() || !(text == "true" || text == "false" || text == "null" ||
                                std::isdigit(static_cast<unsigned char>(text.back())))) {
            failExpected(language::pick(QStringLiteral("a value"), QStringLiteral("значение")));
        }
        return text;
    }

private:
    // Replaces the buffer with up to one block from the device and returns its first byte. It
    // returns -1 when the read gave nothing or failed. Bytes already taken are not kept.
    int refill() {
        buffer_.resize(kBlockSize);
        const qint64 got = input_.read(buffer_.data(), kBlockSize);
        buffer_.resize(got > 0 ? got : 0);
        position_ = 0;
        return buffer_.isEmpty() ? -1 : static_cast<unsigned char>(buffer_.at(0));
    }
    void escape(QByteArray& text) {
        // Called with the backslash already taken; appends the character the escape stands for, as
        // UTF-8.
        const int kind = take();
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            text += static_cast<char>(kind);
            return;
        case 'b':
            text += '\b';
            return;
        case 'f':
            text += '\f';
            return;
        case 'n':
            text += '\n';
            return;
        case 'r':
            text += '\r';
            return;
        case 't':
            text += '\t';
            return;
        case 'u': {
            char32_t code = hex4();
            if (code >= 0xD800 && code < 0xDC00 && peek() == '\\') {
                take();
                if (take() != 'u') {
                    failExpected(QStringLiteral("\\u"));
                }
                const char32_t low = hex4();
                if (low < 0xDC00 || low >= 0xE000) {
                    // The message is the bad low half, written back in hex.
                    fail(QStringLiteral("\\u%1").arg(static_cast<int>(low), 4, 16));
                }
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xD800 && code < 0xE000) {
                code = 0xFFFD; // a lone surrogate has no character
            }
            appendUtf8(text, code);
            return;
        }
        default:
            fail(language::pick(QStringLiteral("an unknown escape"),
                                QStringLiteral("неизвестная escape-последовательность")));
        }
    }
    // Takes exactly four hex digits of either case and returns 0 to 0xFFFF. The end of input reads
    // as -1 and fails as a non-digit.
    char32_t hex4() {
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int byte = take();
            const int digit = byte >= '0' && byte <= '9'   ? byte - '0'
                              : byte >= 'a' && byte <= 'f' ? byte - 'a' + 10
                              : byte >= 'A' && byte <= 'F' ? byte - 'A' + 10
                                                           : -1;
            if (digit < 0) {
                failExpected(language::pick(QStringLiteral("four hex digits"),
                                            QStringLiteral("четыре шестнадцатеричные цифры")));
            }
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return code;
    }

    QIODevice& input_;
    QString name_;
    // The current block; position_ indexes its next unread byte.
    QByteArray buffer_;
    qsizetype position_ = 0;
    // Running byte count across refills, which done() reports as progress.
    std::int64_t consumed_ = 0;
    std::int64_t line_ = 1;
    std::int64_t column_ = 1;
};

namespace {

// The problem text for a film whose key has a role but whose value is not a string.
QString notText(const QString& key) {
    return language::pick(QStringLiteral("the value of \"%1\" is not a text"),
                          QStringLiteral("значение \"%1\" - не текст"))
        .arg(key);
}

} // namespace

// Leaves the parser on the first film, just inside the bare array or the "films" array. Throws
// when the file cannot be opened, when the top level is neither object nor array, or when the
// object has no "films" array.
JsonSource::JsonSource(const QString& path, const QString& name) : file_(path) {
    if (!file_.open(QIODevice::ReadOnly)) {
        throw platform::Error(language::pick(QStringLiteral("Cannot read \"%1\": %2"),
                                             QStringLiteral("Не удаётся прочитать «%1»: %2"))
                                  .arg(name, file_.errorString()));
    }
    // The file's size in bytes, the total that progress is measured against.
    size_ = file_.size();
    // The byte order mark is read off before the parser sees the device, so it is never parsed as
    // JSON text.
    if (file_.peek(kUtf8Bom.size()) == kUtf8Bom) {
        file_.read(kUtf8Bom.size());
    }
    parser_ = std::make_unique<Parser>(file_, name);
    const int start = parser_->next();
    if (start == '[') {
        // A bare array has no outer object left to check after the films.
        bareArray_ = true;
        parser_->take();
        return;
    }
    if (start != '{') {
        parser_->failExpected('{', '[');
    }
    parser_->take();
    // The members before "films" are passed over; so are those after it, at the end.
    if (parser_->next() != '}') {
        for (;;) {
            if (parser_->next() != '"') {
                parser_->failExpected(language::pick(QStringLiteral("a key in quotes"),
                                                     QStringLiteral("ключ в кавычках")));
            }
            const QByteArray key = parser_->string();
            parser_->expect(':', QStringLiteral("\":\""));
            // A "films" member whose value is not an array is skipped like any other member, and
            // the search goes on to later members.
            if (key == kFilmsKey && parser_->next() == '[') {
                parser_->take();
                return;
            }
            parser_->skipValue();
            const int after = parser_->next();
            parser_->take();
            if (after == '}') {
                break;
            }
            if (after != ',') {
                parser_->failExpected(',', '}');
            }
        }
    }
    // Reached when the outer object closes, or is empty, without a "films" array.
    throw platform::Error(language::pick(QStringLiteral("%1: no \"films\" array in the file"),
                                         QStringLiteral("%1: в файле нет массива \"films\""))
                              .arg(name));
}

JsonSource::~JsonSource() = default;

// Bytes parsed so far; against total() this gives read progress.
std::int64_t JsonSource::done() const {
    return parser_->consumed();
}

std::int64_t JsonSource::total() const {
    return size_;
}

// Parses one film into entry and returns true, or returns false once the films end. Syntax errors
// throw. A film whose content is of the wrong kind comes back with entry.problem set, and parsing
// goes on.
bool JsonSource::next(FilmEntry& entry) {
    // Once the end has been reached, every later call returns false without reading.
    if (finished_) {
        return false;
    }
    Parser& parser = *parser_;
    int byte = parser.next();
    // A comma is required between films, and a comma followed by ']' is a trailing comma, which
    // fails.
    if (!first_ && byte != ']') {
        if (byte != ',') {
            parser.failExpected(',', ']');
        }
        parser.take();
        byte = parser.next();
        if (byte == ']') {
            parser.failExpected(language::pick(QStringLiteral("a film"), QStringLiteral("фильм")));
        }
    }
    if (byte == ']') {
        // The end of the films: what follows must still be well formed.
        parser.take();
        finished_ = true;
        if (!bareArray_) {
            // The members after "films" are checked for form, and their values are skipped, until
            // the outer object closes.
            for (int after = parser.next(); after != '}'; after = parser.next()) {
                if (after != ',') {
                    parser.failExpected(',', '}');
                }
                parser.take();
                if (parser.next() != '"') {
                    parser.failExpected(language::pick(QStringLiteral("a key in quotes"),
                                                       QStringLiteral("ключ в кавычках")));
                }
                parser.string();
                parser.expect(':', QStringLiteral("\":\""));
                parser.skipValue();
            }
            // Takes the outer object's closing brace.
            parser.take();
        }
        // Only white space may follow the document.
        if (parser.next() >= 0) {
            parser.fail(language::pick(QStringLiteral("text after the end"),
                                       QStringLiteral("текст после конца")));
        }
        return false;
    }
    first_ = false;
    // The caller reuses the entry between calls, so every field is reset before it is filled.
    entry.film = Film();
    entry.problem.clear();
    // The place of the film's first byte, used in messages about it.
    entry.place = parser.here();
    // A film that is not an object is skipped whole and reported, so the films after it still
    // load.
    if (byte != '{') {
        parser.skipValue();
        entry.problem = language::pick(QStringLiteral("a film must be an object"),
                                       QStringLiteral("фильм должен быть объектом"));
        return true;
    }
    parser.take();
    // An empty object is a film with every value empty.
    if (parser.next() == '}') {
        parser.take();
        return true;
    }
    for (;;) {
        if (parser.next() != '"') {
            parser.failExpected(language::pick(QStringLiteral("a key in quotes"),
                                               QStringLiteral("ключ в кавычках")));
        }
        // Keys are matched to roles by roleNamed; a key it does not know yields no role.
        const QString key = QString::fromUtf8(parser.string());
        parser.expect(':', QStringLiteral("\":\""));
        const std::optional<Role> role = roleNamed(key);
        const int kind = parser.next();
        // A string under a key with no role or the Extra role is kept as an extra under its own
        // key, trimmed, and dropped when blank. Under Ignored it is dropped. Any other role sets
        // that field untrimmed, and a repeated key keeps its last value.
        if (kind == '"') {
            QString value = QString::fromUtf8(parser.string());
            if (!role || *role == Role::Extra) {
                if (!value.trimmed().isEmpty()) {
                    entry.film.extras.push_back({key, value.trimmed()});
                }
            } else if (*role != Role::Ignored) {
                valueOf(entry.film, *role) = std::move(value);
            }
        } else if (kind == '{' || kind == '[') {
            // An object or array is skipped. Under a key with any role, Ignored and Extra
            // included, it sets the problem; under an unknown key it is dropped. Only a film's
            // first problem is kept.
            parser.skipValue();
            if (role && entry.problem.isEmpty()) {
                entry.problem = notText(key);
            }
        } else {
            // null counts as no value under any key. Any other scalar under a key with a role sets
            // the problem. Under an unknown key it is kept as an extra in its JSON spelling, such
            // as 1999 or true.
            const QByteArray scalar = parser.scalar();
            if (role && scalar != "null" && entry.problem.isEmpty()) {
                entry.problem = notText(key);
            } else if (!role && scalar != "null") {
                entry.film.extras.push_back({key, QString::fromUtf8(scalar)});
            }
        }
        // After each member comes a comma, or the closing brace that ends the film.
        const int after = parser.next();
        parser.take();
        if (after == '}') {
            return true;
        }
        if (after != ',') {
            parser.failExpected(',', '}');
        }
    }
}

// ---------------------------------------------------------------------------------------------

QByteArray jsonString(const QByteArray& utf8) {
    // Most values hold nothing to escape: they go out as they are.
    const bool plain = std::none_of(utf8.begin(), utf8.end(), [](char ch) {
        return ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20;
    });
    if (plain) {
        return '"' + utf8 + '"';
    }
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char ch : utf8) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                out += QByteArray("\\u00") +
                       QByteArray::number(static_cast<int>(ch), 16).rightJustified(2, '0');
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// The device is held by reference and must outlive the writer.
JsonWriter::JsonWriter(QIODevice& output) : output_(output) {}

// Throws the device's error text whenever it writes fewer bytes than it was given.
void JsonWriter::put(const QByteArray& bytes) {
    if (output_.write(bytes) != bytes.size()) {
        throw platform::Error(output_.errorString());
    }
}

void JsonWriter::begin() {
    // Opens the outer object; the films array stays open until end().
    put("{\"format\": \"cinodex-catalogue\", \"version\": 1, \"films\": [");
}

void JsonWriter::write(const QByteArrayList& utf8Values) {
    // line_ is reused to build each film. The first film starts on a new line after the header,
    // and each later one after a comma.
    line_ = first_ ? "\n{" : ",\n{";
    first_ = false;
    for (qsizetype i = 0; i < utf8Values.size(); ++i) {
        if (i > 0) {
            line_ += ", ";
        }
        // The key for the i-th value is the name of the i-th role in exportedRoles(), so the
        // values must come in that order.
        line_ += jsonString(roleName(exportedRoles().at(static_cast<size_t>(i))).toUtf8());
        line_ += ": ";
        line_ += jsonString(utf8Values.at(i));
    }
    line_ += '}';
    put(line_);
}

void JsonWriter::end() {
    // Closes the films array and the outer object; begin() then end() with no write() gives an
    // empty array.
    put("\n]}\n");
}

// ---------------------------------------------------------------------------------------------

Format jsonFormat() {
    Format format;
    format.name = QStringLiteral("json");
    format.extensions = {QStringLiteral("json")};
    // Claims a file whose first byte, after any byte order mark and leading white space, is '{' or
    // '['; an empty head is not claimed.
    format.recognises = [](const QString&, const QByteArray& head) {
        QByteArray start = head.startsWith(kUtf8Bom) ? head.mid(kUtf8Bom.size()) : head;
        start = start.trimmed().left(1);
        return start == "{" || start == "[";
    };
    // Each read opens the file anew through JsonSource, which throws on open and parse failures.
    format.reader = [](const QString& path, const QString& name, const ReadOptions&) {
        return std::make_unique<JsonSource>(path, name);
    };
    format.writer = [](QIODevice& output, const WriteOptions&) {
        return std::make_unique<JsonWriter>(output);
    };
    return format;
}
