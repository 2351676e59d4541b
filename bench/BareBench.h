#pragma once

#include "Figures.h"
#include "Workload.h"

namespace bench {

// The same work done with hand-written statements on the SQLite C API, the least that any
// program over this file has to do: what the engine's times are measured against.
Figures runBare(const QString& folder, const Workload& work);

} // namespace bench
