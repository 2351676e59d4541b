/*
 * Creates the four global windows in start-up order and, when asked, shows the main window and
 * waits until it is exposed. Destruction is left to Project1::DestroyWindows.
 */
#include "support/ProgramFixture.h"

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "filter/Unit3.h"
#include "startup/Project1.h"
#include "startup/Unit6.h"

#include <QApplication>
#include <QTest>

namespace testsupport {

ProgramWindows::ProgramWindows(bool showMainWindow) {
    Form1 = new TForm1();
    Form2 = new TForm2();
    Form3 = new TForm3();
    Form6 = new TForm6();
    if (showMainWindow) {
        Form1->show();
        QApplication::setActiveWindow(Form1);
        // A timeout only warns, so tests go on with a window that may not be exposed yet.
        if (!QTest::qWaitForWindowExposed(Form1)) {
            qWarning("ProgramWindows: the main window was not exposed in time");
        }
    }
}

ProgramWindows::~ProgramWindows() {
    Project1::DestroyWindows();
}

// One key event per character, each sent as Key_unknown with its text, so non-Latin-1 text gets
// through.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace testsupport
