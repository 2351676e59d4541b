/*
 * Holds one process-wide flag that choose() sets and that pick() and count() read to give Russian
 * or English text; until choose() is called, everything is English.
 */
#include "messages/Language.h"

namespace language {

namespace {

bool chosenRussian = false;

} // namespace

void choose(const QString& name) {
    // Only the exact name "ru" selects Russian; any other, "ru_RU" included, gives English.
    chosenRussian = name == QLatin1String("ru");
}

bool russian() {
    return chosenRussian;
}

QString pick(const QString& english, const QString& russian) {
    return chosenRussian ? russian : english;
}

QString count(std::int64_t n, const QString& englishOne, const QString& englishMany,
              const QString& russianOne, const QString& russianFew, const QString& russianMany) {
    if (!chosenRussian) {
        return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? englishOne : englishMany);
    }
    // Russian takes the form of the last digit, except that 11 to 14 take the many-form.
    const std::int64_t lastTwo = (n < 0 ? -n : n) % 100;
    const std::int64_t last = lastTwo % 10;
    // For 112, lastTwo is 12, so it takes the many-form; 21 takes the one-form and 23 the
    // few-form.
    const QString& noun = lastTwo >= 11 && lastTwo <= 14 ? russianMany
                          : last == 1                    ? russianOne
                          : last >= 2 && last <= 4       ? russianFew
                                                         : russianMany;
    return QStringLiteral("%1 %2").arg(n).arg(noun);
}

} // namespace language
