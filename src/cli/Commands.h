#pragma once

#include <QStringList>

// Exit codes of cinodex-catalogue.
enum ExitCode { kSuccess = 0, kFailure = 1, kUsageError = 2 };

// Runs the command line (the program's name first). Messages go to standard error, reports to
// standard output. Needs a QCoreApplication.
int runCatalogueTool(const QStringList& arguments);
