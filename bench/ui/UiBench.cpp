// What the user waits for once the program is up, on a large catalogue: the program's own
// windows, started as the program starts them, are driven step by step and each step is timed
// from the input until its effects are painted.
//
//   cinodex_ui_bench CATALOGUE [STEPS]
//     CATALOGUE  a catalogue file (Films.db), e.g. one made by `cinodex_bench --make-only`
//     STEPS      steps per measurement (default 200)
//
// Run it in an X server (bench/ui-bench.sh runs it under xvfb-run). It prints one Markdown row
// per action: median, 99th percentile and slowest step.
//   keystroke of the title search - one more letter typed into the search box
//   PageDown in the title list    - one page further down
//   scroll-bar drag               - the list's scroll bar moved to another place
//   genre filter, click to idle   - the filter window's button, until nothing is left to do

#include "catalogue/Unit1.h"
#include "filter/Unit3.h"
#include "platform/controls/DBGrid.h"
#include "platform/core/DataRoot.h"
#include "platform/engine/Table.h"
#include "startup/Project1.h"
// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit1.h"
#include "ui_Unit3.h"
#pragma GCC diagnostic pop

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Lets the program do everything it has queued: events, timers due now, deferred deletes and
// painting. What a step leaves for later is part of the step.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double millisecondsOf(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    settle();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values.at(std::min(index, values.size() - 1));
}

void report(const char* action, const std::vector<double>& times) {
    std::printf("| %s | %zu | %.1f ms | %.1f ms | %.1f ms |\n", action, times.size(),
                percentile(times, 0.5), percentile(times, 0.99),
                *std::max_element(times.begin(), times.end()));
    std::fflush(stdout);
}

// Titles to search for: those of records spread over the whole list.
QStringList sampleTitles(db::Table& table, int count) {
    QStringList titles;
    const int records = table.recordCount();
    for (int i = 0; i < count; ++i) {
        table.moveToRow(static_cast<int>(static_cast<long long>(records - 1) * i / count));
        titles << table.fieldByName(QStringLiteral("Name"))->asString();
    }
    table.first();
    return titles;
}

// A key that types the letter, pressed and released; Russian letters have no key code here.
void typeLetter(QWidget* target, QChar letter) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(target, &release);
}

std::vector<double> typeTitles(const QStringList& titles, int steps) {
    QLineEdit* search = Form1->ui()->Edit1;
    search->setFocus();
    std::vector<double> times;
    for (const QString& title : titles) {
        search->clear();
        settle();
        for (const QChar letter : title.left(12)) {
            times.push_back(millisecondsOf([&] { typeLetter(search, letter); }));
            if (static_cast<int>(times.size()) >= steps) {
                return times;
            }
        }
    }
    return times;
}

std::vector<double> pageDown(int steps) {
    platform::DBGrid* list = Form1->ui()->DBGrid1;
    list->setFocus();
    Form1->Table1->first();
    settle();
    std::vector<double> times;
    for (int i = 0; i < steps; ++i) {
        times.push_back(millisecondsOf([&] { QTest::keyClick(list, Qt::Key_PageDown); }));
    }
    return times;
}

std::vector<double> dragScrollBar(int steps) {
    QScrollBar* bar = Form1->ui()->DBGrid1->verticalScrollBar();
    QRandomGenerator random(13);
    std::vector<double> times;
    for (int i = 0; i < steps; ++i) {
        const int place = random.bounded(bar->maximum() + 1);
        times.push_back(millisecondsOf([&] {
            bar->setSliderDown(true);
            bar->setSliderPosition(place);
            bar->setSliderDown(false);
        }));
    }
    return times;
}

std::vector<double> applyGenreFilter(int rounds) {
    const QStringList genres = {QStringLiteral("драма"), QStringLiteral("комедия"),
                                QStringLiteral("боевик")};
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        if (Form1->Table1->filtered()) {
            Form1->N6Click(); // the filter command switches the filter off ...
        }
        Form1->N6Click(); // ... and, with none on, shows the filter window
        settle();
        Form3->ui()->ComboBox1->setEditText(genres.at(i % genres.size()));
        times.push_back(millisecondsOf([] { Form3->ui()->SpeedButton1->click(); }));
    }
    if (Form1->Table1->filtered()) {
        Form1->N6Click();
    }
    return times;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: cinodex_ui_bench CATALOGUE [STEPS]\n");
        return 2;
    }
    const int steps = argc > 2 ? std::max(10, QString::fromLocal8Bit(argv[2]).toInt()) : 200;
    // A data root of its own, holding a link to the catalogue.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("base/img"));
    QDir(root.path()).mkpath(QStringLiteral("help"));
    const QString catalogue = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (!QFile::link(catalogue, root.filePath(QStringLiteral("base/Films.db")))) {
        std::fprintf(stderr, "cinodex_ui_bench: cannot link %s\n", argv[1]);
        return 1;
    }
    platform::setDataRoot(root.path());
    Project1::StartUp();
    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::fprintf(stderr, "cinodex_ui_bench: the main window did not come up\n");
        return 1;
    }
    settle();

    std::printf("%d films\n\n", Form1->Table1->recordCount());
    std::printf("| action | steps | median | p99 | slowest |\n|---|---|---|---|---|\n");
    report("keystroke of the title search", typeTitles(sampleTitles(*Form1->Table1, 40), steps));
    report("PageDown in the title list", pageDown(steps));
    report("scroll-bar drag, one step", dragScrollBar(steps));
    report("genre filter, click to idle", applyGenreFilter(std::max(5, steps / 20)));
    Project1::DestroyWindows();
    return 0;
}
