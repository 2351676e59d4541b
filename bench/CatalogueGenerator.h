#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace bench {

// A small, fast generator whose sequence is the same on every platform and compiler (the
// standard distributions are not), so a cached catalogue and a fresh one are identical.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, bound); bound > 0.
    int below(int bound);
    bool chance(int percent) { return below(100) < percent; }
    template <typename List> const auto& pick(const List& list) {
        return list.at(below(static_cast<int>(list.size())));
    }

private:
    std::uint64_t state_;
};

struct Film {
    QString name;
    QString genre;
    QString img;
    QString info;
};

// Films that look like a real catalogue's: Russian and Latin titles in mixed letter case, some
// with "ё", digits or quotes in front; mostly the five genres of the genre filter with a few
// others; media base names; descriptions of 200 to 500 characters on several lines.
class FilmGenerator {
public:
    explicit FilmGenerator(std::uint64_t seed) : random_(seed) {}
    Film film(int number);
    QString title();

private:
    Random random_;

    QString russianTitle();
    QString latinTitle();
    QString withLetterCase(QString title);
    QString genre();
    QString description();
};

// The genre that the benchmark filters on, one of the five the genre window offers.
inline const QString kFilteredGenre = QStringLiteral("драма");

// The folder holding "Films.db" with `films` generated films, under `cacheRoot`. A catalogue
// made by an earlier run is reused; a new one is built in a scratch folder and renamed into
// place only when complete, so an interrupted run never leaves a half-made catalogue behind.
// `progress` hears about a generation in progress. Throws platform::Error on failure.
QString ensureCatalogue(const QString& cacheRoot, int films,
                        const std::function<void(const QString&)>& progress);

} // namespace bench
