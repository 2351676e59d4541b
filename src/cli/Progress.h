#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>

// A one-line progress bar on standard error, drawn only when standard error is a terminal and
// redrawn at most ten times a second; nothing at all otherwise, so logs and pipes stay clean.
class Progress {
public:
    explicit Progress(QString label);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::int64_t done, std::int64_t total);
    // Clears the bar's line.
    void finish();

private:
    QString label_;
    bool shown_;
    bool drawn_ = false;
    QElapsedTimer sinceDrawn_;
};
