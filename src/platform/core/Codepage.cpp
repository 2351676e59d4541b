/*
 * Converts between UTF-16 text and Windows-1251 bytes, one byte per code unit in each direction.
 * ASCII passes through unchanged. U+0410..U+044F are mapped by arithmetic to and from 0xC0..0xFF,
 * and the bytes 0x80..0xBF go through the kHighHalf table. One unit or byte with no counterpart
 * fails the whole conversion.
 */
#include "platform/core/Codepage.h"

#include <array>

namespace platform {

namespace {

// Bytes 0x80..0xBF of Windows-1251; 0x98 is unassigned. 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

// U+0416 lies in the letter block: 0xC0 + 6 gives 0xC6.
std::optional<char> byteOf(char16_t ch) {
    if (ch < 0x80) {
        return static_cast<char>(ch);
    }
    if (ch >= 0x0410 && ch <= 0x044F) {
        return static_cast<char>(0xC0 + (ch - 0x0410));
    }
    // Linear search over the 64 entries; entry i stands for byte 0x80 + i.
    for (size_t i = 0; i < kHighHalf.size(); ++i) {
        // The zero entry marks the unassigned byte, so it is never returned as a match.
        if (kHighHalf[i] == ch && ch != 0) {
            return static_cast<char>(0x80 + i);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> toWindows1251(const QString& text) {
    QByteArray bytes;
    // One byte per UTF-16 unit, so the reserved size is exact when the conversion succeeds. A
    // character outside the BMP comes as two surrogate units, neither of which maps.
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const std::optional<char> byte = byteOf(ch.unicode());
        if (!byte) {
            // No partial result: one unmappable unit fails the whole text.
            return std::nullopt;
        }
        bytes.append(*byte);
    }
    return bytes;
}

std::optional<QString> fromWindows1251(const QByteArray& bytes) {
    // One character per byte, so the string is sized up front and filled in place.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        char16_t ch = code;
        if (code >= 0xC0) {
            // Byte 0xC6 gives 0x0410 + 6 = U+0416.
            ch = static_cast<char16_t>(0x0410 + (code - 0xC0));
        } else if (code >= 0x80) {
            ch = kHighHalf[code - 0x80];
            if (ch == 0) {
                return std::nullopt;
            }
        }
        *out++ = QChar(ch);
    }
    return text;
}

} // namespace platform
