/*
 * Works out the eight orientations by sending vectors through Apply and reading where they land,
 * so matrix, openings and composition share one definition. Then recognises a combination by its
 * effect on the axes, and Inverse and Declared are built on Then.
 */
#include "foundation/orientation.h"

#include <algorithm>

#include "foundation/cell.h"

// The second remainder brings negative turns into 0 to 3: -1 % 4 is -1, plus 4 is 3.
Orientation::Orientation(int quarter_turns, bool mirrored)
    : quarter_turns_(((quarter_turns % 4) + 4) % 4), mirrored_(mirrored) {}

Orientation Orientation::FromCode(int code) {
    if (code < 0 || code > 7) return {};
    return Orientation(code % 4, code >= 4);
}

int Orientation::Matrix(int r, int c) const {
    // Column c is the image of axis c. A quarter turn takes (1, 0) to (0, 1), so Matrix(1, 0) is
    // 1.
    int x = c == 0 ? 1 : 0, y = c == 0 ? 0 : 1;
    Apply(x, y);
    return r == 0 ? x : y;
}

std::uint16_t Orientation::Openings(std::uint16_t openings) const {
    std::uint16_t out = 0;
    const struct {
        std::uint16_t bit;
        int x, y;
    } sides[] = {{OPEN_POS_X, 1, 0}, {OPEN_NEG_X, -1, 0}, {OPEN_POS_Y, 0, 1}, {OPEN_NEG_Y, 0, -1}};
    for (const auto& from : sides) {
        if (!(openings & from.bit)) continue;
        int x = from.x, y = from.y;
        // A quarter turn carries (1, 0) to (0, 1), so OPEN_POS_X comes out as OPEN_POS_Y.
        Apply(x, y);
        for (const auto& to : sides)
            if (to.x == x && to.y == y) out |= to.bit;
    }
    return out;
}

Orientation Orientation::Then(const Orientation& next) const {
    // Found by where the two axes go: the eight orientations differ there.
    int xx = 1, xy = 0, yx = 0, yy = 1;
    Apply(xx, xy);
    Apply(yx, yy);
    next.Apply(xx, xy);
    next.Apply(yx, yy);
    for (int code = 0; code < 8; ++code) {
        const Orientation o = FromCode(code);
        if (o.Matrix(0, 0) == xx && o.Matrix(1, 0) == xy && o.Matrix(0, 1) == yx &&
            o.Matrix(1, 1) == yy)
            return o;
    }
    return {};
}

Orientation Orientation::Inverse() const {
    // Code 1 is undone by code 3, while each reflected orientation undoes itself.
    for (int code = 0; code < 8; ++code)
        if (Then(FromCode(code)).IsIdentity()) return FromCode(code);
    return {};
}

std::vector<Orientation> Orientation::Declared(int turns, std::uint8_t mirrors) {
    std::vector<Orientation> steps;
    if (turns == 2) steps.push_back(Orientation(2, false));
    if (turns == 4) steps.push_back(Orientation(1, false));
    if (mirrors & MIRROR_X) steps.push_back(Orientation(0, true));
    // Reflecting and then half turning takes (x, y) to (x, -y) and on to (-x, y).
    if (mirrors & MIRROR_Y) steps.push_back(Orientation(2, true));
    // Every combination of the declared steps: the copies of copies too.
    bool seen[8] = {true, false, false, false, false, false, false, false};
    std::vector<Orientation> found{Orientation()};
    // The list grows while it is walked, so it is indexed: push_back may move the elements. Two
    // turns with MIRROR_X give codes 0, 2, 4 and 6.
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const Orientation& step : steps) {
            const Orientation next = found[i].Then(step);
            if (seen[next.Code()]) continue;
            seen[next.Code()] = true;
            found.push_back(next);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Orientation& a, const Orientation& b) { return a.Code() < b.Code(); });
    return found;
}

std::string Orientation::Text() const {
    static const char* const TEXT[8] = {"as drawn",  "turned 90",           "turned 180",
                                        "turned 270", "mirror x",           "mirror x, turned 90",
                                        "mirror y",   "mirror y, turned 90"};
    return TEXT[Code()];
}
