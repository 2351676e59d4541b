#pragma once

#include <QAccessibleWidget>

namespace platform {

class StatusBar;

// What a screen reader meets in a status bar: an object of the status bar role whose name is
// the text of its panels (so a reader's "read status bar" says the text), holding the controls
// placed in it (a progress bar) and a notice.
//
// The notice carries what the program announces: a change the user made happen somewhere the
// focus is not (the list moved by a search, a navigator button or a filter). Readers speak a
// notification when it shows, and leave it out of the status bar's text and of a review of the
// screen while it is hidden. To a reader that asks it is always hidden: the announcement is the
// showing event alone.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(StatusBar* bar);
    ~StatusBarAccessible() override;

    // Sends the text to readers, if any listen (the bar's interface exists only then).
    static void announce(StatusBar* bar, const QString& text);

    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QAccessible::Id notice_;

    StatusBar* bar() const;
    // The child widgets a reader meets on their own: not the panels, whose text is the bar's.
    QList<QWidget*> controls() const;
    QAccessibleInterface* notice() const;
};

} // namespace platform
