#include "platform/controls/DBNavigator.h"

#include "platform/engine/DataSource.h"
#include "platform/engine/Table.h"
#include "platform/services/ErrorBox.h"
#include "platform/services/MessageBox.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace platform {

namespace {

constexpr int kGlyphSize = 16;

const char* const kButtonNames[DBNavigator::kButtonCount] = {
    "first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel", "refresh"};

QPolygonF triangle(QPointF a, QPointF b, QPointF c) {
    return QPolygonF({a, b, c});
}

void drawArrowGlyph(QPainter& p, DBNavigator::Button which) {
    // A small solid triangle pointing the way the button moves, with a bar for the ends.
    const bool left = which == DBNavigator::First || which == DBNavigator::Prior;
    const bool bar = which == DBNavigator::First || which == DBNavigator::Last;
    const qreal tip = left ? 5.0 : 11.0;
    const qreal base = left ? 10.0 : 6.0;
    p.drawPolygon(triangle({base, 3.5}, {base, 12.5}, {tip, 8.0}));
    if (bar) {
        p.drawRect(QRectF(left ? 3.0 : 11.5, 3.5, 1.5, 9.0));
    }
}

void drawGlyph(QPainter& p, DBNavigator::Button which) {
    QPen thick(Qt::black, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    switch (which) {
    case DBNavigator::First:
    case DBNavigator::Prior:
    case DBNavigator::Next:
    case DBNavigator::Last:
        drawArrowGlyph(p, which);
        break;
    case DBNavigator::Insert:
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case DBNavigator::Delete:
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case DBNavigator::Edit:
        p.drawPolygon(triangle({3.5, 11.5}, {12.5, 11.5}, {8.0, 4.5}));
        break;
    case DBNavigator::Post:
        p.setPen(thick);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{3.5, 8.5}, {6.5, 11.5}, {12.5, 4.5}}));
        break;
    case DBNavigator::Cancel:
        p.setPen(thick);
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    case DBNavigator::Refresh: {
        QPen ring(Qt::black, 1.6);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // An open circle, three quarters round, with the arrow head at its upper end.
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPolygon(triangle({8.0, 1.0}, {8.0, 6.5}, {11.5, 3.8}));
        break;
    }
    }
}

QIcon glyphIcon(DBNavigator::Button which) {
    QPixmap pixmap(kGlyphSize, kGlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    drawGlyph(painter, which);
    return QIcon(pixmap);
}

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        const auto which = static_cast<Button>(i);
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kButtonNames[i]));
        button->setIcon(glyphIcon(which));
        button->setIconSize(QSize(kGlyphSize, kGlyphSize));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setMinimumSize(1, 1);
        // Clicking a button must not take the focus from the edit being typed in: the record's
        // post hands that edit's text over anyway. Tab reaches every button, for the keyboard.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QToolButton::clicked, this, [this, which] { act(which); });
        layout->addWidget(button);
        buttons_.at(i) = button;
    }
    updateButtons();
}

// The buttons come last in the window's Tab order, after its last shown control that takes the
// focus. Made inside the navigator, they would otherwise stay where the navigator first stood (a
// window's Tab order never moves a control that takes no focus, as the navigator itself), and a
// window that holds the navigator first would give its first button the focus when it opens.
void DBNavigator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (statesOnlyWhenShown_) {
        updateButtons();
    }
    QWidget* last = window()->previousInFocusChain();
    while (last != window() &&
           (last->focusPolicy() == Qt::NoFocus || last->isHidden() || isAncestorOf(last))) {
        last = last->previousInFocusChain();
    }
    if (last == window()) {
        return;
    }
    for (QToolButton* button : buttons_) {
        QWidget::setTabOrder(last, button);
        last = button;
    }
}

void DBNavigator::setDataSource(db::DataSource* source) {
    if (source_ == source) {
        return;
    }
    if (source_) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source) {
        connect(source, &db::DataSource::dataSetChanged, this, &DBNavigator::updateButtons);
        connect(source, &db::DataSource::stateChanged, this, &DBNavigator::updateButtons);
        connect(source, &QObject::destroyed, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

// A hint names what its button does, so it is the button's name for a screen reader too: the
// buttons show pictures only.
void DBNavigator::setHints(const QStringList& hints) {
    for (int i = 0; i < kButtonCount; ++i) {
        const QString hint = i < hints.size() ? hints.at(i) : QString();
        buttons_.at(i)->setToolTip(hint);
        buttons_.at(i)->setAccessibleName(hint);
    }
}

void DBNavigator::setStatesOnlyWhenShown(bool on) {
    statesOnlyWhenShown_ = on;
    updateButtons();
}

void DBNavigator::updateButtons() {
    if (statesOnlyWhenShown_ && !isVisible()) {
        return;
    }
    const db::Table* table = source_ ? source_->dataSet() : nullptr;
    const bool active = table && table->active();
    const bool editing = active && (table->state() == db::DataSetState::Edit ||
                                    table->state() == db::DataSetState::Insert);
    const bool canGoBack = active && !table->bof();
    const bool canGoOn = active && !table->eof();
    const bool canAct[kButtonCount] = {
        canGoBack,          canGoBack, canGoOn, canGoOn, active, active && !table->isEmpty(),
        active && !editing, editing,   editing, active};
    for (int i = 0; i < kButtonCount; ++i) {
        buttons_.at(i)->setEnabled(canAct[i]);
    }
}

void DBNavigator::act(Button which) {
    db::Table* table = source_ ? source_->dataSet() : nullptr;
    if (!table) {
        return;
    }
    guarded([&] {
        switch (which) {
        case First:
            table->first();
            break;
        case Prior:
            table->prior();
            break;
        case Next:
            table->next();
            break;
        case Last:
            table->last();
            break;
        case Insert:
            table->insert();
            break;
        case Delete:
            if (confirm(QStringLiteral("Delete record?"))) {
                table->deleteRecord();
            }
            break;
        case Edit:
            table->edit();
            break;
        case Post:
            table->post();
            break;
        case Cancel:
            table->cancel();
            break;
        case Refresh:
            table->refresh();
            break;
        }
    });
}

} // namespace platform
