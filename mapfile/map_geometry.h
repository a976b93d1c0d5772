#pragma once
// A Quake II .map file as brushes and entities: every entity with its key/value
// pairs in file order and its brushes, every brush as its faces (a plane of
// three points and a texture). Numbers are read as decimals, so fractions survive.
//
// The reader is free-form (tokens may share lines), but it notes where a file
// departs from the line-per-item layout that line-oriented readers rely on:
// one brace, one key/value pair or one plane on each line.
//
// What the planes enclose is BrushSolid's business; this class only reads and
// writes the text.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/status.h"

class MapItemSink;

struct Vec3 {
    double x = 0, y = 0, z = 0;

    friend bool operator==(const Vec3&, const Vec3&) = default;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 Cross(const Vec3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
};

// One face of a brush: the three points of its plane and its texture, in
// either spelling level editors write:
//   Standard:  ( p ) ( p ) ( p ) TEX xoff yoff rot xscale yscale [contents flags value]
//   Valve 220: ( p ) ( p ) ( p ) TEX [ ux uy uz uoff ] [ vx vy vz voff ] rot xscale yscale
//              [contents flags value]
struct MapFace {
    Vec3 points[3];
    std::string texture;
    // The numbers after the texture as written: for a Standard face its
    // offsets, rotation and scales; for a Valve 220 face those after the
    // axes (rotation and scales). The contents/flags/value triple follows
    // when the face has one.
    std::vector<double> texture_params;
    // Valve 220: the texture's u and v axes, each with its offset.
    bool valve220 = false;
    double axes[2][4] = {};
    // The optional contents, flags and value of the face.
    bool has_surface = false;
    int contents = 0, flags = 0, value = 0;
    int line = 0;
};

struct MapBrush {
    std::vector<MapFace> faces;
    int line = 0;  // line of the opening brace
};

struct MapEntity {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<MapBrush> brushes;
    int line = 0;  // line of the opening brace

    // The value of the first pair with this key (case counts); null when absent.
    const std::string* Value(const std::string& key) const;
    // The "classname" value, or the empty text.
    std::string ClassName() const;
    // Reads the "origin" value as three decimals; false when absent or malformed.
    bool Origin(Vec3& origin) const;
};

class MapGeometry {
   public:
    std::vector<MapEntity> entities;

    virtual ~MapGeometry() = default;

    // Parses map text (a UTF-8 byte-order mark at its start is skipped). A
    // failure names name as its file and the line of the problem (its text
    // "name:line: problem"); the entities read so far are dropped.
    Status Parse(const std::string& text, const std::string& name);
    // Whether Parse would take the text, keeping nothing: the same failure,
    // and FirstLayoutBreak() in *layout_break on success.
    static Status Check(std::string_view text, const std::string& name, int* layout_break);
    // The same, telling sink every item as it is read.
    static Status Read(std::string_view text, const std::string& name, MapItemSink& sink,
                       int* layout_break);
    // Reads and parses a file; a file that cannot be read fails too
    // ("path: cannot read: why"). A large file is read in parts on up to
    // threads threads, with the same result.
    Status Load(const std::string& path, unsigned threads = 1);

    // The map text: one brace, key/value pair or plane per line, planes as
    // "( x y z ) ( x y z ) ( x y z ) texture params", numbers in their shortest
    // exact decimal form (integers without a fraction).
    std::string Write() const;

    // The first entity whose classname is exactly "worldspawn"; null when none.
    const MapEntity* World() const;

    // Whether some face is spelt Valve 220, and whether some is Standard.
    bool HasValve220Faces() const;
    bool HasStandardFaces() const;

    // Line of the first place where two items (braces, key/value pairs,
    // planes) share a line or one item spans lines; 0 when there is none.
    int FirstLayoutBreak() const { return first_layout_break_; }

    // A number as Write() spells it.
    static std::string FormatNumber(double value);

   private:
    int first_layout_break_ = 0;
};
