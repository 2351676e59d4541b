#pragma once

#include <QString>
#include <cstdint>

// The language of the companion's messages and reports: Russian under a Russian locale, English
// otherwise. Chosen once, at the start of a run.
namespace language {

// "ru" or "en".
void choose(const QString& name);
bool russian();

// The text in the chosen language. The companion's texts are entries of the message catalogue
// (Catalogue.h) instead; these two remain for code that has not moved yet, and test_messages
// fails on a call of either in src/cli/ or src/formats/.
QString pick(const QString& english, const QString& russian);

// "1 film", "2 films"; "1 фильм", "2 фильма", "5 фильмов", "21 фильм" - the count with the
// noun in its plural form for that count.
QString count(std::int64_t n, const QString& englishOne, const QString& englishMany,
              const QString& russianOne, const QString& russianFew, const QString& russianMany);

} // namespace language
