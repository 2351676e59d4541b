/*
 * Tests for exporting the current film's description to a text file. Each test builds a catalogue
 * and the program's windows, triggers the export action, and lets a ModalScript answer the file
 * dialog the action opens while a MessageBoxRecorder collects any message boxes. Afterwards the
 * tests check the file's bytes, the files in the target folder and the boxes shown. Text that fits
 * Windows-1251 is written in that encoding with CRLF breaks, and other text is written as UTF-8
 * with a byte order mark. Non-native dialogs and a temporary working folder, both set up in
 * initTestCase, let the dialog be driven by hand and stray files be seen.
 */
#include "catalogue/Unit1.h"
#include "platform/engine/Table.h"
#include "support/CatalogueFixture.h"
#include "support/FileBytes.h"
#include "support/MessageBoxRecorder.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

using testsupport::CatalogueFixture;
using testsupport::fileBytes;
using testsupport::FilmRow;
using testsupport::MessageBoxRecorder;
using testsupport::ModalScript;
using testsupport::ProgramWindows;
using testsupport::writeFile;

namespace {

// What the save dialog offered when it opened.
struct SaveDialogSeen {
    // Stays false if the modal that appeared was not a file dialog; that modal is simply closed.
    bool shown = false;
    QString title;
    QString suggestedName;
    QString defaultSuffix;
    QStringList nameFilters;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool confirmsOverwrite = true;
    // Set when Return did not close the dialog, which is how both an overwrite question and a
    // name-length warning show.
    bool stillOpenAfterAnswer = false;
};

// How the dialog is answered: the typed name replaces the suggestion; a folder keeps the
// suggested name and puts it into that folder; cancel closes it.
struct Answer {
    // For TypePath, text is the full path to type. For SuggestedNameIn, text is a folder. For
    // Cancel, text is ignored.
    enum class Kind { TypePath, SuggestedNameIn, Cancel };
    Kind kind;
    QString text;
};

// Returns the handler ModalScript calls with the modal widget. It writes through seen, which must
// outlive the export; exportDescription's local struct does.
ModalScript::Answer saveDialogAnswer(const Answer& answer, SaveDialogSeen* seen) {
    return [answer, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        // The line edit is found by object name. If it is not there, the handler records what it
        // can and then rejects the dialog.
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen->shown = true;
        seen->title = dialog->windowTitle();
        seen->suggestedName = nameEdit ? nameEdit->text() : QString();
        seen->defaultSuffix = dialog->defaultSuffix();
        seen->nameFilters = dialog->nameFilters();
        seen->acceptMode = dialog->acceptMode();
        // Stored the other way round from the dialog's DontConfirmOverwrite option.
        seen->confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        if (answer.kind == Answer::Kind::Cancel || !nameEdit) {
            dialog->reject();
            return;
        }
        // With the folder "/tmp/x" and the suggestion "Who What Where", this types "/tmp/x/Who
        // What Where", and the dialog's default suffix then adds ".txt".
        nameEdit->setText(answer.kind == Answer::Kind::TypePath
                              ? answer.text
                              : QDir(answer.text).filePath(nameEdit->text()));
        // Return in the name field accepts the dialog as the Save button would.
        QTest::keyClick(nameEdit, Qt::Key_Return);
        // A question about an existing file would leave the dialog open.
        if (dialog->isVisible()) {
            seen->stillOpenAfterAnswer = true;
            dialog->reject();
        }
    };
}

// Exports the current film's description through the menu, answering the save dialog.
SaveDialogSeen exportDescription(const Answer& answer) {
    // seen is filled during trigger(), while the dialog is open, so it is complete when the
    // function returns.
    SaveDialogSeen seen;
    ModalScript script;
    script.then(saveDialogAnswer(answer, &seen));
    Form1->findChild<QAction*>(QStringLiteral("N2"))->trigger();
    return seen;
}

SaveDialogSeen exportTo(const QString& path) {
    return exportDescription({Answer::Kind::TypePath, path});
}

// Hidden and System entries are listed too, so a leftover temporary or dot file makes the
// comparison fail; sorting by name keeps the order stable.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The error box's text for a file that cannot be created: the path, then the system's reason.
void verifyCannotCreate(const MessageBoxRecorder& boxes, const QString& path) {
    QCOMPARE(boxes.count(), 1);
    const QString text = boxes.boxes().constFirst().text;
    const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(path);
    QVERIFY2(text.startsWith(start), qPrintable(text));
    // The text must go past the path's closing quote and space by more than the final full stop,
    // so an empty reason fails.
    QVERIFY2(text.size() > start.size() + 1 && text.endsWith(QLatin1Char('.')),
             qPrintable("no reason given: " + text));
    QCOMPARE(boxes.boxes().constFirst().icon, QMessageBox::Critical);
}

const QString kTitle = QStringLiteral("Фильм");

} // namespace

class DescriptionSaveTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileHoldsTheMemoText_data();
    void fileHoldsTheMemoText();
    void dialogOffersTheTitle_data();
    void dialogOffersTheTitle();
    void replacesAnExistingFileWithoutAsking();
    void cancelWritesNothing();
    void fileThatCannotBeCreated_data();
    void fileThatCannotBeCreated();
    void writeFailureKeepsTheExistingFile();
    void nameTooLongIsExplained_data();
    void nameTooLongIsExplained();

private:
    QTemporaryDir out_;
    QString previousFolder_;
};

// The dialog opens in the working folder: a file written to the wrong place lands in the
// test's own folder, where the tests can see it.
void DescriptionSaveTest::initTestCase() {
    // The widget dialog is needed for its name field to be found and typed into; it has to be
    // chosen before any dialog is created.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QVERIFY(out_.isValid());
    // The working folder is saved here and restored in cleanupTestCase, so later tests in the same
    // process are not affected.
    previousFolder_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(out_.path()));
}

void DescriptionSaveTest::cleanupTestCase() {
    QDir::setCurrent(previousFolder_);
}

// The cases cover line-break handling and the choice between Windows-1251 and UTF-8. LF, a lone CR
// and CR LF each become exactly one CR LF.
void DescriptionSaveTest::fileHoldsTheMemoText_data() {
    QTest::addColumn<QString>("info");
    QTest::addColumn<QByteArray>("expected");

    // "Да" and "нет" in Windows-1251.
    const QByteArray da("\xC4\xE0");
    const QByteArray net("\xED\xE5\xF2");
    QTest::newRow("Cyrillic, LF") << "Да\nнет" << da + "\r\n" + net;
    QTest::newRow("lone CR") << "Да\rнет" << da + "\r\n" + net;
    QTest::newRow("CR LF stays one break") << "Да\r\nнет" << da + "\r\n" + net;
    // A final break that is present is kept as CR LF, and none is added where the text has none.
    QTest::newRow("blank line and a final break") << "a\n\nb\r\n" << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("no line break added") << "ёЁ" << QByteArray("\xB8\xA8");
    QTest::newRow("euro sign, non-breaking space, tab")
        << QStringLiteral("5€\u00A0x\ty") << QByteArray("5\x88\xA0x\ty");
    // An empty description gives a zero-byte file, with no byte order mark.
    QTest::newRow("empty description") << QString() << QByteArray();
    // A single character outside Windows-1251 switches the whole file to UTF-8 with a byte order
    // mark, and line breaks still become CR LF.
    QTest::newRow("outside Windows-1251: UTF-8 with a byte order mark")
        << "日本\nкино"
        << QByteArray("\xEF\xBB\xBF"
                      "\xE6\x97\xA5\xE6\x9C\xAC\r\n"
                      "\xD0\xBA\xD0\xB8\xD0\xBD\xD0\xBE");
    QTest::newRow("an emoji, UTF-8 with a byte order mark")
        << QStringLiteral("\U0001F3AC") << QByteArray("\xEF\xBB\xBF\xF0\x9F\x8E\xAC");
}

void DescriptionSaveTest::fileHoldsTheMemoText() {
    QFETCH(QString, info);
    QFETCH(QByteArray, expected);
    // The expected bytes are those of the first film's description, so the export writes the
    // current film, not the second one.
    CatalogueFixture catalogue({{kTitle, "драма", "", info}, {"Яхта", "драма", "", "x"}});
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    ProgramWindows windows;
    // Each data row gets its own fresh subfolder under the working folder, so files from other
    // rows cannot interfere.
    QTemporaryDir folder(out_.filePath(QStringLiteral("XXXXXX")));
    const QString target = folder.filePath(QStringLiteral("description.txt"));
    MessageBoxRecorder boxes;

    const SaveDialogSeen seen = exportTo(target);

    QVERIFY(seen.shown);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(fileBytes(target), expected);
    // Exactly one file is present, so no temporary or backup file is left beside the target.
    QCOMPARE(filesIn(folder.path()), QStringList{"description.txt"});
}

void DescriptionSaveTest::dialogOffersTheTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("suggested");

    // Eight characters are removed: backslash, slash, colon, asterisk, question mark, less-than,
    // greater-than and bar. Spaces are kept, so "Who? What: Where" becomes "Who What Where".
    QTest::newRow("question mark and colon") << "Who? What: Where"
                                             << "Who What Where";
    QTest::newRow("a double quote stays") << "Say \"Hi\" now"
                                          << "Say \"Hi\" now";
    QTest::newRow("all eight removed") << "a\\b/c:d*e?f<g>h|i"
                                       << "abcdefghi";
    QTest::newRow("Cyrillic") << "Кто? Где: Когда"
                              << "Кто Где Когда";
}

// The suggestion accepted as it stands, in a folder of the test's: the file gets the suggested
// name with the default extension.
void DescriptionSaveTest::dialogOffersTheTitle() {
    QFETCH(QString, title);
    QFETCH(QString, suggested);
    CatalogueFixture catalogue({{title, "драма", "", "текст"}});
    ProgramWindows windows;
    QTemporaryDir folder(out_.filePath(QStringLiteral("XXXXXX")));
    MessageBoxRecorder boxes;

    const SaveDialogSeen seen = exportDescription({Answer::Kind::SuggestedNameIn, folder.path()});

    QVERIFY(seen.shown);
    // The expected title starts with a space before the words.
    QCOMPARE(seen.title, " Сохранить описание фильма: " + title);
    QCOMPARE(seen.suggestedName, suggested);
    QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(seen.defaultSuffix, QStringLiteral("txt"));
    QCOMPARE(seen.nameFilters, QStringList{"TXT (*.txt)"});
    // The dialog does not ask before replacing a file; replacesAnExistingFileWithoutAsking checks
    // the same from the outcome.
    QVERIFY(!seen.confirmsOverwrite);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(filesIn(folder.path()), QStringList{suggested + ".txt"});
    // Nothing lands in the working folder, where the dialog opens.
    QCOMPARE(filesIn(QDir::currentPath()), QStringList());
    // These are the Windows-1251 bytes of the description given above, with no line break added.
    QCOMPARE(fileBytes(folder.filePath(suggested + ".txt")), QByteArray("\xF2\xE5\xEA\xF1\xF2"));
}

void DescriptionSaveTest::replacesAnExistingFileWithoutAsking() {
    CatalogueFixture catalogue({{kTitle, "драма", "", "new"}});
    ProgramWindows windows;
    QTemporaryDir folder(out_.filePath(QStringLiteral("XXXXXX")));
    const QString target = folder.filePath(QStringLiteral("old.txt"));
    // The old text is longer than the new one, so a file that was not truncated would keep a tail
    // of the old text and fail the compare.
    writeFile(target, "an older and longer text\r\n");
    MessageBoxRecorder boxes;

    const SaveDialogSeen seen = exportTo(target);

    QVERIFY(!seen.stillOpenAfterAnswer);
    QCOMPARE(boxes.texts(), QStringList());
    // Exactly "new", with no leftover bytes of the older text and no added line break.
    QCOMPARE(fileBytes(target), QByteArray("new"));
    QCOMPARE(filesIn(folder.path()), QStringList{"old.txt"});
}

void DescriptionSaveTest::cancelWritesNothing() {
    CatalogueFixture catalogue({{kTitle, "драма", "", "text"}});
    ProgramWindows windows;
    MessageBoxRecorder boxes;

    const SaveDialogSeen seen = exportDescription({Answer::Kind::Cancel, QString()});

    QVERIFY(seen.shown);
    QCOMPARE(boxes.texts(), QStringList());
    // A cancelled dialog writes nothing, not even into the working folder where the dialog opens.
    QCOMPARE(filesIn(QDir::currentPath()), QStringList());
}

void DescriptionSaveTest::fileThatCannotBeCreated_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("in a folder that does not exist") << "missing folder";
    QTest::newRow("in a folder that is a file") << "folder is a file";
    QTest::newRow("over a read-only file") << "read-only file";
}

// Nothing is written and nothing that was there changes.
void DescriptionSaveTest::fileThatCannotBeCreated() {
    QFETCH(QString, situation);
    CatalogueFixture catalogue({{kTitle, "драма", "", "text"}});
    ProgramWindows windows;
    QTemporaryDir folder(out_.filePath(QStringLiteral("XXXXXX")));
    const QString bystander = folder.filePath(QStringLiteral("keep.txt"));
    writeFile(bystander, "keep me");
    QString target;
    if (situation == "missing folder") {
        target = folder.filePath(QStringLiteral("missing/description.txt"));
    } else if (situation == "folder is a file") {
        // The bystander is a regular file, so a path under it cannot be created.
        target = bystander + QStringLiteral("/description.txt");
    } else {
#ifdef Q_OS_UNIX
        // Permission bits do not stop the root user, so the read-only case would not fail for root
        // and is skipped.
        if (geteuid() == 0) {
            QSKIP("file permissions do not stop root");
        }
#endif
        target = bystander;
        // Only read bits are set, so opening the file for writing is refused.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadUser));
    }
    MessageBoxRecorder boxes;

    exportTo(target);

    verifyCannotCreate(boxes, target);
    // The bystander keeps its name and bytes, and no partial file appears beside it.
    QCOMPARE(filesIn(folder.path()), QStringList{"keep.txt"});
    QCOMPARE(fileBytes(bystander), QByteArray("keep me"));
}

// The disk refuses the text halfway: "Stream write error", and the file of that name keeps
// what it held, with no partial file left beside it.
void DescriptionSaveTest::writeFailureKeepsTheExistingFile() {
#ifndef Q_OS_UNIX
    QSKIP("the file size limit that makes writing fail is a POSIX one");
#else
    // 4096 characters, far over the 16-byte limit set below, so the write fails partway through.
    CatalogueFixture catalogue({{kTitle, "драма", "", QString(4096, QLatin1Char('x'))}});
    ProgramWindows windows;
    QTemporaryDir folder(out_.filePath(QStringLiteral("XXXXXX")));
    const QString target = folder.filePath(QStringLiteral("description.txt"));
    writeFile(target, "keep me");
    MessageBoxRecorder boxes;

    // Passing the file size limit raises SIGXFSZ, which would otherwise end the process. With the
    // signal ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    rlimit small = previousLimit;
    // Only the soft limit is lowered, so setrlimit can later raise it back. The limit is restored
    // before the checks so the test's own output is not held to 16 bytes.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    exportTo(target);
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(boxes.texts(), QStringList{"Stream write error."});
    QCOMPARE(fileBytes(target), QByteArray("keep me"));
    // Only the original name is in the folder, with no partial file beside it.
    QCOMPARE(filesIn(folder.path()), QStringList{"description.txt"});
#endif
}

// A name longer than a file name may be keeps the dialog open with a message that says so; the
// longest name that fits is written as usual.
void DescriptionSaveTest::nameTooLongIsExplained_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    // 296 letters plus ".txt" make 300 one-byte characters, over the 255-byte limit.
    QTest::newRow("300 Latin letters") << QString(296, QLatin1Char('n')) + ".txt" << false;
    // Each of the 196 Cyrillic letters takes two bytes in UTF-8, so with ".txt" the name is 396
    // bytes, over 255.
    QTest::newRow("200 Cyrillic letters, 400 bytes")
        << QString(196, QChar(0x0436)) + ".txt" << false;
    // 251 letters plus ".txt" make exactly 255 bytes, the longest name that fits.
    QTest::newRow("255 bytes fit") << QString(251, QLatin1Char('n')) + ".txt" << true;
}

void DescriptionSaveTest::nameTooLongIsExplained() {
#ifndef Q_OS_UNIX
    QSKIP("name limits counted in bytes are those of Unix-like systems");
#endif
    QFETCH(QString, name);
    QFETCH(bool, fits);
    CatalogueFixture catalogue({{kTitle, "драма", "", "text"}});
    ProgramWindows windows;
    QTemporaryDir folder(out_.filePath(QStringLiteral("XXXXXX")));
    MessageBoxRecorder boxes;

    const SaveDialogSeen seen = exportTo(folder.filePath(name));

    if (fits) {
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(filesIn(folder.path()), QStringList{name});
        return;
    }
    QVERIFY(seen.stillOpenAfterAnswer);
    QCOMPARE(boxes.count(), 1);
    const QString text = boxes.boxes().constFirst().text;
    // The name is checked through its first 40 characters only, not in full.
    QVERIFY2(text.contains(QStringLiteral("is too long")) && text.contains(name.left(40)),
             qPrintable(text));
    QCOMPARE(boxes.boxes().constFirst().icon, QMessageBox::Warning);
    // A name that does not fit writes nothing into the folder.
    QCOMPARE(filesIn(folder.path()), QStringList());
}

// QTEST_MAIN creates the application object the program's widgets and dialogs need.
QTEST_MAIN(DescriptionSaveTest)
#include "test_description_save.moc"
