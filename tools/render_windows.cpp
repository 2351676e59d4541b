// Renders the program's windows to PNG files as they look on a catalogue right after start-up:
// the splash window while it waits, then the main window, the record editor, the genre filter
// window and the about window, each opened by its command.
//
//     cinodex_render_windows <data root> <output folder>
//
// The data root must hold a catalogue (base/Films.db); a broken one would stop the start-up at
// an error box that nobody answers.

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "filter/Unit3.h"
#include "platform/core/DataRoot.h"
#include "platform/media/MediaPlayer.h"
#include "startup/Project1.h"
#include "startup/Unit4.h"
#include "startup/Unit6.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

// Lets the window system show and paint the window before it is grabbed.
void settle(QWidget* window) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000 &&
           !(window->windowHandle() && window->windowHandle()->isExposed())) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The picture refresh and the grid's rows arrive through queued events.
    while (clock.elapsed() < 3300) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

bool save(QWidget* window, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool renderOpened(QWidget* window, const QDir& folder, const QString& name) {
    QApplication::setActiveWindow(window);
    settle(window);
    const bool saved = save(window, folder, name);
    window->hide();
    return saved;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data root> <output folder>\n", argv[0]);
        return 2;
    }
    platform::MediaPlayer::prepareBackend();
    QApplication application(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QDir output(QString::fromLocal8Bit(argv[2]));
    if (!QFileInfo::exists(QDir(root).filePath(QStringLiteral("base/Films.db")))) {
        std::fprintf(stderr, "%s holds no catalogue (base/Films.db)\n", argv[1]);
        return 1;
    }
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[2]);
        return 1;
    }
    platform::setDataRoot(root);

    bool saved = true;
    Project1::StartUp([&](const char* step) {
        if (std::strcmp(step, "splash timer fired") == 0) {
            settle(Form5);
            saved = save(Form5, output, QStringLiteral("splash")) && saved;
        }
    });
    QApplication::setActiveWindow(Form1);
    settle(Form1);
    saved = save(Form1, output, QStringLiteral("main-window")) && saved;

    Form1->N10Click();
    saved = renderOpened(Form2, output, QStringLiteral("editor")) && saved;
    Form1->N6Click();
    saved = renderOpened(Form3, output, QStringLiteral("filter")) && saved;
    Form1->N8Click();
    saved = renderOpened(Form6, output, QStringLiteral("about")) && saved;

    Project1::DestroyWindows();
    return saved ? 0 : 1;
}
