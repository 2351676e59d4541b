#pragma once

#include <QString>
#include <vector>

namespace bench {

// The same operations, in the same order and on the same records, for the engine and for the
// bare statements, so that their times compare.
struct Workload {
    int films = 0;
    int openRepeats = 3;
    int filterRepeats = 5;
    std::vector<QString> prefixes; // what a user types into the title search
    int stepFrom = 0;              // where the next/prior walk starts
    int steps = 0;
    std::vector<int> postRows; // positions, in title order, of the records edited

    static Workload make(int films, bool quick);
};

} // namespace bench
