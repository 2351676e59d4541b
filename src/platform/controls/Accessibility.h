#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace platform {

// Installs what the program's windows tell assistive technology beyond Qt's own interfaces,
// ahead of Qt's own (it runs by itself when the application object is made, and again whenever
// a grid is made, by then after Qt Widgets has installed its interfaces):
//
// - a grid (DBGrid) is a list of its records, see GridAccessible;
// - every top-level window made from a plain widget is a frame named by its caption or, where
//   it has none, by its accessible name; a window whose dynamic property "dialog" is true is a
//   dialog. (Qt would expose such a window as a nameless filler.)
// - a combo box with an accessible name keeps that name and has its current text as its value
//   (Qt names a combo box by its current text, whatever its accessible name).
void installAccessibility();

// Holds back what a control tells assistive technology of its text (insertions, deletions,
// caret moves) while the program replaces its whole text, as a control bound to the current
// record does at every move: Qt tells each step of the replacement apart (a line edit sends four
// events, a text document more), and a reader handles every one of them before it speaks the
// move that caused them. After it, announceReplacedText() tells the change once.
class QuietText {
public:
    explicit QuietText(QWidget* control);
    ~QuietText();
    QuietText(const QuietText&) = delete;
    QuietText& operator=(const QuietText&) = delete;

private:
    QWidget* control_ = nullptr; // null when no reader listens
};

// Tells readers once, when the program is back in its event loop, that the control's text
// `removed` gave way to `inserted`, and where the caret is when the control has the focus. A
// control that does not show (a hidden control, a control in a hidden window) tells nothing: a
// reader reads it when it shows.
void announceReplacedText(QWidget* control, const QString& removed, const QString& inserted);
// Whether a replacement of a text this long by one that long is told with its texts (64 Ki
// characters at most). Past that it is told by the caret alone (where the control has the
// focus): the events carry the texts themselves, and a long description would go to every reader
// in full at every move, several copies of it held in the program meanwhile, for readers that do
// not present a change they did not cause anyway. A reader reads such a text from the control.
bool toldInFull(qsizetype removedLength, qsizetype insertedLength);
// Tells readers where the caret is after the program replaced the text of a focused control
// too long to be told in full.
void announceReplacedLongText(QWidget* control);
// Whether a reader listens and the control shows: whether announcing a change is worth building
// its texts.
bool readersSee(const QWidget* control);
// The text a reader reads from the control, as its accessible interface gives it.
QString readersText(QWidget* control);

} // namespace platform
