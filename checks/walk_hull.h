#pragma once
// The space the player's origin may occupy: every blocking brush grown by the
// player's standing box (the Minkowski sum of the convex brush and the box),
// so that moving the box becomes moving a point. Each grown brush keeps the
// brush's own planes pushed out by the box's reach along their normals, the
// six axial planes of its bounds pushed out likewise, and the planes through
// an edge of the brush and an axis of the box that bound it (the edge
// bevels), so that the grown solid is the exact sum and not a looser hull.
//
// Traces clip the origin's segment against the grown brushes as the game
// does: a trace stops a small distance in front of the first plane it would
// cross, and a box that merely touches a brush is not inside it (a player
// stands that hair off a wall); but where two brushes leave a gap too
// narrow for the box to keep off both (one exactly the player's width), the
// gap is closed, as the engine, which counts contact as blocked, closes it.
//
// The grown brushes are kept in columns over x and y, so a short trace tests
// only the brushes near it. Which brushes block is the caller's choice. The
// brushes may be grown over a pool's threads; the hull is the same.
#include <cstdint>
#include <vector>

#include "checks/brush_solid.h"
#include "foundation/quake2_facts.h"
#include "foundation/work_pool.h"

struct WalkTrace {
    double fraction = 1;  // share of the segment travelled before the first hit
    Vec3 end;             // where the origin stops
    Vec3 normal;          // outward normal of the grown plane that stopped it
    bool start_solid = false;
};

class WalkHull {
   public:
    // The standing box around the origin.
    static constexpr double BOX_HALF_WIDTH = q2::PLAYER_HALF_WIDTH, BOX_BELOW = q2::PLAYER_BELOW,
                            BOX_ABOVE = q2::PLAYER_ABOVE;
    // A stopped trace stays this far in front of the plane it hit.
    static constexpr double STOP_DISTANCE = q2::CONTACT_DISTANCE;

    virtual ~WalkHull() = default;

    // Adds a brush that stops the player. Call Finish once all are in.
    void Add(const BrushSolid& brush);
    // Adds the brushes in their order, grown over the pool's threads.
    void Add(const std::vector<const BrushSolid*>& brushes, WorkPool& pool);
    void Finish();
    void Finish(WorkPool& pool);

    // Moves the origin from start toward end until a grown brush stops it.
    WalkTrace Trace(const Vec3& start, const Vec3& end) const;
    // Whether the box at this origin overlaps a brush (touching does not count).
    bool Blocked(const Vec3& origin) const;

    bool Empty() const { return hulls_.empty(); }
    // Bounds of all grown brushes; meaningful when not Empty.
    const Vec3& Low() const { return low_; }
    const Vec3& High() const { return high_; }
    std::size_t Count() const { return hulls_.size(); }

   private:
    struct Hull {
        std::vector<BrushSolid::Plane> planes;
        Vec3 low, high;
        int column_i = 0, column_j = 0;  // the first column it is kept in
        // Whether its planes may reach past low and high (a brush plane that
        // faces along an axis but lies off the brush stands in for the
        // bound's own plane), so that a trace must never skip it by bounds.
        bool loose = false;
    };
    // The brush grown by the box; false for a brush without faces.
    static bool Grow(const BrushSolid& brush, Hull& hull);
    void Keep(Hull&& hull);
    // How a trace's segment meets one hull.
    enum class Meet { MISS, START_INSIDE, HIT };
    static Meet Clip(const Hull& hull, const Vec3& start, const Vec3& end, double& enter,
                     const BrushSolid::Plane*& entered);
    // Trace for a segment straight down: the hulls of its column from the
    // top, stopping once the rest lie wholly below the nearest hit.
    WalkTrace TraceDown(const Vec3& start, const Vec3& end) const;

    // Sorts the grown brushes into columns.
    void Index();
    // Puts every hull into the columns it reaches, on the columns' grid.
    void Fill();
    // Closes the gaps between grown brushes too narrow for a box that keeps
    // off both sides (see the contact rule in walk_hull.cpp).
    void Pinch(WorkPool& pool);
    // The gaps hull h pinches with the hulls near it, in their order.
    void Bridges(std::size_t h, std::vector<Hull>& bridges) const;
    // The column index range a box of origins covers (here, for every trace
    // asks for it).
    void Columns(const Vec3& low, const Vec3& high, int& i0, int& j0, int& i1, int& j1) const {
        const double scale = 1.0 / column_size_;
        const auto index = [&](double v, double origin, int count) {
            const double c = (v - origin) * scale;
            return c <= 0 ? 0 : c >= count - 1 ? count - 1 : static_cast<int>(c);
        };
        i0 = index(low.x, low_.x, columns_x_);
        i1 = index(high.x, low_.x, columns_x_);
        j0 = index(low.y, low_.y, columns_y_);
        j1 = index(high.y, low_.y, columns_y_);
    }

    std::vector<Hull> hulls_;
    Vec3 low_{1e300, 1e300, 1e300}, high_{-1e300, -1e300, -1e300};
    double column_size_ = 64;
    int columns_x_ = 0, columns_y_ = 0;
    // The hulls kept in each column, one column after another: column c's
    // run from column_start_[c] to column_start_[c + 1] in column_hulls_, in
    // the hulls' order, and in column_by_top_ by their tops, highest (and
    // loose ones) first.
    std::vector<std::size_t> column_start_;
    std::vector<std::uint32_t> column_hulls_, column_by_top_;
    // A column's hulls, in one of those orders.
    struct Span {
        const std::uint32_t *first, *last;
        const std::uint32_t* begin() const { return first; }
        const std::uint32_t* end() const { return last; }
    };
    Span Column(const std::vector<std::uint32_t>& order, int i, int j) const {
        const std::size_t c = static_cast<std::size_t>(j) * columns_x_ + i;
        return {order.data() + column_start_[c], order.data() + column_start_[c + 1]};
    }
};
