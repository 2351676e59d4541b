// cinodex-catalogue's command line: exit codes, usage errors, help, the language of its messages.

#include "CatalogueToolHarness.h"
#include "messages/Language.h"

using namespace tooltest;

// Each slot runs the built tool through runTool or runToolIn and checks its exit code, standard
// output and standard error. pluralForms is the exception: it calls the message code inside this
// process.
class CatalogueCommandsTest : public QObject, public ToolFolder {
    Q_OBJECT

private slots:
    void init();

    void exitCodes_data();
    void exitCodes();
    void helpInTheUsersLanguage_data();
    void helpInTheUsersLanguage();
    void messagesInTheUsersLanguage_data();
    void messagesInTheUsersLanguage();
    void pluralForms_data();
    void pluralForms();
    void versionAndDoubleDash();
};

void CatalogueCommandsTest::init() {
    // Qt calls init before every test function and before every data row, so each row starts in an
    // empty folder of its own. The slot fails if that folder cannot be made.
    QVERIFY(renewFolder());
}

// ---------------------------------------------------------------------------------------------

void CatalogueCommandsTest::exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Usage errors exit with 2, failures met while working exit with 1, and help exits with 0. An
    // empty message matches any standard error.
    QTest::newRow("no command") << QStringList{} << 2 << "No command given";
    QTest::newRow("unknown command") << QStringList{"merge"} << 2 << "Unknown command \"merge\"";
    // Only the option's name is asked for, not the wording around it.
    QTest::newRow("unknown option") << QStringList{"check", "--fast"} << 2 << "fast";
    QTest::newRow("import without file") << QStringList{"import"} << 2 << "No file to import";
    QTest::newRow("unknown encoding")
        << QStringList{"import", "--encoding", "koi8", "x.csv"} << 2 << "Unknown encoding";
    QTest::newRow("unknown column")
        << QStringList{"import", "--columns", "title,year", "x.csv"} << 2 << "Unknown column";
    QTest::newRow("both catalogue options")
        << QStringList{"import", "--catalogue", "a", "--new", "b", "x.csv"} << 2
        << "cannot go together";
    QTest::newRow("export format unknown")
        << QStringList{"export", "films.xls"} << 2 << "Unknown format \"xls\"";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "";
    QTest::newRow("command help") << QStringList{"export", "--help"} << 0 << "";
    // exitCodes puts the test folder in place of @DIR. none.csv is never written, so the source is
    // missing.
    QTest::newRow("missing source")
        << QStringList{"import", "--new", "@DIR/new", "@DIR/none.csv"} << 1 << "no such file";
    // The test folder exists but is empty, so the refusal comes from what it holds and not from a
    // missing path.
    QTest::newRow("no catalogue in folder")
        << QStringList{"check", "--catalogue", "@DIR"} << 1 << "No catalogue in";
}

void CatalogueCommandsTest::exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // replaceInStrings changes every argument that holds @DIR, also where it sits inside a longer
    // path such as @DIR/new.
    arguments.replaceInStrings(QStringLiteral("@DIR"), dir_->path());
    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // Every usage error must also point the user at --help, not only name the mistake.
    if (exitCode == 2) {
        QVERIFY2(run.err.contains(QStringLiteral("--help")), qPrintable(run.err));
    }
}

void CatalogueCommandsTest::helpInTheUsersLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    // The spaces between the option and its text are part of the expected line, so the help's
    // column alignment is checked along with the translation.
    QTest::newRow("russian import") << "ru_RU.UTF-8"
                                    << "import"
                                    << "--skip-bad          принять";
    QTest::newRow("english import") << "en_GB.UTF-8"
                                    << "import"
                                    << "--skip-bad          take";
    QTest::newRow("russian check") << "ru_RU.UTF-8"
                                   << "check"
                                   << "переписать неверные ключи";
    // The C locale names no language, so the help falls back to English.
    QTest::newRow("no locale") << "C"
                               << "export"
                               << "Usage: cinodex-catalogue export";
}

void CatalogueCommandsTest::helpInTheUsersLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    // The language goes to runTool as its second argument. Help is expected on standard output,
    // not standard error.
    const Run run = runTool({command, QStringLiteral("--help")}, language);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(expected), qPrintable(run.out));
}

void CatalogueCommandsTest::messagesInTheUsersLanguage_data() {
    QTest::addColumn<QStringList>("locale"); // NAME=value...
    QTest::addColumn<QString>("expected");
    // The rows go from the weakest setting to the strongest: LANG, then LC_MESSAGES, then LC_ALL.
    // LANGUAGE is stronger than all of them, and only its first entry, ru, counts.
    QTest::newRow("LANG") << QStringList{"LANG=ru_RU.UTF-8"} << "всё в порядке";
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=en_GB.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"} << "всё в порядке";
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{"LC_MESSAGES=ru_RU.UTF-8", "LC_ALL=en_US.UTF-8"} << "all well";
    QTest::newRow("LANGUAGE first, its first entry")
        << QStringList{"LC_ALL=en_US.UTF-8", "LANGUAGE=ru:en"} << "всё в порядке";
    QTest::newRow("none") << QStringList{} << "all well";
}

// Reports and errors, not only the help, follow the locale.
void CatalogueCommandsTest::messagesInTheUsersLanguage() {
    QFETCH(QStringList, locale);
    QFETCH(QString, expected);
    const QString c = catalogueWith(QStringLiteral("c"), "title\nOne\n");
    QList<QPair<QString, QString>> variables;
    // Each setting is cut at its first '='. section(0, 0) is the name and section(1) is everything
    // after it, so a value that holds '=' stays whole.
    for (const QString& setting : locale) {
        variables.append(
            {setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
    }
    // A good check must report in the chosen language on standard output.
    const Run run = runToolIn(variables, {"check", "--catalogue", c});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(expected), qPrintable(run.out));
    // This import fails on purpose because none.csv does not exist, so that an error message in
    // the same language shows on standard error.
    const Run failed = runToolIn(variables, {"import", "--catalogue", c, path("none.csv")});
    QCOMPARE(failed.exitCode, 1);
    // The row's language is read from its expected report: only the Russian report begins with
    // всё.
    const bool russian = expected.startsWith(QStringLiteral("всё"));
    QVERIFY2(failed.err.contains(russian ? QStringLiteral("нет такого файла")
                                         : QStringLiteral("no such file")),
             qPrintable(failed.err));
}

void CatalogueCommandsTest::pluralForms_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // English has one form for 1 and another for every other count, 0 included.
    QTest::newRow("en 1") << "en" << 1 << "1 problem";
    QTest::newRow("en 0") << "en" << 0 << "0 problems";
    QTest::newRow("en 2") << "en" << 2 << "2 problems";
    QTest::newRow("ru 1") << "ru" << 1 << "1 проблема";
    QTest::newRow("ru 3") << "ru" << 3 << "3 проблемы";
    QTest::newRow("ru 5") << "ru" << 5 << "5 проблем";
    // Russian takes проблема for 1 and 21 and проблемы for 3 and 22. It takes проблем for 5, 11
    // and 14, and also for 111, although 111 ends in 1, because its last two digits are 11.
    QTest::newRow("ru 11") << "ru" << 11 << "11 проблем";
    QTest::newRow("ru 14") << "ru" << 14 << "14 проблем";
    QTest::newRow("ru 21") << "ru" << 21 << "21 проблема";
    QTest::newRow("ru 22") << "ru" << 22 << "22 проблемы";
    QTest::newRow("ru 111") << "ru" << 111 << "111 проблем";
}

void CatalogueCommandsTest::pluralForms() {
    QFETCH(QString, language);
    QFETCH(int, count);
    QFETCH(QString, text);
    // language::choose switches the messages of this process only. It is set back to en after the
    // comparison so that the next rows start in English.
    language::choose(language);
    // The English singular and plural come first, then the three Russian forms.
    QCOMPARE(language::count(count, "problem", "problems", "проблема", "проблемы", "проблем"),
             text);
    language::choose(QStringLiteral("en"));
}

void CatalogueCommandsTest::versionAndDoubleDash() {
    const Run version = runTool({"--version"});
    QCOMPARE(version.exitCode, 0);
    // Exactly one line is printed: the tool's name, a space and the version the build defines as
    // CINODEX_VERSION.
    QCOMPARE(version.out, QStringLiteral("cinodex-catalogue %1\n").arg(CINODEX_VERSION));
    // A file whose name starts with a dash, after "--".
    const QString c = catalogueWith(QStringLiteral("c"), "title\nOne\n");
    writeFile(path("-dash.csv"), "title\nTwo\n");
    // The current folder is changed so that the relative name -dash.csv is found in the test
    // folder.
    QVERIFY(QDir::setCurrent(dir_->path()));
    const Run run = runTool({"import", "--catalogue", c, "--", "-dash.csv"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // One comes from the catalogue and Two from -dash.csv.
    QCOMPARE(rowsOf(c).size(), 2);
    // Without "--" the same name is taken for an unknown option and refused as a usage error.
    QCOMPARE(runTool({"import", "--catalogue", c, "-dash.csv"}).exitCode, 2);
}

QTEST_GUILESS_MAIN(CatalogueCommandsTest)
#include "test_catalogue_commands.moc"
