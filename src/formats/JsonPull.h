#pragma once

#include "formats/Film.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <algorithm>
#include <cstdint>

// A JSON text as far as it is kept (in UTF-8), its whole length in characters (UTF-16 code
// units), where it starts and the first control character in it.
struct JsonText {
    QByteArray utf8;
    qsizetype keep = 0; // bytes kept at most
    std::int64_t length = 0;
    SourcePlace start;
    char32_t control = 0;
    SourcePlace controlPlace;

    void add(const char* data, qsizetype size, std::int64_t characters) {
        const qsizetype room = std::min(size, keep - utf8.size());
        if (room > 0) {
            utf8.append(data, room);
        }
        length += characters;
    }
    void noteControl(char32_t code, const SourcePlace& place) {
        if (controlPlace.line == 0) {
            control = code;
            controlPlace = place;
        }
    }
};

// A pull parser over UTF-8 read in blocks, keeping the line and column (in characters) of the
// next byte. Texts and numbers are held only up to the bound asked for, so that a value of any
// length takes no more memory than its bound.
class JsonPull {
public:
    JsonPull(QIODevice& input, QString name) : input_(input), name_(std::move(name)) {}

    SourcePlace here() const { return {name_, line_, column_}; }
    std::int64_t consumed() const { return consumed_; }

    int peek() {
        return position_ < buffer_.size() ? static_cast<unsigned char>(buffer_.at(position_))
                                          : refill();
    }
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
        for (int byte = peek();; byte = peek()) {
            if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') {
                return byte;
            }
            take();
        }
    }
    void expect(char wanted, const QString& what);
    [[noreturn]] void fail(const QString& reason) const;
    [[noreturn]] void failExpected(const QString& wanted) const;
    // Either of two characters expected: "\",\" or \"]\" expected".
    [[noreturn]] void failExpected(char first, char second) const;

    // A string, the opening quote next; its text in UTF-8, kept up to `most` characters (and
    // one more, to tell a longer one). Control characters but tab, line feed and carriage
    // return, written or escaped, are noted.
    JsonText string(std::int64_t most);
    // Passes over one value of any kind, keeping nothing of it.
    void skipValue(int depth = 0);
    // true, false, null or a number; its text, kept up to `most` characters (and one more).
    JsonText scalar(std::int64_t most);

private:
    int refill();
    // One escape, its backslash taken at `place`.
    void escape(JsonText& text, const SourcePlace& place);
    char32_t hex4();
    QIODevice& input_;
    QString name_;
    QByteArray buffer_;
    qsizetype position_ = 0;
    std::int64_t consumed_ = 0;
    std::int64_t line_ = 1;
    std::int64_t column_ = 1;
};
