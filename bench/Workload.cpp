#include "Workload.h"

#include "CatalogueGenerator.h"

#include <algorithm>

namespace bench {

namespace {

constexpr std::uint64_t kWorkloadSeed = 0x7E57'0000'2024ULL;

// A prefix as typed: usually the start of a title that could be in the catalogue, in the case
// the user happened to type it; now and then letters that match nothing in particular.
QString typedPrefix(FilmGenerator& titles, Random& random) {
    if (random.chance(5)) {
        QString letters;
        for (int i = 0, length = 1 + random.below(3); i < length; ++i) {
            letters += QChar(0x0430 + random.below(32)); // а..я
        }
        return letters;
    }
    QString prefix = titles.title().left(1 + random.below(8));
    return random.chance(30) ? prefix.toLower() : prefix;
}

} // namespace

Workload Workload::make(int films, bool quick) {
    Workload work;
    work.films = films;
    // Small catalogues open in a millisecond, where a busy machine's hiccups weigh most: more
    // opens give a steadier median. Large ones take long enough for three.
    work.openRepeats = films >= 200000 ? 3 : 9;
    work.filterRepeats = quick ? 3 : 5;
    Random random(kWorkloadSeed);
    FilmGenerator titles(kWorkloadSeed + 1);
    const int prefixCount = quick ? 500 : 3000;
    for (int i = 0; i < prefixCount; ++i) {
        work.prefixes.push_back(typedPrefix(titles, random));
    }
    work.steps = std::min(quick ? 500 : 3000, films - 1);
    work.stepFrom = random.below(std::max(1, films - work.steps));
    const int posts = std::min(quick ? 10 : 100, films);
    for (int i = 0; i < posts; ++i) {
        work.postRows.push_back(random.below(films));
    }
    return work;
}

} // namespace bench
