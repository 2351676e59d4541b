/*
 * Checks the text and file helpers against data tables: path splitting, upper-casing, character
 * filtering, file existence and the program's folder. Output strings start non-empty, as "stale"
 * or prepared text, so a helper that leaves them untouched or appends instead of replacing fails
 * the compare. The one case that expects a modal message box arms closeNextBox before the call,
 * because the box runs its own event loop and the call returns only once the box is closed. The
 * SeenBox record is shared with the timers and read after the call returns.
 */
#include "helpers/TextHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What a modal box showed before it was closed with Esc.
struct SeenBox {
    // Stays 0 when no box appeared within the polling attempts; one arming records at most one
    // box, because a found box does not re-arm the poll.
    int count = 0;
    QString caption;
    QString text;
    QStringList buttonTexts;
    QWidget* owner = nullptr;
};

// Polls from inside the box's own event loop until a modal box is visible, records it and
// closes it with Esc.
void closeNextBox(const std::shared_ptr<SeenBox>& seen, int attemptsLeft = 300) {
    // Each attempt waits 10 ms, so with the default 300 attempts the poll gives up after roughly 3
    // s; capturing the shared pointer keeps the record alive while timers are pending.
    QTimer::singleShot(10, [seen, attemptsLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A missing box and one not yet visible both count as not ready; the retry re-arms with
        // one attempt fewer.
        if (!box || !box->isVisible()) {
            if (attemptsLeft > 0)
                closeNextBox(seen, attemptsLeft - 1);
            return;
        }
        ++seen->count;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        for (QAbstractButton* button : box->buttons())
            seen->buttonTexts << button->text();
        // The wrong-mode test expects this to be null, a box with no parent window.
        seen->owner = box->parentWidget();
        // Esc rejects a box that has an escape button; if the box is still visible, done(Rejected)
        // ends its loop anyway so the blocked call can return.
        QTest::keyClick(box, Qt::Key_Escape);
        if (box->isVisible())
            box->done(QDialog::Rejected);
    });
}

// The filter set for FilterChars: mode 2 drops these eight characters from the source, mode 1
// keeps only them.
const QString pathCharacters = QStringLiteral("\\/:*?<>|");

// The kinds of path FileMissing is asked about; each is built inside a fresh temporary folder.
enum class Fixture { File, ReadOnlyFile, Missing, Folder, NulInName, OverlongName, EmptyPath };

} // namespace

// Lets Fixture values go in a QTest data column and come back through QFETCH.
Q_DECLARE_METATYPE(Fixture)

class TestTextHelpers : public QObject {
    Q_OBJECT

private slots:
    void fileNameOfPath_data();
    void fileNameOfPath();
    void upperCyrLat_data();
    void upperCyrLat();
    void filterChars_data();
    void filterChars();
    void filterCharsWithAWrongModeOnlyComplains_data();
    void filterCharsWithAWrongModeOnlyComplains();
    void fileMissing_data();
    void fileMissing();
    void programFolderHoldsThisProgram();
};

void TestTextHelpers::fileNameOfPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes, name") << "C:\\pics\\film.bmp" << 1 << "film.bmp";
    QTest::newRow("backslashes, base") << "C:\\pics\\film.bmp" << 0 << "film";
    QTest::newRow("slashes, name") << "/home/user/pics/film.bmp" << 1 << "film.bmp";
    QTest::newRow("slashes, base") << "/home/user/pics/film.bmp" << 0 << "film";
    QTest::newRow("mixed, backslash last") << "C:/pics\\film.bmp" << 1 << "film.bmp";
    QTest::newRow("mixed, slash last") << "C:\\pics/film.bmp" << 0 << "film";
    // The full stop is looked for only after the last separator, so "my.pics" is not split and
    // "film" has no extension.
    QTest::newRow("full stop in a folder only") << "C:\\my.pics\\film" << 0 << "film";
    QTest::newRow("no folder, name") << "archive.tar.gz" << 1 << "archive.tar.gz";
    QTest::newRow("last extension only") << "archive.tar.gz" << 0 << "archive.tar";
    QTest::newRow("name that is all extension") << ".bmp" << 0 << ".bmp";
    QTest::newRow("final full stop dropped") << "film." << 0 << "film";
    // Only the last full stop and what follows it are removed, so "..bmp" leaves "."; the ".bmp"
    // row keeps a name that is all extension whole.
    QTest::newRow("two leading full stops") << "..bmp" << 0 << ".";
    QTest::newRow("no extension") << "film" << 0 << "film";
    // Any mode other than 1 behaves like 0 and gives the name without its extension.
    QTest::newRow("other modes give the base") << "pics\\film.bmp" << 7 << "film";
    // A path ending in a separator has an empty name in every mode.
    QTest::newRow("trailing backslash, name") << "C:\\pics\\" << 1 << "";
    QTest::newRow("trailing backslash, base") << "C:\\pics\\" << 0 << "";
    QTest::newRow("trailing slash, name") << "/pics/" << 1 << "";
    QTest::newRow("trailing slash, base") << "/pics/" << 0 << "";
    QTest::newRow("empty") << "" << 1 << "";
    QTest::newRow("cyrillic") << u"C:\\кино\\Матрица.bmp"_qs << 0 << u"Матрица"_qs;
}

void TestTextHelpers::fileNameOfPath() {
    QFETCH(QString, path);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    // Every expected result replaces this text, so the empty rows also prove the output is
    // overwritten.
    QString result = "stale";
    FileNameOfPath(path, static_cast<unsigned char>(mode), result);
    QCOMPARE(result, expected);
}

void TestTextHelpers::upperCyrLat_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // ё and Ё lie outside the contiguous а–я and А–Я ranges in Unicode, so they get a row of their
    // own.
    QTest::newRow("yo") << u"ёлка"_qs << u"ЁЛКА"_qs;
    QTest::newRow("latin and digit") << "x1"
                                     << "X1";
    QTest::newRow("both alphabets whole")
        << u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяabcdefghijklmnopqrstuvwxyz"_qs
        << u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯABCDEFGHIJKLMNOPQRSTUVWXYZ"_qs;
    QTest::newRow("digits, punctuation, capitals kept")
        << u"Матрица: Перезагрузка (2003), DVD-5!"_qs << u"МАТРИЦА: ПЕРЕЗАГРУЗКА (2003), DVD-5!"_qs;
    // ß, é, ï and ї stay as they are: only the Russian and basic Latin letters are raised.
    QTest::newRow("letters outside both alphabets kept")
        << u"straße éï її"_qs << u"STRAßE éï її"_qs;
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextHelpers::upperCyrLat() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString result = "stale";
    UpperCyrLat(text, result);
    QCOMPARE(result, expected);
}

void TestTextHelpers::filterChars_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("destBefore");
    QTest::addColumn<QString>("destAfter");
    QTest::newRow("mode 2 drops the set") << "a/b:c" << 2 << ""
                                          << "abc";
    QTest::newRow("mode 1 keeps the set") << "a/b:c" << 1 << ""
                                          << "/:";
    QTest::newRow("mode 2 appends") << "a/b:c" << 2 << "x:"
                                    << "x:abc";
    QTest::newRow("mode 1 appends") << "a/b:c" << 1 << "x"
                                    << "x/:";
    // All eight characters of the set are dropped in mode 2, leaving the destination empty.
    QTest::newRow("every character of the set") << "\\/:*?<>|" << 2 << ""
                                                << "";
    QTest::newRow("cyrillic kept") << u"Кино?*.bmp"_qs << 2 << "" << u"Кино.bmp"_qs;
    QTest::newRow("empty source") << "" << 2 << "kept"
                                  << "kept";
}

void TestTextHelpers::filterChars() {
    QFETCH(QString, source);
    QFETCH(int, mode);
    QFETCH(QString, destBefore);
    QFETCH(QString, destAfter);
    QString dest = destBefore;
    // In every row the result is appended to dest, and source is expected to be emptied by the
    // call.
    FilterChars(source, pathCharacters, mode, dest);
    QCOMPARE(dest, destAfter);
    QCOMPARE(source, QString());
}

// Modes other than 1 and 2, including zero and a negative one.
void TestTextHelpers::filterCharsWithAWrongModeOnlyComplains_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("3") << 3;
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
}

void TestTextHelpers::filterCharsWithAWrongModeOnlyComplains() {
    QFETCH(int, mode);
    auto seen = std::make_shared<SeenBox>();
    // Armed before the call, because the box's modal loop blocks FilterChars until the box is
    // closed.
    closeNextBox(seen);
    QString source = "a/b:c";
    QString dest = "x";

    FilterChars(source, pathCharacters, mode, dest);

    QCOMPARE(seen->count, 1);
    QCOMPARE(seen->text, u"Не корректный вызов функции."_qs);
    QCOMPARE(seen->caption, QString());
    QCOMPARE(seen->buttonTexts, QStringList{"OK"});
    QCOMPARE(seen->owner, nullptr);
    // With a wrong mode neither string changes, unlike a valid mode, which empties source and
    // appends to dest.
    QCOMPARE(source, QStringLiteral("a/b:c"));
    QCOMPARE(dest, QStringLiteral("x"));
}

void TestTextHelpers::fileMissing_data() {
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<bool>("missing");
    QTest::newRow("ordinary file") << Fixture::File << false;
    QTest::newRow("read-only file") << Fixture::ReadOnlyFile << false;
    QTest::newRow("no such file") << Fixture::Missing << true;
    QTest::newRow("folder") << Fixture::Folder << true;
    QTest::newRow("NUL in the name") << Fixture::NulInName << true;
    QTest::newRow("name over 255 bytes") << Fixture::OverlongName << true;
    QTest::newRow("empty path") << Fixture::EmptyPath << true;
}

void TestTextHelpers::fileMissing() {
    QFETCH(Fixture, fixture);
    QFETCH(bool, missing);
    // Each data row gets its own folder, removed with everything in it when the test function
    // returns.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString file = root.filePath("film.bmp");
    {
        QFile picture(file);
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write("BM");
    }

    QString path;
    switch (fixture) {
    case Fixture::File:
        path = file;
        break;
    case Fixture::ReadOnlyFile:
        // Tests may run as root, who may write anyway: the permissions alone make it read-only.
        QVERIFY(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(!(QFileInfo(file).permissions() &
                  (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
        path = file;
        break;
    case Fixture::Missing:
        path = root.filePath("absent.bmp");
        break;
    case Fixture::Folder:
        path = root.path();
        break;
    case Fixture::NulInName:
        // The NUL is kept inside the string, making a path that names no file.
        path = file + QChar(u'\0') + "x";
        break;
    case Fixture::OverlongName:
        // 300 letters plus ".bmp" make a 304-character name, over the 255-byte limit for a name
        // that most file systems keep.
        path = root.filePath(QString(300, u'a') + ".bmp");
        break;
    // The path stays a default, empty QString.
    case Fixture::EmptyPath:
        break;
    }

    QCOMPARE(FileMissing(path), missing);
}

void TestTextHelpers::programFolderHoldsThisProgram() {
    QString folder = "stale";
    ProgramFolder(folder);
    // The folder must end with a separator and be the executable's own folder, with the running
    // program's file found inside it.
    QVERIFY2(folder.endsWith(u'/'), qPrintable(folder));
    QCOMPARE(folder, QCoreApplication::applicationDirPath() + u'/');
    QVERIFY(
        QFileInfo(folder + QFileInfo(QCoreApplication::applicationFilePath()).fileName()).isFile());
}

QTEST_MAIN(TestTextHelpers)
#include "test_texthelpers.moc"
