/*
 * Decides two things for the data-aware text controls: whether a key press would change a
 * control's text, and whether a focus loss came from the user moving within the window.
 * keyChangesText always counts Backspace and Delete, counts Return and Enter only for a multi-line
 * control, and otherwise counts a printable character or a standard editing shortcut.
 */
#include "platform/controls/EditingKeys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>

namespace platform {

namespace {

// Ctrl+V, for example, types no character and keyTypesCharacter rejects it for its Ctrl, yet it
// changes the text, so this list must start editing too.
bool isEditingShortcut(const QKeyEvent* event) {
    static const QKeySequence::StandardKey kEditing[] = {QKeySequence::Paste,
                                                         QKeySequence::Cut,
                                                         QKeySequence::Undo,
                                                         QKeySequence::Redo,
                                                         QKeySequence::Delete,
                                                         QKeySequence::Backspace,
                                                         QKeySequence::DeleteEndOfWord,
                                                         QKeySequence::DeleteStartOfWord,
                                                         QKeySequence::DeleteEndOfLine,
                                                         QKeySequence::DeleteCompleteLine};
    for (const QKeySequence::StandardKey key : kEditing) {
        if (event->matches(key)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool keyTypesCharacter(const QKeyEvent* event) {
    const QString text = event->text();
    // A key whose text is empty or a control character, such as Escape's, types nothing.
    if (text.isEmpty() || !text.at(0).isPrint()) {
        return false;
    }
    // Ctrl (without Alt, which AltGr reports) makes a shortcut, not a character.
    const Qt::KeyboardModifiers mods = event->modifiers();
    return !(mods & Qt::ControlModifier) || (mods & Qt::AltModifier);
}

bool keyChangesText(const QKeyEvent* event, bool multiLine) {
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A single-line control takes no line break, so Return must not start editing there.
        return multiLine;
    default:
        return keyTypesCharacter(event) || isEditingShortcut(event);
    }
}

} // namespace platform

namespace platform {

// Tab, a click or a shortcut all count as the user's own move.
bool focusLeftByUser(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

} // namespace platform
