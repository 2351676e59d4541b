#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TForm5;
}

// The splash window: the logo on black while the program starts.
class TForm5 : public QWidget {
    Q_OBJECT

public:
    explicit TForm5(QWidget* parent = nullptr);
    ~TForm5() override;

    // Enabled when the window is created; fires once.
    QTimer* Timer1;
    void Timer1Timer();

    Ui::TForm5* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm5> ui_;
};

// The splash window's one instance; it exists only while the program starts.
extern TForm5* Form5;
