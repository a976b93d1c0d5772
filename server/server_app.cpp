#include "server/server_app.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <utility>

#include "foundation/level_name.h"
#include "foundation/parallel_for.h"
#include "foundation/work_pool.h"
#include "foundation/mtf_format.h"
#include "foundation/quake2_facts.h"
#include "foundation/path_parts.h"
#include "foundation/config.h"
#include "foundation/diagnostics.h"
#include "foundation/summary_loader.h"
#include "gameplay/gameplay_settings.h"
#include "gameplay/live_entities.h"
#include "mapfile/map_geometry.h"
#include "platform/random.h"
#include "platform/directory_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "server/level_builder.h"
#include "server/level_estimate.h"
#include "server/level_files.h"
#include "server/server_options.h"

#ifndef VELLORAN_VERSION
#define VELLORAN_VERSION "0.0.0"
#endif

namespace {
// Shows what the server's builds report, as it comes: a line another program
// printed has reached the terminal already and is only kept for the report.
void ShowDiagnostic(const Diagnostics::Entry& entry) {
    const platform::MessageKind kind = entry.kind == Diagnostics::Kind::Error     ? platform::MessageKind::Error
                                       : entry.kind == Diagnostics::Kind::Warning ? platform::MessageKind::Warning
                                                                                  : platform::MessageKind::Info;
    if (entry.relayed)
        platform::ShowRelayed(kind, entry.Text());
    else if (kind == platform::MessageKind::Error)
        platform::ShowError(entry.Text());
    else if (kind == platform::MessageKind::Warning)
        platform::ShowWarning(entry.Text());
    else
        platform::ShowInfo(entry.Text());
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string Share(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Whole(double value) { return std::to_string(std::llround(value)); }

// The game's world: every brush within -4096 to 4096 on each axis. The
// client centres a level that would reach beyond, so a grid fits when it is
// at most 8192 units across.
constexpr long long WORLD_SPAN = q2::WORLD_SPAN;

// "1 cell", "2 cells".
std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
std::string Cells(long long n) { return Count(n, "cell", "cells"); }

// Refuses a folder setting (key) that cannot take a run's files: it names no
// folder, or one that cannot be read. The failure names the folder (File())
// and its Message() is the whole refusal.
Status CheckFolder(const Config& s, const char* key, const std::string& directory) {
    namespace fs = std::filesystem;
    std::string folder = directory;  // "maps/" of a file "maps" is no folder, but the file is there
    while (folder.size() > 1 && platform::IsSeparator(folder.back())) folder.pop_back();
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(folder), ec);
    if (fs::is_directory(status)) return Status::Ok();
    const std::string why = status.type() == fs::file_type::not_found ? "does not exist"
                            : ec ? "cannot be read: " + ec.message()
                                 : "is a file, not a folder";
    return Status::Failure("setting " + std::string(key) + " in " + s.settings_path + " names the folder " +
                               platform::DisplayPath(directory) + ", which " + why +
                               ": make the folder, or set the key to one that exists",
                           directory);
}

// Refuses settings with which no layout can grow, or whose level cannot lie
// in the game's world; each message names the setting. self is the server's
// own program.
bool CheckSettings(const Config& s, const std::string& self) {
    const std::string file = " in " + s.settings_path;
    bool ok = true;
    auto refuse = [&](const std::string& text) {
        platform::ShowError(text);
        ok = false;
    };
    for (const Status& problem : s.problems) refuse(problem.Message());
    for (const std::string& key : s.empty_directory_keys)
        refuse("setting " + key + file + " is empty: it must name a directory");
    if (!ok) return false;
    // The folders the run writes into, before any layout is grown for them.
    for (const auto& [key, directory] : {std::pair{"template_directory", &s.template_directory},
                                         std::pair{"target_directory", &s.target_directory}})
        if (const Status folder = CheckFolder(s, key, *directory); !folder) refuse(folder.Message());
    if (const Status target = s.CheckTarget(); !target) refuse(target.Message());
    // A server run as the client would wait for this run's own lock.
    const std::vector<std::string> client = platform::ProgramWords(s.client_path, s.SettingsDirectory());
    if (!client.empty() && platform::ResolvesInside(client[0], self) &&
        platform::ResolvesInside(self, client[0]))
        refuse("setting client_path" + file + " names the server itself (" + platform::DisplayPath(client[0]) +
               "): it must name the client program");
    if (!ok) return false;
    for (const Status& range : s.CheckRanges()) refuse(range.Message());
    if (ok && static_cast<long long>(s.x) * s.y * s.z > mtf::MAX_CELLS)
        refuse("settings x, y, z" + file + " give " + std::to_string(s.x) + " x " +
               std::to_string(s.y) + " x " + std::to_string(s.z) + " cells: at most " +
               std::to_string(mtf::MAX_CELLS) + " are allowed");
    if (!ok) return false;
    const FoundrySummary& q = s.summary;
    const struct {
        const char* axis;
        std::int32_t cells, unit;
    } axes[] = {{"x", s.x, q.quantum_unit_x}, {"y", s.y, q.quantum_unit_y}, {"z", s.z, q.quantum_unit_z}};
    for (const auto& a : axes) {
        const long long span = static_cast<long long>(a.cells) * a.unit;
        if (span > WORLD_SPAN)
            refuse("setting " + std::string(a.axis) +
                   (s.overrides.count(a.axis) ? std::string(" (from the command line)") : file) +
                   " is " + Cells(a.cells) + " of quantum_unit_" + a.axis + " = " +
                   std::to_string(a.unit) + " units (in " +
                   platform::DisplayPath(SummaryLoader::ReadPath(s.source_directory)) + "): the level would be " +
                   std::to_string(span) + " units long along " + a.axis + ", but the game's world is " +
                   std::to_string(WORLD_SPAN) +
                   " units across (-" + std::to_string(q2::WORLD_LIMIT) + " to " +
                   std::to_string(q2::WORLD_LIMIT) + "), so it cannot fit even centred on the origin");
    }
    return ok;
}

// The live entities the gameplay stage adds in a co-op game at hard skill
// beside its population: the start, the co-op spawns and the exit's two.
// The population it thins to what the game holds beside these and the
// pieces' own (PopulationCap), so it never passes the limit.
constexpr double GAMEPLAY_FIXED_LIVE = 1 + 3 + 2;

// The most entities the gameplay stage writes into the map beside the
// pieces' own, whose live ones (live of them before the population) stay
// within the game's: the start, spawns and exit, the population that fills
// what is left of the live entities, and the deathmatch supplies and spawns
// (not alive in co-op). The skill-only extras of a population are not
// counted.
double GameplayMapEntities(const GameplaySettings& play, double modules, double live) {
    constexpr double MAX_DEFAULT_DM_SPAWNS = 32, DM_WEAPONS = 8;
    const double population = std::max(0.0, static_cast<double>(q2::MAX_EDICTS - LiveEntities::PLAY_ROOM) - live);
    const double deathmatch = play.Deathmatch() ? play.items * modules + DM_WEAPONS +
                                                      (play.dm_spawns > 0 ? play.dm_spawns : MAX_DEFAULT_DM_SPAWNS)
                                                : 0.0;
    return GAMEPLAY_FIXED_LIVE + (play.Single() ? population : 0.0) + deathmatch;
}

// A figure past its limit: what a user can change.
const char* LIMIT_ADVICE = "lower x, y, z or percent_to_fill, or use pieces with fewer brushes, "
                           "faces and entities";

// Refuses a grid whose level is expected to pass a limit at the fill asked
// for: growth never fills less, so no layout grown there could be built.
bool CheckExpectedLimits(const Config& s, const LevelEstimate& estimate, const GameplaySettings& play,
                         Diagnostics& report) {
    const double cells = static_cast<double>(s.x) * s.y * s.z * s.percent_to_fill;
    const std::string grid = std::to_string(s.x) + " x " + std::to_string(s.y) + " x " +
                             std::to_string(s.z) + " filled to " + Share(s.percent_to_fill);
    // As a grown layout is judged (see the layout check), the gameplay
    // stage's entities counted for the modules such a fill holds.
    const LevelEstimate::Figures pieces = estimate.ForCells(cells, GAMEPLAY_FIXED_LIVE);
    const LevelEstimate::Figures expected = estimate.ForCells(
        cells, GAMEPLAY_FIXED_LIVE,
        GameplayMapEntities(play, estimate.ModulesForCells(cells), pieces.live_entities));
    const std::vector<LevelEstimate::Excess> excess = LevelEstimate::Exceeded(expected);
    if (excess.empty()) return true;
    const double fits = s.percent_to_fill / LevelEstimate::Fullest(expected);
    report.Error("a level of " + grid + " cannot be built: it is expected to hold " +
                 LevelEstimate::Describe(excess) + " (" + Whole(cells) +
                 " cells of the foundry's pieces); nothing was grown: " + LIMIT_ADVICE + " (about " +
                 Whole(cells / LevelEstimate::Fullest(expected)) + " cells fit, " + Share(fits) +
                 " of this grid)");
    return false;
}
}  // namespace

int ServerApp::Start(const std::vector<std::string>& given, const std::string& executable_path) {
    // Windows users write switches with a slash: /INIT and /? there are -INIT
    // and --help (a whole argument each; elsewhere a slash begins a path).
    std::vector<std::string> args = given;
    if (platform::Separator() == '\\')
        for (std::string& a : args) {
            if (Upper(a) == "/INIT") a = "-INIT";
            if (a == "/?") a = "--help";
        }
    // -INIT is a word of its own, in any letter case: an argument that merely
    // holds it (--name pre-init, a folder named my-Initial-pieces) is no switch.
    const bool init = std::any_of(args.begin(), args.end(),
                                  [](const std::string& a) { return Upper(a) == "-INIT"; });
    // A path read cut short would put the settings file elsewhere (the root).
    // The program's own path is looked up once, here.
    self_ = executable_path;
    if (self_.empty())
        if (const Status found = platform::ExecutablePath(self_); !found) {
            platform::ShowError("cannot read the path of this program (" + found.SystemError() +
                                "), so the settings file beside it cannot be found");
            return 1;
        }
    const std::string& self = self_;
    config_ = Config();
    config_.settings_path = SettingsFileBeside(self);
    if (init ||
        (!platform::FileExists(config_.settings_path) &&
         std::none_of(args.begin(), args.end(),
                      [](const std::string& a) { return a == "--help" || a == "--version"; })))
        return Initialize();
    // An allocation that fails (a grid or a map too large for the memory
    // given) ends the run with a message; every file is replaced whole or
    // not at all, so what was not yet replaced stays as it was.
    try {
        return Generate(args);
    } catch (const std::bad_alloc&) {
        platform::ShowError(
            "server: out of memory; the run was stopped, and the files it had not yet "
            "replaced were left as they were");
        return 1;
    }
}

namespace {
// Makes directory and every missing folder above it, outermost first; the
// folders made go to made. A new folder at the top of a drive or of the file
// system is not made: a game folder there would be invented, not found.
// A failure names the folder that could not be made (File()) and why.
Status MakeFolders(const std::string& directory, std::vector<std::string>& made) {
    namespace fs = std::filesystem;
    std::vector<fs::path> missing;
    std::error_code ec;
    fs::path at = fs::path(directory);
    if (!at.has_filename()) at = at.parent_path();
    while (!at.empty() && !fs::is_directory(at, ec)) {
        if (fs::exists(at, ec)) {
            return Status::Failure("a file of that name is in the way", at.string());
        }
        missing.push_back(at);
        const fs::path parent = at.parent_path();
        if (parent.empty() || parent == at) break;
        if (fs::is_directory(parent, ec)) {
            const fs::path real = fs::weakly_canonical(parent, ec);
            if (!ec && real == real.root_path()) {
                return Status::Failure("-INIT makes no new folder at the top of the file system or of a drive",
                                       at.string());
            }
        }
        at = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::create_directory(*it, ec) && !fs::is_directory(*it)) {
            return Status::Failure(ec ? ec.message() : "it could not be made", it->string());
        }
        made.push_back(it->string());
    }
    return Status::Ok();
}
}  // namespace

namespace {
// After -INIT has replaced the settings file at path, keeps what it held
// before (earlier), when that differs from the defaults, as path + ".bak",
// and says so. When the copy cannot be written the earlier settings are put
// back and false is returned, after saying why: nothing the user edited is lost.
bool KeepEarlierSettings(const std::string& path, const std::string& earlier) {
    std::string now;
    if (platform::ReadFile(path, now) && now == earlier) return true;
    const std::string backup = path + ".bak";
    const Status kept = platform::WriteFileAtomically(backup, earlier);
    if (kept) {
        platform::ShowInfo("kept the earlier settings as " + platform::DisplayPath(backup) +
                           " (the new " + platform::DisplayPath(path) + " holds the defaults)");
        return true;
    }
    platform::WriteFileAtomically(path, earlier);
    platform::ShowError("Unable to write default INI file!");
    platform::ShowError("  cannot keep the earlier settings as " + platform::DisplayPath(backup) + ": " + kept.SystemError() +
                        "; " + platform::DisplayPath(path) + " was left as it was");
    return false;
}
}  // namespace

int ServerApp::Initialize() {
    Config& s = config_;
    // The defaults are loaded as if no settings file existed; the old file is
    // replaced only once the new one is complete.
    // The settings as they were, which -INIT keeps beside the new ones.
    std::string earlier;
    const bool had_file = platform::IsRegularFile(s.settings_path) && platform::ReadFile(s.settings_path, earlier);
    if (const Status written = s.WriteDefaultFile(); !written) {
        platform::ShowError("Unable to write default INI file!");
        platform::ShowError("  " + written.Text());
        return 1;
    }
    if (had_file && !KeepEarlierSettings(s.settings_path, earlier)) return 1;
    // Exactly the folders that the new settings name for the programs' output,
    // parents too.
    bool complete = true;
    for (const auto& [key, directory] : {std::pair{"target_directory", s.target_directory},
                                         std::pair{"template_directory", s.template_directory}}) {
        std::vector<std::string> made;
        const Status ok = MakeFolders(directory, made);
        for (const std::string& folder : made)
            platform::ShowInfo("created the folder " + platform::DisplayPath(folder));
        if (!ok) {
            platform::ShowError("cannot create the folder " + platform::DisplayPath(directory) +
                                " that " + key + " names in " +
                                platform::DisplayPath(s.settings_path) + ": " +
                                platform::DisplayPath(ok.File()) + ": " + ok.Message());
            complete = false;
        }
    }
    if (!complete) {
        platform::ShowError("Initialization incomplete: the settings are written; set the folders "
                            "above in them, or make the folders, and run the server again.");
        return 1;
    }
    platform::ShowInfo("Initialization complete.\nProgram terminating.");
    return 0;
}

// What a map pack's manifest tells about one level.
struct LevelRow {
    std::string name;
    std::uint32_t seed = 0;
    double fill = 0;
    std::int32_t modules = 0;
    int monsters = 0, items = 0;
    std::string result = "not built";
    std::vector<std::string> files;  // what the run wrote of the level
    std::string failure;  // the first error of a level that failed
};

namespace {

// Counts the monsters and the items (weapons, ammunition, health, armor and
// the rest of item_) of a written map.
void CountPopulation(const std::string& map_path, LevelRow& row) {
    MapGeometry map;
    if (!map.Load(map_path)) return;
    for (const MapEntity& e : map.entities) {
        const std::string cls = e.ClassName();
        if (cls.rfind("monster_", 0) == 0) ++row.monsters;
        else if (cls.rfind("item_", 0) == 0 || cls.rfind("ammo_", 0) == 0 || cls.rfind("weapon_", 0) == 0)
            ++row.items;
    }
}

// The last line of a map pack's run: the levels built, and each level that
// failed with its first error.
std::string PackClosingLine(const std::string& pack, const std::vector<LevelRow>& rows, bool all_ok) {
    std::size_t built = 0;
    for (const LevelRow& r : rows) built += r.result == "ok";
    const std::string counted = std::to_string(built) + " of " + std::to_string(rows.size()) +
                                (rows.size() == 1 ? " level" : " levels") + " built";
    if (all_ok) return "done: map pack " + pack + ": " + counted;
    std::string text = "failed: map pack " + pack + ": " + counted;
    for (const LevelRow& r : rows)
        if (r.result != "ok")
            text += "; " + r.name + ": " + (r.failure.empty() ? r.result : r.failure);
    return text;
}

// A field of the manifest: quoted when it holds a comma or a quote.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// After a level: a failed one's files that would pass for a finished level
// are set aside (the map only in a pack, where an earlier pack's level of the
// name would break the chain; a single run keeps the last good map); the row
// gets what was written.
void FinishLevel(LevelFiles& files, bool ok, LevelRow* row) {
    Diagnostics report;
    report.Listen(ShowDiagnostic);
    if (!ok) files.SetAsideStale(row != nullptr, report);
    if (row) row->files = files.Written();
}

// A level of a pack grown ahead of its turn: its builder, whether it grew
// (else the manifest's result, when growth says one), and what its growth
// told, in the order it came, to be shown at its turn.
struct GrownLevel {
    std::unique_ptr<LevelBuilder> builder;
    bool grown = false;
    std::string result;
    std::vector<Diagnostics::Entry> told;
};
// How many layouts of a pack grow at once: a few, as each one's estimate
// already works on several cores.
const std::size_t LEVELS_GROWN_AT_ONCE = std::max(1u, WorkPool::MachineThreads());

std::string JoinFiles(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& f : files) text += (text.empty() ? "" : " ") + f;
    return text;
}

}  // namespace

int ServerApp::Generate(const std::vector<std::string>& args) {
    ServerOptions options;
    if (const Status parsed = options.Parse(args); !parsed) {
        platform::ShowError("server: " + parsed.Message());
        return 2;
    }
    if (options.help) {
        platform::ShowInfo(ServerOptions::HelpText());
        return 0;
    }
    if (options.version) {
        platform::ShowInfo(std::string("server ") + VELLORAN_VERSION);
        return 0;
    }
    platform::TakeFirstError();  // a failed run is told by its first error
    closing_.clear();
    const int status = GenerateWith(options);
    ShowClosingLine(status);
    return status;
}

void ServerApp::ShowClosingLine(int status) {
    if (status == 0) {
        platform::ShowInfo(closing_.empty() ? std::string("done") : closing_);
        return;
    }
    if (!closing_.empty()) {
        platform::ShowError(closing_);
        return;
    }
    const std::string first = platform::TakeFirstError();
    platform::ShowError("failed: " + (first.empty() ? "exit status " + std::to_string(status) : first));
}

int ServerApp::GenerateWith(const ServerOptions& options) {
    Config& s = config_;
    if (platform::IsDirectory(s.settings_path)) {
        platform::ShowError("the settings file " + s.settings_path +
                            " is a directory: remove it and run server -INIT");
        return 1;
    }
    s.overrides.clear();
    if (options.size) {
        s.overrides["x"] = (*options.size)[0];
        s.overrides["y"] = (*options.size)[1];
        s.overrides["z"] = (*options.size)[2];
    }
    if (options.fill) s.overrides["percent_to_fill"] = *options.fill;
    if (options.foundry) s.overrides["source_directory"] = *options.foundry;
    s.Load();
    platform::ShowInfo("settings: " + s.settings_path);
    for (const Status& w : s.warnings) platform::ShowWarning(w.Message());
    if (!CheckSettings(s, self_)) return 1;
    GameplaySettings gameplay;
    const Status gameplay_read = gameplay.Read(s);
    if (!gameplay_read) {
        platform::ShowError(gameplay_read.Text());
        return 1;
    }
    // Runs on one template directory take turns, so that the template file,
    // its build log, the preview and the map always come from the same run.
    // A directory that cannot be locked fails the template file's write with
    // a message of its own.
    // Installs that share a map folder take turns on it too (or one would
    // compile the other's map); the two locks are taken in the order of
    // their resolved paths, so that no two runs wait for each other.
    std::vector<std::string> folders = {s.template_directory};
    std::string template_resolved, target_resolved;
    platform::ResolvesInside(s.template_directory, s.template_directory, &template_resolved);
    platform::ResolvesInside(s.target_directory, s.target_directory, &target_resolved);
    if (template_resolved != target_resolved) {
        folders.push_back(s.target_directory);
        if (target_resolved < template_resolved) std::swap(folders[0], folders[1]);
    }
    platform::DirectoryLock turns[2];
    for (std::size_t i = 0; i < folders.size(); ++i)
        turns[i].Acquire(folders[i], [&folders, i] {
            platform::ShowInfo("waiting for another server run on " + folders[i]);
        });
    if (!options.count) return GenerateLevel(options, options.name, options.seed, gameplay.next_map, nullptr);

    // A map pack: the levels one after another, then the manifest.
    const int first = options.first, last = options.first + *options.count - 1;
    const int size = options.pack_size.value_or(last);
    const int digits = std::max<int>(2, static_cast<int>(std::to_string(size).size()));
    const auto level_name = [&](int number) {
        std::string n = std::to_string(number);
        return options.name + std::string(static_cast<std::size_t>(digits) - n.size(), '0') + n;
    };
    if (!LevelName::IsValid(level_name(size))) {
        platform::ShowError("server: --name " + options.name + " with " + std::to_string(size) +
                            " levels gives the name " + level_name(size) + ", longer than a level name may be (" +
                            std::to_string(LevelName::MAX_LENGTH) + ")");
        return 2;
    }
    const std::uint32_t base = options.seed ? *options.seed : platform::EntropySeed();
    platform::ShowInfo("map pack " + options.name + ": levels " + level_name(first) + " to " +
                       level_name(last) + " of " + std::to_string(size) + ", seeds from " +
                       std::to_string(base) + " (--seed " + std::to_string(base) + " makes it again)");
    // A row for each level, with its name and seed, from the start.
    std::vector<LevelRow> rows;
    for (int number = first; number <= last; ++number) {
        rows.emplace_back();
        rows.back().name = level_name(number);
        rows.back().seed = base + static_cast<std::uint32_t>(number - 1);
    }
    // The level the exit of level number leads to.
    const auto next_of = [&](int number) { return level_name(number < size ? number + 1 : 1); };
    // Tells of the level that starts.
    const auto start_level = [&](int number, const LevelRow& row) {
        platform::ShowInfo("level " + row.name + " (seed " + std::to_string(row.seed) + "), its exit to " +
                           next_of(number));
    };
    const std::string manifest =
        s.template_directory + options.name +
        (first == 1 && last == size ? std::string() : "_" + level_name(first).substr(options.name.size()) + "-" +
                                                          level_name(last).substr(options.name.size())) +
        ".csv";
    // The manifest is written after every level, the ones to come as "not
    // built", so that a part ended early still tells what it made.
    const std::string grid = std::to_string(s.x) + "x" + std::to_string(s.y) + "x" + std::to_string(s.z);
    const auto write_manifest = [&] {
        std::string csv = "name,seed,grid,fill,modules,monsters,items,compile result,files\n";
        for (const LevelRow& r : rows) {
            char fill[32];
            std::snprintf(fill, sizeof fill, "%.2f", r.fill);
            csv += CsvField(r.name) + "," + std::to_string(r.seed) + "," + grid + "," + fill + "," +
                   std::to_string(r.modules) + "," + std::to_string(r.monsters) + "," +
                   std::to_string(r.items) + "," + CsvField(r.result) + "," + CsvField(JoinFiles(r.files)) +
                   "\n";
        }
        const Status written = platform::WriteFileAtomically(manifest, csv);
        if (written) return true;
        platform::ShowError("cannot write the manifest " + platform::DisplayPath(manifest) + ": " +
                            written.SystemError());
        return false;
    };
    // The levels' layouts are independent draws, each from its own seed and
    // builder: they grow a few at once, ahead of their turn, each telling
    // only what it keeps. At its turn a level shows what its growth told, in
    // the order it came, and goes on as it would have grown there.
    std::vector<GrownLevel> grown(rows.size());
    const auto grow = [&](std::size_t from, std::size_t to) {
        ParallelFor(
            to - from,
            [&](std::size_t k) {
                const std::size_t i = from + k;
                const int number = first + static_cast<int>(i);
                GrownLevel& level = grown[i];
                level.builder = MakeBuilder(options, rows[i].name, rows[i].seed, next_of(number), {number, size});
                level.builder->diagnostics.Listen(
                    [&level](const Diagnostics::Entry& entry) { level.told.push_back(entry); });
                level.grown = GrowLevel(*level.builder, level.result);
            },
            LEVELS_GROWN_AT_ONCE);
    };
    const auto take_grown = [&](std::size_t i, LevelRow& row) -> std::unique_ptr<LevelBuilder> {
        GrownLevel& level = grown[i];
        level.builder->diagnostics.Listen(ShowDiagnostic);
        for (const Diagnostics::Entry& entry : level.told) ShowDiagnostic(entry);
        level.told.clear();
        if (!level.result.empty()) row.result = level.result;
        std::unique_ptr<LevelBuilder> builder = std::move(level.builder);
        if (!level.grown || !WriteLevel(*builder, row.name, &row)) return nullptr;
        return builder;
    };
    bool all_ok = true;
    if (options.jobs <= 1) {
        for (LevelRow& row : rows) {
            const std::size_t i = static_cast<std::size_t>(&row - rows.data());
            const int number = first + static_cast<int>(i);
            // The next few layouts grow while none is being built.
            if (i % LEVELS_GROWN_AT_ONCE == 0) grow(i, std::min(rows.size(), i + LEVELS_GROWN_AT_ONCE));
            start_level(number, row);
            platform::TakeFirstError();
            LevelFiles files(row.name, s.target_directory, s.template_directory);
            files.Snapshot();
            const std::unique_ptr<LevelBuilder> builder = take_grown(i, row);
            const int status = builder ? BuildLevel(*builder, row.name, &row, true) : 1;
            FinishLevel(files, status == 0, &row);
            if (status != 0) row.failure = platform::TakeFirstError();
            all_ok = all_ok && status == 0;
            write_manifest();
            if (status >= 128) return status;  // told to end
        }
    } else {
        // Every layout grows first (a few at once) and its files are written,
        // level by level; then the builds (client, checks, compile tools)
        // run jobs at a time. Every line of a level's preparation and build,
        // the programs' included, starts with the level's name, so that the
        // levels built at once can be told apart.
        grow(0, rows.size());
        std::vector<std::unique_ptr<LevelBuilder>> builders;
        std::vector<LevelFiles> files;
        for (LevelRow& row : rows) {
            const std::size_t i = static_cast<std::size_t>(&row - rows.data());
            start_level(first + static_cast<int>(i), row);
            const std::string outer = platform::SetThreadMessagePrefix(row.name + ": ");
            platform::TakeFirstError();
            files.emplace_back(row.name, s.target_directory, s.template_directory);
            files.back().Snapshot();
            builders.push_back(take_grown(i, row));
            if (!builders.back()) row.failure = platform::TakeFirstError();
            all_ok = all_ok && builders.back();
            if (!builders.back()) FinishLevel(files.back(), false, &row);
            platform::SetThreadMessagePrefix(outer);
        }
        write_manifest();
        std::atomic<std::size_t> next_level{0};
        std::atomic<bool> ended{false};
        std::vector<int> statuses(rows.size(), 0);
        const auto work = [&] {
            for (std::size_t i = next_level++; i < rows.size() && !ended; i = next_level++) {
                if (!builders[i]) continue;
                platform::SetThreadMessagePrefix(rows[i].name + ": ");
                platform::TakeFirstError();
                statuses[i] = BuildLevel(*builders[i], rows[i].name, &rows[i], false);
                if (statuses[i] != 0) rows[i].failure = platform::TakeFirstError();
                FinishLevel(files[i], statuses[i] == 0, &rows[i]);
                platform::SetThreadMessagePrefix("");
                if (statuses[i] >= 128) ended = true;
            }
        };
        std::vector<std::thread> workers;
        const int count = std::min<int>(options.jobs, static_cast<int>(rows.size()));
        for (int j = 0; j < count; ++j) workers.emplace_back(work);
        for (std::thread& t : workers) t.join();
        const bool written = write_manifest();
        for (int status : statuses) {
            all_ok = all_ok && status == 0;
            if (status >= 128) return status;
        }
        if (!written) return 1;
        if (const Status saved = s.SaveGlobals(); !saved) {
            platform::ShowError(saved.Text());
            return 1;
        }
    }
    if (!write_manifest()) return 1;
    platform::ShowInfo("wrote " + platform::DisplayPath(manifest) + ": " + std::to_string(rows.size()) +
                       (rows.size() == 1 ? " level" : " levels"));
    closing_ = PackClosingLine(options.name, rows, all_ok);
    return all_ok ? 0 : 1;
}

int ServerApp::GenerateLevel(const ServerOptions& options, const std::string& name,
                             std::optional<std::uint32_t> seed, const std::string& next_map,
                             LevelRow* row, const PackPosition& pack) {
    const Config& s = config_;
    LevelFiles files(name, s.target_directory, s.template_directory);
    files.Snapshot();
    std::unique_ptr<LevelBuilder> builder = PrepareLevel(options, name, seed, next_map, row, pack);
    const int status = builder ? BuildLevel(*builder, name, row, true) : 1;
    FinishLevel(files, status == 0, row);
    return status;
}

std::unique_ptr<LevelBuilder> ServerApp::PrepareLevel(const ServerOptions& options,
                                                      const std::string& name,
                                                      std::optional<std::uint32_t> seed,
                                                      const std::string& next_map, LevelRow* row,
                                                      const PackPosition& pack) {
    std::unique_ptr<LevelBuilder> builder = MakeBuilder(options, name, seed, next_map, pack);
    builder->diagnostics.Listen(ShowDiagnostic);
    std::string result;
    const bool grown = GrowLevel(*builder, result);
    if (row && !result.empty()) row->result = result;
    if (!grown || !WriteLevel(*builder, name, row)) return nullptr;
    return builder;
}

std::unique_ptr<LevelBuilder> ServerApp::MakeBuilder(const ServerOptions& options, const std::string& name,
                                                     std::optional<std::uint32_t> seed,
                                                     const std::string& next_map,
                                                     const PackPosition& pack) const {
    const Config& s = config_;
    auto builder = std::make_unique<LevelBuilder>(s);
    builder->next_map = next_map;
    builder->pack = pack;
    builder->SetLevelName(name);
    builder->SetLeakCheck(options.leak_check);
    builder->SetWalkCheck(options.walk_check);
    // The client reads its own settings: what this run changes, it is told.
    std::vector<std::string> client_arguments;
    if (name != ServerOptions::DEFAULT_NAME) client_arguments = {"--name", name};
    if (options.foundry) {
        client_arguments.push_back("--foundry");
        client_arguments.push_back(s.source_directory);
    }
    // The warnings about the settings this run has shown: the client, which
    // reads the same file, does not tell them again.
    if (!s.warnings.empty()) {
        client_arguments.push_back("--settings-warned");
        client_arguments.push_back(s.settings_path);
    }
    builder->SetClientArguments(client_arguments);
    if (seed) builder->SetSeed(*seed);
    if (options.tool_timeout) builder->tool_timeout_seconds = *options.tool_timeout;
    return builder;
}

bool ServerApp::GrowLevel(LevelBuilder& builder, std::string& result) const {
    const Config& s = config_;
    Diagnostics& report = builder.diagnostics;
    if (const Status started = builder.Start(); !started) {
        report.Error(started.Text());
        return false;
    }
    const std::size_t turned = builder.foundry.TurnedCount();
    report.Info("foundry: " +
                Count(static_cast<long long>(builder.foundry.size() - turned), "module", "modules") +
                (turned > 0 ? " and " + Count(static_cast<long long>(turned), "turned copy", "turned copies")
                            : std::string()) +
                " from " + platform::DisplayPath(s.source_directory));
    report.Info("seed: " + std::to_string(builder.Seed()));
    LevelEstimate estimate;
    estimate.MeasureFoundry(builder.foundry, *builder.maps, builder.records.get());
    GameplaySettings play;
    play.Read(s);  // read without fault by Generate
    if (!CheckExpectedLimits(s, estimate, play, report)) {
        builder.records->Save();
        result = "refused";
        return false;
    }
    // The layout grown is judged by what its pieces hold, before anything is
    // written: past a limit it is grown again (a new draw).
    LevelEstimate::Figures figures, last_refused;
    const auto judge = [&](const Template& layout) {
        figures = estimate.ForLayout(layout, GAMEPLAY_FIXED_LIVE);
        figures = estimate.ForLayout(layout, GAMEPLAY_FIXED_LIVE,
                                     GameplayMapEntities(play, builder.ModulesPlaced(), figures.live_entities));
        if (LevelEstimate::Exceeded(figures).empty()) return true;
        if (builder.Rejected() == 0)
            report.Info("the layout grown (" + Share(builder.Fill()) + " filled) is expected to hold " +
                        LevelEstimate::Describe(LevelEstimate::Exceeded(figures)) +
                        "; growing others until one stays within the limits");
        last_refused = figures;
        return false;
    };
    builder.SetLayoutCheck(judge);
    const Status grown = builder.GrowLayout();
    // The check judges this growth only.
    builder.SetLayoutCheck(nullptr);
    if (!grown) {
        report.Error(grown.Text());
        if (builder.Rejected() > 0)
            report.Error("the last of them was expected to hold " +
                         LevelEstimate::Describe(LevelEstimate::Exceeded(last_refused)) +
                         "; the level was refused before the client ran: " + LIMIT_ADVICE);
        result = builder.Rejected() > 0 ? "refused" : "no layout";
        return false;
    }
    const double room = static_cast<double>(q2::MAX_EDICTS - LiveEntities::PLAY_ROOM) - figures.live_entities;
    report.Info("estimate: " + Whole(figures.brushes) + " brushes, " + Whole(figures.light_bytes) +
                " bytes of light data, " + Whole(figures.patches) + " light patches, " +
                Whole(figures.live_entities) + " live entities in co-op at hard skill before the " +
                "monsters and items (room for " + Whole(std::max(0.0, room)) + "), at most " +
                Whole(figures.map_entities) + " entities in the map" +
                (builder.Rejected() > 0
                     ? "; " + std::to_string(builder.Rejected()) + " layouts past a limit were grown again"
                     : std::string()));
    return true;
}

bool ServerApp::WriteLevel(LevelBuilder& builder, const std::string& name, LevelRow* row) const {
    const Config& s = config_;
    if (const Status written = builder.WriteTemplate(s.template_directory + name + ".mtf"); !written) {
        platform::ShowError(written.Text());
        return false;
    }
    char fill[32];
    std::snprintf(fill, sizeof fill, "%.2f", builder.Fill());
    platform::ShowInfo("layout: " + std::to_string(s.x) + " x " + std::to_string(s.y) + " x " +
                       std::to_string(s.z) + " grid, " + Count(builder.ModulesPlaced(), "module", "modules") +
                       " placed, " + fill + " filled, " +
                       std::to_string(builder.Passes()) +
                       (builder.Passes() == 1 ? " pass" : " passes"));
    // Only what was written: the build log and the preview may have failed.
    std::vector<std::string> companions;
    if (builder.LogWritten()) companions.push_back(name + ".log");
    if (builder.PreviewWritten()) companions.push_back(name + ".svg");
    std::string wrote = "wrote " + platform::DisplayPath(s.template_directory + name + ".mtf");
    for (std::size_t i = 0; i < companions.size(); ++i)
        wrote += (i + 1 == companions.size() ? " and " : ", ") + companions[i];
    platform::ShowInfo(wrote);
    if (row) {
        row->seed = builder.Seed();
        row->fill = builder.Fill();
        row->modules = builder.ModulesPlaced();
    }
    return true;
}

int ServerApp::BuildLevel(LevelBuilder& builder, const std::string& name, LevelRow* row,
                          bool save_globals) {
    Config& s = config_;
    const bool built = !builder.RunBuild().Failed();
    if (row) {
        CountPopulation(s.target_directory + name + ".map", *row);
        row->result = built && builder.BuildClean() && builder.WrittenClean() ? "ok" : "failed";
    }
    // Told to end: the client or tool has been ended; end at once.
    if (builder.InterruptedBy() != 0) return 128 + builder.InterruptedBy();
    // The settings that cannot be written back leave the run as it was: the
    // level stands; the file keeps what it had.
    if (const Status saved = save_globals ? s.SaveGlobals() : Status::Ok(); !saved) {
        const std::string shown = platform::DisplayPath(s.settings_path);
        platform::ShowWarning(
            "the settings were not written back to " + shown + ": " +
            (platform::IsWritableTarget(s.settings_path) ? saved.Text() : "the file is read-only"));
    }
    const bool ok = built && builder.BuildClean() && builder.WrittenClean();
    if (ok)
        platform::SetOutcome("Built the level " +
                             platform::DisplayPath(s.target_directory + name + ".map") + ".");
    if (ok && !row) {
        const std::vector<std::string>& steps = builder.StepsRun();
        std::string ran;
        for (std::size_t i = 0; i < steps.size(); ++i)
            ran += (i == 0 ? "" : i + 1 == steps.size() ? " and " : ", ") + steps[i];
        closing_ = steps.empty() ? "done: wrote " + platform::DisplayPath(s.target_directory + name + ".map") +
                                       "; the compile steps were skipped"
                                 : "done: built " + platform::DisplayPath(s.target_directory + name + ".bsp") +
                                       " (the " + ran + (steps.size() == 1 ? " step" : " steps") + " ran)";
    }
    return ok ? 0 : 1;
}
