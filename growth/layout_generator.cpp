#include "growth/layout_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/descriptor_reader.h"
#include "growth/foundry_diagnosis.h"

namespace {
std::string Share(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}
}  // namespace

Status LayoutGenerator::Setup(const GrowthRequest& request) {
    request_ = request;
    const GridPos& size = request.size;
    // No start cell lies off the rim of a grid narrower than 3, and nothing
    // grows in a grid without a layer.
    if (size.x < 3 || size.y < 3 || size.z < 1) {
        return Status::Failure("cannot grow a layout in a " + std::to_string(size.x) + " x " +
                               std::to_string(size.y) + " x " + std::to_string(size.z) +
                               " grid: x and y must be at least 3 and z at least 1");
    }
    random.Seed(request.seed);
    bool any_opening = false;
    for (const PrefabModule& m : foundry_.modules)
        for (const Cell& c : m.cells) any_opening = any_opening || c.openings != 0;
    if (!any_opening) {
        return Status::Failure("no module of the foundry in " + foundry_.directory +
                               " has an opening, so no layout can grow");
    }
    search_.clear();
    spans_.clear();
    for (const PrefabModule& m : foundry_.modules) {
        search_.push_back(SearchExtent(m));
        spans_.push_back(SpanOf(m));
        if (!diagnostics_) continue;
        if (const std::string note = DescriptorReader::ExtentBeyondCells(m); !note.empty())
            diagnostics_->Warning("module " + std::to_string(m.id) + " (" + m.map_name + "): its " +
                                  note + "; origins are searched over its cells' reach only");
    }
    cursor = 0;
    layout.Init(size);
    total_cells = size.x * size.y * size.z;
    bounds = GridBounds::FromSize(size);
    return Status::Ok();
}

Status LayoutGenerator::Start(const GrowthRequest& request) {
    if (Status set = Setup(request); !set) return set;
    percent_to_fill = static_cast<float>(request.fill);
    passes_ = 1;
    total_placements_ = 0;
    PlaceStart();
    return Status::Ok();
}

bool LayoutGenerator::PlaceStart() {
    do {
        pos = layout.frontier.RandomPosition(random);
    } while (pos.x == bounds.low.x || pos.x == bounds.high.x || pos.y == bounds.low.y ||
             pos.y == bounds.high.y);
    pos.z = 0;
    start_alive_ = ChooseFittingModule();
    if (!start_alive_) return false;
    layout.Place(pos, *module);
    start_origin_ = pos;
    modules_placed_ = 1;
    ++total_placements_;
    return true;
}

void LayoutGenerator::ChooseModule() {
    const int r = random.Next();
    const float stride_scale = 0.00030525032f;
    const auto n = static_cast<std::size_t>(10.0 + static_cast<double>(r) * stride_scale);
    const std::size_t count = foundry_.modules.size();
    cursor = (cursor + n + 1) % count;
    module = &foundry_.modules[cursor];
}

GridPos LayoutGenerator::SearchExtent(const PrefabModule& m) {
    // An origin displaced back by more than the largest cell offset along an
    // axis puts no cell of the module over the chosen cell.
    return DescriptorReader::CellReach(m);
}

LayoutGenerator::CellSpan LayoutGenerator::SpanOf(const PrefabModule& m) {
    // A module without cells spans its origin alone.
    if (m.cells.empty()) return {};
    CellSpan span{m.cells.front().pos, m.cells.front().pos};
    for (const Cell& c : m.cells) {
        span.low = {std::min(span.low.x, c.pos.x), std::min(span.low.y, c.pos.y),
                    std::min(span.low.z, c.pos.z)};
        span.high = {std::max(span.high.x, c.pos.x), std::max(span.high.y, c.pos.y),
                     std::max(span.high.z, c.pos.z)};
    }
    return span;
}

bool LayoutGenerator::FindOrigin() {
    const std::vector<PrefabModule>& modules = foundry_.modules;
    const bool chosen = cursor < search_.size() && cursor < modules.size() &&
                        module == &modules[cursor];
    const GridPos e = chosen ? search_[cursor] : SearchExtent(*module);
    const CellSpan span = chosen && cursor < spans_.size() ? spans_[cursor] : SpanOf(*module);
    // The origins tried run from pos back by up to e - 1 cells, z outermost;
    // only those at which every cell of the module lies inside the grid can
    // fit, so the others are passed over (the order, and so the layout, stay).
    using Wide = std::int64_t;
    const Wide p[3] = {pos.x, pos.y, pos.z}, n[3] = {e.x, e.y, e.z};
    const GridPos& grid = layout.bounds.high;
    const Wide top[3] = {grid.x, grid.y, grid.z};
    const Wide least[3] = {span.low.x, span.low.y, span.low.z};
    const Wide most[3] = {span.high.x, span.high.y, span.high.z};
    Wide low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = std::max<Wide>(0, -least[a]);
        high[a] = std::min(top[a], top[a] - most[a]);
    }
    Wide first[3], last[3];
    for (int a = 0; a < 3; ++a) {
        first[a] = std::min(p[a], high[a]);
        last[a] = std::max(p[a] - n[a] + 1, low[a]);
    }
    for (Wide z = first[2]; z >= last[2]; --z)
        for (Wide y = first[1]; y >= last[1]; --y)
            for (Wide x = first[0]; x >= last[0]; --x) {
                const GridPos c{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                static_cast<std::int32_t>(z)};
                if (layout.Fits(c, *module)) {
                    pos = c;
                    return true;
                }
            }
    return false;
}

bool LayoutGenerator::ChooseFittingModule() {
    const std::size_t count = foundry_.modules.size();
    tried_.assign(count, 0);
    std::size_t tried_count = 0;
    // Strides of 11 to 21 reach every module; the draw limit only guards
    // against a pathological random sequence.
    const long long max_draws = 1000LL * static_cast<long long>(count) + 1000;
    for (long long draw = 0; draw < max_draws; ++draw) {
        ChooseModule();
        // A module without cells would fit anywhere and place nothing.
        if (!module->cells.empty() && FindOrigin()) return true;
        if (!tried_[cursor]) {
            tried_[cursor] = 1;
            if (++tried_count == count) return false;
        }
    }
    return false;
}

bool LayoutGenerator::GrowPass() {
    if (!start_alive_) return false;
    while (layout.frontier.AnyMarked()) {
        pos = layout.frontier.RandomMarkedPosition(random);
        if (!ChooseFittingModule()) return false;  // an opening no module can answer
        layout.Place(pos, *module);
        ++modules_placed_;
        ++total_placements_;
    }
    return true;
}

double LayoutGenerator::Fill() const {
    return total_cells > 0 ? static_cast<double>(layout.FilledCount()) / total_cells : 0.0;
}

bool LayoutGenerator::FillReached() const {
    return Fill() >= static_cast<double>(percent_to_fill);
}

void LayoutGenerator::Restart() {
    layout.Init(request_.size);
    modules_placed_ = 0;
    ++passes_;
}

bool LayoutGenerator::OutOfReach(int stalled) const {
    if (stalled < STALL_PASSES) return false;
    if (fills_.empty()) return true;  // nothing ever closed
    const std::size_t k = fills_.size();
    if (k < 30) return false;  // too few to judge by
    // The chance that one more pass reaches the target, from the upper tail
    // of the closed passes' fills taken as falling off exponentially past the
    // best tenth (which overrates a bounded fill's tail: growth goes on rather
    // than give up too soon). Growth gives up when the passes left would be
    // expected to reach the target less than once in a hundred.
    const std::size_t m = std::max<std::size_t>(5, k / 10);
    std::vector<double> top = fills_;
    std::partial_sort(top.begin(), top.begin() + static_cast<long>(m + 1), top.end(),
                      std::greater<double>());
    const double threshold = top[m];
    double excess = 0;
    for (std::size_t i = 0; i < m; ++i) excess += top[i] - threshold;
    excess /= static_cast<double>(m);
    const double target = static_cast<double>(percent_to_fill);
    const double share = static_cast<double>(m) / static_cast<double>(k);
    const double chance = excess > 0 ? share * std::exp(-(target - threshold) / excess)
                                     : (target <= threshold ? share : 0.0);
    return chance * (MAX_PASSES - passes_) < 0.01;
}

Status LayoutGenerator::GrowLayout() {
    const auto begin = std::chrono::steady_clock::now();
    double shown_at = 0;
    int grew_at = passes_;  // the pass that last made the best fill grow
    for (;;) {
        const bool closed = GrowPass();
        if (closed) fills_.push_back(Fill());
        if (closed && Fill() > best_fill_) {
            // Growth by less than a thousandth of a large grid is no progress.
            if (Fill() - best_fill_ >= 0.001) grew_at = passes_;
            best_fill_ = Fill();
        }
        if (closed && FillReached()) {
            if (!layout_check_ || layout_check_(layout)) break;
            ++rejected_;
        }
        // Growth that has stopped getting closer to a target it cannot be
        // expected to reach gives up early.
        if (rejected_ > 0 && (passes_ >= MAX_PASSES || rejected_ >= MAX_REJECTED)) {
            return Status::Failure("none of the " + std::to_string(rejected_) +
                                   " closed layouts that reached the fill stayed within the limits of the "
                                   "game and its compile tools (" +
                                   std::to_string(passes_) + " passes tried)");
        }
        if (passes_ >= MAX_PASSES || OutOfReach(passes_ - grew_at)) {
            const GridPos& s = request_.size;
            std::string error = "could not grow a closed layout filling " +
                     Share(static_cast<double>(percent_to_fill)) + " of the " +
                     std::to_string(s.x) + " x " + std::to_string(s.y) + " x " +
                     std::to_string(s.z) + " grid (percent_to_fill): " + std::to_string(passes_) +
                     " passes tried, the best closed layout filled " + Share(best_fill_);
            const std::vector<std::string> why = FoundryDiagnosis::Diagnose(
                foundry_.modules, s, static_cast<double>(percent_to_fill));
            for (const std::string& line : why) error += "; " + line;
            if (why.empty())
                error += "; closed layouts of these pieces fall short of the fill here: lower "
                          "percent_to_fill toward " +
                          Share(best_fill_) + " or add pieces (foundry check --size " +
                          std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                         std::to_string(s.z) + " tries the pieces)";
            return Status::Failure(error);
        }
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (diagnostics_ && now - shown_at >= progress_seconds) {
            shown_at = now;
            diagnostics_->Info("growing: " + std::to_string(passes_) +
                               (passes_ == 1 ? " pass" : " passes") +
                               " so far, the best closed layout filled " + Share(best_fill_) +
                               " of the " + Share(static_cast<double>(percent_to_fill)) +
                               " wanted");
        }
        Restart();
        PlaceStart();
    }
    return Status::Ok();
}
