#pragma once

#include "support/CatalogueFixture.h"

#include <memory>

namespace testsupport {

// The source tree's sample data folder (data/), from the test environment's CINODEX_TEST_DATA.
QString sampleDataFolder();

// The sample catalogue's films as data/films.tsv lists them ("\n" in a value read as CR LF).
// Throws platform::Error when the file cannot be read.
std::vector<FilmRow> sampleFilms();

// A fresh catalogue holding the sample films and a copy of the sample media folder, so the
// program starts on it as it would on the catalogue it ships with; `withHelp` also copies the
// help page into <root>/help/. It is the program's data root while it lives.
class SampleCatalogue {
public:
    explicit SampleCatalogue(bool withHelp = false);
    SampleCatalogue(const SampleCatalogue&) = delete;
    SampleCatalogue& operator=(const SampleCatalogue&) = delete;

    // False when the sample could not be read or copied; the reason is in error().
    bool isValid() const { return fixture_ && fixture_->isValid() && error_.isEmpty(); }
    QString error() const;
    const CatalogueFixture& fixture() const { return *fixture_; }

private:
    std::unique_ptr<CatalogueFixture> fixture_;
    QString error_;
};

} // namespace testsupport
