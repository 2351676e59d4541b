#pragma once

#include "platform/core/TextRules.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>

// The encodings a text source may be in. Every reader of text gets its input as UTF-8 through
// Utf8Text, whatever the file holds.
enum class Encoding { Detect, Utf8, Utf16LE, Utf16BE, Windows1251, Koi8R, Windows1252 };

// The names --encoding takes (any letter case): utf-8/utf8, utf-16 (the byte order mark tells
// which; little-endian without one), utf-16le, utf-16be, windows-1251/cp1251, koi8-r/koi8r,
// windows-1252/cp1252/latin-1/iso-8859-1. Nothing for another name.
std::optional<Encoding> encodingNamed(const QString& name);

// How messages name an encoding: "UTF-8", "Windows-1251"...
QString encodingTitle(Encoding encoding);

// The names --encoding takes, for messages: "utf-8, utf-16, windows-1251, koi8-r, windows-1252".
QString encodingChoices();

// The encoding of a whole text, read to its end from the device's position (which is then put
// back), or why it cannot be read and where. Without a given encoding it is decided thus:
//   - a byte order mark names UTF-8 or UTF-16 (little- or big-endian);
//   - a text that is valid UTF-8 throughout is UTF-8;
//   - a text whose rows disagree (rows of valid UTF-8 beside rows that are not) is refused at
//     the first row of the fewer kind;
//   - otherwise it is read in Windows-1251, KOI8-R and Windows-1252 and each reading judged for
//     plausible words (no letters of two alphabets in one word, no lower case letter followed by
//     an upper case one, no bytes the encoding leaves unassigned); of the plausible readings the
//     one the character set detector (libuchardet) names is taken, else the most plausible;
//     none plausible: refused at the first byte that is not UTF-8.
// A given encoding is only checked: the first byte it cannot read refuses the text.
// Lines count from 1, columns in characters.
struct EncodingVerdict {
    std::optional<Encoding> encoding; // nothing: refused
    qint64 byteOrderMark = 0;         // bytes of the byte order mark to pass over
    std::int64_t line = 0;            // where a refused text goes wrong
    std::int64_t column = 0;
    QString reason; // why it is refused, without the place
};
EncodingVerdict decideEncoding(QIODevice& input, Encoding given = Encoding::Detect);

// The message for a refused text: "<file>:<line>:<column>: <reason>".
QString refusedEncodingMessage(const QString& file, const EncodingVerdict& verdict);

// Index of the first byte that is not valid UTF-8, or -1 when all are.
qsizetype firstInvalidUtf8(const QByteArray& bytes);

using platform::kUtf8Bom;

// The text of `source` in `encoding`, from the source's position on, as UTF-8. A byte the
// encoding cannot read (only possible where decideEncoding was not asked) becomes U+FFFD.
class Utf8Text : public QIODevice {
public:
    Utf8Text(QIODevice& source, Encoding encoding);
    bool isSequential() const override { return true; }
    // The first `size` bytes of the text (fewer at its end), left unread.
    QByteArray head(qint64 size);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool fill();
    void decodeUtf16(const QByteArray& raw);
    QIODevice& source_;
    Encoding encoding_;
    QByteArray pending_; // decoded, not yet read
    qsizetype taken_ = 0;
    QByteArray carry_; // an odd byte of UTF-16 left by the last read
    char16_t highSurrogate_ = 0;
};

// A format's recognition looks past a UTF-8 byte order mark at the start of a file: the bytes
// after one, or all of them when they begin with none.
QByteArray withoutByteOrderMark(const QByteArray& bytes);
