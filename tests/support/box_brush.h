#pragma once
// Box brushes as map text, in the winding level editors write (-x -y -z +z
// +y +x faces), for tests that build small maps inline.
#include <string>

namespace test_support {

inline std::string MapNumber(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// One brush from (x0, y0, z0) to (x1, y1, z1). With inward set, the last two
// points of every plane swap, turning every normal inwards.
inline std::string BoxBrush(double x0, double y0, double z0, double x1, double y1, double z1,
                            const std::string& texture = "e1u1/floor1_3",
                            bool inward = false) {
    auto p = [](double x, double y, double z) {
        return "( " + MapNumber(x) + " " + MapNumber(y) + " " + MapNumber(z) + " ) ";
    };
    const std::string t = texture + " 0 0 0 1 1\n";
    auto plane = [&](const std::string& a, const std::string& b, const std::string& c) {
        return a + (inward ? c + b : b + c) + t;
    };
    return "{\n" + plane(p(x0, y0, z0), p(x0, y0 + 1, z0), p(x0, y0, z0 + 1)) +
           plane(p(x0, y0, z0), p(x0, y0, z0 + 1), p(x0 + 1, y0, z0)) +
           plane(p(x0, y0, z0), p(x0 + 1, y0, z0), p(x0, y0 + 1, z0)) +
           plane(p(x1, y1, z1), p(x1, y1 + 1, z1), p(x1 + 1, y1, z1)) +
           plane(p(x1, y1, z1), p(x1 + 1, y1, z1), p(x1, y1, z1 + 1)) +
           plane(p(x1, y1, z1), p(x1, y1, z1 + 1), p(x1, y1 + 1, z1)) + "}\n";
}

// A point entity with an origin.
inline std::string PointEntity(const std::string& classname, const std::string& origin) {
    return "{\n\"classname\" \"" + classname + "\"\n\"origin\" \"" + origin + "\"\n}\n";
}

// A map: the world with these brushes, then these entities.
inline std::string WorldMap(const std::string& brushes, const std::string& entities) {
    return "{\n\"classname\" \"worldspawn\"\n" + brushes + "}\n" + entities;
}

}  // namespace test_support
