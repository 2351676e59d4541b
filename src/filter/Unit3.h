#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TForm3;
}

// The genre filter window: narrows the catalogue to the films of one genre.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    void SpeedButton1Click();
    void SpeedButton2Click();

    Ui::TForm3* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm3> ui_;
};

extern TForm3* Form3;
