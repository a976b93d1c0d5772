/*
 * Finds a module by linear scan; the pointer returned leads into modules and holds only until that
 * vector changes.
 */
#include "foundation/foundry.h"

const PrefabModule* Foundry::FindById(std::int32_t id) const {
    for (const PrefabModule& m : modules)
        if (m.id == id) return &m;
    return nullptr;
}
