#include "server/layout_preview.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "server/svg_writer.h"
#include "tests/support/temp_dir.h"

#if VELLORAN_HAVE_TINYXML2
#include <tinyxml2.h>
#endif

namespace {

namespace fs = std::filesystem;

// Cell positions are relative to the module's origin, which Place later sets down on the grid.
// Fields of Cell other than position and openings keep their defaults.
PrefabModule Module(std::int32_t id, const std::string& map_name, GridPos extent,
                    const std::vector<std::pair<GridPos, std::uint16_t>>& cells) {
    PrefabModule m;
    m.id = id;
    m.map_name = map_name;
    m.extent = extent;
    for (const auto& [pos, openings] : cells) {
        Cell c;
        c.pos = pos;
        c.openings = openings;
        m.cells.push_back(c);
    }
    return m;
}

class LayoutPreviewTest : public ::testing::Test {
   protected:
    // A folder of the test's own: runs of the suite at once (sanitized and
    // plain, or in other worktrees) never share one.
    void SetUp() override { dir_ = temp_.Dir(); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    static std::string Slurp(const std::string& path) {
        // Binary mode keeps the bytes as written; text mode on Windows would turn CR LF into LF. A
        // file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir temp_;
    fs::path dir_;
};

// A corridor (7) between two caps (9 and 4), a second copy of 9 whose opening
// leads nowhere, in a 6 x 3 x 1 grid.
struct CorridorLayout {
    Foundry foundry;
    Template layout;
    CorridorLayout() {
        foundry.modules.push_back(
            Module(4, "cap \"east\" 'end'.map", {1, 1, 1}, {{{0, 0, 0}, OPEN_NEG_X}}));
        foundry.modules.push_back(
            Module(7, "hall.map", {2, 1, 1},
                   {{{0, 0, 0}, OPEN_NEG_X | OPEN_POS_X}, {{1, 0, 0}, OPEN_NEG_X | OPEN_POS_X}}));
        foundry.modules.push_back(
            Module(9, "caps & <west>.map", {1, 1, 1}, {{{0, 0, 0}, OPEN_POS_X}}));
        layout.Init({6, 3, 1});
        // The corridor covers (2, 1) and (3, 1). The cap at (1, 1) opens into it from the left and
        // the one at (4, 1) from the right. The last cap, at (0, 2), opens toward the empty cell
        // (1, 2). That makes four modules and five filled cells out of 18.
        layout.Place({2, 1, 0}, foundry.modules[1]);
        layout.Place({1, 1, 0}, foundry.modules[2]);
        layout.Place({4, 1, 0}, foundry.modules[0]);
        layout.Place({0, 2, 0}, foundry.modules[2]);
    }
};

// ---------------------------------------------------------------------------
// Tests that need no XML reader.

TEST(SvgWriter, EscapesWhatXmlCannotHoldAsIs) {
    // A control character XML forbids becomes "?", while a tab is allowed and stays. Valid UTF-8
    // passes through; a byte that is not part of a valid sequence becomes the character with that
    // number, so \xE4 gives &#xE4;. The surrogate is invalid UTF-8 and is taken byte by byte: ED
    // and A0 become references, and 80, a C1 control like 85, becomes "?".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.map", "plain.map"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"tab\tstays", "tab\tstays"},
        {"bell\x07", "bell?"},
        {"\xC3\xA4 utf-8", "\xC3\xA4 utf-8"},
        {"latin \xE4", "latin &#xE4;"},
        {"cut \xC3", "cut &#xC3;"},
        {"c1 \x85", "c1 ?"},
        {"surrogate \xED\xA0\x80", "surrogate &#xED;&#xA0;?"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SvgWriter::Escape(in), out) << in;
}

TEST(SvgWriter, NumbersInShortForm) {
    // Two decimals at most, rounded, with trailing zeros dropped: 1.999 becomes 2.00 and then "2".
    // A small negative must not come out as "-0", and the product 1e300 * 1e10 is infinity, which
    // SVG has no number for, so "0" is expected.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"},         {12, "12"},      {-3, "-3"},         {0.5, "0.5"},
        {1.25, "1.25"},   {1.999, "2"},    {-0.001, "0"},      {1234.5678, "1234.57"},
        {1e300 * 1e10, "0"}, {0.1 + 0.2, "0.3"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(SvgWriter::Number(in), out) << in;
    std::string s;
    // The last value is the smallest long long. It is written as a subtraction because
    // 9223372036854775808 does not fit the type as a literal, and it has no positive counterpart,
    // so printing it by negating first would overflow.
    for (long long v : {0LL, -7LL, 42LL, -9223372036854775807LL - 1}) {
        SvgWriter::AppendInt(s, v);
        s += ',';
    }
    EXPECT_EQ(s, "0,-7,42,-9223372036854775808,");
}

TEST(SvgWriter, StreamsToAFileInPieces) {
    const TempDir dir;
    const fs::path path = dir.Path("stream.svg");
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    SvgWriter svg(f);
    svg.Begin(10, 10);
    svg.BeginPath({{"class", "p"}});
    for (int i = 0; i < 20000; ++i) svg.PathCommand('M', {i, -i});
    svg.EndPath();
    EXPECT_EQ(svg.Finish(), "");
    EXPECT_TRUE(svg.Ok());
    std::fclose(f);
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(path);
    EXPECT_GT(text.size(), 2 * SvgWriter::BUFFER_SIZE);
    EXPECT_NE(text.find("<path class=\"p\" d=\"M0 0M1 -1M2 -2"), std::string::npos);
    EXPECT_NE(text.find("M19999 -19999\"/>\n</svg>\n"), std::string::npos);
}

// A colour's place in CIE L*a*b*, where distance is what the eye sees.
std::array<double, 3> Lab(const std::string& hex) {
    unsigned rgb[3];
    std::sscanf(hex.c_str(), "#%2x%2x%2x", &rgb[0], &rgb[1], &rgb[2]);
    double v[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i] / 255.0;
        v[i] = c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
    }
    const double x = (0.4124 * v[0] + 0.3576 * v[1] + 0.1805 * v[2]) / 0.95047;
    const double y = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
    const double z = (0.0193 * v[0] + 0.1192 * v[1] + 0.9505 * v[2]) / 1.08883;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// The modules of a foundry as large as the bundled one get colours that the
// eye tells apart, light enough for their black labels, and unlike the
// colours of empty cells, unknown modules and the exit mark.
TEST(LayoutPreviewColour, AFoundrysModulesAreFarApartToTheEye) {
    constexpr std::size_t MODULES = 27;
    std::vector<std::array<double, 3>> labs;
    for (std::size_t rank = 0; rank < MODULES; ++rank) {
        const std::string c = LayoutPreview::FoundryColour(rank, static_cast<int>(rank) + 1);
        EXPECT_EQ(c, LayoutPreview::FoundryColour(rank, 999));  // by rank, not identifier
        labs.push_back(Lab(c));
        EXPECT_GE(labs.back()[0], 50) << c;  // a black label stays readable
        for (const std::string own : {LayoutPreview::NEUTRAL_COLOUR, LayoutPreview::EMPTY_COLOUR, "#2e7d32"}) {
            const auto o = Lab(own);
            EXPECT_GE(std::hypot(labs.back()[0] - o[0], labs.back()[1] - o[1], labs.back()[2] - o[2]), 15)
                << c << " near " << own;
        }
    }
    double closest = 1e9;
    for (std::size_t i = 0; i < labs.size(); ++i)
        for (std::size_t j = i + 1; j < labs.size(); ++j)
            closest = std::min(closest, std::hypot(labs[i][0] - labs[j][0], labs[i][1] - labs[j][1],
                                                   labs[i][2] - labs[j][2]));
    EXPECT_GE(closest, 20);
    // Beyond the palette, a module keeps a colour of its identifier.
    EXPECT_EQ(LayoutPreview::FoundryColour(LayoutPreview::PALETTE_SIZE, 5), LayoutPreview::ModuleColour(5));
}

TEST(LayoutPreviewColour, StableAndDistinct) {
    EXPECT_EQ(LayoutPreview::ModuleColour(7), LayoutPreview::ModuleColour(7));
    std::vector<std::tuple<int, int, int>> rgb;
    // Negative, zero and extreme identifiers are here for the format: each must still give "#" and
    // six hex digits. The distance check further down uses 1 to 16 alone.
    for (int id :
         {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100000, 2147483647}) {
        const std::string c = LayoutPreview::ModuleColour(id);
        ASSERT_EQ(c.size(), 7u) << c;
        ASSERT_EQ(c[0], '#');
        // Grey marks cells whose module is not known, so a known module drawn in it would be
        // mistaken for one of those.
        EXPECT_NE(c, LayoutPreview::NEUTRAL_COLOUR);
        EXPECT_NE(c, LayoutPreview::EMPTY_COLOUR);
        unsigned r, g, b;
        // Fatal on purpose: if fewer than three parts were read, some of r, g and b would be used
        // without a value.
        ASSERT_EQ(std::sscanf(c.c_str(), "#%2x%2x%2x", &r, &g, &b), 3);
        // The identifiers come in ascending order, so index i of rgb belongs to identifier i + 1.
        // The failure message below relies on that.
        if (id >= 1 && id <= 16)
            rgb.emplace_back(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    }
    // Identifiers of one foundry are usually close together: their colours must not be.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        for (std::size_t j = i + 1; j < rgb.size(); ++j) {
            const auto [r1, g1, b1] = rgb[i];
            const auto [r2, g2, b2] = rgb[j];
            // Straight-line distance in RGB space, over all 120 pairs of the 16 colours. Two
            // colours that differ by 32 in a single channel and nowhere else just pass.
            const double dist =
                std::sqrt((r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2));
            EXPECT_GE(dist, 32) << "ids " << i + 1 << " and " << j + 1;
        }
}

TEST_F(LayoutPreviewTest, FailuresNameTheFileAndLeaveItAlone) {
    CorridorLayout c;
    const std::string missing_dir = PathOf("no/such/dir/sample.svg");
    Status written = LayoutPreview().Write(missing_dir, c.layout, c.foundry, PreviewInfo{});
    EXPECT_TRUE(written.Failed());
    std::string error = written.Text();
    // The path as messages show it.
    EXPECT_NE(error.find(platform::DisplayPath(missing_dir)), std::string::npos) << error;

    const std::string path = PathOf("sample.svg");
    { std::ofstream(path) << "old picture"; }
    Template never_sized;
    written = LayoutPreview().Write(path, never_sized, c.foundry, PreviewInfo{});
    EXPECT_TRUE(written.Failed());
    error = written.Text();
    EXPECT_NE(error.find(platform::DisplayPath(path)), std::string::npos) << error;
    EXPECT_NE(error.find("no cells"), std::string::npos) << error;
    EXPECT_EQ(Slurp(path), "old picture");

    // A good write replaces the old file whole and leaves nothing else behind.
    written = LayoutPreview().Write(path, c.layout, c.foundry, PreviewInfo{});
    ASSERT_TRUE(written) << written.Text();
    EXPECT_EQ(Slurp(path).rfind("<?xml", 0), 0u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 1u);
}

// An exit asked for only once the shapes are drawn gives the picture that
// an exit known from the start gives, for any exit (none, a module's origin,
// an empty cell); it is asked for once, and never by a write that cannot start.
TEST_F(LayoutPreviewTest, AnExitAskedForLateDrawsTheSamePicture) {
    CorridorLayout c;
    PreviewInfo info;
    info.seed = 7;
    info.start = GridPos{2, 1, 0};
    const std::string known = PathOf("known.svg"), late = PathOf("late.svg");
    for (const std::optional<GridPos>& exit :
         {std::optional<GridPos>{}, std::optional<GridPos>{GridPos{4, 1, 0}},
          std::optional<GridPos>{GridPos{0, 0, 0}}}) {
        PreviewInfo given = info;
        given.exit = exit;
        ASSERT_TRUE(LayoutPreview().Write(known, c.layout, c.foundry, given));
        int asked = 0;
        ASSERT_TRUE(LayoutPreview().Write(late, c.layout, c.foundry, info, [&] {
            ++asked;
            return exit;
        }));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Slurp(late), Slurp(known));
    }
    int asked = 0;
    EXPECT_FALSE(LayoutPreview().Write(PathOf("no/such/dir/sample.svg"), c.layout, c.foundry, info, [&] {
        ++asked;
        return std::optional<GridPos>{};
    }));
    EXPECT_EQ(asked, 0);
}

// ---------------------------------------------------------------------------
// Tests that read the picture back as XML.

#if VELLORAN_HAVE_TINYXML2

using tinyxml2::XMLElement;

// Compares whole words of the class attribute. A substring search would find "start" inside
// "legend-start" and "module" in any longer name. An element without the attribute has no classes.
bool HasClass(const XMLElement& e, const std::string& cls) {
    const char* attr = e.Attribute("class");
    std::istringstream words(attr ? attr : "");
    std::string w;
    while (words >> w)
        if (w == cls) return true;
    return false;
}

std::string Attr(const XMLElement& e, const char* key) {
    const char* v = e.Attribute(key);
    return v ? v : "";
}
// A missing attribute arrives as an empty string, on which stod throws, so the test fails instead
// of going on with a zero.
double Number(const XMLElement& e, const char* key) { return std::stod(Attr(e, key)); }
std::string TextOf(const XMLElement& e) { return e.GetText() ? e.GetText() : ""; }

// Visits the element itself and then its children, depth first, so matches come in document order.
// Callers that pick a plan or module path by index depend on this.
void Collect(const XMLElement& e, const std::string& cls, std::vector<const XMLElement*>& out) {
    if (HasClass(e, cls)) out.push_back(&e);
    for (const XMLElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement())
        Collect(*c, cls, out);
}

std::vector<const XMLElement*> ByClass(const XMLElement& root, const std::string& cls) {
    std::vector<const XMLElement*> out;
    Collect(root, cls, out);
    return out;
}

// Null means none or several, so a check against null is a check for exactly one. Places that
// dereference the result at once rely on that count.
const XMLElement* OneByClass(const XMLElement& root, const std::string& cls) {
    auto all = ByClass(root, cls);
    return all.size() == 1 ? all.front() : nullptr;
}

// An attribute of the element or, when it has none, of the nearest ancestor
// that has one (as SVG presentation attributes inherit).
std::string Inherited(const XMLElement& e, const char* key) {
    // The walk ends at the document node, which is a parent but not an element, so ToElement gives
    // null there. An attribute that is present but empty still counts as found.
    for (const tinyxml2::XMLNode* at = &e; at; at = at->Parent()) {
        const XMLElement* el = at->ToElement();
        if (el && el->Attribute(key)) return el->Attribute(key);
    }
    return {};
}

// The translation of a transform="translate(x,y)".
std::pair<double, double> Translation(const XMLElement& e) {
    // An element without a transform keeps 0, 0, which is the right answer: it is not shifted.
    double x = 0, y = 0;
    std::sscanf(Attr(e, "transform").c_str(), "translate(%lf,%lf)", &x, &y);
    return {x, y};
}

struct Box {
    double x0, y0, x1, y1;
    // The comparisons are strict, so boxes that only share an edge do not overlap: one from x = 0
    // to 10 and its neighbour from 10 to 20 are fine.
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The box a text element covers, with the usual estimate of a glyph's advance.
Box TextBox(const XMLElement& t) {
    const double font = std::stod(Inherited(t, "font-size"));
    // Counts bytes, so text outside ASCII is estimated too wide rather than too narrow. For "42"
    // at size 10, centred on (50, 20), the width is 12 and the box runs from x = 44 to 56 and from
    // y = 12.5 to 22.5.
    const double w = TextOf(t).size() * font * 0.6;
    const double x = Number(t, "x");
    const double y = Number(t, "y");
    const std::string anchor = Inherited(t, "text-anchor");
    const double left = anchor == "middle" ? x - w / 2 : anchor == "end" ? x - w : x;
    return {left, y - font * 0.75, left + w, y + font * 0.25};
}

// The path data the preview writes (M, h, v, l, z with whole numbers), as
// lists of points: one list per subpath, and the segments drawn.
struct PathShape {
    // A subpath holds its start and the end of each h, v or l. Closing with z adds no point, so a
    // rectangle has four, but it does add a segment to the list below when it has a length.
    std::vector<std::vector<std::pair<long, long>>> subpaths;
    std::vector<std::tuple<long, long, long, long>> segments;  // from x, y to x, y
    bool closed_all = true;
};

// M takes absolute coordinates; h, v and l are relative to the current point. "M2 1h2v1h-2z" gives
// the points (2, 1), (4, 1), (4, 2), (2, 2) and four segments, the last one from z. Empty data
// gives no subpaths and no failure, which levels without stairs or doors make use of.
PathShape ParsePath(const std::string& d) {
    PathShape shape;
    long x = 0, y = 0;
    bool open = false;
    const char* p = d.c_str();
    const auto number = [&p] {
        char* end = nullptr;
        // The sign is part of the number, so "h-20" needs no separator. If there are no digits the
        // failure is recorded and 0 returned; the loop still ends, as each round uses up at least
        // the command letter.
        const long v = std::strtol(p, &end, 10);
        EXPECT_NE(end, p) << "a number expected at " << p;
        p = end;
        while (*p == ' ') ++p;
        return v;
    };
    while (*p) {
        const char c = *p++;
        if (c == 'M') {
            // A new M while a subpath is still open means the previous one was never closed with
            // z.
            if (open) shape.closed_all = false;
            x = number();
            y = number();
            shape.subpaths.push_back({{x, y}});
            open = true;
            continue;
        }
        // The commands below look at the last subpath, which does not exist until an M has been
        // read.
        if (shape.subpaths.empty()) {
            ADD_FAILURE() << "path data does not start with M: " << d.substr(0, 40);
            return shape;
        }
        long nx = x, ny = y;
        if (c == 'h') {
            nx += number();
        } else if (c == 'v') {
            ny += number();
        } else if (c == 'l') {
            nx += number();
            ny += number();
        } else if (c == 'z') {
            const auto [sx, sy] = shape.subpaths.back().front();
            // If the last point already lies on the start, closing draws nothing and no segment is
            // counted. The current point returns to the start either way.
            if (sx != x || sy != y) shape.segments.emplace_back(x, y, sx, sy);
            x = sx, y = sy;
            open = false;
            continue;
        } else {
            ADD_FAILURE() << "unexpected path command " << c;
            return shape;
        }
        shape.segments.emplace_back(x, y, nx, ny);
        shape.subpaths.back().emplace_back(nx, ny);
        x = nx, y = ny;
    }
    if (open) shape.closed_all = false;
    return shape;
}

// The winding number of a closed polygon around a point.
int Winding(const std::vector<std::pair<long, long>>& poly, double px, double py) {
    // Counts edges that cross the height of the point to its right: plus one for an edge going
    // down the screen, minus one for one going up. Each edge includes its upper end and not its
    // lower, so a corner at that height counts once. For the square (0, 0), (2, 0), (2, 2), (0, 2)
    // and the point (1, 1), only the right edge counts and the result is 1, so clockwise on screen
    // is positive.
    int w = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto [x0, y0] = poly[i];
        const auto [x1, y1] = poly[(i + 1) % poly.size()];
        if (y0 <= py && y1 > py && (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0) > 0) ++w;
        if (y0 > py && y1 <= py && (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0) < 0) --w;
    }
    return w;
}

// The grid cells (x, y of the layout) whose centres a subpath encloses.
std::set<std::pair<int, int>> CellsInside(const std::vector<std::pair<long, long>>& poly, int cs,
                                          int rows) {
    long x0 = poly[0].first, x1 = x0, y0 = poly[0].second, y1 = y0;
    for (const auto& [x, y] : poly) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // Any nonzero winding counts as inside, so the outline of a hole passed on its own returns the
    // cells of the hole. Modules with holes need their subpaths summed instead, as the ring test
    // does.
    std::set<std::pair<int, int>> cells;
    // Walks the cells of the bounding box and tests their centres, which cannot lie on an outline
    // that follows cell edges. Picture rows run downward and layout rows upward: with 3 rows,
    // picture row 0 is y = 2 and row 2 is y = 0.
    for (long c = x0 / cs; c * cs < x1; ++c)
        for (long r = y0 / cs; r * cs < y1; ++r)
            if (Winding(poly, c * cs + cs / 2.0, r * cs + cs / 2.0) != 0)
                cells.insert({static_cast<int>(c), rows - 1 - static_cast<int>(r)});
    return cells;
}

// One module shape as read back: the identifier its path shows and its cells.
struct Shape {
    std::string id;
    std::string fill;
    bool unknown = false;
    std::set<std::pair<int, int>> cells;
};

class PreviewXmlTest : public LayoutPreviewTest {
   protected:
    // Writes the preview and reads it back as a checked XML tree.
    void Render(const Template& layout, const Foundry& foundry, const PreviewInfo& info) {
        const std::string path = PathOf("sample.svg");
        const Status written = LayoutPreview().Write(path, layout, foundry, info);
        ASSERT_TRUE(written) << written.Text();
        const std::string text = Slurp(path);
        ASSERT_EQ(doc_.Parse(text.data(), text.size()), tinyxml2::XML_SUCCESS) << doc_.ErrorStr();
        root_ = doc_.RootElement();
        ASSERT_NE(root_, nullptr);
        ASSERT_STREQ(root_->Name(), "svg");
        rows_ = layout.bounds.size.y;
    }

    const XMLElement& Root() const { return *root_; }

    // Every shape of one plan, a subpath each, with the cells it covers.
    std::vector<Shape> ShapesOf(const XMLElement& plan) const {
        const int cs = std::stoi(Attr(plan, "data-cell"));
        std::vector<Shape> out;
        // Each subpath becomes a shape of its own, so two placed copies of a module give two
        // shapes with the same identifier.
        for (const XMLElement* path : ByClass(plan, "module")) {
            const PathShape shape = ParsePath(Attr(*path, "d"));
            EXPECT_TRUE(shape.closed_all);
            for (const auto& sub : shape.subpaths)
                out.push_back({Attr(*path, "data-module"), Attr(*path, "fill"),
                               HasClass(*path, "unknown"), CellsInside(sub, cs, rows_)});
        }
        return out;
    }
    // The cells of a plan by the identifier of the shape that covers them.
    std::map<std::pair<int, int>, std::string> CoverageOf(const XMLElement& plan) const {
        std::map<std::pair<int, int>, std::string> out;
        for (const Shape& s : ShapesOf(plan))
            for (const auto& cell : s.cells) {
                // Together with a count of the map's entries this proves that every cell is
                // covered exactly once. A cell that no shape covers is simply absent from the map.
                EXPECT_FALSE(out.count(cell)) << "two shapes cover " << cell.first << "," << cell.second;
                out[cell] = s.id;
            }
        return out;
    }

    tinyxml2::XMLDocument doc_;
    const XMLElement* root_ = nullptr;
    int rows_ = 0;
};

TEST_F(PreviewXmlTest, DrawsModuleShapesDoorsMarksLegendAndTitle) {
    CorridorLayout c;
    PreviewInfo info;
    info.seed = 4242;
    info.fill = 0.45;
    info.passes = 2;
    info.start = GridPos{2, 1, 0};
    info.exit = GridPos{4, 1, 0};
    ASSERT_NO_FATAL_FAILURE(Render(c.layout, c.foundry, info));

    const auto plans = ByClass(Root(), "plan");
    ASSERT_EQ(plans.size(), 1u);
    const XMLElement& plan = *plans[0];
    EXPECT_EQ(Attr(plan, "data-level"), "0");
    ASSERT_NE(OneByClass(plan, "level-label"), nullptr);
    EXPECT_EQ(TextOf(*OneByClass(plan, "level-label")), "level 0");
    const int cs = std::stoi(Attr(plan, "data-cell"));

    // One shape per placed module, coloured by its module; the corridor's two
    // cells are one shape, a rectangle of four corners.
    std::map<std::string, std::vector<std::set<std::pair<int, int>>>> shapes;
    for (const Shape& s : ShapesOf(plan)) {
        // The foundry's identifiers 4, 7, 9 take the palette's first three colours.
        const int id = std::stoi(s.id);
        EXPECT_EQ(s.fill, LayoutPreview::FoundryColour(id == 4 ? 0 : id == 7 ? 1 : 2, id)) << s.id;
        EXPECT_FALSE(s.unknown);
        shapes[s.id].push_back(s.cells);
    }
    using Cells = std::set<std::pair<int, int>>;
    const std::map<std::string, std::vector<Cells>> want_shapes = {
        {"4", {{{4, 1}}}}, {"7", {{{2, 1}, {3, 1}}}}, {"9", {{{0, 2}}, {{1, 1}}}}};
    EXPECT_EQ(shapes, want_shapes);
    for (const XMLElement* path : ByClass(plan, "module"))
        if (Attr(*path, "data-module") == "7") {
            EXPECT_EQ(ParsePath(Attr(*path, "d")).subpaths.at(0).size(), 4u);
        }
    // y grows upward: the corridor's row 1 is the second row of the plan.
    EXPECT_EQ(Attr(*ByClass(plan, "module").at(1), "d"),
              "M" + std::to_string(2 * cs) + " " + std::to_string(cs) + "h" +
                  std::to_string(2 * cs) + "v" + std::to_string(cs) + "h" +
                  std::to_string(-2 * cs) + "z");

    // A doorway where two modules meet through their openings, once each;
    // the lone cap's opening that leads nowhere in red.
    const auto doorways = [&](const char* cls) {
        const XMLElement* doors = OneByClass(plan, cls);
        EXPECT_NE(doors, nullptr) << cls;
        std::vector<std::tuple<long, long, long, long>> out;
        if (doors) out = ParsePath(Attr(*doors, "d")).segments;
        std::sort(out.begin(), out.end());
        return out;
    };
    const long a = std::lround(cs * 0.3);
    using Seg = std::tuple<long, long, long, long>;
    EXPECT_EQ(doorways("doors"), (std::vector<Seg>{{2L * cs, cs + a, 2L * cs, 2L * cs - a},
                                                   {4L * cs, cs + a, 4L * cs, 2L * cs - a}}));
    EXPECT_EQ(doorways("dangling-doors"), (std::vector<Seg>{{cs, a, cs, cs - a}}));

    // Legend: every module used, its map name (escaped on the way) and count.
    std::map<std::string, std::pair<std::string, std::string>> legend;
    for (const XMLElement* e : ByClass(Root(), "legend-entry"))
        legend[Attr(*e, "data-module")] = {Attr(*e, "data-count"),
                                           TextOf(*OneByClass(*e, "legend-name"))};
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"4", {"1", "cap \"east\" 'end'.map"}},
        {"7", {"1", "hall.map"}},
        {"9", {"2", "caps & <west>.map"}}};
    EXPECT_EQ(legend, want);
    EXPECT_TRUE(ByClass(Root(), "legend-unknown").empty());
    EXPECT_TRUE(ByClass(Root(), "legend-unclaimed").empty());

    ASSERT_NE(OneByClass(Root(), "title"), nullptr);
    EXPECT_EQ(TextOf(*OneByClass(Root(), "title")),
              "Layout 6 x 3 x 1 cells, seed 4242, 45.0% filled, 2 passes, 4 modules placed");

    // The start and the exit as the caller gave them, in the plan and the legend.
    for (const auto& [cls, x] : {std::pair{"start", "2"}, std::pair{"exit", "4"}}) {
        const XMLElement* mark = OneByClass(plan, cls);
        ASSERT_NE(mark, nullptr) << cls;
        EXPECT_EQ(Attr(*mark, "data-x"), x);
        EXPECT_EQ(Attr(*mark, "data-y"), "1");
        const XMLElement* row = OneByClass(Root(), std::string("legend-") + cls);
        ASSERT_NE(row, nullptr) << cls;
        EXPECT_EQ(TextOf(*OneByClass(*row, "legend-name")),
                  std::string(cls) + " module, origin (" + x + ", 1, 0)");
    }

    // The marks lie wholly inside their cells, the exit large enough to find.
    {
        const XMLElement* ring = OneByClass(plan, "start");
        const double cx = std::stod(Attr(*ring, "cx")), cy = std::stod(Attr(*ring, "cy"));
        const double reach = std::stod(Attr(*ring, "r")) + std::stod(Attr(*ring, "stroke-width")) / 2;
        EXPECT_GE(cx - reach, 2 * cs);
        EXPECT_LE(cx + reach, 3 * cs);
        EXPECT_GE(cy - reach, cs);  // row 1 of 3 is the second row from the top
        EXPECT_LE(cy + reach, 2 * cs);
        EXPECT_NEAR(cx, 2.5 * cs, 0.5);
        const XMLElement* exit = OneByClass(plan, "exit");
        const double x = std::stod(Attr(*exit, "x")), y = std::stod(Attr(*exit, "y"));
        const double side = std::stod(Attr(*exit, "width"));
        const double edge = std::stod(Attr(*exit, "stroke-width")) / 2;
        EXPECT_GE(side, 0.3 * cs);
        EXPECT_GE(x - edge, 4 * cs);
        EXPECT_LE(x + side + edge, 5 * cs);
        EXPECT_GE(y - edge, cs);
        EXPECT_LE(y + side + edge, 2 * cs);
    }

    // At this size every origin cell carries its identifier, inside the cell.
    const auto labels = ByClass(plan, "label");
    EXPECT_EQ(labels.size(), 4u);
    for (const XMLElement* l : labels) {
        const Box b = TextBox(*l);
        EXPECT_GE(b.x0, 0);
        EXPECT_LE(b.x1, 6 * cs);
    }
}

TEST_F(PreviewXmlTest, MultiStoreyModuleIsMarkedOnEveryLevel) {
    Foundry foundry;
    foundry.modules.push_back(
        Module(12, "tower.map", {1, 1, 2}, {{{0, 0, 0}, OPEN_POS_Y}, {{0, 0, 1}, OPEN_NEG_X}}));
    Template layout;
    layout.Init({3, 3, 3});
    layout.Place({1, 0, 0}, foundry.modules[0]);
    PreviewInfo info;
    info.start = GridPos{0, 0, 0};  // an empty cell: nothing to mark
    ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, info));

    const auto plans = ByClass(Root(), "plan");
    ASSERT_EQ(plans.size(), 3u);
    std::vector<std::string> names, cells, ups, downs, labels, dangling;
    for (std::size_t z = 0; z < plans.size(); ++z) {
        EXPECT_EQ(Attr(*plans[z], "data-level"), std::to_string(z));
        names.push_back(TextOf(*OneByClass(*plans[z], "level-label")));
        std::string in_level;
        for (const auto& [pos, id] : CoverageOf(*plans[z]))
            in_level += std::to_string(pos.first) + std::to_string(pos.second) + ":" + id;
        cells.push_back(in_level);
        // The stair marks lie inside the tower's cell (1, 0), the lowest row.
        const int cs = std::stoi(Attr(*plans[z], "data-cell"));
        const auto marks = [&](const char* cls) {
            std::string where;
            for (const auto& sub : ParsePath(Attr(*OneByClass(*plans[z], cls), "d")).subpaths) {
                EXPECT_EQ(sub.size(), 3u);
                for (const auto& [x, y] : sub) {
                    EXPECT_GE(x, cs);
                    EXPECT_LE(x, 2 * cs);
                    EXPECT_GE(y, 2 * cs);
                    EXPECT_LE(y, 3 * cs);
                }
                where += "m";
            }
            return where;
        };
        ups.push_back(marks("stairs-up"));
        downs.push_back(marks("stairs-down"));
        std::string label_cells;
        for (const XMLElement* l : ByClass(*plans[z], "label")) {
            const Box b = TextBox(*l);
            label_cells += std::to_string(static_cast<int>((b.x0 + b.x1) / 2 / cs)) + ":" + TextOf(*l);
        }
        labels.push_back(label_cells);
        dangling.push_back(std::to_string(
            ParsePath(Attr(*OneByClass(*plans[z], "dangling-doors"), "d")).segments.size()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"level 0", "level 1", "level 2"}));
    EXPECT_EQ(cells, (std::vector<std::string>{"10:12", "10:12", ""}));
    EXPECT_EQ(ups, (std::vector<std::string>{"m", "", ""}));
    EXPECT_EQ(downs, (std::vector<std::string>{"", "m", ""}));
    // The upper storey carries the label too, in the tower's cell there.
    EXPECT_EQ(labels, (std::vector<std::string>{"1:12", "1:12", ""}));
    EXPECT_EQ(dangling, (std::vector<std::string>{"1", "1", "0"}));
    EXPECT_TRUE(ByClass(Root(), "start").empty());
    EXPECT_TRUE(ByClass(Root(), "legend-start").empty());
}

TEST_F(PreviewXmlTest, CellsOfUnknownModulesAreNeutral) {
    // 42 is missing from the foundry; 5 has no origin cell, so nothing names it.
    const PrefabModule missing =
        Module(42, "gone.map", {2, 1, 1}, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}});
    const PrefabModule headless = Module(5, "headless.map", {2, 1, 1}, {{{1, 0, 0}, 0}});
    Foundry foundry;
    foundry.modules.push_back(Module(3, "odd\x01 \xE4.map", {1, 1, 1}, {{{0, 0, 0}, 0}}));
    foundry.modules.push_back(headless);
    Template layout;
    layout.Init({4, 3, 1});
    layout.Place({0, 0, 0}, missing);
    layout.Place({0, 2, 0}, headless);
    layout.Place({3, 1, 0}, foundry.modules[0]);
    ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, PreviewInfo{}));

    // Each cell of no known module stands alone, in the neutral colour.
    std::map<std::pair<int, int>, std::tuple<std::string, std::string, bool>> seen;
    for (const Shape& s : ShapesOf(*ByClass(Root(), "plan").at(0))) {
        ASSERT_EQ(s.cells.size(), 1u);
        seen[*s.cells.begin()] = {s.id, s.fill, s.unknown};
    }
    const std::string grey = LayoutPreview::NEUTRAL_COLOUR;
    const std::map<std::pair<int, int>, std::tuple<std::string, std::string, bool>> expected = {
        {{0, 0}, {"42", grey, true}},
        {{1, 0}, {"0", grey, true}},
        {{1, 2}, {"0", grey, true}},
        {{3, 1}, {"3", LayoutPreview::FoundryColour(0, 3), false}}};
    EXPECT_EQ(seen, expected);
    const auto unknown = ByClass(Root(), "legend-unknown");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(Attr(*unknown[0], "data-module"), "42");
    EXPECT_EQ(Attr(*unknown[0], "data-count"), "1");
    const auto unclaimed = ByClass(Root(), "legend-unclaimed");
    ASSERT_EQ(unclaimed.size(), 1u);
    EXPECT_EQ(Attr(*unclaimed[0], "data-cells"), "2");
    const auto known = ByClass(Root(), "legend-entry");
    ASSERT_EQ(known.size(), 1u);
    // A control character cannot stand in XML; a Latin-1 byte is kept as its character.
    EXPECT_EQ(TextOf(*OneByClass(*known[0], "legend-name")), "odd? \xC3\xA4.map");
}

// Shapes with a notch and a hole: the outline follows the cells, clockwise
// outside and the other way round inside, so that the hole stays empty.
TEST_F(PreviewXmlTest, OutlinesFollowAnyShapeOfCells) {
    // A ring of eight cells round (1, 1), and an L of three cells.
    std::vector<std::pair<GridPos, std::uint16_t>> ring;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            if (x != 1 || y != 1) ring.push_back({{x, y, 0}, 0});
    Foundry foundry;
    foundry.modules.push_back(Module(1, "ring.map", {3, 3, 1}, ring));
    foundry.modules.push_back(
        Module(2, "ell.map", {2, 2, 1}, {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{0, 1, 0}, 0}}));
    Template layout;
    layout.Init({6, 4, 1});
    layout.Place({0, 0, 0}, foundry.modules[0]);
    layout.Place({4, 2, 0}, foundry.modules[1]);
    ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, PreviewInfo{}));
    const XMLElement& plan = *ByClass(Root(), "plan").at(0);
    std::map<std::pair<int, int>, std::string> want;
    for (const auto& [pos, openings] : ring) want[{pos.x, pos.y}] = "1";
    // The offsets (0, 0), (1, 0) and (0, 1) of the L, moved to its origin (4, 2).
    want[{4, 2}] = want[{5, 2}] = want[{4, 3}] = "2";
    std::map<std::pair<int, int>, std::string> got;
    for (const XMLElement* path : ByClass(plan, "module")) {
        // The module's subpaths together, by the nonzero rule SVG fills with.
        const PathShape shape = ParsePath(Attr(*path, "d"));
        const int cs = std::stoi(Attr(plan, "data-cell"));
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 4; ++y) {
                // Summed over all subpaths of the module: in the ring's middle the outer outline
                // gives one and the hole takes it back, so the cell stays out of the result. Had
                // both run the same way round, the sum would be two and the hole would be filled.
                int w = 0;
                for (const auto& sub : shape.subpaths)
                    w += Winding(sub, x * cs + cs / 2.0, (3 - y) * cs + cs / 2.0);
                if (w != 0) got[{x, y}] = Attr(*path, "data-module");
            }
        // The ring: its outer square and its hole; the L: six corners.
        EXPECT_EQ(shape.subpaths.size(), Attr(*path, "data-module") == "1" ? 2u : 1u);
        if (Attr(*path, "data-module") == "2") {
            EXPECT_EQ(shape.subpaths[0].size(), 6u);
        }
    }
    EXPECT_EQ(got, want);
}

// Fills the whole grid with one-cell modules and checks that the picture stays
// within a few thousand pixels, plans do not overlap, and no text runs into
// other text.
TEST_F(PreviewXmlTest, StaysReadableAndBoundedFromSmallToLargeGrids) {
    Foundry foundry;
    // The modules open along x alone, so doorways arise between neighbours in a row and nowhere
    // else: 7 * 8 = 56 on each level of the 8 x 8 x 2 grid. The last module gets a seven-digit
    // identifier to try a label that may not fit its cell.
    for (int id = 1; id <= 40; ++id)
        foundry.modules.push_back(Module(id == 40 ? 1234567 : id, "m" + std::to_string(id) + ".map",
                                         {1, 1, 1}, {{{0, 0, 0}, OPEN_POS_X | OPEN_NEG_X}}));
    struct Case {
        GridPos size;
        bool labelled;
        int least_cell;  // pixels
        double most_width, most_height;
    };
    const std::vector<Case> cases = {{{3, 3, 1}, true, 8, 2000, 2600},
                                     {{8, 8, 2}, true, 8, 2000, 2600},
                                     {{20, 5, 1}, true, 8, 2000, 2600},
                                     {{64, 64, 4}, false, 8, 2000, 2600},
                                     {{256, 256, 1}, false, 8, 2200, 3000}};
    for (const Case& c : cases) {
        const GridPos size = c.size;
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + "x" +
                     std::to_string(size.z));
        Template layout;
        layout.Init(size);
        // Neighbours along x, y and z are 7, 3 and 1 places apart in the list of 40, so no two
        // touching cells hold the same module and each cell is a shape of its own.
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    layout.Place({x, y, z}, foundry.modules[(x * 7 + y * 3 + z) % 40]);
        ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, PreviewInfo{}));
        EXPECT_LE(Number(Root(), "width"), c.most_width);
        EXPECT_LE(Number(Root(), "height"), c.most_height);
        // The limit on the file size grows with the cells: 20000 + 160 * 9 = 21440 bytes for 3 x 3
        // x 1, and about 3.2 million for 256 x 256 x 1, at 48 bytes a cell.
        const long long cells = static_cast<long long>(size.x) * size.y * size.z;
        // A shape and about a doorway per cell: a few dozen bytes each, and
        // the label where there is room for it.
        EXPECT_LE(static_cast<long long>(fs::file_size(PathOf("sample.svg"))),
                  20000 + (c.labelled ? 160 : 48) * cells);

        const auto plans = ByClass(Root(), "plan");
        ASSERT_EQ(plans.size(), static_cast<std::size_t>(size.z));
        std::vector<Box> plan_boxes;
        std::size_t labels = 0;
        for (const XMLElement* plan : plans) {
            const double cs = Number(*plan, "data-cell");
            EXPECT_GE(cs, c.least_cell);
            EXPECT_EQ(CoverageOf(*plan).size(), static_cast<std::size_t>(size.x * size.y));
            const XMLElement* grid = OneByClass(*plan, "grid");
            ASSERT_NE(grid, nullptr);
            // The grid is nested in the plan, so its place in the picture is the sum of both
            // shifts. Labels use the grid's own coordinates and are compared with cell edges
            // without any shift.
            const auto [px, py] = Translation(*plan);
            const auto [gx, gy] = Translation(*grid);
            plan_boxes.push_back({px + gx, py + gy, px + gx + size.x * cs, py + gy + size.y * cs});

            // A module label lies inside its own cell, so labels cannot meet.
            for (const XMLElement* l : ByClass(*plan, "label")) {
                ++labels;
                const Box b = TextBox(*l);
                // The left edge of the cell that holds the label's anchor: with 40 pixels a cell,
                // x = 60 gives 40.
                const auto cell_x = std::floor(Number(*l, "x") / cs) * cs;
                const auto cell_y = std::floor(Number(*l, "y") / cs) * cs;
                EXPECT_GE(Number(*l, "font-size"), 8);
                EXPECT_GE(b.x0, cell_x);
                EXPECT_LE(b.x1, cell_x + cs);
                EXPECT_GE(b.y0, cell_y);
                EXPECT_LE(b.y1, cell_y + cs);
            }
            // Axis numbers keep apart from each other.
            std::vector<Box> axis;
            for (const XMLElement* a : ByClass(*plan, "axis")) axis.push_back(TextBox(*a));
            EXPECT_FALSE(axis.empty());
            for (std::size_t i = 0; i < axis.size(); ++i)
                for (std::size_t j = i + 1; j < axis.size(); ++j)
                    EXPECT_FALSE(axis[i].Overlaps(axis[j])) << i << " " << j;
            // Every two neighbours in a row meet through their openings.
            EXPECT_EQ(ParsePath(Attr(*OneByClass(*plan, "doors"), "d")).segments.size(),
                      static_cast<std::size_t>((size.x - 1) * size.y));
        }
        for (std::size_t i = 0; i < plan_boxes.size(); ++i)
            for (std::size_t j = i + 1; j < plan_boxes.size(); ++j)
                EXPECT_FALSE(plan_boxes[i].Overlaps(plan_boxes[j]));
        if (c.labelled) {
            // Every origin but the one whose identifier is too long for its cell.
            EXPECT_GE(labels, static_cast<std::size_t>(cells) / 2);
        } else {
            // The large grids get cells too small for text, and a label must then be left out
            // altogether rather than shrunk below a readable size.
            EXPECT_EQ(labels, 0u);
        }
        std::size_t legend_total = 0;
        for (const XMLElement* e : ByClass(Root(), "legend-entry"))
            legend_total += std::stoul(Attr(*e, "data-count"));
        // Each module has one cell, so the counts must add up to the number of cells; a module
        // left out of the legend would make the sum fall short.
        EXPECT_EQ(legend_total, static_cast<std::size_t>(cells));
    }
}

TEST_F(PreviewXmlTest, GridTooLargeToDrawKeepsTitleAndLegendOnly) {
    Foundry foundry;
    foundry.modules.push_back(Module(8, "big.map", {1, 1, 1}, {{{0, 0, 0}, 0}}));
    Template layout;
    // 257 * 256 * 16 is 1052672, the number the notice has to show. It is 4096 cells more than 256
    // * 256 * 16.
    layout.Init({257, 256, 16});
    layout.Place({3, 3, 3}, foundry.modules[0]);
    ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, PreviewInfo{}));
    EXPECT_TRUE(ByClass(Root(), "plan").empty());
    EXPECT_TRUE(ByClass(Root(), "module").empty());
    ASSERT_NE(OneByClass(Root(), "too-large"), nullptr);
    EXPECT_NE(TextOf(*OneByClass(Root(), "too-large")).find("1052672 cells"), std::string::npos);
    ASSERT_EQ(ByClass(Root(), "legend-entry").size(), 1u);
    // The module is still counted although no plan is drawn, so the legend cannot depend on the
    // drawing.
    EXPECT_EQ(Attr(*ByClass(Root(), "legend-entry")[0], "data-count"), "1");
    EXPECT_LT(fs::file_size(PathOf("sample.svg")), 20000u);
}

#else

// Shows up as skipped in the results, so a build without the XML library does not look as if the
// reading tests had passed.
TEST(LayoutPreviewXml, NeedsAnXmlReader) {
    GTEST_SKIP() << "the XML library the preview's reading tests use is not built for this "
                    "platform; the picture is the same on every platform";
}

#endif

}  // namespace
