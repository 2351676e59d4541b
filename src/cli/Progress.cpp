/*
 * Draws a label, a bar of '#' marks and a percentage on one line of standard error, redrawn in
 * place after a carriage return. finish() blanks the line, and the destructor calls it.
 */
#include "cli/Progress.h"

#include "platform/console/Terminal.h"

#include <algorithm>

namespace {

constexpr qint64 kRedrawMilliseconds = 100;
constexpr int kLabelAndPercentWidth = 8; // spaces, brackets and "100%"

} // namespace

// Whether standard error is a terminal is checked once, here.
Progress::Progress(QString label)
    : label_(std::move(label)), shown_(platform::standardErrorIsTerminal()) {}

Progress::~Progress() {
    finish();
}

void Progress::update(std::int64_t done, std::int64_t total) {
    // The first draw happens at once; later calls within 100 ms of the last draw do nothing, and a
    // total of zero or less never draws.
    if (!shown_ || total <= 0 || (drawn_ && sinceDrawn_.elapsed() < kRedrawMilliseconds)) {
        return;
    }
    drawn_ = true;
    sinceDrawn_.start();
    // For example, 80 columns and a 6-character label leave 66, which is cut to 60; done 250 of
    // 1000 then gives 15 marks and 25%.
    const int width =
        std::max(10, std::min(60, platform::terminalColumns() - static_cast<int>(label_.size()) -
                                      kLabelAndPercentWidth));
    const std::int64_t clamped = std::clamp<std::int64_t>(done, 0, total);
    const int filled = static_cast<int>(clamped * width / total);
    const int percent = static_cast<int>(clamped * 100 / total);
    const QString bar = QStringLiteral("\r%1 [%2%3] %4%")
                            .arg(label_, QString(filled, QLatin1Char('#')),
                                 QString(width - filled, QLatin1Char(' ')))
                            .arg(percent, 3);
    platform::writeToStandardError(bar.toUtf8());
}

// Writes a carriage return and an erase-to-end-of-line sequence, only if something was drawn.
void Progress::finish() {
    if (drawn_) {
        platform::writeToStandardError("\r\033[K");
        drawn_ = false;
    }
}
