/*
 * Fills catalogue messages in the language of the run. format() takes a message's only form;
 * formatCount() chooses a plural form from the count and passes the count as %1. Both hand the
 * pattern to filled(), which replaces each %N by its argument in a single left-to-right pass.
 */
#include "messages/Catalogue.h"

#include "messages/Language.h"

#include <vector>

namespace msg {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Replaces %1..%99 by the arguments in one pass, so that an argument's own "%2" (a file name,
// a title) is never taken for a placeholder. A number beyond the arguments stays as written.
QString filled(std::string_view pattern, const std::vector<QString>& arguments) {
    const QString text = fromView(pattern);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool placeholder =
            text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit();
        if (!placeholder) {
            result += text[i];
            continue;
        }
        // A placeholder is one or two digits. With one argument "a", "%1x" gives "ax", while "%10"
        // stays "%10": its number 10 exceeds the argument count, so only the '%' is copied and the
        // digits follow as text.
        qsizetype end = i + 2;
        if (end < text.size() && text[end].isDigit()) {
            ++end;
        }
        const int number = QStringView(text).mid(i + 1, end - i - 1).toInt();
        if (number >= 1 && number <= static_cast<int>(arguments.size())) {
            result += arguments[static_cast<std::size_t>(number - 1)];
            // The index is set to the last digit so that the loop's ++i continues just after the
            // placeholder.
            i = end - 1;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace

int englishForm(std::int64_t n) {
    return n == 1 ? 0 : 1;
}

int russianForm(std::int64_t n) {
    // The last digit decides, except that 11 to 14 take the many-form.
    const std::int64_t lastTwo = (n < 0 ? -n : n) % 100;
    const std::int64_t last = lastTwo % 10;
    if (lastTwo >= 11 && lastTwo <= 14) {
        return 2;
    }
    if (last == 1) {
        return 0;
    }
    return last >= 2 && last <= 4 ? 1 : 2;
}

QString inRunLanguage(const QString& english, const QString& russian) {
    return language::russian() ? russian : english;
}

QString englishText(Id id) {
    return fromView(entry(id).english[0]);
}

QString russianText(Id id) {
    return fromView(entry(id).russian[0]);
}

QString format(Id id, std::initializer_list<QString> arguments) {
    const Entry& e = entry(id);
    return filled(language::russian() ? e.russian[0] : e.english[0],
                  std::vector<QString>(arguments));
}

QString formatCount(Id id, std::int64_t n, std::initializer_list<QString> arguments) {
    const Entry& e = entry(id);
    // The count goes first so that it fills %1, and the caller's arguments fill %2 onwards.
    std::vector<QString> all{QString::number(n)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::string_view form = language::russian()
                                      ? e.russian[static_cast<std::size_t>(russianForm(n))]
                                      : e.english[static_cast<std::size_t>(englishForm(n))];
    return filled(form, all);
}

} // namespace msg
