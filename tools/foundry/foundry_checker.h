#pragma once
// Checks a whole prefab foundry the way server and client will use it: the
// summary, every descriptor, every prefab map and its fit in the module's
// cells, and whether growth can always close a layout with these modules.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/diagnostics.h"
#include "foundation/foundry_summary.h"
#include "foundation/prefab_module.h"
#include "mapfile/map_geometry.h"

// The doorway of a cell toward one side: the gap in the piece's wall on that
// face, as a rectangle in map units from the cell's low corner (across: along
// y for a face toward x, along x for a face toward y; up: along z).
struct Doorway {
    GridPos cell;
    std::uint16_t side = 0;
    bool found = false;  // false: the face is closed
    double across_low = 0, across_high = 0, up_low = 0, up_high = 0;

    bool SameShape(const Doorway& o) const {
        return across_low == o.across_low && across_high == o.across_high &&
               up_low == o.up_low && up_high == o.up_high;
    }
    // "128 wide and 128 high at 64..192 across, 16..144 up"
    std::string Describe() const;
};

struct FoundryProblem {
    bool error = true;  // false: a warning
    std::string text;   // "FILE: what is wrong" or "FILE:LINE: what is wrong"
};

class FoundryChecker {
   public:
    std::vector<FoundryProblem> problems;
    // What the check found out without a fault (the trial's figures).
    std::vector<std::string> notes;
    std::size_t modules_checked = 0;
    // The turned copies the modules declare, each checked as a piece of its own.
    std::size_t turned_checked = 0;
    // The grid and fill that the storeys diagnosis and the trial assume: the
    // server's defaults unless set.
    GridPos grid{4, 4, 2};
    double fill = 0.6;
    // Where the trial's growth tells of its modules as it runs; none: dropped.
    Diagnostics* diagnostics = nullptr;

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

    // Every outer doorway of a piece, measured on its brushes.
    static std::vector<Doorway> MeasureDoorways(const PrefabModule& module, const MapGeometry& map,
                                                const FoundrySummary& units);
    // Whether all doorways facing along one axis have one shape: a piece
    // whose doorway differs from the most common one is an error naming both
    // pieces. Each entry: the map file and its doorways.
    void CheckDoorwayProfile(
        const std::vector<std::pair<std::string, std::vector<Doorway>>>& pieces);

    // Grows `layouts` layouts from the foundry in directory (descriptors as
    // the server reads them) at grid, each to its first closed layout, and
    // tells in notes how many reached fill and what one pass fills, then
    // whether the server grows a layout at these settings and how likely.
    // When no sample reached fill, SERVER_RUNS growths as the server runs
    // them tell; a warning when some of them gave up. False when the foundry
    // could not be loaded.
    bool Trial(const std::string& directory, int layouts = 50);
    static constexpr int SERVER_RUNS = 5;

    std::size_t ErrorCount() const;
    std::size_t WarningCount() const;

   private:
    void Error(const std::string& text) { problems.push_back({true, text}); }
    void Warning(const std::string& text) { problems.push_back({false, text}); }
    bool ReadSummary(const std::string& directory, FoundrySummary& units);
};
