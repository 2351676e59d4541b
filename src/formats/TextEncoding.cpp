#include "formats/TextEncoding.h"

#include "formats/Film.h"
#include "messages/Language.h"
#include "platform/core/Codepage.h"

#include <cctype>

std::optional<Encoding> encodingNamed(const QString& name) {
    const QString lower = name.toLower();
    if (lower == QLatin1String("utf-8") || lower == QLatin1String("utf8")) {
        return Encoding::Utf8;
    }
    if (lower == QLatin1String("windows-1251") || lower == QLatin1String("cp1251")) {
        return Encoding::Windows1251;
    }
    return std::nullopt;
}

namespace {

// Length of the UTF-8 sequence a lead byte starts, 0 for a byte that cannot lead one.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Index of the first invalid byte; `cutAllowed` accepts a sequence the end of the bytes cuts.
qsizetype scanUtf8(const QByteArray& bytes, bool cutAllowed) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const int length = sequenceLength(data[i]);
        if (length == 0) {
            return i;
        }
        if (i + length > size) {
            return cutAllowed ? -1 : i;
        }
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) {
                return i;
            }
        }
        // Overlong three- and four-byte forms, surrogates and code points past U+10FFFF.
        const unsigned char second = data[i + 1 < size ? i + 1 : i];
        if ((data[i] == 0xE0 && second < 0xA0) || (data[i] == 0xED && second > 0x9F) ||
            (data[i] == 0xF0 && second < 0x90) || (data[i] == 0xF4 && second > 0x8F)) {
            return i;
        }
        i += length;
    }
    return -1;
}

} // namespace

qsizetype firstInvalidUtf8(const QByteArray& bytes) {
    return scanUtf8(bytes, false);
}

namespace {

// Windows-1251 bytes above ASCII as Cyrillic text holds them: letters (А-я, Ё, ё and the
// Ukrainian and Belarusian ones), punctuation that such text uses and that counts for neither
// side, and the rest. UTF-8 Cyrillic read in this code page is half letters (the lead bytes) and
// half the rest; Cyrillic text in it is nearly all letters.
enum class HighByte { Letter, Neutral, Other, Unassigned };

HighByte classify(unsigned char byte) {
    if (byte >= 0xC0) {
        return HighByte::Letter;
    }
    switch (byte) {
    case 0xA8:
    case 0xB8: // Ё ё
    case 0xA1:
    case 0xA2:
    case 0xA5:
    case 0xAA:
    case 0xAF: // Ў ў Ґ Є Ї
    case 0xB2:
    case 0xB3:
    case 0xB4:
    case 0xBA:
    case 0xBF: // І і ґ є ї
        return HighByte::Letter;
    case 0x85:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x96:
    case 0x97: // … ‘ ’ “ ” – —
    case 0xA0:
    case 0xA7:
    case 0xA9:
    case 0xAB:
    case 0xB0:
    case 0xB9:
    case 0xBB: // nbsp § © « ° № »
        return HighByte::Neutral;
    case 0x98:
        return HighByte::Unassigned;
    default:
        return HighByte::Other;
    }
}

// Of the letters and other bytes above ASCII, at least this share must be letters.
constexpr double kCyrillicLetterShare = 0.9;
constexpr qint64 kScanBlock = 1 << 20;

} // namespace

EncodingVerdict decideEncoding(QIODevice& input) {
    const qint64 start = input.pos();
    EncodingVerdict verdict;
    std::int64_t letters = 0;
    std::int64_t others = 0;
    bool unassigned = false;
    bool invalidFound = false;
    enum class Before { Other, LatinLetter, CyrillicLetter } before = Before::Other;
    std::int64_t line = 1;
    std::int64_t column = 1;
    QByteArray carry; // a UTF-8 sequence cut by the end of a block, judged with the next one
    for (;;) {
        const QByteArray fresh = input.read(kScanBlock);
        const bool atEnd = fresh.isEmpty() || input.atEnd();
        for (const char ch : fresh) {
            const auto byte = static_cast<unsigned char>(ch);
            // A letter beside a Latin one is no Cyrillic text ("Café" in Latin-1): Cyrillic
            // words are Cyrillic throughout.
            const bool latinLetter = std::isalpha(byte) != 0 && byte < 0x80;
            if (byte < 0x80) {
                if (latinLetter && before == Before::CyrillicLetter) {
                    --letters;
                    ++others;
                }
                before = latinLetter ? Before::LatinLetter : Before::Other;
                continue;
            }
            const HighByte kind = classify(byte);
            const bool mixed = kind == HighByte::Letter && before == Before::LatinLetter;
            letters += kind == HighByte::Letter && !mixed;
            others += kind == HighByte::Other || mixed;
            unassigned = unassigned || kind == HighByte::Unassigned;
            before = kind == HighByte::Letter && !mixed ? Before::CyrillicLetter : Before::Other;
        }
        if (!invalidFound) {
            const QByteArray block = carry + fresh;
            carry.clear();
            const qsizetype invalid = scanUtf8(block, false);
            const bool onlyCut = invalid >= 0 && !atEnd && scanUtf8(block, true) < 0;
            const qsizetype counted = invalid < 0 ? block.size() : invalid;
            for (qsizetype i = 0; i < counted; ++i) {
                const auto byte = static_cast<unsigned char>(block.at(i));
                if (byte == '\n') {
                    ++line;
                    column = 1;
                } else if ((byte & 0xC0) != 0x80) {
                    ++column;
                }
            }
            if (onlyCut) {
                carry = block.mid(invalid);
            } else if (invalid >= 0) {
                invalidFound = true;
                verdict.line = line;
                verdict.column = column;
                verdict.byte = static_cast<unsigned char>(block.at(invalid));
            }
        }
        if (atEnd) {
            break;
        }
    }
    input.seek(start);
    if (!invalidFound) {
        verdict.encoding = Encoding::Utf8;
    } else if (!unassigned && letters > 0 &&
               static_cast<double>(letters) >=
                   kCyrillicLetterShare * static_cast<double>(letters + others)) {
        verdict.encoding = Encoding::Windows1251;
    }
    return verdict;
}

std::optional<QString> decodeText(const QByteArray& bytes, Encoding encoding) {
    if (encoding == Encoding::Windows1251) {
        return platform::fromWindows1251(bytes);
    }
    if (firstInvalidUtf8(bytes) >= 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}

QString undecidedEncodingMessage(const QString& file, const EncodingVerdict& verdict) {
    const QString place = SourcePlace{file, verdict.line, verdict.column}.text();
    const QString byte = QStringLiteral("0x") +
                         QStringLiteral("%1").arg(verdict.byte, 2, 16, QLatin1Char('0')).toUpper();
    return language::pick(
        QStringLiteral("%1: byte %2 is not UTF-8, and the file does not read as Cyrillic text in "
                       "Windows-1251 either; give its encoding with --encoding utf-8 or "
                       "--encoding windows-1251")
            .arg(place, byte),
        QStringLiteral("%1: байт %2 не UTF-8, и файл не читается как русский текст в "
                       "Windows-1251; укажите кодировку: --encoding utf-8 или "
                       "--encoding windows-1251")
            .arg(place, byte));
}

QByteArray withoutByteOrderMark(const QByteArray& bytes) {
    return bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes;
}

void skipByteOrderMark(QIODevice& input) {
    if (input.peek(kUtf8Bom.size()) == kUtf8Bom) {
        input.read(kUtf8Bom.size());
    }
}
