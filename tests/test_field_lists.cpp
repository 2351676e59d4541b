// Every list of the catalogue's fields a user reads - the import's help, the manual page's
// header names and limits, the README's header names - names exactly the fields of the films
// domain's table, so that a field added there is either listed everywhere or fails here.

#include "cli/HelpTexts.h"
#include "films/Film.h"
#include "formats/Columns.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class FieldListsTest : public QObject {
    Q_OBJECT

private slots:
    void importHelpNamesEveryColumn_data();
    void importHelpNamesEveryColumn();
    void manualPageNamesEveryColumn();
    void manualPageStatesEveryWidth();
    void readmeNamesEveryColumn();
};

namespace {

QString sourceFile(const char* path) {
    QFile file(QStringLiteral(CINODEX_SOURCE_DIR "/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The header names of the columns exports write, in English and in Russian.
QSet<QString> columnNames() {
    QSet<QString> names;
    for (const Role role : exportedRoles()) {
        names << roleName(role) << russianRoleName(role);
    }
    return names;
}

// The column names among the words of a text ("media name" counts as "media").
QSet<QString> columnWordsIn(const QString& text) {
    QSet<QString> known;
    for (const Role role : exportedRoles()) {
        known << roleName(role) << russianRoleName(role);
        if (const films::FieldInfo* field = fieldOf(role)) {
            for (const QString& other : field->otherNames) {
                known << other;
            }
        }
    }
    QSet<QString> found;
    static const QRegularExpression word(QStringLiteral("\\w+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QString name = match.next().captured().toLower();
        if (known.contains(name)) {
            found.insert(name);
        }
    }
    return found;
}

// The lines of `text` from the one that starts with `start` (spaces aside) up to, not
// including, the first empty line or the next option.
QString itemFrom(const QString& text, const QString& start) {
    QStringList item;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (item.isEmpty()) {
            if (trimmed.startsWith(start)) {
                item << line;
            }
        } else if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"))) {
            break;
        } else {
            item << line;
        }
    }
    return item.join(QLatin1Char('\n'));
}

} // namespace

void FieldListsTest::importHelpNamesEveryColumn_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("headerParagraph");
    QTest::newRow("English") << "en"
                             << "CSV and TSV header:";
    QTest::newRow("Russian") << "ru"
                             << "Заголовок CSV и TSV:";
}

// Both the --columns option and the paragraph on header rows, in both languages; their lines
// stay within 80 columns however long the list grows.
void FieldListsTest::importHelpNamesEveryColumn() {
    QFETCH(QString, language);
    QFETCH(QString, headerParagraph);
    const QString help = importHelp(language);
    const QString columns = itemFrom(help, QStringLiteral("--columns"));
    QVERIFY2(!columns.isEmpty(), qPrintable(help));
    QCOMPARE(columnWordsIn(columns), columnNames());
    const QString header = itemFrom(help, headerParagraph);
    QVERIFY2(!header.isEmpty(), qPrintable(help));
    // The paragraph goes on to the collection manager's own headers: only the part before.
    QCOMPARE(columnWordsIn(header.section(QLatin1Char(';'), 0, 0)), columnNames());
    for (const QString& line : (columns + QLatin1Char('\n') + header).split(QLatin1Char('\n'))) {
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }
}

// The manual page is written by hand: its sentence on header rows must name every column.
void FieldListsTest::manualPageNamesEveryColumn() {
    const QString page = sourceFile("packaging/cinodex-catalogue.1");
    const qsizetype start = page.indexOf(QStringLiteral("A header row names the columns:"));
    QVERIFY(start >= 0);
    const qsizetype end = page.indexOf(QStringLiteral("letter case"), start);
    QVERIFY(end > start);
    QCOMPARE(columnWordsIn(page.mid(start, end - start)), columnNames());
}

// Its limits name the width of every bounded field, by the field's label.
void FieldListsTest::manualPageStatesEveryWidth() {
    const QString page = sourceFile("packaging/cinodex-catalogue.1");
    const qsizetype start = page.indexOf(QStringLiteral(".SH LIMITS"));
    QVERIFY(start >= 0);
    const QString limits =
        page.mid(start, page.indexOf(QStringLiteral(".SH"), start + 1) - start).simplified();
    for (const films::FieldInfo& field : films::catalogueFields()) {
        if (field.width <= 0) {
            continue;
        }
        const QRegularExpression stated(QStringLiteral("\\b%1 (holds at most )?%2\\b")
                                            .arg(QRegularExpression::escape(field.englishLabel))
                                            .arg(field.width));
        QVERIFY2(stated.match(limits).hasMatch(), qPrintable(field.englishLabel + ": " + limits));
    }
}

// The README's paragraph on the import names the header names too.
void FieldListsTest::readmeNamesEveryColumn() {
    const QString readme = sourceFile("README.md");
    const qsizetype start = readme.indexOf(QStringLiteral("A CSV header names the columns"));
    QVERIFY(start >= 0);
    const qsizetype end = readme.indexOf(QLatin1Char(')'), start);
    QVERIFY(end > start);
    QCOMPARE(columnWordsIn(readme.mid(start, end - start)), columnNames());
}

QTEST_GUILESS_MAIN(FieldListsTest)
#include "test_field_lists.moc"
