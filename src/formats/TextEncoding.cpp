/*
 * Decides the text encoding of an input, and offers a QIODevice that turns the input into UTF-8.
 * decideEncoding peeks for a byte order mark and seeks past it. It then either checks a given
 * encoding, through check and its UTF-8, UTF-16 and single-byte scanners, or detects one.
 * Detection first runs a Utf8Scan over the whole input. When that fails and no line shows real
 * UTF-8, singleByteEncoding reads the input again, judging it as Windows-1251, KOI8-R and
 * Windows-1252 alongside uchardet. Either way the input is sought back to where it started.
 * Utf8Text then decodes the chosen encoding block by block. It uses the same per-encoding tables
 * that detection built through tableOf, which builds them once.
 */
#include "formats/TextEncoding.h"

#include "formats/Film.h"
#include "messages/Catalogue.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <uchardet/uchardet.h>

namespace {

// One read of 1 << 20 = 1,048,576 bytes, so each scan holds at most one such block in memory,
// whatever the file's size.
constexpr qint64 kScanBlock = 1 << 20;
// The detector settles within a few kilobytes of text; past this much it is not fed, so that a
// huge file costs the scan of our own rules only.
constexpr qint64 kMostDetectorBytes = 16 << 20;

const QByteArray kUtf16LeBom = QByteArrayLiteral("\xFF\xFE");
const QByteArray kUtf16BeBom = QByteArrayLiteral("\xFE\xFF");

// Appended to every refusal's reason, naming the encodings that can be given by hand.
QString advice() {
    return msg::text<msg::Id::GiveItsEncodingWithEncoding>(encodingChoices());
}

// For example 0xab: arg gives "0xab", toUpper makes it "0XAB", and the replace restores the
// lower-case prefix, giving "0xAB".
QString byteText(unsigned char byte) {
    return QStringLiteral("0x%1")
        .arg(byte, 2, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QLatin1String("0X"), QLatin1String("0x"));
}

// ---------------------------------------------------------------------------------------------
// UTF-8, byte by byte across blocks, with the place of each byte and a verdict on each line.

// Characters that text in the single-byte encodings read here holds when it is written in
// UTF-8 instead: Latin-1 and Latin Extended-A letters, Russian and other common Cyrillic ones,
// dashes, quotes, the ellipsis, the numero sign and the euro sign.
bool commonInText(char32_t code) {
    // For example é (U+00E9) and д (U+0434) count, while a CJK character does not, so a line of it
    // is no evidence for either verdict.
    return (code >= 0xA0 && code <= 0x17F) || (code >= 0x400 && code <= 0x45F) ||
           (code >= 0x2010 && code <= 0x2026) || code == 0x2116 || code == 0x20AC;
}

// A UTF-8 state machine fed byte by byte, whose partial sequence survives between feed calls, so
// block boundaries do not matter. Per line it keeps the first broken sequence and the first common
// non-ASCII character. At each line's end a broken line counts as "other", and otherwise a line
// with such a character counts as UTF-8. Pure ASCII lines count as neither. end() must follow the
// last feed.
class Utf8Scan {
public:
    struct Place {
        std::int64_t line = 0;
        std::int64_t column = 0;
        unsigned char byte = 0;
        bool found() const { return line > 0; }
    };

    void feed(const char* data, qint64 size) {
        for (qint64 i = 0; i < size; ++i) {
            byte(static_cast<unsigned char>(data[i]));
        }
    }
    // A sequence cut off by the end of input is broken. The last line is closed even without a
    // final line feed; a trailing line feed only closes an empty line that records nothing.
    void end() {
        if (remaining_ > 0) {
            invalid();
        }
        endLine();
    }

    bool valid() const { return !firstInvalid_.found(); }
    const Place& firstInvalid() const { return firstInvalid_; }
    // Lines of valid UTF-8 with characters of other text encodings in them, and lines that are
    // not UTF-8; the first of each.
    std::int64_t utf8Lines() const { return utf8Lines_; }
    std::int64_t otherLines() const { return otherLines_; }
    const Place& firstUtf8Line() const { return firstUtf8Line_; }
    const Place& firstOtherLine() const { return firstOtherLine_; }

private:
    // A continuation byte outside [low_, high_] ends the sequence as broken, and that same byte is
    // then read as a fresh start. For example C3 41 reports the C3 and still reads 41 as an ASCII
    // letter.
    void byte(unsigned char value) {
        if (remaining_ > 0) {
            if (value >= low_ && value <= high_) {
                code_ = (code_ << 6) | (value & 0x3F);
                low_ = 0x80;
                high_ = 0xBF;
                if (--remaining_ == 0) {
                    character();
                }
                return;
            }
            invalid();
        }
        start(value);
    }
    // Columns count characters: the column advances once, at the lead byte. Bytes 80–C1 and F5–FF
    // can't lead and are broken. E0 and F0 narrow the next byte to refuse overlong forms, ED
    // refuses surrogates (ED A0 80 fails at A0 > 9F), and F4 caps code points at U+10FFFF.
    void start(unsigned char value) {
        leadColumn_ = column_;
        lead_ = value;
        ++column_;
        if (value < 0x80) {
            if (value == '\n') {
                endLine();
            }
            return;
        }
        low_ = 0x80;
        high_ = 0xBF;
        if (value >= 0xC2 && value <= 0xDF) {
            remaining_ = 1;
            code_ = value & 0x1F;
        } else if (value >= 0xE0 && value <= 0xEF) {
            remaining_ = 2;
            code_ = value & 0x0F;
            low_ = value == 0xE0 ? 0xA0 : 0x80;
            high_ = value == 0xED ? 0x9F : 0xBF;
        } else if (value >= 0xF0 && value <= 0xF4) {
            remaining_ = 3;
            code_ = value & 0x07;
            low_ = value == 0xF0 ? 0x90 : 0x80;
            high_ = value == 0xF4 ? 0x8F : 0xBF;
        } else {
            invalid();
        }
    }
    // Only the line's first such character is kept, for the message that points at it.
    void character() {
        if (commonInText(code_) && !lineUtf8_.found()) {
            lineUtf8_ = {line_, leadColumn_, lead_};
        }
    }
    // The place recorded is the broken sequence's lead byte, not the byte that broke it;
    // firstInvalid_ keeps the first for the whole input.
    void invalid() {
        remaining_ = 0;
        if (!lineOther_.found()) {
            lineOther_ = {line_, leadColumn_, lead_};
        }
        if (!firstInvalid_.found()) {
            firstInvalid_ = lineOther_;
        }
    }
    // A line holding both broken bytes and valid common characters counts as other, never as
    // UTF-8.
    void endLine() {
        if (lineOther_.found()) {
            if (otherLines_++ == 0) {
                firstOtherLine_ = lineOther_;
            }
        } else if (lineUtf8_.found()) {
            if (utf8Lines_++ == 0) {
                firstUtf8Line_ = lineUtf8_;
            }
        }
        lineOther_ = {};
        lineUtf8_ = {};
        ++line_;
        column_ = 1;
    }

    // remaining_ is how many continuation bytes are still due, code_ the code point so far, and
    // low_/high_ the range allowed for the next continuation byte.
    int remaining_ = 0;
    char32_t code_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    unsigned char lead_ = 0;
    std::int64_t line_ = 1;
    std::int64_t column_ = 1;
    std::int64_t leadColumn_ = 1;
    Place lineOther_;
    Place lineUtf8_;
    Place firstInvalid_;
    Place firstUtf8Line_;
    Place firstOtherLine_;
    std::int64_t utf8Lines_ = 0;
    std::int64_t otherLines_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The single-byte encodings: what each byte is, read in each of them.

enum class Kind : std::uint8_t { Separator, Letter, Odd, Unassigned };

// The default kind, Separator, is left for digits, spaces, punctuation, neutral signs and ASCII
// controls: they end a word and count for nothing.
struct ByteInfo {
    Kind kind = Kind::Separator;
    bool upper = false;
    bool cyrillic = false;
    bool latin = false;
    float weight = 0; // log frequency in Russian text, for Cyrillic letters
};

// Built once per encoding by makeTable and shared by detection, checking and Utf8Text's decoding.
struct SingleByteTable {
    std::array<ByteInfo, 256> info;
    std::array<QByteArray, 256> utf8; // each byte's character in UTF-8
};

// How often each letter comes in Russian text, per 10,000 letters.
float russianWeight(char16_t lower) {
    // For example о gives log 1097 ≈ 7.0 and ё gives log 4 ≈ 1.4. The caller passes the lower-case
    // form, so capitals weigh the same as small letters.
    static const std::pair<char16_t, int> kFrequency[] = {
        {u'о', 1097}, {u'е', 845}, {u'а', 801}, {u'и', 735}, {u'н', 670}, {u'т', 626}, {u'с', 547},
        {u'р', 473},  {u'в', 454}, {u'л', 440}, {u'к', 349}, {u'м', 321}, {u'д', 298}, {u'п', 281},
        {u'у', 262},  {u'я', 201}, {u'ы', 190}, {u'ь', 174}, {u'г', 170}, {u'з', 165}, {u'б', 159},
        {u'ч', 144},  {u'й', 121}, {u'х', 97},  {u'ж', 94},  {u'ш', 73},  {u'ю', 64},  {u'ц', 48},
        {u'щ', 36},   {u'э', 32},  {u'ф', 26},  {u'ъ', 4},   {u'ё', 4}};
    for (const auto& [letter, count] : kFrequency) {
        if (letter == lower) {
            return std::log(static_cast<float>(count));
        }
    }
    return 0; // a letter of another Cyrillic alphabet: rare in this catalogue's text
}

// Signs that text holds between words: they count for no encoding.
bool neutralSymbol(char16_t code) {
    // These are symbols in Unicode's categories, but common in any text, so makeTable does not
    // class them Odd.
    return code == u'©' || code == u'®' || code == u'°' || code == u'№' || code == u'€' ||
           code == u'§' || code == u'±' || code == u'™';
}

// Any value other than the two Cyrillic ones falls to windows-1252; only the three single-byte
// encodings are passed here.
const char* decoderName(Encoding encoding) {
    switch (encoding) {
    case Encoding::Windows1251:
        return "windows-1251";
    case Encoding::Koi8R:
        return "KOI8-R";
    default:
        return "windows-1252";
    }
}

// Each byte is decoded alone with a fresh decoder, so one byte's error cannot carry to the next. A
// byte is unassigned when the decoder errs, yields U+FFFD, or maps a byte of 0x80 or more to a
// control character; ASCII controls such as line feed stay separators. Unassigned bytes become
// U+FFFD in the UTF-8 column, so decoding through the table never fails.
SingleByteTable makeTable(Encoding encoding) {
    SingleByteTable table;
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        QStringDecoder decoder(decoderName(encoding));
        const QString text = decoder.decode(QByteArrayView(&byte, 1));
        ByteInfo& info = table.info[value];
        const QChar ch = text.size() == 1 ? text.at(0) : QChar(QChar::ReplacementCharacter);
        const bool unassigned = decoder.hasError() || ch == QChar::ReplacementCharacter ||
                                (value >= 0x80 && ch.category() == QChar::Other_Control);
        table.utf8[value] =
            (unassigned ? QString(QChar::ReplacementCharacter) : QString(ch)).toUtf8();
        if (unassigned) {
            info.kind = Kind::Unassigned;
        } else if (ch.isLetter()) {
            info.kind = Kind::Letter;
            info.upper = ch.isUpper();
            info.cyrillic = ch.script() == QChar::Script_Cyrillic;
            info.latin = ch.script() == QChar::Script_Latin;
            info.weight = info.cyrillic ? russianWeight(ch.toLower().unicode()) : 0;
        } else if (value >= 0x80 && ch.isSymbol() && !neutralSymbol(ch.unicode())) {
            info.kind = Kind::Odd;
        }
    }
    return table;
}

// The first call builds all three tables, in function-local statics that C++ initialises once; the
// references returned stay valid for the program's life.
const SingleByteTable& tableOf(Encoding encoding) {
    static const SingleByteTable windows1251 = makeTable(Encoding::Windows1251);
    static const SingleByteTable koi8r = makeTable(Encoding::Koi8R);
    static const SingleByteTable windows1252 = makeTable(Encoding::Windows1252);
    switch (encoding) {
    case Encoding::Windows1251:
        return windows1251;
    case Encoding::Koi8R:
        return koi8r;
    default:
        return windows1252;
    }
}

// Tells Utf8Text::fill when to decode through a table.
bool isSingleByte(Encoding encoding) {
    return encoding == Encoding::Windows1251 || encoding == Encoding::Koi8R ||
           encoding == Encoding::Windows1252;
}

// One reading of the text in a single-byte encoding, judged word by word. Only words with a
// letter outside ASCII are judged: ASCII reads the same in all three.
class Reading {
public:
    // Windows-1251 and KOI8-R expect Cyrillic letters; Windows-1252 expects Latin ones.
    explicit Reading(Encoding encoding)
        : encoding_(encoding), table_(tableOf(encoding)),
          cyrillicExpected_(encoding != Encoding::Windows1252) {}

    // Every non-letter ends the current word before it is counted, so letters split by a digit or
    // a space are judged as separate words.
    void feed(unsigned char value) {
        const ByteInfo& info = table_.info[value];
        if (info.kind == Kind::Letter) {
            letter(value, info);
            return;
        }
        endWord();
        if (info.kind == Kind::Odd) {
            ++odd_;
        } else if (info.kind == Kind::Unassigned) {
            ++unassigned_;
        }
    }
    void end() { endWord(); }

    Encoding encoding() const { return encoding_; }
    bool possible() const { return unassigned_ == 0; }
    // Few enough implausible words and odd signs: at most one in ten.
    bool plausible() const {
        // For example 18 words and 2 odd signs make 20 judged. With no bad word, (0 + 2) × 10 = 20
        // ≤ 20 is plausible, and one bad word makes 30 > 20 implausible. A reading with any
        // unassigned byte, or with nothing judged (all-ASCII text), is never plausible.
        const std::int64_t judged = words_ + odd_;
        return possible() && judged > 0 && (bad_ + odd_) * 10 <= judged;
    }
    double badShare() const {
        const std::int64_t judged = words_ + odd_;
        // Nothing judged counts as wholly bad, so such a reading loses every comparison in
        // singleByteEncoding.
        return judged == 0 ? 1.0 : static_cast<double>(bad_ + odd_) / static_cast<double>(judged);
    }
    // The mean log frequency of its Cyrillic letters as Russian letters.
    double russianLikeness() const {
        // Cyrillic letters outside the Russian table weigh 0 and pull this mean down, which
        // favours readings that look like Russian.
        return cyrillicLetters_ == 0 ? 0 : weights_ / static_cast<double>(cyrillicLetters_);
    }
    // A Cyrillic reading whose every Cyrillic word is a lone letter is more likely a Latin text
    // with a lone accented letter ("Voyage à Paris").
    bool hasLongerWords() const { return longerWords_ > 0; }

private:
    // An ASCII letter clears lowerBefore_, so only a capital right after a small high letter is a
    // case break, as in "пР". A high letter of the script the encoding does not expect makes the
    // whole word foreign.
    void letter(unsigned char value, const ByteInfo& info) {
        ++letters_;
        if (value < 0x80) {
            ++asciiLetters_;
            lowerBefore_ = false;
            return;
        }
        ++highLetters_;
        if (info.upper && lowerBefore_) {
            caseBreak_ = true;
        }
        lowerBefore_ = !info.upper;
        const bool expected = cyrillicExpected_ ? info.cyrillic : info.latin;
        foreign_ = foreign_ || !expected;
        if (info.cyrillic) {
            ++cyrillicLetters_;
            weights_ += info.weight;
        }
    }
    // Words without high letters are not counted. In the Latin rule, 4 letters with 3 high give 9
    // > 8, a bad word, while 3 letters with 2 high give 6 > 6, which is false. Only good words
    // with at least two high letters count as longer words.
    void endWord() {
        if (highLetters_ > 0) {
            ++words_;
            bool bad = caseBreak_ || foreign_;
            if (cyrillicExpected_) {
                // Russian words are Cyrillic throughout.
                bad = bad || asciiLetters_ > 0;
            } else {
                // French and German words have a few accented letters among plain ones.
                bad = bad || (letters_ >= 3 && highLetters_ * 3 > letters_ * 2);
            }
            bad_ += bad;
            longerWords_ += !bad && highLetters_ >= 2;
        }
        letters_ = asciiLetters_ = highLetters_ = 0;
        caseBreak_ = foreign_ = lowerBefore_ = false;
    }

    Encoding encoding_;
    const SingleByteTable& table_;
    bool cyrillicExpected_;
    int letters_ = 0;
    int asciiLetters_ = 0;
    int highLetters_ = 0;
    bool caseBreak_ = false;
    bool foreign_ = false;
    bool lowerBefore_ = false;
    std::int64_t words_ = 0;
    std::int64_t bad_ = 0;
    std::int64_t longerWords_ = 0;
    std::int64_t odd_ = 0;
    std::int64_t unassigned_ = 0;
    std::int64_t cyrillicLetters_ = 0;
    double weights_ = 0;
};

// Compared in upper case. ISO-8859-1 and ISO-8859-15 are taken as Windows-1252; any other name
// gives no encoding, and then uchardet's guess carries no weight.
std::optional<Encoding> detectorsEncoding(const char* name) {
    const QByteArray charset = QByteArray(name).toUpper();
    if (charset == "WINDOWS-1251") {
        return Encoding::Windows1251;
    }
    if (charset == "KOI8-R") {
        return Encoding::Koi8R;
    }
    if (charset == "WINDOWS-1252" || charset == "ISO-8859-1" || charset == "ISO-8859-15") {
        return Encoding::Windows1252;
    }
    return std::nullopt;
}

struct DetectorDeleter {
    void operator()(uchardet* detector) const { uchardet_delete(detector); }
};

// Which single-byte reading of the text is plausible: all of it is read once more.
std::optional<Encoding> singleByteEncoding(QIODevice& input, qint64 start) {
    // The Utf8Scan pass in detect has read the input to its end, so it is rewound. detect is only
    // reached without a byte order mark, so start is where the text begins.
    input.seek(start);
    std::array<Reading, 3> readings = {Reading(Encoding::Windows1251), Reading(Encoding::Koi8R),
                                       Reading(Encoding::Windows1252)};
    const std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
    qint64 fed = 0;
    for (QByteArray block = input.read(kScanBlock); !block.isEmpty();
         block = input.read(kScanBlock)) {
        for (const char ch : block) {
            const auto value = static_cast<unsigned char>(ch);
            for (Reading& reading : readings) {
                reading.feed(value);
            }
        }
        if (fed < kMostDetectorBytes) {
            uchardet_handle_data(detector.get(), block.constData(),
                                 static_cast<size_t>(block.size()));
            fed += block.size();
        }
    }
    uchardet_data_end(detector.get());
    for (Reading& reading : readings) {
        reading.end();
    }
    // Among plausible readings, in the order Windows-1251, KOI8-R, Windows-1252, the one uchardet
    // names wins outright. Otherwise the lowest bad share wins, and a tie goes to the more
    // Russian-like reading.
    const std::optional<Encoding> named = detectorsEncoding(uchardet_get_charset(detector.get()));
    const Reading* best = nullptr;
    for (const Reading& reading : readings) {
        if (!reading.plausible()) {
            continue;
        }
        if (named && reading.encoding() == *named) {
            return *named;
        }
        if (!best || reading.badShare() < best->badShare() ||
            (reading.badShare() == best->badShare() &&
             reading.russianLikeness() > best->russianLikeness())) {
            best = &reading;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    // For example, in "Voyage à Paris" the byte E0 reads as Cyrillic а in Windows-1251: a lone
    // good letter, bad share 0, likeness log 801 ≈ 6.7. The 1252 reading, also with share 0, loses
    // the tie. Since the Cyrillic reading has no longer word and the Latin one is plausible,
    // Windows-1252 is chosen.
    const Reading& latin = readings[2];
    if (best != &latin && latin.plausible() && !best->hasLongerWords()) {
        return Encoding::Windows1252;
    }
    return best->encoding();
}

// ---------------------------------------------------------------------------------------------
// A given encoding, checked.

EncodingVerdict refused(std::int64_t line, std::int64_t column, const QString& reason) {
    // The reason gains the advice after "; ".
    EncodingVerdict verdict;
    verdict.line = line;
    verdict.column = column;
    verdict.reason = reason + QStringLiteral("; ") + advice();
    return verdict;
}

QString notReadableIn(unsigned char byte, Encoding encoding) {
    return msg::text<msg::Id::ByteIsNot>(byteText(byte), encodingTitle(encoding));
}

// Columns count bytes, which here are characters. The first unassigned byte refuses the encoding
// at its place, and empty input is accepted.
EncodingVerdict checkSingleByte(QIODevice& input, Encoding encoding) {
    const SingleByteTable& table = tableOf(encoding);
    std::int64_t line = 1;
    std::int64_t column = 1;
    for (QByteArray block = input.read(kScanBlock); !block.isEmpty();
         block = input.read(kScanBlock)) {
        for (const char ch : block) {
            const auto value = static_cast<unsigned char>(ch);
            if (table.info[value].kind == Kind::Unassigned) {
                return refused(line, column, notReadableIn(value, encoding));
            }
            if (value == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    }
    EncodingVerdict verdict;
    verdict.encoding = encoding;
    return verdict;
}

// An odd trailing byte is carried into the next block. The test highBefore != low fails both a
// high surrogate followed by anything but a low one, and a low one with no high before it. The
// column does not advance on the high half, so a pair counts as one column. An odd byte count or a
// final high surrogate is refused at the end's place.
EncodingVerdict checkUtf16(QIODevice& input, Encoding encoding) {
    const bool little = encoding == Encoding::Utf16LE;
    std::int64_t line = 1;
    std::int64_t column = 1;
    bool highBefore = false;
    QByteArray carry;
    const auto broken = [&] {
        return refused(line, column, msg::text<msg::Id::TheTextIsNotValid>());
    };
    for (QByteArray block = input.read(kScanBlock); !block.isEmpty();
         block = input.read(kScanBlock)) {
        block.prepend(carry);
        const qsizetype whole = block.size() & ~qsizetype(1);
        carry = block.mid(whole);
        for (qsizetype i = 0; i < whole; i += 2) {
            const auto first = static_cast<unsigned char>(block.at(i));
            const auto second = static_cast<unsigned char>(block.at(i + 1));
            const char16_t unit =
                little ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
            const bool high = unit >= 0xD800 && unit < 0xDC00;
            const bool low = unit >= 0xDC00 && unit < 0xE000;
            if (highBefore != low) {
                return broken();
            }
            highBefore = high;
            if (high) {
                continue;
            }
            if (unit == u'\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    }
    if (highBefore || !carry.isEmpty()) {
        return broken();
    }
    EncodingVerdict verdict;
    verdict.encoding = encoding;
    return verdict;
}

// Unlike detect, any broken byte refuses the file, with no line-by-line verdict.
EncodingVerdict checkUtf8(QIODevice& input) {
    Utf8Scan scan;
    for (QByteArray block = input.read(kScanBlock); !block.isEmpty();
         block = input.read(kScanBlock)) {
        scan.feed(block.constData(), block.size());
    }
    scan.end();
    if (!scan.valid()) {
        const Utf8Scan::Place& place = scan.firstInvalid();
        return refused(place.line, place.column, notReadableIn(place.byte, Encoding::Utf8));
    }
    EncodingVerdict verdict;
    verdict.encoding = Encoding::Utf8;
    return verdict;
}

// Detect never arrives here, since decideEncoding sends it to detect; every encoding not named
// here is single-byte.
EncodingVerdict check(QIODevice& input, Encoding encoding) {
    if (encoding == Encoding::Utf8) {
        return checkUtf8(input);
    }
    if (encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE) {
        return checkUtf16(input, encoding);
    }
    return checkSingleByte(input, encoding);
}

// ---------------------------------------------------------------------------------------------

EncodingVerdict detect(QIODevice& input, qint64 start) {
    Utf8Scan scan;
    for (QByteArray block = input.read(kScanBlock); !block.isEmpty();
         block = input.read(kScanBlock)) {
        scan.feed(block.constData(), block.size());
    }
    scan.end();
    if (scan.valid()) {
        EncodingVerdict verdict;
        verdict.encoding = Encoding::Utf8;
        return verdict;
    }
    // Only lines with a common non-ASCII character in valid UTF-8 count as UTF-8 evidence. For
    // example 90 such lines against 3 broken ones point at the first broken byte, while 2 against
    // 5 point at the first UTF-8 line. Equal counts take the second path.
    if (scan.utf8Lines() > 0) {
        // Rows of two encodings: the fewer are where the file goes wrong.
        if (scan.utf8Lines() > scan.otherLines()) {
            const Utf8Scan::Place& place = scan.firstOtherLine();
            return refused(place.line, place.column,
                           msg::text<msg::Id::ByteIsNotUTF8>(byteText(place.byte)));
        }
        const Utf8Scan::Place& place = scan.firstUtf8Line();
        return refused(place.line, place.column, msg::text<msg::Id::ThisRowIsInUTF>());
    }
    // Reached only when no line shows UTF-8 evidence; this costs a second full pass over the
    // input.
    if (const std::optional<Encoding> encoding = singleByteEncoding(input, start)) {
        EncodingVerdict verdict;
        verdict.encoding = *encoding;
        return verdict;
    }
    // No single-byte reading was plausible either, so the refusal falls back to the first byte
    // that broke UTF-8.
    const Utf8Scan::Place& place = scan.firstInvalid();
    return refused(place.line, place.column,
                   msg::text<msg::Id::ByteIsNotUTF82>(byteText(place.byte)));
}

} // namespace

// Names are matched after trimming and lower-casing, with no partial matches. Plain "utf-16" means
// little-endian, and Latin-1 names are read as Windows-1252. An unknown name gives no encoding.
std::optional<Encoding> encodingNamed(const QString& name) {
    static const std::pair<const char*, Encoding> kNames[] = {
        {"utf-8", Encoding::Utf8},
        {"utf8", Encoding::Utf8},
        {"utf-16", Encoding::Utf16LE},
        {"utf16", Encoding::Utf16LE},
        {"utf-16le", Encoding::Utf16LE},
        {"utf-16be", Encoding::Utf16BE},
        {"windows-1251", Encoding::Windows1251},
        {"cp1251", Encoding::Windows1251},
        {"koi8-r", Encoding::Koi8R},
        {"koi8r", Encoding::Koi8R},
        {"windows-1252", Encoding::Windows1252},
        {"cp1252", Encoding::Windows1252},
        {"latin-1", Encoding::Windows1252},
        {"latin1", Encoding::Windows1252},
        {"iso-8859-1", Encoding::Windows1252},
    };
    const QString lower = name.trimmed().toLower();
    for (const auto& [known, encoding] : kNames) {
        if (lower == QLatin1String(known)) {
            return encoding;
        }
    }
    return std::nullopt;
}

// Detect falls through and is titled UTF-8 with Utf8.
QString encodingTitle(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case Encoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case Encoding::Windows1251:
        return QStringLiteral("Windows-1251");
    case Encoding::Koi8R:
        return QStringLiteral("KOI8-R");
    case Encoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case Encoding::Detect:
    case Encoding::Utf8:
        break;
    }
    return QStringLiteral("UTF-8");
}

QString encodingChoices() {
    return QStringLiteral("utf-8, utf-16, windows-1251, koi8-r, windows-1252");
}

// peek leaves the position where it is. A mark is obeyed only when it agrees with what was given.
// For example, given windows-1251 and a file beginning with the UTF-8 mark, the mark is not
// skipped and its bytes are checked as Windows-1251. Given either UTF-16 order, the mark's order
// wins over the given one.
EncodingVerdict decideEncoding(QIODevice& input, Encoding given) {
    const qint64 start = input.pos();
    const QByteArray head = input.peek(3);
    EncodingVerdict verdict;
    Encoding encoding = given;
    qint64 byteOrderMark = 0;
    const bool utf16Given = given == Encoding::Utf16LE || given == Encoding::Utf16BE;
    if (head.startsWith(kUtf8Bom) && (given == Encoding::Detect || given == Encoding::Utf8)) {
        encoding = Encoding::Utf8;
        byteOrderMark = kUtf8Bom.size();
    } else if ((head.startsWith(kUtf16LeBom) || head.startsWith(kUtf16BeBom)) &&
               (given == Encoding::Detect || utf16Given)) {
        encoding = head.startsWith(kUtf16LeBom) ? Encoding::Utf16LE : Encoding::Utf16BE;
        byteOrderMark = 2;
    }
    // The scanners read from just after the mark. The final seek back to start leaves the caller
    // to skip verdict.byteOrderMark bytes itself.
    input.seek(start + byteOrderMark);
    verdict = encoding == Encoding::Detect ? detect(input, start) : check(input, encoding);
    verdict.byteOrderMark = byteOrderMark;
    input.seek(start);
    return verdict;
}

QString refusedEncodingMessage(const QString& file, const EncodingVerdict& verdict) {
    // The place as SourcePlace renders it, then ": " and the reason.
    return QStringLiteral("%1: %2").arg(SourcePlace{file, verdict.line, verdict.column}.text(),
                                        verdict.reason);
}

// Returns the offset of the first broken sequence's lead byte, or -1 when every byte is valid. It
// keeps the same rules as Utf8Scan without state, over one buffer. A sequence cut off by the
// buffer's end is broken: "A" then C3 gives length 2 at offset 1, and 1 + 2 > 2 returns 1.
qsizetype firstInvalidUtf8(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        const int length = lead < 0x80                    ? 1
                           : lead >= 0xC2 && lead <= 0xDF ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3
                           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                          : 0;
        if (length == 0 || i + length > size) {
            return i;
        }
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) {
                return i;
            }
        }
        // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
        const unsigned char second = length > 1 ? data[i + 1] : 0;
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return i;
        }
        i += length;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------

Utf8Text::Utf8Text(QIODevice& source, Encoding encoding) : source_(source), encoding_(encoding) {
    // Unbuffered, so reads pass straight to readData and QIODevice keeps no second copy of
    // pending_.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void Utf8Text::decodeUtf16(const QByteArray& raw) {
    // carry_ holds an odd byte from the previous block, and a high surrogate kept back from it is
    // put first in the text.
    const QByteArray bytes = carry_ + raw;
    const qsizetype whole = bytes.size() & ~qsizetype(1);
    carry_ = bytes.mid(whole);
    const bool little = encoding_ == Encoding::Utf16LE;
    QString text;
    text.reserve(whole / 2 + 1);
    if (highSurrogate_ != 0) {
        text += QChar(highSurrogate_);
        highSurrogate_ = 0;
    }
    for (qsizetype i = 0; i < whole; i += 2) {
        const auto first = static_cast<unsigned char>(bytes.at(i));
        const auto second = static_cast<unsigned char>(bytes.at(i + 1));
        text += QChar(little ? char16_t(first | (second << 8)) : char16_t((first << 8) | second));
    }
    // A pair cut by the end of the block is finished with the next.
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        highSurrogate_ = text.back().unicode();
        text.chop(1);
    }
    pending_ += text.toUtf8();
}

bool Utf8Text::fill() {
    constexpr qint64 kRawBlock = 1 << 16;
    // Bytes already handed out are dropped first, so pending_ grows only by one decoded block
    // beyond what is unread.
    pending_.remove(0, taken_);
    taken_ = 0;
    const QByteArray raw = source_.read(kRawBlock);
    if (raw.isEmpty()) {
        // A half pair or odd byte left at the end becomes one U+FFFD, and this call still returns
        // true; the next call then finds nothing left and returns false.
        if (highSurrogate_ != 0 || !carry_.isEmpty()) {
            pending_ += QString(QChar::ReplacementCharacter).toUtf8();
            highSurrogate_ = 0;
            carry_.clear();
            return true;
        }
        return false;
    }
    if (encoding_ == Encoding::Utf16LE || encoding_ == Encoding::Utf16BE) {
        decodeUtf16(raw);
    } else if (isSingleByte(encoding_)) {
        const SingleByteTable& table = tableOf(encoding_);
        for (const char ch : raw) {
            const auto value = static_cast<unsigned char>(ch);
            // ASCII bytes are the same in all three tables, so they are copied without a lookup.
            if (value < 0x80) {
                pending_ += ch;
            } else {
                pending_ += table.utf8[value];
            }
        }
    } else {
        pending_ += raw;
    }
    return true;
}

QByteArray Utf8Text::head(qint64 size) {
    // Decodes ahead without consuming; near the end of input it may return fewer than size bytes.
    while (pending_.size() - taken_ < size && fill()) {
    }
    return pending_.mid(taken_, size);
}

qint64 Utf8Text::readData(char* data, qint64 maxSize) {
    // The shortcut applies only while nothing is buffered: once head() has filled pending_, that
    // buffer is drained first, so no byte is skipped or repeated.
    if (encoding_ == Encoding::Utf8 && pending_.size() == taken_) {
        return source_.read(data, maxSize); // as it is: no copy through the buffer
    }
    qint64 done = 0;
    while (done < maxSize) {
        // Returns 0 only when nothing was buffered and the source is exhausted.
        if (pending_.size() == taken_ && !fill()) {
            break;
        }
        const qint64 part = std::min<qint64>(maxSize - done, pending_.size() - taken_);
        std::memcpy(data + done, pending_.constData() + taken_, static_cast<size_t>(part));
        taken_ += part;
        done += part;
    }
    return done;
}

QByteArray withoutByteOrderMark(const QByteArray& bytes) {
    // Only the UTF-8 mark is removed; other bytes are returned as they are.
    return bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes;
}
