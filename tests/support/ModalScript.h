#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

class QWidget;

namespace testsupport {

// What a test saw of one modal window the script answered.
struct ModalRecord {
    QString className; // "QMessageBox", "QFileDialog", ...
    QString title;
    QString text;                                 // message boxes
    QMessageBox::Icon icon = QMessageBox::NoIcon; // message boxes
    QStringList buttons;                          // message boxes
    QStringList nameFilters;                      // file dialogs
    int fileMode = -1;                            // file dialogs: QFileDialog::FileMode
    int acceptMode = -1;                          // file dialogs: QFileDialog::AcceptMode
};

// The one helper that answers modal windows (message boxes, dialogs) in tests. A script answers
// the modals that appear while it lives, in order, one answer each; the answer runs from the
// event loop just after the modal is seen, so a modal that opens while an answer runs (a box
// over a dialog) is answered too. With scripts nested, the newest one that has an answer left
// answers; a modal no script has an answer for goes to the newest script that answers every
// other modal (whenUnscripted, as MessageBoxRecorder does), or else is recorded as unexpected
// by the newest script and rejected, so a surplus box fails the test instead of hanging it.
// Nothing is answered once the script is gone, so no answer leaks into a later test.
class ModalScript {
public:
    using Answer = std::function<void(QWidget* modal)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& then(Answer answer);
    // Answers every modal left without a scripted answer (none is then unexpected).
    ModalScript& whenUnscripted(Answer answer);

    const QList<ModalRecord>& seen() const { return seen_; }
    void clearSeen() { seen_.clear(); }
    int unexpected() const { return unexpected_; }
    // Answers still waiting for their modal.
    int pending() const { return static_cast<int>(answers_.size()); }

    // Presses the message box button with this text ("OK", "Cancel").
    static Answer press(const QString& buttonText);
    // Presses the button Esc would press, or rejects a dialog.
    static Answer escape();
    // Types the path into a file dialog's name edit and presses Return.
    static Answer chooseFile(const QString& path);
    // Closes a dialog as Esc would.
    static Answer cancel();

private:
    QTimer poll_;
    QList<Answer> answers_;
    Answer unscripted_;
    QList<ModalRecord> seen_;
    int unexpected_ = 0;

    static void check();
    static ModalScript* responder();
    void respond(QWidget* modal);
};

} // namespace testsupport
