#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TForm2;
}

// The record editor: records are added, edited, deleted and browsed here.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void Create_();

    Ui::TForm2* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm2> ui_;
};

extern TForm2* Form2;
