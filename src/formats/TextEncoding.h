#pragma once

#include "platform/core/TextRules.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>

// The encodings a text source may be in.
enum class Encoding { Detect, Utf8, Windows1251 };

// "utf-8"/"utf8" and "windows-1251"/"cp1251" (any letter case); nothing for another name.
std::optional<Encoding> encodingNamed(const QString& name);

// The encoding of a whole text, read to its end from the device's position (which is then put
// back): UTF-8 when every byte is valid UTF-8; Windows-1251 when it is not and the text reads as
// Cyrillic in that code page (nearly all of its letters outside ASCII Cyrillic ones); otherwise
// the place of the first byte that is not UTF-8. Lines count from 1, columns in characters.
struct EncodingVerdict {
    std::optional<Encoding> encoding; // nothing: neither
    std::int64_t line = 0;            // of the first invalid UTF-8 byte
    std::int64_t column = 0;
    unsigned char byte = 0;
};
EncodingVerdict decideEncoding(QIODevice& input);

// Index of the first byte that is not valid UTF-8, or -1 when all are.
qsizetype firstInvalidUtf8(const QByteArray& bytes);

// The bytes decoded; nothing when they are not valid in that encoding.
std::optional<QString> decodeText(const QByteArray& bytes, Encoding encoding);

using platform::kUtf8Bom;

// Every reader passes over a UTF-8 byte order mark at the start of a file, here: the bytes after
// one, or all of them when they begin with none...
QByteArray withoutByteOrderMark(const QByteArray& bytes);
// ...and reading past one at the device's position (nothing is read when there is none).
void skipByteOrderMark(QIODevice& input);

// The message for a text whose encoding could not be decided, naming its place.
QString undecidedEncodingMessage(const QString& file, const EncodingVerdict& verdict);
