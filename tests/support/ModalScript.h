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

// Answers the modal windows that appear while it lives, in order, one answer each. A modal for
// which no answer is left is recorded as unexpected and rejected, so a surplus box fails the
// test instead of hanging it; nothing is answered once the script is gone, so no answer leaks
// into a later test. While scripts are nested, only the newest one answers.
class ModalScript {
public:
    using Answer = std::function<void(QWidget* modal)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    ModalScript& then(Answer answer);

    const QList<ModalRecord>& seen() const { return seen_; }
    int unexpected() const { return unexpected_; }
    // Answers still waiting for their modal.
    int pending() const { return static_cast<int>(answers_.size()); }

    // Presses the message box button with this text ("OK", "Cancel").
    static Answer press(const QString& buttonText);
    // Types the path into a file dialog's name edit and presses Return.
    static Answer chooseFile(const QString& path);
    // Closes a dialog as Esc would.
    static Answer cancel();

private:
    QTimer poll_;
    QList<Answer> answers_;
    QList<ModalRecord> seen_;
    QPointer<QWidget> lastAnswered_;
    int unexpected_ = 0;

    void check();
};

} // namespace testsupport
