/*
 * Converts benchmark Figures to and from the line-based text the measuring process hands back, and
 * merges several rounds into one. Each line is a name followed by space-separated numbers. The
 * kSampleFields table drives both writing and reading, so series names and members stay matched.
 * merged appends every round's samples, keeps each round's first open separately, and keeps the
 * largest peak memory.
 */
#include "Figures.h"

#include "platform/core/Error.h"

#include <QList>
#include <algorithm>
#include <array>
#include <utility>

namespace bench {

namespace {

// Pointer-to-member table of the sample series; firstOpen is not in it, so it is never written or
// read as text.
const std::array<std::pair<const char*, Samples Figures::*>, 10> kSampleFields = {{
    {"open", &Figures::open},
    {"openProcessor", &Figures::openProcessor},
    {"count", &Figures::count},
    {"nearest", &Figures::nearest},
    {"filterOn", &Figures::filterOn},
    {"filterOff", &Figures::filterOff},
    {"genreWindow", &Figures::genreWindow},
    {"next", &Figures::next},
    {"prior", &Figures::prior},
    {"post", &Figures::post},
}};

// 17 significant digits let a double read back exactly.
QByteArray number(double value) {
    return QByteArray::number(value, 'g', 17);
}

double parseNumber(const QByteArray& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok) {
        throw platform::Error(QStringLiteral("Bad figure \"%1\" from the measuring process")
                                  .arg(QString::fromUtf8(text)));
    }
    return value;
}

// Reads one "name value..." line into `figures`; false when the name is unknown.
bool readLine(const QByteArray& name, const QList<QByteArray>& values, Figures& figures) {
    for (const auto& [fieldName, field] : kSampleFields) {
        if (name == fieldName) {
            for (const QByteArray& value : values) {
                (figures.*field).add(parseNumber(value));
            }
            return true;
        }
    }
    // A sample series accepts any number of values, even none, but the two scalar figures need
    // exactly one.
    if (values.size() != 1) {
        return false;
    }
    if (name == "filteredFilms") {
        figures.filteredFilms = static_cast<int>(parseNumber(values.front()));
        return true;
    }
    if (name == "peakMegabytes") {
        figures.peakMegabytes = parseNumber(values.front());
        return true;
    }
    return false;
}

} // namespace

QByteArray Figures::toText() const {
    QByteArray text;
    for (const auto& [name, field] : kSampleFields) {
        text += name;
        for (const double value : (this->*field).values()) {
            text += ' ' + number(value);
        }
        text += '\n';
    }
    text += "filteredFilms " + QByteArray::number(filteredFilms) + '\n';
    text += "peakMegabytes " + number(peakMegabytes) + '\n';
    return text;
}

Figures Figures::merged(const std::vector<Figures>& rounds) {
    Figures all;
    for (const Figures& round : rounds) {
        for (const auto& [name, field] : kSampleFields) {
            (all.*field).add(round.*field);
        }
        // Each round's first open sample is also collected apart from the others.
        all.firstOpen.add(round.open.values().front());
        // filteredFilms is taken from the last round.
        all.filteredFilms = round.filteredFilms;
        all.peakMegabytes = std::max(all.peakMegabytes, round.peakMegabytes);
    }
    return all;
}

Figures Figures::fromText(const QByteArray& text) {
    Figures figures;
    for (const QByteArray& line : text.split('\n')) {
        // simplified trims and collapses whitespace, so a blank line splits into one empty word
        // and is skipped.
        QList<QByteArray> words = line.simplified().split(' ');
        if (words.front().isEmpty()) {
            continue;
        }
        const QByteArray name = words.takeFirst();
        if (!readLine(name, words, figures)) {
            throw platform::Error(QStringLiteral("Unknown figure \"%1\" from the measuring process")
                                      .arg(QString::fromUtf8(name)));
        }
    }
    // Text without any open samples is refused.
    if (figures.open.empty()) {
        throw platform::Error(QStringLiteral("The measuring process gave no figures"));
    }
    return figures;
}

} // namespace bench
