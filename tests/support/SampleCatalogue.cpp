#include "support/SampleCatalogue.h"

#include "platform/services/Error.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace testsupport {

namespace {

QString unescaped(const QString& value) {
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += next == QLatin1Char('n') ? QStringLiteral("\r\n") : QString(next);
        } else {
            text += value.at(i);
        }
    }
    return text;
}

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
    QFile tsv(QDir(sampleDataFolder()).filePath(QStringLiteral("films.tsv")));
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw platform::Error(QStringLiteral("cannot read %1").arg(tsv.fileName()));
    }
    QTextStream in(&tsv);
    in.readLine(); // the header
    std::vector<FilmRow> films;
    while (!in.atEnd()) {
        const QStringList values = in.readLine().split(QLatin1Char('\t'));
        if (values.size() == 4) {
            films.push_back({unescaped(values[0]), unescaped(values[1]), unescaped(values[2]),
                             unescaped(values[3])});
        }
    }
    return films;
}

SampleCatalogue::SampleCatalogue(bool withHelp) {
    try {
        fixture_ = std::make_unique<CatalogueFixture>(sampleFilms());
        if (!fixture_->isValid()) {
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
    if (!error_.isEmpty() || !fixture_) {
        return error_;
    }
    return fixture_->error();
}

} // namespace testsupport
