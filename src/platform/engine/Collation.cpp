#include "platform/engine/Collation.h"

#include "platform/core/Error.h"

#include <QList>
#include <memory>
#include <string>
#include <unicode/ucol.h>
#include <unicode/uvernum.h>

namespace db {

namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

Collator openRussian() {
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open("ru", &status));
    if (U_FAILURE(status) || !collator) {
        throw platform::Error(QStringLiteral("Cannot open the Russian collation: %1")
                                  .arg(QString::fromLatin1(u_errorName(status))));
    }
    // Tertiary strength: letters first, then accents (Ё after Е), then case; texts equal at all
    // three levels are the same text for ordering, and the row id decides between them.
    ucol_setStrength(collator.get(), UCOL_TERTIARY);
    return collator;
}

// One collator per thread: the read ahead runs on a thread of its own, and ICU leaves it open
// whether one collator may serve two threads at once.
const UCollator* russian() {
    thread_local const Collator collator = openRussian();
    return collator.get();
}

// ICU's sort key, without its closing zero, its bytes taken as Latin-1 characters and written
// as UTF-8: the key column then holds valid text, and UTF-8 keeps the bytes' order.
QByteArray russianKey(const QString& text) {
    const auto* utf16 = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    std::string bytes(static_cast<size_t>(length) * 4 + 16, '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    int32_t needed =
        ucol_getSortKey(russian(), utf16, length, out, static_cast<int32_t>(bytes.size()));
    if (needed > static_cast<int32_t>(bytes.size())) {
        bytes.resize(static_cast<size_t>(needed));
        out = reinterpret_cast<uint8_t*>(bytes.data());
        needed = ucol_getSortKey(russian(), utf16, length, out, needed);
    }
    const auto size = static_cast<qsizetype>(needed > 0 ? needed - 1 : 0);
    return QString::fromLatin1(bytes.data(), size).toUtf8();
}

// The rule of files made before the catalogue recorded its version: each code point upper-cased,
// Ё written as Е followed by the last code point, so that it sorts after every Е-word.
QByteArray legacyKey(const QString& text) {
    constexpr char32_t kCapitalIo = 0x0401;
    constexpr char32_t kCapitalIe = 0x0415;
    constexpr char32_t kAfterAll = 0x10FFFF;
    std::u32string key;
    key.reserve(static_cast<size_t>(text.size()) + 2);
    for (const char32_t ch : text.toUcs4()) {
        const char32_t upper = QChar::toUpper(ch);
        if (upper == kCapitalIo) {
            key.push_back(kCapitalIe);
            key.push_back(kAfterAll);
        } else {
            key.push_back(upper);
        }
    }
    return QString::fromUcs4(key.data(), static_cast<qsizetype>(key.size())).toUtf8();
}

// ICU separates the levels of a sort key by the byte 01, which no weight uses.
constexpr char kLevelSeparator = '\x01';

} // namespace

QByteArray collationKey(const QString& text) {
    return russianKey(text);
}

QByteArray collationKey(const QString& text, KeyRule rule) {
    return rule == KeyRule::Russian ? russianKey(text) : legacyKey(text);
}

QByteArray searchKey(const QString& text, KeyRule rule) {
    if (rule == KeyRule::Legacy) {
        return legacyKey(text); // the search those files were made for
    }
    QByteArray key = russianKey(text);
    const qsizetype separator = key.indexOf(kLevelSeparator);
    return separator < 0 ? key : key.left(separator);
}

QString collationVersion() {
    UVersionInfo version{};
    ucol_getVersion(russian(), version);
    char text[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, text);
    return QStringLiteral("ru/") + QString::fromLatin1(text);
}

} // namespace db
