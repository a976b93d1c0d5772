#pragma once
// Grows a random closed layout of prefab modules in the template: a start
// module at an inner cell of the bottom layer, then module after module over
// random frontier cells until no opening is left unanswered; a layout that
// falls short of the fill target is discarded and grown afresh.
//
// Growth always ends: a cell at which no module fits ends its pass, and the
// number of passes is bounded. It writes no file: the caller stores the
// layout (TemplateFile) and builds the level.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/diagnostics.h"
#include "foundation/foundry.h"
#include "foundation/grid_bounds.h"
#include "foundation/prefab_module.h"
#include "foundation/status.h"
#include "growth/growth_request.h"
#include "growth/template.h"
#include "platform/random_generator.h"

class LayoutGenerator {
public:
    static constexpr int MAX_PASSES = 1000;
    // Growth gives up once this many passes in a row have not made the best
    // closed layout fill more, and the fills so far make the target out of
    // reach in the passes left (see OutOfReach).
    static constexpr int STALL_PASSES = 100;
    // Growth gives up after this many closed layouts the layout check
    // turned down.
    static constexpr int MAX_REJECTED = 300;

    std::size_t cursor = 0;
    GridPos pos;
    const PrefabModule* module = nullptr;
    Template layout;  // the template being grown
    // The draws of growth, seeded by Start from the request.
    platform::RandomGenerator random;
    float percent_to_fill = 0.0f;
    std::int32_t total_cells = 0;
    GridBounds bounds;
    // How often a line tells how growth goes (passes, best fill), in seconds.
    double progress_seconds = 5;

    // Grows from the modules of foundry, which must outlive the generator.
    // Warnings about the modules and lines of progress go to diagnostics
    // (which must outlive the generator too); without one they are dropped.
    explicit LayoutGenerator(const Foundry& foundry, Diagnostics* diagnostics = nullptr)
        : foundry_(foundry), diagnostics_(diagnostics) {}
    virtual ~LayoutGenerator() = default;

    // Checks the request against the foundry, seeds the draws and places the
    // start module; a failure says why nothing can grow.
    Status Start(const GrowthRequest& request);
    // Grows the layout to completion: the layout is left in layout; a
    // failure says why no layout was kept.
    Status GrowLayout();

    Status Setup(const GrowthRequest& request);
    bool PlaceStart();
    void ChooseModule();
    bool FindOrigin();
    // How far back from a chosen cell FindOrigin tries origins for m: its
    // extent, but no further than its cells reach.
    static GridPos SearchExtent(const PrefabModule& m);
    bool FillReached() const;
    void Restart();
    // A closed layout that reaches the fill is kept only when check accepts
    // it; else it is discarded like one that fell short, and growth goes on.
    void SetLayoutCheck(std::function<bool(const Template&)> check) { layout_check_ = std::move(check); }
    // Closed layouts the check turned down.
    int Rejected() const { return rejected_; }

    std::uint32_t Seed() const { return request_.seed; }
    int Passes() const { return passes_; }
    double Fill() const;
    std::int32_t ModulesPlaced() const { return modules_placed_; }
    // Modules placed since Start, the passes that were discarded included.
    std::int64_t TotalPlacements() const { return total_placements_; }
    GridPos StartOrigin() const { return start_origin_; }

private:
    // Cycles through the foundry until module fits over pos; false when
    // every module has been tried there without success.
    bool ChooseFittingModule();
    bool GrowPass();
    // Whether growth should give up, stalled passes after its best fill last grew.
    bool OutOfReach(int stalled) const;

    const Foundry& foundry_;
    Diagnostics* diagnostics_;
    GrowthRequest request_;
    std::function<bool(const Template&)> layout_check_;
    int rejected_ = 0;
    int passes_ = 0;
    double best_fill_ = 0.0;
    std::vector<double> fills_;  // the fill of each closed pass
    std::int32_t modules_placed_ = 0;
    std::int64_t total_placements_ = 0;
    GridPos start_origin_;
    bool start_alive_ = false;
    // Which modules ChooseFittingModule has tried at the current cell.
    std::vector<char> tried_;
    // SearchExtent of each foundry module, in foundry order.
    std::vector<GridPos> search_;
    // The least and greatest cell offset of each foundry module along each
    // axis, in foundry order (FindOrigin's bounds without a walk of the cells).
    struct CellSpan {
        GridPos low, high;
    };
    std::vector<CellSpan> spans_;
    static CellSpan SpanOf(const PrefabModule& m);
};
