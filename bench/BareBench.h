#pragma once

#include "Figures.h"
#include "ToolBench.h"
#include "Workload.h"

namespace bench {

// The same work done with hand-written statements on the SQLite C API, the least that any
// program over this file has to do: what the engine's times are measured against.
Figures runBare(const QString& folder, const Workload& work);

// In a child: the rows of the catalogue in `sourceCatalogue`, key columns included, read into
// memory, then inserted with one prepared statement in one transaction into a new catalogue in
// `newFolder` whose table has the same indexes: what the companion's import is measured against.
ToolFigures runBareInsert(const QString& sourceCatalogue, const QString& newFolder);

} // namespace bench
