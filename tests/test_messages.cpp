// The companion's message catalogue: every message walked in both languages, the plural rules,
// the filling of placeholders, and a scan of the companion's sources for texts that go around the
// catalogue.
#include "messages/Catalogue.h"
#include "messages/Language.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Reads the view's bytes as UTF-8, passing the size explicitly, so the view needs no terminating
// null.
QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Collects the distinct numbers written after a percent sign with one or two digits, so "%1 of %1"
// gives {1} and "%100" gives {10}.
QSet<int> placeholdersOf(const QString& text) {
    QSet<int> numbers;
    static const QRegularExpression placeholder(QStringLiteral("%(\\d\\d?)"));
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
        numbers.insert(match.captured(1).toInt());
    }
    return numbers;
}

bool hasCyrillic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

struct Forms {
    QStringList english;
    QStringList russian;
};

// Gathers the first form of each language; a plural entry adds its second English form and its
// second and third Russian forms, so faultOf checks every form the entry holds.
Forms formsOf(const msg::Entry& entry) {
    Forms forms;
    forms.english << fromView(entry.english[0]);
    forms.russian << fromView(entry.russian[0]);
    if (entry.plural) {
        forms.english << fromView(entry.english[1]);
        forms.russian << fromView(entry.russian[1]) << fromView(entry.russian[2]);
    }
    return forms;
}

// The English and Russian forms of one entry, against each other: what the walk asks of it, or
// an empty text when all is well.
QString faultOf(const msg::Entry& entry) {
    // The first English form sets the placeholders every other form must carry, in any order.
    const Forms forms = formsOf(entry);
    const QSet<int> expected = placeholdersOf(forms.english.constFirst());
    // The numbers must run 1..n with no gap: {2} has size 1 but lacks 1, and {1,3} has size 2 but
    // lacks 2.
    for (int number = 1; number <= static_cast<int>(expected.size()); ++number) {
        if (!expected.contains(number)) {
            // The multi-argument arg fills in one pass, so the inserted "%1" stays literal and %2
            // becomes the English text.
            return QStringLiteral("placeholders not numbered from %1 on: %2")
                .arg(QStringLiteral("%1"), forms.english.constFirst());
        }
    }
    // After the numbering loop, a missing 1 can only mean no placeholders at all; a plural needs
    // %1 for its count.
    if (entry.plural && !expected.contains(1)) {
        return QStringLiteral("a plural without its count %1");
    }
    for (const QString& english : forms.english) {
        if (english.trimmed().isEmpty()) {
            return QStringLiteral("no English text");
        }
        // A Russian word in quotes is a name the user types (a column header), not a text.
        QString unquoted = english;
        // Quoted runs, in straight quotes or guillemets, are dropped before the Cyrillic test, so
        // a quoted Russian name in English text passes.
        unquoted.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|«[^»]*»")));
        if (hasCyrillic(unquoted)) {
            return QStringLiteral("Cyrillic in the English text: ") + english;
        }
        if (placeholdersOf(english) != expected) {
            return QStringLiteral("placeholders differ: ") + english;
        }
    }
    for (const QString& russian : forms.russian) {
        if (russian.trimmed().isEmpty()) {
            return QStringLiteral("no Russian text");
        }
        // A Russian form copied unchanged from English has no Cyrillic and is caught here.
        if (!hasCyrillic(russian)) {
            return QStringLiteral("a Russian text without Cyrillic: ") + russian;
        }
        if (placeholdersOf(russian) != expected) {
            return QStringLiteral("placeholders differ: ") + russian;
        }
    }
    // An empty text is how callers read "no fault".
    return {};
}

} // namespace

class MessagesTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function, so a test that switches to Russian does not leave later tests
    // speaking it.
    void cleanup() { language::choose(QStringLiteral("en")); }

    // The walk: every entry of the catalogue, in both languages.
    void everyMessageHasBothLanguagesAndTheSamePlaceholders() {
        QSet<QString> names;
        for (const msg::Entry& entry : msg::kEntries) {
            const QString name = fromView(entry.name);
            // Since each pass adds one new name or fails, the final count equals the number of
            // entries walked.
            QVERIFY2(!names.contains(name), qPrintable(name + QStringLiteral(" twice")));
            names.insert(name);
            const QString fault = faultOf(entry);
            QVERIFY2(fault.isEmpty(), qPrintable(name + QStringLiteral(": ") + fault));
        }
        // Compares the walked entries with the catalogue's declared count.
        QCOMPARE(names.size(), msg::kEntryCount);
    }

    // The walk's own faults, so that it is known to catch them.
    void theWalkCatchesFaults_data() {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<bool>("fault");
        // Each row is one English and one Russian text, and whether faultOf must report something.
        QTest::newRow("sound") << "Cannot read %1: %2"
                               << "Не удаётся прочитать %1: %2" << false;
        QTest::newRow("reordered") << "%1 found in %2"
                                   << "в %2 найдено: %1" << false;
        QTest::newRow("no Russian") << "Cannot read %1"
                                    << "" << true;
        QTest::newRow("Russian left English") << "Cannot read %1"
                                              << "Cannot read %1" << true;
        QTest::newRow("placeholder lost") << "Cannot read %1: %2"
                                          << "Не удаётся прочитать %1" << true;
        QTest::newRow("placeholder renumbered") << "Cannot read %1"
                                                << "Не удаётся прочитать %2" << true;
        QTest::newRow("gap in numbers") << "Cannot read %2"
                                        << "Не удаётся прочитать %2" << true;
        QTest::newRow("Cyrillic in English") << "Cannot read «%1»"
                                             << "Не удаётся прочитать «%1»" << false;
        QTest::newRow("Russian in English") << "Не удаётся %1"
                                            << "Не удаётся %1" << true;
    }
    void theWalkCatchesFaults() {
        QFETCH(QString, english);
        QFETCH(QString, russian);
        QFETCH(bool, fault);
        const QByteArray englishBytes = english.toUtf8();
        const QByteArray russianBytes = russian.toUtf8();
        // A non-plural entry; its string views point into the byte arrays above, which must
        // outlive it, and its unused second and third slots stay empty.
        const msg::Entry entry{
            "Sample",
            false,
            {std::string_view(englishBytes.constData(), englishBytes.size()), {}},
            {std::string_view(russianBytes.constData(), russianBytes.size()), {}, {}}};
        // Only whether a fault is reported is compared, not its wording.
        QCOMPARE(!faultOf(entry).isEmpty(), fault);
    }

    void pluralFormsFollowEachLanguagesRule_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        // Russian takes фильм for 1, 21 and 1001, фильма for 2 to 4 and 22, and фильмов for 0, 5
        // to 20, 111 and 1000000; 11, 12 and 14 fall to фильмов despite their last digits. English
        // uses film only for 1.
        QTest::newRow("0") << qint64(0) << "0 films"
                           << "0 фильмов";
        QTest::newRow("1") << qint64(1) << "1 film"
                           << "1 фильм";
        QTest::newRow("2") << qint64(2) << "2 films"
                           << "2 фильма";
        QTest::newRow("4") << qint64(4) << "4 films"
                           << "4 фильма";
        QTest::newRow("5") << qint64(5) << "5 films"
                           << "5 фильмов";
        QTest::newRow("11") << qint64(11) << "11 films"
                            << "11 фильмов";
        QTest::newRow("12") << qint64(12) << "12 films"
                            << "12 фильмов";
        QTest::newRow("14") << qint64(14) << "14 films"
                            << "14 фильмов";
        QTest::newRow("21") << qint64(21) << "21 films"
                            << "21 фильм";
        QTest::newRow("22") << qint64(22) << "22 films"
                            << "22 фильма";
        QTest::newRow("111") << qint64(111) << "111 films"
                             << "111 фильмов";
        QTest::newRow("1001") << qint64(1001) << "1001 films"
                              << "1001 фильм";
        QTest::newRow("1000000") << qint64(1000000) << "1000000 films"
                                 << "1000000 фильмов";
    }
    void pluralFormsFollowEachLanguagesRule() {
        QFETCH(qint64, n);
        QFETCH(QString, english);
        QFETCH(QString, russian);
        // The language is chosen before each call, since the same call gives either language's
        // form.
        language::choose(QStringLiteral("en"));
        QCOMPARE(msg::count<msg::Id::Films>(n), english);
        language::choose(QStringLiteral("ru"));
        QCOMPARE(msg::count<msg::Id::Films>(n), russian);
    }

    void argumentsAreFilledInOnePassAndInTheirOrder() {
        // The Russian form puts %2 before %1; 3 still lands on the count and "/base" on the
        // folder.
        language::choose(QStringLiteral("ru"));
        // The Russian text puts the folder before the count: the arguments follow the numbers.
        QCOMPARE(msg::count<msg::Id::ProblemsFoundIn>(3, QStringLiteral("/base")),
                 QStringLiteral("в /base найдено: 3 проблемы"));
        // A file name that holds "%2" stays as it is.
        language::choose(QStringLiteral("en"));
        // Filled one after the other, the "%2" inside the first argument would be replaced by
        // "Title"; the expected text shows it is kept.
        QCOMPARE(
            msg::text<msg::Id::MissingField>(QStringLiteral("/tmp/100%2"), QStringLiteral("Title")),
            QStringLiteral("/tmp/100%2 is not a catalogue of films: its table has no field "
                           "\"Title\""));
        QCOMPARE(msg::text<msg::Id::MoreValuesOfOtherKinds>(7),
                 QStringLiteral("7 more values of other kinds"));
    }

    // No text of the companion goes around the catalogue: no language::pick or language::count
    // outside src/messages/, no English text thrown or reported as a bare literal.
    void theCompanionsSourcesSpeakThroughTheCatalogue() {
        // CINODEX_SOURCE_DIR is joined to "/src" by literal concatenation, so it must expand to a
        // string literal.
        const QString source = QStringLiteral(CINODEX_SOURCE_DIR "/src");
        // A text literal holding two English words in a row: "Cannot read", "the picture".
        static const QRegularExpression bareText(
            QStringLiteral("(?:QStringLiteral|QLatin1String|QString::fromUtf8)\\(\\s*\"[^\"]*"
                           "[A-Za-z]{2,} [A-Za-z]{2,}[^\"]*\""));
        // Searched over a whole file at once, so one offender line is reported per file however
        // often the call appears.
        static const QRegularExpression bypass(QStringLiteral("language::(pick|count)\\("));
        // Relative paths listed here are skipped like the help pages; the set is empty, so no
        // other file is skipped.
        static const QSet<QString> kNotYetMoved;
        QStringList offenders;
        // Only cli and formats are walked, which keeps src/messages out of the scan.
        for (const QString& folder : {QStringLiteral("cli"), QStringLiteral("formats")}) {
            QDirIterator files(source + QLatin1Char('/') + folder,
                               {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                // Drops the source folder and its slash, giving paths such as "cli/HelpTexts.cpp"
                // to compare and report.
                const QString name = path.mid(source.size() + 1);
                // The help pages are whole texts in each language, kept together per page.
                if (name == QLatin1String("cli/HelpTexts.cpp") || kNotYetMoved.contains(name)) {
                    continue;
                }
                QFile file(path);
                // A file that cannot be opened ends the test at once.
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                if (bypass.match(text).hasMatch()) {
                    offenders << name + QStringLiteral(": language::pick or language::count");
                }
                // A line that names things in other programs' files (column headers, element
                // names) says so with this comment.
                for (const QString& line : text.split(QLatin1Char('\n'))) {
                    const QRegularExpressionMatch match = bareText.match(line);
                    // Only the first bare literal on a line is reported.
                    if (match.hasMatch() && !line.contains(QLatin1String("// names in files"))) {
                        offenders << name + QStringLiteral(": ") + match.captured(0);
                    }
                }
            }
        }
        // Every offender is printed before the single check, so one run lists them all.
        for (const QString& offender : std::as_const(offenders)) {
            qWarning().noquote() << offender;
        }
        QVERIFY2(offenders.isEmpty(), "texts around the catalogue (listed above)");
    }
};

// The test creates no application object.
QTEST_APPLESS_MAIN(MessagesTest)
#include "test_messages.moc"
