#include "server/layout_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/binary_file.h"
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
// A cell's side: as large as lets the longer side of a plan reach
// SMALL_PLAN_SIDE, but at least READABLE_CELL as long as the plan stays
// within LARGE_PLAN_SIDE, and never so large that all plans together cover
// more than MAX_PLANS_AREA; from MIN_CELL to MAX_CELL.
constexpr int SMALL_PLAN_SIDE = 640;
constexpr int LARGE_PLAN_SIDE = 2048;
constexpr int READABLE_CELL = 8;
constexpr double MAX_PLANS_AREA = 4096.0 * 4096.0;
constexpr int MAX_CELL = 40;
constexpr int MIN_CELL = 2;
constexpr double MAX_ROW_WIDTH = 1800;  // plans side by side up to this width, then wrapped
constexpr double AXIS_FONT = 10;
constexpr double AXIS_HEIGHT = 16;
constexpr double LABEL_MAX_FONT = 14;
constexpr double LABEL_MIN_FONT = 8;  // module labels smaller than this are dropped
constexpr double LEGEND_FONT = 12;
constexpr double LEGEND_ROW = 18;
constexpr double LEGEND_SWATCH = 12;
// Average advance of a sans-serif glyph, as a share of the font size.
constexpr double CHAR_WIDTH = 0.6;

constexpr const char* WALL_COLOUR = "#1e1e1e";
constexpr const char* DOOR_COLOUR = "#ffffff";
constexpr const char* DANGLING_DOOR_COLOUR = "#d32f2f";
constexpr const char* GRID_LINE_COLOUR = "#d2d2d2";
constexpr const char* EXIT_COLOUR = "#2e7d32";

double TextWidth(std::size_t chars, double font) {
    return static_cast<double>(chars) * font * CHAR_WIDTH;
}

std::string Int(long long v) {
    std::string s;
    SvgWriter::AppendInt(s, v);
    return s;
}
std::string Num(double v) { return SvgWriter::Number(v); }
long long Round(double v) { return std::lround(v); }

// How often an identifier was placed, and the module it names (null when the
// foundry lacks it).
struct LegendRow {
    std::int32_t id = 0;
    int count = 0;
    const PrefabModule* module = nullptr;
};

// The layout as the picture needs it: for every grid cell the origin cell of
// the placed module it belongs to, and what was placed.
class LayoutModel {
   public:
    static constexpr std::int32_t NONE = -1;
    // Beside a cell's openings: the cell is filled.
    static constexpr std::uint16_t FILLED = 0x8000;

    LayoutModel(const Template& layout, const Foundry& foundry)
        : layout_(layout), size_(layout.bounds.size) {
        // The first module of the foundry's list with each identifier, as FindById.
        for (const PrefabModule& m : foundry.modules) by_id_.emplace_back(m.id, &m);
        std::stable_sort(by_id_.begin(), by_id_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        by_id_.erase(std::unique(by_id_.begin(), by_id_.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     by_id_.end());

        owner_.assign(static_cast<std::size_t>(size_.x) * size_.y * size_.z, NONE);
        openings_.assign(owner_.size(), 0);
        // The template's cells in the order they lie in memory: which are
        // filled, their openings, and the origins, each its own owner.
        LegendRow* row = nullptr;
        for (int x = 0; x < size_.x; ++x)
            for (int y = 0; y < size_.y; ++y)
                for (int z = 0; z < size_.z; ++z) {
                    const Cell& c = layout.CellAt({x, y, z});
                    const std::int32_t i = Index({x, y, z});
                    if (c.filled) openings_[i] = static_cast<std::uint16_t>(FILLED | (c.openings & OPEN_ALL));
                    if (c.module_id == 0) continue;
                    owner_[i] = i;
                    if (!row || row->id != c.module_id) {
                        row = &rows_[c.module_id];
                        row->id = c.module_id;
                        row->module = Find(c.module_id);
                    }
                    ++row->count;
                    ++placed_;
                }
        // Origins first, so that a malformed cell list cannot take another
        // module's origin; then, origin by origin (z, then y, then x), every
        // further cell of its module that is filled and not yet claimed.
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(owner_.size()); ++i) {
            if (owner_[i] != i) continue;
            const GridPos o = Position(i);
            const PrefabModule* m = Find(layout.CellAt(o).module_id);
            if (!m) continue;
            for (const Cell& mc : m->cells) {
                const GridPos p = o + mc.pos;
                if (!Inside(p)) continue;
                const std::int32_t at = Index(p);
                if (openings_[at] & FILLED && owner_[at] == NONE) owner_[at] = i;
            }
        }
        // Then the filled cells of no module, each standing alone; an empty
        // cell belongs to none.
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(owner_.size()); ++i) {
            if (!(openings_[i] & FILLED)) {
                owner_[i] = NONE;
            } else if (owner_[i] == NONE) {
                owner_[i] = i;
                ++unclaimed_;
            }
        }
    }

    const GridPos& Size() const { return size_; }
    std::size_t Placed() const { return placed_; }
    const std::map<std::int32_t, LegendRow>& Rows() const { return rows_; }
    long long Unclaimed() const { return unclaimed_; }

    bool Inside(const GridPos& p) const {
        return p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < size_.x && p.y < size_.y && p.z < size_.z;
    }
    bool Filled(const GridPos& p) const { return Owner(p) != NONE; }
    const Cell& At(const GridPos& p) const { return layout_.CellAt(p); }
    // The openings of a filled cell (0 for others).
    std::uint16_t Openings(const GridPos& p) const {
        return Inside(p) ? static_cast<std::uint16_t>(openings_[Index(p)] & OPEN_ALL) : 0;
    }
    // The origin cell's index of the module a cell belongs to (a filled cell
    // of no module is its own), NONE for empty cells and the outside.
    std::int32_t Owner(const GridPos& p) const { return Inside(p) ? owner_[Index(p)] : NONE; }
    // The identifier a filled cell shows: its module's, 0 for a cell of none.
    std::int32_t ShownId(std::int32_t owner) const {
        return layout_.CellAt(Position(owner)).module_id;
    }
    const PrefabModule* Find(std::int32_t id) const {
        const auto it = std::lower_bound(by_id_.begin(), by_id_.end(), id,
                                         [](const auto& e, std::int32_t v) { return e.first < v; });
        return it != by_id_.end() && it->first == id ? it->second : nullptr;
    }
    std::int32_t Index(const GridPos& p) const {
        return static_cast<std::int32_t>((static_cast<std::size_t>(p.z) * size_.y + p.y) * size_.x +
                                         p.x);
    }
    GridPos Position(std::int32_t i) const {
        const std::int32_t level = size_.x * size_.y;
        return {i % size_.x, (i % level) / size_.x, i / level};
    }

    // The module's rank among the foundry's identifiers (ascending); its colour.
    std::size_t Rank(std::int32_t id) const {
        return static_cast<std::size_t>(
            std::lower_bound(by_id_.begin(), by_id_.end(), id,
                             [](const auto& e, std::int32_t v) { return e.first < v; }) -
            by_id_.begin());
    }
    std::string Colour(std::int32_t id) const { return LayoutPreview::FoundryColour(Rank(id), id); }

   private:
    const Template& layout_;
    GridPos size_;
    std::vector<std::pair<std::int32_t, const PrefabModule*>> by_id_;
    std::vector<std::int32_t> owner_;
    std::vector<std::uint16_t> openings_;  // FILLED and the openings of every cell
    std::map<std::int32_t, LegendRow> rows_;
    std::size_t placed_ = 0;
    long long unclaimed_ = 0;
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

// The side of a cell in pixels for a grid of this size.
int CellSide(const GridPos& size) {
    const int longer = std::max(size.x, size.y);
    int side = std::max(SMALL_PLAN_SIDE / longer, std::min(READABLE_CELL, LARGE_PLAN_SIDE / longer));
    const double cells = static_cast<double>(size.x) * size.y * size.z;
    side = std::min(side, static_cast<int>(std::sqrt(MAX_PLANS_AREA / cells)));
    return std::clamp(side, MIN_CELL, MAX_CELL);
}

// Lays out the page and draws the title, one plan per level and the legend.
class PreviewRenderer {
   public:
    PreviewRenderer(const LayoutModel& model, const PreviewInfo& info, SvgWriter& svg)
        : model_(model), size_(model.Size()), info_(info), svg_(&svg) {
        cs_ = CellSide(size_);
        wall_ = std::max(1.2, cs_ / 12.0);
        thin_ = cs_ >= 6 ? 0.6 : 0.3;
        if (info_.start && model_.Filled(*info_.start)) start_ = info_.start;
        SetExit(info_.exit);
        CollectLegend();
    }

    // The exit to mark, when it was not known at construction.
    void SetExit(const std::optional<GridPos>& exit) {
        exit_ = exit && model_.Filled(*exit) ? exit : std::nullopt;
    }

    // Draws every level's module shapes and doorways into memory ahead of
    // Render, which places them: they depend on the layout alone, not on the
    // title, the marks or the legend, so they can be drawn while those are
    // still being worked out.
    void DrawShapes() {
        if (!Drawn()) return;
        PrepareLevels();
        SvgWriter* const page = svg_;
        shapes_.clear();
        for (int z = 0; z < size_.z; ++z) {
            SvgWriter memory;
            svg_ = &memory;
            DrawModules(z);
            DrawDoors(z);
            shapes_.push_back(memory.Finish());
        }
        svg_ = page;
    }

    void Render() {
        // Axis labels every `step` cells, far enough apart not to touch.
        const int largest_index = std::max(size_.x, size_.y) - 1;
        const std::size_t digits = Int(largest_index).size();
        axis_step_ = AxisStep(cs_, std::max(TextWidth(digits, AXIS_FONT) + 4, AXIS_FONT + 2));
        axis_width_ = std::ceil(TextWidth(digits, AXIS_FONT) + 6);

        const double grid_w = size_.x * cs_;
        const double grid_h = size_.y * cs_;
        const double block_w = axis_width_ + grid_w;
        const double block_h = LEVEL_LABEL_HEIGHT + grid_h + AXIS_HEIGHT;
        const int columns = std::clamp(
            static_cast<int>((MAX_ROW_WIDTH + PLAN_GAP) / (block_w + PLAN_GAP)), 1, size_.z);
        const int rows = (size_.z + columns - 1) / columns;
        const long long cells = static_cast<long long>(size_.x) * size_.y * size_.z;
        const bool drawn = Drawn();
        const std::string note = "The grid has " + Int(cells) +
                                 " cells, too many to draw (at most " +
                                 Int(LayoutPreview::MAX_DRAWN_CELLS) + ").";
        const double plans_w = drawn ? columns * block_w + (columns - 1) * PLAN_GAP
                                     : TextWidth(note.size(), LEGEND_FONT);
        const double plans_h = drawn ? rows * block_h + (rows - 1) * PLAN_GAP : LEGEND_ROW;

        const std::string title = TitleText(size_, info_, model_.Placed());
        const double plans_top = MARGIN + TITLE_HEIGHT;
        const double legend_top = plans_top + plans_h + 24;
        const double width =
            2 * MARGIN + std::max({plans_w, TextWidth(title.size(), TITLE_FONT), LegendWidth()});
        const double height = legend_top + LegendHeight() + MARGIN;

        svg_->Begin(std::ceil(width), std::ceil(height));
        svg_->Text("title", {}, title);
        if (drawn && cs_ >= 4) {
            // The thin lines between cells, laid over every plan's empty area.
            svg_->Open("defs");
            svg_->Open("pattern", {{"id", "cell-grid"},
                                  {"width", Int(cs_)},
                                  {"height", Int(cs_)},
                                  {"patternUnits", "userSpaceOnUse"}});
            svg_->Empty("path", {{"d", "M" + Int(cs_) + " 0H0V" + Int(cs_)},
                                {"fill", "none"},
                                {"stroke", GRID_LINE_COLOUR},
                                {"stroke-width", Num(thin_ * 2)}});
            svg_->Close();
            svg_->Close();
        }
        svg_->Empty(
            "rect",
            {{"class", "background"}, {"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
        svg_->Text("text",
                  {{"class", "title"},
                   {"x", Num(MARGIN)},
                   {"y", Num(MARGIN + TITLE_FONT)},
                   {"font-family", "sans-serif"},
                   {"font-size", Num(TITLE_FONT)},
                   {"font-weight", "bold"}},
                  title);
        if (!drawn) {
            svg_->Text("text",
                      {{"class", "too-large"},
                       {"x", Num(MARGIN)},
                       {"y", Num(plans_top + LEGEND_FONT)},
                       {"font-family", "sans-serif"},
                       {"font-size", Num(LEGEND_FONT)}},
                      note);
        } else if (shapes_.empty()) {
            PrepareLevels();
        }
        for (int z = 0; drawn && z < size_.z; ++z) {
            const double left = MARGIN + (z % columns) * (block_w + PLAN_GAP);
            const double top = plans_top + (z / columns) * (block_h + PLAN_GAP);
            DrawPlan(z, left, top);
        }
        DrawLegend(legend_top);
        svg_->Finish();
    }

   private:
    bool Drawn() const {
        return static_cast<long long>(size_.x) * size_.y * size_.z <= LayoutPreview::MAX_DRAWN_CELLS;
    }
    // The scratch of one level's drawing, sized for a level.
    void PrepareLevels() {
        level_cells_ = static_cast<std::size_t>(size_.x) * size_.y;
        visited_.assign(level_cells_, 0);
    }

    long long PixelX(int x) const { return static_cast<long long>(x) * cs_; }
    // The game's top view: y grows upward on the page.
    long long PixelY(int y) const { return static_cast<long long>(size_.y - 1 - y) * cs_; }

    // A legend row's name: the map file, and how a turned copy lies.
    static std::string RowName(const PrefabModule& m) {
        return m.orientation.IsIdentity() ? m.map_name
                                          : m.map_name + " (" + m.orientation.Text() + ")";
    }

    void CollectLegend() {
        for (const auto& [id, row] : model_.Rows()) (row.module ? known_ : unknown_).push_back(row);
        std::size_t id_chars = 2;
        std::size_t name_chars = 0;
        for (const LegendRow& row : known_) {
            id_chars = std::max(id_chars, Int(row.id).size());
            name_chars = std::max(name_chars, RowName(*row.module).size());
        }
        for (const LegendRow& row : unknown_) id_chars = std::max(id_chars, Int(row.id).size());
        if (!unknown_.empty()) name_chars = std::max(name_chars, UnknownText().size());
        if (model_.Unclaimed()) name_chars = std::max(name_chars, UnclaimedText().size());
        id_x_ = MARGIN + LEGEND_SWATCH + 8;
        name_x_ = id_x_ + TextWidth(id_chars, LEGEND_FONT) + 12;
        count_x_ = name_x_ + TextWidth(name_chars, LEGEND_FONT) + 16;
    }

    static std::string UnknownText() { return "not in the foundry"; }
    static std::string UnclaimedText() { return "cells of no known module"; }
    static std::string MarkText(const char* what, const GridPos& p) {
        return std::string(what) + " module, origin (" + Int(p.x) + ", " + Int(p.y) + ", " +
               Int(p.z) + ")";
    }

    std::size_t LegendRows() const {
        return 1 + known_.size() + unknown_.size() + (model_.Unclaimed() ? 1 : 0) +
               (start_ ? 1 : 0) + (exit_ ? 1 : 0);
    }
    double LegendHeight() const { return static_cast<double>(LegendRows()) * LEGEND_ROW; }
    double LegendWidth() const {
        // The mark rows have no count, so their longer text may reach into that column.
        double right = count_x_ + TextWidth(PlacedText(1000000).size(), LEGEND_FONT);
        for (const auto& [mark, what] : {std::pair{start_, "start"}, std::pair{exit_, "exit"}})
            if (mark)
                right = std::max(right,
                                 name_x_ + TextWidth(MarkText(what, *mark).size(), LEGEND_FONT));
        return right - MARGIN;
    }

    // One plan: its label, the empty area, the module shapes, the doorways,
    // the marks of modules that reach other levels, the start and exit marks,
    // the module labels and the axis numbers.
    void DrawPlan(int z, double left, double top) {
        svg_->Open("g", {{"class", "plan"},
                        {"data-level", Int(z)},
                        {"data-cell", Int(cs_)},
                        {"transform", "translate(" + Num(left) + "," + Num(top) + ")"}});
        svg_->Text("text",
                  {{"class", "level-label"},
                   {"x", Num(axis_width_)},
                   {"y", Num(LEVEL_FONT)},
                   {"font-family", "sans-serif"},
                   {"font-size", Num(LEVEL_FONT)},
                   {"font-weight", "bold"}},
                  "level " + Int(z));
        svg_->Open("g", {{"class", "grid"},
                        {"transform",
                         "translate(" + Num(axis_width_) + "," + Num(LEVEL_LABEL_HEIGHT) + ")"}});
        DrawEmptyArea();
        if (static_cast<std::size_t>(z) < shapes_.size()) {
            svg_->Raw(shapes_[static_cast<std::size_t>(z)]);
        } else {
            DrawModules(z);
            DrawDoors(z);
        }
        DrawStairs(z);
        DrawMarks(z);
        DrawLabels(z);
        DrawAxes();
        svg_->Close();
        svg_->Close();
    }

    // The whole plan in the colour of empty cells, ruled into cells.
    void DrawEmptyArea() {
        const std::string w = Int(PixelX(size_.x));
        const std::string h = Int(static_cast<long long>(size_.y) * cs_);
        svg_->Empty("rect", {{"class", "empty-area"},
                            {"width", w},
                            {"height", h},
                            {"fill", LayoutPreview::EMPTY_COLOUR},
                            {"stroke", GRID_LINE_COLOUR},
                            {"stroke-width", Num(thin_)}});
        if (cs_ >= 4)
            svg_->Empty("rect", {{"class", "cell-lines"},
                                {"width", w},
                                {"height", h},
                                {"fill", "url(#cell-grid)"}});
    }

    // Every placed module of the level as one outlined shape (one closed
    // outline per connected part of its cells there), in one path per
    // identifier coloured by its module; cells of no known module in the
    // neutral colour, each on its own.
    void DrawModules(int z) {
        // The parts, found in page order from their first cell, then grouped
        // by the identifier they show (bucket by bucket, in place: no second
        // copy of the list).
        if (shown_ids_.empty()) {
            shown_ids_.push_back(0);
            for (const auto& [id, row] : model_.Rows()) shown_ids_.push_back(id);
            std::sort(shown_ids_.begin(), shown_ids_.end());
            shown_ids_.erase(std::unique(shown_ids_.begin(), shown_ids_.end()), shown_ids_.end());
        }
        const auto bucket_of = [this](std::int32_t id) {
            return static_cast<std::int32_t>(
                std::lower_bound(shown_ids_.begin(), shown_ids_.end(), id) - shown_ids_.begin());
        };
        parts_.clear();
        parts_.reserve(std::min(model_.Placed() + static_cast<std::size_t>(model_.Unclaimed()),
                                level_cells_));
        std::fill(visited_.begin(), visited_.end(), 0);
        std::int32_t last_id = 0, last_bucket = bucket_of(0);
        for (int row = 0; row < size_.y; ++row) {
            const int y = size_.y - 1 - row;
            for (int x = 0; x < size_.x; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * size_.x + x;
                if (visited_[at]) continue;
                const std::int32_t owner = model_.Owner({x, y, z});
                if (owner == LayoutModel::NONE) continue;
                CollectPart({x, y, z}, owner);
                const std::int32_t id = model_.ShownId(owner);
                if (id != last_id) last_id = id, last_bucket = bucket_of(id);
                parts_.emplace_back(last_bucket, static_cast<std::int32_t>(row * size_.x + x));
            }
        }
        GroupByBucket();
        std::fill(visited_.begin(), visited_.end(), 0);
        svg_->Open("g", {{"class", "modules"},
                        {"stroke", WALL_COLOUR},
                        {"stroke-width", Num(wall_)},
                        {"stroke-linejoin", "miter"}});
        for (std::size_t i = 0; i < parts_.size();) {
            const std::int32_t bucket = parts_[i].first;
            const std::int32_t id = shown_ids_[bucket];
            const bool known = id != 0 && model_.Find(id);
            svg_->BeginPath({{"class", known ? "module" : "module unknown"},
                            {"data-module", Int(id)},
                            {"fill", known ? model_.Colour(id)
                                           : LayoutPreview::NEUTRAL_COLOUR}});
            for (; i < parts_.size() && parts_[i].first == bucket; ++i) {
                const std::int32_t at = parts_[i].second;  // row of the page, then x
                const GridPos p{at % size_.x, size_.y - 1 - at / size_.x, z};
                CollectPart(p, model_.Owner(p));
                TraceOutline(z);
            }
            svg_->EndPath();
        }
        svg_->Close();
    }

    // Puts parts_ in the order of their buckets, moving each part at most
    // once into its bucket's place (in place; the order within a bucket is
    // the same on every run).
    void GroupByBucket() {
        std::vector<std::size_t> next(shown_ids_.size() + 1, 0);
        for (const auto& part : parts_) ++next[part.first + 1];
        for (std::size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
        std::vector<std::size_t> end(next.begin() + 1, next.end());
        for (std::size_t b = 0; b + 1 < next.size(); ++b)
            while (next[b] < end[b]) {
                std::pair<std::int32_t, std::int32_t> part = parts_[next[b]];
                while (static_cast<std::size_t>(part.first) != b)
                    std::swap(part, parts_[next[part.first]++]);
                parts_[next[b]++] = part;
            }
    }

    // The cells of the level connected to p through sides shared with cells
    // of the same owner, p first, into part_cells_; each marked visited.
    void CollectPart(const GridPos& p, std::int32_t owner) {
        part_cells_.clear();
        part_cells_.push_back({p.x, p.y});
        visited_[static_cast<std::size_t>(p.y) * size_.x + p.x] = 1;
        for (std::size_t k = 0; k < part_cells_.size(); ++k) {
            const auto [x, y] = part_cells_[k];
            const std::pair<int, int> next[4] = {{x, y + 1}, {x + 1, y}, {x, y - 1}, {x - 1, y}};
            for (const auto& [nx, ny] : next) {
                if (nx < 0 || ny < 0 || nx >= size_.x || ny >= size_.y) continue;
                unsigned char& seen = visited_[static_cast<std::size_t>(ny) * size_.x + nx];
                if (seen || model_.Owner({nx, ny, p.z}) != owner) continue;
                seen = 1;
                part_cells_.push_back({nx, ny});
            }
        }
    }

    // Writes the outline of part_cells_ as closed subpaths, clockwise on the
    // page (holes the other way round), straight runs merged.
    void TraceOutline(int z) {
        const auto [x0, y0] = part_cells_.front();
        const std::int32_t owner = model_.Owner({x0, y0, z});
        const long long cs = cs_;
        if (part_cells_.size() == 1) {
            svg_->PathCommand('M', {PixelX(x0), PixelY(y0)});
            svg_->PathCommand('h', {cs});
            svg_->PathCommand('v', {cs});
            svg_->PathCommand('h', {-cs});
            svg_->PathCommand('z');
            return;
        }
        // Edges between page corners (column, row), the inside on their right.
        edges_.clear();
        for (const auto& [x, y] : part_cells_) {
            const int c = x;
            const int r = size_.y - 1 - y;
            const auto outside = [&](int nx, int ny) { return model_.Owner({nx, ny, z}) != owner; };
            if (outside(x, y + 1)) edges_.push_back({c, r, 0});
            if (outside(x + 1, y)) edges_.push_back({c + 1, r, 1});
            if (outside(x, y - 1)) edges_.push_back({c + 1, r + 1, 2});
            if (outside(x - 1, y)) edges_.push_back({c, r + 1, 3});
        }
        static constexpr int STEP[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        std::vector<bool>& used = edge_used_;
        used.assign(edges_.size(), false);
        for (std::size_t first = 0; first < edges_.size(); ++first) {
            if (used[first]) continue;
            const int sc = edges_[first].c, sr = edges_[first].r;
            svg_->PathCommand('M', {sc * cs, sr * cs});
            std::size_t e = first;
            int dir = edges_[e].dir, run = 0;
            for (;;) {
                used[e] = true;
                if (edges_[e].dir != dir) {
                    svg_->PathCommand(dir % 2 ? 'v' : 'h', {(dir < 2 ? run : -run) * cs});
                    dir = edges_[e].dir;
                    run = 0;
                }
                ++run;
                const int ec = edges_[e].c + STEP[edges_[e].dir][0];
                const int er = edges_[e].r + STEP[edges_[e].dir][1];
                if (ec == sc && er == sr) break;
                std::size_t next = edges_.size();
                for (std::size_t k = 0; k < edges_.size(); ++k)
                    if (!used[k] && edges_[k].c == ec && edges_[k].r == er) {
                        next = k;
                        break;
                    }
                if (next == edges_.size()) break;  // cannot happen for a set of cells
                e = next;
            }
            svg_->PathCommand('z');
        }
    }

    // A gap in the wall for every opening between two modules, drawn once
    // from the cell on its -x or +y side; an opening that no neighbour
    // answers, in red. Openings inside one module have no wall to open.
    void DrawDoors(int z) {
        const long long a = std::max<long long>(1, Round(cs_ * 0.3));
        const long long length = cs_ - 2 * a;
        if (length < 1) return;
        const auto door = [&](int x, int y, std::uint16_t opening) {
            const long long px = PixelX(x), py = PixelY(y);
            switch (opening) {
                case OPEN_POS_Y:
                    svg_->PathCommand('M', {px + a, py});
                    svg_->PathCommand('h', {length});
                    break;
                case OPEN_NEG_Y:
                    svg_->PathCommand('M', {px + a, py + cs_});
                    svg_->PathCommand('h', {length});
                    break;
                case OPEN_POS_X:
                    svg_->PathCommand('M', {px + cs_, py + a});
                    svg_->PathCommand('v', {length});
                    break;
                default:
                    svg_->PathCommand('M', {px, py + a});
                    svg_->PathCommand('v', {length});
                    break;
            }
        };
        const auto begin = [&](bool dangling) {
            svg_->BeginPath({{"class", dangling ? "dangling-doors" : "doors"},
                            {"fill", "none"},
                            {"stroke", dangling ? DANGLING_DOOR_COLOUR : DOOR_COLOUR},
                            {"stroke-width", Num(wall_ * 1.6)},
                            {"stroke-linecap", "butt"}});
        };
        dangling_.clear();
        begin(false);
        for (int y = 0; y < size_.y; ++y)
            for (int x = 0; x < size_.x; ++x) {
                const GridPos p{x, y, z};
                const std::uint16_t openings = model_.Openings(p);
                if (!openings) continue;
                const std::int32_t owner = model_.Owner(p);
                for (std::uint16_t opening : OPENING_ORDER) {
                    if (!(openings & opening)) continue;
                    const GridPos n = Neighbour(p, opening);
                    if (!(model_.Openings(n) & OppositeOpening(opening))) {
                        dangling_.push_back({x, y, opening});
                        continue;
                    }
                    if (opening == OPEN_NEG_X || opening == OPEN_NEG_Y || model_.Owner(n) == owner)
                        continue;
                    door(x, y, opening);
                }
            }
        svg_->EndPath();
        begin(true);
        for (const DanglingDoor& d : dangling_) door(d.x, d.y, d.opening);
        svg_->EndPath();
    }

    // A small triangle in the cells of a module that goes on above (pointing
    // up, top right) or below (pointing down, bottom right) this level.
    void DrawStairs(int z) {
        if (cs_ < 6) return;
        const double s = cs_;
        for (const bool up : {true, false}) {
            svg_->BeginPath({{"class", up ? "stairs-up" : "stairs-down"}, {"fill", WALL_COLOUR}});
            for (int y = 0; y < size_.y; ++y)
                for (int x = 0; x < size_.x; ++x) {
                    const std::int32_t owner = model_.Owner({x, y, z});
                    if (owner == LayoutModel::NONE ||
                        model_.Owner({x, y, up ? z + 1 : z - 1}) != owner)
                        continue;
                    const long long px = PixelX(x), py = PixelY(y);
                    const long long left = px + Round(0.72 * s), right = px + Round(0.94 * s);
                    const long long mid = px + Round(0.83 * s);
                    const long long base = py + Round((up ? 0.28 : 0.72) * s);
                    const long long tip = py + Round((up ? 0.06 : 0.94) * s);
                    svg_->PathCommand('M', {left, base});
                    svg_->PathCommand('h', {right - left});
                    svg_->PathCommand('l', {mid - right, tip - base});
                    svg_->PathCommand('z');
                }
            svg_->EndPath();
        }
    }

    // The start mark, a dark ring around the middle of the start module's
    // origin cell (its label stays readable inside); the exit mark, a green
    // square in the lower left of its cell, large enough to find on a big
    // plan. Both lie wholly inside their cell, outline included.
    void DrawMarks(int z) {
        const double outline = std::max(0.6, cs_ / 20.0);
        if (start_ && start_->z == z) {
            const double r = std::max(1.0, 0.36 * cs_ - outline);
            svg_->Empty("circle", {{"class", "start"},
                                  {"data-x", Int(start_->x)},
                                  {"data-y", Int(start_->y)},
                                  {"cx", Num(PixelX(start_->x) + cs_ / 2.0)},
                                  {"cy", Num(PixelY(start_->y) + cs_ / 2.0)},
                                  {"r", Num(r)},
                                  {"fill", "none"},
                                  {"stroke", WALL_COLOUR},
                                  {"stroke-width", Num(std::max(0.8, cs_ / 14.0))}});
        }
        if (exit_ && exit_->z == z) {
            const double side = std::max(1.5, 0.34 * cs_);
            const double inset = std::max(outline, 0.08 * cs_);
            svg_->Empty("rect", {{"class", "exit"},
                                {"data-x", Int(exit_->x)},
                                {"data-y", Int(exit_->y)},
                                {"x", Num(PixelX(exit_->x) + inset)},
                                {"y", Num(PixelY(exit_->y) + cs_ - inset - side)},
                                {"width", Num(side)},
                                {"height", Num(side)},
                                {"fill", EXIT_COLOUR},
                                {"stroke", "#ffffff"},
                                {"stroke-width", Num(outline)}});
        }
    }

    // The identifier of each placed module on every level it reaches: in
    // its origin cell, and on another level in its first cell there (a
    // stair's upper storey), as large as fits inside the cell; left out where
    // it would be too small to read.
    void DrawLabels(int z) {
        const double widest = (cs_ - 6) / (2 * CHAR_WIDTH);
        if (std::min({LABEL_MAX_FONT, cs_ * 0.36, widest}) < LABEL_MIN_FONT) return;
        std::map<std::int32_t, GridPos> where;  // origin index: the cell that carries its label
        for (int y = 0; y < size_.y; ++y)
            for (int x = 0; x < size_.x; ++x) {
                const GridPos p{x, y, z};
                const std::int32_t owner = model_.Owner(p);
                if (owner == LayoutModel::NONE || model_.ShownId(owner) == 0) continue;
                const GridPos origin = model_.Position(owner);
                if (origin.z == z ? origin == p : !where.count(owner)) where[owner] = p;
            }
        bool opened = false;
        for (const auto& [owner, at] : where) {
            const std::int32_t id = model_.ShownId(owner);
            const std::string text = Int(id);
            const double font = std::min(
                {LABEL_MAX_FONT, cs_ * 0.36, (cs_ - 6) / (text.size() * CHAR_WIDTH)});
            if (font < LABEL_MIN_FONT) continue;
            if (!opened) {
                svg_->Open("g", {{"class", "labels"},
                                {"font-family", "sans-serif"},
                                {"text-anchor", "middle"},
                                {"fill", "#111111"}});
                opened = true;
            }
            svg_->Text("text",
                      {{"class", "label"},
                       {"data-module", text},
                       {"x", Num(PixelX(at.x) + cs_ / 2.0)},
                       {"y", Num(PixelY(at.y) + cs_ / 2.0 + font * 0.35)},
                       {"font-size", Num(font)}},
                      text);
        }
        if (opened) svg_->Close();
    }

    // Cell indices along the bottom (x) and the left side (y).
    void DrawAxes() {
        svg_->Open("g", {{"class", "axes"},
                        {"font-family", "sans-serif"},
                        {"font-size", Num(AXIS_FONT)},
                        {"fill", "#666666"}});
        const double bottom = size_.y * cs_ + AXIS_FONT + 2;
        for (int x = 0; x < size_.x; x += axis_step_) {
            svg_->Text("text",
                      {{"class", "axis"},
                       {"text-anchor", "middle"},
                       {"x", Num(PixelX(x) + cs_ / 2.0)},
                       {"y", Num(bottom)}},
                      Int(x));
        }
        for (int y = 0; y < size_.y; y += axis_step_) {
            svg_->Text("text",
                      {{"class", "axis"},
                       {"text-anchor", "end"},
                       {"x", "-4"},
                       {"y", Num(PixelY(y) + cs_ / 2.0 + AXIS_FONT * 0.35)}},
                      Int(y));
        }
        svg_->Close();
    }

    void LegendText(double x, double baseline, const std::string& cls, const std::string& text) {
        svg_->Text("text", {{"class", cls}, {"x", Num(x)}, {"y", Num(baseline)}}, text);
    }

    // Colour, identifier, map file and count of every module used; then the
    // identifiers missing from the foundry, cells of no module, and the start and exit marks.
    void DrawLegend(double top) {
        svg_->Open("g", {{"class", "legend"},
                        {"font-family", "sans-serif"},
                        {"font-size", Num(LEGEND_FONT)},
                        {"fill", "#222222"}});
        double row_top = top;
        const auto baseline = [&] { return row_top + LEGEND_ROW / 2 + LEGEND_FONT * 0.35; };
        const auto swatch = [&](const std::string& colour) {
            svg_->Empty("rect", {{"class", "swatch"},
                                {"x", Num(MARGIN)},
                                {"y", Num(row_top + (LEGEND_ROW - LEGEND_SWATCH) / 2)},
                                {"width", Num(LEGEND_SWATCH)},
                                {"height", Num(LEGEND_SWATCH)},
                                {"fill", colour},
                                {"stroke", WALL_COLOUR},
                                {"stroke-width", "0.6"}});
        };
        svg_->Text("text",
                  {{"class", "legend-heading"},
                   {"x", Num(MARGIN)},
                   {"y", Num(baseline())},
                   {"font-weight", "bold"}},
                  "Modules used");
        row_top += LEGEND_ROW;
        for (const LegendRow& row : known_) {
            svg_->Open("g", {{"class", "legend-entry"},
                            {"data-module", Int(row.id)},
                            {"data-count", Int(row.count)}});
            swatch(model_.Colour(row.id));
            LegendText(id_x_, baseline(), "legend-id", Int(row.id));
            LegendText(name_x_, baseline(), "legend-name", RowName(*row.module));
            LegendText(count_x_, baseline(), "legend-count", PlacedText(row.count));
            svg_->Close();
            row_top += LEGEND_ROW;
        }
        for (const LegendRow& row : unknown_) {
            svg_->Open("g", {{"class", "legend-unknown"},
                            {"data-module", Int(row.id)},
                            {"data-count", Int(row.count)}});
            swatch(LayoutPreview::NEUTRAL_COLOUR);
            LegendText(id_x_, baseline(), "legend-id", Int(row.id));
            LegendText(name_x_, baseline(), "legend-name", UnknownText());
            LegendText(count_x_, baseline(), "legend-count", PlacedText(row.count));
            svg_->Close();
            row_top += LEGEND_ROW;
        }
        if (const long long unclaimed = model_.Unclaimed()) {
            svg_->Open("g", {{"class", "legend-unclaimed"}, {"data-cells", Int(unclaimed)}});
            swatch(LayoutPreview::NEUTRAL_COLOUR);
            LegendText(name_x_, baseline(), "legend-name", UnclaimedText());
            LegendText(count_x_, baseline(), "legend-count",
                       Int(unclaimed) + (unclaimed == 1 ? " cell" : " cells"));
            svg_->Close();
            row_top += LEGEND_ROW;
        }
        if (start_) {
            svg_->Open("g", {{"class", "legend-start"}});
            svg_->Empty("circle", {{"cx", Num(MARGIN + LEGEND_SWATCH / 2)},
                                  {"cy", Num(row_top + LEGEND_ROW / 2)},
                                  {"r", "4"},
                                  {"fill", "#ffffff"},
                                  {"stroke", WALL_COLOUR},
                                  {"stroke-width", "1"}});
            LegendText(name_x_, baseline(), "legend-name", MarkText("start", *start_));
            svg_->Close();
            row_top += LEGEND_ROW;
        }
        if (exit_) {
            svg_->Open("g", {{"class", "legend-exit"}});
            svg_->Empty("rect", {{"x", Num(MARGIN + LEGEND_SWATCH / 2 - 4)},
                                {"y", Num(row_top + LEGEND_ROW / 2 - 4)},
                                {"width", "8"},
                                {"height", "8"},
                                {"fill", EXIT_COLOUR},
                                {"stroke", WALL_COLOUR},
                                {"stroke-width", "0.6"}});
            LegendText(name_x_, baseline(), "legend-name", MarkText("exit", *exit_));
            svg_->Close();
        }
        svg_->Close();
    }

    struct DanglingDoor {
        int x, y;
        std::uint16_t opening;
    };
    struct Edge {
        int c, r;  // the corner it starts from: column and row of the page
        int dir;   // 0 right, 1 down, 2 left, 3 up the page
    };

    const LayoutModel& model_;
    GridPos size_;
    const PreviewInfo& info_;
    SvgWriter* svg_;  // where the drawing goes: the page, or memory for DrawShapes
    // Each level's module shapes and doorways, drawn ahead by DrawShapes.
    std::vector<std::string> shapes_;
    int cs_ = MAX_CELL;  // side of one cell in pixels
    double wall_ = 1;    // width of a module's outline
    double thin_ = 0.6;  // width of the lines between cells
    int axis_step_ = 1;
    double axis_width_ = 0;
    std::vector<LegendRow> known_;
    std::vector<LegendRow> unknown_;
    std::optional<GridPos> start_;
    std::optional<GridPos> exit_;
    double id_x_ = 0;
    double name_x_ = 0;
    double count_x_ = 0;
    // Scratch of one level, kept from level to level.
    std::size_t level_cells_ = 0;
    std::vector<unsigned char> visited_;
    std::vector<std::int32_t> shown_ids_;  // every identifier a cell may show, sorted
    std::vector<std::pair<std::int32_t, std::int32_t>> parts_;  // bucket of shown_ids_, first cell on the page
    std::vector<std::pair<int, int>> part_cells_;
    std::vector<Edge> edges_;
    std::vector<bool> edge_used_;
    std::vector<DanglingDoor> dangling_;
};

}  // namespace


namespace {
struct Rgb {
    double r, g, b;  // 0 to 1
};

Rgb FromHsl(double hue, double s, double l) {
    const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
    const double h = hue / 60.0;
    const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h) % 6) {
        case 0: r = c, g = x; break;
        case 1: r = x, g = c; break;
        case 2: g = c, b = x; break;
        case 3: g = x, b = c; break;
        case 4: r = x, b = c; break;
        default: r = c, b = x; break;
    }
    const double m = l - c / 2.0;
    return {std::clamp(r + m, 0.0, 1.0), std::clamp(g + m, 0.0, 1.0), std::clamp(b + m, 0.0, 1.0)};
}

std::string Hex(const Rgb& c) {
    const auto channel = [](double v) { return static_cast<unsigned>(std::lround(v * 255.0)); };
    char out[8];
    std::snprintf(out, sizeof out, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return out;
}

// The palette, chosen once: from hues every 6 degrees, HSL lightnesses 0.45
// to 0.85 and saturations 0.45 and 0.9, those of CIE L* 52 or more (a black
// label stays readable), each next colour the one farthest in L*a*b* from
// all taken so far and from the picture's own colours (empty and unknown
// cells, white, the exit and dangling doors), starting with the first
// candidate; so any first n of them lie far apart.
constexpr const char* PALETTE[LayoutPreview::PALETTE_SIZE] = {
    "#f42525", "#ca25f4", "#f4f425", "#5586f6", "#25f43a", "#f986cb", "#25f4df", "#f6a655",
    "#b4f986", "#25b6f4", "#f42578", "#a6a63f", "#cbb6fb", "#f98686", "#fbfbb6", "#f425b6",
    "#25f4a1", "#cb86f9", "#3fa69c", "#ceae7e", "#87da0b", "#dab10b", "#fbb6cb", "#da5e0b",
    "#7ece96", "#86e2f9", "#5982c0", "#b6fbe7", "#59c059", "#a6733f", "#a3badc", "#55f676",
    "#a655f6", "#f9f986", "#c059b6", "#967ece", "#f655f6", "#f67655", "#3f87a6", "#ce8e7e",
};
}  // namespace

std::string LayoutPreview::ModuleColour(std::int32_t id) {
    const std::uint32_t u = static_cast<std::uint32_t>(id);
    // Successive identifiers step around the colour wheel by the golden angle;
    // identifiers whose hues come close again (5, 8, 13 apart) differ in lightness.
    const double hue = std::fmod(static_cast<double>(u) * 137.50776405003785, 360.0);
    static constexpr double LIGHTNESS[3] = {0.65, 0.80, 0.70};
    return Hex(FromHsl(hue, 0.85, LIGHTNESS[u % 3]));
}

std::string LayoutPreview::FoundryColour(std::size_t rank, std::int32_t id) {
    return rank < PALETTE_SIZE ? PALETTE[rank] : ModuleColour(id);
}

Status LayoutPreview::Write(const std::string& path, const Template& layout, const Foundry& foundry,
                            const PreviewInfo& info) {
    return Write(path, layout, foundry, info, nullptr);
}

Status LayoutPreview::Write(const std::string& path, const Template& layout, const Foundry& foundry,
                            const PreviewInfo& info,
                            const std::function<std::optional<GridPos>()>& exit,
                            const std::function<bool()>& go_on) {
    const GridPos size = layout.bounds.size;
    const std::string shown = platform::DisplayPath(path);
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return Status::Failure("cannot draw the layout preview " + shown + ": the grid " + Int(size.x) +
                               " x " + Int(size.y) + " x " + Int(size.z) + " has no cells");
    const std::string cannot = "cannot write the layout preview " + shown;
    BinaryFile file;
    if (const Status opened = file.Open(path, "wb"); !opened)
        return Status::Failure(cannot, "", opened.SystemError());
    const LayoutModel model(layout, foundry);
    SvgWriter svg(file.Stream());
    PreviewRenderer renderer(model, info, svg);
    if (exit) {
        // The shapes are held in memory until the exit is known.
        renderer.DrawShapes();
        if (go_on && !go_on()) {
            file.Discard();
            return Status::Failure(cannot, "", "the template file it shows was not written");
        }
        renderer.SetExit(exit());
    }
    renderer.Render();
    if (!svg.Ok()) {
        file.Discard();
        return Status::Failure(cannot, "", "the disk may be full");
    }
    if (const Status closed = file.Finish(); !closed) return Status::Failure(cannot, "", closed.SystemError());
    return Status::Ok();
}
