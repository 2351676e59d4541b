/*
 * Names, detects, checks and decodes the two text encodings the tool reads. A single scanner,
 * scanUtf8, serves both the strict check and detection. The two differ only in whether a sequence
 * cut off by the end of the bytes counts as valid.
 */
#include "cli/TextEncoding.h"

#include "platform/core/Codepage.h"

// Matching ignores letter case, and no name maps to Encoding::Detect.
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
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and up only code points
    // past U+10FFFF, so none of them lead.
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
        // A sequence runs past the end: the bytes E2 82 give -1 when cut sequences are allowed and
        // 0 when they are not.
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

Encoding detectEncoding(const QByteArray& head) {
    if (head.startsWith(kUtf8Bom)) {
        return Encoding::Utf8;
    }
    // Any invalid byte in the sample means Windows-1251; an empty sample counts as UTF-8.
    return scanUtf8(head, true) < 0 ? Encoding::Utf8 : Encoding::Windows1251;
}

std::optional<QString> decodeText(const QByteArray& bytes, Encoding encoding) {
    // Every encoding other than Windows-1251, Detect included, is checked and decoded as UTF-8.
    if (encoding == Encoding::Windows1251) {
        return platform::fromWindows1251(bytes);
    }
    if (firstInvalidUtf8(bytes) >= 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(bytes);
}
