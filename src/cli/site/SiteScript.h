#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// The pieces of the site's data files, which are JavaScript (a page opened from the file system
// may load scripts beside it, but may not read data files).
namespace site {

// `text` (UTF-8) as a JavaScript string literal in double quotes, appended to `out`.
void appendStringLiteral(QByteArray& out, const QByteArray& text);
QByteArray stringLiteral(const QString& text);

// Ascending positions as a compact text of letters: each gap to the previous position (the first
// from -1) in base 16, leading digits in 'A'..'P', the last one in 'a'..'p'.
QByteArray encodeGaps(const std::vector<std::int32_t>& positions);
std::vector<std::int32_t> decodeGaps(const QByteArray& text);

// The upper-case mapping that titles are ordered by, for the page to build the same keys: a
// JavaScript array of [first, count, step, shift] runs, each saying that the `count` code points
// first, first + step, ... map to themselves plus `shift`. Every code point not in a run is its
// own upper case.
QByteArray upperCaseRuns();

} // namespace site
