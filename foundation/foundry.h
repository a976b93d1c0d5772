#pragma once
// The prefab foundry: every module of the source directory, in the order the
// directory search yields their descriptors (by name, without regard to case).
#include <cstdint>
#include <vector>

#include "foundation/prefab_module.h"

class Foundry {
public:
    std::vector<PrefabModule> modules;

    virtual ~Foundry() = default;
    // The first module, in list order, with this identifier; null when none has it.
    const PrefabModule* FindById(std::int32_t id) const;
    std::size_t size() const { return modules.size(); }
    bool empty() const { return modules.empty(); }
};
