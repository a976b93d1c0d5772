#pragma once
// Checks a whole prefab foundry the way server and client will use it: the
// summary, every descriptor, every prefab map and its fit in the module's
// cells, and whether growth can always close a layout with these modules.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/foundry_summary.h"
#include "foundation/prefab_module.h"
#include "mapfile/map_geometry.h"

struct FoundryProblem {
    bool error = true;  // false: a warning
    std::string text;   // "FILE: what is wrong" or "FILE:LINE: what is wrong"
};

class FoundryChecker {
   public:
    std::vector<FoundryProblem> problems;
    std::size_t modules_checked = 0;

    virtual ~FoundryChecker() = default;

    // Checks the foundry in directory; true when no error was found.
    bool Check(const std::string& directory);

    // The checks that need the descriptor alone: identifier, extent, origin
    // cell, cells inside the extent and listed once, internal faces open on
    // both sides or neither. file names the descriptor in messages.
    void CheckModule(const PrefabModule& module, const std::string& file);

    // The checks of a module's prefab map against its cells, with the cell
    // size in map units. map_file names the map in messages.
    void CheckMap(const PrefabModule& module, const MapGeometry& map, const std::string& map_file,
                  const FoundrySummary& units);

    // Whether the piece is sealed once its doorways are closed off: the fill
    // from its entities reaches every side the descriptor opens and no other.
    void CheckSeal(const PrefabModule& module, const MapGeometry& map, const std::string& map_file,
                   const FoundrySummary& units);

    // Whether a player can walk the piece: from every doorway (standing in
    // it, on its floor) to every other doorway, to every open face between
    // two of its cells and to its player start, and back. A doorway or open
    // face where the player cannot stand, a way in one direction only (a
    // drop a player could be stranded below) and no way at all are errors.
    void CheckWalk(const PrefabModule& module, const MapGeometry& map, const std::string& map_file,
                   const FoundrySummary& units);

    // Whether growth can always close a layout: every outer opening some
    // module has is answered by an opposite outer opening, and (warning) every
    // combination of openings has a one-cell module. where names the foundry.
    void CheckClosure(const std::vector<PrefabModule>& modules, const std::string& where);

    std::size_t ErrorCount() const;
    std::size_t WarningCount() const;

   private:
    void Error(const std::string& text) { problems.push_back({true, text}); }
    void Warning(const std::string& text) { problems.push_back({false, text}); }
    bool ReadSummary(const std::string& directory, FoundrySummary& units);
};
