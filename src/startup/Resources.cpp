/*
 * Registers the cinodex resource collection through Qt's resource initialiser macro.
 */
#include "startup/Resources.h"

#include <QtGlobal>

void LoadProgramResources() {
    Q_INIT_RESOURCE(cinodex);
}
