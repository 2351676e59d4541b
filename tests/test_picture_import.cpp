// The record editor's picture import with real files: a bitmap chosen anywhere ends up in the
// media folder under the film's media name; a refused or failed import changes nothing it
// should not, and never replaces a file.

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "platform/controls/DBEdit.h"
#include "platform/engine/Table.h"
#include "platform/services/ErrorBox.h"
#include "support/CatalogueFixture.h"
#include "support/EditorWindows.h"
#include "support/FileBytes.h"
#include "support/ModalScript.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace testsupport;

namespace {

const std::vector<FilmRow> kFilms = {
    {"Матрица", "фантастика", "matrix", "Нео."},
    {"Генерал", "комедия", "general", "Паровоз."},
};
constexpr int kGeneralRow = 0; // title order: Генерал, Матрица
constexpr int kMatrixRow = 1;

const QString kNoName = QStringLiteral("Error#02 Введите новое имя файла");
const QString kPicturePresent = QStringLiteral("Error#03 Copy Failed");
const QString kCopyFailed = QStringLiteral("Error#01 Copy Failed");
const QString kEmptyPicture = QStringLiteral("Error#04 The picture file is empty");
const QString kNotABitmap = QStringLiteral("Error#05 Bitmap image is not valid");

// Every file and folder under a folder, with the files' bytes: "nothing changed" compares two
// of these. Hidden files count too, so a half-written copy would show.
using Snapshot = QMap<QString, QByteArray>;
Snapshot snapshot(const QString& folder) {
    Snapshot files;
    if (!QFileInfo(folder).isDir()) {
        files.insert(QStringLiteral("<no folder>"), {});
        return files;
    }
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        if (entry.isDir()) {
            files.insert(name + QLatin1Char('/'), {});
        } else {
            QFile file(entry.filePath());
            files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
    }
    return files;
}

// Everything under the data root but the catalogue's table files, which the engine keeps using:
// an import that wrote anywhere outside the media folder would show here too.
Snapshot dataRootSnapshot(const CatalogueFixture& catalogue) {
    Snapshot files = snapshot(catalogue.root());
    files.removeIf([](const auto& file) { return file.key().startsWith("base/Films.db"); });
    return files;
}

// Whether the bytes were written as the whole file (set-ups that report instead of failing).
bool wroteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Replaces the media name edit's text by typing, as the user would; the record goes into
// editing and nothing reaches the field yet.
void typeMediaName(const QString& name) {
    platform::DBEdit* edit = editorMediaName();
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeIntoFocus(name);
}

void clickImport() {
    QTest::mouseClick(editorImportButton(), Qt::LeftButton);
}

// The program's simple message box: the application's title, no icon, one "OK".
void verifyMessage(const ModalRecord& box, const QString& text) {
    QCOMPARE(box.className, "QMessageBox");
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, platform::applicationTitle());
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, QStringList{"OK"});
}

// A catalogue whose media folder holds the other film's picture, with the record of the film
// "matrix" current, and a folder elsewhere holding the picture to import.
struct ImportSetup {
    EditorProgram program{kFilms, {{"general.bmp", bitmapBytes(8)}}};
    QTemporaryDir pictures;
    QByteArray poster = bitmapBytes(16);

    bool ready() {
        if (!program.ready() || !pictures.isValid() || !wroteFile(posterPath(), poster)) {
            return false;
        }
        catalogueTable()->moveToRow(kMatrixRow);
        return currentValue("Img") == "matrix";
    }
    QString posterPath() const { return pictures.filePath("poster.bmp"); }
    QString mediaFolder() const { return program.catalogue.mediaFolder(); }
    QString media(const QString& name) const { return QDir(mediaFolder()).filePath(name); }
};

} // namespace

class TestPictureImport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void importsUnderMediaName();
    void importUsesTypedMediaName();
    void chosenFileAlreadyNamedLikeTheFilm();
    void refusedImportsChangeNothing_data();
    void refusedImportsChangeNothing();
    void failedRenameKeepsCopy();

    void shellRenameFile_data();
    void shellRenameFile();
};

void TestPictureImport::initTestCase() {
    // The file dialog must be Qt's own for a test to fill in its name.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

void TestPictureImport::importsUnderMediaName() {
    ImportSetup setup;
    QVERIFY(setup.ready());
    QCOMPARE(mainPictureWidth(), 0);
    ModalScript script;
    script.then(ModalScript::chooseFile(setup.posterPath()));

    clickImport();

    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.pending(), 0);
    const ModalRecord& dialog = script.seen().constFirst();
    QCOMPARE(dialog.className, "QFileDialog");
    QCOMPARE(dialog.nameFilters.size(), 1);
    QVERIFY(dialog.nameFilters.constFirst().endsWith("(*.bmp)"));
    QCOMPARE(dialog.nameFilters, QStringList{"Bitmaps (*.bmp)"});
    QCOMPARE(dialog.fileMode, int(QFileDialog::ExistingFile));
    QCOMPARE(dialog.acceptMode, int(QFileDialog::AcceptOpen));
    const Snapshot expected = {{"general.bmp", bitmapBytes(8)}, {"matrix.bmp", setup.poster}};
    QCOMPARE(snapshot(setup.mediaFolder()), expected);
    QCOMPARE(fileBytes(setup.posterPath()), setup.poster);
    // No field changed, so the main window still shows what it showed.
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Browse);
    QCOMPARE(currentValue("Img"), "matrix");
    QCOMPARE(mainPictureWidth(), 0);

    catalogueTable()->moveToRow(kGeneralRow);
    catalogueTable()->moveToRow(kMatrixRow);
    QCOMPARE(mainPictureWidth(), 16);
}

// The name in the edit counts, posted or not; the import leaves it unposted.
void TestPictureImport::importUsesTypedMediaName() {
    ImportSetup setup;
    QVERIFY(setup.ready());
    typeMediaName("neo");
    ModalScript script;
    script.then(ModalScript::chooseFile(setup.posterPath()));

    clickImport();

    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.pending(), 0);
    const Snapshot expected = {{"general.bmp", bitmapBytes(8)}, {"neo.bmp", setup.poster}};
    QCOMPARE(snapshot(setup.mediaFolder()), expected);
    QCOMPARE(catalogueTable()->state(), db::DataSetState::Edit);
    QCOMPARE(currentValue("Img"), "matrix");
    QCOMPARE(editorMediaName()->text(), "neo");
    QVERIFY(editorMediaName()->hasPendingEdit());
    QCOMPARE(mainMediaName()->text(), "matrix");
    QCOMPARE(mainPictureWidth(), 0);
}

void TestPictureImport::chosenFileAlreadyNamedLikeTheFilm() {
    ImportSetup setup;
    QVERIFY(setup.ready());
    const QString chosen = setup.pictures.filePath("matrix.bmp");
    QVERIFY(QFile::rename(setup.posterPath(), chosen));
    ModalScript script;
    script.then(ModalScript::chooseFile(chosen));

    clickImport();

    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.pending(), 0);
    const Snapshot expected = {{"general.bmp", bitmapBytes(8)}, {"matrix.bmp", setup.poster}};
    QCOMPARE(snapshot(setup.mediaFolder()), expected);
}

void TestPictureImport::refusedImportsChangeNothing_data() {
    QTest::addColumn<QString>("typed"); // "<field>": the media name as stored, nothing typed
    QTest::addColumn<QString>("mediaFolder");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("chooses"); // in the dialog, or cancels it
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("source"); // "" the poster; "empty": a file of no bytes

    QTest::newRow("empty media name") << ""
                                      << "" << false << false << kNoName << "";
    QTest::newRow("name with a slash") << "a/b"
                                       << "" << false << false << kNoName << "";
    QTest::newRow("name with backslashes") << "..\\x"
                                           << "" << false << false << kNoName << "";
    QTest::newRow("name of this folder") << "."
                                         << "" << false << false << kNoName << "";
    QTest::newRow("name of the parent folder") << ".."
                                               << "" << false << false << kNoName << "";
    QTest::newRow("dialog cancelled") << "<field>"
                                      << "" << true << false << ""
                                      << "";
    QTest::newRow("the film's picture already there")
        << "<field>"
        << "holds matrix.bmp" << true << true << kPicturePresent << "";
    QTest::newRow("typed name's picture already there")
        << "general"
        << "" << true << true << kPicturePresent << "";
    // The copy would replace another film's picture of the chosen file's name: the copy's
    // failure says why in the system's words.
    QTest::newRow("chosen file's name already there")
        << "<field>"
        << "holds poster.bmp" << true << true << kCopyFailed + ": File exists"
        << "";
    QTest::newRow("a folder in the way of the copy")
        << "<field>"
        << "poster.bmp is a folder" << true << true << kCopyFailed + ": File exists"
        << "";
    QTest::newRow("no media folder")
        << "<field>"
        << "missing" << true << true << kCopyFailed + ": No such file or directory"
        << "";
    QTest::newRow("read-only media folder")
        << "<field>"
        << "read-only" << true << true << kCopyFailed + ": Permission denied"
        << "";
    QTest::newRow("empty picture file") << "<field>"
                                        << "" << true << true << kEmptyPicture << "empty";
    // A file the window could never show: another format (its name typed into the dialog) or a
    // damaged bitmap.
    QTest::newRow("a PNG picture") << "<field>"
                                   << "" << true << true << kNotABitmap << "png";
    QTest::newRow("a damaged bitmap") << "<field>"
                                      << "" << true << true << kNotABitmap << "damaged";
}

void TestPictureImport::refusedImportsChangeNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, mediaFolder);
    QFETCH(bool, dialog);
    QFETCH(bool, chooses);
    QFETCH(QString, message);
    QFETCH(QString, source);
    ImportSetup setup;
    QVERIFY(setup.ready());
    if (source == "empty") {
        QVERIFY(wroteFile(setup.posterPath(), {}));
    } else if (source == "png") {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(setup.posterPath(), "PNG"));
    } else if (source == "damaged") {
        QVERIFY(wroteFile(setup.posterPath(), bitmapBytes(16).left(80)));
    }
    if (mediaFolder == "read-only") {
#ifdef Q_OS_UNIX
        if (geteuid() == 0) {
            QSKIP("file permissions do not stop root");
        }
#endif
        QVERIFY(QFile::setPermissions(setup.mediaFolder(), QFile::ReadOwner | QFile::ExeOwner |
                                                               QFile::ReadUser | QFile::ExeUser));
    } else if (mediaFolder == "poster.bmp is a folder") {
        QVERIFY(QDir(setup.mediaFolder()).mkdir("poster.bmp"));
    } else if (mediaFolder == "holds matrix.bmp") {
        QVERIFY(wroteFile(setup.media("matrix.bmp"), bitmapBytes(24)));
    } else if (mediaFolder == "holds poster.bmp") {
        QVERIFY(wroteFile(setup.media("poster.bmp"), bitmapBytes(24)));
    } else if (mediaFolder == "missing") {
        QVERIFY(QDir(setup.mediaFolder()).removeRecursively());
    }
    if (typed != "<field>") {
        typeMediaName(typed);
    }
    const QString shownName = editorMediaName()->text();
    const Snapshot dataBefore = dataRootSnapshot(setup.program.catalogue);
    const Snapshot picturesBefore = snapshot(setup.pictures.path());
    ModalScript script;
    if (dialog) {
        script.then(chooses ? ModalScript::chooseFile(setup.posterPath()) : ModalScript::cancel());
    }
    if (!message.isEmpty()) {
        script.then(ModalScript::press("OK"));
    }

    clickImport();

    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.pending(), 0);
    QCOMPARE(script.seen().size(), int(dialog) + int(!message.isEmpty()));
    if (dialog) {
        QCOMPARE(script.seen().constFirst().className, "QFileDialog");
    }
    if (!message.isEmpty()) {
        verifyMessage(script.seen().constLast(), message);
    }
    QCOMPARE(dataRootSnapshot(setup.program.catalogue), dataBefore);
    QCOMPARE(snapshot(setup.pictures.path()), picturesBefore);
    QCOMPARE(currentValue("Img"), "matrix");
    QCOMPARE(editorMediaName()->text(), shownName);
    QFile::setPermissions(setup.mediaFolder(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadUser |
                                                   QFile::WriteUser | QFile::ExeUser);
}

// The picture's name is taken by something that is no picture: the copy is made, the rename
// refuses to replace it and says so in its own words, and the copy stays under its own name.
void TestPictureImport::failedRenameKeepsCopy() {
    ImportSetup setup;
    QVERIFY(setup.ready());
    QVERIFY(QDir(setup.mediaFolder()).mkdir("matrix.bmp"));
    ModalScript script;
    script.then(ModalScript::chooseFile(setup.posterPath())).then(ModalScript::press("OK"));

    clickImport();

    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.pending(), 0);
    const ModalRecord& box = script.seen().constLast();
    QCOMPARE(box.title, platform::applicationTitle());
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QVERIFY2(box.text.contains("already exists") && box.text.contains("matrix.bmp"),
             qPrintable(box.text));
    const Snapshot expected = {
        {"general.bmp", bitmapBytes(8)}, {"matrix.bmp/", {}}, {"poster.bmp", setup.poster}};
    QCOMPARE(snapshot(setup.mediaFolder()), expected);
}

void TestPictureImport::shellRenameFile_data() {
    QTest::addColumn<QStringList>("present"); // besides "from.bmp", which holds the moved bytes
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("renameOnCollision");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("message"); // part of it; empty: no message
    QTest::addColumn<QString>("movedTo");

    QTest::newRow("free name") << QStringList() << "from.bmp"
                               << "to.bmp" << false << true << ""
                               << "to.bmp";
    QTest::newRow("taken name") << QStringList{"to.bmp"} << "from.bmp"
                                << "to.bmp" << false << false << "already exists"
                                << "from.bmp";
    QTest::newRow("taken name, rename on collision") << QStringList{"to.bmp"} << "from.bmp"
                                                     << "to.bmp" << true << true << ""
                                                     << "to (2).bmp";
    QTest::newRow("taken twice, rename on collision")
        << QStringList{"to.bmp", "to (2).bmp"} << "from.bmp"
        << "to.bmp" << true << true << ""
        << "to (3).bmp";
    QTest::newRow("same name") << QStringList() << "from.bmp"
                               << "from.bmp" << false << true << ""
                               << "from.bmp";
    QTest::newRow("no such file") << QStringList() << "gone.bmp"
                                  << "to.bmp" << false << false << "does not exist"
                                  << "from.bmp";
}

void TestPictureImport::shellRenameFile() {
    QFETCH(QStringList, present);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, renameOnCollision);
    QFETCH(bool, succeeds);
    QFETCH(QString, message);
    QFETCH(QString, movedTo);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray moved("moved");
    QVERIFY(wroteFile(folder.filePath("from.bmp"), moved));
    for (const QString& name : present) {
        QVERIFY(wroteFile(folder.filePath(name), name.toUtf8()));
    }
    ModalScript script;
    if (!message.isEmpty()) {
        script.then(ModalScript::press("OK"));
    }

    const int result =
        ShellRenameFile(nullptr, folder.filePath(from), folder.filePath(to), renameOnCollision);

    QCOMPARE(result == 0, succeeds);
    QCOMPARE(script.unexpected(), 0);
    QCOMPARE(script.pending(), 0);
    if (!message.isEmpty()) {
        QVERIFY2(script.seen().constFirst().text.contains(message),
                 qPrintable(script.seen().constFirst().text));
    }
    Snapshot expected;
    for (const QString& name : present) {
        expected.insert(name, name.toUtf8());
    }
    expected.insert(movedTo, moved);
    QCOMPARE(snapshot(folder.path()), expected);
}

QTEST_MAIN(TestPictureImport)
#include "test_picture_import.moc"
