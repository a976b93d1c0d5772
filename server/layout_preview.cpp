#include "server/layout_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/files.h"
#include "server/svg_writer.h"

namespace {

// Page geometry, in pixels.
constexpr double MARGIN = 16;
constexpr double TITLE_FONT = 15;
constexpr double TITLE_HEIGHT = 34;
constexpr double LEVEL_FONT = 13;
constexpr double LEVEL_LABEL_HEIGHT = 20;
constexpr double PLAN_GAP = 28;
constexpr double MAX_PLAN_SIDE = 640;   // the longer side of one plan at most
constexpr double MAX_ROW_WIDTH = 1800;  // plans side by side up to this width, then wrapped
constexpr int MAX_CELL = 40;
constexpr int MIN_CELL = 2;
constexpr double AXIS_FONT = 10;
constexpr double AXIS_HEIGHT = 16;
constexpr double LABEL_MAX_FONT = 14;
constexpr double LABEL_MIN_FONT = 8;  // module labels smaller than this are dropped
constexpr double LEGEND_FONT = 12;
constexpr double LEGEND_ROW = 18;
constexpr double LEGEND_SWATCH = 12;
// Average advance of a sans-serif glyph, as a share of the font size.
constexpr double CHAR_WIDTH = 0.6;
// Grids with more cells are not drawn cell by cell (the file would grow past
// tens of megabytes); the picture then holds the title and the legend only.
constexpr long long MAX_DRAWN_CELLS = 64LL * 64 * 64;

constexpr const char* WALL_COLOUR = "#1e1e1e";
constexpr const char* DOOR_COLOUR = "#ffffff";
constexpr const char* DANGLING_DOOR_COLOUR = "#d32f2f";

double TextWidth(std::size_t chars, double font) {
    return static_cast<double>(chars) * font * CHAR_WIDTH;
}

std::string Int(long long v) { return std::to_string(v); }
std::string Num(double v) { return SvgWriter::Number(v); }

// One placed module, found from its origin cell.
struct Placement {
    std::int32_t id = 0;
    GridPos origin;
    const PrefabModule* module = nullptr;  // null when the foundry lacks the identifier
};

// The layout as the picture needs it: every placement and, for every grid
// cell, the placement it belongs to.
class LayoutModel {
   public:
    static constexpr int NONE = -1;

    LayoutModel(const Template& layout, const Foundry& foundry)
        : layout_(layout), size_(layout.bounds.size) {
        owner_.assign(static_cast<std::size_t>(size_.x) * size_.y * size_.z, NONE);
        // Origins first, so that a malformed cell list cannot take another
        // module's origin; then every further cell of each known module that is
        // filled and not yet claimed.
        for (int z = 0; z < size_.z; ++z)
            for (int y = 0; y < size_.y; ++y)
                for (int x = 0; x < size_.x; ++x) {
                    const GridPos p{x, y, z};
                    const Cell& c = layout.CellAt(p);
                    if (c.module_id == 0) continue;
                    owner_[Index(p)] = static_cast<int>(placements_.size());
                    placements_.push_back({c.module_id, p, foundry.FindById(c.module_id)});
                }
        for (std::size_t i = 0; i < placements_.size(); ++i) {
            const Placement& pl = placements_[i];
            if (!pl.module) continue;
            for (const Cell& mc : pl.module->cells) {
                const GridPos p = pl.origin + mc.pos;
                if (!layout.Contains(p) || !Filled(p) || owner_[Index(p)] != NONE) continue;
                owner_[Index(p)] = static_cast<int>(i);
            }
        }
    }

    const std::vector<Placement>& Placements() const { return placements_; }
    bool Inside(const GridPos& p) const { return layout_.Contains(p); }
    bool Filled(const GridPos& p) const { return Inside(p) && layout_.CellAt(p).filled != 0; }
    const Cell& At(const GridPos& p) const { return layout_.CellAt(p); }
    int Owner(const GridPos& p) const { return Inside(p) ? owner_[Index(p)] : NONE; }
    // The placement whose colour a filled cell takes, or null for the neutral colour.
    const Placement* KnownOwner(const GridPos& p) const {
        const int o = Owner(p);
        return o != NONE && placements_[o].module ? &placements_[o] : nullptr;
    }
    // Cells that belong together inside one outline: a placement's cells; a
    // filled cell of no placement stands alone; empty cells and the outside
    // form no group.
    long long Group(const GridPos& p) const {
        if (!Filled(p)) return -1;
        const int o = Owner(p);
        return o != NONE ? o : -2 - static_cast<long long>(Index(p));
    }

   private:
    std::size_t Index(const GridPos& p) const {
        return (static_cast<std::size_t>(p.x) * size_.y + p.y) * size_.z + p.z;
    }

    const Template& layout_;
    GridPos size_;
    std::vector<Placement> placements_;
    std::vector<int> owner_;
};

// How often each identifier was placed, and the module it names.
struct LegendRow {
    std::int32_t id = 0;
    int count = 0;
    const PrefabModule* module = nullptr;
};

// The smallest step of 1, 2, 5, 10, 20, 50, ... cells that spaces axis labels
// at least `needed` pixels apart.
int AxisStep(double cell, double needed) {
    for (int scale = 1;; scale *= 10) {
        for (int m : {1, 2, 5}) {
            if (m * scale * cell >= needed) return m * scale;
        }
        if (scale > 100000000) return scale * 10;
    }
}

std::string PlacedText(int count) {
    return count == 1 ? "placed once" : "placed " + Int(count) + " times";
}

std::string TitleText(const GridPos& size, const PreviewInfo& info, std::size_t placed) {
    char fill[32];
    if (std::isfinite(info.fill))
        std::snprintf(fill, sizeof fill, "%.1f%%", info.fill * 100.0);
    else
        std::snprintf(fill, sizeof fill, "?%%");
    std::string text = "Layout " + Int(size.x) + " x " + Int(size.y) + " x " + Int(size.z) +
                       " cells, seed " + Int(info.seed) + ", " + fill + " filled, " +
                       Int(info.passes) + (info.passes == 1 ? " pass" : " passes") + ", " +
                       Int(static_cast<long long>(placed)) +
                       (placed == 1 ? " module placed" : " modules placed");
    return text;
}

// Lays out the page and draws the title, one plan per level and the legend.
class PreviewRenderer {
   public:
    PreviewRenderer(const LayoutModel& model, const GridPos& size, const PreviewInfo& info)
        : model_(model), size_(size), info_(info) {
        const int longer = std::max(size.x, size.y);
        cs_ = std::clamp(static_cast<int>(MAX_PLAN_SIDE / longer), MIN_CELL, MAX_CELL);
        wall_ = std::max(1.2, cs_ / 12.0);
        thin_ = cs_ >= 6 ? 0.6 : 0.3;
        CollectLegend();
    }

    std::string Render() {
        // Axis labels every `step` cells, far enough apart not to touch.
        const int largest_index = std::max(size_.x, size_.y) - 1;
        const std::size_t digits = Int(largest_index).size();
        axis_step_ = AxisStep(cs_, std::max(TextWidth(digits, AXIS_FONT) + 4, AXIS_FONT + 2));
        axis_width_ = TextWidth(digits, AXIS_FONT) + 6;

        const double grid_w = size_.x * cs_;
        const double grid_h = size_.y * cs_;
        const double block_w = axis_width_ + grid_w;
        const double block_h = LEVEL_LABEL_HEIGHT + grid_h + AXIS_HEIGHT;
        const int columns = std::clamp(
            static_cast<int>((MAX_ROW_WIDTH + PLAN_GAP) / (block_w + PLAN_GAP)), 1, size_.z);
        const int rows = (size_.z + columns - 1) / columns;
        const long long cells = static_cast<long long>(size_.x) * size_.y * size_.z;
        const bool drawn = cells <= MAX_DRAWN_CELLS;
        const std::string note = "The grid has " + Int(cells) +
                                 " cells, too many to draw (at most " + Int(MAX_DRAWN_CELLS) + ").";
        const double plans_w = drawn ? columns * block_w + (columns - 1) * PLAN_GAP
                                     : TextWidth(note.size(), LEGEND_FONT);
        const double plans_h = drawn ? rows * block_h + (rows - 1) * PLAN_GAP : LEGEND_ROW;

        const std::string title = TitleText(size_, info_, model_.Placements().size());
        const double plans_top = MARGIN + TITLE_HEIGHT;
        const double legend_top = plans_top + plans_h + 24;
        const double width =
            2 * MARGIN + std::max({plans_w, TextWidth(title.size(), TITLE_FONT), LegendWidth()});
        const double height = legend_top + LegendHeight() + MARGIN;

        svg_.Begin(std::ceil(width), std::ceil(height));
        svg_.Text("title", {}, title);
        svg_.Empty(
            "rect",
            {{"class", "background"}, {"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
        svg_.Text("text",
                  {{"class", "title"},
                   {"x", Num(MARGIN)},
                   {"y", Num(MARGIN + TITLE_FONT)},
                   {"font-family", "sans-serif"},
                   {"font-size", Num(TITLE_FONT)},
                   {"font-weight", "bold"}},
                  title);
        if (!drawn) {
            svg_.Text("text",
                      {{"class", "too-large"},
                       {"x", Num(MARGIN)},
                       {"y", Num(plans_top + LEGEND_FONT)},
                       {"font-family", "sans-serif"},
                       {"font-size", Num(LEGEND_FONT)}},
                      note);
        }
        for (int z = 0; drawn && z < size_.z; ++z) {
            const double left = MARGIN + (z % columns) * (block_w + PLAN_GAP);
            const double top = plans_top + (z / columns) * (block_h + PLAN_GAP);
            DrawPlan(z, left, top);
        }
        DrawLegend(legend_top);
        return svg_.Finish();
    }

   private:
    double PixelX(int x) const { return x * cs_; }
    // The game's top view: y grows upward on the page.
    double PixelY(int y) const { return (size_.y - 1 - y) * cs_; }

    void CollectLegend() {
        std::map<std::int32_t, LegendRow> rows;
        for (const Placement& p : model_.Placements()) {
            LegendRow& row = rows[p.id];
            row.id = p.id;
            row.module = p.module;
            ++row.count;
        }
        for (const auto& [id, row] : rows) (row.module ? known_ : unknown_).push_back(row);
        for (int z = 0; z < size_.z; ++z)
            for (int y = 0; y < size_.y; ++y)
                for (int x = 0; x < size_.x; ++x) {
                    const GridPos p{x, y, z};
                    if (model_.Filled(p) && model_.Owner(p) == LayoutModel::NONE) ++unclaimed_;
                }
        if (info_.start && model_.Filled(*info_.start)) start_ = info_.start;
        std::size_t id_chars = 2;
        std::size_t name_chars = 0;
        for (const LegendRow& row : known_) {
            id_chars = std::max(id_chars, Int(row.id).size());
            name_chars = std::max(name_chars, row.module->map_name.size());
        }
        for (const LegendRow& row : unknown_) id_chars = std::max(id_chars, Int(row.id).size());
        if (!unknown_.empty()) name_chars = std::max(name_chars, UnknownText().size());
        if (unclaimed_) name_chars = std::max(name_chars, UnclaimedText().size());
        id_x_ = MARGIN + LEGEND_SWATCH + 8;
        name_x_ = id_x_ + TextWidth(id_chars, LEGEND_FONT) + 12;
        count_x_ = name_x_ + TextWidth(name_chars, LEGEND_FONT) + 16;
    }

    static std::string UnknownText() { return "not in the foundry"; }
    static std::string UnclaimedText() { return "cells of no known module"; }
    std::string StartText() const {
        return "start module, origin (" + Int(start_->x) + ", " + Int(start_->y) + ", " +
               Int(start_->z) + ")";
    }

    std::size_t LegendRows() const {
        return 1 + known_.size() + unknown_.size() + (unclaimed_ ? 1 : 0) + (start_ ? 1 : 0);
    }
    double LegendHeight() const { return static_cast<double>(LegendRows()) * LEGEND_ROW; }
    double LegendWidth() const {
        // The start row has no count, so its longer text may reach into that column.
        double right = count_x_ + TextWidth(PlacedText(1000000).size(), LEGEND_FONT);
        if (start_) right = std::max(right, name_x_ + TextWidth(StartText().size(), LEGEND_FONT));
        return right - MARGIN;
    }

    // One plan: its label, the cells, the module outlines, the doorways, the
    // marks of modules that reach other levels, the start mark, the module
    // labels and the axis numbers.
    void DrawPlan(int z, double left, double top) {
        svg_.Open("g", {{"class", "plan"},
                        {"data-level", Int(z)},
                        {"data-cell", Int(cs_)},
                        {"transform", "translate(" + Num(left) + "," + Num(top) + ")"}});
        svg_.Text("text",
                  {{"class", "level-label"},
                   {"x", Num(axis_width_)},
                   {"y", Num(LEVEL_FONT)},
                   {"font-family", "sans-serif"},
                   {"font-size", Num(LEVEL_FONT)},
                   {"font-weight", "bold"}},
                  "level " + Int(z));
        svg_.Open("g", {{"class", "grid"},
                        {"transform",
                         "translate(" + Num(axis_width_) + "," + Num(LEVEL_LABEL_HEIGHT) + ")"}});
        DrawCells(z);
        DrawOutline(z);
        DrawDoors(z);
        DrawStairs(z);
        DrawStart(z);
        DrawLabels(z);
        DrawAxes();
        svg_.Close();
        svg_.Close();
    }

    void DrawCells(int z) {
        const std::string side = Int(cs_);
        svg_.Open("g", {{"class", "empties"},
                        {"fill", LayoutPreview::EMPTY_COLOUR},
                        {"stroke", "#d2d2d2"},
                        {"stroke-width", Num(thin_)}});
        for (int y = 0; y < size_.y; ++y)
            for (int x = 0; x < size_.x; ++x) {
                if (model_.Filled({x, y, z})) continue;
                svg_.Empty("rect", {{"class", "empty"},
                                    {"x", Num(PixelX(x))},
                                    {"y", Num(PixelY(y))},
                                    {"width", side},
                                    {"height", side}});
            }
        svg_.Close();
        svg_.Open("g", {{"class", "cells"}, {"stroke", "#4a4a4a"}, {"stroke-width", Num(thin_)}});
        for (int y = 0; y < size_.y; ++y)
            for (int x = 0; x < size_.x; ++x) {
                const GridPos p{x, y, z};
                if (!model_.Filled(p)) continue;
                const int owner = model_.Owner(p);
                const Placement* known = model_.KnownOwner(p);
                const std::string id =
                    owner == LayoutModel::NONE ? "0" : Int(model_.Placements()[owner].id);
                svg_.Empty("rect", {{"class", "cell"},
                                    {"data-module", id},
                                    {"data-x", Int(x)},
                                    {"data-y", Int(y)},
                                    {"x", Num(PixelX(x))},
                                    {"y", Num(PixelY(y))},
                                    {"width", side},
                                    {"height", side},
                                    {"fill", known ? LayoutPreview::ModuleColour(known->id)
                                                   : LayoutPreview::NEUTRAL_COLOUR}});
            }
        svg_.Close();
    }

    // A thick line wherever a filled cell meets a cell outside its module.
    void DrawOutline(int z) {
        std::string d;
        const std::string len = Num(cs_);
        for (int y = 0; y < size_.y; ++y)
            for (int x = 0; x < size_.x; ++x) {
                const GridPos p{x, y, z};
                if (!model_.Filled(p)) continue;
                const long long group = model_.Group(p);
                const double px = PixelX(x);
                const double py = PixelY(y);
                if (model_.Group({x, y + 1, z}) != group)
                    d += "M" + Num(px) + " " + Num(py) + "h" + len;
                if (model_.Group({x, y - 1, z}) != group)
                    d += "M" + Num(px) + " " + Num(py + cs_) + "h" + len;
                if (model_.Group({x - 1, y, z}) != group)
                    d += "M" + Num(px) + " " + Num(py) + "v" + len;
                if (model_.Group({x + 1, y, z}) != group)
                    d += "M" + Num(px + cs_) + " " + Num(py) + "v" + len;
            }
        if (d.empty()) return;
        svg_.Empty("path", {{"class", "outline"},
                            {"d", d},
                            {"fill", "none"},
                            {"stroke", WALL_COLOUR},
                            {"stroke-width", Num(wall_)},
                            {"stroke-linecap", "square"}});
    }

    // A gap in the wall for every opening of every filled cell; an opening
    // that no neighbour answers is drawn in red.
    void DrawDoors(int z) {
        svg_.Open("g", {{"class", "doors"},
                        {"stroke", DOOR_COLOUR},
                        {"stroke-width", Num(wall_ * 1.6)},
                        {"stroke-linecap", "butt"}});
        const double a = cs_ * 0.3;
        const double b = cs_ * 0.7;
        for (int y = 0; y < size_.y; ++y)
            for (int x = 0; x < size_.x; ++x) {
                const GridPos p{x, y, z};
                if (!model_.Filled(p)) continue;
                const std::uint16_t openings = model_.At(p).openings;
                const double px = PixelX(x);
                const double py = PixelY(y);
                for (std::uint16_t opening : OPENING_ORDER) {
                    if (!(openings & opening)) continue;
                    double x1 = px, y1 = py, x2 = px, y2 = py;
                    const char* side = "";
                    switch (opening) {
                        case OPEN_POS_Y:
                            side = "+y", x1 += a, x2 += b;
                            break;
                        case OPEN_NEG_Y:
                            side = "-y", x1 += a, x2 += b, y1 += cs_, y2 += cs_;
                            break;
                        case OPEN_POS_X:
                            side = "+x", x1 += cs_, x2 += cs_, y1 += a, y2 += b;
                            break;
                        default:
                            side = "-x", y1 += a, y2 += b;
                            break;
                    }
                    const GridPos n = Neighbour(p, opening);
                    const bool answered =
                        model_.Filled(n) && (model_.At(n).openings & OppositeOpening(opening));
                    if (answered) {
                        svg_.Empty("line", {{"class", "door"},
                                            {"data-x", Int(x)},
                                            {"data-y", Int(y)},
                                            {"data-side", side},
                                            {"x1", Num(x1)},
                                            {"y1", Num(y1)},
                                            {"x2", Num(x2)},
                                            {"y2", Num(y2)}});
                    } else {
                        svg_.Empty("line", {{"class", "door"},
                                            {"data-x", Int(x)},
                                            {"data-y", Int(y)},
                                            {"data-side", side},
                                            {"data-dangling", "1"},
                                            {"stroke", DANGLING_DOOR_COLOUR},
                                            {"x1", Num(x1)},
                                            {"y1", Num(y1)},
                                            {"x2", Num(x2)},
                                            {"y2", Num(y2)}});
                    }
                }
            }
        svg_.Close();
    }

    // A small triangle in the cells of a module that goes on above (pointing
    // up, top right) or below (pointing down, bottom right) this level.
    void DrawStairs(int z) {
        if (cs_ < 6) return;
        svg_.Open("g", {{"class", "stairs"}, {"fill", WALL_COLOUR}});
        const double s = cs_;
        for (int y = 0; y < size_.y; ++y)
            for (int x = 0; x < size_.x; ++x) {
                const GridPos p{x, y, z};
                const int owner = model_.Owner(p);
                if (owner == LayoutModel::NONE || !model_.Filled(p)) continue;
                const double px = PixelX(x);
                const double py = PixelY(y);
                if (model_.Owner({x, y, z + 1}) == owner) {
                    svg_.Empty("path",
                               {{"class", "stair"},
                                {"data-dir", "up"},
                                {"data-x", Int(x)},
                                {"data-y", Int(y)},
                                {"d", "M" + Num(px + 0.72 * s) + " " + Num(py + 0.28 * s) + "H" +
                                          Num(px + 0.94 * s) + "L" + Num(px + 0.83 * s) + " " +
                                          Num(py + 0.06 * s) + "Z"}});
                }
                if (model_.Owner({x, y, z - 1}) == owner) {
                    svg_.Empty("path",
                               {{"class", "stair"},
                                {"data-dir", "down"},
                                {"data-x", Int(x)},
                                {"data-y", Int(y)},
                                {"d", "M" + Num(px + 0.72 * s) + " " + Num(py + 0.72 * s) + "H" +
                                          Num(px + 0.94 * s) + "L" + Num(px + 0.83 * s) + " " +
                                          Num(py + 0.94 * s) + "Z"}});
                }
            }
        svg_.Close();
    }

    void DrawStart(int z) {
        if (!start_ || start_->z != z) return;
        svg_.Empty("circle", {{"class", "start"},
                              {"data-x", Int(start_->x)},
                              {"data-y", Int(start_->y)},
                              {"cx", Num(PixelX(start_->x) + 0.18 * cs_)},
                              {"cy", Num(PixelY(start_->y) + 0.18 * cs_)},
                              {"r", Num(std::max(1.5, 0.1 * cs_))},
                              {"fill", "#ffffff"},
                              {"stroke", WALL_COLOUR},
                              {"stroke-width", Num(std::max(0.6, cs_ / 40.0))}});
    }

    // The identifier in each origin cell, as large as fits inside the cell;
    // left out where it would be too small to read.
    void DrawLabels(int z) {
        bool opened = false;
        for (const Placement& p : model_.Placements()) {
            if (p.origin.z != z) continue;
            const std::string text = Int(p.id);
            const double font =
                std::min({LABEL_MAX_FONT, cs_ * 0.36, (cs_ - 6) / (text.size() * CHAR_WIDTH)});
            if (font < LABEL_MIN_FONT) continue;
            if (!opened) {
                svg_.Open("g", {{"class", "labels"},
                                {"font-family", "sans-serif"},
                                {"text-anchor", "middle"},
                                {"fill", "#111111"}});
                opened = true;
            }
            svg_.Text("text",
                      {{"class", "label"},
                       {"data-module", text},
                       {"x", Num(PixelX(p.origin.x) + cs_ / 2.0)},
                       {"y", Num(PixelY(p.origin.y) + cs_ / 2.0 + font * 0.35)},
                       {"font-size", Num(font)}},
                      text);
        }
        if (opened) svg_.Close();
    }

    // Cell indices along the bottom (x) and the left side (y).
    void DrawAxes() {
        svg_.Open("g", {{"class", "axes"},
                        {"font-family", "sans-serif"},
                        {"font-size", Num(AXIS_FONT)},
                        {"fill", "#666666"}});
        const double bottom = size_.y * cs_ + AXIS_FONT + 2;
        for (int x = 0; x < size_.x; x += axis_step_) {
            svg_.Text("text",
                      {{"class", "axis"},
                       {"text-anchor", "middle"},
                       {"x", Num(PixelX(x) + cs_ / 2.0)},
                       {"y", Num(bottom)}},
                      Int(x));
        }
        for (int y = 0; y < size_.y; y += axis_step_) {
            svg_.Text("text",
                      {{"class", "axis"},
                       {"text-anchor", "end"},
                       {"x", "-4"},
                       {"y", Num(PixelY(y) + cs_ / 2.0 + AXIS_FONT * 0.35)}},
                      Int(y));
        }
        svg_.Close();
    }

    void LegendText(double x, double baseline, const std::string& cls, const std::string& text) {
        svg_.Text("text", {{"class", cls}, {"x", Num(x)}, {"y", Num(baseline)}}, text);
    }

    // Colour, identifier, map file and count of every module used; then the
    // identifiers missing from the foundry, cells of no module, and the start mark.
    void DrawLegend(double top) {
        svg_.Open("g", {{"class", "legend"},
                        {"font-family", "sans-serif"},
                        {"font-size", Num(LEGEND_FONT)},
                        {"fill", "#222222"}});
        double row_top = top;
        const auto baseline = [&] { return row_top + LEGEND_ROW / 2 + LEGEND_FONT * 0.35; };
        const auto swatch = [&](const std::string& colour) {
            svg_.Empty("rect", {{"class", "swatch"},
                                {"x", Num(MARGIN)},
                                {"y", Num(row_top + (LEGEND_ROW - LEGEND_SWATCH) / 2)},
                                {"width", Num(LEGEND_SWATCH)},
                                {"height", Num(LEGEND_SWATCH)},
                                {"fill", colour},
                                {"stroke", WALL_COLOUR},
                                {"stroke-width", "0.6"}});
        };
        svg_.Text("text",
                  {{"class", "legend-heading"},
                   {"x", Num(MARGIN)},
                   {"y", Num(baseline())},
                   {"font-weight", "bold"}},
                  "Modules used");
        row_top += LEGEND_ROW;
        for (const LegendRow& row : known_) {
            svg_.Open("g", {{"class", "legend-entry"},
                            {"data-module", Int(row.id)},
                            {"data-count", Int(row.count)}});
            swatch(LayoutPreview::ModuleColour(row.id));
            LegendText(id_x_, baseline(), "legend-id", Int(row.id));
            LegendText(name_x_, baseline(), "legend-name", row.module->map_name);
            LegendText(count_x_, baseline(), "legend-count", PlacedText(row.count));
            svg_.Close();
            row_top += LEGEND_ROW;
        }
        for (const LegendRow& row : unknown_) {
            svg_.Open("g", {{"class", "legend-unknown"},
                            {"data-module", Int(row.id)},
                            {"data-count", Int(row.count)}});
            swatch(LayoutPreview::NEUTRAL_COLOUR);
            LegendText(id_x_, baseline(), "legend-id", Int(row.id));
            LegendText(name_x_, baseline(), "legend-name", UnknownText());
            LegendText(count_x_, baseline(), "legend-count", PlacedText(row.count));
            svg_.Close();
            row_top += LEGEND_ROW;
        }
        if (unclaimed_) {
            svg_.Open("g", {{"class", "legend-unclaimed"}, {"data-cells", Int(unclaimed_)}});
            swatch(LayoutPreview::NEUTRAL_COLOUR);
            LegendText(name_x_, baseline(), "legend-name", UnclaimedText());
            LegendText(count_x_, baseline(), "legend-count",
                       Int(unclaimed_) + (unclaimed_ == 1 ? " cell" : " cells"));
            svg_.Close();
            row_top += LEGEND_ROW;
        }
        if (start_) {
            svg_.Open("g", {{"class", "legend-start"}});
            svg_.Empty("circle", {{"cx", Num(MARGIN + LEGEND_SWATCH / 2)},
                                  {"cy", Num(row_top + LEGEND_ROW / 2)},
                                  {"r", "4"},
                                  {"fill", "#ffffff"},
                                  {"stroke", WALL_COLOUR},
                                  {"stroke-width", "1"}});
            LegendText(name_x_, baseline(), "legend-name", StartText());
            svg_.Close();
        }
        svg_.Close();
    }

    const LayoutModel& model_;
    GridPos size_;
    const PreviewInfo& info_;
    SvgWriter svg_;
    int cs_ = MAX_CELL;  // side of one cell in pixels
    double wall_ = 1;    // width of a module's outline
    double thin_ = 0.6;  // width of the lines between cells
    int axis_step_ = 1;
    double axis_width_ = 0;
    std::vector<LegendRow> known_;
    std::vector<LegendRow> unknown_;
    long long unclaimed_ = 0;
    std::optional<GridPos> start_;
    double id_x_ = 0;
    double name_x_ = 0;
    double count_x_ = 0;
};

}  // namespace

std::string LayoutPreview::ModuleColour(std::int32_t id) {
    const std::uint32_t u = static_cast<std::uint32_t>(id);
    // Successive identifiers step around the colour wheel by the golden angle;
    // identifiers whose hues come close again (5, 8, 13 apart) differ in lightness.
    const double hue = std::fmod(static_cast<double>(u) * 137.50776405003785, 360.0);
    static constexpr double LIGHTNESS[3] = {0.65, 0.80, 0.70};
    const double l = LIGHTNESS[u % 3];
    const double s = 0.85;
    const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
    const double h = hue / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h) % 6) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    const double m = l - c / 2.0;
    const auto channel = [m](double v) {
        return static_cast<unsigned>(std::lround(std::clamp(v + m, 0.0, 1.0) * 255.0));
    };
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", channel(r), channel(g), channel(b));
    return out;
}

bool LayoutPreview::Write(const std::string& path, const Template& layout, const Foundry& foundry,
                          const PreviewInfo& info, std::string* error) {
    const GridPos size = layout.bounds.size;
    if (size.x <= 0 || size.y <= 0 || size.z <= 0) {
        if (error) {
            *error = "cannot draw the layout preview " + path + ": the grid " + Int(size.x) +
                     " x " + Int(size.y) + " x " + Int(size.z) + " has no cells";
        }
        return false;
    }
    const LayoutModel model(layout, foundry);
    const std::string svg = PreviewRenderer(model, size, info).Render();
    std::string why;
    if (!platform::WriteFileAtomically(path, svg, &why)) {
        if (error) *error = "cannot write the layout preview " + path + ": " + why;
        return false;
    }
    return true;
}
