#pragma once

#include "support/ModalScript.h"

#include <QList>
#include <QMessageBox>
#include <QString>

namespace testsupport {

// A ModalScript that answers every modal left without a scripted answer as Esc would, and keeps
// what each message box showed: a test can count the boxes one action raised, including ones
// that come late or more than once.
class MessageBoxRecorder {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    MessageBoxRecorder();

    const QList<Box>& boxes() const { return boxes_; }
    int count() const { return static_cast<int>(boxes_.size()); }
    QStringList texts() const;
    void clear() { boxes_.clear(); }

private:
    QList<Box> boxes_;
    ModalScript script_;
};

} // namespace testsupport
