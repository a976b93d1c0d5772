#include "tools/foundry/foundry_tool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "foundation/descriptor_reader.h"
#include "foundation/descriptor_writer.h"
#include "foundation/mmd_format.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "tools/foundry/foundry_checker.h"
#include "checks/brush_model.h"
#include "checks/compiler_verdict.h"
#include "checks/leak_checker.h"
#include "checks/walk_checker.h"
#include "checks/walk_layout.h"
#include "foundation/path_parts.h"
#include "foundation/settings.h"
#include "foundation/template_file.h"
#include "platform/profile.h"
#include "mapfile/map_geometry.h"
#include "tools/foundry/module_text.h"

#ifndef VELLORAN_VERSION
#define VELLORAN_VERSION "0"
#endif

namespace {

struct CommandSpec {
    const char* name;
    const char* arguments;
    const char* help;
};
constexpr CommandSpec COMMANDS[] = {
    {"build", "FILE...", "turn descriptor text files into .mmd descriptors beside them"},
    {"dump", "FILE.mmd", "print a descriptor as text (build of that text gives the same file)"},
    {"check", "DIR", "check a whole foundry: descriptors, prefab maps, summary.INI, growth"},
    {"check-map", "FILE.map", "look for a leak; the trail goes to FILE.pts beside the map"},
    {"check-walk", "FILE.map",
     "walk the map from its player start; the places not reached go to FILE_unreached.pts"},
};

enum class OptionId { Output, Compare, Compiler, Game, Layout, Foundry, Jump, Help, Version };
struct OptionSpec {
    OptionId id;
    const char* short_name;
    const char* long_name;
    const char* argument;  // null: a switch
    const char* help;
};
constexpr OptionSpec OPTIONS[] = {
    {OptionId::Output, "-o", "--output", "DIR",
     "build: write the .mmd files into DIR instead of beside their text"},
    {OptionId::Compare, nullptr, "--compare", nullptr,
     "check-map: also run the compiler's BSP step on a copy of the map, show both verdicts"},
    {OptionId::Compiler, nullptr, "--compiler", "PATH",
     "check-map: the compiler (default: quake_ii_qbsp of the Velloran.INI beside foundry)"},
    {OptionId::Game, nullptr, "--game", "DIR",
     "check-map: the game folder whose baseq2/textures/*.wal give faces their contents"},
    {OptionId::Layout, nullptr, "--layout", "FILE.mtf",
     "check-walk: name the placed modules (cells, map names) the player does not reach"},
    {OptionId::Foundry, nullptr, "--foundry", "DIR",
     "check-walk: the foundry the layout was grown from (default: ../maps/S2 beside foundry)"},
    {OptionId::Jump, nullptr, "--jump", nullptr, "check-walk: the player may jump (about 45 units)"},
    {OptionId::Help, "-h", "--help", nullptr, "show this help and end"},
    {OptionId::Version, nullptr, "--version", nullptr, "show the version and end"},
};

const OptionSpec* FindOption(const std::string& word) {
    for (const OptionSpec& o : OPTIONS)
        if ((o.short_name && word == o.short_name) || word == o.long_name) return &o;
    return nullptr;
}

std::string Directory(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) { return path.substr(Directory(path).size()); }

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// The bytes DescriptorWriter writes for a module; dump compares a file with
// them to tell whether the file holds anything the reader passes over.
std::string DescriptorBytes(const PrefabModule& m) {
    std::string out;
    auto u16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    auto i32 = [&](std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xff);
    };
    auto str = [&](const std::string& s) {
        i32(static_cast<std::int32_t>(s.size() + 1));
        out += s;
        out += '\0';
    };
    str(mmd::MAGIC);
    i32(m.id);
    str(m.map_name);
    i32(m.extent.x);
    i32(m.extent.y);
    i32(m.extent.z);
    i32(static_cast<std::int32_t>(m.cells.size()));
    for (const Cell& c : m.cells) {
        u16(c.openings);
        i32(c.pos.x);
        i32(c.pos.y);
        i32(c.pos.z);
        i32(c.module_id);
        i32(c.filled);
    }
    return out;
}

void ShowProblem(const FoundryProblem& p) {
    if (p.error)
        platform::ShowError("error: " + p.text);
    else
        platform::ShowWarning(p.text);
}

}  // namespace

std::string FoundryTool::Version() { return std::string("foundry ") + VELLORAN_VERSION; }

namespace {
// One entry of the help: its head, then its text from column HELP_COLUMN on,
// wrapped at word ends so that no line is longer than HELP_WIDTH.
constexpr std::size_t HELP_COLUMN = 24;
constexpr std::size_t HELP_WIDTH = 80;
std::string HelpEntry(std::string head, const std::string& text) {
    if (head.size() + 2 > HELP_COLUMN) head += "\n" + std::string(HELP_COLUMN, ' ');
    else head.resize(HELP_COLUMN, ' ');
    std::string out = head;
    std::size_t column = HELP_COLUMN;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (column > HELP_COLUMN && column + 1 + word.size() > HELP_WIDTH) {
            out += "\n" + std::string(HELP_COLUMN, ' ');
            column = HELP_COLUMN;
        } else if (column > HELP_COLUMN) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        at = end + 1;
    }
    return out + "\n";
}
}  // namespace

std::string FoundryTool::Help() {
    std::string out = "usage: foundry COMMAND [OPTION]... ARGUMENT...\n\ncommands:\n";
    for (const CommandSpec& c : COMMANDS)
        out += HelpEntry(std::string("  ") + c.name + " " + c.arguments, c.help);
    out += "\noptions:\n";
    for (const OptionSpec& o : OPTIONS) {
        std::string head = "  ";
        if (o.short_name) head += std::string(o.short_name) + ", ";
        head += o.long_name;
        if (o.argument) head += std::string(" ") + o.argument;
        out += HelpEntry(head, o.help);
    }
    out +=
        "\nA descriptor text holds one module:\n"
        "  id 17                 the module's identifier (not 0, unique in the foundry)\n"
        "  map hall_x.map        its prefab map, relative to the foundry directory\n"
        "  extent 2 1 1          its size in cells along x, y and z\n"
        "  cell 0 0 0  -x +x     one line per cell: offset, then openings +x -x +y -y\n"
        "  cell 1 0 0  -x +x     (optional id=N and filled=N keep other cell values)\n"
        "'#' starts a comment.";
    return out;
}

int FoundryTool::Run(const std::vector<std::string>& args) {
    std::string command;
    std::vector<std::string> operands;
    std::string out_directory;
    CheckMapOptions map_options;
    WalkRequest walk;
    bool options_end = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!options_end && word == "--") {
            options_end = true;
            continue;
        }
        if (!options_end && word.size() > 1 && word[0] == '-') {
            const OptionSpec* o = FindOption(word);
            if (!o) {
                platform::ShowError("foundry: unknown option " + word + " (see foundry --help)");
                return 2;
            }
            if (o->id == OptionId::Help) {
                platform::ShowInfo(Help());
                return 0;
            }
            if (o->id == OptionId::Version) {
                platform::ShowInfo(Version());
                return 0;
            }
            if (o->id == OptionId::Compare) {
                map_options.compare = true;
                continue;
            }
            if (o->id == OptionId::Jump) {
                walk.jump = true;
                continue;
            }
            if (i + 1 >= args.size()) {
                platform::ShowError("foundry: " + word + " needs " + o->argument);
                return 2;
            }
            if (o->id == OptionId::Layout)
                walk.layout = args[++i];
            else if (o->id == OptionId::Foundry)
                walk.foundry = args[++i];
            else
                (o->id == OptionId::Compiler ? map_options.compiler
                 : o->id == OptionId::Game   ? map_options.game
                                             : out_directory) = args[++i];
            continue;
        }
        if (command.empty())
            command = word;
        else
            operands.push_back(word);
    }
    if (command.empty()) {
        platform::ShowError("foundry: no command given (see foundry --help)");
        return 2;
    }
    if (command != "build" && !out_directory.empty()) {
        platform::ShowError("foundry: -o applies to build only");
        return 2;
    }
    if (command != "check-walk" && (walk.jump || !walk.layout.empty() || !walk.foundry.empty())) {
        platform::ShowError("foundry: --layout, --foundry and --jump apply to check-walk only");
        return 2;
    }
    if (command == "build") return Build(operands, out_directory);
    if (command == "dump") return Dump(operands);
    if (command == "check") return Check(operands);
    if (command != "check-map" &&
        (map_options.compare || !map_options.compiler.empty() || !map_options.game.empty())) {
        platform::ShowError("foundry: --compare, --compiler and --game apply to check-map only");
        return 2;
    }
    if (command == "check-map") return CheckMap(operands, map_options);
    if (command == "check-walk") return CheckWalk(operands, walk);
    platform::ShowError("foundry: unknown command " + command + " (see foundry --help)");
    return 2;
}

// Builds each text file on its own: a file with errors writes nothing, the
// others are still built, and the status tells whether all were.
int FoundryTool::Build(const std::vector<std::string>& files, const std::string& out_directory) {
    if (files.empty()) {
        platform::ShowError("foundry build: no descriptor text file given");
        return 2;
    }
    std::string out_dir = out_directory;
    if (!out_dir.empty() && !platform::IsSeparator(out_dir.back())) out_dir += '/';
    if (!out_dir.empty() && !platform::IsDirectory(out_dir)) {
        platform::ShowError("error: " + out_directory + ": not a directory");
        return 1;
    }
    bool ok = true;
    std::map<std::string, std::string> targets;  // output path -> text file
    for (const std::string& file : files) {
        if (EndsWithNoCase(file, ".mmd")) {
            platform::ShowError("error: " + file +
                                ": is a descriptor already; give its text (see foundry dump)");
            ok = false;
            continue;
        }
        std::string stem = BaseName(file);
        const std::size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos && dot > 0) stem.resize(dot);
        const std::string target = (out_dir.empty() ? Directory(file) : out_dir) + stem + ".mmd";
        const auto [it, fresh] = targets.emplace(target, file);
        if (!fresh) {
            platform::ShowError("error: " + file + ": would write " + target + " as " + it->second +
                                " does");
            ok = false;
            continue;
        }

        std::string text;
        if (!platform::ReadFile(file, text)) {
            platform::ShowError("error: " + file + ": cannot read: " + platform::LastErrorText());
            ok = false;
            continue;
        }
        PrefabModule module;
        std::vector<std::string> errors;
        if (!ModuleText::Parse(text, file, module, errors)) {
            for (const std::string& e : errors) platform::ShowError("error: " + e);
            ok = false;
            continue;
        }
        FoundryChecker checker;
        checker.CheckModule(module, file);
        for (const FoundryProblem& p : checker.problems) platform::ShowWarning(p.text);

        DescriptorWriter writer;
        if (!writer.Write(target, module)) {
            platform::ShowError(
                "error: " + target + ": cannot write: " +
                (writer.Error().empty() ? platform::LastErrorText() : writer.Error()));
            ok = false;
            continue;
        }
        platform::ShowInfo("built " + target + " (module " + std::to_string(module.id) + ", " +
                           std::to_string(module.cells.size()) + " cells)");
    }
    return ok ? 0 : 1;
}

int FoundryTool::Dump(const std::vector<std::string>& files) {
    if (files.size() != 1) {
        platform::ShowError("foundry dump: give exactly one .mmd file");
        return 2;
    }
    const std::string& file = files[0];
    DescriptorReader reader;
    PrefabModule module;
    if (!reader.Read(file, module)) {
        platform::ShowError("error: " + file + ": " + reader.Reason());
        return 1;
    }
    std::string bytes;
    if (platform::ReadFile(file, bytes)) {
        const std::string rebuilt = DescriptorBytes(module);
        if (bytes != rebuilt) {
            std::size_t at = 0;
            while (at < bytes.size() && at < rebuilt.size() && bytes[at] == rebuilt[at]) ++at;
            platform::ShowWarning(file + ": from offset " + std::to_string(at) +
                                  " the file holds bytes that descriptor readers pass over "
                                  "(unused opening bits, text after a NUL, or data after the "
                                  "last cell); a build of this text leaves them out");
        }
    }
    std::string text = ModuleText::Format(module);
    text.pop_back();  // ShowInfo ends the line
    platform::ShowInfo(text);
    return 0;
}

int FoundryTool::Check(const std::vector<std::string>& directories) {
    if (directories.size() != 1) {
        platform::ShowError("foundry check: give exactly one foundry directory");
        return 2;
    }
    FoundryChecker checker;
    const bool ok = checker.Check(directories[0]);
    for (const FoundryProblem& p : checker.problems) ShowProblem(p);
    platform::ShowInfo(directories[0] + ": " + std::to_string(checker.modules_checked) +
                       " modules, " + std::to_string(checker.ErrorCount()) + " errors, " +
                       std::to_string(checker.WarningCount()) + " warnings");
    return ok ? 0 : 1;
}

int FoundryTool::CheckMap(const std::vector<std::string>& files, const CheckMapOptions& options) {
    if (files.size() != 1) {
        platform::ShowError("foundry check-map: give exactly one map file");
        return 2;
    }
    const std::string& path = files[0];
    // Velloran.INI beside this program gives the compiler and the game folder.
    const std::string ini = Directory(platform::ExecutablePath()) + "Velloran.INI";
    const bool have_ini = platform::IsRegularFile(ini);
    LeakChecker checker;
    checker.game_directory = options.game;
    if (checker.game_directory.empty() && have_ini)
        checker.game_directory = BrushModel::GameDirectoryOf(
            platform::GetPrivateProfileString("globals", "target_directory", "", ini));
    const int status = CheckMapVerdict(path, checker);
    if (!options.compare) return status;

    std::string compiler = options.compiler;
    if (compiler.empty() && have_ini)
        compiler = platform::GetPrivateProfileString("globals", "quake_ii_qbsp", "", ini);
    if (compiler.empty()) {
        platform::ShowError("foundry check-map --compare: no compiler: give --compiler PATH");
        return 2;
    }
    CompilerVerdict theirs;
    if (!theirs.Run(compiler, path)) {
        platform::ShowError("foundry check-map --compare: " + theirs.error);
        return 1;
    }
    const std::string ours = status == 0 ? "sealed" : last_verdict_;
    platform::ShowInfo(path + ": velloran: " + ours + "; compiler: " + theirs.Text() +
                       (theirs.built == (status == 0) ? " (they agree)" : " (they differ)"));
    return status;
}

int FoundryTool::CheckMapVerdict(const std::string& path, LeakChecker& checker) {
    MapGeometry map;
    LeakResult result;
    std::string why;
    last_verdict_ = "cannot check";
    // The reader's message names the file already.
    if (!map.Load(path, &why)) {
        platform::ShowError(why);
        return 1;
    }
    const bool checked = checker.Check(map, result, &why);
    for (const std::string& line : LeakChecker::ReportStuck(path, result))
        platform::ShowWarning(line);
    if (!checked) {
        if (result.no_entity_in_space) last_verdict_ = "no entity in empty space";
        platform::ShowError(path + ": " + why);
        return 1;
    }
    if (!result.leaked) {
        platform::ShowInfo(path + ": sealed (" + std::to_string(result.entities_in_space) +
                           " entities in empty space, " + std::to_string(result.brushes) +
                           " solid brushes)");
        return 0;
    }
    last_verdict_ = "leaks";
    for (const std::string& line : LeakChecker::ReportLeak(path, result)) platform::ShowError(line);
    return 1;
}

namespace {

std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * share);
    return text;
}

// The placed modules of a template file, with the foundry it was grown from;
// false after saying why.
bool ReadLayout(const std::string& layout_path, const std::string& foundry_in,
                WalkLayout& layout) {
    std::string dir = foundry_in;
    if (dir.empty()) {
        PathParts parts;
        parts.Split(platform::ExecutablePath());
        dir = parts.Compose(PathParts::Drive | PathParts::Dir) +
              platform::JoinRelative({"..", "maps", "S2"});
    }
    if (!platform::IsSeparator(dir.back())) dir += platform::Separator();
    Settings& settings = TheSettings();
    settings.source_directory = dir;
    settings.foundry.modules.clear();
    std::string why;
    if (!settings.LoadFoundry(&why)) {
        platform::ShowError("error: cannot load the foundry of " + layout_path + " (--foundry): " +
                            why);
        return false;
    }
    const std::string summary = dir + "summary.INI";
    GridPos quantum;
    std::int32_t* axes[3] = {&quantum.x, &quantum.y, &quantum.z};
    const char* keys[3] = {"quantum_unit_x", "quantum_unit_y", "quantum_unit_z"};
    for (int a = 0; a < 3; ++a) {
        *axes[a] = platform::FileExists(summary)
                       ? platform::GetPrivateProfileInt("general", keys[a], 0, summary)
                       : 0;
        if (*axes[a] <= 0) {
            platform::ShowError("error: " + summary + ": " + keys[a] +
                                " is missing or not a positive number");
            return false;
        }
    }
    Template grid;
    TemplateFile file;
    if (!file.Read(layout_path, grid)) {
        platform::ShowError("error: " + file.Reason());
        return false;
    }
    layout.Collect(grid, settings.foundry, quantum);
    return true;
}

}  // namespace

// Walks a map from its player start: the share of the level's standing
// places reached, with a layout the placed modules not reached, and the
// unreached places in a point file beside the map.
int FoundryTool::CheckWalk(const std::vector<std::string>& files, const WalkRequest& request) {
    if (files.size() != 1) {
        platform::ShowError("foundry check-walk: give exactly one map file");
        return 2;
    }
    const std::string& path = files[0];
    MapGeometry map;
    std::string why;
    if (!map.Load(path, &why)) {
        platform::ShowError("error: " + path + ": " + why);
        return 1;
    }
    WalkLayout layout;
    if (!request.layout.empty() && !ReadLayout(request.layout, request.foundry, layout)) return 1;

    PathParts parts;
    parts.Split(path);
    WalkChecker walk;
    walk.SetJump(request.jump);
    WalkResult result;
    Status status =
        walk.Build(map, BrushModel::GameDirectoryOf(parts.Compose(PathParts::Drive | PathParts::Dir)));
    if (status) status = walk.CheckLevel(map, layout.Probes(walk), result);
    if (!status) {
        platform::ShowError("error: " + path + ": " + status.Text());
        return 1;
    }
    platform::ShowInfo(path + ": the player reaches " + Percent(result.Share()) +
                       " of the level (" + std::to_string(result.reached) + " of " +
                       std::to_string(result.places) + " standing places) from the player start at " +
                       LeakChecker::Describe(result.start) + (request.jump ? ", jumping" : ""));
    bool ok = result.unreached.empty();
    if (!request.layout.empty()) {
        layout.Tally(walk);
        const std::size_t unreached = layout.UnreachedModules();
        platform::ShowInfo(request.layout + ": " +
                           std::to_string(layout.modules.size() - unreached) + " of " +
                           std::to_string(layout.modules.size()) + " placed modules reached (" +
                           std::to_string(layout.ReachedCells()) + " of " +
                           std::to_string(layout.WalkableCells()) + " cells with a floor)");
        for (const std::string& line : layout.Report()) platform::ShowError("error: " + line);
        ok = ok && unreached == 0;
    }
    const std::string points = parts.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name) +
                               "_unreached.pts";
    if (result.unreached.empty()) {
        platform::DeleteFile(points);  // no stale places from an earlier walk
    } else if (LeakChecker::WritePointFile(points, result.unreached, &why)) {
        platform::ShowError("error: " + std::to_string(result.unreached.size()) +
                            " standing places are not reached; they are in " + points +
                            " (load it in your level editor)");
    } else {
        platform::ShowError("error: cannot write " + points + ": " + why);
    }
    return ok ? 0 : 1;
}
