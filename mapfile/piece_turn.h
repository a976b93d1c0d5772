#pragma once
// The map of a turned copy of a piece: every point, plane, texture alignment
// and entity key of the piece's map as they lie when the piece is turned (or
// reflected and turned) about the vertical axis and put back onto its own
// box, [0, extent x quantum units] on each axis, so that the copy is placed
// as any piece is.
//
// What turns with the piece:
//   - plane points; a reflection also reverses each plane's point order, so
//     that faces still face out;
//   - texture alignment, with its face: the axes of a Valve 220 face, the
//     shift, rotation and scales of a Standard face (which the compile tools
//     project from the face's nearest axis, and whose shifts they read as
//     whole numbers: whole shifts stay whole, within half a texel);
//   - "origin", the yaw of "angle" (up and down, -1 and -2, stay), "angles"
//     (pitch yaw roll) and "mangle" (pitch yaw roll; yaw pitch roll on
//     lights), a reflection reversing the roll;
//   - the axis of rotating brush entities (func_rotating and
//     func_door_rotating: their X_AXIS, Y_AXIS and REVERSE spawnflags), and
//     the first move of a func_door_secret, which a reflection takes from
//     left to right.
// A reflection refuses a brush entity whose motion it does not know how to
// reflect (any brush entity class not in its list).
#include <string>

#include "foundation/grid_pos.h"
#include "foundation/orientation.h"
#include "foundation/status.h"
#include "mapfile/map_geometry.h"

class PieceTurn {
public:
    // The turn of a piece extent cells large, cells quantum_units in size.
    PieceTurn(const Orientation& orientation, const GridPos& extent, const GridPos& quantum_units);
    virtual ~PieceTurn() = default;

    const Orientation& Turn() const { return orientation_; }
    bool IsIdentity() const { return orientation_.IsIdentity(); }

    // Where a point of the piece goes.
    Vec3 Point(const Vec3& p) const;
    // Where a direction goes.
    Vec3 Vector(const Vec3& v) const;
    // A yaw in degrees, turned; the result lies in [0, 360).
    double Yaw(double degrees) const;

    // Turns a plane's points and its texture alignment.
    void TurnFace(MapFace& plane) const;
    // Turns an entity's keys and brushes. Fails, saying why, when a
    // reflection meets a brush entity it cannot reflect; the entity is then
    // left as it was.
    Status TurnEntity(MapEntity& entity) const;
    // Turns every entity of a map; fails at the first that cannot be turned,
    // naming name as the file and the entity's line.
    Status TurnMap(MapGeometry& map, const std::string& name) const;
    // Reads map text, turns it and writes it into out (one item a line, as
    // MapGeometry writes). Fails, naming the line, when the text is no map
    // or cannot be turned.
    Status TurnText(const std::string& text, const std::string& name, std::string& out) const;

    // Whether a reflection can reflect a brush entity of this class.
    static bool CanReflect(const std::string& class_name);

private:
    Orientation orientation_;
    double shift_x_ = 0, shift_y_ = 0;  // added after the turn
};
