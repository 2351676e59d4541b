#include "startup/Project1.h"

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "filter/Unit3.h"
#include "platform/services/Look.h"
#include "startup/Unit4.h"
#include "startup/Unit6.h"

#include <QApplication>
#include <QtGlobal>

namespace Project1 {

void StartUp(const std::function<void(const char* step)>& trace) {
    const auto step = [&trace](const char* name) {
        if (trace) {
            trace(name);
        }
    };
    // Owned by nobody but the program: it never becomes the main window.
    Form5 = new TForm5();
    Form5->show();
    Form5->repaint();
    step("splash shown");
    // The wait is the same at any catalogue size; reading a large catalogue fits into it.
    TForm1::OpenCatalogueAhead();
    while (Form5->Timer1->isActive()) {
        // Waits for the next event instead of spinning; the timer's tick is one of them.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    step("splash timer fired");

    // The order matters: every other window binds to the main window's data source.
    Form1 = new TForm1();
    step("Form1 created");
    // The record editor is built hidden at start-up; CINODEX_BENCH_NO_EDITOR leaves it out so
    // that bench/orca-speech-bench.sh can tell what a hidden editor costs a screen reader's
    // speech. The main window checks for a missing editor before opening it.
    if (!qEnvironmentVariableIsSet("CINODEX_BENCH_NO_EDITOR")) {
        Form2 = new TForm2();
    }
    step("Form2 created");
    Form3 = new TForm3();
    step("Form3 created");
    Form6 = new TForm6();
    step("Form6 created");

    Form5->hide();
    delete Form5;
    Form5 = nullptr;
    step("splash destroyed");

    platform::centerOnScreen(Form1);
    Form1->show();
    step("main window shown");
}

int Run() {
    StartUp();
    const int code = QApplication::exec();
    // The windows go before the application object.
    DestroyWindows();
    return code;
}

void DestroyWindows() {
    // Every other window binds to the main window's data source: the main window goes last.
    delete Form6;
    Form6 = nullptr;
    delete Form3;
    Form3 = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    delete Form5;
    Form5 = nullptr;
}

} // namespace Project1
