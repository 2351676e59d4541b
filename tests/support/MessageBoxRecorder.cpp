#include "support/MessageBoxRecorder.h"

#include <QAbstractButton>
#include <QApplication>

namespace testsupport {

MessageBoxRecorder::MessageBoxRecorder(QObject* parent) : QObject(parent) {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, &MessageBoxRecorder::answerVisibleBox);
    poll_.start();
}

QStringList MessageBoxRecorder::texts() const {
    QStringList texts;
    for (const Box& box : boxes_) {
        texts << box.text;
    }
    return texts;
}

void MessageBoxRecorder::answerVisibleBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box closed by us may still be the active modal widget until its loop has returned.
    if (!box || !box->isVisible() || box->property("answeredByRecorder").toBool()) {
        return;
    }
    box->setProperty("answeredByRecorder", true);
    boxes_.append({box->windowTitle(), box->text(), box->icon()});
    if (QAbstractButton* escape = box->escapeButton()) {
        escape->click();
    } else {
        box->done(QDialog::Rejected);
    }
}

} // namespace testsupport
