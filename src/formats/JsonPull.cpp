/*
 * Pulls a JSON value apart from a stream of UTF-8 text, reading it in blocks and reporting
 * failures with line and column. As the callers use them, next() shows the coming byte without
 * taking it and take() consumes it; on these, string(), scalar() and skipValue() read one value
 * each. A JsonText holds a value's bytes up to a byte cap worked out from a character limit, its
 * character count and where it starts. It also notes the first refused control character met.
 * Every failure throws platform::Error through fail().
 */
#include "formats/JsonPull.h"

#include "formats/Columns.h"
#include "messages/Catalogue.h"
#include "platform/core/Error.h"

#include <cctype>

namespace {

// Input is read 1,048,576 bytes at a time.
constexpr qint64 kBlockSize = 1 << 20;

QString notJson(const QString& reason) {
    return msg::text<msg::Id::NotValidJSON>(reason);
}

// Bytes enough to keep one character more than `characters`, however UTF-8 writes them.
qsizetype keptBytes(std::int64_t characters) {
    // Characters are counted in UTF-16 units, and one unit takes at most 3 UTF-8 bytes (a 4-byte
    // character counts as 2). So for a limit of 10, 34 bytes hold 11 units, enough to see that a
    // text goes past the limit; a limit of 0 keeps nothing.
    return characters > 0 ? static_cast<qsizetype>(3 * (characters + 1) + 1) : 0;
}

void appendUtf8(JsonText& text, char32_t code) {
    QByteArray out;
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
    // Characters at or above 0x10000 count as 2, the same as the bulk count in string().
    text.add(out.constData(), out.size(), code >= 0x10000 ? 2 : 1);
}

} // namespace

void JsonPull::expect(char wanted, const QString& what) {
    if (next() != wanted) {
        failExpected(what);
    }
    take();
}

// The message starts with the current place, so every JSON failure tells where it happened.
void JsonPull::fail(const QString& reason) const {
    throw platform::Error(QStringLiteral("%1: %2").arg(here().text(), notJson(reason)));
}

void JsonPull::failExpected(const QString& wanted) const {
    fail(msg::text<msg::Id::Expected>(wanted));
}

void JsonPull::failExpected(char first, char second) const {
    failExpected(msg::text<msg::Id::Or>(QString(QLatin1Char(first)), QString(QLatin1Char(second))));
}

// Starts at the opening quote and returns after the closing one. `most` only decides how many
// bytes are kept, through keptBytes; a cap of 0 parses the string without holding it.
JsonText JsonPull::string(std::int64_t most) {
    JsonText text;
    text.keep = keptBytes(most);
    text.start = here();
    take(); // "
    for (;;) {
        // Plain bytes in bulk.
        if (position_ >= buffer_.size() && refill() < 0) {
            fail(msg::text<msg::Id::ATextThatBeginsAt>(text.start.text()));
        }
        const char* data = buffer_.constData();
        qsizetype i = position_;
        const qsizetype end = buffer_.size();
        std::int64_t characters = 0;
        while (i < end) {
            const auto byte = static_cast<unsigned char>(data[i]);
            // The bulk scan stops at the bytes that need a closer look: the closing quote,
            // escapes, raw control bytes, DEL, and 0xC2, the UTF-8 lead byte for U+0080 to U+00BF.
            if (byte == '"' || byte == '\\' || byte < 0x20 || byte == 0x7F || byte == 0xC2) {
                break;
            }
            // Continuation bytes add neither a column nor a character, so the column and length
            // follow characters rather than bytes.
            const bool lead = (byte & 0xC0) != 0x80;
            column_ += lead;
            characters += lead + (byte >= 0xF0);
            ++i;
        }
        text.add(data + position_, i - position_, characters);
        consumed_ += i - position_;
        position_ = i;
        // When the block ends mid-string, the next pass refills the buffer and goes on.
        if (i == end) {
            continue;
        }
        const SourcePlace place = here();
        const int byte = take();
        if (byte == '"') {
            break;
        }
        if (byte == 0x7F || byte == 0xC2) {
            const char ch = static_cast<char>(byte);
            text.add(&ch, 1, 1);
            const int next = peek();
            // 0xC2 followed by 0x80 to 0x9F encodes a C1 control character, noted as such; other
            // 0xC2 sequences are plain text whose second byte the bulk scan takes next.
            if (byte == 0x7F || (next >= 0x80 && next <= 0x9F)) {
                text.noteControl(byte == 0x7F ? 0x7F : static_cast<char32_t>(next), place);
            }
            continue;
        }
        // Any remaining stop byte is a raw control below 0x20, which JSON does not allow inside a
        // string.
        if (byte != '\\') {
            fail(msg::text<msg::Id::AControlCharacterInsideA>());
        }
        escape(text, place);
    }
    return text;
}

// Objects and arrays are walked recursively without keeping anything; a depth over 256 fails, so
// nesting cannot exhaust the stack.
void JsonPull::skipValue(int depth) {
    constexpr int kMostDepth = 256;
    if (depth > kMostDepth) {
        fail(msg::text<msg::Id::NestedTooDeep>());
    }
    const int byte = next();
    if (byte == '"') {
        string(0);
    } else if (byte == '{' || byte == '[') {
        const char close = byte == '{' ? '}' : ']';
        take();
        if (next() == close) {
            take();
            return;
        }
        for (;;) {
            // In an object each value is preceded by a quoted key and a colon; arrays have values
            // only.
            if (byte == '{') {
                if (next() != '"') {
                    failExpected(msg::text<msg::Id::AKeyInQuotes>());
                }
                string(0);
                expect(':', QStringLiteral("\":\""));
            }
            skipValue(depth + 1);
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
        scalar(0);
    }
}

JsonText JsonPull::scalar(std::int64_t most) {
    JsonText text;
    // At least 5 bytes are kept even with a cap of 0, so true, false and null can still be
    // recognised.
    text.keep = std::max<qsizetype>(keptBytes(most), 5); // "false" is always told
    text.start = here();
    char last = 0;
    for (int byte = peek();
         byte >= 0 && (std::isalnum(byte) || byte == '-' || byte == '+' || byte == '.');
         byte = peek()) {
        last = static_cast<char>(take());
        text.add(&last, 1, 1);
    }
    const QByteArray& kept = text.utf8;
    // A scalar is a word only when it is exactly one of the three; anything else must end in a
    // digit to pass, e.g. "1e" or "tru" fails.
    const bool word = text.length <= 5 && (kept == "true" || kept == "false" || kept == "null");
    if (text.length == 0 || !(word || std::isdigit(static_cast<unsigned char>(last)))) {
        failExpected(msg::text<msg::Id::AValue>());
    }
    return text;
}

// Returns the first byte of the new block, or -1 at the end of the input.
int JsonPull::refill() {
    buffer_.resize(kBlockSize);
    const qint64 got = input_.read(buffer_.data(), kBlockSize);
    buffer_.resize(got > 0 ? got : 0);
    position_ = 0;
    return buffer_.isEmpty() ? -1 : static_cast<unsigned char>(buffer_.at(0));
}

void JsonPull::escape(JsonText& text, const SourcePlace& place) {
    const int kind = take();
    switch (kind) {
    case '"':
    case '\\':
    case '/':
        appendUtf8(text, static_cast<char32_t>(kind));
        return;
    // \b and \f are noted as refused control characters, while \n, \r and \t are accepted.
    case 'b':
        text.noteControl('\b', place);
        appendUtf8(text, '\b');
        return;
    case 'f':
        text.noteControl('\f', place);
        appendUtf8(text, '\f');
        return;
    case 'n':
        appendUtf8(text, '\n');
        return;
    case 'r':
        appendUtf8(text, '\r');
        return;
    case 't':
        appendUtf8(text, '\t');
        return;
    case 'u': {
        char32_t code = hex4();
        // A high surrogate followed by another escape must be completed by a low one; otherwise
        // reading fails.
        if (code >= 0xD800 && code < 0xDC00 && peek() == '\\') {
            take();
            if (take() != 'u') {
                failExpected(QStringLiteral("\\u"));
            }
            const char32_t low = hex4();
            if (low < 0xDC00 || low >= 0xE000) {
                fail(QStringLiteral("\\u%1").arg(static_cast<int>(low), 4, 16));
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            // A low surrogate alone, or a high one not followed by a backslash, becomes U+FFFD.
            code = 0xFFFD; // a lone surrogate has no character
        }
        if (isRefusedControl(code)) {
            text.noteControl(code, place);
        }
        appendUtf8(text, code);
        return;
    }
    default:
        fail(msg::text<msg::Id::AnUnknownEscape>());
    }
}

// Reads exactly four hex digits in either case, e.g. "00e9" gives 0xE9; anything shorter or not
// hex fails.
char32_t JsonPull::hex4() {
    char32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        const int byte = take();
        const int digit = byte >= '0' && byte <= '9'   ? byte - '0'
                          : byte >= 'a' && byte <= 'f' ? byte - 'a' + 10
                          : byte >= 'A' && byte <= 'F' ? byte - 'A' + 10
                                                       : -1;
        if (digit < 0) {
            failExpected(msg::text<msg::Id::FourHexDigits>());
        }
        code = code * 16 + static_cast<char32_t>(digit);
    }
    return code;
}
