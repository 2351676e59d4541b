#include "filter/Unit3.h"

#include "catalogue/Unit1.h"
#include "films/Film.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/Look.h"
// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit3.h"
#pragma GCC diagnostic pop

#include <QCloseEvent>
#include <QProgressBar>
#include <QScopeGuard>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::TForm3>()) {
    ui_->setupUi(this);
    setFixedSize(174, 72);
    platform::setWindowColor(this, platform::clBtnFace());
    // The combo box takes exactly what is typed: no completion behind the user's back, and
    // Enter does not add the text to the list of genres.
    ui_->ComboBox1->setCompleter(nullptr);
    // The empty genre shows as an empty line: a screen reader says what it selects instead.
    for (int item = 0; item < ui_->ComboBox1->count(); ++item) {
        if (ui_->ComboBox1->itemText(item).isEmpty()) {
            ui_->ComboBox1->setItemData(item, emptyGenreSpokenName(), Qt::AccessibleTextRole);
        }
    }
    ui_->ComboBox1->setCurrentIndex(-1);
    ui_->ComboBox1->setEditText(promptText());
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(ui_->SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    platform::centerOnScreen(this);
}

TForm3::~TForm3() = default;

QString TForm3::promptText() {
    return QStringLiteral("Выберите жанр:");
}

QString TForm3::emptyGenreSpokenName() {
    return QStringLiteral("Фильмы без жанра");
}

QString TForm3::genreFilterExpression(const QString& genre) {
    QString quoted = genre;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return films::kGenreField + QStringLiteral(" = '") + quoted + QLatin1Char('\'');
}

// An engine error stops this before the window is hidden: the window stays open and the
// progress bar shows how far the filter got.
void TForm3::SpeedButton1Click() {
    platform::guarded([this] {
        const QString genre = ui_->ComboBox1->currentText();
        if (genre != promptText()) {
            applyGenreFilter(genre);
        }
        hide();
    });
}

void TForm3::SpeedButton2Click() {
    platform::guarded([this] { hide(); });
}

// The bar walks through every position while the same expression is assigned again and again:
// the table rebuilds the filter only for a new expression, so the walk is the visible progress
// and each assignment leaves the first film of the genre current.
void TForm3::applyGenreFilter(const QString& genre) {
    if (!Form1) {
        return;
    }
    db::Table* table = Form1->Table1;
    QProgressBar* bar = Form1->progressBar();
    table->setFiltered(true);
    const QString expression = genreFilterExpression(genre);
    // Nothing is painted until the walk ends, so the bar is out of sight meanwhile: a shown bar
    // would send a screen reader a hundred value changes, a flood in which the reader drops the
    // announcement of how many films are left. An engine error shows it again where it stopped.
    const auto showAgain = qScopeGuard([bar, shown = !bar->isHidden()] { bar->setVisible(shown); });
    bar->hide();
    for (int position = 0; position <= bar->maximum(); ++position) {
        bar->setValue(position);
        table->setFilter(expression);
    }
    bar->setValue(0);
}

// The window has no close box; a close request from the desktop (Alt+F4 on a borderless window)
// is the exit command, as it is everywhere in the program.
void TForm3::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (Form1) {
        Form1->N4Click();
    }
}
