#include "catalogue/FilmAnnouncer.h"

#include "films/Film.h"
#include "platform/controls/DBGrid.h"
#include "platform/controls/StatusBar.h"
#include "platform/engine/DataSource.h"
#include "platform/engine/Field.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace {
// How long an announcement waits for a window to take the focus before it is made anyway.
constexpr int kFocusWait = 700;
} // namespace

FilmAnnouncer::FilmAnnouncer(db::DataSource* source, platform::StatusBar* bar)
    : QObject(bar), source_(source), bar_(bar) {
    focusWait_.setSingleShot(true);
    focusWait_.setInterval(kFocusWait);
    connect(&focusWait_, &QTimer::timeout, this, [this] {
        focusWaitOver_ = true;
        focusReturned();
    });
    seen_ = now();
    connect(source, &db::DataSource::dataSetChanged, this, &FilmAnnouncer::schedule);
    connect(source, &db::DataSource::stateChanged, this, &FilmAnnouncer::schedule);
}

QString FilmAnnouncer::filmText(const QString& title, db::DataSetState state) {
    if (state == db::DataSetState::Insert) {
        return QStringLiteral("Новая запись");
    }
    return title.trimmed().isEmpty() ? QStringLiteral("Без названия") : title;
}

QString FilmAnnouncer::filmsLeftText(int records, bool filtered) {
    const QString count = QStringLiteral("Фильмов в списке: ") + QString::number(records);
    return filtered ? count : QStringLiteral("Фильтр снят. ") + count;
}

FilmAnnouncer::Seen FilmAnnouncer::now() const {
    Seen seen;
    const db::Table* table = source_ ? source_->dataSet() : nullptr;
    if (!table || !table->active()) {
        return seen;
    }
    seen.active = true;
    seen.row = table->currentRow();
    seen.state = table->state();
    seen.filtered = table->filtered();
    seen.filter = table->filter();
    seen.records = table->recordCount();
    if (const db::Field* title = table->findField(films::kTitleField); title && !table->isEmpty()) {
        seen.title = title->displayText();
    }
    return seen;
}

// A filter walks through a hundred assignments and a search may move several times in one
// handler: what the user hears is where it ended.
void FilmAnnouncer::schedule() {
    if (scheduled_ || !QAccessible::isActive()) {
        return;
    }
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &FilmAnnouncer::announceChanges, Qt::QueuedConnection);
}

void FilmAnnouncer::announceChanges() {
    scheduled_ = false;
    // A window that just closed (the genre filter) leaves none active until the desktop hands
    // the focus back: the announcement waits for that, so that it follows what the reader says
    // of the focus, and knows whether the title list has it.
    if (!hasActiveWindow() && !waitingForFocus_) {
        waitingForFocus_ = true;
        focusWaitOver_ = false;
        focusWait_.start();
        connect(qApp, &QGuiApplication::focusWindowChanged, this, &FilmAnnouncer::focusReturned,
                Qt::QueuedConnection);
        return;
    }
    if (waitingForFocus_) {
        return;
    }
    const Seen was = seen_;
    seen_ = now();
    if (!bar_ || !seen_.active || !was.active) {
        return;
    }
    QStringList parts;
    const bool filterChanged =
        seen_.filtered != was.filtered || (seen_.filtered && seen_.filter != was.filter);
    if (filterChanged) {
        parts << filmsLeftText(seen_.records, seen_.filtered);
    } else if (seen_.records < was.records && seen_.state == db::DataSetState::Browse &&
               was.state == db::DataSetState::Browse) {
        parts << QStringLiteral("Запись удалена");
    }
    const bool moved =
        seen_.row != was.row || seen_.title != was.title ||
        (seen_.state == db::DataSetState::Insert) != (was.state == db::DataSetState::Insert);
    if ((moved || filterChanged) && !titleListHasFocus()) {
        parts << (seen_.records == 0 && seen_.state != db::DataSetState::Insert
                      ? QStringLiteral("Список пуст")
                      : filmText(seen_.title, seen_.state));
    }
    if (!parts.isEmpty()) {
        bar_->announce(parts.join(QStringLiteral(". ")));
    }
}

void FilmAnnouncer::focusReturned() {
    if (!waitingForFocus_) {
        return;
    }
    if (!hasActiveWindow() && !focusWaitOver_) {
        return; // the focus left a window and has not arrived in the next one yet
    }
    waitingForFocus_ = false;
    focusWait_.stop();
    disconnect(qApp, &QGuiApplication::focusWindowChanged, this, &FilmAnnouncer::focusReturned);
    announceChanges();
}

// The window the desktop gave the focus to, as a reader learns it: a window that was just hidden
// keeps that place until the desktop has moved the focus on.
bool FilmAnnouncer::hasActiveWindow() {
    const QWindow* active = QGuiApplication::focusWindow();
    return active && active->isVisible();
}

// The list that has the focus says its current film itself.
bool FilmAnnouncer::titleListHasFocus() {
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (qobject_cast<platform::DBGrid*>(widget)) {
            return true;
        }
    }
    return false;
}
