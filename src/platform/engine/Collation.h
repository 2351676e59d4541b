#pragma once

// The order of the secondary indexes: how a text becomes the key a key column holds.
//
// Titles are ordered as Russian readers expect (ICU's Russian collation): letter case and the
// dots of Ё do not decide the order, Cyrillic comes before Latin, digits before letters; two
// texts that differ only in case or in Ё/Е are still told apart (Е before Ё, lower case before
// upper case), so the order is total and the same on every opening. A search looks at the
// letters only, so "ежик" finds "Ёжик в тумане".

#include <QByteArray>
#include <QString>

namespace db {

// Which rule made a file's keys. Files made before the catalogue recorded its version hold
// legacy keys (every letter upper-cased, Ё after all Е-words); they are re-keyed on their first
// writable opening, and a read-only one is browsed by the rule it was written with.
enum class KeyRule { Legacy, Russian };

// The collation key of a text under the current rule: what the secondary indexes order by.
// Valid UTF-8, compared byte by byte (SQLite's BINARY order, std::string's order).
QByteArray collationKey(const QString& text);
QByteArray collationKey(const QString& text, KeyRule rule);

// The part of a key that a search compares: letters without their case or Ё's dots. Every key
// of a text that begins with `text` (letter case and Ё/Е aside) is at or after it, and every
// key of a text that sorts before it is below it.
QByteArray searchKey(const QString& text, KeyRule rule = KeyRule::Russian);

// What the catalogue records as the version of its keys: the rule and the collator's version
// ("ru/153.120.42.0" for ICU 72). A file whose recorded version differs is re-keyed.
QString collationVersion();

} // namespace db
