/*
 * Builds an EditorProgram in a fixed order: the catalogue fixture, the media files written into
 * it, then the program's windows, and last the record editor opened through the main window's own
 * handler. Each control accessor finds a control of the editor (Form2) or the main window (Form1)
 * by object name and type through one lookup that stops the test program when it fails. The
 * accessors therefore work only while a ProgramWindows is alive. The remaining helpers read the
 * table and widgets Form1 owns, or build and type the inputs tests feed in.
 */
#include "support/EditorWindows.h"

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "platform/controls/DBEdit.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/DBMemo.h"
#include "platform/controls/DBNavigator.h"
#include "platform/controls/StatusBar.h"
#include "platform/engine/Field.h"
#include "platform/engine/Table.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace testsupport {

namespace {

// A control the window description must have: a missing one is a broken window, not a failed
// expectation, so the test program stops with its name.
template <class Control> Control* control(const QObject* window, const char* name) {
    // Form1 and Form2 are null before ProgramWindows creates them and after it goes; qFatal ends
    // the whole run instead of handing a null pointer to the test.
    if (!window) {
        qFatal("The window holding %s does not exist", name);
    }
    auto* found = window->findChild<Control*>(QLatin1String(name));
    if (!found) {
        qFatal("The window has no %s of the expected kind", name);
    }
    return found;
}

} // namespace

EditorProgram::EditorProgram(const std::vector<FilmRow>& films, const MediaFiles& media)
    : catalogue(films) {
    // Without a catalogue no windows are made and ready_ stays false, which is how ready() reports
    // the failure.
    if (!catalogue.isValid()) {
        return;
    }
    // The files are written before the windows are created, so they are already in the media
    // folder when the windows first open over the catalogue.
    for (const auto& [name, bytes] : media) {
        catalogue.writeMediaFile(name, bytes);
    }
    // ready_ is false when the editor did not become the active window before qWaitForWindowActive
    // gave up.
    windows_ = std::make_unique<ProgramWindows>();
    ready_ = showEditor();
}

EditorProgram::~EditorProgram() = default;

// Runs Form1's N10Click handler, then asks for Form2 to be active and waits; the wait returns
// false on timeout.
bool showEditor() {
    Form1->N10Click();
    QApplication::setActiveWindow(Form2);
    return QTest::qWaitForWindowActive(Form2);
}

platform::DBNavigator* editorNavigator() {
    return control<platform::DBNavigator>(Form2, "DBNavigator1");
}
platform::DBGrid* editorGrid() {
    return control<platform::DBGrid>(Form2, "DBGrid1");
}
platform::DBEdit* editorGenre() {
    return control<platform::DBEdit>(Form2, "DBEdit1");
}
platform::DBEdit* editorMediaName() {
    return control<platform::DBEdit>(Form2, "DBEdit2");
}
platform::DBMemo* editorDescription() {
    return control<platform::DBMemo>(Form2, "DBMemo1");
}
QToolButton* editorImportButton() {
    return control<QToolButton>(Form2, "SpeedButton1");
}

platform::DBGrid* mainList() {
    return control<platform::DBGrid>(Form1, "DBGrid1");
}
platform::DBEdit* mainGenre() {
    return control<platform::DBEdit>(Form1, "DBEdit1");
}
platform::DBEdit* mainMediaName() {
    return control<platform::DBEdit>(Form1, "DBEdit2");
}
platform::DBMemo* mainDescription() {
    return control<platform::DBMemo>(Form1, "DBMemo1");
}
QLabel* mainPicture() {
    return control<QLabel>(Form1, "Image1");
}
platform::StatusBar* mainStatusBar() {
    return control<platform::StatusBar>(Form1, "StatusBar1");
}
QAction* mainPlayCommand() {
    return control<QAction>(Form1, "N11");
}
QToolButton* mainPlayButton() {
    return control<QToolButton>(Form1, "ToolButton4");
}

// Reads Form1 directly, without the checked lookup, so it needs the windows alive.
db::Table* catalogueTable() {
    return Form1->Table1;
}

// The value comes from whatever record the table is on when called.
QString currentValue(const QString& fieldName) {
    return catalogueTable()->fieldByName(fieldName)->asString();
}

// A null pixmap counts as no picture and yields 0 instead of the width of an empty pixmap.
int mainPictureWidth() {
    const QPixmap picture = mainPicture()->pixmap();
    return picture.isNull() ? 0 : picture.width();
}

// Both the menu action N11 and ToolButton4 must be enabled; one of them on alone gives false.
bool playCommandEnabled() {
    return mainPlayCommand()->isEnabled() && mainPlayButton()->isEnabled();
}

// The image is filled with one colour, so only its size tells two files apart: bitmapBytes(4) and
// bitmapBytes(8) decode to 4x4 and 8x8 pictures. It is encoded as BMP in memory through a QBuffer.
QByteArray bitmapBytes(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// The focus widget is looked up again for every character, so if the focus moves part way through,
// the rest of the text goes to the new widget. Sending each character as Key_unknown with its text
// lets characters outside Latin-1 through.
void typeIntoFocus(const QString& text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
    }
}

} // namespace testsupport
