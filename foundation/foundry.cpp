/*
 * Loads a directory of prefab descriptors into one list of modules and extends it with the turned
 * and mirrored copies that the pieces declare. Load reads and checks the drawn modules, then hands
 * them to AddTurnedCopies, which gives each copy an identifier of its own and refuses one already
 * taken. FindById and TurnedCount search the resulting list, so copies are found like drawn
 * pieces.
 */
#include "foundation/foundry.h"

#include <map>

#include "foundation/descriptor_reader.h"
#include "platform/files.h"

// The pointer goes into the modules list and is valid only until that list changes, as Load and
// AddTurnedCopies change it. No match gives null.
const PrefabModule* Foundry::FindById(std::int32_t id) const {
    for (const PrefabModule& m : modules)
        if (m.id == id) return &m;
    return nullptr;
}

std::size_t Foundry::TurnedCount() const {
    std::size_t n = 0;
    for (const PrefabModule& m : modules) n += m.orientation.IsIdentity() ? 0 : 1;
    return n;
}

Status Foundry::CheckIdentifier(const PrefabModule& m) {
    if (m.id > 0 && m.id < Orientation::ID_STRIDE) return Status::Ok();
    return Status::Failure("a piece that turns or mirrors needs an identifier from 1 to " +
                           std::to_string(Orientation::ID_STRIDE - 1) + ", not " + std::to_string(m.id) +
                           " (its copies take " + std::to_string(Orientation::ID_STRIDE) +
                           " + the identifier and up)");
}

Status Foundry::CheckCells(const PrefabModule& m, const GridPos& quantum_units) {
    // A quarter turn swaps a cell's x and y sides: a 64 x 128 cell would become 128 x 64 and no
    // longer fit the grid. Half turns and mirrors keep both sides, so they pass with any cell
    // size.
    if (m.turns != 4 || quantum_units.x == quantum_units.y) return Status::Ok();
    return Status::Failure("turns 4 needs square cells, but the foundry's cells are " +
                           std::to_string(quantum_units.x) + " x " + std::to_string(quantum_units.y) +
                           " units (quantum_unit_x and quantum_unit_y of summary.INI differ); declare "
                           "turns 2 or mirrors only");
}

Status Foundry::AddTurnedCopies(const GridPos& quantum_units,
                                const std::vector<std::string>* sources) {
    // Entry i of sources must be the file of modules[i]; without sources the module is named by
    // its identifier and map.
    const auto fail = [&](std::size_t i, const std::string& why) {
        if (sources && i < sources->size()) return Status::Failure(why, (*sources)[i]);
        const PrefabModule& m = modules[i];
        return Status::Failure("module " + std::to_string(m.id) + " (" + m.map_name + "): " + why);
    };
    // Filled with the whole list before any copy is made, so that a copy also collides with a
    // module that comes later.
    std::map<std::int32_t, std::size_t> owner;  // identifier -> drawn module
    for (std::size_t i = 0; i < modules.size(); ++i) owner.emplace(modules[i].id, i);
    // Built apart from modules, because m refers into that list and growing it could move its
    // elements. A refusal also leaves modules unchanged.
    std::vector<PrefabModule> out;
    out.reserve(modules.size());
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const PrefabModule& m = modules[i];
        out.push_back(m);
        // Modules that are already turned are carried over as they are, so no copies of copies
        // arise.
        if (!m.DeclaresOrientations() || !m.orientation.IsIdentity()) continue;
        for (const Status& refused : {CheckIdentifier(m), CheckCells(m, quantum_units)})
            if (!refused) return fail(i, refused.Message());
        for (const Orientation& o : Orientation::Declared(m.turns, m.mirrors)) {
            if (o.IsIdentity()) continue;
            const std::int32_t id = PrefabModule::TurnedId(m.id, o);
            const auto [at, added] = owner.emplace(id, i);
            if (!added)
                return fail(i, "its copy " + o.Text() + " takes the identifier " +
                                   std::to_string(id) + ", which module " +
                                   (at->second == i ? std::string("itself")
                                                    : std::to_string(modules[at->second].id) +
                                                          " (" + modules[at->second].map_name +
                                                          ")") +
                                   " has already");
            out.push_back(m.Turned(o));
        }
    }
    modules = std::move(out);
    return Status::Ok();
}

Status Foundry::Load(const std::string& from, const GridPos& quantum_units) {
    // The list is emptied first and filled as files are read, so after a failure it may hold only
    // part of the foundry; only an Ok result means it is complete.
    modules.clear();
    directory = from;
    const std::string& source_directory = from;
    const std::vector<std::string> paths = platform::FindFiles(source_directory, ".mmd");
    if (paths.empty())
        return Status::Failure(platform::IsDirectory(source_directory)
                                   ? "no prefab descriptor (*.mmd) in " + source_directory
                                   : "the foundry directory " + source_directory + " does not exist");
    DescriptorReader reader;
    PrefabModule working;
    working.Reset();
    for (const std::string& path : paths) {
        if (const Status read = reader.Read(path, working); !read) return read;
        if (const Status placeable = DescriptorReader::Placeable(working); !placeable)
            return Status::Failure(placeable.Message(), path);
        modules.push_back(working);
    }
    // One module was added per path and in the same order, so the paths can serve as sources.
    return AddTurnedCopies(quantum_units, &paths);
}
