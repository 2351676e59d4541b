#pragma once

#include <QList>
#include <QWidget>

class QLabel;

namespace platform {

// A status bar of sunken text panels, left to right. Every panel but the last has its own
// width; the last reaches to the right edge whatever its stored width.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Adds a panel with left-aligned text; returns its index.
    int addPanel(int width);
    int panelCount() const { return static_cast<int>(panels_.size()); }
    QLabel* panel(int index) const { return panels_.at(index).label; }
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    // Where a panel starts and how wide it is, its gap to the next panel included.
    int panelLeft(int index) const;
    int panelWidth(int index) const { return panels_.at(index).width; }
    // The width a panel needs to show this text whole in the bar's font.
    int panelWidthFor(const QString& text) const;
    // Tells screen readers the text at once, wherever the keyboard focus is; nothing is shown.
    void announce(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Panel {
        QLabel* label;
        int width;
    };
    QList<Panel> panels_;
    void layoutPanels();
};

} // namespace platform
