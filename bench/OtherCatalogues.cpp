#include "OtherCatalogues.h"

#include "platform/core/Error.h"

#include <QFile>

namespace bench {

namespace {

const char* const kGenres[] = {"Драма", "Комедия", "Фантастика", "Детектив", "Мелодрама"};

// A file written through a buffer handed to the system a piece at a time.
class Out {
public:
    explicit Out(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail();
        }
    }
    Out& operator<<(const QByteArray& bytes) {
        buffer_ += bytes;
        if (buffer_.size() > (256 << 10)) {
            flush();
        }
        return *this;
    }
    void finish() {
        flush();
        if (!file_.flush()) {
            fail();
        }
    }

private:
    void flush() {
        if (file_.write(buffer_) != buffer_.size()) {
            fail();
        }
        buffer_.clear();
    }
    [[noreturn]] void fail() const {
        throw platform::Error(
            QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
    }
    QFile file_;
    QByteArray buffer_;
};

QByteArray title(int n) {
    return "Фильм номер " + QByteArray::number(n);
}

} // namespace

void writeGcstarCollection(const QString& path, int films) {
    Out out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection type=\"GCfilms\" items=\""
        << QByteArray::number(films) << "\" version=\"1.7.3\">\n <information><maxId>"
        << QByteArray::number(films) << "</maxId></information>\n";
    for (int n = 1; n <= films; ++n) {
        out << " <item id=\"" + QByteArray::number(n) + "\" title=\"" + title(n) + "\" date=\"" +
                   QByteArray::number(1950 + n % 70) + "\" director=\"Режиссёр " +
                   QByteArray::number(n % 997) + "\" country=\"СССР\" time=\"" +
                   QByteArray::number(80 + n % 90) +
                   "\" image=\"\" seen=\"0\" borrower=\"none\">\n  <synopsis>Сюжет фильма " +
                   QByteArray::number(n) +
                   ": герои ищут и находят.</synopsis>\n  <comment>Издание " +
                   QByteArray::number(n % 3) + "</comment>\n  <genre><line><col>" + kGenres[n % 5] +
                   "</col></line><line><col>" + kGenres[(n + 2) % 5] +
                   "</col></line></genre>\n </item>\n";
    }
    out << "</collection>\n";
    out.finish();
}

void writeImdbRatings(const QString& path, int films) {
    Out out(path);
    out << "Const,Your Rating,Date Rated,Title,URL,Title Type,IMDb Rating,Runtime "
           "(mins),Year,Genres,Num Votes,Release Date,Directors\r\n";
    for (int n = 1; n <= films; ++n) {
        const QByteArray id = "tt" + QByteArray::number(1000000 + n);
        out << id + "," + QByteArray::number(1 + n % 10) + ",2026-11-02," + title(n) +
                   ",https://www.imdb.com/title/" + id + "/,movie,7.5," +
                   QByteArray::number(80 + n % 90) + "," + QByteArray::number(1950 + n % 70) +
                   ",\"Drama, " + (n % 2 ? "Comedy" : "Sci-Fi") + "\"," +
                   QByteArray::number(n * 7) + ",1972-03-20,Director " +
                   QByteArray::number(n % 997) + "\r\n";
    }
    out.finish();
}

void writeLetterboxdDiary(const QString& path, int films) {
    Out out(path);
    out << "Date,Name,Year,Letterboxd URI,Rating,Rewatch,Tags,Watched Date\n";
    for (int n = 1; n <= films; ++n) {
        const QByteArray year = QByteArray::number(1950 + n % 70);
        out << "2026-10-01," + title(n) + "," + year + ",https://boxd.it/" +
                   QByteArray::number(n, 36) + ",4.5,,,2026-09-30\n";
        if (n % 10 == 0) {
            out << "2026-11-01," + title(n) + "," + year + ",https://boxd.it/r" +
                       QByteArray::number(n, 36) + ",5,Yes,,2026-10-31\n";
        }
    }
    out.finish();
}

void writeDataCrowExport(const QString& path, int films) {
    Out out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data-crow-objects>\n";
    for (int n = 1; n <= films; ++n) {
        const QByteArray number = QByteArray::number(n);
        out << " <movie>\n  <id>" + number + "</id>\n  <title>" + title(n) +
                   "</title>\n  <description>Сюжет фильма " + number +
                   ": герои ищут и находят.</description>\n  <year>" +
                   QByteArray::number(1950 + n % 70) + "</year>\n  <playlength>" +
                   QByteArray::number(80 + n % 90) +
                   "</playlength>\n  <genres><movie-genre><name>" + kGenres[n % 5] +
                   "</name></movie-genre><movie-genre><name>" + kGenres[(n + 2) % 5] +
                   "</name></movie-genre></genres>\n  <directors><person><name>Режиссёр " +
                   QByteArray::number(n % 997) +
                   "</name></person></directors>\n  <comment>Издание " + QByteArray::number(n % 3) +
                   "</comment>\n </movie>\n";
    }
    out << "</data-crow-objects>\n";
    out.finish();
}

void writeMovieCollectorExport(const QString& path, int films) {
    Out out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<movieinfo>\n<movielist>\n";
    for (int n = 1; n <= films; ++n) {
        const QByteArray number = QByteArray::number(n);
        out << " <movie>\n  <id>" + number + "</id>\n  <title>" + title(n) +
                   "</title>\n  <releasedate><year><displayname>" +
                   QByteArray::number(1950 + n % 70) +
                   "</displayname></year></releasedate>\n  <runtime><displayname>" +
                   QByteArray::number(80 + n % 90) +
                   "</displayname></runtime>\n  <plot>Сюжет фильма " + number +
                   ": герои ищут и находят.</plot>\n  <genres><genre><displayname>" +
                   kGenres[n % 5] + "</displayname></genre><genre><displayname>" +
                   kGenres[(n + 2) % 5] +
                   "</displayname></genre></genres>\n  <cast><star><person><displayname>Актёр " +
                   QByteArray::number(n % 997) +
                   "</displayname></person><character>Герой</character></star></cast>\n  "
                   "<seenit boolvalue=\"0\">No</seenit>\n  <notes>Издание " +
                   QByteArray::number(n % 3) + "</notes>\n </movie>\n";
    }
    out << "</movielist>\n</movieinfo>\n";
    out.finish();
}

} // namespace bench
