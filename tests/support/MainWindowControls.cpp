/*
 * Fills a MainWindowControls by looking up each of Form1's controls by object name and type, one
 * find call per field. A missing control, or a missing Form1, records a test failure and leaves
 * that field null.
 */
#include "support/MainWindowControls.h"

#include "catalogue/Unit1.h"
#include "platform/controls/DBEdit.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/DBMemo.h"
#include "platform/controls/StatusBar.h"
#include "platform/media/MediaPlayer.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace testsupport {

namespace {

// QTest::qFail records the failure but cannot return from the calling test, so the remaining
// lookups still run and the caller must stop on failure before using a null field.
template <class Control> void find(const char* name, Control*& control) {
    control = Form1 ? Form1->findChild<Control*>(QLatin1String(name)) : nullptr;
    if (!control) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("the main window has no control %1").arg(QLatin1String(name))),
            __FILE__, __LINE__);
    }
}

} // namespace

MainWindowControls mainWindowControls() {
    MainWindowControls c;
    find("Edit1", c.Edit1);
    find("DBEdit1", c.DBEdit1);
    find("DBEdit2", c.DBEdit2);
    find("DBGrid1", c.DBGrid1);
    find("DBMemo1", c.DBMemo1);
    find("Image1", c.Image1);
    find("Panel1", c.Panel1);
    find("MediaPlayer1", c.MediaPlayer1);
    find("StatusBar1", c.StatusBar1);
    find("ProgressBar1", c.ProgressBar1);
    find("N11", c.N11);
    find("ToolButton4", c.ToolButton4);
    return c;
}

} // namespace testsupport
