/*
 * Runs the client from command line to written map. Run parses the options into a request, answers
 * help and version at once, and otherwise copies the request into the app's members for Start.
 * Start finds the settings file beside the program, loads and checks the settings, and only then
 * lets the assembler turn the template into a map. Problems in the settings end the run before
 * anything is assembled, while breaches of the game's limits are only warned about once the map
 * exists.
 */
#include "client/client_app.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "client/map_assembler.h"
#include "foundation/excerpt.h"
#include "foundation/kept_to_exit.h"
#include "foundation/level_name.h"
#include "foundation/option_table.h"
#include "foundation/quake2_facts.h"
#include "foundation/config.h"
#include "mapfile/level_placement.h"
#include "foundation/status.h"
#include "platform/files.h"
#include "platform/messages.h"

#ifndef VELLORAN_VERSION
// Stands in when the build defines no version; --version then prints "client unknown".
#define VELLORAN_VERSION "unknown"
#endif

namespace {

// What the command line asks of a run.
struct ClientRequest {
    std::string level_name = "sample";
    std::string foundry_directory;
    std::string settings_warned;
    bool help = false;
    bool version = false;
};

// Built on the first call and shared by the parser and the help text, so an option added here
// shows up in both.
const OptionTable<ClientRequest>& Table() {
    static const OptionTable<ClientRequest> table("client", {
        {"--name", "NAME", 1, "read NAME.mtf and write NAME.map", "sample",
         [](ClientRequest& r, const std::vector<std::string>& v) -> Status {
             if (!LevelName::IsValid(v[0]))
                 return Status::Failure("--name: \"" + Excerpt::Of(v[0]) + "\" is no level name (" +
                                        LevelName::RULE + ")");
             r.level_name = v[0];
             return Status::Ok();
         }},
        {"--foundry", "DIR", 1, "take the prefab foundry from DIR (instead of source_directory)",
         nullptr,
         [](ClientRequest& r, const std::vector<std::string>& v) -> Status {
             // Refused because Start reads an empty foundry directory as the option not being
             // given, and would quietly use the settings' own directory.
             if (v[0].empty()) return Status::Failure("--foundry: the directory is empty");
             r.foundry_directory = v[0];
             return Status::Ok();
         }},
        {"--settings-warned", "FILE", 1,
         "do not repeat the warnings about the settings file FILE (the server that runs the client "
         "has shown them)",
         nullptr,
         [](ClientRequest& r, const std::vector<std::string>& v) -> Status {
             r.settings_warned = v[0];
             return Status::Ok();
         }},
        {"--help", nullptr, 0, "show this help and end", nullptr,
         &OptionTable<ClientRequest>::Set<&ClientRequest::help>},
        {"--version", nullptr, 0, "show the version and end", nullptr,
         &OptionTable<ClientRequest>::Set<&ClientRequest::version>},
    });
    return table;
}

// Whether a and b name one file (b may be written another way).
bool IsSameFile(const std::string& a, const std::string& b) {
    // An empty name means the option was not given, so it matches no file and the warnings are
    // shown. If the file system cannot compare the two paths, the error code keeps it from
    // throwing, the answer is no, and the warnings are shown as well.
    if (a.empty()) return false;
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

std::string Usage() {
    return "usage: client [option]...\n"
           "Turns the template file sample.mtf into the map sample.map, as set in the\n"
           "settings file Velloran.INI beside the program.\n\noptions:\n" +
           Table().Help();
}

// The map's limits that the game's compile tools hold to.
constexpr std::int64_t MAX_ENTITIES = q2::MAX_MAP_ENTITIES;
constexpr std::int64_t MAX_BRUSHES = q2::MAX_MAP_BRUSHES;
constexpr double MAX_COORDINATE = static_cast<double>(LevelPlacement::WORLD_LIMIT);

// std::to_string gives six decimals, which are trimmed here: 4096.500000 becomes 4096.5, and
// 4096.000000 loses its zeros and then its point. The zeros of a whole number such as 100 survive,
// because trimming stops at the point.
std::string NumberText(double v) {
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Only warns: the map is kept and the result of the run does not change. Each limit is itself
// allowed, so only a value beyond it is reported.
void WarnAboutLimits(const std::string& path, const MapStats& stats) {
    if (stats.entities > MAX_ENTITIES)
        platform::ShowWarning(path + " holds " + std::to_string(stats.entities) +
                              " entities; the game's compiler takes at most " +
                              std::to_string(MAX_ENTITIES));
    if (stats.brushes > MAX_BRUSHES)
        platform::ShowWarning(path + " holds " + std::to_string(stats.brushes) +
                              " brushes; the game's compiler takes at most " +
                              std::to_string(MAX_BRUSHES));
    // The lowest and highest values are looked at only when the map gave coordinates.
    if (stats.has_coordinates && (stats.lowest < -MAX_COORDINATE || stats.highest > MAX_COORDINATE))
        platform::ShowWarning(path + " reaches from " + NumberText(stats.lowest) + " to " +
                              NumberText(stats.highest) +
                              "; the game's coordinates run from -" + std::to_string(q2::WORLD_LIMIT) +
                              " to " + std::to_string(q2::WORLD_LIMIT));
    if (stats.player_starts == 0)
        platform::ShowWarning(path + " has no info_player_start; the game will not start it");
}

}  // namespace

// Returns the exit code: 0 for a finished run, help or version, 1 for a run that failed, and 2 for
// a command line that could not be parsed.
int ClientApp::Run(const std::vector<std::string>& args) {
    // Nothing a run reads should exhaust memory; if it does anyway, the run
    // ends with a message (the old map still whole), not an abort.
    try {
        ClientRequest request;
        // The first argument is the program's own name and is skipped; the test for an empty list
        // keeps the start of the range from passing its end.
        if (const Status parsed = Table().Parse(
                std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), request);
            !parsed) {
            platform::ShowError("client: " + parsed.Message());
            return 2;
        }
        // Help is tested before version, so a command line with both shows only the help. Neither
        // one touches the settings or a map.
        if (request.help) {
            platform::ShowInfo(Usage());
            return 0;
        }
        if (request.version) {
            platform::ShowInfo(std::string("client ") + VELLORAN_VERSION);
            return 0;
        }
        level_name = request.level_name;
        foundry_directory = request.foundry_directory;
        settings_warned = request.settings_warned;
        return Start() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        platform::ShowError("client: out of memory; no map written");
        return 1;
    }
}

// Reads the members Run has filled. False means that no map was written, that the assembler
// reported a failure although the map exists, or that memory ran out while reporting it.
bool ClientApp::Start() {
    // A path read cut short would put the settings file elsewhere (the root).
    std::string self = executable_path;
    if (self.empty())
        if (const Status found = platform::ExecutablePath(self); !found) {
            platform::ShowError("cannot read the path of this program (" + found.SystemError() +
                                "), so the settings file beside it cannot be found");
            return false;
        }
    // A fresh configuration keeps the warnings, problems and overrides of an earlier start out of
    // this one.
    config_ = Config();
    Config& settings = config_;
    settings.settings_path = SettingsFileBeside(self);
    if (foundry_directory.empty())
        settings.overrides.erase("source_directory");
    else
        settings.overrides["source_directory"] = foundry_directory;
    // A missing file is no error, only a warning; the run goes on with the defaults.
    if (!platform::FileExists(settings.settings_path))
        platform::ShowWarning("no settings file " + settings.settings_path +
                              "; the default settings are used");
    settings.Load();
    // Only the warnings are held back when the server has already shown them for this file; the
    // problems below are shown regardless, since they end the run.
    if (!IsSameFile(settings_warned, settings.settings_path))
        for (const Status& w : settings.warnings) platform::ShowWarning(w.Message());
    // A value that is no number is refused, as the server refuses it.
    for (const Status& problem : settings.problems) platform::ShowError(problem.Message());
    // Checked after the loop, so that the user sees every bad value in one run instead of one per
    // attempt.
    if (!settings.problems.empty()) return false;
    // An empty directory would put the map into the root directory.
    for (const std::string& key : settings.empty_directory_keys)
        platform::ShowError("setting " + key + " in " + settings.settings_path +
                            " is empty: it must name a directory");
    if (!settings.empty_directory_keys.empty()) return false;
    if (const Status target = settings.CheckTarget(); !target) {
        platform::ShowError(target.Message());
        return false;
    }

    // The parts are joined with no separator between them, so the directory settings must already
    // end in one. The level name also names the map, which keeps template and map in step.
    const std::string template_path = settings.template_directory + level_name + ".mtf";
    const std::string map_path = settings.target_directory + level_name + ".map";
    // What the assembly read and made (every prefab, the plan) is left to
    // the program's end, when the client runs as a program of its own.
    const KeptToExit<MapAssembler> kept(settings);
    MapAssembler& assembler = *kept;
    const bool ok = assembler.Assemble(template_path, map_path);
    // Whether a map was written and whether the assembly succeeded are separate answers. Without a
    // map there is nothing to describe; with one, the limits and the summary are shown even if ok
    // is false, and ok still decides the result.
    if (!assembler.MapWritten()) return false;
    // The map is whole by now: running out of memory while telling of it
    // must not say that none was written.
    try {
        const MapStats& stats = assembler.Stats();
        WarnAboutLimits(platform::DisplayPath(map_path), stats);
        platform::ShowInfo("wrote " + platform::DisplayPath(map_path) + ": " + std::to_string(assembler.PlacedCount()) +
                           (assembler.PlacedCount() == 1 ? " module placed, " : " modules placed, ") +
                           std::to_string(stats.brushes) + " brushes, " +
                           std::to_string(stats.entities) + " entities");
    } catch (const std::bad_alloc&) {
        // Caught here so that the handler in Run, which says no map was written, is not reached.
        // The run still ends with exit code 1.
        platform::ShowError("client: out of memory after the map was written whole");
        return false;
    }
    return ok;
}
