// Every list of formats a user reads - the help, the manual page, the README's table - names
// exactly the formats of the registry, each for the direction it has (read, written).

#include "cli/HelpTexts.h"
#include "formats/Formats.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class FormatListsTest : public QObject {
    Q_OBJECT

private slots:
    void helpNamesEveryFormat_data();
    void helpNamesEveryFormat();
    void manualPageListsTheRegistry();
    void readmeTableIsTheRegistry();
};

namespace {

QString sourceFile(const char* path) {
    QFile file(QStringLiteral(CINODEX_SOURCE_DIR "/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every name --format takes for the formats read (or written), by the registry.
QSet<QString> registryNames(bool written) {
    QSet<QString> names;
    for (const Format& format : formats()) {
        if (written ? format.isWritten() : bool(format.reader)) {
            names.insert(format.name);
            // An export chooses a format by the extensions it writes (a .xml target is no zip).
            for (const QString& extension :
                 written ? format.targetExtensions() : format.extensions) {
                names.insert(extension);
            }
        }
    }
    return names;
}

// The format names among the words of a text: any name or extension of a registered format.
QSet<QString> formatWordsIn(const QString& text) {
    const QSet<QString> known = registryNames(false) + registryNames(true);
    QSet<QString> found;
    static const QRegularExpression word(QStringLiteral("[a-z]+"));
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QString name = match.next().captured();
        if (known.contains(name)) {
            found.insert(name);
        }
    }
    return found;
}

} // namespace

void FormatListsTest::helpNamesEveryFormat_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Russian") << "ru";
}

// The overview's command lines and each command's --format option.
void FormatListsTest::helpNamesEveryFormat() {
    QFETCH(QString, language);
    const auto lineWith = [](const QString& help, const QString& start) {
        for (const QString& line : help.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(start)) {
                return line;
            }
        }
        return QString();
    };
    const QString overview = programHelp(language);
    QCOMPARE(formatWordsIn(lineWith(overview, QStringLiteral("import "))), registryNames(false));
    QCOMPARE(formatWordsIn(lineWith(overview, QStringLiteral("export "))), registryNames(true));
    QCOMPARE(formatWordsIn(lineWith(importHelp(language), QStringLiteral("--format"))),
             registryNames(false));
    QCOMPARE(formatWordsIn(lineWith(exportHelp(language), QStringLiteral("--format"))),
             registryNames(true));
}

// The --format item of the manual page: the formats imported, then those exported.
void FormatListsTest::manualPageListsTheRegistry() {
    const QString page = sourceFile("packaging/cinodex-catalogue.1");
    const qsizetype start = page.indexOf(QStringLiteral(".BI \\-\\-format"));
    QVERIFY(start >= 0);
    const QString item = page.mid(start, page.indexOf(QStringLiteral(".TP"), start) - start);
    const qsizetype exported = item.indexOf(QStringLiteral("export"));
    QVERIFY(exported > 0);
    QCOMPARE(formatWordsIn(item.left(exported)), registryNames(false));
    QCOMPARE(formatWordsIn(item.mid(exported)), registryNames(true));
}

// The README's table: a row for each format, naming all its names, with its directions.
void FormatListsTest::readmeTableIsTheRegistry() {
    const QString readme = sourceFile("README.md");
    const qsizetype start = readme.indexOf(QStringLiteral("| Format | `--format`"));
    QVERIFY(start >= 0);
    int rows = 0;
    for (const QString& line : readme.mid(start).split(QLatin1Char('\n')).mid(2)) {
        if (!line.startsWith(QLatin1Char('|'))) {
            break;
        }
        const QStringList cells = line.split(QLatin1Char('|'));
        QCOMPARE(cells.size(), 6);
        const QSet<QString> names = formatWordsIn(cells.at(2));
        const Format* format = formatNamed(*names.begin());
        QVERIFY2(format, qPrintable(line));
        QSet<QString> registered{format->name};
        for (const QString& extension : format->extensions) {
            registered.insert(extension);
        }
        QCOMPARE(names, registered);
        QCOMPARE(cells.at(3).trimmed() == QLatin1String("yes"), bool(format->reader));
        QCOMPARE(cells.at(4).trimmed() == QLatin1String("yes"), format->isWritten());
        ++rows;
    }
    QCOMPARE(rows, static_cast<int>(formats().size()));
}

QTEST_GUILESS_MAIN(FormatListsTest)
#include "test_format_lists.moc"
