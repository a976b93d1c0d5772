#pragma once
// One level of a server run: the foundry loaded, the layout grown (by
// LayoutGenerator) and stored with its play file, build log and preview,
// then the build: the client, the leak and walk checks, and the compile
// tools of the game type in turn.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "foundation/diagnostics.h"
#include "foundation/foundry.h"
#include "foundation/status.h"
#include "foundation/piece_records.h"
#include "gameplay/level_plan.h"
#include "growth/layout_generator.h"
#include "mapfile/piece_maps.h"

class LevelBuilder {
public:
    // The modules the level is grown from (loaded by Start), and the grower.
    // What the build tells on the way (growth's progress and warnings about
    // modules, each step and check, the lines the client and the tools
    // printed) goes to diagnostics as it comes, for the program to show.
    Foundry foundry;
    Diagnostics diagnostics;
    LayoutGenerator grower{foundry, &diagnostics};
    // What earlier runs worked out from the pieces (their figures, their
    // walks, the digests of maps unchanged since), kept in the templates
    // folder and shared with the client.
    std::shared_ptr<PieceRecords> records;
    // The pieces' maps, read once for the run: by the estimate of the
    // level's limits and by the preview's walk to the exit.
    std::shared_ptr<PieceMaps> maps;
    // The map the level's exit leads to, for the play file; empty: the level itself.
    std::string next_map;
    // Where the level stands in its map pack, for the play file.
    PackPosition pack;
    // A compile tool running longer than this is ended; 0: no limit.
    double tool_timeout_seconds = 0;
    // How often a line tells that a compile tool is still running.
    double progress_interval_seconds = 30;

    // Builds with the settings of config, which must outlive the builder.
    explicit LevelBuilder(const Config& config)
        : records(PieceRecords::In(config.template_directory)),
          maps(std::make_shared<PieceMaps>(config.source_directory, records)),
          config_(config) {}
    virtual ~LevelBuilder() = default;
    LevelBuilder(const LevelBuilder&) = delete;
    LevelBuilder& operator=(const LevelBuilder&) = delete;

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
    // it (see LayoutGenerator::SetLayoutCheck).
    void SetLayoutCheck(std::function<bool(const Template&)> check) {
        grower.SetLayoutCheck(std::move(check));
    }
    // Closed layouts the check turned down.
    int Rejected() const { return grower.Rejected(); }

    // Loads the foundry of the settings' source_directory and places the
    // start module (a seed is drawn when none was set). Each fails saying
    // why (the grid, the foundry, the fill that was not reached, the file
    // that could not be written).
    Status Start();
    // Grows the layout to completion and writes the template file.
    Status Grow();
    // Grow without the template file: the layout is left in grower.layout.
    Status GrowLayout();
    // The template file at path, its play file, build log and preview (the
    // log and the preview may fail without failing the write: see
    // WrittenClean).
    Status WriteTemplate(const std::string& path);
    // The client, the leak and walk checks and the compile steps. A failure
    // is the reason the run ends on (told to diagnostics first, with the
    // lines that explain it after).
    Status RunBuild();
    // The leak check of the assembled map; a failure on a leak, told as RunBuild's.
    Status CheckForLeaks(const std::string& map_path);
    // The walk check of the assembled level: every placed module must be
    // reached on foot from the start; a failure told as RunBuild's.
    Status CheckWalk(const std::string& map_path);

    // The origin cell of the module the level's exit goes to (the client's
    // gameplay stage for this layout and seed); none when it cannot run.
    std::optional<GridPos> ExitCell() const;
    // ExitCell on a thread of its own, or when its result is asked for if
    // no thread can be started.
    std::future<std::optional<GridPos>> PlanExitAside() const;
    int Passes() const { return grower.Passes(); }
    double Fill() const { return grower.Fill(); }
    std::int32_t ModulesPlaced() const { return grower.ModulesPlaced(); }
    std::int64_t TotalPlacements() const { return grower.TotalPlacements(); }
    GridPos StartOrigin() const { return grower.StartOrigin(); }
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

    // One compile step of a game type: what it is called in messages, the
    // setting that names its tool, the argument's suffix after the level's
    // name, and what is not run when it fails.
    struct ToolStep {
        const char* step;
        const char* key;
        std::string Config::*tool;
        const char* suffix;
        const char* later;
    };
    // The steps in the order they run: Quake I (game_type 1) or Quake II.
    static const std::vector<ToolStep>& ToolSteps(std::int32_t game_type);

private:
    // One compile step; a failure (told, with the steps named in later that
    // were not run) when it cannot start, fails, runs out of time or ends
    // with status 0 without writing its output.
    Status RunTool(const ToolStep& step);
    // Tells reason to diagnostics as an error and returns it as the failure.
    Status Told(std::string reason);

    const Config& config_;
    std::optional<std::uint32_t> seed_;
    std::string level_name_ = "sample";
    std::vector<std::string> client_arguments_;
    bool leak_check_ = true;
    bool walk_check_ = true;
    bool build_clean_ = true;
    std::vector<std::string> steps_run_;
    bool written_clean_ = true;
    bool log_written_ = false;
    bool preview_written_ = false;
    bool bsp_fresh_ = false;  // the BSP step of this build wrote NAME.bsp
    int interrupted_by_ = 0;
};
