#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

// The companion's message catalogue: every text it prints, throws or writes into a report, in
// English and Russian, each named once. Code refers to a message by its name and gives its
// arguments; the number of arguments is checked when the code is compiled, and the texts are
// walked by a test (both languages present, the same placeholders, Cyrillic in the Russian).
//
// The messages are listed in the *.inc files beside this header, one area each:
//     CINODEX_MESSAGE(Name, "English %1", "Русский %1")
//     CINODEX_PLURAL(Name, "%1 film", "%1 films", "%1 фильм", "%1 фильма", "%1 фильмов")
// Placeholders are %1, %2, ... in order of the arguments, each used at least once in every
// language (a translation may reorder them). A plural's count is always %1.
//
// Moving a call `language::pick(QStringLiteral("E %1"), QStringLiteral("Р %1")).arg(x)` here:
//   1. add CINODEX_MESSAGE(SomeName, "E %1", "Р %1") to the .inc of its area;
//   2. write msg::text<msg::Id::SomeName>(x) at the call.
// `language::count(n, one, many, ruOne, ruFew, ruMany)` becomes a CINODEX_PLURAL whose forms
// carry "%1 " before the noun, and msg::count<msg::Id::Name>(n).
// Qt's moc reads this header through the files that include it and need not see the lists.
#ifndef Q_MOC_RUN

namespace msg {

enum class Id : int {
#define CINODEX_MESSAGE(name, english, russian) name,
#define CINODEX_PLURAL(name, englishOne, englishMany, russianOne, russianFew, russianMany) name,
#include "messages/AllTexts.inc"
#undef CINODEX_MESSAGE
#undef CINODEX_PLURAL
};

// One entry of the catalogue. A plain message has one form per language; a plural has two in
// English (one, many) and three in Russian (one, few, many).
struct Entry {
    std::string_view name;
    bool plural;
    std::array<std::string_view, 2> english;
    std::array<std::string_view, 3> russian;
};

inline constexpr Entry kEntries[] = {
#define CINODEX_MESSAGE(name, english, russian) {#name, false, {english, {}}, {russian, {}, {}}},
#define CINODEX_PLURAL(name, englishOne, englishMany, russianOne, russianFew, russianMany)         \
    {#name, true, {englishOne, englishMany}, {russianOne, russianFew, russianMany}},
#include "messages/AllTexts.inc"
#undef CINODEX_MESSAGE
#undef CINODEX_PLURAL
};

inline constexpr int kEntryCount = static_cast<int>(std::size(kEntries));

constexpr const Entry& entry(Id id) {
    return kEntries[static_cast<int>(id)];
}

// The highest placeholder number in a text: %1 to %99, as QString::arg reads them.
constexpr int highestPlaceholder(std::string_view text) {
    int highest = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '%' || text[i + 1] < '0' || text[i + 1] > '9') {
            continue;
        }
        int number = text[i + 1] - '0';
        if (i + 2 < text.size() && text[i + 2] >= '0' && text[i + 2] <= '9') {
            number = number * 10 + (text[i + 2] - '0');
        }
        highest = number > highest ? number : highest;
    }
    return highest;
}

// The text of a message, in the language of the run, with its placeholders filled in one pass
// (an argument that itself holds "%1" is left as it is).
QString format(Id id, std::initializer_list<QString> arguments);
// The form of a plural for n, in the language of the run, filled in with n and the arguments.
QString formatCount(Id id, std::int64_t n, std::initializer_list<QString> arguments);

// A text that a data table of another part holds in both languages (the catalogue's field
// labels in films/Film.h), in the language of the run; test_messages walks that table too.
QString inRunLanguage(const QString& english, const QString& russian);

// Either language's text, for the walk over the catalogue and for tests.
QString englishText(Id id);
QString russianText(Id id);

// Which of a plural's forms a count takes: English 0 one, 1 many; Russian 0 one, 1 few, 2 many.
int englishForm(std::int64_t n);
int russianForm(std::int64_t n);

namespace detail {

template <typename T> QString argumentText(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        static_assert(!std::is_same_v<T, bool>, "a message argument is a text or a number");
        return {};
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(value);
    } else {
        return QString(value);
    }
}

} // namespace detail

// The message `id` with its arguments: msg::text<msg::Id::NoCatalogue>(folder, fileName).
template <Id id, typename... Arguments> QString text(const Arguments&... arguments) {
    static_assert(!entry(id).plural, "a plural message is given with msg::count");
    static_assert(highestPlaceholder(entry(id).english[0]) == sizeof...(Arguments),
                  "the message takes another number of arguments");
    return format(id, {detail::argumentText(arguments)...});
}

// The plural message `id` for the count n (its %1), with the rest of its arguments (%2 on).
template <Id id, typename... Arguments>
QString count(std::int64_t n, const Arguments&... arguments) {
    static_assert(entry(id).plural, "a plain message is given with msg::text");
    static_assert(highestPlaceholder(entry(id).english[1]) == 1 + sizeof...(Arguments),
                  "the message takes another number of arguments");
    return formatCount(id, n, {detail::argumentText(arguments)...});
}

} // namespace msg

#endif // Q_MOC_RUN
