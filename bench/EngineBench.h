#pragma once

#include "Figures.h"
#include "Workload.h"

namespace bench {

// Runs the workload through the catalogue engine, as the program uses it, on the catalogue in
// `folder`. The catalogue is left as it was found: every edit is posted back to its old value.
Figures runEngine(const QString& folder, const Workload& work);

} // namespace bench
