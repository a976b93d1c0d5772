#include "client/client_app.h"

#include <new>

#include "client/map_assembler.h"
#include "foundation/excerpt.h"
#include "foundation/level_name.h"
#include "foundation/quake2_facts.h"
#include "foundation/config.h"
#include "mapfile/level_placement.h"
#include "foundation/status.h"
#include "platform/files.h"
#include "platform/messages.h"

#ifndef VELLORAN_VERSION
#define VELLORAN_VERSION "unknown"
#endif

namespace {

struct Option {
    const char* name;
    const char* help;
};

constexpr Option OPTIONS[] = {
    {"--name NAME", "read NAME.mtf and write NAME.map (default: sample)"},
    {"--foundry DIR", "take the prefab foundry from DIR (instead of source_directory)"},
    {"--help", "show this help and end"},
    {"--version", "show the version and end"},
};

std::string Usage() {
    std::string text =
        "usage: client [option...]\n"
        "Turns the template file sample.mtf into the map sample.map, as set in the\n"
        "settings file Velloran.INI beside the program. Options:";
    for (const Option& o : OPTIONS) {
        std::string name = o.name;
        name.resize(16, ' ');
        text += "\n  " + name + o.help;
    }
    return text;
}

// The map's limits that the game's compile tools hold to.
constexpr std::int64_t MAX_ENTITIES = q2::MAX_MAP_ENTITIES;
constexpr std::int64_t MAX_BRUSHES = q2::MAX_MAP_BRUSHES;
constexpr double MAX_COORDINATE = static_cast<double>(LevelPlacement::WORLD_LIMIT);

std::string NumberText(double v) {
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

void WarnAboutLimits(const std::string& path, const MapStats& stats) {
    if (stats.entities > MAX_ENTITIES)
        platform::ShowWarning(path + " holds " + std::to_string(stats.entities) +
                              " entities; the game's compiler takes at most " +
                              std::to_string(MAX_ENTITIES));
    if (stats.brushes > MAX_BRUSHES)
        platform::ShowWarning(path + " holds " + std::to_string(stats.brushes) +
                              " brushes; the game's compiler takes at most " +
                              std::to_string(MAX_BRUSHES));
    if (stats.has_coordinates && (stats.lowest < -MAX_COORDINATE || stats.highest > MAX_COORDINATE))
        platform::ShowWarning(path + " reaches from " + NumberText(stats.lowest) + " to " +
                              NumberText(stats.highest) +
                              "; the game's coordinates run from -4096 to 4096");
    if (stats.player_starts == 0)
        platform::ShowWarning(path + " has no info_player_start; the game will not start it");
}

}  // namespace

int ClientApp::Run(const std::vector<std::string>& args) {
    level_name = "sample";
    foundry_directory.clear();
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--name") {
            if (i + 1 >= args.size() || !LevelName::IsValid(args[i + 1])) {
                platform::ShowError(std::string("--name needs a level name (") + LevelName::RULE +
                                    "); try client --help");
                return 2;
            }
            level_name = args[++i];
            continue;
        }
        if (args[i] == "--foundry") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                platform::ShowError("--foundry needs a directory; try client --help");
                return 2;
            }
            foundry_directory = args[++i];
            continue;
        }
        if (args[i] == "--help" || args[i] == "-h") {
            platform::ShowInfo(Usage());
            return 0;
        }
        if (args[i] == "--version") {
            platform::ShowInfo(std::string("client ") + VELLORAN_VERSION);
            return 0;
        }
        platform::ShowError("client: unknown argument \"" + Excerpt::Of(args[i]) + "\" (see client --help)");
        return 2;
    }
    // Nothing a run reads should exhaust memory; if it does anyway, the run
    // ends with a message (the old map still whole), not an abort.
    try {
        return Start() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        platform::ShowError("client: out of memory; no map written");
        return 1;
    }
}

bool ClientApp::Start() {
    // A path read cut short would put the settings file elsewhere (the root).
    const std::string self = executable_path.empty() ? platform::ExecutablePath() : executable_path;
    if (self.empty()) {
        platform::ShowError("cannot read the path of this program (" + platform::LastErrorText() +
                            "), so the settings file beside it cannot be found");
        return false;
    }
    config_ = Config();
    Config& settings = config_;
    settings.settings_path = SettingsFileBeside(self);
    if (foundry_directory.empty())
        settings.overrides.erase("source_directory");
    else
        settings.overrides["source_directory"] = foundry_directory;
    if (!platform::FileExists(settings.settings_path))
        platform::ShowWarning("no settings file " + settings.settings_path +
                              "; the default settings are used");
    settings.Load();
    for (const std::string& w : settings.warnings) platform::ShowWarning(w);
    // A value that is no number is refused, as the server refuses it.
    for (const Status& problem : settings.problems) platform::ShowError(problem.Message());
    if (!settings.problems.empty()) return false;
    // An empty directory would put the map into the root directory.
    for (const std::string& key : settings.empty_directory_keys)
        platform::ShowError("setting " + key + " in " + settings.settings_path +
                            " is empty: it must name a directory");
    if (!settings.empty_directory_keys.empty()) return false;
    if (const std::string why = settings.TargetProblem(); !why.empty()) {
        platform::ShowError(why);
        return false;
    }

    const std::string template_path = settings.template_directory + level_name + ".mtf";
    const std::string map_path = settings.target_directory + level_name + ".map";
    MapAssembler assembler(settings);
    const bool ok = assembler.Assemble(template_path, map_path);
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
        platform::ShowError("client: out of memory after the map was written whole");
        return false;
    }
    return ok;
}
