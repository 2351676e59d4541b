#include "startup/Unit6.h"

#include "catalogue/Unit1.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/Look.h"
// The generated code names its window parameter like the window's global instance.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit6.h"
#pragma GCC diagnostic pop

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTextDocument>

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::TForm6>()) {
    ui_->setupUi(this);
    setFixedSize(302, 202);
    platform::setWindowColor(this, Qt::black);
    const QFont redFont = platform::namedFont(QStringLiteral("Verdana"), 11, true);
    for (QWidget* text : {static_cast<QWidget*>(ui_->Memo1), static_cast<QWidget*>(ui_->Label2),
                          static_cast<QWidget*>(ui_->SpeedButton1)}) {
        text->setFont(redFont);
        platform::setTextColor(text, Qt::red);
        platform::setControlColor(text, Qt::black);
    }
    // The memo's lines start where the version label does, not a margin further in.
    ui_->Memo1->document()->setDocumentMargin(0);
    // A rule, not a text: drawn in the desktop's shadow colour like any other bevel.
    platform::setTextColor(ui_->Bevel1, QApplication::palette().color(QPalette::Dark));
    // The style marks a focused flat button with a faint blue frame, and only after a Tab: on
    // black it cannot be seen. "OK" holds the window's only focus, shown by a frame in its red.
    ui_->SpeedButton1->setStyleSheet(
        QStringLiteral("QToolButton:focus { border: 1px solid red; }"));
    connect(ui_->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    // A screen reader reads a window's description as the window opens: the version and the
    // description, which are texts on the window and not controls the focus could reach.
    QStringList sentences{ui_->Label2->text()};
    sentences << ui_->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& sentence : sentences) {
        if (!sentence.endsWith(QLatin1Char('.'))) {
            sentence += QLatin1Char('.');
        }
    }
    setAccessibleDescription(sentences.join(QLatin1Char(' ')));
    platform::centerOnScreen(this);
}

TForm6::~TForm6() = default;

// Hidden, not destroyed: the about command shows the same window again.
void TForm6::SpeedButton1Click() {
    platform::guarded([this] { hide(); });
}

// The window has no close box; a close request from the desktop (Alt+F4 on a borderless window)
// is the exit command, as it is everywhere in the program.
void TForm6::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (Form1) {
        Form1->N4Click();
    }
}

// Esc and Enter do nothing here: only "OK" closes the window.
void TForm6::keyPressEvent(QKeyEvent* event) {
    event->accept();
}
