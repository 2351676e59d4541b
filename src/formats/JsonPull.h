#pragma once

#include "formats/Film.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>

// A pull parser over a byte stream read in blocks, keeping the line and column (in characters)
// of the next byte.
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

    // A string, the opening quote next; its text in UTF-8.
    QByteArray string();
    // Passes over one value of any kind.
    void skipValue(int depth = 0);
    // true, false, null or a number; its text.
    QByteArray scalar();

private:
    int refill();
    void escape(QByteArray& text);
    char32_t hex4();
    QIODevice& input_;
    QString name_;
    QByteArray buffer_;
    qsizetype position_ = 0;
    std::int64_t consumed_ = 0;
    std::int64_t line_ = 1;
    std::int64_t column_ = 1;
};
