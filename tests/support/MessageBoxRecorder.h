#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace testsupport {

// Answers every message box that opens while it lives, with the button that Esc would press,
// and keeps what each one showed. Unlike answerNextModal it goes on answering, so a test can
// count the boxes one action raised, including ones that come late or more than once.
class MessageBoxRecorder : public QObject {
    Q_OBJECT

public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    explicit MessageBoxRecorder(QObject* parent = nullptr);

    const QList<Box>& boxes() const { return boxes_; }
    int count() const { return static_cast<int>(boxes_.size()); }
    QStringList texts() const;
    void clear() { boxes_.clear(); }

private:
    QTimer poll_;
    QList<Box> boxes_;

    void answerVisibleBox();
};

} // namespace testsupport
