/*
 * Builds a catalogue from the sample data folder named by CINODEX_TEST_DATA: films are read from
 * films.tsv into FilmRows, then the sample img folder, and help when asked, are copied into the
 * fixture. Every failure is thrown as platform::Error and caught by the constructor into error_,
 * which error() reports before the fixture's own error.
 */
#include "support/SampleCatalogue.h"

#include "FilmsTsv.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>

namespace testsupport {

namespace {

// Only plain files are copied, not subfolders, and QFile::copy fails rather than overwrite an
// existing file.
void copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) {
        throw platform::Error(QStringLiteral("cannot make %1").arg(to));
    }
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files)) {
        if (!QFile::copy(source.filePath(name), QDir(to).filePath(name))) {
            throw platform::Error(QStringLiteral("cannot copy %1").arg(source.filePath(name)));
        }
    }
}

} // namespace

QString sampleDataFolder() {
    const QString folder = qEnvironmentVariable("CINODEX_TEST_DATA");
    if (folder.isEmpty()) {
        throw platform::Error(QStringLiteral("CINODEX_TEST_DATA names no sample data folder"));
    }
    return folder;
}

std::vector<FilmRow> sampleFilms() {
    std::vector<FilmRow> films;
    for (const films::FilmRecord& record :
         readFilmsTsv(QDir(sampleDataFolder()).filePath(QStringLiteral("films.tsv")))) {
        // The columns map in table order: title to name, genre to ganre, media to img, description
        // to info.
        films.push_back({record.title, record.genre, record.media, record.description});
    }
    return films;
}

SampleCatalogue::SampleCatalogue(bool withHelp) {
    try {
        // sampleFilms runs inside the try, so an unreadable folder or file ends in error_ with
        // fixture_ left null.
        fixture_ = std::make_unique<CatalogueFixture>(sampleFilms());
        if (!fixture_->isValid()) {
            // Nothing is copied into an invalid fixture; error() then returns the fixture's own
            // reason.
            return;
        }
        const QDir data(sampleDataFolder());
        copyFolder(data.filePath(QStringLiteral("img")), fixture_->mediaFolder());
        if (withHelp) {
            copyFolder(data.filePath(QStringLiteral("help")),
                       QDir(fixture_->root()).filePath(QStringLiteral("help")));
        }
    } catch (const platform::Error& error) {
        error_ = error.message();
    }
}

QString SampleCatalogue::error() const {
    // With fixture_ null there is nothing else to ask, so error_ is returned even when empty.
    if (!error_.isEmpty() || !fixture_) {
        return error_;
    }
    return fixture_->error();
}

} // namespace testsupport
