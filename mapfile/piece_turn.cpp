#include "mapfile/piece_turn.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;

// Drops the rounding noise of trigonometry: a value within 1e-7 of a
// multiple of 1e-6 becomes that multiple; others are kept.
double Snap(double v) {
    const double r = std::round(v * 1e6) / 1e6;
    if (std::fabs(v - r) >= 1e-7) return v;
    return r == 0 ? 0.0 : r;
}

// Degrees into [0, 360).
double Normalized(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    d = Snap(d);
    return d >= 360.0 ? 0.0 : d;
}

// Sine and cosine, exact at quarter turns.
void SinCos(double degrees, double& s, double& c) {
    const double q = degrees / 90.0;
    if (q == std::round(q)) {
        static const double SIN[4] = {0, 1, 0, -1}, COS[4] = {1, 0, -1, 0};
        const int k = static_cast<int>(((static_cast<long long>(q) % 4) + 4) % 4);
        s = SIN[k];
        c = COS[k];
        return;
    }
    s = std::sin(degrees * PI / 180.0);
    c = std::cos(degrees * PI / 180.0);
}

double At(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
void Set(Vec3& v, int i, double value) { (i == 0 ? v.x : i == 1 ? v.y : v.z) = value; }

// The axis the compile tools project a Standard face's texture along: z for
// floors and ceilings, else x or y, whichever the normal lies nearest; ties
// go to z, then x. With the base texture axes of that projection: s along
// index sv, t along index tv, t pointing the negative way.
struct Projection {
    int axis, sv, tv;
};
Projection ProjectionOf(const Vec3& n) {
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (az >= ax && az >= ay) return {2, 0, 1};
    if (ax >= ay) return {0, 1, 2};
    return {1, 0, 2};
}

// The plane's normal as the compile tools take it from its points.
Vec3 Normal(const MapFace& p) {
    return (p.points[0] - p.points[1]).Cross(p.points[2] - p.points[1]);
}

// The world vectors of a Standard face's texture s and t (divided by the
// scales): s . p + shift gives the texture coordinate of p.
void StandardVectors(const Projection& pr, double rotation, double xscale, double yscale,
                     Vec3& s_vec, Vec3& t_vec) {
    double sn = 0, cs = 1;
    SinCos(rotation, sn, cs);
    s_vec = t_vec = Vec3{};
    Set(s_vec, pr.sv, cs / xscale);
    Set(s_vec, pr.tv, sn / xscale);
    Set(t_vec, pr.sv, sn / yscale);
    Set(t_vec, pr.tv, -cs / yscale);
}

std::string Format(double v) { return MapGeometry::FormatNumber(Snap(v)); }

// Up to n decimal numbers separated by blanks; false unless exactly n.
bool ReadNumbers(const std::string& text, double* out, int n) {
    const char* at = text.data();
    const char* const end = at + text.size();
    for (int i = 0; i < n; ++i) {
        while (at < end && (*at == ' ' || *at == '\t')) ++at;
        if (at < end && *at == '+') ++at;
        const auto result = std::from_chars(at, end, out[i]);
        if (result.ec != std::errc() || !std::isfinite(out[i])) return false;
        at = result.ptr;
    }
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    return at == end;
}

std::string Join(const double* v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + Format(v[i]);
    return out;
}

// Brush entities whose motion a reflection keeps, or whose keys can say
// the reflected motion.
constexpr const char* REFLECTABLE[] = {
    "func_group",  "func_detail",   "func_wall",         "func_door",    "func_door_rotating",
    "func_rotating", "func_door_secret", "func_button",  "func_plat",    "func_train",
    "func_water",  "func_object",   "func_explosive",    "func_killbox", "func_areaportal",
    "func_conveyor", "func_illusionary",
};

}  // namespace

PieceTurn::PieceTurn(const Orientation& orientation, const GridPos& extent,
                     const GridPos& quantum_units)
    : orientation_(orientation) {
    // The box's corners turned: the lowest one goes back to the origin.
    double ax = 0, ay = 0;
    double bx = double(extent.x) * quantum_units.x, by = double(extent.y) * quantum_units.y;
    orientation_.Apply(ax, ay);
    orientation_.Apply(bx, by);
    shift_x_ = -std::min(ax, bx);
    shift_y_ = -std::min(ay, by);
    if (shift_x_ == 0) shift_x_ = 0;  // no negative zero in what is written
    if (shift_y_ == 0) shift_y_ = 0;
}

Vec3 PieceTurn::Vector(const Vec3& v) const {
    Vec3 out = v;
    orientation_.Apply(out.x, out.y);
    return out;
}

Vec3 PieceTurn::Point(const Vec3& p) const {
    Vec3 out = Vector(p);
    out.x += shift_x_;
    out.y += shift_y_;
    return out;
}

double PieceTurn::Yaw(double degrees) const {
    const double reflected = orientation_.Mirrored() ? -degrees : degrees;
    return Normalized(reflected + 90.0 * orientation_.QuarterTurns());
}

bool PieceTurn::CanReflect(const std::string& class_name) {
    if (class_name.rfind("trigger_", 0) == 0) return true;
    for (const char* known : REFLECTABLE)
        if (class_name == known) return true;
    return false;
}

void PieceTurn::TurnFace(MapFace& plane) const {
    const Vec3 normal = Normal(plane);
    const Vec3 shift{shift_x_, shift_y_, 0};
    for (Vec3& p : plane.points) p = Point(p);
    if (orientation_.Mirrored()) std::swap(plane.points[0], plane.points[2]);
    std::vector<double>& t = plane.texture_params;
    if (plane.valve220) {
        // The axes turn as any direction; the offsets make up for the shift.
        for (int a = 0; a < 2; ++a) {
            const double scale = t.size() > std::size_t(1 + a) && t[1 + a] != 0 ? t[1 + a] : 1;
            const Vec3 axis = Vector({plane.axes[a][0], plane.axes[a][1], plane.axes[a][2]});
            plane.axes[a][0] = Snap(axis.x);
            plane.axes[a][1] = Snap(axis.y);
            plane.axes[a][2] = Snap(axis.z);
            plane.axes[a][3] = Snap(plane.axes[a][3] - axis.Dot(shift) / scale);
        }
        return;
    }
    if (t.size() < 5) return;
    // The texture's world vectors, turned with the face, then projected
    // along the turned face's normal onto the plane of its own nearest axis
    // (which a quarter turn may change), then read back as shift, rotation
    // and scales.
    const double xscale = t[3] != 0 ? t[3] : 1, yscale = t[4] != 0 ? t[4] : 1;
    Vec3 s_vec, t_vec;
    StandardVectors(ProjectionOf(normal), t[2], xscale, yscale, s_vec, t_vec);
    s_vec = Vector(s_vec);
    t_vec = Vector(t_vec);
    double s_off = t[0] - s_vec.Dot(shift), t_off = t[1] - t_vec.Dot(shift);
    const Vec3 turned_normal = Normal(plane);
    const Projection pr = ProjectionOf(turned_normal);
    const double along = At(turned_normal, pr.axis);
    if (along == 0) return;  // no plane: nothing to project onto
    const double distance = turned_normal.Dot(plane.points[0]);
    const auto project = [&](Vec3& v, double& offset) {
        const double k = At(v, pr.axis) / along;
        v = v - turned_normal * k;
        offset += k * distance;
    };
    project(s_vec, s_off);
    project(t_vec, t_off);
    const double a = At(s_vec, pr.sv), b = At(s_vec, pr.tv);
    const double length = std::hypot(a, b);
    if (length == 0) return;
    // Two spellings give s: (rotation, xscale) and (rotation + 180, -xscale);
    // the one with the smaller rotation is written.
    struct Spelling {
        double rotation, xscale, yscale;
    };
    Spelling best{};
    bool found = false;
    for (const double sign : {1.0, -1.0}) {
        Spelling sp;
        sp.rotation = Normalized(std::atan2(sign * b, sign * a) * 180.0 / PI);
        sp.xscale = sign / length;
        double sn = 0, cs = 1;
        SinCos(sp.rotation, sn, cs);
        const double along_t = At(t_vec, pr.sv) * sn - At(t_vec, pr.tv) * cs;
        if (along_t == 0) continue;
        sp.yscale = 1 / along_t;
        const double turn = std::fabs(sp.rotation > 180 ? sp.rotation - 360 : sp.rotation);
        const double best_turn = std::fabs(best.rotation > 180 ? best.rotation - 360 : best.rotation);
        if (!found || turn < best_turn - 1e-9) best = sp;
        found = true;
    }
    if (!found) return;
    // The compile tools read a Standard face's shifts as whole numbers: a
    // face written with whole shifts gets the nearest whole ones (within
    // half a texel of exact where the turn moves the texture by a fraction).
    const auto shift_of = [](double written, double exact) {
        if (written != std::round(written)) return Snap(exact);
        const double whole = std::round(Snap(exact));
        return whole == 0 ? 0.0 : whole;
    };
    t[0] = shift_of(t[0], s_off);
    t[1] = shift_of(t[1], t_off);
    t[2] = best.rotation;
    t[3] = Snap(best.xscale);
    t[4] = Snap(best.yscale);
}

Status PieceTurn::TurnEntity(MapEntity& entity) const {
    if (IsIdentity()) return Status::Ok();
    const std::string class_name = entity.ClassName();
    const bool brush_entity = !entity.brushes.empty() && class_name != "worldspawn";
    if (orientation_.Mirrored() && brush_entity && !CanReflect(class_name))
        return Status::Failure("the brush entity " + class_name +
                               " cannot be reflected (velloran does not know how it moves "
                               "mirrored); declare turns only for this piece, or make it of "
                               "another class");
    const bool light = class_name.rfind("light", 0) == 0;
    for (auto& [key, value] : entity.keys) {
        double v[3];
        if (key == "origin" && ReadNumbers(value, v, 3)) {
            const Vec3 p = Point({v[0], v[1], v[2]});
            const double out[3] = {p.x, p.y, p.z};
            value = Join(out, 3);
        } else if (key == "angle" && ReadNumbers(value, v, 1)) {
            if (v[0] != -1 && v[0] != -2) value = Format(Yaw(v[0]));  // up and down stay
        } else if ((key == "angles" || key == "mangle") && ReadNumbers(value, v, 3)) {
            const int yaw = key == "mangle" && light ? 0 : 1;
            const int roll = 2;
            v[yaw] = Yaw(v[yaw]);
            if (orientation_.Mirrored() && v[roll] != 0) v[roll] = -v[roll];
            value = Join(v, 3);
        }
    }
    // Rotating entities name their axis and sense in spawnflags.
    struct Axes {
        const char* class_name;
        int x_axis, y_axis;
    };
    static constexpr Axes ROTATING[] = {{"func_rotating", 4, 8}, {"func_door_rotating", 64, 128}};
    constexpr int REVERSE = 2, SECRET_FIRST_LEFT = 2;
    for (auto& [key, value] : entity.keys) {
        double flags_read = 0;
        if (key != "spawnflags" || !ReadNumbers(value, &flags_read, 1)) continue;
        auto flags = static_cast<std::int64_t>(flags_read);
        for (const Axes& r : ROTATING) {
            if (class_name != r.class_name) continue;
            const Vec3 axis = (flags & r.x_axis)   ? Vec3{1, 0, 0}
                              : (flags & r.y_axis) ? Vec3{0, 1, 0}
                                                   : Vec3{0, 0, 1};
            const Vec3 turned = Vector(axis);
            const double sense = turned.x + turned.y + turned.z;  // +1 or -1
            flags &= ~std::int64_t(r.x_axis | r.y_axis);
            if (std::fabs(turned.x) > 0.5) flags |= r.x_axis;
            if (std::fabs(turned.y) > 0.5) flags |= r.y_axis;
            // A reflection reverses the sense of a rotation, as does an axis turned around.
            if (orientation_.Mirrored() != (sense < 0)) flags ^= REVERSE;
        }
        if (class_name == "func_door_secret" && orientation_.Mirrored()) flags ^= SECRET_FIRST_LEFT;
        if (flags != static_cast<std::int64_t>(flags_read)) value = std::to_string(flags);
    }
    for (MapBrush& brush : entity.brushes)
        for (MapFace& plane : brush.faces) TurnFace(plane);
    return Status::Ok();
}

Status PieceTurn::TurnMap(MapGeometry& map, const std::string& name) const {
    for (MapEntity& e : map.entities)
        if (const Status turned = TurnEntity(e); !turned)
            return Status::Failure(turned.Message(), name).AtLine(e.line);
    return Status::Ok();
}

Status PieceTurn::TurnText(const std::string& text, const std::string& name,
                           std::string& out) const {
    MapGeometry map;
    if (Status parsed = map.Parse(text, name); !parsed) return parsed;
    if (Status turned = TurnMap(map, name); !turned) return turned;
    out = map.Write();
    return Status::Ok();
}
