#include "editor/Unit2.h"

#include "startup/Resources.h"

// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit2.h"
#pragma GCC diagnostic pop

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TForm2>()) {
    LoadProgramResources();
    ui_->setupUi(this);
    Create_();
}

TForm2::~TForm2() = default;

void TForm2::Create_() {}
