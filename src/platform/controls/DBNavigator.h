#pragma once

#include "platform/engine/DataSource.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>

class QToolButton;

namespace platform {

// A bar of ten buttons that move through and edit the data source's table. A button that
// cannot act is disabled; every action's failure is shown in the error box. The buttons take the
// focus by Tab, not by a click, and come last in their window's Tab order.
class DBNavigator : public QWidget {
    Q_OBJECT

public:
    // Left to right; the object names of the buttons are these names in lower case.
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int kButtonCount = 10;

    explicit DBNavigator(QWidget* parent = nullptr);

    void setDataSource(db::DataSource* source);
    db::DataSource* dataSource() const { return source_; }

    // The buttons' tooltips, which are also their accessible names, in button order; missing
    // ones stay empty.
    void setHints(const QStringList& hints);

    QToolButton* button(Button which) const { return buttons_.at(which); }

    // For a navigator in a window opened now and then: while hidden its buttons are not
    // switched as the record moves (nothing told to screen readers), and are set when shown.
    void setStatesOnlyWhenShown(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<db::DataSource> source_;
    std::array<QToolButton*, kButtonCount> buttons_{};
    bool statesOnlyWhenShown_ = false;

    void updateButtons();
    void act(Button which);
};

} // namespace platform
