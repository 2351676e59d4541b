/*
 * Wraps the Windows and POSIX console calls behind one interface: whether standard error is a
 * terminal, the terminal's width, writes to standard error or output, and the message language
 * read from the locale environment variables.
 */
#include "platform/console/Terminal.h"

#include <QtGlobal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr int kDefaultColumns = 80;

void writeAll(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Flushed after each write, so the bytes appear before anything the next call writes.
    std::fflush(stream);
}

} // namespace

bool standardErrorIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

int terminalColumns() {
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
#else
    winsize size{};
    // A call that fails or reports zero columns falls back to kDefaultColumns.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
#endif
    return kDefaultColumns;
}

void writeToStandardError(const QByteArray& bytes) {
    writeAll(stderr, bytes);
}

void writeToStandardOutput(const QByteArray& bytes) {
    writeAll(stdout, bytes);
}

QString messageLanguage() {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        // LANGUAGE is a list of preferences ("ru:en"): the first counts.
        const QString value = qEnvironmentVariable(name).section(QLatin1Char(':'), 0, 0);
        if (!value.isEmpty()) {
            // The first variable that is set decides, even when it is not Russian: LC_ALL=C gives
            // "en" though LANG is ru_RU.
            return value.startsWith(QLatin1String("ru")) ? QStringLiteral("ru")
                                                         : QStringLiteral("en");
        }
    }
    return QStringLiteral("en");
}

} // namespace platform
