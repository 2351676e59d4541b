#pragma once

#include <QString>

namespace platform {

// The platform's simple message box: modal, centred on the screen, no icon, the text, one "OK"
// button (Enter and Esc close it too), the application title as caption.
void showMessage(const QString& text);

// A plain message box with the caption given (may be empty), one "OK" button, no owner.
void messageBox(const QString& text, const QString& caption);

// The confirmation box of data-aware controls: caption "Confirm", question icon, the text,
// buttons "OK" (the default) and "Cancel" (also Esc). True for OK.
bool confirm(const QString& text);

} // namespace platform
