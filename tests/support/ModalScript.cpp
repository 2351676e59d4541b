/*
 * Each script adds itself to a shared list and polls every 10 ms. On any poll the application's
 * active modal widget is checked: if it is visible and not yet answered, it is marked, a
 * responding script is chosen, and that script records it and queues an answer on the event loop.
 * The static factories build the answers a test passes to then() or whenUnscripted().
 */
#include "support/ModalScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace testsupport {

namespace {

// Message box fields are filled only for a QMessageBox and file dialog fields only for a
// QFileDialog; any other modal keeps the defaults, such as fileMode -1.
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

// Scripts alive, oldest first.
QList<ModalScript*>& liveScripts() {
    // A function-local static, so the list exists from first use and is shared by every script.
    static QList<ModalScript*> scripts;
    return scripts;
}

// A modal is answered once: an answered one may stay the active modal widget until its own
// loop has returned.
const char* const kAnsweredProperty = "answeredByModalScript";

} // namespace

ModalScript::ModalScript() {
    liveScripts() << this;
    poll_.setInterval(10);
    // Every live script polls: while one script's answer runs (and a modal loop with it), the
    // others still see a modal that opens meanwhile.
    QObject::connect(&poll_, &QTimer::timeout, [] { check(); });
    poll_.start();
}

ModalScript::~ModalScript() {
    // Leaving the list keeps responder from ever choosing a destroyed script; the timer stops with
    // the member.
    liveScripts().removeOne(this);
}

ModalScript& ModalScript::then(Answer answer) {
    answers_ << std::move(answer);
    return *this;
}

ModalScript& ModalScript::whenUnscripted(Answer answer) {
    unscripted_ = std::move(answer);
    return *this;
}

// Picks, newest first, a script with scripted answers left, then one with an unscripted answer,
// then the newest of all, which records the modal as unexpected. Example: an outer script with one
// answer and an inner recorder with none: the first box goes to the outer script, the second to
// the recorder.
ModalScript* ModalScript::responder() {
    const QList<ModalScript*>& scripts = liveScripts();
    for (auto it = scripts.crbegin(); it != scripts.crend(); ++it) {
        if (!(*it)->answers_.isEmpty()) {
            return *it;
        }
    }
    for (auto it = scripts.crbegin(); it != scripts.crend(); ++it) {
        if ((*it)->unscripted_) {
            return *it;
        }
    }
    return scripts.isEmpty() ? nullptr : scripts.constLast();
}

void ModalScript::check() {
    QWidget* modal = QApplication::activeModalWidget();
    // The property keeps a modal from being answered twice while it stays the active modal widget
    // until its loop returns.
    if (!modal || !modal->isVisible() || modal->property(kAnsweredProperty).toBool()) {
        return;
    }
    if (ModalScript* script = responder()) {
        // The mark is set before respond, so a poll from another script while the answer runs
        // skips this modal.
        modal->setProperty(kAnsweredProperty, true);
        script->respond(modal);
    }
}

void ModalScript::respond(QWidget* modal) {
    seen_ << describe(modal);
    Answer answer;
    if (!answers_.isEmpty()) {
        answer = answers_.takeFirst();
    } else if (unscripted_) {
        answer = unscripted_;
    } else {
        // Counted only when neither a scripted nor an unscripted answer is left; the modal is then
        // cancelled so the test does not hang.
        ++unexpected_;
        answer = cancel();
    }
    // Run from the event loop, not from this poll: the answer may open a modal loop of its own.
    QTimer::singleShot(0, modal, [modal, answer] { answer(modal); });
}

// When no button has that exact text, or the modal is not a message box, the modal is simply
// closed.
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

// A message box may have no escape button, so it falls through to reject() or close().
ModalScript::Answer ModalScript::escape() {
    return [](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* button = box->escapeButton()) {
                button->click();
                return;
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    };
}

// A modal without a QLineEdit named fileNameEdit, such as one that is no file dialog, is closed
// instead of answered.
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

// Unlike escape, it ignores a message box's escape button and always rejects or closes.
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
