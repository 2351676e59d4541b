#pragma once

#include "Figures.h"
#include "Workload.h"

namespace bench {

// Prints one catalogue size's table: operation | engine | bare SQLite | ratio | targets, and
// the peak memory, with PASS or MISS beside each target.
// `rounds`: how many measuring processes each side's figures come from.
void printReport(const Workload& work, int rounds, const Figures& engine, const Figures& bare);

// Writes UTF-8 text and a line end to standard output, at once.
void say(const QString& line);

} // namespace bench
