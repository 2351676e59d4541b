// The film lists that IMDb (ratings and lists) and Letterboxd (watched, ratings, diary,
// watchlist) export as CSV: read, not written. Each is known by its header row. They are read
// by the CSV reader; what differs is settled here: IMDb's genres ("Drama, Sci-Fi") become the
// film's genres, the other columns get the names the import reports and labels, and a film that
// comes again (a diary's rewatch) is taken once.

#include "films/Film.h"
#include "formats/Formats.h"
#include "formats/TableText.h"
#include "platform/core/Error.h"

#include <QSet>
#include <memory>

namespace {

// The header's names, quotes and a byte order mark left out.
QStringList headerOf(const QByteArray& head) {
    QByteArray line = head.left(head.indexOf('\n'));
    if (line.startsWith("\xEF\xBB\xBF")) {
        line = line.mid(3);
    }
    QStringList names;
    for (const QByteArray& name : line.trimmed().split(',')) {
        names << QString::fromUtf8(name).remove(QLatin1Char('"')).trimmed();
    }
    return names;
}

bool hasAll(const QStringList& header, const QStringList& names) {
    for (const QString& name : names) {
        if (!header.contains(name)) {
            return false;
        }
    }
    return true;
}

struct Rename {
    const char* column;
    const char* name; // empty: the column is the list's bookkeeping and is dropped
};

// IMDb: ratings ("Const,Your Rating,Date Rated,Title,…") and lists ("Position,Const,Created,…").
constexpr Rename kImdbNames[] = {
    {"Const", ""},
    {"Position", ""},
    {"Created", ""},
    {"Modified", ""},
    {"URL", "url"},
    {"Your Rating", "rating"},
    {"Date Rated", "rating date"},
    {"Title Type", "title type"},
    {"IMDb Rating", "IMDb rating"},
    {"Runtime (mins)", "running time"},
    {"Year", "year"},
    {"Num Votes", "IMDb votes"},
    {"Release Date", "release date"},
    {"Directors", "director"},
    {"Original Title", "original title"},
};

// Letterboxd: "Date,Name,Year,Letterboxd URI" and, by file, Rating, Rewatch, Tags, Watched Date.
constexpr Rename kLetterboxdNames[] = {
    {"Date", ""},         {"Rewatch", ""},  {"Letterboxd URI", "url"},        {"Year", "year"},
    {"Rating", "rating"}, {"Tags", "tags"}, {"Watched Date", "watched date"},
};

template <size_t N> const Rename* renameOf(const Rename (&names)[N], const QString& column) {
    for (const Rename& rename : names) {
        if (column == QLatin1String(rename.column)) {
            return &rename;
        }
    }
    return nullptr;
}

class FilmListSource : public FilmSource {
public:
    template <size_t N>
    FilmListSource(const QString& path, const QString& name, const ReadOptions& options,
                   const Rename (&names)[N])
        : rename_([&names](const QString& column) { return renameOf(names, column); }) {
        TableTextOptions text = options.text;
        text.delimiter = ',';
        text.columns.reset();
        text.headerRow = true;
        rows_ = std::make_unique<TableTextSource>(path, name, text);
    }

    bool next(FilmEntry& entry) override {
        while (rows_->next(entry)) {
            if (!entry.problem.isEmpty()) {
                return true;
            }
            settle(entry.film);
            // One film, once: a key of the title and the year, kept no longer than a title the
            // catalogue takes (a longer one is refused anyway).
            const QString key = entry.film.title.trimmed().left(films::kTitleWidth + 1).toLower() +
                                QLatin1Char('\n') + year_;
            if (seen_.contains(key)) {
                continue;
            }
            seen_.insert(key);
            return true;
        }
        return false;
    }
    std::int64_t done() const override { return rows_->done(); }
    std::int64_t total() const override { return rows_->total(); }

private:
    void settle(Film& film) {
        year_.clear();
        std::vector<ExtraValue> extras;
        for (ExtraValue& extra : film.extras) {
            if (extra.name == QLatin1String("Genres")) {
                fitGenres(film, extra.value.split(QLatin1Char(','), Qt::SkipEmptyParts), extras);
                continue;
            }
            const Rename* rename = rename_(extra.name);
            if (rename && *rename->name == '\0') {
                continue;
            }
            if (rename) {
                extra.name = QString::fromLatin1(rename->name);
            }
            if (extra.name == QLatin1String("year")) {
                year_ = extra.value;
            }
            extras.push_back(std::move(extra));
        }
        film.extras = std::move(extras);
    }

    // As many genres as the field holds, joined as the catalogue writes them; the rest reported.
    static void fitGenres(Film& film, QStringList genres, std::vector<ExtraValue>& extras) {
        film.genre.clear();
        while (!genres.isEmpty()) {
            const QString genre = genres.constFirst().trimmed();
            const QString candidate =
                film.genre.isEmpty() ? genre : film.genre + QStringLiteral("; ") + genre;
            if (candidate.size() > films::kGenreWidth && !film.genre.isEmpty()) {
                break;
            }
            film.genre = candidate;
            genres.removeFirst();
        }
        if (!genres.isEmpty()) {
            for (QString& genre : genres) {
                genre = genre.trimmed();
            }
            extras.insert(extras.begin(),
                          {QStringLiteral("genre"), genres.join(QStringLiteral(", "))});
        }
    }

    std::function<const Rename*(const QString&)> rename_;
    std::unique_ptr<TableTextSource> rows_;
    QSet<QString> seen_;
    QString year_;
};

} // namespace

Format imdbFormat() {
    Format format;
    format.name = QStringLiteral("imdb");
    format.extensions = {};
    format.recognises = [](const QString&, const QByteArray& head) {
        const QStringList header = headerOf(head);
        return hasAll(header,
                      {QStringLiteral("Const"), QStringLiteral("Title"), QStringLiteral("URL"),
                       QStringLiteral("Title Type")}); // names in files
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions& options) {
        return std::make_unique<FilmListSource>(path, name, options, kImdbNames);
    };
    return format;
}

Format letterboxdFormat() {
    Format format;
    format.name = QStringLiteral("letterboxd");
    format.extensions = {};
    format.recognises = [](const QString&, const QByteArray& head) {
        const QStringList header = headerOf(head);
        return hasAll(header, {QStringLiteral("Name"), QStringLiteral("Year"),
                               QStringLiteral("Letterboxd URI")}); // names in files
    };
    format.reader = [](const QString& path, const QString& name, const ReadOptions& options) {
        return std::make_unique<FilmListSource>(path, name, options, kLetterboxdNames);
    };
    return format;
}
