/*
 * Puts a module back to its empty state for reuse.
 */
#include "foundation/prefab_module.h"

void PrefabModule::Reset() {
    id = 0;
    map_name.clear();
    extent = {};
    cells.clear();
}
