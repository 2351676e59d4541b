/*
 * Writes synthetic files in other film catalogue programs' formats for the import benchmark. All
 * writers stream through Out, which keeps at most about 256 KiB in memory, throws platform::Error
 * on any failed open or write, and must be finished to write its last piece. Every film's fields
 * are derived from its number n by small cycles, so file contents are the same from run to run.
 * The binary catalogue builds its numbers and length-prefixed texts with amcNumber and amcText;
 * the other writers produce text lines or XML elements directly.
 */
#include "OtherCatalogues.h"

#include "platform/core/Codepage.h"
#include "platform/core/Error.h"

#include <QFile>

namespace bench {

namespace {

const char* const kGenres[] = {"Драма", "Комедия", "Фантастика", "Детектив", "Мелодрама"};

// A file written through a buffer handed to the system a piece at a time.
class Out {
public:
    // A file that cannot be opened for writing throws at once, so a writer never runs without its
    // file.
    explicit Out(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail();
        }
    }
    // Appends to the buffer and hands it to the file only once it passes 256 << 10 = 262144 bytes,
    // so a million-film file costs one buffer of memory, not its whole size.
    Out& operator<<(const QByteArray& bytes) {
        buffer_ += bytes;
        if (buffer_.size() > (256 << 10)) {
            flush();
        }
        return *this;
    }
    // There is no destructor that writes, so bytes still in the buffer reach the file only through
    // this call; each writer ends with it.
    void finish() {
        flush();
        if (!file_.flush()) {
            fail();
        }
    }

private:
    // A short write counts as failure as well as an error; the buffer is cleared only after a full
    // write.
    void flush() {
        if (file_.write(buffer_) != buffer_.size()) {
            fail();
        }
        buffer_.clear();
    }
    // The message carries the file name and Qt's error text for the last operation on the file.
    [[noreturn]] void fail() const {
        throw platform::Error(
            QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
    }
    QFile file_;
    QByteArray buffer_;
};

// Every writer takes its titles from here, so all files name film n the same way.
QByteArray title(int n) {
    return "Фильм номер " + QByteArray::number(n);
}

// Ant Movie Catalog's numbers: 32 bits, little-endian.
QByteArray amcNumber(qint32 value) {
    // Writes the lowest byte first: 300 becomes 2C 01 00 00, and -1, taken as unsigned, becomes FF
    // FF FF FF.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((static_cast<quint32>(value) >> (8 * i)) & 0xff);
    }
    return bytes;
}

// Its texts: the length, then the bytes in Windows-1251.
QByteArray amcText(const QByteArray& utf8) {
    // The prefix counts the converted Windows-1251 bytes, not the UTF-8 ones: a seven-letter
    // Cyrillic word is 14 bytes in UTF-8 but gets length 7. A text the conversion cannot give back
    // is written as an empty text of length 0.
    const QByteArray bytes =
        platform::toWindows1251(QString::fromUtf8(utf8)).value_or(QByteArray());
    return amcNumber(static_cast<qint32>(bytes.size())) + bytes;
}

} // namespace

void writeGcstarCollection(const QString& path, int films) {
    Out out(path);
    // The items count and the highest id both equal `films`, matching the ids 1..films written
    // below.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection type=\"GCfilms\" items=\""
        << QByteArray::number(films) << "\" version=\"1.7.3\">\n <information><maxId>"
        << QByteArray::number(films) << "</maxId></information>\n";
    for (int n = 1; n <= films; ++n) {
        // The year cycles over 70 values from 1950 and the running time over 90 values from 80
        // minutes. The two genres are n % 5 and (n + 2) % 5, which are always different. Film 7
        // gets the year 2007, 167 minutes, and genres 2 and 4.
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
        // The offset of 1000000 keeps every id at seven digits while n stays below 9000000.
        const QByteArray id = "tt" + QByteArray::number(1000000 + n);
        // The genre field holds a comma, so it is quoted to stay one CSV field. Lines end in CRLF
        // here, unlike the diary's bare LF.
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
        // The link path is n in base 36, so film 100 gets "2s".
        out << "2026-10-01," + title(n) + "," + year + ",https://boxd.it/" +
                   QByteArray::number(n, 36) + ",4.5,,,2026-09-30\n";
        // Every tenth film gets a second, later entry with a rating of 5 and the rewatch column
        // set. Its link is prefixed with r so it differs from the first entry.
        if (n % 10 == 0) {
            out << "2026-11-01," + title(n) + "," + year + ",https://boxd.it/r" +
                       QByteArray::number(n, 36) + ",5,Yes,,2026-10-31\n";
        }
    }
    out.finish();
}

void writeAmcCatalogue(const QString& path, int films) {
    Out out(path);
    // The fixed header comes first, then four texts for the whole catalogue, two of them empty;
    // each film record follows directly after.
    out << " AMC_3.5 Ant Movie Catalog 3.5.x   www.buypin.com    www.antp.be ";
    out << amcText("Владелец") + amcText("") + amcText("") + amcText("Каталог");
    for (int n = 1; n <= films; ++n) {
        // Each record starts with eight 32-bit numbers and one byte of value 1. Film 3 gets the
        // number 3, then 46000, 40, 2003 and 83.
        QByteArray film = amcNumber(n) + amcNumber(46000) + amcNumber(10 * (1 + n % 10)) +
                          amcNumber(1950 + n % 70) + amcNumber(80 + n % 90) + amcNumber(-1) +
                          amcNumber(-1) + amcNumber(1) + QByteArray(1, '\1');
        // The texts follow in the fixed order a reader of this layout expects; no text has a name
        // or tag, so changing the order or count shifts every later field.
        film += amcText("DVD " + QByteArray::number(n % 50)) + amcText("DVD") + amcText("") +
                amcText("") + amcText("Film " + QByteArray::number(n)) + amcText(title(n)) +
                amcText("Режиссёр " + QByteArray::number(n % 997)) + amcText("") + amcText("СССР") +
                amcText(QByteArray(kGenres[n % 5]) + ", " + kGenres[(n + 2) % 5]) +
                amcText("Актёр " + QByteArray::number(n % 501)) + amcText("") +
                amcText("Сюжет фильма " + QByteArray::number(n) + ": герои ищут и находят.") +
                amcText("Издание " + QByteArray::number(n % 3));
        // Seven empty texts keep the record's field count complete where this benchmark fills
        // nothing.
        for (int text = 0; text < 7; ++text) {
            film += amcText(""); // formats, resolution, languages, subtitles, size
        }
        // An empty text followed by a zero number ends each record.
        film += amcText("") + amcNumber(0); // no picture
        out << film;
    }
    out.finish();
}

// Each film carries the two custom fields declared in the header (Place and Quality) and one
// extra.
void writeAmcXmlExport(const QString& path, int films) {
    Out out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AntMovieCatalog Format=\"42\" "
           "Version=\"4.2.2\">\n <Catalog>\n  <Properties Owner=\"Владелец\"/>\n"
           "  <CustomFieldsProperties>\n   <CustomField Tag=\"Place\" Name=\"Место\" "
           "Type=\"ftString\"/>\n   <CustomField Tag=\"Quality\" Name=\"Качество\" "
           "Type=\"ftList\"/>\n  </CustomFieldsProperties>\n  <Contents>\n";
    for (int n = 1; n <= films; ++n) {
        // The shelf cycles over 40 values; the category joins the same two genres as the binary
        // catalogue, separated by ", ".
        out << "   <Movie Number=\"" + QByteArray::number(n) +
                   "\" Checked=\"True\" Rating=\"7.5\" OriginalTitle=\"Film " +
                   QByteArray::number(n) + "\" TranslatedTitle=\"" + title(n) +
                   "\" Director=\"Режиссёр " + QByteArray::number(n % 997) +
                   "\" Country=\"СССР\" Category=\"" + kGenres[n % 5] + ", " +
                   kGenres[(n + 2) % 5] + "\" Year=\"" + QByteArray::number(1950 + n % 70) +
                   "\" Length=\"" + QByteArray::number(80 + n % 90) +
                   "\" Description=\"Сюжет фильма " + QByteArray::number(n) +
                   ": герои ищут и находят.\" Comments=\"Издание " + QByteArray::number(n % 3) +
                   "\" Picture=\"\">\n    <CustomFields Place=\"Полка " +
                   QByteArray::number(n % 40) +
                   "\" Quality=\"Хорошее\"/>\n    <Extras><Extra Title=\"Трейлер\"/></Extras>\n"
                   "   </Movie>\n";
    }
    out << "  </Contents>\n </Catalog>\n</AntMovieCatalog>\n";
    out.finish();
}

} // namespace bench
