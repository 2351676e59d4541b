/*
 * Lays out QLabel panels side by side inside the bar. addPanel appends a label with its stored
 * width and calls layoutPanels, which places every panel from the left edge; resizeEvent calls it
 * again, so the last panel keeps reaching the right edge. Panel text goes in and out through the
 * labels, and announce hands text to StatusBarAccessible.
 */
#include "platform/controls/StatusBar.h"

#include "platform/controls/StatusBarAccessible.h"

#include <QLabel>

namespace platform {

namespace {
constexpr int kPanelGap = 2;
constexpr int kTextIndent = 2;
constexpr int kFrameLine = 1;
} // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {}

int StatusBar::addPanel(int width) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(kFrameLine);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(kTextIndent);
    panels_.append({label, width});
    layoutPanels();
    label->show();
    // The index is the panel's position in panels_, which panel() and the text methods use.
    return static_cast<int>(panels_.size()) - 1;
}

void StatusBar::setPanelText(int index, const QString& text) {
    panel(index)->setText(text);
}

QString StatusBar::panelText(int index) const {
    return panel(index)->text();
}

int StatusBar::panelLeft(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) {
        // Stored widths of the earlier panels: with widths 100 and 60, panel 2 starts at 160.
        left += panels_.at(i).width;
    }
    return left;
}

// The sunken frame on both sides, the indent before the text and one pixel of air after it.
int StatusBar::panelWidthFor(const QString& text) const {
    // With a text advance of 50 pixels: 50 + 2 + 2 + 1 + 2 = 57.
    return fontMetrics().horizontalAdvance(text) + 2 * kFrameLine + kTextIndent + 1 + kPanelGap;
}

void StatusBar::announce(const QString& text) {
    StatusBarAccessible::announce(this, text);
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanels();
}

void StatusBar::layoutPanels() {
    int left = 0;
    for (qsizetype i = 0; i < panels_.size(); ++i) {
        const bool last = i + 1 == panels_.size();
        // The last panel gets what is left of the bar, never less than 0. In a bar 300 wide after
        // panels of 100 and 60, it is 140 wide.
        const int width = last ? qMax(0, this->width() - left) : panels_.at(i).width;
        // Every panel but the last gives up kPanelGap on its right to leave a gap. All panels
        // start kPanelGap down and lose the same from their height.
        panels_.at(i).label->setGeometry(left, kPanelGap, width - (last ? 0 : kPanelGap),
                                         height() - kPanelGap);
        left += width;
    }
}

} // namespace platform
