#pragma once

#include "platform/engine/Table.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace db {
class DataSource;
}
namespace platform {
class StatusBar;
}

// Tells a screen reader of every change of the current film that the keyboard focus does not
// show: a title search moves the list while the focus stays in the search box, a navigator
// button or a deletion moves it from the record editor, the genre filter changes what the list
// holds. The title list speaks for itself while it has the focus; then only what it cannot tell
// (how many films the filter left, that a record was deleted) is announced. Changes made in one
// handler are announced once, after it.
class FilmAnnouncer : public QObject {
    Q_OBJECT

public:
    FilmAnnouncer(db::DataSource* source, platform::StatusBar* bar);

    // What is announced for a current film of this title in this state.
    static QString filmText(const QString& title, db::DataSetState state);
    // What is announced when the filter changes and leaves this many films.
    static QString filmsLeftText(int records, bool filtered);

private:
    struct Seen {
        bool active = false;
        int row = -1;
        QString title;
        db::DataSetState state = db::DataSetState::Inactive;
        bool filtered = false;
        QString filter;
        int records = 0;
    };

    QPointer<db::DataSource> source_;
    QPointer<platform::StatusBar> bar_;
    Seen seen_;
    bool scheduled_ = false;
    bool waitingForFocus_ = false;
    bool focusWaitOver_ = false;
    QTimer focusWait_;

    Seen now() const;
    void schedule();
    void announceChanges();
    void focusReturned();
    static bool hasActiveWindow();
    static bool titleListHasFocus();
};
