#include "support/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace testsupport {

namespace {

ModalRecord describe(QWidget* modal) {
    ModalRecord record;
    record.className = QString::fromLatin1(modal->metaObject()->className());
    record.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        record.text = box->text();
        record.icon = box->icon();
        for (QAbstractButton* button : box->buttons()) {
            record.buttons << button->text();
        }
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        record.nameFilters = dialog->nameFilters();
        record.fileMode = dialog->fileMode();
        record.acceptMode = dialog->acceptMode();
    }
    return record;
}

// Scripts alive, oldest first: only the last one answers.
QList<const ModalScript*>& liveScripts() {
    static QList<const ModalScript*> scripts;
    return scripts;
}

} // namespace

ModalScript::ModalScript() {
    liveScripts() << this;
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] { check(); });
    poll_.start();
}

ModalScript::~ModalScript() {
    liveScripts().removeOne(this);
}

ModalScript& ModalScript::then(Answer answer) {
    answers_ << std::move(answer);
    return *this;
}

void ModalScript::check() {
    if (liveScripts().constLast() != this) {
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        return;
    }
    // An answer closes its modal at once; one still showing has not seen its end yet.
    if (modal == lastAnswered_) {
        return;
    }
    lastAnswered_ = modal;
    seen_ << describe(modal);
    if (answers_.isEmpty()) {
        ++unexpected_;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        return;
    }
    const Answer answer = answers_.takeFirst();
    answer(modal);
}

ModalScript::Answer ModalScript::press(const QString& buttonText) {
    return [buttonText](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == buttonText) {
                    button->click();
                    return;
                }
            }
        }
        modal->close();
    };
}

ModalScript::Answer ModalScript::chooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            modal->close();
            return;
        }
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

ModalScript::Answer ModalScript::cancel() {
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    };
}

} // namespace testsupport
