#pragma once
// Places where two convex solids meet only along a line: an edge of one lies
// on a face or an edge of the other, and neither face beside that edge lies
// flush against the other solid. Seen across the line, each solid fills an
// angle and the empty space around the line is split into two wedges, one
// on each side. When such a contact is all that closes a room and one of the
// wedges is narrow, the compiler's rounding may open it: it computes in
// single precision and its result moves with a shift of one unit.
#include <cstddef>
#include <vector>

#include "checks/brush_solid.h"
#include "foundation/work_pool.h"

struct EdgeContact {
    std::size_t solids[2] = {0, 0};  // indices into the list searched
    Vec3 point;                      // the middle of the contact
    double wedge_degrees = 0;        // the narrower of the two wedges
    Vec3 inside[2];                  // a point in each wedge, off the line
};

class EdgeSeal {
   public:
    // Wedges narrower than this are reported.
    static constexpr double NARROW_DEGREES = 25;
    // A contact shorter than this is no seal worth naming.
    static constexpr double MIN_LENGTH = 0.2;

    virtual ~EdgeSeal() = default;

    // The edge contacts between the solids (null entries skipped) with a
    // wedge narrower than NARROW_DEGREES.
    static std::vector<EdgeContact> Find(const std::vector<const BrushSolid*>& solids);
    // The same, the solids shared out over the pool's threads; the contacts
    // come in the same order.
    static std::vector<EdgeContact> Find(const std::vector<const BrushSolid*>& solids,
                                         WorkPool& pool);

   private:
    // The contact of the edge p-q of solid a with solid b; false when there
    // is none or it is not narrow.
    static bool Contact(const BrushSolid& a, const Vec3& p, const Vec3& q, const BrushSolid& b,
                        EdgeContact& out);
};
