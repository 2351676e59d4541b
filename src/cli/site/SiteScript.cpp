/*
 * Turns program data into pieces of JavaScript source: byte strings become double-quoted literals,
 * ascending integer positions become compact letter text (and back), and Qt's upper-case mapping
 * becomes a table of runs. appendStringLiteral works on UTF-8 bytes, and stringLiteral converts a
 * QString to UTF-8 before calling it. encodeGaps and decodeGaps are inverses: the decoder depends
 * on the encoder ending each gap with a lower-case letter.
 */
#include "cli/site/SiteScript.h"

#include <QChar>

namespace site {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendEscape(QByteArray& out, unsigned code) {
    out += "\\u00";
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

} // namespace

void appendStringLiteral(QByteArray& out, const QByteArray& text) {
    out += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        // Quote and backslash get a backslash in front. Every other byte from 0x20 up, including
        // UTF-8 lead and continuation bytes, is copied as is, except for the two separator
        // sequences below.
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20) {
            appendEscape(out, byte);
        } else if (byte == 0xE2 && i + 2 < size && bytes[i + 1] == 0x80 &&
                   (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9)) {
            // Line and paragraph separators end a string literal in older script engines.
            out += bytes[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two continuation bytes, since the escape above already stands for the
            // whole three-byte sequence.
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
}

QByteArray stringLiteral(const QString& text) {
    QByteArray out;
    appendStringLiteral(out, text.toUtf8());
    return out;
}

QByteArray encodeGaps(const std::vector<std::int32_t>& positions) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(positions.size()) * 2);
    std::int32_t previous = -1;
    // Eight hex digits hold any 32-bit gap.
    char digits[8];
    for (const std::int32_t position : positions) {
        // The first gap is measured from -1, so position 0 gives gap 1. For example, positions {0,
        // 5, 21} give gaps 1, 5 and 16, which encode as "b", "f" and "Ba".
        auto gap = static_cast<std::uint32_t>(position - previous);
        previous = position;
        int count = 0;
        do {
            digits[count++] = static_cast<char>(gap & 0xF);
            gap >>= 4;
        } while (gap != 0);
        // Higher digits are written most significant first as 'A'..'P'. The lowest digit, written
        // as 'a'..'p', marks the end of the gap.
        for (int i = count - 1; i > 0; --i) {
            out += static_cast<char>('A' + digits[i]);
        }
        out += static_cast<char>('a' + digits[0]);
    }
    return out;
}

std::vector<std::int32_t> decodeGaps(const QByteArray& text) {
    std::vector<std::int32_t> positions;
    std::int32_t previous = -1;
    std::uint32_t gap = 0;
    for (const char ch : text) {
        if (ch >= 'A' && ch <= 'P') {
            gap = gap * 16 + static_cast<std::uint32_t>(ch - 'A');
        } else {
            // Any character that is not 'A'..'P' ends a gap. For "Ba", 'B' accumulates 1, then
            // 1*16 + 0 = 16 is added to the previous position.
            previous += static_cast<std::int32_t>(gap * 16 + static_cast<std::uint32_t>(ch - 'a'));
            positions.push_back(previous);
            gap = 0;
        }
    }
    return positions;
}

QByteArray upperCaseRuns() {
    struct Run {
        char32_t first = 0;
        char32_t last = 0;
        char32_t step = 0;
        int count = 0;
        qint64 shift = 0;
    };
    std::vector<Run> runs;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        const char32_t upper = QChar::toUpper(code);
        if (upper == code) {
            continue;
        }
        const qint64 shift = static_cast<qint64>(upper) - static_cast<qint64>(code);
        if (!runs.empty()) {
            Run& run = runs.back();
            const char32_t step = code - run.last;
            // A run grows while the shift stays the same and the code points stay the same
            // distance apart. The second member may be 1 or 2 away, and that distance fixes the
            // step for the rest of the run. For example, three neighbours that each map by -32
            // become one run with count 3 and step 1.
            if (run.shift == shift && (run.count == 1 ? step <= 2 : step == run.step)) {
                run.step = step;
                run.last = code;
                ++run.count;
                continue;
            }
        }
        // A new run starts with step 1; the step is only settled when a second member joins.
        runs.push_back({code, code, 1, 1, shift});
    }
    QByteArray out = "[";
    for (const Run& run : runs) {
        out += QStringLiteral("[%1,%2,%3,%4],")
                   .arg(static_cast<uint>(run.first))
                   .arg(run.count)
                   .arg(static_cast<uint>(run.step))
                   .arg(run.shift)
                   .toLatin1();
    }
    // Overwrites the comma after the last run, turning the list into a closed array.
    out.back() = ']';
    return out;
}

} // namespace site
