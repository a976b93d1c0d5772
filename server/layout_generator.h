#pragma once
// Grows a random closed layout of prefab modules in the template: a start
// module at an inner cell of the bottom layer, then module after module over
// random frontier cells until no opening is left unanswered; a layout that
// falls short of the fill target is discarded and grown afresh.
//
// Growth always ends: a cell at which no module fits ends its pass, and the
// number of passes is bounded.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/grid_bounds.h"
#include "foundation/prefab_module.h"
#include "foundation/template.h"
#include "gameplay/level_plan.h"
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
    // The draws of growth, seeded by Setup.
    platform::RandomGenerator random;
    float percent_to_fill = 0.0f;
    std::int32_t total_cells = 0;
    GridBounds bounds;
    std::string name = "UNNAMED";
    // The map the level's exit leads to, for the play file; empty: the level itself.
    std::string next_map;
    // Where the level stands in its map pack, for the play file.
    PackPosition pack;
    // A compile tool running longer than this is ended; 0: no limit.
    double tool_timeout_seconds = 0;
    // How often a line tells how growth goes (passes, best fill), in seconds.
    double progress_seconds = 5;
    // How often a line tells that a compile tool is still running.
    double progress_interval_seconds = 30;

    LayoutGenerator() = default;
    virtual ~LayoutGenerator() = default;

    // The seed to use instead of a random one.
    void SetSeed(std::uint32_t seed) { seed_ = seed; }
    // The level's name (its files are NAME.mtf, NAME.map, ...), the client's
    // arguments after its configured path, and whether the map is checked
    // for leaks before the compile tools run.
    void SetLevelName(const std::string& level_name) { level_name_ = level_name; }
    const std::string& LevelName() const { return level_name_; }
    void SetClientArguments(const std::vector<std::string>& args) { client_arguments_ = args; }
    void SetLeakCheck(bool on) { leak_check_ = on; }
    // Whether the build walks the assembled level and stops when a placed
    // module cannot be reached on foot.
    void SetWalkCheck(bool on) { walk_check_ = on; }
    std::uint32_t Seed() const { return seed_.value_or(0); }
    // A closed layout that reaches the fill is kept only when check accepts
    // it; else it is discarded like one that fell short, and growth goes on.
    void SetLayoutCheck(std::function<bool(const Template&)> check) { layout_check_ = std::move(check); }
    // Closed layouts the check turned down.
    int Rejected() const { return rejected_; }

    bool Start();
    // Grows the layout to completion and writes the template file.
    bool Grow();
    // Grow without the template file: the layout is left in layout.
    bool GrowLayout();
    bool RunBuild();

    bool Setup();
    bool PlaceStart();
    void ChooseModule();
    bool FindOrigin();
    // How far back from a chosen cell FindOrigin tries origins for m: its
    // extent, but no further than its cells reach.
    static GridPos SearchExtent(const PrefabModule& m);
    bool FillReached() const;
    void Restart();
    bool WriteTemplate(const std::string& path);
    bool RunQbsp();
    bool RunVis();
    bool RunLight();
    // The leak check of the assembled map; false (after telling the user) on a leak.
    bool CheckForLeaks(const std::string& map_path);

    // The origin cell of the module the level's exit goes to (the client's
    // gameplay stage for this layout and seed); none when it cannot run.
    std::optional<GridPos> ExitCell() const;
    // What went wrong, for the caller to show.
    const std::string& Error() const { return error_; }
    int Passes() const { return passes_; }
    double Fill() const;
    std::int32_t ModulesPlaced() const { return modules_placed_; }
    // Modules placed since Start, the passes that were discarded included.
    std::int64_t TotalPlacements() const { return total_placements_; }
    GridPos StartOrigin() const { return start_origin_; }
    // The compile steps of the last RunBuild that ran and wrote their output
    // ("BSP", "visibility", "lighting"), in order.
    const std::vector<std::string>& StepsRun() const { return steps_run_; }
    // Whether every step of the last RunBuild ran and ended with status 0.
    bool BuildClean() const { return build_clean_; }
    // The signal that ended the last RunBuild (its client or tool was ended); 0: none.
    int InterruptedBy() const { return interrupted_by_; }
    // "qvis3 running for 2 min": the line shown while a compile tool runs.
    static std::string ToolRunningText(const std::string& tool, double seconds);
    // Whether the build log beside the last template file was written.
    bool WrittenClean() const { return written_clean_; }
    // Whether the last template file's build log and preview were written.
    bool LogWritten() const { return log_written_; }
    bool PreviewWritten() const { return preview_written_; }

private:
    // Cycles through the foundry until module fits over pos; false when
    // every module has been tried there without success.
    bool ChooseFittingModule();
    bool GrowPass();
    // Whether growth should give up, stalled passes after its best fill last grew.
    bool OutOfReach(int stalled) const;
    // One compile step; false (after saying why, and that the steps named in
    // later were not run) when it cannot start, fails, runs out of time or
    // ends with status 0 without writing its output.
    bool RunTool(const char* step, const std::string& tool_key, const std::string& tool,
                 const std::string& argument, const char* later);

    std::function<bool(const Template&)> layout_check_;
    int rejected_ = 0;
    std::optional<std::uint32_t> seed_;
    std::string level_name_ = "sample";
    std::vector<std::string> client_arguments_;
    bool leak_check_ = true;
    bool walk_check_ = true;
    std::string error_;
    int passes_ = 0;
    double best_fill_ = 0.0;
    std::vector<double> fills_;  // the fill of each closed pass
    std::int32_t modules_placed_ = 0;
    std::int64_t total_placements_ = 0;
    GridPos start_origin_;
    bool build_clean_ = true;
    std::vector<std::string> steps_run_;
    bool written_clean_ = true;
    bool log_written_ = false;
    bool preview_written_ = false;
    bool start_alive_ = false;
    bool bsp_fresh_ = false;  // the BSP step of this build wrote sample.bsp
    int interrupted_by_ = 0;
    // Which modules ChooseFittingModule has tried at the current cell.
    std::vector<char> tried_;
    // SearchExtent of each foundry module, in foundry order.
    std::vector<GridPos> search_;
};
