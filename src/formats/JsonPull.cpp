#include "formats/JsonPull.h"

#include "formats/TextEncoding.h"
#include "messages/Language.h"
#include "platform/core/Error.h"

#include <cctype>

namespace {

constexpr qint64 kBlockSize = 1 << 20;

QString notJson(const QString& reason) {
    return language::pick(QStringLiteral("not valid JSON: %1"), QStringLiteral("это не JSON: %1"))
        .arg(reason);
}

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

void JsonPull::expect(char wanted, const QString& what) {
    if (next() != wanted) {
        failExpected(what);
    }
    take();
}

void JsonPull::fail(const QString& reason) const {
    throw platform::Error(QStringLiteral("%1: %2").arg(here().text(), notJson(reason)));
}

void JsonPull::failExpected(const QString& wanted) const {
    fail(language::pick(QStringLiteral("%1 expected"), QStringLiteral("ожидалось %1")).arg(wanted));
}

// Either of two characters expected: "\",\" or \"]\" expected".
void JsonPull::failExpected(char first, char second) const {
    failExpected(language::pick(QStringLiteral("\"%1\" or \"%2\""), QStringLiteral("«%1» или «%2»"))
                     .arg(QString(QLatin1Char(first)), QString(QLatin1Char(second))));
}

// A string, the opening quote next; its text in UTF-8.
QByteArray JsonPull::string() {
    QByteArray text;
    take(); // "
    const SourcePlace start = here();
    for (;;) {
        // Plain bytes in bulk.
        if (position_ >= buffer_.size() && refill() < 0) {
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
            column_ += (byte & 0xC0) != 0x80;
            ++i;
        }
        text.append(data + position_, i - position_);
        consumed_ += i - position_;
        position_ = i;
        if (i == end) {
            continue;
        }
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
void JsonPull::skipValue(int depth) {
    constexpr int kMostDepth = 256;
    if (depth > kMostDepth) {
        fail(language::pick(QStringLiteral("nested too deep"),
                            QStringLiteral("слишком глубокая вложенность")));
    }
    const int byte = next();
    if (byte == '"') {
        string();
    } else if (byte == '{' || byte == '[') {
        const char close = byte == '{' ? '}' : ']';
        take();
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
QByteArray JsonPull::scalar() {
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

int JsonPull::refill() {
    buffer_.resize(kBlockSize);
    const qint64 got = input_.read(buffer_.data(), kBlockSize);
    buffer_.resize(got > 0 ? got : 0);
    position_ = 0;
    return buffer_.isEmpty() ? -1 : static_cast<unsigned char>(buffer_.at(0));
}

void JsonPull::escape(QByteArray& text) {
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

char32_t JsonPull::hex4() {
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
