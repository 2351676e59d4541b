#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TForm3;
}

// The genre filter window: narrows the catalogue to the films of one genre. Created once and
// only shown and hidden afterwards, so the genre typed last is still there next time.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // "Фильтр": applies the genre in the combo box (unless it still shows the prompt), then
    // closes the window.
    void SpeedButton1Click();
    // "Отмена": closes the window, nothing else.
    void SpeedButton2Click();

    // The prompt the combo box shows until a genre is chosen.
    static QString promptText();
    // What a screen reader says for the empty genre, which selects the films without one.
    static QString emptyGenreSpokenName();
    // The catalogue's filter expression that selects the films of `genre`.
    static QString genreFilterExpression(const QString& genre);

    Ui::TForm3* ui() const { return ui_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TForm3> ui_;

    void applyGenreFilter(const QString& genre);
};

extern TForm3* Form3;
