#include "filter/Unit3.h"

// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit3.h"
#pragma GCC diagnostic pop

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::TForm3>()) {
    ui_->setupUi(this);
}

TForm3::~TForm3() = default;

void TForm3::SpeedButton1Click() {
    hide();
}

void TForm3::SpeedButton2Click() {
    hide();
}
