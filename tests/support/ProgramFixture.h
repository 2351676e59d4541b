#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace testsupport {

// The program's windows created in the start-up order (main window, record editor, genre
// filter, about window) into their global instances, over the current data root, without the
// splash window. The main window is shown unless told otherwise. They are destroyed in reverse
// order, and the globals cleared, when the fixture goes.
class ProgramWindows {
public:
    explicit ProgramWindows(bool showMainWindow = true);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;
};

// Answers the next modal window (message box, dialog) as soon as it is shown: `answer` gets it.
// Returns at once; the answer runs from a timer while the test's code waits in the modal loop.
// The text and caption of the last box answered are kept for the test to check.
struct ModalSeen {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};
void answerNextModal(const std::function<void(QWidget* modal)>& answer, ModalSeen* seen = nullptr,
                     int timeoutMs = 10000);
// Answers the next message box by pressing the button with this text ("OK", "Cancel").
void pressInNextMessageBox(const QString& buttonText, ModalSeen* seen = nullptr);

// Types text into a widget one character at a time, Cyrillic included (QTest::keyClicks
// aborts on characters outside Latin-1).
void typeText(QWidget* widget, const QString& text);

} // namespace testsupport
