/*
 * Applies the apostrophe rule for formula-like cells both ways, on UTF-8 bytes when writing and on
 * decoded text when reading, sharing one test for formula starts.
 */
#include "formats/SpreadsheetCells.h"

namespace {

constexpr char kApostrophe = '\'';

bool startsFormula(char first) {
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
           first == '\r';
}

// True when the cell begins with an apostrophe that reading takes away.
bool startsWithNeutraliser(const QString& text) {
    // Only an ASCII second character counts, matching the byte test, where any non-ASCII character
    // starts with a byte of 0x80 or more.
    return text.size() >= 2 && text.at(0) == QLatin1Char(kApostrophe) &&
           text.at(1).unicode() < 0x80 &&
           (text.at(1) == QLatin1Char(kApostrophe) || startsFormula(text.at(1).toLatin1()));
}

bool startsWithNeutraliser(const QByteArray& utf8) {
    return utf8.size() >= 2 && utf8.at(0) == kApostrophe &&
           (utf8.at(1) == kApostrophe || startsFormula(utf8.at(1)));
}

} // namespace

bool needsNeutralising(const QByteArray& utf8) {
    return !utf8.isEmpty() && (startsFormula(utf8.at(0)) || startsWithNeutraliser(utf8));
}

QByteArray neutralised(const QByteArray& utf8) {
    return kApostrophe + utf8;
}

QString restoredCell(const QString& cell) {
    return startsWithNeutraliser(cell) ? cell.mid(1) : cell;
}
