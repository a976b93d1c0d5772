#pragma once
// Where a Quake II player can walk: the game's movement rules played on the
// map's solid geometry. The player is a standing box 32 x 32 wide and 56
// high (its origin 24 above the feet); it walks, steps up at most 18 units,
// falls any height, stands where the floor's normal has z >= 0.7 and slides
// down steeper slopes; it does not jump unless jumping is switched on (a
// rise of about 45 units).
//
// The walk runs on standing places: origins of the box at rest on a floor,
// on a grid of 16 units in x and y (at multiples of 16, where level editors
// put walls) with
// any number of floors over one grid point. A move between neighbouring
// places is one straight move and a fall where nothing is in the way and the
// floor goes on; else it is played out in steps of 8 units, each a straight
// move, or else a step up, a move and a fall, as the game moves a player
// frame by frame.
// Places are found as the walk reaches them, so the memory grows with the
// walkable area, not with the map's volume. Places off the grid (a player
// start between grid points) are joined to the grid points around them.
//
// What blocks: solid, window and player-clip brushes of the world, of
// func_group and of every brush entity that stands still. Doors, platforms, trains, rotating
// things, buttons, moving water and triggers are open.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "checks/walk_hull.h"
#include "foundation/status.h"
#include "mapfile/map_geometry.h"

// The walk of a whole level from its player start.
struct WalkResult {
    Vec3 start;                   // the player's standing place at the start
    std::size_t places = 0;       // standing places the survey found in the level
    std::size_t reached = 0;      // of these, the ones the player reaches
    std::vector<Vec3> unreached;  // standing places the player does not reach

    double Share() const { return places ? static_cast<double>(reached) / places : 1.0; }
};

class WalkChecker {
   public:
    static constexpr double SPACING = 16;
    static constexpr double SUB_MOVE = 8;
    static constexpr double STEP_HEIGHT = q2::STEP_HEIGHT;
    static constexpr double JUMP_HEIGHT = q2::JUMP_HEIGHT;
    static constexpr double MIN_FLOOR_NORMAL_Z = q2::MIN_FLOOR_NORMAL_Z;
    static constexpr double SPAWN_RAISE = q2::SPAWN_RAISE;

    virtual ~WalkChecker() = default;

    // Whether the player may jump (off by default).
    void SetJump(bool jump) { jump_ = jump; }
    // The threads Build shares the brushes over and Walk the moves of each
    // frontier (1 by default); the walk is the same with any number.
    void SetThreads(unsigned threads) { threads_ = threads; }

    // Whether the brushes of this entity stop the player.
    static bool EntityBlocks(const MapEntity& entity);
    // Builds the walkable space from the map's blocking brushes (their
    // contents as BrushModel reads them, textures from game_dir, which may be
    // empty); fails, naming the brush's line, when a brush encloses no solid.
    Status Build(const MapGeometry& map, const std::string& game_dir = "");
    // The same from brushes already built (all of them block).
    void Build(const std::vector<BrushSolid>& solids);

    // Where the box dropped from origin comes to rest, sliding down slopes
    // too steep to stand on; false when origin is inside a brush or the box
    // falls out of the map.
    bool Drop(const Vec3& origin, Vec3& standing) const;
    // The standing place of a player start: 9 units up, then dropped.
    bool Spawn(const Vec3& start, Vec3& standing) const;
    // The lowest standing place over x, y whose feet lie from feet_low to
    // feet_high: the lowest free box in that span, dropped.
    bool LowestStand(double x, double y, double feet_low, double feet_high, Vec3& standing) const;
    // Walks from a standing place to the one over x, y: along x, then along
    // y, in steps of SUB_MOVE. False when a wall or a drop out of the map
    // stops it.
    bool Move(const Vec3& from, double x, double y, Vec3& to) const;

    // The place for a standing position, added when new.
    int AddPlace(const Vec3& standing);
    // The known place at a standing position; -1 when there is none.
    int FindPlace(const Vec3& standing) const;
    std::size_t PlaceCount() const { return places_.size(); }
    const Vec3& PlacePosition(std::size_t place) const { return places_[place].position; }

    // Every place reachable from the seeds (1 in the result), finding new
    // places on the way; the result covers every place known at the end.
    std::vector<char> Walk(const std::vector<int>& seeds);
    // Whether the walk reached a standing position: its own place, or a
    // reached grid place next to it from which one move leads there.
    bool Reaches(const std::vector<char>& reached, const Vec3& standing) const;

    // The walk of a level built from map: the player's places from the
    // first info_player_start, against the places a survey finds from every
    // point entity and from the probes (standing places the caller knows of).
    Status CheckLevel(const MapGeometry& map, const std::vector<Vec3>& probes, WalkResult& result);
    // After CheckLevel: per place, whether the survey found it and whether
    // the player reaches it.
    const std::vector<char>& Surveyed() const { return surveyed_; }
    const std::vector<char>& Reached() const { return reached_; }

    const WalkHull& Hull() const { return hull_; }

   private:
    struct Place {
        Vec3 position;
        std::array<int, 4> next{-2, -2, -2, -2};  // -2: not yet tried, -1: no way
        bool on_grid = true;
        int next_in_column = -1;  // the grid place above it over its grid point
    };

    void Build(const std::vector<const BrushSolid*>& solids, WorkPool& pool);
    bool SubMove(Vec3& at, const Vec3& delta) const;
    bool Over(const Vec3& at, const Vec3& delta, double height, Vec3& over) const;
    // The grid point at or below a coordinate along one axis.
    std::int64_t GridIndex(double v, double anchor) const;
    bool OnGrid(const Vec3& p) const;
    static std::uint64_t Key(std::int64_t i, std::int64_t j);
    // Where a standing position lies: on a grid point or not, and the grid
    // point at or below it.
    struct Spot {
        bool on_grid = false;
        std::int64_t i = 0, j = 0;
    };
    Spot SpotOf(const Vec3& standing) const;
    int FindPlace(const Vec3& standing, const Spot& spot) const;
    int AddPlace(const Vec3& standing, const Spot& spot);
    // Where the moves from a place to its four neighbours end (false: no
    // way), and the spots they end on, worked out with the moves.
    struct Moves {
        std::array<bool, 4> made{};
        std::array<Vec3, 4> to;
        std::array<Spot, 4> spots;
    };
    Moves TryMoves(int place) const;
    // The places the moves lead to, added when new.
    std::array<int, 4> AddMoves(const Moves& moves);

    WalkHull hull_;
    bool jump_ = false;
    unsigned threads_ = 1;
    static constexpr double anchor_x_ = 0, anchor_y_ = 0;
    std::vector<Place> places_;
    // The first place over grid point (i, j); -1 for none.
    int FirstInColumn(std::int64_t i, std::int64_t j) const;
    // Where the first place over (i, j) is kept (-1 while there is none).
    int& ColumnSlot(std::int64_t i, std::int64_t j);

    // The first grid place by (i, j); the others over the same grid point
    // follow it, in the order they were found. Grid points over the hull are
    // kept in a plain array (dense_, from dense_i0_, dense_j0_ on), the rest
    // (places given from outside) by key.
    std::vector<int> dense_;
    std::int64_t dense_i0_ = 0, dense_j0_ = 0, dense_width_ = 0, dense_height_ = 0;
    std::unordered_map<std::uint64_t, int> columns_;
    std::vector<int> off_grid_;
    std::vector<char> surveyed_, reached_;
};
