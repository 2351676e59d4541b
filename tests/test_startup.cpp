#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "filter/Unit3.h"
#include "platform/services/Look.h"
#include "startup/Project1.h"
#include "startup/Unit4.h"
#include "startup/Unit6.h"
#include "support/ProgramFixture.h"
#include "support/SampleCatalogue.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kLoopTimedOut = 77;

// Runs a nested event loop, starts `action` from inside it, and returns the loop's exit code:
// 0 when the program was asked to end, kLoopTimedOut when nothing ended it within 5 s.
int exitCodeOfLoopAfter(const std::function<void()>& action) {
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &safety,
                     [] { QCoreApplication::exit(kLoopTimedOut); });
    safety.start(5000);
    QTimer::singleShot(0, &safety, action);
    return QApplication::exec();
}

// A window's control by its object name; null when there is none of that kind and name.
template <class Control> Control* control(const QWidget* window, const char* name) {
    return window ? window->findChild<Control*>(QString::fromLatin1(name)) : nullptr;
}

QLabel* splashLogo(const TForm5& splash) {
    return control<QLabel>(&splash, "Image1");
}

// What the program's windows look like at a moment of start-up, in one line for easy compare.
QString snapshot(const QString& moment) {
    const auto exists = [](const QWidget* window) { return window ? '1' : '0'; };
    return QStringLiteral("%1: splash %2, windows %3%4%5%6, main %7")
        .arg(moment)
        .arg(!Form5               ? "gone"
             : Form5->isVisible() ? "visible"
                                  : "hidden")
        .arg(exists(Form1))
        .arg(exists(Form2))
        .arg(exists(Form3))
        .arg(exists(Form6))
        .arg(Form1 && Form1->isVisible() ? "visible" : "hidden");
}

// Logs, in order, the show, hide and paint events of every top-level window by object name.
class WindowEventLog : public QObject {
public:
    QStringList entries;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
            const QString name = widget->objectName();
            switch (event->type()) {
            case QEvent::Show:
                entries << name + " shown";
                break;
            case QEvent::Hide:
                entries << name + " hidden";
                break;
            case QEvent::Paint:
                entries << name + " painted";
                break;
            default:
                break;
            }
        }
        return false;
    }
};

// The windows that start-up leaves behind, deleted as the program block deletes them.
void deleteProgramWindows() {
    Project1::DestroyWindows();
}

// Deletes the windows at the end of a test that ran the start-up, before its catalogue goes.
struct StartedProgram {
    StartedProgram() = default;
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram() { deleteProgramWindows(); }
};

QColor backgroundOf(const QWidget* window) {
    return window->palette().color(window->backgroundRole());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void startUpRunsItsStepsInOrder();
    void splashWaitsOneTimerTick();
    void mainWindowComesIntoViewAloneAndCentred();
    void closingTheMainWindowEndsTheProgram();

    void splashWindowLayout();
    void splashShowsTheLogoUnscaledAndClipped();
    void splashTimerFiresOnce();

    void aboutWindowLayout();
    void aboutWindowTexts_data();
    void aboutWindowTexts();
    void aboutCommandShowsTheSameWindowUnchanged();
    void aboutWindowIgnoresKeys_data();
    void aboutWindowIgnoresKeys();
    void aboutWindowClosesBySpaceOnOk();
    void aboutWindowShowsTheFocusOnOk();
    void aboutWindowCloseRequestEndsTheProgram();
};

void TestStartup::cleanup() {
    deleteProgramWindows();
}

void TestStartup::startUpRunsItsStepsInOrder() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    const StartedProgram program;
    WindowEventLog log;
    qApp->installEventFilter(&log);
    QStringList snapshots;
    Project1::StartUp([&](const char* step) {
        log.entries << QStringLiteral("step: ") + step;
        snapshots << snapshot(QString::fromLatin1(step));
    });
    qApp->removeEventFilter(&log);

    QCOMPARE(snapshots, QStringList({
                            "splash shown: splash visible, windows 0000, main hidden",
                            "splash timer fired: splash visible, windows 0000, main hidden",
                            "Form1 created: splash visible, windows 1000, main hidden",
                            "Form2 created: splash visible, windows 1100, main hidden",
                            "Form3 created: splash visible, windows 1110, main hidden",
                            "Form6 created: splash visible, windows 1111, main hidden",
                            "splash destroyed: splash gone, windows 1111, main hidden",
                            "main window shown: splash gone, windows 1111, main visible",
                        }));

    // The splash is on screen and painted before anything else happens, and hidden only after
    // the last of the four windows exists.
    const QStringList& events = log.entries;
    const auto at = [&events](const char* entry) { return events.indexOf(QString(entry)); };
    QCOMPARE(events.first(), QStringLiteral("Form5 shown"));
    QVERIFY2(at("Form5 painted") >= 0 && at("Form5 painted") < at("step: splash shown"),
             qPrintable(events.join(" | ")));
    QVERIFY2(at("Form5 hidden") > at("step: Form6 created"), qPrintable(events.join(" | ")));
    QVERIFY2(at("Form5 hidden") < at("step: splash destroyed"), qPrintable(events.join(" | ")));
    // The secondary windows stay hidden; the main window is the only one shown after the splash.
    const QStringList windowsShown =
        events.filter(QRegularExpression(QStringLiteral("^Form\\d shown$")));
    QCOMPARE(windowsShown, QStringList({"Form5 shown", "Form1 shown"}));
    QVERIFY2(at("Form1 shown") > at("step: splash destroyed"), qPrintable(events.join(" | ")));

    // Form1 owns the catalogue that the other windows bind to; it was opened while creating it.
    QVERIFY(Form1->Table1->active());
    QVERIFY(Form2->isHidden());
    QVERIFY(Form3->isHidden());
    QVERIFY(Form6->isHidden());
}

void TestStartup::splashWaitsOneTimerTick() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    const StartedProgram program;
    QElapsedTimer clock;
    qint64 shownAt = -1;
    qint64 firedAt = -1;
    bool timerActiveWhenShown = false;
    bool timerActiveAfterWait = true;
    Project1::StartUp([&](const char* step) {
        const QString name = QString::fromLatin1(step);
        if (name == QLatin1String("splash shown")) {
            clock.start();
            shownAt = 0;
            timerActiveWhenShown = Form5->Timer1->isActive();
        } else if (name == QLatin1String("splash timer fired")) {
            firedAt = clock.elapsed();
            timerActiveAfterWait = Form5->Timer1->isActive();
        }
    });
    QCOMPARE(shownAt, 0);
    QVERIFY(timerActiveWhenShown);
    QVERIFY(!timerActiveAfterWait);
    // One 250 ms tick: a coarse timer may fire up to 5 % early; the upper bound only catches a
    // wait that does not end with the tick.
    QVERIFY2(firedAt >= 235 && firedAt < 2000, qPrintable(QString::number(firedAt)));
}

void TestStartup::mainWindowComesIntoViewAloneAndCentred() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    const StartedProgram program;
    Project1::StartUp();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));

    QList<QWidget*> visibleWindows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            visibleWindows << window;
        }
    }
    QCOMPARE(visibleWindows, QList<QWidget*>({Form1}));
    QVERIFY(!Form1->parentWidget());
    const QPoint screenCentre = Form1->screen()->availableGeometry().center();
    const QPoint offset = Form1->frameGeometry().center() - screenCentre;
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestStartup::closingTheMainWindowEndsTheProgram() {
    const testsupport::SampleCatalogue catalogue;
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    const StartedProgram program;
    Project1::StartUp();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // With another window still open the program must end because the main window closed, not
    // because the last window did.
    Form1->N8Click();
    QVERIFY(Form6->isVisible());

    QCOMPARE(exitCodeOfLoopAfter([] { Form1->close(); }), 0);
}

void TestStartup::splashWindowLayout() {
    TForm5 splash;
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.size(), QSize(179, 64));
    QCOMPARE(backgroundOf(&splash), QColor(Qt::black));
    QVERIFY(splash.autoFillBackground());
    QCOMPARE(splashLogo(splash)->geometry(), QRect(22, 8, 145, 41));
    QCOMPARE(splashLogo(splash)->pixmap().size(), QSize(138, 49));
    QVERIFY(!splashLogo(splash)->hasScaledContents());
    QCOMPARE(splash.Timer1->interval(), 250);

    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    const QPoint offset =
        splash.frameGeometry().center() - splash.screen()->availableGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

void TestStartup::splashShowsTheLogoUnscaledAndClipped() {
    TForm5 splash;
    const QImage shot = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage logo =
        splashLogo(splash)->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    // The logo's top 41 rows at its own size from the control's corner; the bottom 8 rows and
    // everything right of the logo are cut off, and the window stays black around it.
    QCOMPARE(shot.copy(22, 8, 138, 41), logo.copy(0, 0, 138, 41));
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x < 179; ++x) {
        QCOMPARE(shot.pixel(x, 49), black);
        QCOMPARE(shot.pixel(x, 63), black);
    }
    for (int y = 0; y < 64; ++y) {
        QCOMPARE(shot.pixel(21, y), black);
        QCOMPARE(shot.pixel(160, y), black);
    }
}

void TestStartup::splashTimerFiresOnce() {
    TForm5 splash;
    QVERIFY(splash.Timer1->isActive());
    int ticks = 0;
    connect(splash.Timer1, &QTimer::timeout, this, [&ticks] { ++ticks; });
    QTRY_VERIFY_WITH_TIMEOUT(!splash.Timer1->isActive(), 2000);
    QTest::qWait(600);
    QCOMPARE(ticks, 1);
}

void TestStartup::aboutWindowLayout() {
    testsupport::CatalogueFixture catalogue;
    testsupport::ProgramWindows windows;
    auto* button = control<QToolButton>(Form6, "SpeedButton1");
    auto* memo = control<QPlainTextEdit>(Form6, "Memo1");
    QVERIFY(button && memo);

    QVERIFY(Form6->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(Form6->isWindow());
    QCOMPARE(Form6->size(), QSize(302, 202));
    QCOMPARE(Form6->minimumSize(), Form6->maximumSize());
    QCOMPARE(backgroundOf(Form6), QColor(Qt::black));
    QVERIFY(Form6->autoFillBackground());
    QCOMPARE(control<QLabel>(Form6, "Label2")->geometry(), QRect(8, 24, 70, 13));
    QCOMPARE(control<QFrame>(Form6, "Bevel1")->geometry(), QRect(40, 152, 257, 1));
    QCOMPARE(button->geometry(), QRect(232, 168, 65, 22));
    QVERIFY(button->autoRaise());
    // Only "OK" takes the keyboard focus, by Tab only: the one way to close it by keyboard.
    for (QWidget* child : Form6->findChildren<QWidget*>()) {
        QVERIFY2(child->focusPolicy() == (child == button ? Qt::TabFocus : Qt::NoFocus),
                 qPrintable(child->objectName()));
    }
    QVERIFY(memo->isReadOnly());
    QVERIFY(memo->toPlainText().contains(QLatin1String("Cinodex")));
}

void TestStartup::aboutWindowTexts_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("version") << "Label2" << QStringLiteral("Версия 1.0");
    QTest::newRow("button") << "SpeedButton1" << QStringLiteral("OK");
    QTest::newRow("memo") << "Memo1" << QString();
}

// Every text in red Verdana bold, 11 pixels, on black.
void TestStartup::aboutWindowTexts() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    testsupport::CatalogueFixture catalogue;
    testsupport::ProgramWindows windows;
    auto* widget = Form6->findChild<QWidget*>(control);
    QVERIFY(widget);
    if (!text.isEmpty()) {
        QCOMPARE(widget->property("text").toString(), text);
    }
    QCOMPARE(widget->font().family(), QStringLiteral("Verdana"));
    QCOMPARE(widget->font().pixelSize(), 11);
    QVERIFY(widget->font().bold());
    QCOMPARE(widget->palette().color(widget->foregroundRole()), QColor(Qt::red));
    const bool isMemo = qobject_cast<QPlainTextEdit*>(widget) != nullptr;
    if (isMemo) {
        QCOMPARE(widget->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(widget->palette().color(QPalette::Base), QColor(Qt::black));
    }
}

void TestStartup::aboutCommandShowsTheSameWindowUnchanged() {
    testsupport::CatalogueFixture catalogue;
    testsupport::ProgramWindows windows;
    QPointer<TForm6> about = Form6;
    QVERIFY(about->isHidden());

    // Both showings are grabbed as the user sees them: active, "OK" holding the focus.
    control<QAction>(Form1, "N8")->trigger();
    QVERIFY(about->isVisible());
    QApplication::setActiveWindow(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    const QImage first = about->grab().toImage();

    QTest::mouseClick(control<QToolButton>(about, "SpeedButton1"), Qt::LeftButton);
    QVERIFY(about);
    QVERIFY(about->isHidden());
    QVERIFY(Form1->isVisible());

    control<QAction>(Form1, "N8")->trigger();
    QCOMPARE(Form6, about.data());
    QVERIFY(about->isVisible());
    QApplication::setActiveWindow(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(about->grab().toImage(), first);
}

void TestStartup::aboutWindowIgnoresKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestStartup::aboutWindowIgnoresKeys() {
    QFETCH(int, key);
    testsupport::CatalogueFixture catalogue;
    testsupport::ProgramWindows windows;
    Form1->N8Click();
    QApplication::setActiveWindow(Form6);
    QVERIFY(QTest::qWaitForWindowActive(Form6));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form6;

    QTest::keyClick(target, Qt::Key(key));
    QTest::qWait(50);
    QVERIFY(Form6->isVisible());
}

// The window opens with the focus on "OK", which Space presses, as it presses any button.
void TestStartup::aboutWindowClosesBySpaceOnOk() {
    testsupport::CatalogueFixture catalogue;
    testsupport::ProgramWindows windows;
    Form1->N8Click();
    QApplication::setActiveWindow(Form6);
    QVERIFY(QTest::qWaitForWindowActive(Form6));
    QCOMPARE(QApplication::focusWidget(), control<QToolButton>(Form6, "SpeedButton1"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(!Form6->isVisible());
}

// "OK" holds the window's only focus; on the black window a frame in the text's red shows it,
// and without the focus the button is drawn flat as before.
void TestStartup::aboutWindowShowsTheFocusOnOk() {
    testsupport::CatalogueFixture catalogue;
    testsupport::ProgramWindows windows;
    Form1->N8Click();
    QApplication::setActiveWindow(Form6);
    QVERIFY(QTest::qWaitForWindowActive(Form6));
    auto* button = control<QToolButton>(Form6, "SpeedButton1");
    QCOMPARE(QApplication::focusWidget(), button);
    const auto edgeColours = [button] {
        const QImage image = button->grab().toImage();
        QSet<QRgb> colours;
        for (int x = 0; x < image.width(); ++x) {
            colours << image.pixel(x, 0) << image.pixel(x, image.height() - 1);
        }
        for (int y = 0; y < image.height(); ++y) {
            colours << image.pixel(0, y) << image.pixel(image.width() - 1, y);
        }
        return colours;
    };

    QCOMPARE(edgeColours(), QSet<QRgb>{QColor(Qt::red).rgb()});
    button->clearFocus();
    QCOMPARE(edgeColours(), QSet<QRgb>{QColor(Qt::black).rgb()});
}

void TestStartup::aboutWindowCloseRequestEndsTheProgram() {
    testsupport::CatalogueFixture catalogue;
    testsupport::ProgramWindows windows;
    Form1->N8Click();
    QVERIFY(QTest::qWaitForWindowExposed(Form6));
    // The desktop's close request (Alt+F4 on a window without a close box) is the exit command.
    QCOMPARE(exitCodeOfLoopAfter([] { Form6->close(); }), 0);
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
