#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TForm6;
}

// The about window: the program's name, version and authors. Closed only by "OK".
class TForm6 : public QWidget {
    Q_OBJECT

public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    void SpeedButton1Click();

    Ui::TForm6* ui() const { return ui_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TForm6> ui_;
};

extern TForm6* Form6;
