#pragma once
// The layout preview: an SVG picture of a grown layout, one plan per z level,
// each placed module one outlined shape coloured by its module, openings
// drawn as doorways, the start (and exit) module marked, and a legend of the
// modules used. It is written beside the template file for the user to look
// at; nothing reads it back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/foundry.h"
#include "foundation/status.h"
#include "foundation/grid_pos.h"
#include "growth/template.h"

struct PreviewInfo {
    std::uint32_t seed = 0;
    double fill = 0.0;  // share of the grid's cells filled, 0 to 1
    int passes = 1;     // growth passes needed (restarts + 1)
    // Origin cell of the module the player starts in; none marked when unset
    // or when the cell is empty.
    std::optional<GridPos> start;
    // Origin cell of the module that holds the level's exit; as start.
    std::optional<GridPos> exit;
};

class LayoutPreview {
   public:
    // Fill of cells whose module is not in the foundry, and of empty cells.
    static constexpr const char* NEUTRAL_COLOUR = "#9a9a9a";
    static constexpr const char* EMPTY_COLOUR = "#ececec";
    // Grids with more cells are not drawn (the picture would pass tens of
    // megabytes); the picture then holds the title and the legend only.
    static constexpr long long MAX_DRAWN_CELLS = 1LL << 20;

    virtual ~LayoutPreview() = default;

    // Writes the picture of layout to path, streamed to a temporary file that
    // then replaces path. Which cells form a placed module is rebuilt from the
    // origin cells (the cells with a module identifier) and the foundry's cell
    // lists. Fails, naming the file, for a grid without cells or a file that
    // cannot be written; an existing file then stays as it was.
    Status Write(const std::string& path, const Template& layout, const Foundry& foundry,
                 const PreviewInfo& info);
    // The same with the exit (info.exit unused) asked of exit only once the
    // module shapes, which do not depend on it, are drawn (and held in
    // memory): a caller may still be working it out meanwhile. An empty exit
    // function: as the other Write. go_on, when given, is asked before the
    // exit: false (what the picture goes with could not be written) leaves
    // the file as it was, and the Write fails saying so.
    Status Write(const std::string& path, const Template& layout, const Foundry& foundry,
                 const PreviewInfo& info, const std::function<std::optional<GridPos>()>& exit,
                 const std::function<bool()>& go_on = nullptr);

    // The colour of a module identifier as "#rrggbb": the same on every run,
    // and far apart for identifiers that are close together.
    static std::string ModuleColour(std::int32_t id);
    // The colour of the module whose identifier is the rank-th of the
    // foundry's (in ascending order), as the picture paints it: the first
    // PALETTE_SIZE ranks from a palette whose every colour is far from every
    // other one to the eye, light enough for a black label and unlike the
    // empty, neutral and mark colours; further ranks ModuleColour of id.
    static std::string FoundryColour(std::size_t rank, std::int32_t id);
    static constexpr std::size_t PALETTE_SIZE = 40;
};
