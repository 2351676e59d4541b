#pragma once

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

namespace platform {
class DBEdit;
class DBGrid;
class DBMemo;
class MediaPlayer;
class StatusBar;
} // namespace platform

namespace testsupport {

// The main window's controls found by their object names, for tests that cannot include the
// window's generated Ui class. A missing control
// is recorded as a test failure and left null.
struct MainWindowControls {
    QLineEdit* Edit1 = nullptr;
    platform::DBEdit* DBEdit1 = nullptr;
    platform::DBEdit* DBEdit2 = nullptr;
    platform::DBGrid* DBGrid1 = nullptr;
    platform::DBMemo* DBMemo1 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel1 = nullptr;
    platform::MediaPlayer* MediaPlayer1 = nullptr;
    platform::StatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QAction* N11 = nullptr;
    QToolButton* ToolButton4 = nullptr;
};

// The controls of the main window Form1, which must exist.
MainWindowControls mainWindowControls();

} // namespace testsupport
