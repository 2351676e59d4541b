#pragma once

class QKeyEvent;

namespace platform {

// Whether a key pressed in a text control would change its text, so that a data-aware control
// must put the record into editing first (and swallow the key when that is refused). Keys that
// only move the caret or select must never start editing.
bool keyChangesText(const QKeyEvent* event, bool multiLine);

// Whether the key types a printable character (not a shortcut).
bool keyTypesCharacter(const QKeyEvent* event);

} // namespace platform

class QFocusEvent;

namespace platform {

// Whether the focus left a control because the user went elsewhere in the window, as opposed to
// another window or a popup menu taking over for a while: typed text is handed over only then.
bool focusLeftByUser(const QFocusEvent* event);

} // namespace platform
