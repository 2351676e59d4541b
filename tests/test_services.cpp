/*
 * Tests the platform services layer: error-box text and captions, the program title, the guarded
 * runner, confirmation and message boxes, the data root, and the file copy, rename and open
 * helpers. Modal boxes block, so each box test first calls answerNextBox. This arms a timer that
 * fires inside the box's own event loop, records the box into a shared SeenBox and closes it with
 * the chosen Answer; the test then checks both the service's result and that record. File tests
 * build a fresh temporary folder through prepare, then list its folders and read its files to
 * prove what changed. cleanup resets the data root after every test.
 */
#include "platform/core/DataRoot.h"
#include "platform/core/Error.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/MessageBox.h"
#include "platform/services/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// What a modal box showed, recorded while it was open.
struct SeenBox {
    // Set only when a box was found and recorded; false means no box appeared within the polling
    // time.
    bool shown = false;
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Sorted after recording, so comparisons do not depend on the order in which the box lays out
    // its buttons.
    QStringList buttonTexts;
    QString defaultButtonText;
    // The box's parent widget, or null for a box with no owner.
    QWidget* owner = nullptr;
};

// How the test closes a box: by clicking a button chosen by its text, or by pressing a key.
enum class Answer { ClickOk, ClickCancel, PressEscape, PressReturn };

void answer(QMessageBox& box, Answer how) {
    // Both click answers look a button up by this text; the key answers ignore it.
    const QString wanted = how == Answer::ClickCancel ? "Cancel" : "OK";
    switch (how) {
    case Answer::PressEscape:
        QTest::keyClick(&box, Qt::Key_Escape);
        break;
    case Answer::PressReturn:
        QTest::keyClick(&box, Qt::Key_Return);
        break;
    // Covers ClickOk and ClickCancel: the first button whose text matches is clicked, and none is
    // clicked if no text matches.
    default:
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == wanted) {
                QTest::mouseClick(button, Qt::LeftButton);
                break;
            }
        }
    }
    // A box without the expected button must still close, so the test fails instead of hanging.
    if (box.isVisible())
        box.done(QDialog::Rejected);
}

// Polls from inside the box's own event loop until the next modal box is visible, records what
// it shows and answers it.
void answerNextBox(const std::shared_ptr<SeenBox>& seen, Answer how, int attemptsLeft = 300) {
    // Each try waits 10 ms, so with 300 tries a box has about three seconds to appear. The timer
    // runs in whatever event loop is active, including a modal box's, so it fires while the
    // service call is still blocked.
    QTimer::singleShot(10, [seen, how, attemptsLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            // No visible modal box yet, so the helper retries with one try fewer; once the tries
            // reach zero, the record stays unshown.
            if (attemptsLeft > 0)
                answerNextBox(seen, how, attemptsLeft - 1);
            return;
        }
        seen->shown = true;
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen->buttonTexts << button->text();
        seen->buttonTexts.sort();
        if (box->defaultButton())
            seen->defaultButtonText = box->defaultButton()->text();
        // The owner the service gave the box, compared by the ownership tests.
        seen->owner = box->parentWidget();
        answer(*box, how);
    });
}

// Creates the SeenBox that the caller and the timer share; read it only after the service call has
// returned.
std::shared_ptr<SeenBox> answerNextBox(Answer how) {
    auto seen = std::make_shared<SeenBox>();
    answerNextBox(seen, how);
    return seen;
}

// Hidden and system entries are listed too, so a stray file left by a failed copy is still seen.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    // A marker in place of contents, so a missing file fails the comparison with a readable value.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Fails the calling test if the file cannot be opened or is written short.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

// Which kind of exception the guarded body throws.
enum class Thrown { PlatformError, StandardError, Unknown };

} // namespace

// Registered so that Answer and Thrown can be used as data-table columns.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Thrown)

class TestServices : public QObject {
    Q_OBJECT

private slots:
    void errorBoxText_data();
    void errorBoxText();
    void titleOfProgramFile_data();
    void titleOfProgramFile();
    void applicationTitleIsThisProgramsName();

    void errorBoxShowsTheCaughtException_data();
    void errorBoxShowsTheCaughtException();
    void errorBoxBelongsToTheActiveWindow();
    void guardedRunsTheBodyWhenNothingIsThrown();

    void confirmAnswers_data();
    void confirmAnswers();
    void messageBoxes_data();
    void messageBoxes();

    void dataRootDefaultsToTheProgramFolder();
    void underDataRoot_data();
    void underDataRoot();

    void copyPlacesTheFileUnderItsOwnName();
    void copyNeverReplacesAFile();
    void copyFailures_data();
    void copyFailures();
    void renameMovesTheFile();
    void renameNeverReplacesAFile();
    void renameOfAMissingFileFails();
    void openDocumentOfAMissingFileFails();

    // Runs after every test function and row, so a data root set by one cannot leak into the next.
    // An empty string restores the program folder.
    void cleanup() { platform::setDataRoot(QString()); }

private:
    // A picture to import and an empty media folder, inside one temporary folder.
    struct CopyFixture {
        // Deleted with all its contents when the fixture goes out of scope.
        QTemporaryDir root;
        QString source;
        QString mediaFolder;
    };
    static void prepare(CopyFixture& fixture);
};

// A full stop is appended after a letter, digit, question mark or slash, but not after !, ), a
// comma, a full stop or a hyphen. The slash and hyphen rows sit on either side of the full stop's
// character code, and empty text stays empty.
void TestServices::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "Table is busy"
                            << "Table is busy.";
    QTest::newRow("question mark") << "Overwrite?"
                                   << "Overwrite?.";
    QTest::newRow("exclamation mark") << "Failed!"
                                      << "Failed!";
    QTest::newRow("closing bracket") << "Failed (disk)"
                                     << "Failed (disk)";
    QTest::newRow("comma") << "Failed,"
                           << "Failed,";
    QTest::newRow("full stop") << "Failed."
                               << "Failed.";
    QTest::newRow("digit") << "Error 42"
                           << "Error 42.";
    QTest::newRow("cyrillic letter") << u"Нет файла"_qs << u"Нет файла."_qs;
    QTest::newRow("slash, just above the full stop") << "a/"
                                                     << "a/.";
    QTest::newRow("hyphen, just below the full stop") << "a-"
                                                      << "a-";
}

void TestServices::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(platform::errorBoxText(message), shown);
}

// The title is the file name up to its first full stop, with every letter after the first lowered
// and the first letter left as it is.
void TestServices::titleOfProgramFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("capitals after the first lowered") << "/opt/PROJECT1.EXE"
                                                      << "Project1";
    QTest::newRow("cut at the first full stop") << "/opt/Cinodex.Beta.exe"
                                                << "Cinodex";
    QTest::newRow("small first letter kept") << "/usr/bin/cinodex"
                                             << "cinodex";
    // Lowering applies to Cyrillic letters too: КИНО becomes Кино.
    QTest::newRow("cyrillic") << u"/opt/КИНО.exe"_qs << u"Кино"_qs;
    // A name that begins with a full stop is cut to nothing.
    QTest::newRow("name starting with a full stop") << "/opt/.hidden"
                                                    << "";
}

void TestServices::titleOfProgramFile() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(platform::titleOfProgramFile(path), title);
}

void TestServices::applicationTitleIsThisProgramsName() {
    // This program's file is "test_services" (with ".exe" on Windows): all small letters already.
    QCOMPARE(platform::applicationTitle(), QStringLiteral("test_services"));
}

// Each kind of throw must reach the same box. Messages from platform::Error and std::exception
// follow the errorBoxText full-stop rule, and anything else shows a fixed text.
void TestServices::errorBoxShowsTheCaughtException_data() {
    QTest::addColumn<Thrown>("thrown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("platform error")
        << Thrown::PlatformError << u"Нет доступа к таблице"_qs << u"Нет доступа к таблице."_qs;
    QTest::newRow("platform error ending in '!'") << Thrown::PlatformError << "Key violation!"
                                                  << "Key violation!";
    // The std::runtime_error carries UTF-8 bytes, and the box must show them as the original
    // Cyrillic text.
    QTest::newRow("standard exception, UTF-8 text")
        << Thrown::StandardError << u"Диск полон"_qs << u"Диск полон."_qs;
    // An int is thrown, so the message column is unused in this row.
    QTest::newRow("anything else") << Thrown::Unknown << ""
                                   << "An unknown error occurred.";
}

void TestServices::errorBoxShowsTheCaughtException() {
    QFETCH(Thrown, thrown);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    auto seen = answerNextBox(Answer::ClickOk);
    // guarded returns false when its body threw, after the box has been answered.
    const bool completed = platform::guarded([&] {
        switch (thrown) {
        case Thrown::PlatformError:
            throw platform::Error(message);
        case Thrown::StandardError:
            throw std::runtime_error(message.toUtf8().toStdString());
        case Thrown::Unknown:
            throw 42;
        }
    });

    QVERIFY(!completed);
    QVERIFY(seen->shown);
    QCOMPARE(seen->text, shown);
    QCOMPARE(seen->caption, platform::applicationTitle());
    QCOMPARE(seen->icon, QMessageBox::Critical);
    // The error box offers a single OK button and is captioned with the application title.
    QCOMPARE(seen->buttonTexts, QStringList{"OK"});
}

void TestServices::errorBoxBelongsToTheActiveWindow() {
    QWidget window;
    // QTRY_COMPARE waits until the window really is active, because the box's owner is checked
    // against it.
    window.show();
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);

    auto seen = answerNextBox(Answer::PressEscape);
    // The active window becomes the owner, and the text gains a full stop as errorBoxText would
    // give.
    platform::showErrorBox("Disk full");

    QVERIFY(seen->shown);
    QCOMPARE(seen->owner, &window);
    QCOMPARE(seen->text, QStringLiteral("Disk full."));
}

void TestServices::guardedRunsTheBodyWhenNothingIsThrown() {
    int runs = 0;
    // With no throw, the body runs exactly once, guarded returns true and no box is opened.
    QVERIFY(platform::guarded([&] { ++runs; }));
    QCOMPARE(runs, 1);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestServices::confirmAnswers_data() {
    QTest::addColumn<Answer>("how");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("OK clicked") << Answer::ClickOk << true;
    QTest::newRow("Cancel clicked") << Answer::ClickCancel << false;
    QTest::newRow("Esc pressed") << Answer::PressEscape << false;
    // Return picks the default button, OK, so it confirms; Esc and Cancel both refuse.
    QTest::newRow("Enter pressed: OK is the default") << Answer::PressReturn << true;
}

void TestServices::confirmAnswers() {
    QFETCH(Answer, how);
    QFETCH(bool, confirmed);

    auto seen = answerNextBox(how);
    const bool result = platform::confirm("Delete record?");

    QVERIFY(seen->shown);
    QCOMPARE(result, confirmed);
    QCOMPARE(seen->caption, QStringLiteral("Confirm"));
    QCOMPARE(seen->text, QStringLiteral("Delete record?"));
    QCOMPARE(seen->icon, QMessageBox::Question);
    // Both buttons are present, compared in sorted order.
    QCOMPARE(seen->buttonTexts, (QStringList{"Cancel", "OK"}));
    QCOMPARE(seen->defaultButtonText, QStringLiteral("OK"));
}

void TestServices::messageBoxes_data() {
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Answer>("how");
    const QString title = platform::applicationTitle();
    QTest::newRow("showMessage, OK clicked") << false << title << Answer::ClickOk;
    QTest::newRow("showMessage, Enter pressed") << false << title << Answer::PressReturn;
    QTest::newRow("showMessage, Esc pressed") << false << title << Answer::PressEscape;
    // An empty caption is passed through unchanged; it is not replaced by the application title.
    QTest::newRow("messageBox, empty caption") << true << "" << Answer::PressEscape;
    QTest::newRow("messageBox, own caption") << true << "Caption" << Answer::PressReturn;
}

void TestServices::messageBoxes() {
    QFETCH(bool, plain);
    QFETCH(QString, caption);
    QFETCH(Answer, how);
    // The simple message box has no owner even when a window of the program is active.
    QWidget window;
    window.show();
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);

    auto seen = answerNextBox(how);
    // The text ends in a letter yet must be shown as given, without the full stop the error box
    // would add.
    const QString text = u"Error#02 Введите новое имя файла"_qs;
    if (plain)
        platform::messageBox(text, caption);
    else
        platform::showMessage(text);

    QVERIFY(seen->shown);
    // No modal widget remains, so answering closed the box before the call returned.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(seen->caption, caption);
    QCOMPARE(seen->text, text);
    QCOMPARE(seen->icon, QMessageBox::NoIcon);
    QCOMPARE(seen->buttonTexts, QStringList{"OK"});
    QCOMPARE(seen->owner, nullptr);
}

void TestServices::dataRootDefaultsToTheProgramFolder() {
    // With no data root set, the program's own folder is used.
    QCOMPARE(platform::dataRoot(), QCoreApplication::applicationDirPath());

    // A relative folder is fixed against the working folder at the time it is set.
    platform::setDataRoot("relative/root");
    QCOMPARE(platform::dataRoot(), QDir::current().absoluteFilePath("relative/root"));

    // An empty string returns the data root to its default.
    platform::setDataRoot(QString());
    QCOMPARE(platform::dataRoot(), QCoreApplication::applicationDirPath());
}

void TestServices::underDataRoot_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("underRoot");
    QTest::newRow("dot and backslashes") << "./base\\img\\x.bmp"
                                         << "/base/img/x.bmp";
    QTest::newRow("dot-backslash prefix") << ".\\base\\img\\x.bmp"
                                          << "/base/img/x.bmp";
    QTest::newRow("slashes only") << "base/img/x.bmp"
                                  << "/base/img/x.bmp";
    QTest::newRow("no prefix, backslashes") << "help\\index.htm"
                                            << "/help/index.htm";
    // A trailing separator is dropped, and a doubled one collapses to one.
    QTest::newRow("trailing separator") << "base\\img\\"
                                        << "/base/img";
    QTest::newRow("doubled separator") << "base\\\\img"
                                       << "/base/img";
    // Empty input yields the root itself, with nothing appended.
    QTest::newRow("empty") << ""
                           << "";
}

void TestServices::underDataRoot() {
    QFETCH(QString, relative);
    QFETCH(QString, underRoot);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    platform::setDataRoot(root.path());
    // The root is a real temporary folder, set before each conversion.
    QCOMPARE(platform::underDataRoot(relative), root.path() + underRoot);
}

// Leaves pics holding poster.bmp and base/img as an empty media folder; the copy and rename tests
// check both after each call.
void TestServices::prepare(CopyFixture& fixture) {
    QVERIFY(fixture.root.isValid());
    const QDir root(fixture.root.path());
    QVERIFY(root.mkpath("pics"));
    QVERIFY(root.mkpath("base/img"));
    fixture.source = root.filePath("pics/poster.bmp");
    fixture.mediaFolder = root.filePath("base/img");
    writeFile(fixture.source, "BM poster bytes");
}

void TestServices::copyPlacesTheFileUnderItsOwnName() {
    CopyFixture fixture;
    prepare(fixture);

    const platform::FileOpResult result =
        platform::copyFileToFolder(fixture.source, fixture.mediaFolder);

    QVERIFY2(result.ok, qPrintable(result.error));
    // The media folder holds only the copy, under the source's name, and the source is left
    // intact.
    QCOMPARE(entriesOf(fixture.mediaFolder), QStringList{"poster.bmp"});
    QCOMPARE(contentsOf(fixture.mediaFolder + "/poster.bmp"), QByteArray("BM poster bytes"));
    QCOMPARE(contentsOf(fixture.source), QByteArray("BM poster bytes"));
}

void TestServices::copyNeverReplacesAFile() {
    CopyFixture fixture;
    prepare(fixture);
    // A file of the same name already sits in the media folder.
    writeFile(fixture.mediaFolder + "/poster.bmp", "older picture");

    const platform::FileOpResult result =
        platform::copyFileToFolder(fixture.source, fixture.mediaFolder);

    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("already exists"), qPrintable(result.error));
    QCOMPARE(entriesOf(fixture.mediaFolder), QStringList{"poster.bmp"});
    // The existing file keeps its older contents.
    QCOMPARE(contentsOf(fixture.mediaFolder + "/poster.bmp"), QByteArray("older picture"));
}

void TestServices::copyFailures_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    // Paths are relative to the fixture root, and each row's error text must contain reason.
    QTest::newRow("missing source") << "pics/absent.bmp"
                                    << "base/img"
                                    << "does not exist";
    QTest::newRow("source is a folder") << "pics"
                                        << "base/img"
                                        << "not a file";
    QTest::newRow("missing folder") << "pics/poster.bmp"
                                    << "base/absent"
                                    << "does not exist";
    // A file given as the destination folder is reported as a folder that does not exist.
    QTest::newRow("folder is a file") << "pics/poster.bmp"
                                      << "pics/poster.bmp"
                                      << "does not exist";
}

void TestServices::copyFailures() {
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    CopyFixture fixture;
    prepare(fixture);
    const QDir root(fixture.root.path());

    const platform::FileOpResult result =
        platform::copyFileToFolder(root.filePath(source), root.filePath(folder));

    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    // After any failure nothing reaches the media folder, and the source folder still holds only
    // poster.bmp.
    QCOMPARE(entriesOf(fixture.mediaFolder), QStringList());
    QCOMPARE(entriesOf(root.filePath("pics")), QStringList{"poster.bmp"});
}

void TestServices::renameMovesTheFile() {
    CopyFixture fixture;
    prepare(fixture);

    const platform::FileOpResult result =
        platform::renameFile(fixture.source, fixture.mediaFolder + "/matrix.bmp");

    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(!QFile::exists(fixture.source));
    QCOMPARE(contentsOf(fixture.mediaFolder + "/matrix.bmp"), QByteArray("BM poster bytes"));
}

void TestServices::renameNeverReplacesAFile() {
    CopyFixture fixture;
    prepare(fixture);
    const QString taken = fixture.mediaFolder + "/matrix.bmp";
    writeFile(taken, "older picture");

    const platform::FileOpResult result = platform::renameFile(fixture.source, taken);

    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("already exists"), qPrintable(result.error));
    QCOMPARE(contentsOf(taken), QByteArray("older picture"));
    // Neither file changes when the destination name is taken.
    QCOMPARE(contentsOf(fixture.source), QByteArray("BM poster bytes"));
}

void TestServices::renameOfAMissingFileFails() {
    CopyFixture fixture;
    prepare(fixture);

    const platform::FileOpResult result = platform::renameFile(fixture.mediaFolder + "/absent.bmp",
                                                               fixture.mediaFolder + "/matrix.bmp");

    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("does not exist"), qPrintable(result.error));
    // The media folder stays empty after the failed rename.
    QCOMPARE(entriesOf(fixture.mediaFolder), QStringList());
}

void TestServices::openDocumentOfAMissingFileFails() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // openDocument returns false for a missing file and leaves no modal box open.
    QVERIFY(!platform::openDocument(root.filePath("help/index.htm")));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(TestServices)
#include "test_services.moc"
