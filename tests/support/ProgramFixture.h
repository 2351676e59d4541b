#pragma once

#include <QString>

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

// Types text into a widget one character at a time, Cyrillic included (QTest::keyClicks
// aborts on characters outside Latin-1).
void typeText(QWidget* widget, const QString& text);

} // namespace testsupport
