#pragma once
// The prefab foundry: every module of the source directory, in the order the
// directory search yields their descriptors (by name, without regard to case),
// each followed by the turned copies it declares.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/grid_pos.h"
#include "foundation/prefab_module.h"
#include "foundation/status.h"

class Foundry {
public:
    std::vector<PrefabModule> modules;
    // The folder the modules were read from, as Load was given it.
    std::string directory;

    virtual ~Foundry() = default;
    // The first module, in list order, with this identifier; null when none has it.
    const PrefabModule* FindById(std::int32_t id) const;
    std::size_t size() const { return modules.size(); }

    // Replaces the modules by the descriptors (*.mmd) of directory, each
    // followed by its turned copies (cells of quantum_units); a failure
    // names the file and cause.
    Status Load(const std::string& directory, const GridPos& quantum_units);
    bool empty() const { return modules.empty(); }

    // Puts after every drawn module the copies its turns and mirrors declare
    // (PrefabModule::Turned). False, adding nothing, when a module that
    // declares them has an identifier outside 1 to ID_STRIDE - 1, when a
    // quarter turn meets cells that are not square (quantum_units x and y
    // differ), or when a copy's identifier is some other module's; the
    // failure then names the module, by its file sources[i] for modules[i]
    // when given.
    Status AddTurnedCopies(const GridPos& quantum_units,
                           const std::vector<std::string>* sources = nullptr);
    // Refuses a drawn module that declares turns or mirrors but cannot have
    // its copies, leaving out clashes with other modules' identifiers: an
    // identifier outside 1 to ID_STRIDE - 1, or a quarter turn of cells that
    // are not square. The failure says why; it names no file.
    static Status CheckIdentifier(const PrefabModule& module);
    static Status CheckCells(const PrefabModule& module, const GridPos& quantum_units);
    // How many modules are turned copies.
    std::size_t TurnedCount() const;
};
