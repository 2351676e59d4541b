/*
 * Builds the synthetic film catalogues the benchmarks run on and caches them by film count and
 * generator version. Random is a splitmix64 sequence started from a fixed seed. FilmGenerator
 * draws each film's title, genre, image name and description from word lists in a fixed order, so
 * the same seed and count always give the same rows. ensureCatalogue reuses a cached folder
 * holding Films.db. Otherwise it generates one in a scratch folder through a table writer and
 * renames it into place after the writer commits.
 */
#include "CatalogueGenerator.h"

#include "films/FilmsTable.h"
#include "platform/core/Error.h"
#include "platform/engine/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <array>

namespace bench {

namespace {

// Bump when the generated films or the catalogue's format change, so that older cached
// catalogues are not reused (2: keys in the Russian collation, the version recorded).
constexpr int kGeneratorVersion = 2;
// One seed for every generation, so a cached catalogue and a freshly generated one hold the same
// films.
constexpr std::uint64_t kCatalogueSeed = 0x5EED'F11A'0001ULL;

// Three forms of one adjective, chosen to agree with the grammatical gender of the noun that
// follows it.
struct Adjective {
    const char* masculine;
    const char* feminine;
    const char* neuter;
};

enum class Gender { Masculine, Feminine, Neuter };

struct Noun {
    const char* text;
    Gender gender;
};

const std::array kAdjectives = {Adjective{"Тёмный", "Тёмная", "Тёмное"},
                                Adjective{"Последний", "Последняя", "Последнее"},
                                Adjective{"Белый", "Белая", "Белое"},
                                Adjective{"Далёкий", "Далёкая", "Далёкое"},
                                Adjective{"Зелёный", "Зелёная", "Зелёное"},
                                Adjective{"Старый", "Старая", "Старое"},
                                Adjective{"Тихий", "Тихая", "Тихое"},
                                Adjective{"Красный", "Красная", "Красное"},
                                Adjective{"Морской", "Морская", "Морское"},
                                Adjective{"Золотой", "Золотая", "Золотое"},
                                Adjective{"Ночной", "Ночная", "Ночное"},
                                Adjective{"Северный", "Северная", "Северное"},
                                Adjective{"Чёрный", "Чёрная", "Чёрное"},
                                Adjective{"Весёлый", "Весёлая", "Весёлое"},
                                Adjective{"Большой", "Большая", "Большое"},
                                Adjective{"Осенний", "Осенняя", "Осеннее"},
                                Adjective{"Забытый", "Забытая", "Забытое"},
                                Adjective{"Ледяной", "Ледяная", "Ледяное"},
                                Adjective{"Случайный", "Случайная", "Случайное"}};

const std::array kNouns = {Noun{"город", Gender::Masculine},   Noun{"берег", Gender::Masculine},
                           Noun{"путь", Gender::Masculine},    Noun{"сон", Gender::Masculine},
                           Noun{"дом", Gender::Masculine},     Noun{"остров", Gender::Masculine},
                           Noun{"голос", Gender::Masculine},   Noun{"вечер", Gender::Masculine},
                           Noun{"поезд", Gender::Masculine},   Noun{"ёж", Gender::Masculine},
                           Noun{"маяк", Gender::Masculine},    Noun{"караван", Gender::Masculine},
                           Noun{"рассвет", Gender::Masculine}, Noun{"капитан", Gender::Masculine},
                           Noun{"дождь", Gender::Masculine},   Noun{"ночь", Gender::Feminine},
                           Noun{"дорога", Gender::Feminine},   Noun{"звезда", Gender::Feminine},
                           Noun{"тень", Gender::Feminine},     Noun{"река", Gender::Feminine},
                           Noun{"легенда", Gender::Feminine},  Noun{"песня", Gender::Feminine},
                           Noun{"зима", Gender::Feminine},     Noun{"ёлка", Gender::Feminine},
                           Noun{"крепость", Gender::Feminine}, Noun{"гавань", Gender::Feminine},
                           Noun{"весна", Gender::Feminine},    Noun{"небо", Gender::Neuter},
                           Noun{"время", Gender::Neuter},      Noun{"зеркало", Gender::Neuter},
                           Noun{"сердце", Gender::Neuter},     Noun{"море", Gender::Neuter},
                           Noun{"лето", Gender::Neuter},       Noun{"озеро", Gender::Neuter},
                           Noun{"утро", Gender::Neuter},       Noun{"королевство", Gender::Neuter}};

const std::array kHeads = {"Тайна",    "Возвращение",    "Легенда", "Песнь",  "Хроники",
                           "Тень",     "Дети",           "Голос",   "Сердце", "Берег",
                           "Пленники", "Повелитель",     "Путь",    "Осень",  "Зов",
                           "Сны",      "Последний день", "Эхо",     "Ёлки",   "Щит"};

const std::array kGenitives = {"ветра",   "океана",   "прошлого", "героя",  "звёзд",
                               "дракона", "маяка",    "королевы", "севера", "тишины",
                               "пустыни", "вечности", "любви",    "Москвы", "Петербурга",
                               "ёжика",   "берёзы",   "надежды",  "судьбы", "старого мира"};

const std::array kSequels = {"Ёлки", "Брат", "Такси", "Бумер", "Жмурки", "Экипаж", "Чужой"};

const std::array kLatinAdjectives = {"Last",    "Silent",  "Dark",    "Lost",   "Hidden",
                                     "Broken",  "Golden",  "Wild",    "Frozen", "Secret",
                                     "Crimson", "Distant", "Endless", "Iron",   "Quiet"};

const std::array kLatinNouns = {"Horizon",  "River",  "Empire",  "Signal",  "Garden",
                                "Frontier", "Memory", "Machine", "Kingdom", "Harbor",
                                "Voyage",   "Winter", "Shadow",  "Island",  "Station"};

const std::array kLatinOwners = {"Wolf", "Storm", "Sun", "Sea", "Dead", "North", "Stars", "Ages"};

// The genres 85 percent of films get; see genre().
const std::array kMainGenres = {"драма", "комедия", "боевик", "документальный фильм", "фантастика"};
// Genres the filter window does not list, and a capitalised one that a case-sensitive filter
// must not take for "драма".
const std::array kOtherGenres = {"мелодрама", "триллер", "мультфильм", "ужасы",
                                 "вестерн",   "Драма",   "приключения"};

const std::array kSentences = {
    "Фильм рассказывает о людях, которые однажды решили изменить свою жизнь.",
    "Главный герой возвращается в родной город после долгих лет отсутствия.",
    "Съёмки проходили на севере, в маленьком посёлке у самого моря.",
    "Картина получила несколько наград на международных фестивалях.",
    "В ролях: известные актёры театра и кино, а также дебютанты.",
    "Музыку к фильму написал композитор, давно работающий с режиссёром.",
    "История основана на реальных событиях, изменены лишь имена.",
    "Зритель увидит и погони, и тихие сцены, и неожиданную развязку.",
    "Это второй фильм режиссёра, снятый по его собственному сценарию.",
    "Ёмкий и точный рассказ о дружбе, верности и цене выбора.",
    "Действие разворачивается в течение одной долгой зимней ночи.",
    "Оператор снимал почти весь фильм ручной камерой.",
    "The film was shown at several festivals in Europe and Asia.",
    "Премьера состоялась весной, фильм шёл в кинотеатрах три месяца.",
    "Продолжительность — около двух часов; рекомендован для семейного просмотра."};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// Neuter, and any other value, falls out of the switch to the neuter form, so every path returns.
QString adjectiveFor(const Adjective& adjective, Gender gender) {
    switch (gender) {
    case Gender::Masculine:
        return utf8(adjective.masculine);
    case Gender::Feminine:
        return utf8(adjective.feminine);
    case Gender::Neuter:
        break;
    }
    return utf8(adjective.neuter);
}

// Uppercases each letter that starts the text or follows whitespace; any other character clears
// the flag. So "12 дом" becomes "12 Дом", but in "«тёмный город»" only "город" is capitalised,
// because the text opens with a quote rather than a letter.
QString capitalisedWords(const QString& text) {
    QString result = text;
    bool wordStart = true;
    for (QChar& ch : result) {
        if (wordStart && ch.isLetter()) {
            ch = ch.toUpper();
        }
        wordStart = ch.isSpace();
    }
    return result;
}

// The folder name carries the film count and generator version, for example films-1000-v2 for 1000
// films, so bumping the version makes earlier caches unreachable.
QString catalogueFolder(const QString& cacheRoot, int films) {
    return QDir(cacheRoot).filePath(
        QStringLiteral("films-%1-v%2").arg(films).arg(kGeneratorVersion));
}

// Films are appended in number order and the writer commits once at the end. Progress is reported
// every 100000 films except at the last, so 250000 films report at 100000 and 200000 only.
void generate(const QString& folder, int films,
              const std::function<void(const QString&)>& progress) {
    db::createTable(folder, films::tableDefinition());
    db::TableWriter writer(folder, films::kTableName);
    FilmGenerator generator(kCatalogueSeed);
    constexpr int kProgressStep = 100000;
    for (int number = 1; number <= films; ++number) {
        const Film film = generator.film(number);
        writer.append({film.name, film.genre, film.img, film.info});
        if (number % kProgressStep == 0 && number < films) {
            progress(QStringLiteral("  %1 of %2 films written").arg(number).arg(films));
        }
    }
    writer.commit();
}

} // namespace

std::uint64_t Random::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Shifting off the low 11 bits keeps the top 53 before the remainder; below(100) yields 0 to 99.
int Random::below(int bound) {
    return static_cast<int>((next() >> 11) % static_cast<std::uint64_t>(bound));
}

// Title, genre, image and description draw from the sequence in this order. Changing that order,
// or any count of draws, changes every generated film, and cached catalogues would stop matching
// until kGeneratorVersion is bumped.
Film FilmGenerator::film(int number) {
    Film film;
    film.name = title();
    film.genre = genre();
    // Image base name: a lowercased Latin noun and the film number padded to seven digits, for
    // example river_0000042 for film 42.
    film.img = QString::fromLatin1(random_.pick(kLatinNouns)).toLower() +
               QStringLiteral("_%1").arg(number, 7, 10, QLatin1Char('0'));
    film.info = description();
    return film;
}

QString FilmGenerator::title() {
    // Forms by percentile: 0–34 an adjective with an agreeing noun, 35–59 a head word with a
    // genitive, 60–67 a sequel name with 2 to 9, 68–72 a number from 1 to 99 with a noun, 73–99 a
    // Latin title.
    const int form = random_.below(100);
    QString title;
    if (form < 35) {
        const Noun& noun = random_.pick(kNouns);
        title = adjectiveFor(random_.pick(kAdjectives), noun.gender) + QLatin1Char(' ') +
                utf8(noun.text);
    } else if (form < 60) {
        title = utf8(random_.pick(kHeads)) + QLatin1Char(' ') + utf8(random_.pick(kGenitives));
    } else if (form < 68) {
        title =
            utf8(random_.pick(kSequels)) + QLatin1Char(' ') + QString::number(2 + random_.below(8));
    } else if (form < 73) {
        title = QString::number(1 + random_.below(99)) + QLatin1Char(' ') +
                utf8(random_.pick(kNouns).text);
    } else {
        title = latinTitle();
    }
    // The second chance is drawn only when the first fails: 10 percent get a part from 1 to 5,
    // then 12 percent of the rest get a year from 1930 to 2024. After that, 3 percent are quoted,
    // and letter case is applied to the whole result, suffix and quotes included.
    if (random_.chance(10)) {
        title += QStringLiteral(": часть %1").arg(1 + random_.below(5));
    } else if (random_.chance(12)) {
        title += QStringLiteral(" (%1)").arg(1930 + random_.below(95));
    }
    if (random_.chance(3)) {
        title = QStringLiteral("«%1»").arg(title);
    }
    return withLetterCase(title);
}

QString FilmGenerator::latinTitle() {
    const QString adjective = QString::fromLatin1(random_.pick(kLatinAdjectives));
    const QString noun = QString::fromLatin1(random_.pick(kLatinNouns));
    // Adjective and noun are drawn whatever form is chosen, even though the third form uses no
    // adjective; the third form also draws an owner.
    switch (random_.below(3)) {
    case 0:
        return QStringLiteral("The %1 %2").arg(adjective, noun);
    case 1:
        return QStringLiteral("%1 %2").arg(adjective, noun);
    default:
        return QStringLiteral("%1 of the %2")
            .arg(noun, QString::fromLatin1(random_.pick(kLatinOwners)));
    }
}

QString FilmGenerator::withLetterCase(QString title) {
    // 7 percent become all upper case, 7 all lower case, 6 get capitalised words, and the
    // remaining 80 percent are left unchanged.
    const int style = random_.below(100);
    if (style < 7) {
        return title.toUpper();
    }
    if (style < 14) {
        return title.toLower();
    }
    if (style < 20) {
        return capitalisedWords(title);
    }
    return title;
}

QString FilmGenerator::genre() {
    // 85 percent come from the main genres and the rest from the others; both the chance and the
    // pick consume draws.
    return random_.chance(85) ? utf8(random_.pick(kMainGenres)) : utf8(random_.pick(kOtherGenres));
}

QString FilmGenerator::description() {
    // The target length is 200 to 500 UTF-16 characters. Sentences are added until the text
    // reaches it, joined by a newline one time in four and otherwise by a space. The text is then
    // cut to exactly that length, possibly mid-word, and trimmed, which can only shorten it.
    const int length = 200 + random_.below(301);
    QString text;
    while (text.size() < length) {
        if (!text.isEmpty()) {
            text += random_.chance(25) ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        text += utf8(random_.pick(kSentences));
    }
    text.truncate(length);
    return text.trimmed();
}

QString ensureCatalogue(const QString& cacheRoot, int films,
                        const std::function<void(const QString&)>& progress) {
    const QString folder = catalogueFolder(cacheRoot, films);
    // A finished catalogue is recognised only by its Films.db; anything else in the folder does
    // not count.
    if (QFileInfo::exists(QDir(folder).filePath(films::kTableName + QStringLiteral(".db")))) {
        return folder;
    }
    const QString scratch = folder + QStringLiteral(".partial");
    // Leftovers of an interrupted generation are cleared first.
    QDir(scratch).removeRecursively();
    if (!QDir().mkpath(scratch)) {
        throw platform::Error(QStringLiteral("Cannot create folder \"%1\"").arg(scratch));
    }
    progress(QStringLiteral("Generating %1 films in %2 ...").arg(films).arg(folder));
    generate(scratch, films, progress);
    // A folder without Films.db may still block the rename, so it is removed first.
    QDir(folder).removeRecursively();
    if (!QDir().rename(scratch, folder)) {
        throw platform::Error(
            QStringLiteral("Cannot rename \"%1\" to \"%2\"").arg(scratch, folder));
    }
    return folder;
}

} // namespace bench
