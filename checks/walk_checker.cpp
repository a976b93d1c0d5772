/*
 * Works out where the player's box can stand in a level and which of those places can be walked to
 * from the player start. Build turns the blocking brushes into a hull and forgets earlier places;
 * CheckLevel then drops the start, the entities and the probes to the floor and walks outward from
 * them. Walk tries moves between grid columns through Move, SubMove and Drop, which trace the box
 * against the hull. Places are kept by index in one growing array, with the results of their moves
 * cached, so a second walk reuses the first one's work. Trying moves only reads shared state and
 * runs on threads; adding places changes it and stays on the calling thread.
 */
#include "checks/walk_checker.h"

#include <algorithm>
#include <cmath>

#include "checks/brush_model.h"
#include "foundation/kept_to_exit.h"

namespace {

// Two standing places over one grid point closer than this are the same
// place; distinct floors are at least a box's height apart.
constexpr double SAME_PLACE = 4;
// A place is on the grid when x and y are this close to grid points.
constexpr double ON_GRID = 0.01;
// How far a slide down a steep slope goes in one go, and how many go.
constexpr double SLIDE_STEP = 4;
// With steps of 4 units this bounds a slide to 4096 units sideways, so two slopes that pass the
// box back and forth cannot keep Drop looping.
constexpr int MAX_SLIDES = 1024;
// Steps of one Move along an axis before it gives up.
constexpr int MAX_SUB_MOVES = 64;
// The columns LowestStand tries, in units of feet height.
constexpr double STAND_SCAN = 4;
// Grid points over the hull up to this many are looked up in an array.
constexpr std::int64_t MAX_DENSE_COLUMNS = std::int64_t{1} << 22;
// Frontiers of fewer untried places are walked on the caller's thread alone.
constexpr std::size_t MIN_PARALLEL_MOVES = 32;

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Doors, plats and triggers are matched by prefix, so "func_door_rotating" is open too, while the
// names in the list must match in full. Any other class blocks, the world included.
bool WalkChecker::EntityBlocks(const MapEntity& entity) {
    const std::string name = entity.ClassName();
    if (StartsWith(name, "func_door") || StartsWith(name, "func_plat") ||
        StartsWith(name, "trigger_"))
        return false;
    static const char* const OPEN[] = {"func_train", "func_rotating",   "func_button",
                                       "func_water", "func_areaportal", "func_killbox"};
    return std::none_of(std::begin(OPEN), std::end(OPEN),
                        [&](const char* open) { return name == open; });
}

Status WalkChecker::Build(const MapGeometry& map, const std::string& game_dir) {
    WorkPool pool(threads_);
    const KeptToExit<BrushModel> kept_model;
    BrushModel& model = *kept_model;
    if (Status s = model.Build(map, game_dir, pool); !s) return s;
    std::vector<const BrushSolid*> solids;
    for (const ModelBrush& brush : model.brushes) {
        // Solid, window and player clip stop the player; water, mist and
        // monster clip do not.
        if (!(brush.contents &
              (q2::CONTENTS_SOLID | q2::CONTENTS_WINDOW | q2::CONTENTS_PLAYERCLIP)))
            continue;
        if (!EntityBlocks(map.entities[brush.entity])) continue;
        // These pointers lead into the model's brushes, so the hull has to be built before the
        // model goes out of use.
        solids.push_back(&brush.solid);
    }
    Build(solids, pool);
    return Status::Ok();
}

void WalkChecker::Build(const std::vector<BrushSolid>& solids) {
    std::vector<const BrushSolid*> all;
    for (const BrushSolid& s : solids) all.push_back(&s);
    WorkPool alone;
    Build(all, alone);
}

// Everything found on an earlier hull is dropped here, because place indices, columns and reached
// flags mean nothing on a new one. The array of columns spans the hull's box and one column more
// on each side: with grid indices 0 to 10 it starts at -1 and is 13 wide, ending at 11. If it
// would be too large, its width stays 0 and lookups fall through to columns_.
void WalkChecker::Build(const std::vector<const BrushSolid*>& solids, WorkPool& pool) {
    hull_ = WalkHull();
    hull_.Add(solids, pool);
    hull_.Finish(pool);
    places_.clear();
    columns_.clear();
    dense_.clear();
    dense_width_ = dense_height_ = 0;
    if (!hull_.Empty()) {
        dense_i0_ = GridIndex(hull_.Low().x, anchor_x_) - 1;
        dense_j0_ = GridIndex(hull_.Low().y, anchor_y_) - 1;
        const std::int64_t width = GridIndex(hull_.High().x, anchor_x_) + 2 - dense_i0_,
                           height = GridIndex(hull_.High().y, anchor_y_) + 2 - dense_j0_;
        if (width > 0 && height > 0 && width * height <= MAX_DENSE_COLUMNS) {
            dense_width_ = width;
            dense_height_ = height;
            dense_.assign(static_cast<std::size_t>(width * height), -1);
        }
    }
    off_grid_.clear();
    surveyed_.clear();
    reached_.clear();
}

// Falls from origin to the first floor flat enough to stand on, sliding off steeper faces on the
// way. It fails when the box starts in a brush, falls past the bottom, gets wedged or runs out of
// slides; standing is written only on success.
bool WalkChecker::Drop(const Vec3& origin, Vec3& standing) const {
    if (hull_.Empty()) return false;
    // Ending the trace 64 units below the hull makes a fall that hits nothing finish with a
    // fraction of 1, which tells a drop out of the map from a landing.
    const double bottom = hull_.Low().z - 64;
    Vec3 p = origin;
    for (int slide = 0; slide < MAX_SLIDES; ++slide) {
        if (p.z <= bottom) return false;
        const WalkTrace fall = hull_.Trace(p, {p.x, p.y, bottom});
        if (fall.start_solid || fall.fraction >= 1) return false;  // in a wall, or out of the map
        if (fall.normal.z >= MIN_FLOOR_NORMAL_Z) {
            standing = fall.end;
            return true;
        }
        // Too steep to stand on: the player slides down it.
        Vec3 down{fall.normal.x, fall.normal.y, 0};
        // The horizontal part of the normal points downhill and is scaled to the slide's length: a
        // normal of (0.8, 0, 0.6) has length 0.8 here and becomes (4, 0, 0). With no horizontal
        // part there is no way down, and the division would be by zero.
        const double length = std::sqrt(down.Dot(down));
        if (length < 1e-9) return false;
        down = down * (SLIDE_STEP / length);
        // The slide itself is level; the next pass of the loop drops the box back onto the slope
        // or off its end.
        const WalkTrace slide_trace = hull_.Trace(fall.end, fall.end + down);
        if (slide_trace.start_solid || slide_trace.fraction < 1) return false;  // wedged
        p = slide_trace.end;
    }
    return false;
}

bool WalkChecker::Spawn(const Vec3& start, Vec3& standing) const {
    return Drop(start + Vec3{0, 0, SPAWN_RAISE}, standing);
}

bool WalkChecker::LowestStand(double x, double y, double feet_low, double feet_high,
                              Vec3& standing) const {
    // Finer than a step; coarser only in spans of more than 2048 units.
    const double scan = std::max(STAND_SCAN, (feet_high - feet_low) / 512);
    for (double feet = feet_low; feet <= feet_high; feet += scan) {
        const Vec3 origin{x, y, feet + WalkHull::BOX_BELOW};
        if (hull_.Blocked(origin)) continue;
        // The first height where the box fits decides the result, and no higher one is tried after
        // it. The drop may land lower than where the scan began, hence the test against feet_low
        // with a unit to spare. standing may have been written even when this is false.
        return Drop(origin, standing) && standing.z - WalkHull::BOX_BELOW >= feet_low - 1;
    }
    return false;
}

// Lifts the box, carries it across by delta and leaves it in the air for the caller to drop. A low
// ceiling does not fail the lift: the crossing is tried at whatever height the box got to.
bool WalkChecker::Over(const Vec3& at, const Vec3& delta, double height, Vec3& over) const {
    const WalkTrace up = hull_.Trace(at, at + Vec3{0, 0, height});
    if (up.start_solid) return false;
    const WalkTrace across = hull_.Trace(up.end, up.end + delta);
    if (across.start_solid || across.fraction < 1) return false;
    over = up.end + delta;
    return true;
}

// Tries the straight way, then over a step, then over a jump if jumps are allowed, and drops the
// box wherever it got across. The drop has no limit on depth, so walking off a ledge counts as a
// move. On failure at keeps its old value.
bool WalkChecker::SubMove(Vec3& at, const Vec3& delta) const {
    const Vec3 goal = at + delta;
    const WalkTrace straight = hull_.Trace(at, goal);
    if (straight.start_solid) return false;
    Vec3 over = goal;
    if (straight.fraction < 1 && !Over(at, delta, STEP_HEIGHT, over) &&
        !(jump_ && Over(at, delta, JUMP_HEIGHT, over)))
        return false;
    Vec3 landed;
    if (!Drop(over, landed)) return false;
    at = landed;
    return true;
}

// Goes along x to its target first and then along y, so a corner is passed on one side only. True
// does not mean that (x, y) was reached: a slide ends the move early and to tells where, so
// callers must look at it.
bool WalkChecker::Move(const Vec3& from, double x, double y, Vec3& to) const {
    Vec3 p = from;
    for (int axis = 0; axis < 2; ++axis) {
        const double target = axis == 0 ? x : y;
        for (int step = 0;; ++step) {
            double& v = axis == 0 ? p.x : p.y;
            const double rest = target - v;
            // Snapping to the target removes the rounding left by the small steps before the other
            // axis begins.
            if (std::fabs(rest) < 1e-6) {
                v = target;
                break;
            }
            if (step == MAX_SUB_MOVES) return false;
            // A whole grid step at once where nothing is in the way, else
            // steps of SUB_MOVE (onto stairs and slopes).
            if (std::fabs(rest) <= SPACING) {
                const Vec3 goal = axis == 0 ? Vec3{x, p.y, p.z} : Vec3{p.x, y, p.z};
                // The shortcut is taken only if the landing is at most a step lower. A deeper drop
                // goes through the small steps instead, which can find a floor or stair that lies
                // between the two grid points.
                const WalkTrace straight = hull_.Trace(p, goal);
                Vec3 landed;
                if (!straight.start_solid && straight.fraction >= 1 && Drop(goal, landed) &&
                    landed.z >= p.z - STEP_HEIGHT) {
                    p = landed;
                    if (std::fabs(p.x - goal.x) > 1e-6 || std::fabs(p.y - goal.y) > 1e-6) {
                        to = p;  // slid elsewhere
                        return true;
                    }
                    continue;
                }
            }
            const double d = std::clamp(rest, -SUB_MOVE, SUB_MOVE);
            const Vec3 delta = axis == 0 ? Vec3{d, 0, 0} : Vec3{0, d, 0};
            const Vec3 before = p;
            if (!SubMove(p, delta)) return false;
            const Vec3 planned = before + delta;
            if (std::fabs(p.x - planned.x) > 1e-6 || std::fabs(p.y - planned.y) > 1e-6) {
                to = p;  // a slide took the player elsewhere: the move ends there
                return true;
            }
        }
    }
    to = p;
    return true;
}

// The tolerance makes a value slightly under a grid point count as that point: 0.005 below the
// first point after the anchor gives 1, not 0. A position that OnGrid accepts therefore gets the
// index of the grid point it is near.
std::int64_t WalkChecker::GridIndex(double v, double anchor) const {
    return static_cast<std::int64_t>(std::floor((v - anchor) / SPACING + ON_GRID / SPACING));
}

bool WalkChecker::OnGrid(const Vec3& p) const {
    const auto on = [](double v, double anchor) {
        const double r = (v - anchor) / SPACING;
        return std::fabs(r - std::round(r)) * SPACING < ON_GRID;
    };
    return on(p.x, anchor_x_) && on(p.y, anchor_y_);
}

// Each index is cut to 32 bits before being joined, so a negative j cannot spread its sign bits
// over i: (-1, 2) gives 0xFFFFFFFF00000002.
std::uint64_t WalkChecker::Key(std::int64_t i, std::int64_t j) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) |
           static_cast<std::uint32_t>(j);
}

int WalkChecker::FirstInColumn(std::int64_t i, std::int64_t j) const {
    const std::int64_t di = i - dense_i0_, dj = j - dense_j0_;
    if (di >= 0 && dj >= 0 && di < dense_width_ && dj < dense_height_)
        return dense_[static_cast<std::size_t>(dj * dense_width_ + di)];
    const auto column = columns_.find(Key(i, j));
    return column == columns_.end() ? -1 : column->second;
}

// The range test must stay the same as in FirstInColumn, or a place would be stored in one table
// and looked for in the other. A missing column is created as -1, which means empty.
int& WalkChecker::ColumnSlot(std::int64_t i, std::int64_t j) {
    const std::int64_t di = i - dense_i0_, dj = j - dense_j0_;
    if (di >= 0 && dj >= 0 && di < dense_width_ && dj < dense_height_)
        return dense_[static_cast<std::size_t>(dj * dense_width_ + di)];
    return columns_.try_emplace(Key(i, j), -1).first->second;
}

WalkChecker::Spot WalkChecker::SpotOf(const Vec3& standing) const {
    return {OnGrid(standing), GridIndex(standing.x, anchor_x_), GridIndex(standing.y, anchor_y_)};
}

int WalkChecker::FindPlace(const Vec3& standing) const {
    return FindPlace(standing, SpotOf(standing));
}

// On the grid the column already fixes x and y, so only the height is compared along its chain.
// Places off the grid have no column and are searched one by one.
int WalkChecker::FindPlace(const Vec3& standing, const Spot& spot) const {
    const auto near = [&](int place) {
        const Vec3& q = places_[place].position;
        return std::fabs(q.z - standing.z) < SAME_PLACE;
    };
    if (spot.on_grid) {
        const int first = FirstInColumn(spot.i, spot.j);
        for (int place = first; place >= 0; place = places_[place].next_in_column)
            if (near(place)) return place;
        return -1;
    }
    for (int place : off_grid_) {
        const Vec3& q = places_[place].position;
        if (std::fabs(q.x - standing.x) < ON_GRID && std::fabs(q.y - standing.y) < ON_GRID &&
            near(place))
            return place;
    }
    return -1;
}

int WalkChecker::AddPlace(const Vec3& standing) { return AddPlace(standing, SpotOf(standing)); }

// Returns the existing index when the place is known, so adding twice does no harm. Indices stay
// valid as the array grows, but references into places_ do not.
int WalkChecker::AddPlace(const Vec3& standing, const Spot& spot) {
    const int found = FindPlace(standing, spot);
    if (found >= 0) return found;
    Place place;
    place.position = standing;
    place.on_grid = spot.on_grid;
    const int index = static_cast<int>(places_.size());
    if (place.on_grid) {
        const std::int64_t i = spot.i, j = spot.j;
        // Storing the exact grid position keeps small errors of one move from adding up over a
        // long walk.
        place.position.x = anchor_x_ + static_cast<double>(i) * SPACING;
        place.position.y = anchor_y_ + static_cast<double>(j) * SPACING;
        int& first = ColumnSlot(i, j);
        if (first < 0) {
            first = index;
        } else {
            // New places go to the end of the chain: if a column starts at place 5 and place 9 is
            // added, 5 links to 9 and stays first.
            int last = first;
            while (places_[last].next_in_column >= 0) last = places_[last].next_in_column;
            places_[last].next_in_column = index;
        }
    } else {
        off_grid_.push_back(index);
    }
    places_.push_back(place);
    return index;
}

// Runs on several threads at once, so it must not add places or touch the caches. From a grid
// point it tries the four neighbours; from elsewhere, the four corners of the grid square around
// it, which brings the walk back onto the grid.
WalkChecker::Moves WalkChecker::TryMoves(int place) const {
    const Vec3 from = places_[place].position;
    const std::int64_t i = GridIndex(from.x, anchor_x_), j = GridIndex(from.y, anchor_y_);
    std::array<std::pair<std::int64_t, std::int64_t>, 4> targets;
    if (places_[place].on_grid)
        targets = {{{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}}};
    else  // the grid points around it
        targets = {{{i, j}, {i + 1, j}, {i, j + 1}, {i + 1, j + 1}}};
    Moves moves;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        moves.made[k] = Move(from, anchor_x_ + static_cast<double>(targets[k].first) * SPACING,
                             anchor_y_ + static_cast<double>(targets[k].second) * SPACING,
                             moves.to[k]);
        if (moves.made[k]) moves.spots[k] = SpotOf(moves.to[k]);
    }
    return moves;
}

// A failed move becomes -1, which also replaces the -2 that marks a place as untried, so a place
// with no way out is not tried again.
std::array<int, 4> WalkChecker::AddMoves(const Moves& moves) {
    std::array<int, 4> next{-1, -1, -1, -1};
    for (std::size_t k = 0; k < next.size(); ++k)
        if (moves.made[k]) next[k] = AddPlace(moves.to[k], moves.spots[k]);  // may grow places_
    return next;
}

std::vector<char> WalkChecker::Walk(const std::vector<int>& seeds) {
    std::vector<char> reached(places_.size(), 0);
    // Breadth first, a frontier at a time: the moves of its places are tried
    // apart (over the threads), then their places added in the frontier's
    // order, so that places are numbered as a walk place by place numbers them.
    std::vector<int> frontier, next_frontier, untried;
    // Seeds may repeat or be negative: a repeated one enters the frontier once and a negative one
    // is skipped.
    for (int s : seeds)
        if (s >= 0 && !reached[s]) {
            reached[s] = 1;
            frontier.push_back(s);
        }
    WorkPool pool(threads_);
    std::vector<Moves> moves;
    while (!frontier.empty()) {
        untried.clear();
        for (int place : frontier)
            if (places_[place].next[0] == -2) untried.push_back(place);
        moves.resize(untried.size());
        pool.Run(untried.size(), [&](std::size_t u) { moves[u] = TryMoves(untried[u]); },
                 MIN_PARALLEL_MOVES);
        next_frontier.clear();
        // The untried places keep the frontier's order, so one cursor is enough to pair them with
        // their moves. For a frontier of 4, 7, 9 where 7 was tried before, moves holds 4 and 9,
        // and 7 uses its cached neighbours.
        std::size_t u = 0;
        for (int place : frontier) {
            // AddMoves may reallocate places_. The assignment is still sound because C++17
            // evaluates its right side before it indexes the left.
            if (u < untried.size() && untried[u] == place)
                places_[place].next = AddMoves(moves[u++]);
            if (reached.size() < places_.size()) reached.resize(places_.size(), 0);
            for (int n : places_[place].next)
                if (n >= 0 && !reached[n]) {
                    reached[n] = 1;
                    next_frontier.push_back(n);
                }
        }
        frontier.swap(next_frontier);
    }
    reached.resize(places_.size(), 0);
    return reached;
}

// Grid places are settled by their flag alone. The walk aims only at grid points, so a place off
// the grid may be unflagged yet within reach; for it, a move is tried from each reached place in
// the four columns around it.
bool WalkChecker::Reaches(const std::vector<char>& reached, const Vec3& standing) const {
    const int place = FindPlace(standing);
    if (place >= 0 && place < static_cast<int>(reached.size()) && reached[place]) return true;
    if (OnGrid(standing)) return false;
    const std::int64_t i = GridIndex(standing.x, anchor_x_), j = GridIndex(standing.y, anchor_y_);
    for (std::int64_t di = 0; di < 2; ++di)
        for (std::int64_t dj = 0; dj < 2; ++dj) {
            for (int p = FirstInColumn(i + di, j + dj); p >= 0; p = places_[p].next_in_column) {
                // Places added after reached was made have no flag in it, so the size is tested
                // before the index is used.
                if (p >= static_cast<int>(reached.size()) || !reached[p]) continue;
                Vec3 to;
                // A move that slid away also returns true, so the landing is compared with the
                // wanted place in all three axes.
                if (Move(places_[p].position, standing.x, standing.y, to) &&
                    std::fabs(to.x - standing.x) < ON_GRID &&
                    std::fabs(to.y - standing.y) < ON_GRID &&
                    std::fabs(to.z - standing.z) < SAME_PLACE)
                    return true;
            }
        }
    return false;
}

// Makes two walks: one from the player start alone, then one from the start, the entities and the
// probes together. What the second finds is the level's standing room, and what the first did not
// reach of it is reported as unreached. Build must have run before, as the places are tested
// against its hull.
Status WalkChecker::CheckLevel(const MapGeometry& map, const std::vector<Vec3>& probes,
                               WalkResult& result) {
    result = WalkResult();
    const MapEntity* start = nullptr;
    for (const MapEntity& e : map.entities)
        if (e.ClassName() == "info_player_start" && e.brushes.empty()) {
            // The first start found is only a fallback: with a named start followed by an unnamed
            // one, the unnamed one wins and ends the search.
            if (!start) start = &e;
            if (!e.Value("targetname")) {  // the game starts a new level at this one
                start = &e;
                break;
            }
        }
    if (!start) return Status::Failure("no info_player_start: the level has no place to start");
    Vec3 origin;
    if (!start->Origin(origin))
        return Status::Failure("the info_player_start on line " + std::to_string(start->line) +
                               " has no origin of three numbers");
    // Ways found before a change of SetJump no longer hold.
    for (std::size_t p = 0; p < places_.size(); ++p) places_[p].next.fill(-2);
    // Spawn would fail here as well, but testing first lets the message tell a start inside a
    // brush from one without a floor.
    if (hull_.Blocked(origin + Vec3{0, 0, SPAWN_RAISE}))
        return Status::Failure("the info_player_start on line " + std::to_string(start->line) +
                               " stands inside a brush: the player's box does not fit there");
    if (!Spawn(origin, result.start))
        return Status::Failure("the info_player_start on line " + std::to_string(start->line) +
                               " has no floor under it: the player falls out of the level");
    const int seed = AddPlace(result.start);
    reached_ = Walk({seed});

    // The start is among the seeds, so the survey covers whatever the first walk reached, and
    // those moves come from the cache.
    std::vector<int> survey{seed};
    for (const MapEntity& e : map.entities) {
        Vec3 at, standing;
        if (e.brushes.empty() && e.Origin(at) && Drop(at, standing))
            survey.push_back(AddPlace(standing));
    }
    // Probes are added without a drop, so each must already be a standing position.
    for (const Vec3& probe : probes) survey.push_back(AddPlace(probe));
    surveyed_ = Walk(survey);
    // The survey may have added places the first walk never saw; they count as not reached until
    // the next loop tests those off the grid.
    reached_.resize(places_.size(), 0);
    // A place off the grid is reached when the player can walk onto it.
    for (int place : off_grid_)
        if (surveyed_[place] && !reached_[place] && Reaches(reached_, places_[place].position))
            reached_[place] = 1;
    for (std::size_t p = 0; p < places_.size(); ++p) {
        // places_ can still hold places from an earlier call on the same hull, and those outside
        // this survey are not counted.
        if (!surveyed_[p]) continue;
        ++result.places;
        if (reached_[p])
            ++result.reached;
        else
            result.unreached.push_back(places_[p].position);
    }
    return Status::Ok();
}
