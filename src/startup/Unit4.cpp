#include "startup/Unit4.h"

#include "platform/services/ErrorBox.h"
#include "platform/services/Look.h"
#include "startup/Resources.h"
// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit4.h"
#pragma GCC diagnostic pop

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), Timer1(new QTimer(this)),
      ui_(std::make_unique<Ui::TForm5>()) {
    LoadProgramResources();
    ui_->setupUi(this);
    setFixedSize(179, 64);
    platform::setWindowColor(this, Qt::black);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();
    platform::centerOnScreen(this);
}

TForm5::~TForm5() = default;

// The program block waits for this one tick before it creates the other windows.
void TForm5::Timer1Timer() {
    platform::guarded([this] { Timer1->stop(); });
}
