/*
 * Turns a set of convex brush solids into a binary space partition whose leaves are empty or
 * solid, and joins neighbouring leaves by portals through which open space can be flooded. Build
 * numbers all planes first, then splits solids and region together from the top down, large front
 * halves on threads of their own. Place joins the separate trees into one, and only then are
 * portals made and handed down to the leaves. Flood marks what its seeds reach, and PathToSeed and
 * ReachedPortals read those marks, so they need a Flood since the last Build.
 */
#include "checks/brush_bsp.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <system_error>

#include "foundation/parallel_for.h"

namespace {

// Two planes count as one when each part of their normals differs by less than this and their
// distances by less than DIST_EPSILON.
constexpr double NORMAL_EPSILON = 1e-5;
constexpr double DIST_EPSILON = 0.01;
// A solid reaching less than this past a plane lies wholly on its other
// side, and no region is split so as to leave less than this on one side.
constexpr double ON_EPSILON = 0.1;
// Portals are cut with a finer tolerance, so that thin openings survive.
constexpr double SPLIT_EPSILON = 0.001;
// Weight of a cut solid against an unbalanced split.
constexpr long SPLIT_COST = 5;
// Weight of each face a split lies on: planes many faces share go first, so
// that cracks between the faces' brushes are cut off early.
constexpr long FACING_WEIGHT = 5;
// Non-axial planes tried at one node.
constexpr std::size_t MAX_SLANTED_CANDIDATES = 16;
// A subtree of fewer fragments is not worth a thread of its own.
constexpr std::size_t MIN_JOB_FRAGMENTS = 64;
// The plane of a node whose subtree a job builds.
constexpr int JOB_MARK = -2;

double Component(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The six planes of a box, pointing out.
std::vector<BrushSolid::Plane> BoxPlanes(const Vec3& l, const Vec3& h) {
    // A point lies inside where normal times point is at most the distance, so the low faces take
    // negated bounds: a low x of -16 gives normal (-1, 0, 0) and distance 16.
    return {{{-1, 0, 0}, -l.x}, {{0, -1, 0}, -l.y}, {{0, 0, -1}, -l.z},
            {{1, 0, 0}, h.x},   {{0, 1, 0}, h.y},   {{0, 0, 1}, h.z}};
}

}  // namespace

// Planes are stored in pairs, the even number first and its opposite right after. So plane ^ 1 is
// the same plane seen from behind, and plane & ~1 or plane | 1 names the pair whichever way a face
// looks. The rest of the tree relies on this numbering.
int BrushBsp::FindPlane(Vec3 n, double d) {
    int axis = -1;
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(std::fabs(Component(n, a)) - 1) < NORMAL_EPSILON) {
            const double sign = Component(n, a) > 0 ? 1 : -1;
            n = {a == 0 ? sign : 0.0, a == 1 ? sign : 0.0, a == 2 ? sign : 0.0};
            axis = a;
        }
    }
    // Distances close to a whole number are rounded to it, so that faces of neighbouring brushes
    // with small rounding errors share one plane: 63.995 becomes 64.
    if (std::fabs(d - std::round(d)) < DIST_EPSILON) d = std::round(d);
    // The pair's first plane faces the positive side of its largest component.
    int major = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(Component(n, a)) > std::fabs(Component(n, major))) major = a;
    const bool flipped = Component(n, major) < 0;
    // Normal (0, 0, -1) at distance -64 is looked up as (0, 0, 1) at 64, and the odd number of
    // that pair is returned.
    if (flipped) {
        n = n * -1;
        d = -d;
    }
    // Buckets are keyed by the rounded distance, and the neighbours on both sides are searched
    // too. Distances 10.495 and 10.502 match within the tolerance but round to 10 and 11.
    const long long key = std::llround(d);
    for (long long k = key - 1; k <= key + 1; ++k) {
        auto it = plane_buckets_.find(k);
        if (it == plane_buckets_.end()) continue;
        for (int index : it->second) {
            const Plane& p = planes_[index];
            if (std::fabs(p.distance - d) < DIST_EPSILON &&
                std::fabs(p.normal.x - n.x) < NORMAL_EPSILON &&
                std::fabs(p.normal.y - n.y) < NORMAL_EPSILON &&
                std::fabs(p.normal.z - n.z) < NORMAL_EPSILON)
                return index + (flipped ? 1 : 0);
        }
    }
    const int index = static_cast<int>(planes_.size());
    planes_.push_back({n, d, axis});
    planes_.push_back({n * -1, -d, axis});
    plane_buckets_[key].push_back(index);
    return index + (flipped ? 1 : 0);
}

// The first point found starts the box. A fragment without points keeps the box it had.
void BrushBsp::Bounds(Fragment& f) const {
    bool any = false;
    for (const Side& s : f.sides)
        for (const Vec3& v : s.winding.points) {
            if (!any) f.low = f.high = v;
            any = true;
            f.low = {std::min(f.low.x, v.x), std::min(f.low.y, v.y), std::min(f.low.z, v.z)};
            f.high = {std::max(f.high.x, v.x), std::max(f.high.y, v.y), std::max(f.high.z, v.z)};
        }
}

void BrushBsp::Build(const std::vector<const BrushSolid*>& solids, unsigned threads) {
    planes_.clear();
    plane_buckets_.clear();
    nodes_.clear();
    portals_.clear();
    leaves_ = 0;
    std::vector<Fragment> fragments;
    bool any = false;
    for (std::size_t i = 0; i < solids.size(); ++i) {
        // A null entry is skipped but still uses up its number, so a node's brush is an index into
        // the caller's list.
        if (!solids[i]) continue;
        Fragment f;
        f.brush = static_cast<int>(i);
        for (std::size_t k = 0; k < solids[i]->planes.size(); ++k) {
            if (solids[i]->faces[k].size() < 3) continue;
            const BrushSolid::Plane& p = solids[i]->planes[k];
            f.sides.push_back(
                {FindPlane(p.normal, p.distance), Winding(solids[i]->faces[k]), false});
        }
        // Four faces are the fewest that can close a solid; anything less is dropped and does not
        // widen the region.
        if (f.sides.size() < 4) continue;
        Bounds(f);
        if (!any) low_ = f.low, high_ = f.high;
        any = true;
        low_ = {std::min(low_.x, f.low.x), std::min(low_.y, f.low.y), std::min(low_.z, f.low.z)};
        high_ = {std::max(high_.x, f.high.x), std::max(high_.y, f.high.y),
                 std::max(high_.z, f.high.z)};
        fragments.push_back(std::move(f));
    }
    if (!any) low_ = high_ = Vec3{};
    const Vec3 margin{MARGIN, MARGIN, MARGIN};
    // The margin leaves empty space around all the solids, so the region's faces never lie on a
    // brush.
    low_ = low_ - margin;
    high_ = high_ + margin;
    // A plane's polygon starts as a square reaching past the region on every side.
    huge_ = 1024;
    for (int axis = 0; axis < 3; ++axis)
        huge_ = std::max({huge_, 2 * std::fabs(Component(low_, axis)) + 1024,
                          2 * std::fabs(Component(high_, axis)) + 1024});

    // Node 0 stands for everything outside the region. The tree is placed after it, so the head
    // node becomes number 1.
    outside_ = 0;
    nodes_.push_back(Node());
    std::vector<Fragment> volume(1);
    for (const BrushSolid::Plane& p : BoxPlanes(low_, high_)) {
        Winding w = Winding::ForPlane(p.normal, p.distance, huge_);
        // Each face's square is trimmed by the two axes it spans: first the part below the high
        // bound is kept, then of that the part above the low bound. The face's own axis is
        // skipped.
        for (int axis = 0; axis < 3; ++axis) {
            const Vec3 m{axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
            if (std::fabs(p.normal.Dot(m)) > 0.5) continue;
            Winding f, b;
            w.Split(m, Component(high_, axis), 0, f, b);
            b.Split(m, Component(low_, axis), 0, w, f);
        }
        volume.front().sides.push_back({FindPlane(p.normal, p.distance), std::move(w), true});
    }
    Bounds(volume.front());
    Subtree top;
    Jobs jobs;
    // The calling thread builds too and is not counted as spare: 4 threads leave 3 for jobs, while
    // 0 or 1 leave none.
    jobs.spare = static_cast<int>(std::max(threads, 1u)) - 1;
    std::exception_ptr failed;
    try {
        BuildNode(fragments, volume, -1, top, jobs);
    } catch (...) {
        failed = std::current_exception();
    }
    // Every job, also those the jobs started, before their nodes are placed
    // (or the first failure is passed on).
    for (std::size_t j = 0;; ++j) {
        std::future<void>* done = nullptr;
        {
            std::lock_guard<std::mutex> lock(jobs.mutex);
            if (j == jobs.list.size()) break;
            done = &jobs.list[j].done;
        }
        try {
            done->get();
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    }
    if (failed) std::rethrow_exception(failed);
    leaves_ = 0;
    // Each tree counted its own leaves, and Place adds them up.
    head_ = Place(top, 0, -1, jobs.list);

    // The region's six faces join the head node to the outside.
    for (int axis = 0; axis < 3; ++axis) {
        for (int top = 0; top < 2; ++top) {
            const Vec3 n{axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
            const double d = Component(top ? high_ : low_, axis);
            const int plane = FindPlane(n, d);
            Winding w = Winding::ForPlane(n, d, huge_);
            for (int other = 0; other < 3; ++other) {
                if (other == axis) continue;
                const Vec3 m{other == 0 ? 1.0 : 0.0, other == 1 ? 1.0 : 0.0,
                             other == 2 ? 1.0 : 0.0};
                Winding f, b;
                w.Split(m, Component(high_, other), 0, f, b);
                b.Split(m, Component(low_, other), 0, w, f);
            }
            // The first node of a portal lies on the side its plane's normal points to. The
            // normals here point up the axis, so beyond a high face comes the outside, and beyond
            // a low face the head node.
            if (top)
                AddPortal(plane, std::move(w), outside_, head_);
            else
                AddPortal(plane, std::move(w), head_, outside_);
        }
    }
    // A node's plane cut to its region depends on its ancestors alone: all
    // are cut first, over the threads, and taken as the portals are made.
    PortalScratch scratch;
    scratch.cuts.resize(nodes_.size());
    // Each call writes one entry of its own and otherwise reads nodes and planes, which no longer
    // change, so the cuts need no lock.
    const auto cut = [&](std::size_t node) {
        if (nodes_[node].plane >= 0) scratch.cuts[node] = RegionCut(static_cast<int>(node));
    };
    if (threads > 1)
        ParallelFor(nodes_.size(), cut, threads);
    else
        for (std::size_t node = 0; node < nodes_.size(); ++node) cut(node);
    // Most nodes end with about two portals.
    portals_.reserve(portals_.size() + 2 * nodes_.size());
    MakePortals(head_, scratch);
}

// Returns 1 for a fragment in front of the plane, -1 for one behind it and 0 for one that must be
// cut. Faces look outward, so a fragment with a face on the plane lies behind it, and one with a
// face on the opposite plane lies in front. This test by number comes first because it is exact
// where the distances below have a tolerance.
int BrushBsp::Classify(const Fragment& f, int plane) const {
    const Plane& p = planes_[plane];
    for (const Side& s : f.sides) {
        if (s.plane == plane) return -1;
        if (s.plane == (plane ^ 1)) return 1;
    }
    if (p.axis >= 0) {
        const double sign = Component(p.normal, p.axis);
        const double lo = Component(f.low, p.axis) * sign, hi = Component(f.high, p.axis) * sign;
        const double a = std::min(lo, hi), b = std::max(lo, hi);
        // With the plane x = 64, a fragment from 0 to 64.05 counts as behind, and one from 0 to 65
        // is cut.
        if (b <= p.distance + ON_EPSILON) return -1;
        if (a >= p.distance - ON_EPSILON) return 1;
        return 0;
    }
    bool front = false, back = false;
    for (const Side& s : f.sides)
        for (const Vec3& v : s.winding.points) {
            const double d = p.normal.Dot(v) - p.distance;
            front = front || d > ON_EPSILON;
            back = back || d < -ON_EPSILON;
        }
    return front && back ? 0 : front ? 1 : -1;
}

// Picks the plane of the lowest cost among faces not yet on a node, and returns the even number of
// its pair, or -1 when no such face is left. Axial planes are weighed first, and slanted ones only
// when no axial face remains.
int BrushBsp::ChooseSplit(const std::vector<Fragment>& fragments, SplitScratch& scratch) const {
    const long n = static_cast<long>(fragments.size());
    int best = -1;
    long best_cost = 0;
    std::vector<int>& candidates = scratch.candidates;
    std::vector<double>& lows = scratch.lows;
    std::vector<double>& highs = scratch.highs;
    // The faces lying on each plane, counted where the plane's number is
    // (and cleared again as the plane is weighed).
    std::vector<long>& facing = scratch.facing;
    // The counts must all be zero between calls, because a count of zero is what tells a new
    // candidate from one already listed. The scratch belongs to one subtree, so jobs do not share
    // it.
    if (facing.size() < planes_.size()) facing.resize(planes_.size(), 0);
    for (int axis = 0; axis < 3; ++axis) {
        candidates.clear();
        try {
            for (const Fragment& f : fragments)
                for (const Side& s : f.sides)
                    if (!s.on_node && planes_[s.plane].axis == axis && facing[s.plane & ~1]++ == 0)
                        candidates.push_back(s.plane & ~1);
        } catch (...) {
            std::fill(facing.begin(), facing.end(), 0);
            throw;
        }
        if (candidates.empty()) continue;
        lows.clear();
        highs.clear();
        for (const Fragment& f : fragments) {
            lows.push_back(Component(f.low, axis));
            highs.push_back(Component(f.high, axis));
        }
        // With the bounds sorted, each candidate is weighed by two binary searches instead of a
        // pass over all fragments.
        std::sort(lows.begin(), lows.end());
        std::sort(highs.begin(), highs.end());
        // The cheapest plane along the axis, the lowest of equals (the
        // planes of one axis all lie at different distances).
        int axis_best = -1;
        long axis_cost = 0;
        for (const int c : candidates) {
            const long faces = facing[c];
            facing[c] = 0;
            const double at = planes_[c].distance;
            const long back =
                std::upper_bound(highs.begin(), highs.end(), at + ON_EPSILON) - highs.begin();
            const long front =
                lows.end() - std::lower_bound(lows.begin(), lows.end(), at - ON_EPSILON);
            // A fragment within 0.1 of the plane on both sides is counted as front and as back,
            // which could make the difference negative.
            const long split = std::max(0L, n - front - back);
            // Of 10 fragments, 4 in front, 4 behind and 2 cut, with 3 faces on the plane, the cost
            // is 2 * 5 + 0 - 3 * 5 = -5.
            const long cost = split * SPLIT_COST + std::labs(front - back) - faces * FACING_WEIGHT;
            if (axis_best < 0 || cost < axis_cost ||
                (cost == axis_cost && at < planes_[axis_best].distance))
                axis_best = c, axis_cost = cost;
        }
        // Equal costs keep the earlier axis, so the choice depends on the fragments alone and not
        // on timing.
        if (best < 0 || axis_cost < best_cost) best = axis_best, best_cost = axis_cost;
    }
    if (best >= 0) return best;
    // Only slanted faces are left: try a few of them in full.
    candidates.clear();
    for (const Fragment& f : fragments)
        for (const Side& s : f.sides)
            if (!s.on_node && candidates.size() < MAX_SLANTED_CANDIDATES &&
                std::find(candidates.begin(), candidates.end(), s.plane & ~1) == candidates.end())
                candidates.push_back(s.plane & ~1);
    for (int c : candidates) {
        long front = 0, back = 0, split = 0;
        for (const Fragment& f : fragments) {
            const int side = Classify(f, c);
            (side > 0 ? front : side < 0 ? back : split) += 1;
        }
        const long cost = split * SPLIT_COST + std::labs(front - back);
        if (best < 0 || cost < best_cost) best = c, best_cost = cost;
    }
    return best;
}

// Cuts a fragment in two and closes both halves with the polygon of the cut. The fragment is used
// up: its polygons are moved into the pieces.
void BrushBsp::SplitFragment(Fragment& f, int plane, std::vector<Fragment>& front,
                             std::vector<Fragment>& back) const {
    const Plane& p = planes_[plane];
    // The polygon where the plane cuts the fragment.
    Winding mid = Winding::ForPlane(p.normal, p.distance, huge_);
    Winding ahead, behind;  // reused from side to side
    for (const Side& s : f.sides) {
        const Plane& sp = planes_[s.plane];
        // What is left behind every face of the fragment is the cut's cross-section.
        mid.Keep(sp.normal, sp.distance, 0, false, ahead, behind);
        if (mid.Empty()) break;
    }
    if (mid.Empty()) {
        // The plane only grazes the fragment: it lies wholly on the side
        // where its points reach farther.
        double most = 0, least = 0;
        for (const Side& s : f.sides)
            for (const Vec3& v : s.winding.points) {
                const double d = p.normal.Dot(v) - p.distance;
                most = std::max(most, d);
                least = std::min(least, d);
            }
        (most > -least ? front : back).push_back(std::move(f));
        return;
    }
    Fragment pieces[2];
    for (Fragment& piece : pieces) piece.sides.reserve(f.sides.size() + 1);
    for (Side& s : f.sides) {
        // A side wholly on one side of the plane goes there as it is.
        const int where = s.winding.SideOf(p.normal, p.distance, SPLIT_EPSILON);
        if (where != 0) {
            if (!s.winding.Empty())
                pieces[where > 0 ? 0 : 1].sides.push_back(
                    {s.plane, std::move(s.winding), s.on_node});
            continue;
        }
        Winding fw, bw;
        s.winding.Split(p.normal, p.distance, SPLIT_EPSILON, fw, bw);
        if (!fw.Empty()) pieces[0].sides.push_back({s.plane, std::move(fw), s.on_node});
        if (!bw.Empty()) pieces[1].sides.push_back({s.plane, std::move(bw), s.on_node});
    }
    // The closing faces look out of their halves. Cutting a brush from x = 0 to 128 at 64 closes
    // the front half with a face looking down the axis, the opposite plane, and the back half with
    // the plane itself. Both are marked as on a node, so they are not chosen again.
    pieces[0].sides.push_back({plane ^ 1, mid, true});
    pieces[1].sides.push_back({plane, std::move(mid), true});
    for (int i = 0; i < 2; ++i) {
        // A half with too few faces to close is dropped, so a cut can yield one piece or none.
        if (pieces[i].sides.size() < 4) continue;
        pieces[i].brush = f.brush;
        Bounds(pieces[i]);
        (i == 0 ? front : back).push_back(std::move(pieces[i]));
    }
}

// Both extremes start at zero, so a plane that misses the region altogether is thin as well. A
// region whose shape was lost in an earlier cut cannot be measured and does not stop a split.
bool BrushBsp::Thin(const std::vector<Fragment>& volume, int plane) const {
    if (volume.empty()) return false;
    const Plane& p = planes_[plane];
    double most = 0, least = 0;
    for (const Side& s : volume.front().sides)
        for (const Vec3& v : s.winding.points) {
            const double d = p.normal.Dot(v) - p.distance;
            most = std::max(most, d);
            least = std::min(least, d);
        }
    return most < ON_EPSILON || least > -ON_EPSILON;
}

// Appends the subtree of one region to the output and returns its top node's number. Nodes are
// reached by number throughout, because the recursion grows the vector and would leave references
// dangling. Fragments and volume are emptied on the way down, so a deep tree does not hold the
// pieces of all its ancestors.
int BrushBsp::BuildNode(std::vector<Fragment>& fragments, std::vector<Fragment>& volume,
                        int parent, Subtree& out, Jobs& jobs) const {
    const int index = static_cast<int>(out.nodes.size());
    out.nodes.push_back(Node());
    out.nodes[index].parent = parent;
    // A fragment whose faces all lie on planes already split by fills its region, which makes the
    // leaf solid. The first such fragment names the brush where several overlap.
    auto filled = [&] {
        for (const Fragment& f : fragments) {
            if (std::all_of(f.sides.begin(), f.sides.end(),
                            [](const Side& s) { return s.on_node; })) {
                out.nodes[index].solid = true;
                out.nodes[index].brush = f.brush;
                return true;
            }
        }
        return false;
    };
    int plane = filled() || fragments.empty() ? -1 : ChooseSplit(fragments, out.scratch);
    // A plane that would leave less than ON_EPSILON of the region on one side
    // is never split by; its faces count as cut, so that a region left with
    // a piece of a solid in it is solid.
    while (plane >= 0 && Thin(volume, plane)) {
        for (Fragment& f : fragments)
            for (Side& s : f.sides)
                if ((s.plane | 1) == (plane | 1)) s.on_node = true;
        // Each round marks at least the face that proposed the plane, so the loop ends.
        plane = filled() ? -1 : ChooseSplit(fragments, out.scratch);
    }
    if (plane < 0) {
        ++out.leaves;
        std::vector<Fragment>().swap(fragments);
        return index;
    }
    std::vector<Fragment> front, back;
    front.reserve(fragments.size());
    back.reserve(fragments.size());
    for (Fragment& f : fragments) {
        const int side = Classify(f, plane);
        if (side == 0) {
            SplitFragment(f, plane, front, back);
            continue;
        }
        // A fragment that is cut has no face on this plane, or Classify would have put it on one
        // side; so only whole fragments need the mark.
        for (Side& s : f.sides)
            if ((s.plane | 1) == (plane | 1)) s.on_node = true;
        (side > 0 ? front : back).push_back(std::move(f));
    }
    std::vector<Fragment>().swap(fragments);
    std::vector<Fragment> front_volume, back_volume;
    if (!volume.empty()) SplitFragment(volume.front(), plane, front_volume, back_volume);
    std::vector<Fragment>().swap(volume);
    out.nodes[index].plane = plane;
    // The front child is the next node appended, whether built here or left as a job's mark, so
    // its number is known beforehand.
    const int f = static_cast<int>(out.nodes.size());
    if (!BuildApart(front, front_volume, index, out, jobs))
        BuildNode(front, front_volume, index, out, jobs);
    out.nodes[index].children[0] = f;
    const int b = BuildNode(back, back_volume, index, out, jobs);
    out.nodes[index].children[1] = b;
    return index;
}

// Hands a subtree to a thread of its own. On false nothing was touched and the caller must build
// it; on true the child's node has been appended.
bool BrushBsp::BuildApart(std::vector<Fragment>& fragments, std::vector<Fragment>& volume,
                          int parent, Subtree& out, Jobs& jobs) const {
    if (fragments.size() < MIN_JOB_FRAGMENTS) return false;
    // A failed exchange reloads the count and tests it again, so two threads seeing the last spare
    // cannot both take it.
    int spare = jobs.spare.load();
    do {
        if (spare <= 0) return false;
    } while (!jobs.spare.compare_exchange_weak(spare, spare - 1));
    Job* job;
    int number;
    {
        std::lock_guard<std::mutex> lock(jobs.mutex);
        number = static_cast<int>(jobs.list.size());
        // A deque keeps its elements in place as others are added, so this pointer holds while
        // other jobs join the list.
        job = &jobs.list.emplace_back();
    }
    job->fragments.swap(fragments);
    job->volume.swap(volume);
    try {
        job->done = std::async(std::launch::async, [this, job, &jobs] {
            struct Release {
                Jobs& jobs;
                // The thread is given back even when the build throws; the exception itself
                // travels through the future.
                ~Release() { ++jobs.spare; }
            } release{jobs};
            BuildNode(job->fragments, job->volume, -1, job->tree, jobs);
        });
    } catch (const std::system_error&) {  // no thread to be had: built here
        // The job is already in the list and will be waited for, so it gets a future that is ready
        // at once. Its subtree goes straight into the output and needs no mark.
        std::promise<void> none;
        job->done = none.get_future();
        none.set_value();
        ++jobs.spare;
        BuildNode(job->fragments, job->volume, parent, out, jobs);
        return true;
    }
    Node mark;
    mark.parent = parent;
    mark.plane = JOB_MARK;
    // In a mark this field holds the job's number, not a brush; Place follows it to the job's
    // tree.
    mark.brush = number;
    out.nodes.push_back(mark);
    return true;
}

// Copies node, front and back in that order, as a build on one thread would have appended them.
// Node numbers therefore do not depend on how many jobs ran.
int BrushBsp::Place(const Subtree& from, int local, int parent, const std::deque<Job>& jobs) {
    if (local == 0) leaves_ += from.leaves;
    const Node& n = from.nodes[local];
    if (n.plane == JOB_MARK) return Place(jobs[n.brush].tree, 0, parent, jobs);
    const int index = static_cast<int>(nodes_.size());
    nodes_.push_back(n);
    nodes_[index].parent = parent;
    if (n.plane >= 0) {
        const int f = Place(from, n.children[0], index, jobs);
        nodes_[index].children[0] = f;
        const int b = Place(from, n.children[1], index, jobs);
        nodes_[index].children[1] = b;
    }
    return index;
}

// A portal hangs in two doubly linked lists, one for each node it joins, with links held per side.
// A neighbour in the list may hang on this node by its other side, so its side is looked up each
// time.
void BrushBsp::Attach(int portal, int side, int node) {
    Portal& p = portals_[portal];
    p.nodes[side] = node;
    p.prev[side] = -1;
    p.next[side] = nodes_[node].first_portal;
    if (p.next[side] >= 0) {
        Portal& n = portals_[p.next[side]];
        n.prev[n.nodes[0] == node ? 0 : 1] = portal;
    }
    nodes_[node].first_portal = portal;
}

void BrushBsp::Detach(int portal, int side) {
    Portal& p = portals_[portal];
    const int node = p.nodes[side];
    auto slot = [&](int other) -> int {  // the side by which portal `other` hangs on node
        return portals_[other].nodes[0] == node ? 0 : 1;
    };
    if (p.prev[side] >= 0)
        portals_[p.prev[side]].next[slot(p.prev[side])] = p.next[side];
    else
        nodes_[node].first_portal = p.next[side];
    if (p.next[side] >= 0) portals_[p.next[side]].prev[slot(p.next[side])] = p.prev[side];
    p.next[side] = p.prev[side] = -1;
}

void BrushBsp::AddPortal(int plane, Winding winding, int front, int back) {
    const int index = static_cast<int>(portals_.size());
    portals_.push_back({plane, std::move(winding), {front, back}});
    Attach(index, 0, front);
    Attach(index, 1, back);
}

// Climbs to the root and keeps, at each ancestor, the half in which this node lies, then trims to
// the region's box. The result may be empty.
Winding BrushBsp::RegionCut(int node) const {
    const Node& n = nodes_[node];
    const Plane& p = planes_[n.plane];
    Winding w = Winding::ForPlane(p.normal, p.distance, huge_);
    Winding ahead, behind;  // reused from cut to cut
    for (int child = node, up = n.parent; up >= 0 && !w.Empty();
         child = up, up = nodes_[up].parent) {
        const Plane& a = planes_[nodes_[up].plane];
        w.Keep(a.normal, a.distance, 0, nodes_[up].children[0] == child, ahead, behind);
    }
    for (int axis = 0; axis < 3 && !w.Empty(); ++axis) {
        const Vec3 m{axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0};
        w.Keep(m, Component(high_, axis), 0, false, ahead, behind);
        w.Keep(m, Component(low_, axis), 0, true, ahead, behind);
    }
    return w;
}

// Works from the top down: a node must hold all portals on its boundary before they are shared out
// between its children.
void BrushBsp::MakePortals(int node, PortalScratch& scratch) {
    const Node& n = nodes_[node];
    if (n.plane < 0) return;
    const int plane = n.plane;
    const int children[2] = {n.children[0], n.children[1]};
    const Plane& p = planes_[plane];
    if (Winding& w = scratch.cuts[node]; !w.Empty()) {
        const bool tiny = w.IsTiny();
        AddPortal(plane, std::move(w), children[0], children[1]);
        portals_.back().tiny = tiny;
    }

    // Every portal of the node passes to the child (or both) on its side.
    // The pieces of a cut are made in the scratch polygons, whose room is
    // traded for the room of the polygon they replace.
    Winding& f = scratch.front;
    Winding& b = scratch.back;
    for (int at = nodes_[node].first_portal; at >= 0;) {
        const int side = portals_[at].nodes[0] == node ? 0 : 1;
        // The next portal is read first, because Detach clears the links.
        const int next = portals_[at].next[side];
        const int other = portals_[at].nodes[side ^ 1];
        Detach(at, side);
        Detach(at, side ^ 1);
        // A portal wholly on one side of the plane passes on as it is.
        Winding& whole = portals_[at].winding;
        const int where = whole.SideOf(p.normal, p.distance, SPLIT_EPSILON);
        if (where == 0) whole.Split(p.normal, p.distance, SPLIT_EPSILON, f, b);
        const bool keep_front = where == 0 ? !f.Empty() : where > 0 && !whole.Empty();
        const bool keep_back = where == 0 ? !b.Empty() : where < 0 && !whole.Empty();
        // Both answers are taken before any polygon is swapped away. A piece of a tiny portal
        // stays tiny.
        const bool was_tiny = portals_[at].tiny;
        const bool front_tiny = was_tiny || (keep_front && (where == 0 ? f : whole).IsTiny());
        const bool back_tiny = was_tiny || (keep_back && (where == 0 ? b : whole).IsTiny());
        const int pplane = portals_[at].plane;
        if (keep_front) {
            portals_[at].tiny = front_tiny;
            if (where == 0) whole.points.swap(f.points);
            // The child takes the side its parent had, so the portal's first node stays in front
            // of its plane.
            Attach(at, side, children[0]);
            Attach(at, side ^ 1, other);
        }
        if (keep_back) {
            if (keep_front) {
                // The front piece reuses the portal and the back piece becomes a new one. Adding
                // it may move all portals, so they are reached by number from here on.
                const int copy = static_cast<int>(portals_.size());
                portals_.push_back({pplane, b, {0, 0}});
                portals_[copy].tiny = back_tiny;
                Attach(copy, side, children[1]);
                Attach(copy, side ^ 1, other);
            } else {
                portals_[at].tiny = back_tiny;
                if (where == 0) portals_[at].winding.points.swap(b.points);
                Attach(at, side, children[1]);
                Attach(at, side ^ 1, other);
            }
        }
        if (!keep_front && !keep_back) portals_[at].winding.points.clear();
        at = next;
    }
    nodes_[node].first_portal = -1;
    MakePortals(children[0], scratch);
    MakePortals(children[1], scratch);
}

// A point exactly on a plane goes to the front. A point outside the region also ends in some leaf,
// not in the outside node.
int BrushBsp::LeafOf(const Vec3& point) const {
    int node = head_;
    while (nodes_[node].plane >= 0) {
        const Plane& p = planes_[nodes_[node].plane];
        node = nodes_[node].children[p.normal.Dot(point) - p.distance >= 0 ? 0 : 1];
    }
    return node;
}

// Spreads breadth first, so the portal noted for each node leads back to a seed through the fewest
// portals. Solid or repeated seeds are skipped, and solid nodes are never entered. Without
// through_slivers, tiny portals stay closed.
void BrushBsp::Flood(const std::vector<int>& seeds, bool through_slivers) {
    for (Node& n : nodes_) n.reached = false, n.came_through = -1;
    std::deque<int> queue;
    for (int s : seeds) {
        if (nodes_[s].solid || nodes_[s].reached) continue;
        nodes_[s].reached = true;
        queue.push_back(s);
    }
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        for (int at = nodes_[node].first_portal; at >= 0;) {
            const Portal& p = portals_[at];
            const int side = p.nodes[0] == node ? 0 : 1;
            const int other = p.nodes[side ^ 1];
            if (!nodes_[other].solid && !nodes_[other].reached && (through_slivers || !p.tiny)) {
                nodes_[other].reached = true;
                nodes_[other].came_through = at;
                queue.push_back(other);
            }
            at = p.next[side];
        }
    }
}

// Gives the portal centres from the leaf back to its seed. The path is empty for a seed and for a
// leaf not reached. The sliver reported is the one nearest the leaf along the path; without one
// the caller's value is left as it was.
std::vector<Vec3> BrushBsp::PathToSeed(int leaf, Vec3* first_sliver) const {
    std::vector<Vec3> path;
    bool sliver = false;
    for (int node = leaf; node >= 0 && nodes_[node].came_through >= 0;) {
        const Portal& p = portals_[nodes_[node].came_through];
        path.push_back(p.winding.Centre());
        if (p.tiny && !sliver && first_sliver) *first_sliver = path.back();
        sliver = sliver || p.tiny;
        node = p.nodes[0] == node ? p.nodes[1] : p.nodes[0];
    }
    return path;
}

std::vector<BrushBsp::PortalView> BrushBsp::ReachedPortals() const {
    std::vector<PortalView> out;
    for (const Portal& p : portals_) {
        // Portals cut away entirely keep their place in the list with no points, and are passed
        // over here.
        if (p.winding.Empty() || p.tiny || p.nodes[0] == p.nodes[1]) continue;
        // One reached side is enough, so faces between open space and solid are included.
        if (!nodes_[p.nodes[0]].reached && !nodes_[p.nodes[1]].reached) continue;
        const Plane& plane = planes_[p.plane];
        // The view points at the portal's own polygon and is valid until the next Build.
        out.push_back({&p.winding, plane.normal, plane.distance, {p.nodes[0], p.nodes[1]}});
    }
    return out;
}
