#pragma once
// One way a piece may lie in a layout: as drawn, turned about the vertical
// axis by quarter turns, or reflected first and then turned. The reflection
// is across the x axis (y becomes -y, so +y and -y doorways swap); the
// reflection across the y axis is that one turned by a half turn. A quarter
// turn carries +x onto +y. Nothing changes along z.
//
// The eight orientations are numbered by Code(): the quarter turns (0 to 3),
// plus 4 when reflected. A turned copy of module N is placed under the
// identifier N + Code() * ID_STRIDE, so that a template file names it with
// the record it always had.
#include <cstdint>
#include <string>
#include <vector>

// The mirror bits a descriptor declares.
enum : std::uint8_t {
    MIRROR_X = 1,  // also used reflected across the x axis
    MIRROR_Y = 2,  // also used reflected across the y axis
};

class Orientation {
public:
    static constexpr std::int32_t ID_STRIDE = 1000000;

    Orientation() = default;
    Orientation(int quarter_turns, bool mirrored);
    virtual ~Orientation() = default;
    // The orientation of a code from 0 to 7 (others as 0).
    static Orientation FromCode(int code);
    // Every orientation a declaration allows (turns 1, 2 or 4, mirror bits),
    // as drawn first, then by code; each once.
    static std::vector<Orientation> Declared(int turns, std::uint8_t mirrors);

    int Code() const { return quarter_turns_ + (mirrored_ ? 4 : 0); }
    int QuarterTurns() const { return quarter_turns_; }
    bool Mirrored() const { return mirrored_; }
    bool IsIdentity() const { return Code() == 0; }
    // Whether x and y change places (an odd number of quarter turns).
    bool SwapsAxes() const { return quarter_turns_ % 2 == 1; }
    // The entry of the 2 x 2 matrix that maps (x, y): row r, column c.
    int Matrix(int r, int c) const;

    // Maps a horizontal vector (x, y).
    template <typename T>
    void Apply(T& x, T& y) const {
        if (mirrored_) y = -y;
        for (int i = 0; i < quarter_turns_; ++i) {
            const T old_x = x;
            x = -y;
            y = old_x;
        }
    }
    // Maps a set of OPEN_* bits.
    std::uint16_t Openings(std::uint16_t openings) const;
    // The orientation that undoes this one.
    Orientation Inverse() const;
    // This orientation, then next.
    Orientation Then(const Orientation& next) const;

    // "as drawn", "turned 90", "mirror x", "mirror y, turned 90" and so on.
    std::string Text() const;

    friend bool operator==(const Orientation& a, const Orientation& b) {
        return a.Code() == b.Code();
    }

private:
    int quarter_turns_ = 0;
    bool mirrored_ = false;
};
