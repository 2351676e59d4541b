#include "platform/services/MessageBox.h"

#include "platform/services/ErrorBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace platform {

void showMessage(const QString& text) {
    messageBox(text, applicationTitle());
}

void messageBox(const QString& text, const QString& caption) {
    // No owner: the box is centred on the screen and blocks every window of the program.
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, nullptr);
    // The platform's button texts are English whatever translator is installed.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == ok;
}

} // namespace platform
