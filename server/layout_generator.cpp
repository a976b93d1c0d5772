#include "server/layout_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "foundation/descriptor_reader.h"
#include "foundation/foundry_diagnosis.h"
#include "foundation/path_parts.h"
#include "foundation/settings.h"
#include "foundation/summary_loader.h"
#include "foundation/template_file.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/level_gameplay.h"
#include "gameplay/play_file.h"
#include "gameplay/population_table.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/random.h"
#include "server/build_log.h"
#include "server/layout_preview.h"
#include "checks/brush_model.h"
#include "checks/leak_checker.h"
#include "checks/work_pool.h"
#include "server/walk_gate.h"

namespace {
std::string Share(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}
}  // namespace

bool LayoutGenerator::Setup() {
    Settings& s = TheSettings();
    // No start cell lies off the rim of a grid narrower than 3, and nothing
    // grows in a grid without a layer.
    if (s.x < 3 || s.y < 3 || s.z < 1) {
        error_ = "cannot grow a layout in a " + std::to_string(s.x) + " x " + std::to_string(s.y) +
                 " x " + std::to_string(s.z) +
                 " grid: x and y must be at least 3 and z at least 1";
        return false;
    }
    if (!seed_) seed_ = platform::EntropySeed();
    random.Seed(*seed_);
    std::string why;
    if (!s.LoadFoundry(&why)) {
        error_ = "cannot load the prefab foundry: " + why;
        return false;
    }
    bool any_opening = false;
    for (const PrefabModule& m : s.foundry.modules)
        for (const Cell& c : m.cells) any_opening = any_opening || c.openings != 0;
    if (!any_opening) {
        error_ = "no module of the foundry in " + s.source_directory +
                 " has an opening, so no layout can grow";
        return false;
    }
    search_.clear();
    for (const PrefabModule& m : s.foundry.modules) {
        search_.push_back(SearchExtent(m));
        std::string note;
        if (DescriptorReader::ExtentBeyondCells(m, &note))
            platform::ShowWarning("module " + std::to_string(m.id) + " (" + m.map_name + "): its " +
                                  note + "; origins are searched over its cells' reach only");
    }
    cursor = 0;
    layout.Init({s.x, s.y, s.z});
    total_cells = s.x * s.y * s.z;
    bounds = GridBounds::FromSize({s.x, s.y, s.z});
    return true;
}

bool LayoutGenerator::Start() {
    if (!Setup()) return false;
    percent_to_fill = TheSettings().percent_to_fill;
    passes_ = 1;
    total_placements_ = 0;
    PlaceStart();
    return true;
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
    const std::size_t count = TheSettings().foundry.modules.size();
    cursor = (cursor + n + 1) % count;
    module = &TheSettings().foundry.modules[cursor];
}

GridPos LayoutGenerator::SearchExtent(const PrefabModule& m) {
    // An origin displaced back by more than the largest cell offset along an
    // axis puts no cell of the module over the chosen cell.
    return DescriptorReader::CellReach(m);
}

bool LayoutGenerator::FindOrigin() {
    const std::vector<PrefabModule>& modules = TheSettings().foundry.modules;
    const bool chosen = cursor < search_.size() && cursor < modules.size() &&
                        module == &modules[cursor];
    const GridPos e = chosen ? search_[cursor] : SearchExtent(*module);
    // The origins tried run from pos back by up to e - 1 cells, z outermost;
    // only those at which every cell of the module lies inside the grid can
    // fit, so the others are passed over (the order, and so the layout, stay).
    using Wide = std::int64_t;
    const Wide p[3] = {pos.x, pos.y, pos.z}, n[3] = {e.x, e.y, e.z};
    const GridPos& grid = layout.bounds.high;
    const Wide top[3] = {grid.x, grid.y, grid.z};
    Wide low[3] = {0, 0, 0}, high[3] = {top[0], top[1], top[2]};
    for (const Cell& c : module->cells) {
        const Wide offset[3] = {c.pos.x, c.pos.y, c.pos.z};
        for (int a = 0; a < 3; ++a) {
            low[a] = std::max(low[a], -offset[a]);
            high[a] = std::min(high[a], top[a] - offset[a]);
        }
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
    const std::size_t count = TheSettings().foundry.modules.size();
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
    const Settings& s = TheSettings();
    layout.Init({s.x, s.y, s.z});
    modules_placed_ = 0;
    ++passes_;
}

bool LayoutGenerator::Grow() {
    if (!GrowLayout()) return false;
    return WriteTemplate(TheSettings().template_directory + level_name_ + ".mtf");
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

bool LayoutGenerator::GrowLayout() {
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
            error_ = "none of the " + std::to_string(rejected_) +
                     " closed layouts that reached the fill stayed within the limits of the game "
                     "and its compile tools (" + std::to_string(passes_) + " passes tried)";
            return false;
        }
        if (passes_ >= MAX_PASSES || OutOfReach(passes_ - grew_at)) {
            const Settings& s = TheSettings();
            error_ = "could not grow a closed layout filling " +
                     Share(static_cast<double>(percent_to_fill)) + " of the " +
                     std::to_string(s.x) + " x " + std::to_string(s.y) + " x " +
                     std::to_string(s.z) + " grid (percent_to_fill): " + std::to_string(passes_) +
                     " passes tried, the best closed layout filled " + Share(best_fill_);
            const std::vector<std::string> why = FoundryDiagnosis::Diagnose(
                s.foundry.modules, {s.x, s.y, s.z}, static_cast<double>(percent_to_fill));
            for (const std::string& line : why) error_ += "; " + line;
            if (why.empty())
                error_ += "; closed layouts of these pieces fall short of the fill here: lower "
                          "percent_to_fill toward " +
                          Share(best_fill_) + " or add pieces (foundry check --size " +
                          std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                          std::to_string(s.z) + " tries the pieces)";
            return false;
        }
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (now - shown_at >= progress_seconds) {
            shown_at = now;
            platform::ShowInfo("growing: " + std::to_string(passes_) +
                               (passes_ == 1 ? " pass" : " passes") +
                               " so far, the best closed layout filled " + Share(best_fill_) +
                               " of the " + Share(static_cast<double>(percent_to_fill)) +
                               " wanted");
        }
        Restart();
        PlaceStart();
    }
    return true;
}

bool LayoutGenerator::WriteTemplate(const std::string& path) {
    bool log_ok = true;
    TemplateFile file([&log_ok](const std::string& template_path, const std::vector<Cell>& origins) {
        log_ok = BuildLog().Write(template_path, origins, TheSettings().foundry);
    });
    if (!file.Write(path, layout)) {
        error_ = file.Reason();
        return false;
    }
    written_clean_ = log_ok;
    log_written_ = log_ok;
    preview_written_ = false;
    // What the client's gameplay stage needs and the template file lacks.
    PlayFile play;
    play.seed = Seed();
    play.start = start_origin_;
    play.next_map = next_map;
    play.pack = pack;
    const Status played = play.Write(PlayFile::PathFor(path));
    if (!played) {
        error_ = played.Text();
        return false;
    }
    PathParts parts;
    parts.Split(path);
    const std::string svg = parts.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name) + ".svg";
    PreviewInfo info;
    info.seed = Seed();
    info.fill = Fill();
    info.passes = passes_;
    // The player starts in the start module: the play file names it to the
    // client's gameplay stage, whose choice of the exit module is made here
    // once more for the preview.
    info.start = start_origin_;
    info.exit = ExitCell();
    std::string why;
    if (!LayoutPreview().Write(svg, layout, TheSettings().foundry, info, &why)) {
        // The run goes on to the map, but does not end as a success.
        platform::ShowError(why);
        written_clean_ = false;
    } else {
        preview_written_ = true;
    }
    return true;
}

std::string LayoutGenerator::ToolRunningText(const std::string& tool, double seconds) {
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
void RelayOutput(const std::vector<platform::OutputLine>& lines) {
    constexpr std::string_view WARNING = "warning: ";
    for (const platform::OutputLine& line : lines) {
        if (!line.error)
            platform::ShowRelayed(platform::MessageKind::Info, line.text);
        else if (line.text.compare(0, WARNING.size(), WARNING) == 0)
            platform::ShowRelayed(platform::MessageKind::Warning, line.text.substr(WARNING.size()));
        else
            platform::ShowRelayed(platform::MessageKind::Error, line.text);
    }
}

}  // namespace

bool LayoutGenerator::RunTool(const char* step, const std::string& tool_key,
                              const std::string& tool, const std::string& argument,
                              const char* later) {
    const std::string output = level_name_ + ".bsp";
    const bool makes_output = std::string(step) == "BSP";
    const std::string not_run = later[0] ? std::string("; ") + later : std::string();
    if (tool.empty()) {
        platform::ShowInfo(std::string("skipping the ") + step + " step: " + tool_key +
                           " is empty");
        return true;
    }
    PathParts parts;
    parts.Split(TheSettings().target_directory + "dummy.file");
    const std::string directory = parts.Compose(PathParts::Drive | PathParts::Dir);
    const std::string output_path = directory + output;
    if (!makes_output && !bsp_fresh_) {
        // The BSP step did not run: the .bsp, if any, is of an earlier map.
        platform::ShowInfo(std::string("skipping the ") + step +
                           " step: the BSP step did not run, so there is no " + output +
                           " of this map");
        return true;
    }
    // A portal file of an earlier map would mislead the visibility step.
    if (makes_output) platform::DeleteFile(directory + level_name_ + ".prt");
    const std::string before = platform::FileVersion(output_path);
    const std::string command = TheSettings().CommandLine(tool, {argument});
    platform::ShowInfo("running " + command + " in " + platform::DisplayPath(directory));
    const std::vector<std::string> words =
        platform::ProgramWords(tool, TheSettings().SettingsDirectory());
    PathParts program;
    program.Split(words.empty() ? tool : words[0]);
    const std::string name = program.Compose(PathParts::Name);
    platform::ProcessOptions options;
    options.working_directory = directory;
    options.timeout_seconds = tool_timeout_seconds;
    options.progress_interval_seconds = progress_interval_seconds;
    options.progress = [&name](double seconds) {
        platform::ShowInfo(ToolRunningText(name, seconds));
    };
    options.keep_output_lines = TOOL_LINES_KEPT;
    const auto begin = std::chrono::steady_clock::now();
    const platform::ProcessResult r = platform::RunProcess(command, options);
    // A tool that fails: its last lines go into the run's report.
    const bool failed = r.exit_status != 0 || r.timed_out || platform::FileVersion(output_path) == before;
    if (r.started && failed) RelayOutput(r.output);
    if (!r.started) {
        platform::ShowError("Couldn't execute " + tool);
        const std::string hint = platform::ProgramValueHint(tool, TheSettings().SettingsDirectory());
        platform::ShowError("  " + tool_key + ": " + r.error + (hint.empty() ? "" : "; " + hint));
        build_clean_ = false;
        return false;
    }
    build_clean_ = build_clean_ && r.exit_status == 0;
    if (r.interrupted_by != 0) {
        interrupted_by_ = r.interrupted_by;
        platform::ShowError("the server received " + platform::SignalName(r.interrupted_by) +
                            " during the " + step + " step: " + name + " was ended" + not_run);
        build_clean_ = false;
        return false;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
    if (r.timed_out) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", tool_timeout_seconds);
        platform::ShowError("the " + std::string(step) + " step failed: " + name +
                            " ran longer than the tool time-out of " + limit +
                            " s (--tool-timeout) and was ended" + not_run);
        build_clean_ = false;
        return false;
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
        platform::ShowInfo(line);
        platform::ShowError("the " + std::string(step) + " step failed (" + tool_key + ")" +
                            (makes_output ? stale : "") + not_run);
        return false;
    }
    if (after.empty() || after == before) {
        // The compiler ends with status 0 without writing its output on a
        // leak or on brushes outside the world.
        platform::ShowInfo(line);
        platform::ShowError("the " + std::string(step) + " step failed (" + tool_key + "): " +
                            name + (makes_output ? " did not write " : " did not change ") +
                            shown_output + (makes_output ? stale : "") + not_run);
        // A tool that does not know its mode (-light where it wants -rad)
        // may do nothing and still end with status 0.
        if (!makes_output) {
            std::string given;
            for (std::size_t i = 1; i < words.size(); ++i) given += words[i] + " ";
            const std::string see = " (run " + name + " alone to see the modes and options it lists)";
            if (given.empty())
                platform::ShowError("  " + tool_key + " gave " + name + " only " + argument +
                                    ": a tool of several modes needs its mode in the setting, "
                                    "as in q2tool -vis or q2tool -rad" + see);
            else
                platform::ShowError("  " + tool_key + " gave " + name + " the arguments " + given + argument +
                                    ": " + name + " may not know " + words[1] + see);
        }
        build_clean_ = false;
        return false;
    }
    if (makes_output) bsp_fresh_ = true;
    steps_run_.push_back(step);
    platform::ShowInfo(line);
    return true;
}

bool LayoutGenerator::RunQbsp() {
    const Settings& s = TheSettings();
    return s.game_type == 1
               ? RunTool("BSP", "quake_i_qbsp", s.quake_i_qbsp, level_name_ + ".map",
                         "the lighting and visibility steps were not run")
               : RunTool("BSP", "quake_ii_qbsp", s.quake_ii_qbsp, level_name_ + ".map",
                         "the visibility and lighting steps were not run");
}

bool LayoutGenerator::RunVis() {
    const Settings& s = TheSettings();
    return s.game_type == 1
               ? RunTool("visibility", "quake_i_vis", s.quake_i_vis, level_name_ + ".bsp", "")
               : RunTool("visibility", "quake_ii_vis", s.quake_ii_vis, level_name_ + ".bsp",
                         "the lighting step was not run");
}

bool LayoutGenerator::RunLight() {
    const Settings& s = TheSettings();
    return s.game_type == 1
               ? RunTool("lighting", "quake_i_light", s.quake_i_light, level_name_,
                         "the visibility step was not run")
               : RunTool("lighting", "quake_ii_light", s.quake_ii_light, level_name_, "");
}

bool LayoutGenerator::CheckForLeaks(const std::string& map_path) {
    MapGeometry map;
    LeakResult result;
    std::string why;
    LeakChecker checker;
    checker.game_directory = BrushModel::GameDirectoryOf(TheSettings().target_directory);
    checker.threads = WorkPool::MachineThreads();
    if (!map.Load(map_path, &why)) {
        // The reader's message names the map already.
        platform::ShowError("cannot check for leaks: " + why + "; the compile tools were not run");
        return false;
    }
    if (!checker.Check(map, result, &why)) {
        const bool named = why.compare(0, map_path.size(), map_path) == 0;
        platform::ShowError("cannot check " + (named ? std::string() : platform::DisplayPath(map_path) + " ") +
                            "for leaks: " + why + "; the compile tools were not run");
        return false;
    }
    for (const std::string& line : LeakChecker::ReportWarnings(map_path, result))
        platform::ShowWarning(line);
    if (!result.leaked) {
        platform::ShowInfo("leak check: " + platform::DisplayPath(map_path) +
                           (result.no_world_brushes
                                ? std::string(" has no world brushes to seal")
                                : " is sealed (" + std::to_string(result.entities_checked) +
                                      (result.entities_checked == 1 ? " entity checked)"
                                                                    : " entities checked)")));
        // The trail of an earlier map's leak would mislead a level editor.
        const std::string trail = LeakChecker::PointFilePath(map_path);
        if (platform::DeleteFile(trail))
            platform::ShowInfo("removed the trail " + platform::DisplayPath(trail) +
                               " of an earlier leak");
        return true;
    }
    for (const std::string& line : LeakChecker::ReportLeak(map_path, result))
        platform::ShowError(line);
    // Where in the layout the level is open: the last placed cell on the trail.
    const Settings& s = TheSettings();
    const GridPos quantum{s.summary.quantum_unit_x, s.summary.quantum_unit_y,
                          s.summary.quantum_unit_z};
    GridPos cell;
    if (LeakChecker::TrailExitCell(result.trail, layout, quantum, cell)) {
        const std::int32_t id = layout.CellAt(cell).module_id;
        const PrefabModule* module = s.foundry.FindById(id);
        platform::ShowError("  the trail leaves the level from module " + std::to_string(id) +
                            (module ? " (" + module->map_name + ")" : std::string()) +
                            " at cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) +
                            ", " + std::to_string(cell.z) + ")");
    }
    platform::ShowError("  the compile tools were not run");
    return false;
}

bool LayoutGenerator::RunBuild() {
    const Settings& s = TheSettings();
    build_clean_ = true;
    if (s.client_path.empty()) {
        platform::ShowError("client_path is empty in " + s.settings_path +
                            ": no map can be assembled");
        build_clean_ = false;
        return false;
    }
    bsp_fresh_ = false;
    steps_run_.clear();
    interrupted_by_ = 0;
    platform::ShowInfo("running the client " + s.client_path);
    platform::ProcessOptions client_options;
    client_options.keep_output_lines = CLIENT_LINES_KEPT;
    const platform::ProcessResult client =
        platform::RunProcess(s.CommandLine(s.client_path, client_arguments_), client_options);
    // What the client said belongs to the run's report (the message box).
    RelayOutput(client.output);
    if (client.interrupted_by != 0) {
        interrupted_by_ = client.interrupted_by;
        platform::ShowError("the server received " + platform::SignalName(client.interrupted_by) +
                            ": the client was ended and the compile tools were not run");
        build_clean_ = false;
        return false;
    }
    if (!client.started) {
        const std::string hint = platform::ProgramValueHint(s.client_path, s.SettingsDirectory());
        platform::ShowError("cannot start the client " + s.client_path + " (client_path): " +
                            client.error + (hint.empty() ? "" : "; " + hint));
        build_clean_ = false;
        return false;
    }
    if (client.exit_status != 0) {
        platform::ShowError("the client failed with exit status " +
                            std::to_string(client.exit_status) +
                            "; the compile tools were not run");
        build_clean_ = false;
        return false;
    }
    if (!leak_check_) {
        platform::ShowInfo("leak check skipped (--no-leak-check)");
    } else if (!CheckForLeaks(s.target_directory + level_name_ + ".map")) {
        build_clean_ = false;
        return false;
    }
    if (!walk_check_) {
        platform::ShowInfo("walk check skipped (--no-walk-check)");
    } else if (!WalkGate().Check(s.target_directory + level_name_ + ".map", layout, s.foundry,
                                 s.summary, BrushModel::GameDirectoryOf(s.target_directory))) {
        build_clean_ = false;
        return false;
    }
    if (s.game_type == 1) return RunQbsp() && RunLight() && RunVis();
    return RunQbsp() && RunVis() && RunLight();
}

// The gameplay stage as the client will run it (the same pieces, settings and
// seed), for the preview to mark where the exit goes; none when the stage
// cannot run, which the client then reports.
std::optional<GridPos> LayoutGenerator::ExitCell() const {
    const Settings& s = TheSettings();
    GameplaySettings play;
    PopulationTable table;
    if (!play.Read(s) || !table.Read(s.summary, SummaryLoader::ReadPath())) return std::nullopt;
    const GridPos quantum{s.summary.quantum_unit_x, s.summary.quantum_unit_y, s.summary.quantum_unit_z};
    LevelGameplay level;
    level.exit_only = true;  // the rest of the plan is the client's
    if (!level.Plan(layout, s.foundry, s.source_directory, quantum, start_origin_, Seed(), play, table,
                    level_name_))
        return std::nullopt;
    return level.ExitCell();
}
