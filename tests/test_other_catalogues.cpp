// cinodex-catalogue importing the files of other film catalogue programs: what each film keeps
// of what the other program brought (title, genres, description, cover; every other field
// reported or kept), and the clear refusal of files it does not read. The fixtures in
// tests/fixtures/other-catalogues were written by hand from the formats' public descriptions
// (see the README there).

#include "CatalogueToolHarness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QString output; // standard output and standard error
};

Run runTool(const QStringList& arguments) {
    const tooltest::Run run = tooltest::runTool(arguments);
    return {run.exitCode, run.out + run.err};
}

QString fixture(const QString& name) {
    return QStringLiteral(CINODEX_TEST_FIXTURES "/other-catalogues/") + name;
}

const QString kBefore = QStringLiteral("Было||||key ok");

} // namespace

class OtherCataloguesTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void importsWhatTheyBring_data();
    void importsWhatTheyBring();
    void refusesWithNothingWritten_data();
    void refusesWithNothingWritten();
    void boundsOneFilmsTexts();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // The fixture of that name; "absolute:" before it: a copy in the temporary folder whose
    // covers are named by absolute paths.
    QString source(const QString& name);
    QString catalogue();

    std::unique_ptr<QTemporaryDir> dir_;
};

void OtherCataloguesTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// A catalogue holding one film, imported from CSV.
QString OtherCataloguesTest::catalogue() {
    tooltest::writeFile(path(QStringLiteral("before.csv")), "title\nБыло\n");
    const Run run = runTool({QStringLiteral("import"), QStringLiteral("--new"), path("c"),
                             path(QStringLiteral("before.csv"))});
    return run.exitCode == 0 ? path("c") : QString();
}

QString OtherCataloguesTest::source(const QString& name) {
    const QString absolute = QStringLiteral("absolute:");
    if (!name.startsWith(absolute)) {
        return fixture(name);
    }
    const QString file = name.mid(absolute.size());
    QByteArray bytes = tooltest::readFile(fixture(file));
    bytes.replace("gcstar_pictures/", QFile::encodeName(fixture("gcstar_pictures/")));
    tooltest::writeFile(path(file), bytes);
    return path(file);
}

// ---------------------------------------------------------------------------------------------

void OtherCataloguesTest::importsWhatTheyBring_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("pictures");

    // GCstar: genres from the table's lines (those beyond the field's 50 characters reported);
    // the synopsis as the description, the comment when there is none; the cover by a path
    // relative to the collection or absolute; one cover that is nowhere, named.
    const QStringList gcstarRows = {
        kBefore,
        "Солярис|Фантастика; Драма|Солярис|Психолог Крис Кельвин летит на станцию над океаном "
        "Соляриса.|key ok",
        "Сталкер|Фантастика; Приключения; Драма; Философская притча||Только комментарий & "
        "ничего больше|key ok",
        "Зеркало||||key ok",
        "Без обложки|||Фильм без обложки|key ok",
    };
    const QStringList gcstarListed = {
        "missing.jpg is not there",
        "not imported: year (1 film), running time (1 film), director (2 films), country (1 "
        "film), original title (1 film), seen (1 film), rating (1 film), cast (1 film), comments "
        "(1 film), genre (1 film), release date (1 film), borrower (1 film)"};
    QTest::newRow("GCstar, cover relative") << "films.gcs" << QStringList() << 1 << gcstarListed
                                            << gcstarRows << QStringList{"Солярис.bmp"};
    QTest::newRow("GCstar, cover absolute")
        << "absolute:films.gcs" << QStringList() << 1 << gcstarListed << gcstarRows
        << QStringList{"Солярис.bmp"};
    QStringList gcstarKept = gcstarRows;
    gcstarKept[1] =
        "Солярис|Фантастика; Драма|Солярис|Психолог Крис Кельвин летит на станцию над "
        "океаном Соляриса.\r\n\r\nГод: 1972\r\nПродолжительность: 167 мин.\r\nРежиссёр: "
        "Андрей Тарковский\r\nСтрана: СССР\r\nОригинальное название: Solaris\r\n"
        "Просмотрен: 1\r\nРейтинг: 9\r\nВ ролях: Наталья Бондарчук — Хари, Донатас "
        "Банионис — Крис Кельвин\r\nКомментарии: Двухдисковое издание|key ok";
    gcstarKept[2] = "Сталкер|Фантастика; Приключения; Драма; Философская притча||Только "
                    "комментарий & ничего больше\r\n\r\nЖанр: Притча\r\nДата выхода: "
                    "25/05/1979\r\nРежиссёр: Андрей Тарковский|key ok";
    gcstarKept[4] = "Без обложки|||Фильм без обложки\r\n\r\nВыдан: Иванов|key ok";
    QTest::newRow("GCstar, --keep-extra")
        << "films.gcs" << QStringList{"--keep-extra"} << 1
        << QStringList{"imported 4 films, 1 of 2 media files placed"} << gcstarKept
        << QStringList{"Солярис.bmp"};

    // Ant Movie Catalog, its own catalogue: 3.5 in Windows-1251 with a cover stored inside and
    // one beside it by a Windows path; 4.2 in UTF-8 with a text in the code page among them,
    // fields the collector defined and an extra. The translated title, else the original; the
    // category's genres; a film's default single disk and -1 for "no value" are not reported.
    QTest::newRow("Ant Movie Catalog 3.5, covers inside and beside")
        << "films-35.amc" << QStringList() << 1
        << QStringList{"films-35.amc (byte 693): ", "нет/zerkalo.jpg is not there",
                       "imported 3 films, 2 of 3 media files placed",
                       "not imported: original title (1 film), rating (1 film), year (2 films), "
                       "running time (1 film), director (1 film), country (1 film), comments (1 "
                       "film), media label (1 film), language (1 film), borrower (1 film) "}
        << QStringList{kBefore,
                       "Солярис|Фантастика; Драма|Солярис|Психолог Крис Кельвин летит на "
                       "станцию над океаном Соляриса.|key ok",
                       "Сталкер|Фантастика; Притча; Приключения|Сталкер|Только комментарий|key ok",
                       "Зеркало||||key ok"}
        << QStringList{"Солярис.bmp", "Сталкер.bmp"};
    QTest::newRow("Ant Movie Catalog 4.2, --keep-extra")
        << "films-42.amc" << QStringList{"--keep-extra"} << 1
        << QStringList{"imported 2 films, 1 of 2 media files placed"}
        << QStringList{kBefore,
                       "Солярис|Фантастика; Драма|Солярис|Психолог Крис Кельвин летит на "
                       "станцию над океаном Соляриса.\r\n\r\nОригинальное название: "
                       "Solaris\r\nДата просмотра: 2025-12-14\r\nМоя оценка: 10\r\nРейтинг: "
                       "8.6\r\nГод: 1972\r\nПродолжительность: 167\r\nРежиссёр: Андрей "
                       "Тарковский\r\nСценарий: Фридрих Горенштейн\r\nКомпозитор: Эдуард "
                       "Артемьев\r\nСтрана: СССР\r\nМесто хранения: Полка 3\r\nКачество: "
                       "Хорошее\r\nДополнения: Трейлер 1972 года\r\nКомментарии: Двухдисковое "
                       "издание|key ok",
                       "Зеркало|||Год: 1974\r\nВыдан: Иванов|key ok"}
        << QStringList{"Солярис.bmp"};

    // 4.0 and 4.1 lay out the collector's fields and a film otherwise than 4.2 (fewer settings,
    // no colour tag in 4.0, no extras): the same films from each.
    const QStringList amc4xRows = {
        kBefore,
        "Сталкер|Фантастика; Притча; Приключения||Только комментарий\r\n\r\nЯзык: "
        "Русский\r\nКачество: Плохое\r\nМесто хранения: Полка 1|key ok",
        "Зеркало|||Год: 1974\r\nВыдан: Иванов\r\nМесто хранения: Полка 2|key ok"};
    for (const char* file : {"films-40.amc", "films-41.amc"}) {
        QTest::newRow(file) << file << QStringList{"--keep-extra"} << 0
                            << QStringList{"imported 2 films"} << amc4xRows << QStringList();
    }

    // Its XML export: every field an attribute; the collector's own fields titled by the
    // catalogue's list of them; a cover by a path relative to the export or absolute; a text
    // with a line break; the genres beyond the field reported. The export in Windows-1251, as
    // its declaration says, with a cover by a Windows path.
    const QStringList amcXmlRows = {
        kBefore,
        "Солярис, \"фильм\"|Фантастика; Драма; Детектив|Солярис, фильм|Психолог Крис "
        "Кельвин\r\nлетит на станцию.|key ok",
        "Сталкер|Фантастика; Притча; Приключения; Драма||Только комментарий & ничего "
        "больше|key ok",
        "Зеркало||||key ok",
    };
    const QStringList amcXmlListed = {
        "missing.jpg is not there", "imported 3 films, 1 of 2 media files placed",
        "not imported: original title (1 film), rating (1 film), user rating (1 film), media "
        "label (1 film), medium (1 film), director (1 film), country (1 film), year (2 films), "
        "running time (1 film), cast (1 film), disks (1 film), место хранения (1 film), качество "
        "(1 film), extras (1 film), comments (1 film), genre (1 film), borrower (1 film) "};
    QTest::newRow("Ant Movie Catalog XML, cover relative")
        << "amc-export.xml" << QStringList() << 1 << amcXmlListed << amcXmlRows
        << QStringList{"Солярис, фильм.bmp"};
    QTest::newRow("Ant Movie Catalog XML, cover absolute")
        << "absolute:amc-export.xml" << QStringList() << 1 << amcXmlListed << amcXmlRows
        << QStringList{"Солярис, фильм.bmp"};
    QStringList amcXmlKept = amcXmlRows;
    amcXmlKept[1] = "Солярис, \"фильм\"|Фантастика; Драма; Детектив|Солярис, фильм|Психолог "
                    "Крис Кельвин\r\nлетит на станцию.\r\n\r\nОригинальное название: "
                    "Solaris\r\nРейтинг: 8.6\r\nМоя оценка: 10\r\nМетка носителя: "
                    "DVD-7\r\nНоситель: DVD\r\nРежиссёр: Андрей Тарковский\r\nСтрана: "
                    "СССР\r\nГод: 1972\r\nПродолжительность: 167\r\nВ ролях: Донатас "
                    "Банионис, Наталья Бондарчук\r\nДисков: 2\r\nМесто хранения: Полка "
                    "3\r\nКачество: Хорошее\r\nДополнения: Трейлер\r\nКомментарии: "
                    "Двухдисковое издание|key ok";
    amcXmlKept[2] = "Сталкер|Фантастика; Притча; Приключения; Драма||Только комментарий & "
                    "ничего больше\r\n\r\nЖанр: Философская фантастика\r\nГод: 1979|key ok";
    amcXmlKept[3] = "Зеркало|||Выдан: Иванов|key ok";
    QTest::newRow("Ant Movie Catalog XML, --keep-extra")
        << "amc-export.xml" << QStringList{"--keep-extra"} << 1
        << QStringList{"imported 3 films, 1 of 2 media files placed"} << amcXmlKept
        << QStringList{"Солярис, фильм.bmp"};
    QTest::newRow("Ant Movie Catalog XML in Windows-1251")
        << "amc-export-1251.xml" << QStringList() << 0
        << QStringList{"imported 2 films, 1 of 1 media files placed",
                       "not imported: original title (1 film), rating (1 film), year (2 films) "}
        << QStringList{kBefore,
                       "Солярис|Фантастика; драма|Солярис|Психолог летит на станцию над "
                       "океаном.|key ok",
                       "Иваново детство|Военный|||key ok"}
        << QStringList{"Солярис.bmp"};

    // IMDb and Letterboxd lists: title and IMDb's genres (joined as the catalogue writes them,
    // those beyond the field reported), a list's description; year, director and the rest
    // reported; a diary's rewatch taken once (a remake of the same title is another film).
    QTest::newRow("IMDb ratings")
        << "imdb-ratings.csv" << QStringList() << 0
        << QStringList{"imported 3 films",
                       "not imported: rating (3 films), rating date (3 films), url (3 films), "
                       "title type (3 films), imdb rating (3 films), running time (3 films), "
                       "year (3 films), imdb votes (3 films), release date (3 films), director "
                       "(2 films), genre (1 film)"}
        << QStringList{kBefore, "Солярис|Drama; Mystery; Sci-Fi|||key ok",
                       "Сталкер|Drama; Sci-Fi; Adventure; Mystery; Thriller|||key ok",
                       "Зеркало, или \"Белый день\"||||key ok"}
        << QStringList();
    QTest::newRow("IMDb list, kept")
        << "imdb-list.csv" << QStringList{"--keep-extra"} << 0 << QStringList{"imported 2 films"}
        << QStringList{kBefore,
                       "Солярис|Drama; Mystery; Sci-Fi||Смотреть с субтитрами\r\n\r\nСсылка: "
                       "https://www.imdb.com/title/tt0069293/\r\nТип: movie\r\nРейтинг IMDb: "
                       "8.0\r\nПродолжительность: 167\r\nГод: 1972\r\nГолосов IMDb: "
                       "95000\r\nДата выхода: 1972-03-20\r\nРежиссёр: Andrei Tarkovsky|key ok",
                       "Иваново детство|Drama; War||Ссылка: "
                       "https://www.imdb.com/title/tt0056111/\r\nТип: movie\r\nРейтинг IMDb: "
                       "8.1\r\nПродолжительность: 95\r\nГод: 1962\r\nГолосов IMDb: "
                       "40000\r\nДата выхода: 1962-04-06\r\nРежиссёр: Andrei Tarkovsky|key ok"}
        << QStringList();
    QTest::newRow("Letterboxd diary, a rewatch once")
        << "letterboxd-diary.csv" << QStringList() << 0
        << QStringList{"imported 3 films", "not imported: year (3 films), url (3 films), rating "
                                           "(3 films), tags (1 film), watched date (3 films)"}
        << QStringList{kBefore, "Солярис||||key ok", "Солярис||||key ok",
                       "Сталкер, \"Зона\"||||key ok"}
        << QStringList();
    QTest::newRow("Letterboxd watchlist")
        << "letterboxd-watchlist.csv" << QStringList() << 0
        << QStringList{"imported 2 films", "not imported: year (2 films), url (2 films)"}
        << QStringList{kBefore, "Андрей Рублёв||||key ok", "Ностальгия||||key ok"} << QStringList();
}

void OtherCataloguesTest::importsWhatTheyBring() {
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, pictures);
    const QString folder = catalogue();
    QVERIFY(!folder.isEmpty());
    const Run run =
        runTool(QStringList{"import", "--catalogue", folder} + options + QStringList{source(file)});
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.output));
    for (const QString& message : messages) {
        QVERIFY2(run.output.contains(message), qPrintable(run.output));
    }
    QCOMPARE(tooltest::rowsOf(folder), rows);
    QCOMPARE(QDir(folder + QStringLiteral("/img")).entryList(QDir::Files), pictures);
    for (const QString& picture : pictures) {
        QCOMPARE(tooltest::bitmapBitCount(folder + QStringLiteral("/img/") + picture), 24);
    }
}

// A damaged file is refused at its place; a file of another kind with what it looks like. The
// catalogue is as it was either way.
void OtherCataloguesTest::refusesWithNothingWritten_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("GCstar, cut off inside an item")
        << "films-damaged.gcs"
        << "@/films-damaged.gcs:45:3: Expected '>' or '/', but got '<'";
    QTest::newRow("Letterboxd, a quote never closed")
        << "letterboxd-damaged.csv"
        << "@/letterboxd-damaged.csv:3:12: the quote that opens this field is never closed";
    QTest::newRow("GCstar book collection")
        << "books.gcs"
        << "Cannot import \"@/books.gcs\": it is a GCstar book collection: only film collections "
           "are read";
    QTest::newRow("Tellico book collection")
        << "books.tc.xml"
        << "@/books.tc.xml:4:36: a Tellico book collection: only film collections are read";
    QTest::newRow("Ant Movie Catalog, a text longer than the rest of the file")
        << "films-damaged.amc"
        << "@/films-damaged.amc (byte 601): a text of 18 bytes, but only 4 remain; nothing was "
           "imported";
    QTest::newRow("Ant Movie Catalog XML, cut off inside a film")
        << "amc-export-damaged.xml"
        << "@/amc-export-damaged.xml:18:3: Expected '=', but got '<'";
    QTest::newRow("Ant Movie Catalog 3.3, a version not read")
        << "films-33.amc"
        << "@/films-33.amc (byte 0): a catalogue of Ant Movie Catalog 3.3: only versions 3.5 and "
           "4.x are read";
    QTest::newRow("XML of no format read")
        << "unknown.xml"
        << "it is an XML file whose first element is <playlist>, which no format read here "
           "begins with";
}

void OtherCataloguesTest::refusesWithNothingWritten() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    const QString folder = catalogue();
    QVERIFY(!folder.isEmpty());
    const QStringList before = tooltest::rowsOf(folder);
    const int generation = tooltest::writeGeneration(folder);
    const Run run = runTool({"import", "--catalogue", folder, source(file)});
    QVERIFY2(run.exitCode == 1, qPrintable(run.output));
    const QString expected = message.replace(QLatin1Char('@'), fixture(QString()).chopped(1));
    QVERIFY2(run.output.contains(expected), qPrintable(run.output));
    if (!file.endsWith(QLatin1String(".csv"))) {
        QVERIFY2(!run.output.contains(QLatin1String("quote")), qPrintable(run.output));
    }
    QCOMPARE(tooltest::rowsOf(folder), before);
    QCOMPARE(tooltest::writeGeneration(folder), generation);
    QVERIFY(QDir(folder + QStringLiteral("/img")).entryList(QDir::Files).isEmpty());
}

namespace {

// Ant Movie Catalog 3.5's catalogue, built here: numbers are 32-bit little-endian, texts a
// length and the bytes.
QByteArray amcNumber(qint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((static_cast<quint32>(value) >> (8 * i)) & 0xff);
    }
    return bytes;
}

QByteArray amcText(const QByteArray& bytes) {
    return amcNumber(static_cast<qint32>(bytes.size())) + bytes;
}

QByteArray amcFilm(const QByteArray& title, const QByteArray& description,
                   const QByteArray& comments) {
    QByteArray film;
    for (int number = 0; number < 8; ++number) {
        film += amcNumber(-1);
    }
    film += '\1';
    for (int text = 0; text < 5; ++text) {
        film += amcText(""); // media, media type, source, borrower, original title
    }
    film += amcText(title);
    for (int text = 0; text < 5; ++text) {
        film += amcText(""); // director, producer, country, category, actors
    }
    film += amcText("") + amcText(description) + amcText(comments);
    for (int text = 0; text < 8; ++text) {
        film += amcText(""); // the video's and the audio's details, the picture's name
    }
    return film + amcNumber(0);
}

} // namespace

// A film of Ant Movie Catalog's catalogue whose texts together pass the bound of one text is
// refused, at its byte, without holding them all; the films after it are read.
void OtherCataloguesTest::boundsOneFilmsTexts() {
    const QByteArray half(5 << 20, 'x');
    QByteArray file(" AMC_3.5 Ant Movie Catalog 3.5.x   www.buypin.com    www.antp.be ");
    file += amcText("") + amcText("") + amcText("") + amcText("");
    const qsizetype longFilm = file.size();
    file += amcFilm("\xc4\xeb\xe8\xed\xed\xfb\xe9", half, half);         // "Длинный"
    file += amcFilm("\xcd\xee\xf1\xf2\xe0\xeb\xfc\xe3\xe8\xff", "", ""); // "Ностальгия"
    tooltest::writeFile(path(QStringLiteral("long.amc")), file);
    const QString folder = catalogue();
    QVERIFY(!folder.isEmpty());
    const Run run =
        runTool({"import", "--catalogue", folder, "--skip-bad", path(QStringLiteral("long.amc"))});
    QVERIFY2(run.output.contains(QStringLiteral("long.amc (byte %1): the film's texts are longer "
                                                "than 8388608 bytes together")
                                     .arg(longFilm)),
             qPrintable(run.output));
    QCOMPARE(tooltest::rowsOf(folder), (QStringList{kBefore, "Ностальгия||||key ok"}));
}

QTEST_GUILESS_MAIN(OtherCataloguesTest)
#include "test_other_catalogues.moc"
