/*
 * Makes a cleared module and turned copies of a drawn one, shifting every turned cell so that the
 * turned extent starts at the origin again.
 */
#include "foundation/prefab_module.h"

#include <algorithm>

void PrefabModule::Reset() {
    id = 0;
    map_name.clear();
    extent = {};
    cells.clear();
    turns = 1;
    mirrors = 0;
    orientation = {};
    drawn_id = 0;
}

PrefabModule PrefabModule::Turned(const Orientation& o) const {
    PrefabModule copy = *this;
    copy.orientation = o;
    // The present id becomes the drawn one and the base for TurnedId, so the call belongs on an
    // unturned module.
    copy.drawn_id = id;
    copy.id = TurnedId(id, o);
    // The extent's box lands on the same corner: each cell goes where its
    // own square lands, less where the box's lowest corner does.
    const auto lowest = [&o](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
        std::int64_t ax = x0, ay = y0, bx = x1, by = y1;
        o.Apply(ax, ay);
        o.Apply(bx, by);
        return std::pair{std::min(ax, bx), std::min(ay, by)};
    };
    // With an o that sends (x, y) to (-y, x), a 3 by 2 extent has its lowest corner at (-2, 0);
    // cell (0, 0) covers a square whose lowest corner is (-1, 0), and so ends at (1, 0).
    const auto [box_x, box_y] = lowest(0, 0, extent.x, extent.y);
    if (o.SwapsAxes()) std::swap(copy.extent.x, copy.extent.y);
    for (Cell& c : copy.cells) {
        const auto [x, y] = lowest(c.pos.x, c.pos.y, std::int64_t{c.pos.x} + 1,
                                   std::int64_t{c.pos.y} + 1);
        c.pos.x = static_cast<std::int32_t>(x - box_x);
        c.pos.y = static_cast<std::int32_t>(y - box_y);
        c.openings = o.Openings(c.openings);
    }
    return copy;
}

std::string PrefabModule::Name() const {
    std::string name = "module " + std::to_string(DrawnId());
    if (!orientation.IsIdentity()) name += " " + orientation.Text();
    return name;
}
