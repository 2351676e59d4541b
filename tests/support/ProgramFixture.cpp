#include "support/ProgramFixture.h"

#include "catalogue/Unit1.h"
#include "editor/Unit2.h"
#include "filter/Unit3.h"
#include "startup/Project1.h"
#include "startup/Unit6.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace testsupport {

ProgramWindows::ProgramWindows(bool showMainWindow) {
    Form1 = new TForm1();
    Form2 = new TForm2();
    Form3 = new TForm3();
    Form6 = new TForm6();
    if (showMainWindow) {
        Form1->show();
        QApplication::setActiveWindow(Form1);
        if (!QTest::qWaitForWindowExposed(Form1)) {
            qWarning("ProgramWindows: the main window was not exposed in time");
        }
    }
}

ProgramWindows::~ProgramWindows() {
    Project1::DestroyWindows();
}

void answerNextModal(const std::function<void(QWidget*)>& answer, ModalSeen* seen, int timeoutMs) {
    auto* poll = new QTimer();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            poll->stop();
            poll->deleteLater();
            if (seen) {
                seen->seen = true;
                seen->title = modal->windowTitle();
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    seen->text = box->text();
                    seen->icon = box->icon();
                    seen->buttons.clear();
                    for (QAbstractButton* button : box->buttons()) {
                        seen->buttons << button->text();
                    }
                }
            }
            answer(modal);
        } else if (clock->elapsed() > timeoutMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

void pressInNextMessageBox(const QString& buttonText, ModalSeen* seen) {
    answerNextModal(
        [buttonText](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == buttonText) {
                        button->click();
                        return;
                    }
                }
            }
            modal->close();
        },
        seen);
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace testsupport
