#include "platform/controls/StatusBar.h"

#include <QLabel>

namespace platform {

namespace {
constexpr int kPanelGap = 2;
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {}

int StatusBar::addPanel(int width) {
    auto* label = new QLabel(this);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setIndent(2);
    panels_.append({label, width});
    layoutPanels();
    label->show();
    return static_cast<int>(panels_.size()) - 1;
}

void StatusBar::setPanelText(int index, const QString& text) {
    panel(index)->setText(text);
}

QString StatusBar::panelText(int index) const {
    return panel(index)->text();
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanels();
}

void StatusBar::layoutPanels() {
    int left = 0;
    for (qsizetype i = 0; i < panels_.size(); ++i) {
        const bool last = i + 1 == panels_.size();
        const int width = last ? qMax(0, this->width() - left) : panels_.at(i).width;
        panels_.at(i).label->setGeometry(left, kPanelGap, width - (last ? 0 : kPanelGap),
                                         height() - kPanelGap);
        left += width;
    }
}

} // namespace platform
