#include "server/level_builder.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <string_view>
#include <system_error>
#include <vector>

#include "checks/brush_model.h"
#include "checks/leak_gate.h"
#include "checks/walk_gate.h"
#include "foundation/path_parts.h"
#include "foundation/summary_loader.h"
#include "foundation/work_pool.h"
#include "gameplay/gameplay_pieces.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/level_gameplay.h"
#include "gameplay/play_file.h"
#include "gameplay/population_table.h"
#include "growth/template_file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/random.h"
#include "server/build_log.h"
#include "server/layout_preview.h"

namespace {
// From this many placed modules on, the exit is planned and the level's
// files are written on threads of their own beside the preview's drawing;
// below it they take less time than starting a thread.
constexpr std::int32_t ASIDE_MODULES = 256;
}  // namespace

const std::vector<LevelBuilder::ToolStep>& LevelBuilder::ToolSteps(std::int32_t game_type) {
    static const std::vector<ToolStep> quake_i = {
        {"BSP", "quake_i_qbsp", &Config::quake_i_qbsp, ".map",
         "the lighting and visibility steps were not run"},
        {"lighting", "quake_i_light", &Config::quake_i_light, "", "the visibility step was not run"},
        {"visibility", "quake_i_vis", &Config::quake_i_vis, ".bsp", ""},
    };
    static const std::vector<ToolStep> quake_ii = {
        {"BSP", "quake_ii_qbsp", &Config::quake_ii_qbsp, ".map",
         "the visibility and lighting steps were not run"},
        {"visibility", "quake_ii_vis", &Config::quake_ii_vis, ".bsp", "the lighting step was not run"},
        {"lighting", "quake_ii_light", &Config::quake_ii_light, "", ""},
    };
    return game_type == 1 ? quake_i : quake_ii;
}

Status LevelBuilder::Start() {
    const GridPos size = config_.GridSize();
    if (!seed_) seed_ = platform::EntropySeed();
    const GrowthRequest request{size, static_cast<double>(config_.percent_to_fill), *seed_};
    // A grid nothing grows in is refused before the foundry is read.
    if (size.x < 3 || size.y < 3 || size.z < 1) return grower.Start(request);
    if (const Status loaded = foundry.Load(config_.source_directory, config_.QuantumUnits()); !loaded)
        return Status::Failure("cannot load the prefab foundry: " + loaded.Text());
    return grower.Start(request);
}

Status LevelBuilder::GrowLayout() { return grower.GrowLayout(); }

Status LevelBuilder::Grow() {
    if (Status grown = GrowLayout(); !grown) return grown;
    return WriteTemplate(config_.template_directory + level_name_ + ".mtf");
}

Status LevelBuilder::WriteTemplate(const std::string& path) {
    // The template file and its play file belong together: neither is
    // replaced when the play file cannot be (a folder in its place).
    if (const Status writable = platform::IsWritableTarget(PlayFile::PathFor(path)); !writable)
        return Status::Failure("cannot write the play file", PlayFile::PathFor(path), writable.SystemError());
    // The exit the preview marks is planned meanwhile, beside the files'
    // writing: it reads the grown layout, the pieces and their records,
    // which nothing below changes until it is asked for.
    std::future<std::optional<GridPos>> exit = PlanExitAside();
    // The template file, its build log and its play file; on a large layout
    // they are written on a thread of their own while the preview draws the
    // module shapes. What the log's writing tells is told afterwards, here.
    bool aside = ModulesPlaced() >= ASIDE_MODULES;
    bool log_ok = true;
    Diagnostics log_report;
    const auto write_files = [this, &path, &log_ok, &log_report]() -> Status {
        TemplateFile file([this, &log_ok, &log_report](const std::string& template_path,
                                                        const std::vector<Cell>& origins) {
            log_ok = BuildLog().Write(template_path, origins, foundry, log_report);
        });
        if (Status written = file.Write(path, grower.layout); !written) return written;
        // What the client's gameplay stage needs and the template file lacks.
        PlayFile play;
        play.seed = Seed();
        play.start = grower.StartOrigin();
        play.next_map = next_map;
        play.pack = pack;
        return play.Write(PlayFile::PathFor(path));
    };
    std::future<Status> files;
    if (aside) {
        try {
            files = std::async(std::launch::async, write_files);
        } catch (const std::system_error&) {
            aside = false;  // no thread to spare: written first
        }
    }
    if (!aside) files = std::async(std::launch::deferred, write_files);
    // The files' outcome, waited for once, with what the log told.
    std::optional<Status> files_written;
    const auto files_done = [&]() -> const Status& {
        if (files_written) return *files_written;
        files_written = files.get();
        for (const Diagnostics::Entry& e : log_report.Entries())
            for (int i = 0; i < e.count; ++i) {
                if (e.kind == Diagnostics::Kind::Error)
                    diagnostics.Error(e.text, e.file, e.line);
                else if (e.kind == Diagnostics::Kind::Warning)
                    diagnostics.Warning(e.text, e.file, e.line);
                else
                    diagnostics.Info(e.text);
            }
        return *files_written;
    };
    written_clean_ = true;
    log_written_ = false;
    preview_written_ = false;
    if (!aside) {
        if (const Status& written = files_done(); !written) return written;
    }
    PathParts parts;
    parts.Split(path);
    const std::string svg = parts.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name) + ".svg";
    PreviewInfo info;
    info.seed = Seed();
    info.fill = Fill();
    info.passes = grower.Passes();
    // The player starts in the start module: the play file names it to the
    // client's gameplay stage, whose choice of the exit module is made here
    // once more for the preview.
    info.start = grower.StartOrigin();
    // The preview draws the module shapes while the exit is still being
    // planned, and asks for it only for the marks and the legend.
    // A template file that could not be written stops the picture too.
    const Status drawn = LayoutPreview().Write(
        svg, grower.layout, foundry, info, [&exit] { return exit.get(); },
        [&files_done] { return !files_done().Failed(); });
    if (exit.valid()) exit.wait();  // (a preview that could not start never asked)
    if (const Status& written = files_done(); !written) return written;
    written_clean_ = log_ok;
    log_written_ = log_ok;
    records->Save();  // (a folder it cannot be written to keeps none)
    if (!drawn) {
        // The run goes on to the map, but does not end as a success.
        diagnostics.Error(drawn.Text());
        written_clean_ = false;
    } else {
        preview_written_ = true;
    }
    return Status::Ok();
}

std::string LevelBuilder::ToolRunningText(const std::string& tool, double seconds) {
    const long whole = static_cast<long>(seconds);
    std::string text = tool + " running for ";
    if (whole < 60) return text + std::to_string(whole) + " s";
    text += std::to_string(whole / 60) + " min";
    if (whole % 60 != 0) text += " " + std::to_string(whole % 60) + " s";
    return text;
}

namespace {
// How much of what the client and a failing tool printed goes into the run's
// report: the client says little; of a tool, the last lines say why it failed.
constexpr std::size_t CLIENT_LINES_KEPT = 200;
constexpr std::size_t TOOL_LINES_KEPT = 10;

// Lines another program printed, for the run's report: what it wrote on
// standard error is an error, or a warning where it says so.
void RelayOutput(const std::vector<platform::OutputLine>& lines, Diagnostics& report) {
    constexpr std::string_view WARNING = "warning: ";
    for (const platform::OutputLine& line : lines) {
        if (!line.error)
            report.Relayed(Diagnostics::Kind::Info, line.text);
        else if (line.text.compare(0, WARNING.size(), WARNING) == 0)
            report.Relayed(Diagnostics::Kind::Warning, line.text.substr(WARNING.size()));
        else
            report.Relayed(Diagnostics::Kind::Error, line.text);
    }
}

}  // namespace

Status LevelBuilder::Told(std::string reason) {
    diagnostics.Error(reason);
    return Status::Failure(std::move(reason));
}

Status LevelBuilder::RunTool(const ToolStep& tool_step) {
    const char* step = tool_step.step;
    const std::string tool_key = tool_step.key;
    const std::string& tool = config_.*tool_step.tool;
    const std::string argument = level_name_ + tool_step.suffix;
    const char* later = tool_step.later;
    const std::string output = level_name_ + ".bsp";
    // The step that reads the map writes the .bsp the later steps work on.
    const bool makes_output = std::string(tool_step.suffix) == ".map";
    const std::string not_run = later[0] ? std::string("; ") + later : std::string();
    if (tool.empty()) {
        diagnostics.Info(std::string("skipping the ") + step + " step: " + tool_key +
                           " is empty");
        return Status::Ok();
    }
    PathParts parts;
    parts.Split(config_.target_directory + "dummy.file");
    const std::string directory = parts.Compose(PathParts::Drive | PathParts::Dir);
    const std::string output_path = directory + output;
    if (!makes_output && !bsp_fresh_) {
        // The BSP step did not run: the .bsp, if any, is of an earlier map.
        diagnostics.Info(std::string("skipping the ") + step +
                           " step: the BSP step did not run, so there is no " + output +
                           " of this map");
        return Status::Ok();
    }
    // A portal file of an earlier map would mislead the visibility step.
    if (makes_output) platform::DeleteFile(directory + level_name_ + ".prt");
    const std::string before = platform::FileVersion(output_path);
    const std::string command = config_.CommandLine(tool, {argument});
    diagnostics.Info("running " + command + " in " + platform::DisplayPath(directory));
    const std::vector<std::string> words =
        platform::ProgramWords(tool, config_.SettingsDirectory());
    PathParts program;
    program.Split(words.empty() ? tool : words[0]);
    const std::string name = program.Compose(PathParts::Name);
    platform::ProcessOptions options;
    options.working_directory = directory;
    options.timeout_seconds = tool_timeout_seconds;
    options.progress_interval_seconds = progress_interval_seconds;
    options.progress = [this, &name](double seconds) {
        diagnostics.Info(ToolRunningText(name, seconds));
    };
    options.keep_output_lines = TOOL_LINES_KEPT;
    const auto begin = std::chrono::steady_clock::now();
    const platform::ProcessResult r = platform::RunProcess(config_.CommandWords(tool, {argument}), options);
    // A tool that fails: its last lines go into the run's report.
    const bool failed = r.exit_status != 0 || r.timed_out || platform::FileVersion(output_path) == before;
    if (r.started && failed) RelayOutput(r.output, diagnostics);
    if (!r.started) {
        Status failed = Told("Couldn't execute " + tool);
        const std::string hint = platform::ProgramValueHint(tool, config_.SettingsDirectory());
        diagnostics.Error("  " + tool_key + ": " + r.error + (hint.empty() ? "" : "; " + hint));
        build_clean_ = false;
        return failed;
    }
    build_clean_ = build_clean_ && r.exit_status == 0;
    if (r.interrupted_by != 0) {
        interrupted_by_ = r.interrupted_by;
        build_clean_ = false;
        return Told("the server received " + platform::SignalName(r.interrupted_by) + " during the " + step +
                    " step: " + name + " was ended" + not_run);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
    if (r.timed_out) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", tool_timeout_seconds);
        build_clean_ = false;
        return Told("the " + std::string(step) + " step failed: " + name +
                    " ran longer than the tool time-out of " + limit + " s (--tool-timeout) and was ended" +
                    not_run);
    }
    const std::string line =
        tool + " ended with exit status " + std::to_string(r.exit_status) + " after " + elapsed + " s";
    const std::string shown_output = platform::DisplayPath(output_path);
    const std::string after = platform::FileVersion(output_path);
    const std::string stale = !after.empty() && after == before
                                  ? "; the " + output + " there is from an earlier run"
                                  : "";
    // The tool's end is a fact; the step's failure, told next, is the error.
    if (r.exit_status != 0) {
        diagnostics.Info(line);
        Status failed =
            Told("the " + std::string(step) + " step failed (" + tool_key + ")" + (makes_output ? stale : "") + not_run);
        // The Quake II light step reads the game's palette beside the maps
        // folder, a file a new installation often lacks.
        const std::string palette = directory + platform::JoinRelative({"..", "pics", "colormap.pcx"});
        if (tool_key == "quake_ii_light" && !platform::FileExists(palette))
            diagnostics.Error("  the light step reads the game's palette " + platform::DisplayPath(palette) +
                                ", which is not there: copy pics/colormap.pcx from your game's baseq2 "
                                "(or out of its pak0.pak)");
        return failed;
    }
    if (after.empty() || after == before) {
        // The compiler ends with status 0 without writing its output on a
        // leak or on brushes outside the world.
        diagnostics.Info(line);
        Status failed = Told("the " + std::string(step) + " step failed (" + tool_key + "): " + name +
                             (makes_output ? " did not write " : " did not change ") + shown_output +
                             (makes_output ? stale : "") + not_run);
        // A tool that does not know its mode (-light where it wants -rad)
        // may do nothing and still end with status 0.
        if (!makes_output) {
            std::string given;
            for (std::size_t i = 1; i < words.size(); ++i) given += words[i] + " ";
            const std::string see = " (run " + name + " alone to see the modes and options it lists)";
            if (given.empty())
                diagnostics.Error("  " + tool_key + " gave " + name + " only " + argument +
                                    ": a tool of several modes needs its mode in the setting, "
                                    "as in q2tool -vis or q2tool -rad" + see);
            else
                diagnostics.Error("  " + tool_key + " gave " + name + " the arguments " + given + argument +
                                    ": " + name + " may not know " + words[1] + see);
        }
        build_clean_ = false;
        return failed;
    }
    if (makes_output) bsp_fresh_ = true;
    steps_run_.push_back(step);
    diagnostics.Info(line);
    return Status::Ok();
}

Status LevelBuilder::CheckForLeaks(const std::string& map_path) {
    LeakGate gate;
    gate.game_directory = BrushModel::GameDirectoryOf(config_.target_directory);
    gate.threads = WorkPool::MachineThreads();
    const LeakReport report = gate.Check(map_path);
    if (report.read_failed) {
        // The reader's message names the map already.
        return Told("cannot check for leaks: " + report.status.Text() + "; the compile tools were not run");
    }
    if (report.status.Failed()) {
        const std::string& why = report.status.Message();
        const bool named = why.compare(0, map_path.size(), map_path) == 0;
        return Told("cannot check " + (named ? std::string() : platform::DisplayPath(map_path) + " ") +
                    "for leaks: " + why + "; the compile tools were not run");
    }
    const LeakResult& result = report.result;
    for (const Status& w : report.warnings) diagnostics.Warning(w.Message(), w.File(), w.Line());
    if (!result.leaked) {
        diagnostics.Info("leak check: " + platform::DisplayPath(map_path) +
                           (result.no_world_brushes
                                ? std::string(" has no world brushes to seal")
                                : " is sealed (" + std::to_string(result.entities_checked) +
                                      (result.entities_checked == 1 ? " entity checked)"
                                                                    : " entities checked)")));
        if (report.removed_trail)
            diagnostics.Info("removed the trail " + platform::DisplayPath(report.trail) +
                               " of an earlier leak");
        return Status::Ok();
    }
    // The first line of the leak (never without one) is the reason; the trail and the rest follow it.
    const Status leaked = Told(report.leak.front());
    for (std::size_t i = 1; i < report.leak.size(); ++i) diagnostics.Error(report.leak[i]);
    // Where in the layout the level is open: the last placed cell on the trail.
    const Config& s = config_;
    const GridPos quantum{s.summary.quantum_unit_x, s.summary.quantum_unit_y,
                          s.summary.quantum_unit_z};
    GridPos cell;
    if (LeakGate::TrailExitCell(result.trail, grower.layout, quantum, cell)) {
        const std::int32_t id = grower.layout.CellAt(cell).module_id;
        const PrefabModule* module = foundry.FindById(id);
        diagnostics.Error("  the trail leaves the level from module " + std::to_string(id) +
                            (module ? " (" + module->map_name + ")" : std::string()) +
                            " at cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) +
                            ", " + std::to_string(cell.z) + ")");
    }
    diagnostics.Error("  the compile tools were not run");
    return leaked;
}

Status LevelBuilder::CheckWalk(const std::string& map_path) {
    const std::string not_run = "the compile tools were not run";
    const std::string shown = platform::DisplayPath(map_path);
    const Config& s = config_;
    WalkLayout placed;
    placed.Collect(grower.layout, foundry,
                   {s.summary.quantum_unit_x, s.summary.quantum_unit_y, s.summary.quantum_unit_z});
    WalkGate gate;
    gate.game_directory = BrushModel::GameDirectoryOf(s.target_directory);
    gate.threads = WorkPool::MachineThreads();
    const WalkReport report = gate.Check(map_path, placed, true);
    if (report.status.Failed()) {
        return Told("cannot walk " + shown + ": " + report.status.Text() + "; " + not_run);
    }
    char share[32];
    std::snprintf(share, sizeof share, "%.0f%%", 100.0 * report.result.Share());
    if (report.passed) {
        diagnostics.Info("walk check: every placed module of " + shown +
                           " is reached on foot from the player start (" + share +
                           " of its standing places)");
        if (report.points_removed)
            diagnostics.Info("removed the places " + platform::DisplayPath(report.points) +
                               " of an earlier walk");
        return Status::Ok();
    }
    const Status refused = Told("walk check: " + std::to_string(report.placed.UnreachedModules()) + " of " +
                                std::to_string(report.placed.modules.size()) + " placed modules of " + shown +
                                " cannot be reached on foot from the player start");
    const std::vector<std::string> lines = report.placed.Report();
    for (std::size_t i = 0; i < lines.size() && i < WalkReport::MAX_NAMED; ++i)
        diagnostics.Error("  " + lines[i]);
    if (lines.size() > WalkReport::MAX_NAMED)
        diagnostics.Error("  and " + std::to_string(lines.size() - WalkReport::MAX_NAMED) +
                            " more modules");
    if (report.points_written)
        diagnostics.Error("  the places not reached are in " +
                            platform::DisplayPath(report.points) + " (load it in your level editor)");
    else if (!report.points_error.empty())
        diagnostics.Error("  cannot write " + report.points + ": " + report.points_error);
    diagnostics.Error("  foundry check " + platform::DisplayPath(foundry.directory) +
                        " names the pieces of the foundry a player cannot walk");
    diagnostics.Error("  " + not_run + " (server --no-walk-check skips this check)");
    return refused;
}

Status LevelBuilder::RunBuild() {
    const Config& s = config_;
    build_clean_ = true;
    if (s.client_path.empty()) {
        build_clean_ = false;
        return Told("client_path is empty in " + s.settings_path + ": no map can be assembled");
    }
    bsp_fresh_ = false;
    steps_run_.clear();
    interrupted_by_ = 0;
    diagnostics.Info("running the client " + s.client_path);
    platform::ProcessOptions client_options;
    client_options.keep_output_lines = CLIENT_LINES_KEPT;
    const platform::ProcessResult client =
        platform::RunProcess(s.CommandWords(s.client_path, client_arguments_), client_options);
    // What the client said belongs to the run's report (the message box).
    RelayOutput(client.output, diagnostics);
    if (client.interrupted_by != 0) {
        interrupted_by_ = client.interrupted_by;
        build_clean_ = false;
        return Told("the server received " + platform::SignalName(client.interrupted_by) +
                    ": the client was ended and the compile tools were not run");
    }
    if (!client.started) {
        const std::string hint = platform::ProgramValueHint(s.client_path, s.SettingsDirectory());
        build_clean_ = false;
        return Told("cannot start the client " + s.client_path + " (client_path): " + client.error +
                    (hint.empty() ? "" : "; " + hint));
    }
    if (client.exit_status != 0) {
        build_clean_ = false;
        return Told("the client failed with exit status " + std::to_string(client.exit_status) +
                    "; the compile tools were not run");
    }
    const std::string map_path = s.target_directory + level_name_ + ".map";
    if (!leak_check_) {
        diagnostics.Info("leak check skipped (--no-leak-check)");
    } else if (Status sealed = CheckForLeaks(map_path); !sealed) {
        build_clean_ = false;
        return sealed;
    }
    if (!walk_check_) {
        diagnostics.Info("walk check skipped (--no-walk-check)");
    } else if (Status walked = CheckWalk(map_path); !walked) {
        build_clean_ = false;
        return walked;
    }
    for (const ToolStep& step : ToolSteps(s.game_type))
        if (Status ran = RunTool(step); !ran) return ran;
    return Status::Ok();
}

namespace {
}  // namespace

// The gameplay stage as the client will run it (the same pieces, settings and
// seed), for the preview to mark where the exit goes; none when the stage
// cannot run, which the client then reports.
std::future<std::optional<GridPos>> LevelBuilder::PlanExitAside() const {
    if (ModulesPlaced() < ASIDE_MODULES) return std::async(std::launch::deferred, [this] { return ExitCell(); });
    try {
        return std::async(std::launch::async, [this] { return ExitCell(); });
    } catch (const std::system_error&) {
        // No thread to spare: the exit is planned when it is asked for.
        return std::async(std::launch::deferred, [this] { return ExitCell(); });
    }
}

std::optional<GridPos> LevelBuilder::ExitCell() const {
    const Config& s = config_;
    GameplaySettings play;
    PopulationTable table;
    if (!play.Read(s) || !table.Read(s.summary, SummaryLoader::ReadPath(s.source_directory))) return std::nullopt;
    const GridPos quantum{s.summary.quantum_unit_x, s.summary.quantum_unit_y, s.summary.quantum_unit_z};
    // The pieces' maps as the estimate read them.
    GameplayPieces pieces(*maps, quantum, records.get());
    LevelGameplay level;
    level.exit_only = true;  // the same planner, stopped at the exit: the rest is the client's
    if (!level.Plan(grower.layout, foundry, pieces, grower.StartOrigin(), Seed(), play, table, level_name_))
        return std::nullopt;
    return level.ExitCell();
}
