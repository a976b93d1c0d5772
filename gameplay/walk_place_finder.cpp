#include "gameplay/walk_place_finder.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <tuple>

void WalkPlaceFinder::Prepare(const MapGeometry& prefab, const PrefabModule& module,
                              const GridPos& quantum) {
    floor_.Prepare(prefab, module, quantum);
    walk_ = WalkChecker();
    built_ = walk_.Build(prefab);
    doorways_.clear();
    const Vec3 q{static_cast<double>(quantum.x), static_cast<double>(quantum.y),
                 static_cast<double>(quantum.z)};
    for (const Cell& c : module.cells) {
        const Vec3 low{c.pos.x * q.x, c.pos.y * q.y, c.pos.z * q.z};
        const std::uint16_t outward = FloorPlaceFinder::OutwardOpenings(module, c);
        for (std::uint16_t opening : OPENING_ORDER)
            if (outward & opening) doorways_.push_back({low, low + q, opening});
    }
}

bool WalkPlaceFinder::HullFits(const Vec3& origin) const {
    return floor_.HullFits(origin) && (built_.Failed() || !walk_.Hull().Blocked(origin));
}

std::vector<Vec3> WalkPlaceFinder::Places() {
    if (!built_) return floor_.Places();
    std::vector<int> region_of;
    std::vector<std::vector<Vec3>> regions = Regions(doorways_.size(), region_of);
    std::size_t best = 0;
    for (std::size_t r = 1; r < regions.size(); ++r)
        if (regions[r].size() > regions[best].size()) best = r;
    return regions.empty() ? std::vector<Vec3>() : regions[best];
}

std::vector<std::vector<Vec3>> WalkPlaceFinder::Regions(std::size_t doorways,
                                                        std::vector<int>& region_of) {
    if (!built_) return floor_.Regions(doorways, region_of);
    region_of.assign(doorways_.size(), -1);
    const double step = WalkChecker::SPACING;
    // Seeds: where a player stands astride each doorway's face.
    std::vector<std::vector<int>> seeds(doorways_.size());
    for (std::size_t d = 0; d < doorways_.size(); ++d) {
        const Face& f = doorways_[d];
        const bool along_y = f.opening == OPEN_POS_X || f.opening == OPEN_NEG_X;
        const double face = f.opening == OPEN_POS_X   ? f.high.x
                            : f.opening == OPEN_NEG_X ? f.low.x
                            : f.opening == OPEN_POS_Y ? f.high.y
                                                      : f.low.y;
        const double from = along_y ? f.low.y : f.low.x, to = along_y ? f.high.y : f.high.x;
        for (double t = std::ceil(from / step) * step; t <= to; t += step) {
            Vec3 standing;
            const double x = along_y ? face : t, y = along_y ? t : face;
            if (walk_.LowestStand(x, y, f.low.z, f.high.z - WalkHull::BOX_BELOW - WalkHull::BOX_ABOVE, standing))
                seeds[d].push_back(walk_.AddPlace(standing));
        }
    }
    // What each doorway's walk reaches. (Each walk finds every place reachable
    // from its seeds, so a place a later walk finds is one an earlier walk
    // does not reach.)
    std::vector<std::vector<char>> reach(doorways_.size());
    for (std::size_t d = 0; d < doorways_.size(); ++d)
        if (!seeds[d].empty()) reach[d] = walk_.Walk(seeds[d]);
    const auto reaches = [&](std::size_t a, std::size_t b) {
        return std::any_of(seeds[b].begin(), seeds[b].end(), [&](int place) {
            return static_cast<std::size_t>(place) < reach[a].size() && reach[a][place];
        });
    };
    // Doorways joined both ways form a region, in the order of their first
    // doorway; its places are those reached through each of its doorways.
    std::vector<std::vector<std::size_t>> members;
    for (std::size_t d = 0; d < doorways_.size(); ++d) {
        if (seeds[d].empty() || region_of[d] >= 0) continue;
        const int r = static_cast<int>(members.size());
        members.emplace_back();
        for (std::size_t e = d; e < doorways_.size(); ++e)
            if (!seeds[e].empty() && region_of[e] < 0 && (e == d || (reaches(d, e) && reaches(e, d)))) {
                region_of[e] = r;
                members.back().push_back(e);
            }
    }
    const std::size_t known = walk_.PlaceCount();
    // Places a fall finds may lie a fraction of a unit from those a walk found:
    // one spot, whole units apart.
    std::map<std::tuple<long, long, long>, std::vector<std::size_t>> spots;
    for (std::size_t i = 0; i < known; ++i) {
        const Vec3& p = walk_.PlacePosition(i);
        spots[{std::lround(p.x), std::lround(p.y), std::lround(p.z)}].push_back(i);
    }
    std::vector<std::vector<Vec3>> candidates(members.size());
    for (const auto& entry : spots) {
        const std::vector<std::size_t>& same = entry.second;  // (clang 14 captures no bindings)
        const std::size_t i = same.front();
        std::vector<std::size_t> from;  // the regions that reach the spot
        for (std::size_t r = 0; r < members.size(); ++r)
            if (std::all_of(members[r].begin(), members[r].end(), [&](std::size_t m) {
                    return std::any_of(same.begin(), same.end(), [&](std::size_t k) {
                        return k < reach[m].size() && reach[m][k];
                    });
                }))
                from.push_back(r);
        if (from.empty()) continue;
        // A place more than one region reaches (below a drop) goes to the
        // region the player walks back to from it, else to the first.
        std::size_t chosen = from.front();
        if (from.size() > 1) {
            const std::vector<char> back = walk_.Walk({static_cast<int>(i)});
            for (std::size_t r : from)
                if (std::any_of(members[r].begin(), members[r].end(), [&](std::size_t m) {
                        return std::any_of(seeds[m].begin(), seeds[m].end(), [&](int place) {
                            return static_cast<std::size_t>(place) < back.size() && back[place];
                        });
                    })) {
                    chosen = r;
                    break;
                }
        }
        // The walk stands a fraction of a unit above the floor; the game drops
        // every entity to the floor, and whole numbers read better.
        Vec3 p = walk_.PlacePosition(i);
        p.z = std::round(p.z);
        candidates[chosen].push_back(p);
    }
    // Places keep apart across regions too (a fall may land beside a place
    // the other region's walk found), so that no two entities share a spot.
    std::vector<std::vector<Vec3>> regions;
    std::vector<Vec3> taken;
    for (std::vector<Vec3>& c : candidates) {
        std::vector<Vec3> kept;
        for (const Vec3& p : Keep(std::move(c))) {
            const bool apart = std::all_of(taken.begin(), taken.end(), [&](const Vec3& t) {
                const Vec3 d = t - p;
                return d.Dot(d) >= PLACE_SPACING * PLACE_SPACING;
            });
            if (!apart) continue;
            kept.push_back(p);
            taken.push_back(p);
        }
        regions.push_back(std::move(kept));
    }
    region_of.resize(doorways, -1);
    return regions;
}

std::vector<Vec3> WalkPlaceFinder::Keep(std::vector<Vec3> all) const {
    std::vector<Vec3> candidates;
    for (const Vec3& p : all) {
        if (!floor_.HullFits(p)) continue;
        const bool near_doorway = std::any_of(doorways_.begin(), doorways_.end(), [&](const Face& f) {
            if (p.x < f.low.x || p.x >= f.high.x || p.y < f.low.y || p.y >= f.high.y || p.z < f.low.z ||
                p.z >= f.high.z)
                return false;
            const double c = DOORWAY_CLEARANCE;
            switch (f.opening) {
                case OPEN_POS_X: return p.x >= f.high.x - c;
                case OPEN_NEG_X: return p.x <= f.low.x + c;
                case OPEN_POS_Y: return p.y >= f.high.y - c;
                default: return p.y <= f.low.y + c;
            }
        });
        if (!near_doorway) candidates.push_back(p);
    }
    std::sort(candidates.begin(), candidates.end(), [](const Vec3& a, const Vec3& b) {
        return std::tie(a.z, a.y, a.x) < std::tie(b.z, b.y, b.x);
    });
    std::vector<Vec3> places;
    for (const Vec3& c : candidates) {
        const bool apart = std::all_of(places.begin(), places.end(), [&](const Vec3& p) {
            const Vec3 d = p - c;
            return d.Dot(d) >= PLACE_SPACING * PLACE_SPACING;
        });
        if (apart) places.push_back(c);
    }
    return places;
}
