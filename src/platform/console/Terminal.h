#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// True when the process's standard error is a terminal (a person watching), false when it goes
// to a file or a pipe.
bool standardErrorIsTerminal();

// The columns of the terminal on standard error; 80 when it cannot be told.
int terminalColumns();

// Writes the bytes to standard error at once (no buffering between calls).
void writeToStandardError(const QByteArray& bytes);

// Writes the bytes to standard output.
void writeToStandardOutput(const QByteArray& bytes);

// The language the user asked for messages in: "ru" when LANGUAGE (its first entry), LC_ALL,
// LC_MESSAGES or LANG (the first one set, in that order) starts with "ru", otherwise "en".
QString messageLanguage();

} // namespace platform
