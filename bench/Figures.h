#pragma once

#include <vector>

#include "Measure.h"

#include <QByteArray>

namespace bench {

// Times of one side, engine or bare, measured in a process of its own: each side starts from a
// fresh process, as the program does, and its peak memory is its own.
struct Figures {
    Samples open;
    Samples openProcessor; // processor time of the same opens
    Samples count;
    Samples nearest;
    Samples filterOn;
    Samples filterOff;
    Samples genreWindow;
    Samples next;
    Samples prior;
    Samples post;
    // The first open of each measuring process: what every launch of the program pays.
    Samples firstOpen;
    int filteredFilms = 0;
    double peakMegabytes = 0.0;

    // A line per figure, "name value value ...", for the measuring process to hand its figures
    // to the one that prints the report.
    QByteArray toText() const;
    // Throws platform::Error when `text` is not what toText() writes.
    static Figures fromText(const QByteArray& text);
    // The figures of several rounds as one: every sample of every round, the largest peak.
    static Figures merged(const std::vector<Figures>& rounds);
};

} // namespace bench
