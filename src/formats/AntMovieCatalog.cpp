#include "formats/AntMovieCatalog.h"

#include "films/Film.h"

#include <QRegularExpression>

namespace {

struct Rename {
    const char* field;
    const char* name; // empty: the collector's bookkeeping, not the film's
};

// The program's field names, as its XML export writes them and as the binary reader names what
// it reads, and the names the import reports them by.
constexpr Rename kNames[] = {
    {"Number", ""},
    {"Checked", ""},
    {"ColorTag", ""},
    {"Date", ""}, // the day the film was added to the catalogue
    {"DateWatched", "watched date"},
    {"UserRating", "user rating"},
    {"Rating", "rating"},
    {"Year", "year"},
    {"Length", "running time"},
    {"VideoBitrate", "video bitrate"},
    {"AudioBitrate", "audio bitrate"},
    {"Disks", "disks"},
    {"Media", "media label"},
    {"MediaLabel", "media label"},
    {"MediaType", "medium"},
    {"Source", "source"},
    {"Borrower", "borrower"},
    {"OriginalTitle", "original title"},
    {"Director", "director"},
    {"Producer", "producer"},
    {"Writer", "writer"},
    {"Composer", "composer"},
    {"Country", "country"},
    {"Certification", "certification"},
    {"Actors", "cast"},
    {"URL", "url"},
    {"FilePath", "file path"},
    {"VideoFormat", "video format"},
    {"AudioFormat", "audio format"},
    {"Resolution", "resolution"},
    {"Framerate", "frame rate"},
    {"Languages", "language"},
    {"Subtitles", "subtitles"},
    {"Size", "size"},
    {"Extras", "extras"},
};

// The name the original title is reported by, beside a translated one.
constexpr char kOriginalTitle[] = "original title";

const Rename* renameOf(const QString& field) {
    for (const Rename& rename : kNames) {
        if (field == QLatin1String(rename.field)) {
            return &rename;
        }
    }
    return nullptr;
}

// Values that say "nothing": the program writes -1 for an empty number, and 0 where a number
// cannot be nought.
bool saysNothing(const QString& field, const QString& value) {
    if (value.isEmpty() || value == QLatin1String("-1")) {
        return true;
    }
    static const QStringList neverNought = {
        QStringLiteral("Year"),         QStringLiteral("Length"),
        QStringLiteral("VideoBitrate"), QStringLiteral("AudioBitrate"),
        QStringLiteral("DateWatched"),  QStringLiteral("Rating"),
        QStringLiteral("UserRating"),
    };
    if (field == QLatin1String("Disks")) {
        return value == QLatin1String("0") || value == QLatin1String("1"); // one disk: the usual
    }
    return value == QLatin1String("0") && neverNought.contains(field);
}

} // namespace

QStringList amcGenres(const QString& category) {
    static const QRegularExpression separators(QStringLiteral("[,/;|]"));
    QStringList genres;
    for (const QString& part : category.split(separators, Qt::SkipEmptyParts)) {
        const QString genre = part.simplified();
        if (!genre.isEmpty() && !genres.contains(genre, Qt::CaseInsensitive)) {
            genres << genre;
        }
    }
    return genres;
}

QString amcPicturePath(const QString& path) {
    QString local = path.trimmed();
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return local;
}

void fillFromAmcMovie(AmcMovie& movie, FilmEntry& entry) {
    entry.place = movie.place;
    entry.problem = movie.problem;
    Film& film = entry.film;
    const QString original = movie.originalTitle.trimmed();
    const QString translated = movie.translatedTitle.trimmed();
    film.title = translated.isEmpty() ? original : translated;
    fitGenres(film, amcGenres(movie.category));
    film.description = movie.description;
    film.comments = movie.comments;
    film.picture = movie.picture;
    if (!translated.isEmpty() && !original.isEmpty() && original != translated) {
        film.extras.push_back({QString::fromLatin1(kOriginalTitle), original});
    }
    for (ExtraValue& field : movie.fields) {
        const QString value = field.value.trimmed();
        if (saysNothing(field.name, value)) {
            continue;
        }
        const Rename* rename = renameOf(field.name);
        if (rename && *rename->name == '\0') {
            continue;
        }
        film.extras.push_back(
            {rename ? QString::fromLatin1(rename->name) : field.name.trimmed(), value});
    }
}
