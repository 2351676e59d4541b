#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace platform {

// The application's title: the program file's name without its folder, cut at its first full
// stop, every character after the first in lower case. Caption of error and message boxes.
QString applicationTitle();

// The same rule applied to any program file path; applicationTitle() applies it to our own.
QString titleOfProgramFile(const QString& programFilePath);

// The text the error box shows for an exception message: a full stop is added when the message
// is not empty and its last character has a higher code than the full stop.
QString errorBoxText(const QString& message);

// Modal box: error icon, the application title as caption, one "OK" button, the text
// errorBoxText(message). Owned by the active window, if any.
void showErrorBox(const QString& message);

// Runs an event handler's body; any exception it throws stops there and is shown in the error
// box, so no exception ever passes into Qt's event loop. Returns false when it caught one.
template <class Body> bool guarded(Body&& body) noexcept;

// Shows the error box for a caught exception: a platform::Error's message, a standard
// exception's what() read as UTF-8, a generic English text for anything else.
void showErrorBoxFor(std::exception_ptr error) noexcept;

template <class Body> bool guarded(Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        showErrorBoxFor(std::current_exception());
        return false;
    }
}

} // namespace platform
