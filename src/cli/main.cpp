// cinodex-catalogue: imports, exports and checks whole catalogues from the command line.

#include "cli/Commands.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return runCatalogueTool(QCoreApplication::arguments());
}
