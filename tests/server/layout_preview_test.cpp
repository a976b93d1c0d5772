#include "server/layout_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "server/svg_writer.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// A tiny XML reader: checks that a document is well-formed (one root, tags
// balanced, attributes quoted and unique, entities known, valid UTF-8) and
// keeps the elements as a tree to query.

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // character data directly inside, entities decoded
    std::vector<std::unique_ptr<Element>> children;
    const Element* parent = nullptr;

    std::string Attr(const std::string& key) const {
        auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
    double Number(const std::string& key) const { return std::stod(Attr(key)); }
    bool HasClass(const std::string& cls) const {
        std::istringstream words(Attr("class"));
        std::string w;
        while (words >> w)
            if (w == cls) return true;
        return false;
    }
};

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class XmlReader {
   public:
    explicit XmlReader(const std::string& text) : s_(text) {}

    // Parses the whole document into root; false with a reason otherwise.
    bool Parse(Element& root, std::string& error) {
        if (!ValidUtf8(s_)) return Fail(error, "not valid UTF-8");
        std::vector<Element*> open;
        bool have_root = false;
        while (i_ < s_.size()) {
            if (Starts("<?")) {
                if (!SkipPast("?>")) return Fail(error, "unterminated processing instruction");
            } else if (Starts("<!--")) {
                if (!SkipPast("-->")) return Fail(error, "unterminated comment");
            } else if (Starts("</")) {
                i_ += 2;
                const std::string name = Name();
                SkipBlanks();
                if (name.empty() || !Eat('>')) return Fail(error, "bad end tag");
                if (open.empty() || open.back()->name != name)
                    return Fail(error, "end tag </" + name + "> does not match");
                open.pop_back();
            } else if (Starts("<")) {
                ++i_;
                const std::string name = Name();
                if (name.empty()) return Fail(error, "bad start tag");
                Element* element;
                if (open.empty()) {
                    if (have_root) return Fail(error, "a second root element");
                    have_root = true;
                    element = &root;
                } else {
                    open.back()->children.push_back(std::make_unique<Element>());
                    element = open.back()->children.back().get();
                    element->parent = open.back();
                }
                element->name = name;
                for (;;) {
                    const bool blank = SkipBlanks();
                    if (Eat('>')) {
                        open.push_back(element);
                        break;
                    }
                    if (Starts("/>")) {
                        i_ += 2;
                        break;
                    }
                    if (!blank) return Fail(error, "attributes of <" + name + "> not separated");
                    const std::string key = Name();
                    SkipBlanks();
                    if (key.empty() || !Eat('=')) return Fail(error, "bad attribute in " + name);
                    SkipBlanks();
                    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\''))
                        return Fail(error, "attribute " + key + " not quoted");
                    const char quote = s_[i_++];
                    const std::size_t end = s_.find(quote, i_);
                    if (end == std::string::npos) return Fail(error, "unterminated attribute");
                    std::string value;
                    if (!Decode(s_.substr(i_, end - i_), value))
                        return Fail(error, "bad character data in attribute " + key);
                    i_ = end + 1;
                    if (!element->attributes.emplace(key, value).second)
                        return Fail(error, "attribute " + key + " given twice");
                }
            } else {
                const std::size_t end = std::min(s_.find('<', i_), s_.size());
                std::string text;
                if (!Decode(s_.substr(i_, end - i_), text)) return Fail(error, "bad text");
                if (open.empty()) {
                    if (text.find_first_not_of(" \t\r\n") != std::string::npos)
                        return Fail(error, "text outside the root");
                } else {
                    open.back()->text += text;
                }
                i_ = end;
            }
        }
        if (!open.empty()) return Fail(error, "<" + open.back()->name + "> is never closed");
        if (!have_root) return Fail(error, "no root element");
        return true;
    }

   private:
    bool Fail(std::string& error, const std::string& why) {
        error = why + " at offset " + std::to_string(i_);
        return false;
    }
    bool Starts(const char* p) const { return s_.compare(i_, std::strlen(p), p) == 0; }
    bool Eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool SkipPast(const char* p) {
        const std::size_t at = s_.find(p, i_);
        if (at == std::string::npos) return false;
        i_ = at + std::strlen(p);
        return true;
    }
    bool SkipBlanks() {
        const std::size_t from = i_;
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) && s_[i_]) ++i_;
        return i_ > from;
    }
    std::string Name() {
        const std::size_t from = i_;
        while (i_ < s_.size() &&
               (std::isalnum(static_cast<unsigned char>(s_[i_])) || std::strchr("_:-.", s_[i_]))) {
            ++i_;
        }
        std::string name = s_.substr(from, i_ - from);
        if (!name.empty() && (std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '-' ||
                              name[0] == '.')) {
            return {};
        }
        return name;
    }
    // Decodes entities; false on a raw '<', an unknown entity or a control character.
    static bool Decode(const std::string& raw, std::string& out) {
        for (std::size_t k = 0; k < raw.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(raw[k]);
            if (c == '<') return false;
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            if (c != '&') {
                out += static_cast<char>(c);
                continue;
            }
            const std::size_t semi = raw.find(';', k);
            if (semi == std::string::npos) return false;
            const std::string entity = raw.substr(k + 1, semi - k - 1);
            static const std::map<std::string, char> named = {
                {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
            if (auto it = named.find(entity); it != named.end()) {
                out += it->second;
            } else if (entity.size() > 1 && entity[0] == '#') {
                const bool hex = entity[1] == 'x';
                const std::string digits = entity.substr(hex ? 2 : 1);
                if (digits.empty() ||
                    digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                        std::string::npos) {
                    return false;
                }
                AppendUtf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
            } else {
                return false;
            }
            k = semi;
        }
        return true;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

void Collect(const Element& e, const std::string& cls, std::vector<const Element*>& out) {
    if (e.HasClass(cls)) out.push_back(&e);
    for (const auto& c : e.children) Collect(*c, cls, out);
}

std::vector<const Element*> ByClass(const Element& root, const std::string& cls) {
    std::vector<const Element*> out;
    Collect(root, cls, out);
    return out;
}

const Element* ChildByClass(const Element& e, const std::string& cls) {
    auto all = ByClass(e, cls);
    return all.empty() ? nullptr : all.front();
}

// The translation of a transform="translate(x,y)".
std::pair<double, double> Translation(const Element& e) {
    double x = 0, y = 0;
    std::sscanf(e.Attr("transform").c_str(), "translate(%lf,%lf)", &x, &y);
    return {x, y};
}

struct Box {
    double x0, y0, x1, y1;
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// An attribute of the element or, when it has none, of the nearest ancestor
// that has one (as SVG presentation attributes inherit).
std::string Inherited(const Element& e, const std::string& key) {
    for (const Element* at = &e; at; at = at->parent)
        if (at->attributes.count(key)) return at->Attr(key);
    return {};
}

// The box a text element covers, with the usual estimate of a glyph's advance.
Box TextBox(const Element& t) {
    const double font = std::stod(Inherited(t, "font-size"));
    const double w = t.text.size() * font * 0.6;
    const double x = t.Number("x");
    const double y = t.Number("y");
    const std::string anchor = Inherited(t, "text-anchor");
    const double left = anchor == "middle" ? x - w / 2 : anchor == "end" ? x - w : x;
    return {left, y - font * 0.75, left + w, y + font * 0.25};
}

// ---------------------------------------------------------------------------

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

int Bits(std::uint16_t v) { return std::popcount(v); }

class LayoutPreviewTest : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velloran_preview_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Writes the preview and reads it back as a checked XML tree.
    void Render(const Template& layout, const Foundry& foundry, const PreviewInfo& info,
                Element& root) {
        const std::string path = PathOf("sample.svg");
        std::string error;
        ASSERT_TRUE(LayoutPreview().Write(path, layout, foundry, info, &error)) << error;
        const std::string text = Slurp(path);
        ASSERT_TRUE(XmlReader(text).Parse(root, error)) << error;
        ASSERT_EQ(root.name, "svg");
    }

    // Filled cells of one plan by grid position.
    static std::map<std::pair<int, int>, const Element*> CellsOf(const Element& plan) {
        std::map<std::pair<int, int>, const Element*> out;
        for (const Element* c : ByClass(plan, "cell"))
            out[{std::stoi(c->Attr("data-x")), std::stoi(c->Attr("data-y"))}] = c;
        return out;
    }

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
        layout.Place({2, 1, 0}, foundry.modules[1]);
        layout.Place({1, 1, 0}, foundry.modules[2]);
        layout.Place({4, 1, 0}, foundry.modules[0]);
        layout.Place({0, 2, 0}, foundry.modules[2]);
    }
};

TEST_F(LayoutPreviewTest, DrawsCellsDoorsOutlineLegendAndTitle) {
    CorridorLayout c;
    PreviewInfo info;
    info.seed = 4242;
    info.fill = 0.45;
    info.passes = 2;
    info.start = GridPos{2, 1, 0};
    Element root;
    ASSERT_NO_FATAL_FAILURE(Render(c.layout, c.foundry, info, root));

    const auto plans = ByClass(root, "plan");
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0]->Attr("data-level"), "0");
    ASSERT_NE(ChildByClass(*plans[0], "level-label"), nullptr);
    EXPECT_EQ(ChildByClass(*plans[0], "level-label")->text, "level 0");

    // One square per filled cell, coloured by its module; the rest grey.
    const std::map<std::pair<int, int>, int> expected = {
        {{2, 1}, 7}, {{3, 1}, 7}, {{1, 1}, 9}, {{4, 1}, 4}, {{0, 2}, 9}};
    const auto cells = CellsOf(*plans[0]);
    ASSERT_EQ(cells.size(), expected.size());
    for (const auto& [pos, id] : expected) {
        ASSERT_TRUE(cells.count(pos)) << pos.first << "," << pos.second;
        EXPECT_EQ(cells.at(pos)->Attr("data-module"), std::to_string(id));
        EXPECT_EQ(cells.at(pos)->Attr("fill"), LayoutPreview::ModuleColour(id));
    }
    EXPECT_EQ(ByClass(root, "empty").size(), 6u * 3u - expected.size());
    // y grows upward: row 2 is the top row of the plan.
    const double cs = plans[0]->Number("data-cell");
    EXPECT_EQ(cells.at({0, 2})->Number("y"), 0);
    EXPECT_EQ(cells.at({1, 1})->Number("y"), cs);
    EXPECT_EQ(cells.at({4, 1})->Number("x"), 4 * cs);

    // One doorway per opening; the one of the lone cap leads nowhere.
    int openings = 0;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y) openings += Bits(c.layout.CellAt({x, y, 0}).openings);
    const auto doors = ByClass(root, "door");
    EXPECT_EQ(doors.size(), static_cast<std::size_t>(openings));
    std::vector<const Element*> dangling;
    for (const Element* d : doors)
        if (d->Attr("data-dangling") == "1") dangling.push_back(d);
    ASSERT_EQ(dangling.size(), 1u);
    EXPECT_EQ(dangling[0]->Attr("data-x"), "0");
    EXPECT_EQ(dangling[0]->Attr("data-y"), "2");
    EXPECT_EQ(dangling[0]->Attr("data-side"), "+x");

    // The outline runs between modules, not between the corridor's own cells.
    const auto outlines = ByClass(*plans[0], "outline");
    ASSERT_EQ(outlines.size(), 1u);
    const std::string d = outlines[0]->Attr("d");
    const auto vertical = [&](int x, int y) {
        return "M" + SvgWriter::Number(x * cs) + " " + SvgWriter::Number((2 - y) * cs) + "v" +
               SvgWriter::Number(cs);
    };
    EXPECT_NE(d.find(vertical(2, 1)), std::string::npos);  // between 9 and 7
    EXPECT_NE(d.find(vertical(4, 1)), std::string::npos);  // between 7 and 4
    EXPECT_EQ(d.find(vertical(3, 1)), std::string::npos);  // inside 7

    // Legend: every module used, its map name (escaped on the way) and count.
    std::map<std::string, std::pair<std::string, std::string>> legend;
    for (const Element* e : ByClass(root, "legend-entry"))
        legend[e->Attr("data-module")] = {e->Attr("data-count"),
                                          ChildByClass(*e, "legend-name")->text};
    const std::map<std::string, std::pair<std::string, std::string>> want = {
        {"4", {"1", "cap \"east\" 'end'.map"}},
        {"7", {"1", "hall.map"}},
        {"9", {"2", "caps & <west>.map"}}};
    EXPECT_EQ(legend, want);
    EXPECT_TRUE(ByClass(root, "legend-unknown").empty());
    EXPECT_TRUE(ByClass(root, "legend-unclaimed").empty());

    const auto title = ByClass(root, "title");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0]->text,
              "Layout 6 x 3 x 1 cells, seed 4242, 45.0% filled, 2 passes, 4 modules placed");

    const auto start = ByClass(root, "start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]->Attr("data-x"), "2");
    EXPECT_EQ(start[0]->Attr("data-y"), "1");
    EXPECT_EQ(ByClass(root, "legend-start").size(), 1u);

    // At this size every origin cell carries its identifier, inside the cell.
    const auto labels = ByClass(*plans[0], "label");
    EXPECT_EQ(labels.size(), 4u);
    for (const Element* l : labels) {
        const Box b = TextBox(*l);
        EXPECT_GE(b.x0, 0);
        EXPECT_LE(b.x1, 6 * cs);
    }
}

TEST_F(LayoutPreviewTest, MultiStoreyModuleIsMarkedOnEveryLevel) {
    Foundry foundry;
    foundry.modules.push_back(
        Module(12, "tower.map", {1, 1, 2}, {{{0, 0, 0}, OPEN_POS_Y}, {{0, 0, 1}, OPEN_NEG_X}}));
    Template layout;
    layout.Init({3, 3, 3});
    layout.Place({1, 0, 0}, foundry.modules[0]);
    PreviewInfo info;
    info.start = GridPos{0, 0, 0};  // an empty cell: nothing to mark
    Element root;
    ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, info, root));

    const auto plans = ByClass(root, "plan");
    ASSERT_EQ(plans.size(), 3u);
    std::vector<std::string> cells, ups, downs, labels, names;
    for (std::size_t z = 0; z < plans.size(); ++z) {
        EXPECT_EQ(plans[z]->Attr("data-level"), std::to_string(z));
        names.push_back(ChildByClass(*plans[z], "level-label")->text);
        std::string in_level;
        for (const auto& [pos, cell] : CellsOf(*plans[z]))
            in_level += std::to_string(pos.first) + std::to_string(pos.second) + ":" +
                        cell->Attr("data-module");
        cells.push_back(in_level);
        std::string up, down;
        for (const Element* s : ByClass(*plans[z], "stair"))
            (s->Attr("data-dir") == "up" ? up : down) += s->Attr("data-x") + s->Attr("data-y");
        ups.push_back(up);
        downs.push_back(down);
        labels.push_back(std::to_string(ByClass(*plans[z], "label").size()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"level 0", "level 1", "level 2"}));
    EXPECT_EQ(cells, (std::vector<std::string>{"10:12", "10:12", ""}));
    EXPECT_EQ(ups, (std::vector<std::string>{"10", "", ""}));
    EXPECT_EQ(downs, (std::vector<std::string>{"", "10", ""}));
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "0", "0"}));  // only at the origin
    EXPECT_EQ(ByClass(root, "door").size(), 2u);
    EXPECT_TRUE(ByClass(root, "start").empty());
    EXPECT_TRUE(ByClass(root, "legend-start").empty());
}

TEST_F(LayoutPreviewTest, CellsOfUnknownModulesAreNeutral) {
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
    Element root;
    ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, PreviewInfo{}, root));

    const auto cells = CellsOf(*ByClass(root, "plan").at(0));
    ASSERT_EQ(cells.size(), 4u);
    const std::map<std::pair<int, int>, std::pair<std::string, std::string>> expected = {
        {{0, 0}, {"42", LayoutPreview::NEUTRAL_COLOUR}},
        {{1, 0}, {"0", LayoutPreview::NEUTRAL_COLOUR}},
        {{1, 2}, {"0", LayoutPreview::NEUTRAL_COLOUR}},
        {{3, 1}, {"3", LayoutPreview::ModuleColour(3)}}};
    for (const auto& [pos, want] : expected) {
        ASSERT_TRUE(cells.count(pos));
        EXPECT_EQ(cells.at(pos)->Attr("data-module"), want.first);
        EXPECT_EQ(cells.at(pos)->Attr("fill"), want.second);
    }
    const auto unknown = ByClass(root, "legend-unknown");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0]->Attr("data-module"), "42");
    EXPECT_EQ(unknown[0]->Attr("data-count"), "1");
    const auto unclaimed = ByClass(root, "legend-unclaimed");
    ASSERT_EQ(unclaimed.size(), 1u);
    EXPECT_EQ(unclaimed[0]->Attr("data-cells"), "2");
    const auto known = ByClass(root, "legend-entry");
    ASSERT_EQ(known.size(), 1u);
    // A control character cannot stand in XML; a Latin-1 byte is kept as its character.
    EXPECT_EQ(ChildByClass(*known[0], "legend-name")->text, "odd? \xC3\xA4.map");
}

TEST(SvgWriter, EscapesWhatXmlCannotHoldAsIs) {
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

TEST(LayoutPreviewColour, StableAndDistinct) {
    EXPECT_EQ(LayoutPreview::ModuleColour(7), LayoutPreview::ModuleColour(7));
    std::vector<std::tuple<int, int, int>> rgb;
    for (int id :
         {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 100000, 2147483647}) {
        const std::string c = LayoutPreview::ModuleColour(id);
        ASSERT_EQ(c.size(), 7u) << c;
        ASSERT_EQ(c[0], '#');
        EXPECT_NE(c, LayoutPreview::NEUTRAL_COLOUR);
        EXPECT_NE(c, LayoutPreview::EMPTY_COLOUR);
        unsigned r, g, b;
        ASSERT_EQ(std::sscanf(c.c_str(), "#%2x%2x%2x", &r, &g, &b), 3);
        if (id >= 1 && id <= 16)
            rgb.emplace_back(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    }
    // Identifiers of one foundry are usually close together: their colours must not be.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        for (std::size_t j = i + 1; j < rgb.size(); ++j) {
            const auto [r1, g1, b1] = rgb[i];
            const auto [r2, g2, b2] = rgb[j];
            const double dist =
                std::sqrt((r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2));
            EXPECT_GE(dist, 32) << "ids " << i + 1 << " and " << j + 1;
        }
}

// Fills the whole grid with one-cell modules and checks that the picture stays
// within a screen, plans do not overlap, and no text runs into other text.
TEST_F(LayoutPreviewTest, StaysReadableFromSmallToLargeGrids) {
    Foundry foundry;
    for (int id = 1; id <= 40; ++id)
        foundry.modules.push_back(Module(id == 40 ? 1234567 : id, "m" + std::to_string(id) + ".map",
                                         {1, 1, 1}, {{{0, 0, 0}, 0}}));
    const std::vector<std::tuple<GridPos, bool>> cases = {
        {{3, 3, 1}, true}, {{8, 8, 2}, true}, {{20, 5, 1}, true}, {{64, 64, 4}, false}};
    for (const auto& [size, labelled] : cases) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y) + "x" +
                     std::to_string(size.z));
        Template layout;
        layout.Init(size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    layout.Place({x, y, z}, foundry.modules[(x * 7 + y * 3 + z) % 40]);
        Element root;
        ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, PreviewInfo{}, root));
        EXPECT_LE(root.Number("width"), 2000);
        EXPECT_LE(root.Number("height"), 2600);

        const auto plans = ByClass(root, "plan");
        ASSERT_EQ(plans.size(), static_cast<std::size_t>(size.z));
        std::vector<Box> plan_boxes;
        std::size_t labels = 0;
        for (const Element* plan : plans) {
            const double cs = plan->Number("data-cell");
            EXPECT_GE(cs, 8);
            EXPECT_EQ(ByClass(*plan, "cell").size(), static_cast<std::size_t>(size.x * size.y));
            const Element* grid = ChildByClass(*plan, "grid");
            ASSERT_NE(grid, nullptr);
            const auto [px, py] = Translation(*plan);
            const auto [gx, gy] = Translation(*grid);
            plan_boxes.push_back({px + gx, py + gy, px + gx + size.x * cs, py + gy + size.y * cs});

            // A module label lies inside its own cell, so labels cannot meet.
            for (const Element* l : ByClass(*plan, "label")) {
                ++labels;
                const Box b = TextBox(*l);
                const auto cell_x = std::floor(l->Number("x") / cs) * cs;
                const auto cell_y = std::floor(l->Number("y") / cs) * cs;
                EXPECT_GE(l->Number("font-size"), 8);
                EXPECT_GE(b.x0, cell_x);
                EXPECT_LE(b.x1, cell_x + cs);
                EXPECT_GE(b.y0, cell_y);
                EXPECT_LE(b.y1, cell_y + cs);
            }
            // Axis numbers keep apart from each other.
            std::vector<Box> axis;
            for (const Element* a : ByClass(*plan, "axis")) axis.push_back(TextBox(*a));
            EXPECT_FALSE(axis.empty());
            for (std::size_t i = 0; i < axis.size(); ++i)
                for (std::size_t j = i + 1; j < axis.size(); ++j)
                    EXPECT_FALSE(axis[i].Overlaps(axis[j])) << i << " " << j;
        }
        for (std::size_t i = 0; i < plan_boxes.size(); ++i)
            for (std::size_t j = i + 1; j < plan_boxes.size(); ++j)
                EXPECT_FALSE(plan_boxes[i].Overlaps(plan_boxes[j]));
        if (labelled) {
            // Every origin but the one whose identifier is too long for its cell.
            EXPECT_GE(labels, static_cast<std::size_t>(size.x * size.y * size.z) / 2);
        } else {
            EXPECT_EQ(labels, 0u);
        }
        std::size_t legend_total = 0;
        for (const Element* e : ByClass(root, "legend-entry"))
            legend_total += std::stoul(e->Attr("data-count"));
        EXPECT_EQ(legend_total, static_cast<std::size_t>(size.x * size.y * size.z));
    }
}

TEST_F(LayoutPreviewTest, GridTooLargeToDrawKeepsTitleAndLegendOnly) {
    Foundry foundry;
    foundry.modules.push_back(Module(8, "big.map", {1, 1, 1}, {{{0, 0, 0}, 0}}));
    Template layout;
    layout.Init({65, 64, 64});
    layout.Place({3, 3, 3}, foundry.modules[0]);
    Element root;
    ASSERT_NO_FATAL_FAILURE(Render(layout, foundry, PreviewInfo{}, root));
    EXPECT_TRUE(ByClass(root, "plan").empty());
    EXPECT_TRUE(ByClass(root, "cell").empty());
    ASSERT_EQ(ByClass(root, "too-large").size(), 1u);
    EXPECT_NE(ByClass(root, "too-large")[0]->text.find("266240 cells"), std::string::npos);
    ASSERT_EQ(ByClass(root, "legend-entry").size(), 1u);
    EXPECT_EQ(ByClass(root, "legend-entry")[0]->Attr("data-count"), "1");
    EXPECT_LT(fs::file_size(PathOf("sample.svg")), 20000u);
}

TEST_F(LayoutPreviewTest, FailuresNameTheFileAndLeaveItAlone) {
    CorridorLayout c;
    std::string error;
    const std::string missing_dir = PathOf("no/such/dir/sample.svg");
    EXPECT_FALSE(LayoutPreview().Write(missing_dir, c.layout, c.foundry, PreviewInfo{}, &error));
    EXPECT_NE(error.find(missing_dir), std::string::npos) << error;

    const std::string path = PathOf("sample.svg");
    { std::ofstream(path) << "old picture"; }
    Template never_sized;
    error.clear();
    EXPECT_FALSE(LayoutPreview().Write(path, never_sized, c.foundry, PreviewInfo{}, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("no cells"), std::string::npos) << error;
    EXPECT_EQ(Slurp(path), "old picture");

    // A good write replaces the old file whole and leaves nothing else behind.
    ASSERT_TRUE(LayoutPreview().Write(path, c.layout, c.foundry, PreviewInfo{}, &error)) << error;
    EXPECT_EQ(Slurp(path).rfind("<?xml", 0), 0u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 1u);
}

}  // namespace
