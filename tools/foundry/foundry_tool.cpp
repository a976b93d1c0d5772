/*
 * Runs the foundry command line: it parses the words, refuses options that do not belong to the
 * command, and hands over to one method per command. Descriptor texts become binary descriptors
 * only after they pass the same module checks that a foundry check uses, and new pieces are
 * written as files and then sent through that same build. The map and walk commands set up a gate,
 * let it work and turn its report into messages. Velloran.INI beside the program fills in what the
 * command line leaves out. The methods share little state: the program's path and the last leak
 * verdict, which the comparison reads after the check has set it.
 */
#include "tools/foundry/foundry_tool.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <set>

#include "foundation/descriptor_reader.h"
#include "foundation/descriptor_writer.h"
#include "foundation/mmd_format.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "foundation/option_table.h"
#include "tools/foundry/foundry_checker.h"
#include "checks/brush_model.h"
#include "checks/compiler_verdict.h"
#include "checks/leak_gate.h"
#include "checks/walk_gate.h"
#include "foundation/kept_to_exit.h"
#include "foundation/work_pool.h"
#include "foundation/path_parts.h"
#include "foundation/config.h"
#include "growth/template_file.h"
#include "platform/profile.h"
#include "mapfile/map_geometry.h"
#include "mapfile/piece_turn.h"
#include "foundation/foundry.h"
#include "tools/foundry/module_text.h"
#include "tools/foundry/piece_maker.h"
#include "foundation/cell.h"
#include "foundation/summary_loader.h"
#include "platform/profile.h"

#ifndef VELLORAN_VERSION
// Stands in when the build defines no version, so that Version() still compiles and answers
// "foundry 0".
#define VELLORAN_VERSION "0"
#endif

namespace {

// A path as a user types it into a shell: quoted when it holds a blank or a
// character the shell would read, so that a hint can be copied as it stands.
std::string ShellWord(const std::string& path) {
    // The characters listed here decide whether the path needs quotes. A plain path such as
    // maps/S2 comes back unchanged, which keeps the common hint easy to read.
    if (path.find_first_of(" \t'\"$`\\&|;<>()*?[]#~!") == std::string::npos) return path;
    std::string quoted = "'";
    // Within single quotes the shell reads nothing but the closing quote, so only that character
    // needs care: it ends the quoted stretch, adds an escaped quote and opens a new stretch. The
    // path it's becomes 'it'\''s'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}


// A row of the command list in Help(). Run() does not look commands up here but compares names
// itself, so a new command needs both a row in the table and a branch in Run().
struct CommandSpec {
    const char* name;
    const char* arguments;
    const char* help;
};
// "new foundry" has a row of its own only for the reader. Run() sees the command "new" with
// "foundry" as its first operand, and New() tells the two forms apart.
constexpr CommandSpec COMMANDS[] = {
    {"build", "FILE...", "turn descriptor text files into .mmd descriptors beside them"},
    {"dump", "FILE.mmd",
     "print a descriptor as text (build of that text gives the same file); of a template "
     "file (FILE.mtf), each placed piece and its turn"},
    {"check", "DIR", "check a whole foundry: descriptors, prefab maps, summary.INI, growth"},
    {"check-map", "FILE.map", "look for a leak; the trail goes to FILE.pts beside the map"},
    {"check-walk", "FILE.map",
     "walk the map from its player start; the places not reached go to FILE_unreached.pts"},
    {"new", "KIND NAME",
     "write a starting piece NAME.map, NAME.txt and NAME.mmd; KIND is room, hall, stair or "
     "ramp"},
    {"new foundry", "DIR", "write a minimal foundry that can close any layout into DIR"},
};

// The tool's options: stored by their names for the command to read.
struct NoOptions {};
// The table is built on the first call and then shared by Run(), which parses with it, and Help(),
// which prints it. The number in a row is how many values follow the option, and the last field
// lists the commands it belongs to, separated by blanks; Run() refuses the option with another
// command. --help and --version name no command because Run() answers them before that test.
const OptionTable<NoOptions>& Table() {
    static const OptionTable<NoOptions> table(
        "foundry",
        {
            {"--output", "DIR", 1,
             "build: write the .mmd files into DIR instead of beside their text; new: write there "
             "instead of the current folder",
             nullptr, nullptr, "-o", "build new"},
            {"--size", "X Y Z", 3,
             "check: the grid of the trial (default: the Velloran.INI beside foundry, else 4 4 2)",
             nullptr, nullptr, nullptr, "check"},
            {"--fill", "F", 1,
             "check: the fill of the trial (default: the Velloran.INI beside foundry, else 0.60)",
             nullptr, nullptr, nullptr, "check"},
            {"--cells", "X Y Z", 3,
             "new room or hall: its size in cells (default 1 1 1, a hall 2 1 1)", nullptr, nullptr,
             nullptr, "new"},
            {"--open", "SIDES", 1,
             "new room or hall: the sides with a doorway, as +x,-x,+y,-y (a hall: its two ends)",
             nullptr, nullptr, nullptr, "new"},
            {"--rise", "SIDE", 1, "new stair or ramp: the side it rises toward (+x)", nullptr,
             nullptr, nullptr, "new"},
            {"--id", "N", 1, "new: the piece's identifier (default: the first free one)", nullptr,
             nullptr, nullptr, "new"},
            {"--turns", "N", 1,
             "new: also use the piece turned about the vertical axis: 2 by a half turn, 4 by every "
             "quarter turn",
             nullptr, nullptr, nullptr, "new"},
            {"--mirror", "AXES", 1, "new: also use the piece reflected across x, y or both (x,y)",
             nullptr, nullptr, nullptr, "new"},
            {"--compare", nullptr, 0,
             "check-map: also run the compiler's BSP step on a copy of the map, show both verdicts",
             nullptr, nullptr, nullptr, "check-map"},
            {"--compiler", "PATH", 1,
             "check-map: the compiler (default: quake_ii_qbsp of the Velloran.INI beside foundry)",
             nullptr, nullptr, nullptr, "check-map"},
            {"--game", "DIR", 1,
             "check-map, check-walk: the game folder whose baseq2/textures/*.wal give faces their "
             "contents",
             nullptr, nullptr, nullptr, "check-map check-walk"},
            {"--layout", "FILE.mtf", 1,
             "check-walk: name the placed modules (cells, map names) the player does not reach",
             nullptr, nullptr, nullptr, "check-walk"},
            {"--foundry", "DIR", 1,
             "check-walk, dump: the foundry the layout was grown from (default: ../maps/S2 beside "
             "foundry)",
             nullptr, nullptr, nullptr, "check-walk dump"},
            {"--jump", nullptr, 0, "check-walk: the player may jump (about 45 units)", nullptr,
             nullptr, nullptr, "check-walk"},
            {"--help", nullptr, 0, "show this help and end", nullptr, nullptr, "-h", nullptr},
            {"--version", nullptr, 0, "show the version and end", nullptr, nullptr, nullptr,
             nullptr},
        });
    return table;
}

// Only a count of 1 takes the singular, so zero reads "0 errors".
std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A decimal integer filling the whole word.
bool ParseInt(const std::string& word, std::int32_t& value) {
    // On failure value is left as it was, so a caller may keep a default in it. The whole word
    // must be digits after an optional sign: "12a" and the empty word are refused.
    if (word.empty()) return false;
    std::size_t i = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    // A sign with no digit after it is no number.
    if (i == word.size()) return false;
    long long v = 0;
    for (; i < word.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
        v = v * 10 + (word[i] - '0');
        // Testing after each digit keeps the sum small: v is at most 2147483647 before the next
        // step, so it never grows past 21474836479 and cannot overflow, however long the word is.
        // The sign is applied later, so the accepted range runs from -2147483647 to 2147483647.
        if (v > 2147483647LL) return false;
    }
    value = static_cast<std::int32_t>(word[0] == '-' ? -v : v);
    return true;
}

// A side word: +x -x +y -y.
bool ParseSide(const std::string& word, std::uint16_t& side) {
    // The result is a single opening bit, which New() can use alone for --rise or combine with
    // others for --open. An unknown word leaves side unchanged.
    if (word == "+x") side = OPEN_POS_X;
    else if (word == "-x") side = OPEN_NEG_X;
    else if (word == "+y") side = OPEN_POS_Y;
    else if (word == "-y") side = OPEN_NEG_Y;
    else return false;
    return true;
}

std::string Directory(const std::string& path) {
    // The slash stays on the result, so that a file name can be appended directly, and a path
    // without a slash gives an empty string. For "maps/a.txt" the result is "maps/", for "a.txt"
    // it is "".
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Works because Directory() returns an exact prefix of the path; the two parts joined give the
// path again.
std::string BaseName(const std::string& path) { return path.substr(Directory(path).size()); }

// Only the characters of s are lowered, so suffix must be passed in lower case or it can never
// match.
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
    // The low byte goes first whatever the machine's own byte order: 0x1234 is written as 34 12.
    auto u16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>(v >> 8);
    };
    auto i32 = [&](std::int32_t v) {
        // The unsigned copy makes the shifts well defined for negative values; -1 becomes four
        // bytes of ff.
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xff);
    };
    auto str = [&](const std::string& s) {
        // The stored length counts the closing NUL: "ab" is written as the length 3, then a, b and
        // the NUL.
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
    // The orientation block is appended only for a module that declares turns or mirrors. This
    // condition and the order of the fields have to stay in step with what DescriptorWriter
    // writes, or Dump() would warn about files that hold nothing unusual.
    if (m.DeclaresOrientations()) {
        str(mmd::ORIENTATION_MAGIC);
        i32(m.turns);
        i32(m.mirrors);
    }
    return out;
}

// The number of the first line of text whose first word is keyword; 0 when none.
int KeywordLine(const std::string& text, const std::string& keyword) {
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline gives npos here, which the minimum turns into the end of
        // the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        ++number;
        std::size_t b = at;
        while (b < end && (text[b] == ' ' || text[b] == '\t')) ++b;
        // The keyword must be followed by the line's end or a blank, so "id" does not match a line
        // that starts with "idx". Keywords hold no newline, so a match cannot run past the line's
        // end, and the character tested after it lies inside the text.
        if (text.compare(b, keyword.size(), keyword) == 0 &&
            (b + keyword.size() == end || std::isspace(static_cast<unsigned char>(text[b + keyword.size()]))))
            return number;
        at = end + 1;
    }
    return 0;
}

// What keeps a piece's declared turns and mirrors from being used, each
// naming file and the line of its keyword: its identifier, cells that are
// not square for a quarter turn (by the summary.INI of folder, else the
// default cells), and a brush entity of its map (when the map is there) that
// cannot be reflected.
std::vector<Status> CheckTurns(const PrefabModule& module, const std::string& file,
                               const std::string& text, const std::string& folder) {
    // Problems are gathered rather than returned one at a time, so that Build() can show them
    // together. A module without declared orientations is passed at once and needs neither summary
    // nor map.
    std::vector<Status> problems;
    if (!module.DeclaresOrientations()) return problems;
    // Puts the line number of the keyword into the message, found by searching the text again,
    // because the parsed module does not carry line numbers to this point.
    const auto at = [&](const char* keyword, const std::string& why) {
        problems.push_back(Status::Failure(why, file).AtLine(KeywordLine(text, keyword)));
    };
    if (const Status id = Foundry::CheckIdentifier(module); !id) at("id", id.Message());
    // Used only when the folder has no summary.INI. If the file exists its values replace these
    // entirely, and a key missing from it reads as 0 rather than as 256.
    GridPos quantum{256, 256, 256};
    const std::string summary = folder + "summary.INI";
    if (platform::FileExists(summary))
        quantum = {platform::GetPrivateProfileInt("general", "quantum_unit_x", 0, summary),
                   platform::GetPrivateProfileInt("general", "quantum_unit_y", 0, summary),
                   platform::GetPrivateProfileInt("general", "quantum_unit_z", 0, summary)};
    if (const Status cells = Foundry::CheckCells(module, quantum); !cells) at("turns", cells.Message());
    const std::string map_path = folder + module.map_name;
    // The map is needed only to try a reflection. A piece may be described before its map is
    // drawn, so a missing map ends the check here without a problem.
    if (module.mirrors == 0 || !platform::FileExists(map_path)) return problems;
    MapGeometry map;
    if (!map.Load(map_path)) return problems;  // the check reports a broken map
    // One reflection is tried. When both axes are declared it is the one across x, and the message
    // below picks its axis by the same test, so the two conditions must change together.
    const Orientation mirror(module.mirrors & MIRROR_X ? 0 : 2, true);
    if (const Status turned = PieceTurn(mirror, module.extent, quantum).TurnMap(map, module.map_name);
        !turned)
        at("mirror", (module.mirrors & MIRROR_X ? "mirror x: " : "mirror y: ") + turned.Text());
    return problems;
}

// The placed modules of a template file (below).
bool ReadLayout(const std::string& layout_path, const std::string& foundry_in,
                WalkLayout& layout);

// Only errors get the "error: " head here; the text already names the file, so nothing else is
// added.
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
// Returns the entry with its closing newline. Text is split at single blanks only, so a word
// longer than the room left is never cut.
std::string HelpEntry(std::string head, const std::string& text) {
    // At least two blanks must separate head and text. A head of 22 characters is padded to column
    // 24, while one of 23 keeps its own line and the text starts on the next one.
    if (head.size() + 2 > HELP_COLUMN) head += "\n" + std::string(HELP_COLUMN, ' ');
    else head.resize(HELP_COLUMN, ' ');
    std::string out = head;
    std::size_t column = HELP_COLUMN;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The first test lets a word wider than the line stand at its start instead of leaving an
        // empty line before it. The extra 1 is the blank before the word: at column 70 a word of 9
        // characters ends at 80 and fits, one of 10 would end at 81 and wraps.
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

// The commands come from COMMANDS and the options from Table(), both laid out with the same column
// and width so that they line up. The text ends without a newline because ShowInfo() adds it.
std::string FoundryTool::Help() {
    std::string out = "usage: foundry COMMAND [OPTION]... ARGUMENT...\n\ncommands:\n";
    for (const CommandSpec& c : COMMANDS)
        out += HelpEntry(std::string("  ") + c.name + " " + c.arguments, c.help);
    out += "\noptions:\n" + Table().Help(HELP_COLUMN, HELP_WIDTH);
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

// Returns the program's exit status: 0 for success, 1 when the work was tried and failed or found
// errors, 2 when the command line itself is wrong. The methods called from here keep to the same
// three values.
int FoundryTool::Run(const std::vector<std::string>& args) {
    OptionTable<NoOptions>::Stored parsed;
    // "-1" and "+x" are values, not options.
    const auto is_option = [](const std::string& word) {
        return word.size() > 1 && word[0] == '-' &&
               !std::isdigit(static_cast<unsigned char>(word[1])) && word != "-x" && word != "-y";
    };
    // The first word of args is skipped, as it is not part of the command. The test for an empty
    // list matters because begin() + 1 would then lie past the end.
    if (const Status stored = Table().ParseStored(
            std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()), parsed, is_option);
        !stored) {
        platform::ShowError("foundry: " + stored.Message());
        return 2;
    }
    Options& options = parsed.values;
    // Answered before the command is looked at, so that --help works with no command and also
    // beside one, whatever other options were given.
    if (options.count("--help")) {
        platform::ShowInfo(Help());
        return 0;
    }
    if (options.count("--version")) {
        platform::ShowInfo(Version());
        return 0;
    }
    if (parsed.operands.empty()) {
        platform::ShowError("foundry: no command given (see foundry --help)");
        return 2;
    }
    const std::string command = parsed.operands.front();
    const std::vector<std::string> operands(parsed.operands.begin() + 1, parsed.operands.end());
    // This runs before the command's name is known to be valid, so an unknown command given with a
    // restricted option is reported as a misplaced option rather than as an unknown command.
    for (const auto& [name, values] : options) {
        // The result is used without a null test because the names in options were stored by this
        // same table.
        const OptionSpec<NoOptions>* o = Table().Find(name);
        if (!o->AppliesTo(command)) {
            platform::ShowError("foundry: " + name + " applies to " + o->commands + " only");
            return 2;
        }
    }
    const auto output = options.find("--output");
    const std::string out_directory = output == options.end() ? "" : output->second[0];
    // An absent option reads as an empty string, which the commands take as "use the default".
    // Options without a value, such as --compare and --jump, are tested by count() instead, since
    // they have no first value to read.
    const auto value = [&](const char* name) {
        const auto it = options.find(name);
        return it == options.end() ? std::string() : it->second[0];
    };
    if (command == "build") return Build(operands, out_directory);
    if (command == "dump") return Dump(operands, value("--foundry"));
    if (command == "check") return Check(operands, options);
    if (command == "check-map") {
        CheckMapOptions map_options;
        map_options.compare = options.count("--compare") > 0;
        map_options.compiler = value("--compiler");
        map_options.game = value("--game");
        return CheckMap(operands, map_options);
    }
    if (command == "check-walk") {
        WalkRequest walk;
        walk.layout = value("--layout");
        walk.foundry = value("--foundry");
        walk.jump = options.count("--jump") > 0;
        walk.game = value("--game");
        return CheckWalk(operands, walk);
    }
    if (command == "new") return New(operands, options);
    platform::ShowError("foundry: unknown command \"" + command + "\" (see foundry --help)");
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
    // Targets are made by joining strings, so the folder must end in a separator. Messages still
    // use out_directory, the folder as the user typed it.
    if (!out_dir.empty() && !platform::IsSeparator(out_dir.back())) out_dir += '/';
    if (!out_dir.empty() && !platform::IsDirectory(out_dir)) {
        platform::ShowError("error: " + out_directory + ": not a directory");
        return 1;
    }
    bool ok = true;
    std::map<std::string, std::string> targets;  // output path -> text file
    std::map<std::int32_t, std::string> ids;     // identifier -> descriptor using it
    std::set<std::string> scanned;               // folders whose descriptors are in ids
    for (const std::string& file : files) {
        if (EndsWithNoCase(file, ".mmd")) {
            platform::ShowError("error: " + file +
                                ": is a descriptor already; give its text (see foundry dump)");
            ok = false;
            continue;
        }
        std::string stem = BaseName(file);
        const std::size_t dot = stem.find_last_of('.');
        // Only the last extension is cut: "hall.v2.txt" gives the stem "hall.v2". A name whose
        // only dot comes first is kept whole, as cutting it would leave an empty stem.
        if (dot != std::string::npos && dot > 0) stem.resize(dot);
        const std::string target = (out_dir.empty() ? Directory(file) : out_dir) + stem + ".mmd";
        // With --output, a/hall.txt and b/hall.txt both lead to the same hall.mmd, and the second
        // would silently replace the first. The target is claimed before the file is read, so a
        // text that fails later still holds its place.
        const auto [it, fresh] = targets.emplace(target, file);
        if (!fresh) {
            platform::ShowError("error: " + file + ": would write " + target + " as " + it->second +
                                " does");
            ok = false;
            continue;
        }

        std::string text;
        if (const Status read = platform::ReadFile(file, text); !read) {
            platform::ShowError("error: " + file + ": cannot read: " + read.SystemError());
            ok = false;
            continue;
        }
        PrefabModule module;
        if (const std::vector<Status> errors = ModuleText::Parse(text, file, module);
            !errors.empty()) {
            for (const Status& e : errors) platform::ShowError("error: " + e.Text());
            ok = false;
            continue;
        }
        // A fresh checker for each text keeps the problems of one file from counting against the
        // next. CheckModule() needs the descriptor alone, so the map may still be missing.
        FoundryChecker checker;
        checker.CheckModule(module, file);
        // Collects the verdict of the checks that follow, so that the user sees the problems of a
        // text in one run before it is given up.
        bool refused = false;
        for (const FoundryProblem& p : checker.problems) {
            if (p.error) {
                platform::ShowError("error: " + p.text);
                refused = true;
            } else {
                platform::ShowWarning(p.text);
            }
        }
        // The summary and the map are looked up in the folder the descriptor goes to, not the one
        // its text comes from, because the module's map name is relative to the foundry directory.
        for (const Status& problem : CheckTurns(module, file, text, Directory(target))) {
            platform::ShowError("error: " + problem.Text());
            refused = true;
        }
        // Identifiers of the other descriptors in the target's folder, and of
        // those built before in this run.
        const std::string folder = Directory(target);
        // A folder is read once per run, when the first text that goes there has been parsed.
        // Descriptors that cannot be read are passed over, since they have no identifier to
        // compare.
        if (!scanned.count(folder)) {
            scanned.insert(folder);
            for (const std::string& path : platform::FindFiles(folder.empty() ? "./" : folder,
                                                               ".mmd")) {
                DescriptorReader reader;
                PrefabModule other;
                // The name is put together again from folder and base name so that it has the same
                // form as the keys of targets. A search in "./" for an empty folder thus still
                // yields "a.mmd".
                const std::string name = folder + BaseName(path);
                // Descriptors this run has already claimed as targets are left out, because what
                // they hold on disk is about to be replaced or has just been written.
                if (reader.Read(path, other) && !targets.count(name))
                    ids.emplace(other.id, name);
            }
        }
        if (module.id != 0) {
            // emplace() keeps the first user of an identifier. Finding the identifier under this
            // very target is no clash: rebuilding hall.mmd with identifier 7 meets the old
            // hall.mmd with 7 and goes on.
            const auto [used, unused] = ids.emplace(module.id, target);
            if (!unused && used->second != target) {
                platform::ShowError("error: " + file + ": identifier " + std::to_string(module.id) +
                                    " is also used by " + used->second +
                                    "; the client would take the first of them");
                refused = true;
            }
        }
        if (refused) {
            platform::ShowError("error: " + file + ": not built: the server could not use it");
            ok = false;
            continue;
        }

        if (const Status written = DescriptorWriter().Write(target, module); !written) {
            platform::ShowError("error: " + target + ": cannot write: " + written.SystemError());
            ok = false;
            continue;
        }
        platform::ShowInfo("built " + target + " (module " + std::to_string(module.id) + ", " +
                           Plural(module.cells.size(), "cell", "cells") + ")");
    }
    return ok ? 0 : 1;
}

int FoundryTool::Dump(const std::vector<std::string>& files, const std::string& foundry) {
    if (files.size() != 1) {
        platform::ShowError("foundry dump: give exactly one .mmd or .mtf file");
        return 2;
    }
    // The ending picks the form: .mtf is listed as a layout, which needs the foundry it was grown
    // from, and other names are read as a descriptor.
    const std::string& file = files[0];
    if (EndsWithNoCase(file, ".mtf")) {
        // A layout: which piece lies at each origin cell, and how it is turned.
        WalkLayout layout;
        if (!ReadLayout(file, foundry, layout)) return 1;
        std::string text;
        for (const WalkModule& m : layout.modules)
            text += "cell " + std::to_string(m.origin.x) + " " + std::to_string(m.origin.y) + " " +
                    std::to_string(m.origin.z) + "  " + m.name + " (" + m.map_name + ")\n";
        text += Plural(layout.modules.size(), "module", "modules") + " placed";
        platform::ShowInfo(text);
        return 0;
    }
    DescriptorReader reader;
    PrefabModule module;
    if (const Status read = reader.Read(file, module); !read) {
        platform::ShowError("error: " + read.Text());
        return 1;
    }
    std::string bytes;
    // The file is read a second time as raw bytes, only for the comparison below. If this read
    // fails the warning is skipped and the dump still goes on, since the module itself is already
    // there.
    if (platform::ReadFile(file, bytes)) {
        const std::string rebuilt = DescriptorBytes(module);
        if (bytes != rebuilt) {
            // Ends as the offset of the first difference. When the file merely holds more at its
            // end, the loop stops at the shorter length: 60 equal bytes followed by extra data
            // give offset 60.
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

// The program's path is asked for once and then kept in executable_path. A value set there
// beforehand wins, and then decides which Velloran.INI is used.
std::string FoundryTool::SettingsPath() {
    if (executable_path.empty()) executable_path = platform::ExecutablePath();
    return Directory(executable_path) + "Velloran.INI";
}

int FoundryTool::Check(const std::vector<std::string>& directories, const Options& options) {
    if (directories.size() != 1) {
        platform::ShowError("foundry check: give exactly one foundry directory");
        return 2;
    }
    FoundryChecker checker;
    // The three numbers are parsed into v first and reach the grid only when they are within
    // range, so a bad third number leaves no half-set grid. The smallest grid accepted is 3 3 1.
    if (const auto size = options.find("--size"); size != options.end()) {
        std::int32_t v[3];
        for (int a = 0; a < 3; ++a)
            if (!ParseInt(size->second[a], v[a]) || v[a] < (a < 2 ? 3 : 1) || v[a] > 1024) {
                platform::ShowError("foundry check: --size " + size->second[0] + " " +
                                    size->second[1] + " " + size->second[2] +
                                    ": x and y must be from 3 to 1024, z from 1 to 1024");
                return 2;
            }
        checker.grid = {v[0], v[1], v[2]};
    }
    if (const auto fill = options.find("--fill"); fill != options.end()) {
        const std::string& word = fill->second[0];
        char* end = nullptr;
        const double f = std::strtod(word.c_str(), &end);
        // The empty word needs its own test, because strtod() then stops at the terminating NUL
        // just as it does after a full number. The range is written as a negated "inside" test so
        // that "nan", which fails both comparisons, is refused too.
        if (word.empty() || *end != '\0' || !(f >= 0.0 && f <= 1.0)) {
            platform::ShowError("foundry check: --fill " + word + ": give a fraction from 0 to 1");
            return 2;
        }
        checker.fill = f;
    }
    // Else the trial's grid and fill are those of the Velloran.INI beside
    // this program, read and refused as the server reads and refuses them.
    const std::string ini = SettingsPath();
    // The file is opened only when it can still supply something; with both options given, a wrong
    // Velloran.INI does not stop the check.
    if (platform::IsRegularFile(ini) && (!options.count("--size") || !options.count("--fill"))) {
        Config settings;
        settings.settings_path = ini;
        // What the command line gives is not looked for in the file.
        if (const auto size = options.find("--size"); size != options.end())
            for (int a = 0; a < 3; ++a) settings.overrides[std::string(1, "xyz"[a])] = size->second[a];
        if (const auto fill = options.find("--fill"); fill != options.end())
            settings.overrides["percent_to_fill"] = fill->second[0];
        // The overrides must be in place before this call, since it is here that the file is read
        // and the given values take their precedence.
        settings.LoadFile();
        for (const Status& w : settings.warnings) platform::ShowWarning(w.Message());
        // Ranges are checked only when loading left no problem, because values that could not be
        // read would otherwise bring follow-up messages of their own.
        const std::vector<Status> refusals =
            settings.problems.empty() ? settings.CheckRanges() : settings.problems;
        for (const Status& r : refusals) platform::ShowError("foundry check: " + r.Message());
        if (!refusals.empty()) return 1;
        // Each setting is taken from the file on its own: with --size given and --fill not, the
        // grid stays as typed and only the fill comes from the file.
        if (!options.count("--size")) checker.grid = {settings.x, settings.y, settings.z};
        if (!options.count("--fill")) checker.fill = settings.percent_to_fill;
    }
    // What the trial's growth tells of the modules is shown as it comes.
    Diagnostics diagnostics;
    // The listener is attached before the checker gets the pointer, so that messages from the
    // start of the trial are shown. The object lives in this method and so lasts through Trial().
    diagnostics.Listen([](const Diagnostics::Entry& e) {
        if (e.kind == Diagnostics::Kind::Warning)
            platform::ShowWarning(e.Text());
        else
            platform::ShowInfo(e.Text());
    });
    checker.diagnostics = &diagnostics;
    bool ok = checker.Check(directories[0]);
    // The trial only for a foundry the server could use.
    if (ok) ok = checker.Trial(directories[0]);
    // Problems and notes of both steps are listed only now, after the messages that growth sent
    // while it ran, so the summary line stays last.
    for (const FoundryProblem& p : checker.problems) ShowProblem(p);
    for (const std::string& note : checker.notes) platform::ShowInfo(note);
    platform::ShowInfo(directories[0] + ": " +
                       Plural(checker.modules_checked, "module", "modules") +
                       (checker.turned_checked > 0
                            ? " and " + Plural(checker.turned_checked, "turned copy", "turned copies")
                            : std::string()) +
                       ", " +
                       Plural(checker.ErrorCount(), "error", "errors") + ", " +
                       Plural(checker.WarningCount(), "warning", "warnings"));
    // Both conditions are needed: Trial() can return false when the foundry cannot be loaded, and
    // errors may be recorded in problems besides. Warnings do not change the status.
    return ok && checker.ErrorCount() == 0 ? 0 : 1;
}

int FoundryTool::CheckMap(const std::vector<std::string>& files, const CheckMapOptions& options) {
    if (files.size() != 1) {
        platform::ShowError("foundry check-map: give exactly one map file");
        return 2;
    }
    const std::string& path = files[0];
    // Velloran.INI beside this program gives the compiler and the game folder.
    const std::string ini = SettingsPath();
    const bool have_ini = platform::IsRegularFile(ini);
    // One check and the program ends: the tree's memory is kept, not given
    // back, and the map and tree are left to the end.
    platform::KeepFreedMemoryForTheRun();
    KeepToExit::Start();
    LeakGate gate;
    // The tree's subtrees divide well: up to eight threads pay (the walk's
    // frontiers do not, past four).
    gate.threads = WorkPool::CoreThreads();
    // The game folder comes from --game, else from target_directory in Velloran.INI. If neither
    // gives one, it stays empty.
    gate.game_directory = options.game;
    if (gate.game_directory.empty() && have_ini)
        gate.game_directory = BrushModel::GameDirectoryOf(
            platform::GetPrivateProfileString("globals", "target_directory", "", ini));
    const int status = CheckMapVerdict(path, gate);
    // The own verdict decides the status. With --compare it is already shown when the compiler is
    // looked for, so a missing compiler does not hide it.
    if (!options.compare) return status;

    std::string compiler = options.compiler;
    if (compiler.empty() && have_ini)
        compiler = platform::GetPrivateProfileString("globals", "quake_ii_qbsp", "", ini);
    if (compiler.empty()) {
        platform::ShowError("foundry check-map --compare: no compiler: give --compiler PATH");
        return 2;
    }
    CompilerVerdict theirs;
    // A compiler that could not be run gives status 1, even for a map found sealed, because the
    // comparison that was asked for did not take place.
    if (const Status ran = theirs.Run(compiler, path); !ran) {
        platform::ShowError("foundry check-map --compare: " + ran.Text());
        return 1;
    }
    // Filled by CheckMapVerdict(), which therefore has to run before this line.
    const std::string& ours = last_verdict_;
    // Agreement means that the compiler built the map exactly when the own status is 0. A map
    // without world brushes has status 0 as well, so it counts as agreeing when the compiler
    // builds it; a leak found here beside a finished build reads "they differ".
    platform::ShowInfo(path + ": velloran: " + ours + "; compiler: " + theirs.Text() +
                       (theirs.built == (status == 0) ? " (they agree)" : " (they differ)"));
    return status;
}

// Shows the gate's report and leaves a short form of it in last_verdict_ for the comparison. The
// tests go from "no map" over "no check" to the result, so result is read only when the check has
// succeeded.
int FoundryTool::CheckMapVerdict(const std::string& path, const LeakGate& gate) {
    // Set first so that both early returns below leave a true verdict, not that of an earlier
    // call.
    last_verdict_ = "cannot check";
    const LeakReport report = gate.Check(path);
    // The reader's message names the file already.
    if (report.read_failed) {
        platform::ShowError(report.status.Text());
        return 1;
    }
    for (const Status& w : report.warnings) platform::ShowWarning(w.Text());
    if (report.status.Failed()) {
        platform::ShowError(path + ": " + report.status.Message());
        return 1;
    }
    if (report.removed_trail)
        platform::ShowInfo(path + ": removed the trail " + report.trail + " of an earlier leak");
    const LeakResult& result = report.result;
    // Tested before leaked, because without world brushes there was no leak test and "sealed"
    // would claim too much.
    if (result.no_world_brushes) {
        last_verdict_ = "no leak test";
        platform::ShowInfo(path + ": no leak test (the world has no brushes)");
        return 0;
    }
    if (!result.leaked) {
        last_verdict_ = "sealed";
        platform::ShowInfo(path + ": sealed (" + std::to_string(result.entities_in_space) +
                           " entities in empty space, " + std::to_string(result.brushes) +
                           " solid brushes)");
        return 0;
    }
    last_verdict_ = "leaks";
    for (const std::string& line : report.leak) platform::ShowError(line);
    return 1;
}

namespace {

// Writes files into directory (ending in a separator): none of them may
// exist yet, so that nothing a mapper made is overwritten.
bool WriteNewFiles(const std::string& directory, const std::vector<PieceMaker::File>& files) {
    // Names are all tested before the first file is written, so a clash on the last one leaves the
    // folder untouched.
    for (const PieceMaker::File& f : files)
        if (platform::FileExists(directory + f.name)) {
            platform::ShowError("error: " + directory + f.name +
                                ": exists already; foundry new writes only new files (remove it "
                                "or choose another name)");
            return false;
        }
    // A failure here ends the loop but does not remove the files already written; a second try
    // would then stop at the test above until they are removed.
    for (const PieceMaker::File& f : files) {
        if (const Status written = platform::WriteFileAtomically(directory + f.name, f.text); !written) {
            platform::ShowError("error: " + directory + f.name + ": cannot write: " + written.SystemError());
            return false;
        }
    }
    return true;
}

// A piece name: letters, digits, '_' and '-', so that it is a plain file name
// everywhere.
bool GoodName(const std::string& name) {
    // Without dots and separators, directory + name stays inside the directory, and Build() cuts
    // only the extension from NAME.txt when it makes the name of the descriptor.
    if (name.empty() || name.size() > 64) return false;
    // The character is taken as unsigned because isalnum() is undefined for negative values, which
    // a plain char beyond ASCII can have.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

// Takes a share, not a percentage: 0.6 gives "60.0%".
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
    // Without --foundry the folder is found from the program's own place, not from the current
    // folder, so the command gives the same result wherever it is started.
    if (dir.empty()) {
        PathParts parts;
        parts.Split(platform::ExecutablePath());
        dir = parts.Compose(PathParts::Drive | PathParts::Dir) +
              platform::JoinRelative({"..", "maps", "S2"});
    }
    if (!platform::IsSeparator(dir.back())) dir += platform::Separator();
    Foundry foundry;
    // The cell size, which turned copies are made for; a foundry that cannot
    // be loaded is named before a summary that is wrong.
    const std::string summary = dir + "summary.INI";
    // Filled through the pointers in axes, so that reading and testing can both loop over the keys
    // and name the one that is wrong. With no summary.INI the three sizes are 0, which the test
    // after loading refuses.
    GridPos quantum;
    std::int32_t* axes[3] = {&quantum.x, &quantum.y, &quantum.z};
    const char* keys[3] = {"quantum_unit_x", "quantum_unit_y", "quantum_unit_z"};
    for (int a = 0; a < 3; ++a)
        *axes[a] = platform::FileExists(summary)
                       ? platform::GetPrivateProfileInt("general", keys[a], 0, summary)
                       : 0;
    if (const Status loaded = foundry.Load(dir, quantum); !loaded) {
        platform::ShowError("error: cannot load the foundry of " + layout_path + " (--foundry): " +
                            loaded.Text());
        return false;
    }
    for (int a = 0; a < 3; ++a)
        if (*axes[a] <= 0) {
            platform::ShowError("error: " + summary + ": " + keys[a] +
                                " is missing or not a positive number");
            return false;
        }
    Template grid;
    TemplateFile file;
    // The foundry has to be loaded by now, as the template file is read against its modules.
    if (const Status read = file.Read(layout_path, grid, foundry); !read) {
        platform::ShowError("error: " + read.Text());
        return false;
    }
    // Joins grid, foundry and cell size into the list of placed modules. It is reached only after
    // the tests above, so layout is not touched when the method returns false.
    layout.Collect(grid, foundry, quantum);
    return true;
}

}  // namespace

int FoundryTool::New(const std::vector<std::string>& operands, const Options& options) {
    if (operands.size() != 2) {
        platform::ShowError(
            "foundry new: give a kind and a name: foundry new room|hall|stair|ramp NAME, or "
            "foundry new foundry DIR");
        return 2;
    }
    const std::string& kind = operands[0];
    const auto option = [&](const char* name) -> const std::vector<std::string>* {
        const auto it = options.find(name);
        return it == options.end() ? nullptr : &it->second;
    };
    // The kinds form two families with different options: a flight has a fixed size and takes
    // --rise, a room or hall takes --cells and --open.
    const bool flight = kind == "stair" || kind == "ramp";
    const bool room = kind == "room" || kind == "hall";
    if (kind == "foundry") {
        for (const char* name : {"--cells", "--open", "--rise", "--id", "--output", "--turns",
                                 "--mirror"})
            if (option(name)) {
                platform::ShowError(std::string("foundry new foundry: ") + name +
                                    " does not apply (the foundry gets its own pieces)");
                return 2;
            }
        std::string dir = operands[1];
        if (!platform::IsSeparator(dir.back())) dir += '/';
        // An existing folder is accepted as it is; only a missing one is created.
        if (const Status made = platform::IsDirectory(dir) ? Status::Ok() : platform::CreateDirectory(dir);
            !made) {
            platform::ShowError("error: " + operands[1] + ": cannot make the directory: " + made.SystemError());
            return 1;
        }
        // Pieces already in the folder could share identifiers with the starting ones, so a folder
        // with any descriptor is refused before something is written.
        if (!platform::FindFiles(dir, ".mmd").empty()) {
            platform::ShowError("error: " + operands[1] +
                                ": holds descriptors already; foundry new foundry starts an "
                                "empty folder");
            return 1;
        }
        const std::vector<PieceMaker::File> files = PieceMaker::Foundry({256, 256, 256});
        if (!WriteNewFiles(dir, files)) return 1;
        std::vector<std::string> sources;
        // Only the texts go to Build(). Its empty output folder makes it write the descriptors
        // beside them, which is inside dir.
        for (const PieceMaker::File& f : files)
            if (EndsWithNoCase(f.name, ".txt")) sources.push_back(dir + f.name);
        if (Build(sources, "") != 0) return 1;
        platform::ShowInfo("wrote a foundry of " + Plural(sources.size(), "piece", "pieces") +
                           " into " + operands[1] + "; check it with: foundry check " +
                           ShellWord(operands[1]));
        return 0;
    }
    if (!room && !flight) {
        platform::ShowError("foundry new: unknown kind " + kind +
                            " (room, hall, stair, ramp or foundry)");
        return 2;
    }
    const std::string& name = operands[1];
    if (!GoodName(name)) {
        platform::ShowError("foundry new: " + name +
                            ": a piece's name is letters, digits, _ and - (at most 64)");
        return 2;
    }
    if (room && option("--rise")) {
        platform::ShowError("foundry new " + kind + ": --rise applies to stair and ramp only");
        return 2;
    }
    if (flight && (option("--cells") || option("--open"))) {
        platform::ShowError("foundry new " + kind +
                            ": a stair or ramp is 2 cells long and 2 high with a doorway at "
                            "each end; give the side it rises toward with --rise");
        return 2;
    }

    std::string dir = option("--output") ? (*option("--output"))[0] : std::string("./");
    if (!platform::IsSeparator(dir.back())) dir += '/';
    if (!platform::IsDirectory(dir)) {
        platform::ShowError("error: " + dir + ": not a directory");
        return 1;
    }
    // The foundry's cell size, or the default one the server would write.
    GridPos quantum{256, 256, 256};
    const std::string summary = dir + "summary.INI";
    // As in CheckTurns(), an existing summary replaces the default cells completely. A missing key
    // reads as 0 and is left to CheckCellSize() to judge.
    if (platform::FileExists(summary)) {
        quantum = {platform::GetPrivateProfileInt("general", "quantum_unit_x", 0, summary),
                   platform::GetPrivateProfileInt("general", "quantum_unit_y", 0, summary),
                   platform::GetPrivateProfileInt("general", "quantum_unit_z", 0, summary)};
    }
    if (const Status cells = PieceMaker::CheckCellSize(quantum); !cells) {
        platform::ShowError("error: " + summary + ": " + cells.Message());
        return 1;
    }

    // The identifier: given, or the first one no descriptor of the folder uses.
    std::int32_t id = 0;
    if (const auto* given = option("--id")) {
        // Negative identifiers are accepted; only 0 is not. Whether another descriptor uses the
        // given one is found out later, in Build().
        if (!ParseInt((*given)[0], id) || id == 0) {
            platform::ShowError("foundry new: --id " + (*given)[0] +
                                ": give an identifier other than 0");
            return 2;
        }
    } else {
        std::set<std::int32_t> used;
        for (const std::string& path : platform::FindFiles(dir, ".mmd")) {
            DescriptorReader reader;
            PrefabModule m;
            if (reader.Read(path, m)) used.insert(m.id);
        }
        // Counts up from 1 to the first gap: with 1, 2 and 4 in use the new piece gets 3. The loop
        // needs no body, as the result is id itself.
        for (id = 1; used.count(id); ++id) {
        }
    }

    PieceTurns turns;
    if (const auto* t = option("--turns")) {
        // A value of 1 is accepted too and means the piece is used only as drawn.
        if (!ParseInt((*t)[0], turns.turns) ||
            (turns.turns != 1 && turns.turns != 2 && turns.turns != 4)) {
            platform::ShowError("foundry new " + kind + ": --turns " + (*t)[0] +
                                ": give 2 (a half turn) or 4 (every quarter turn)");
            return 2;
        }
    }
    if (const auto* m = option("--mirror")) {
        const std::string& list = (*m)[0];
        // The comparison includes the end of the list so that an empty entry after a trailing
        // comma is seen: for "x," the second round starts at 2, reads an empty axis and refuses
        // it. For "x" the next start is 2, past the length 1, and the loop ends.
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const std::string axis = list.substr(at, comma - at);
            if (axis != "x" && axis != "y") {
                platform::ShowError("foundry new " + kind + ": --mirror " + list + ": '" + axis +
                                    "' is no axis; give x, y or x,y");
                return 2;
            }
            // Bits are combined, so "x,y" sets both and a repeated axis changes nothing.
            turns.mirrors |= axis == "x" ? MIRROR_X : MIRROR_Y;
            at = comma + 1;
        }
    }
    // A quarter turn swaps the two sides of a cell: one of 256 by 128 would become 128 by 256 and
    // no longer fit the grid. A half turn keeps the sides, so --turns 2 is allowed with any cell.
    if (turns.turns == 4 && quantum.x != quantum.y) {
        platform::ShowError("error: " + summary + ": --turns 4 needs square cells, but "
                            "quantum_unit_x and quantum_unit_y differ (" +
                            std::to_string(quantum.x) + " and " + std::to_string(quantum.y) + ")");
        return 1;
    }

    std::vector<PieceMaker::File> files;
    if (flight) {
        std::uint16_t rise = OPEN_POS_X;
        // ParseSide() is called only when the option is there, so without --rise the flight keeps
        // the default +x.
        if (const auto* r = option("--rise"); r && !ParseSide((*r)[0], rise)) {
            platform::ShowError("foundry new " + kind + ": --rise " + (*r)[0] +
                                ": give one of +x -x +y -y");
            return 2;
        }
        files = PieceMaker::Flight(name, id, rise, kind == "ramp", quantum, turns);
    } else {
        GridPos cells = kind == "hall" ? GridPos{2, 1, 1} : GridPos{1, 1, 1};
        if (const auto* c = option("--cells")) {
            std::int32_t v[3];
            for (int a = 0; a < 3; ++a)
                if (!ParseInt((*c)[a], v[a]) || v[a] < 1 || v[a] > 16) {
                    platform::ShowError("foundry new " + kind + ": --cells " + (*c)[0] + " " +
                                        (*c)[1] + " " + (*c)[2] +
                                        ": give three counts from 1 to 16");
                    return 2;
                }
            // Set only after the three counts have passed, so the defaults of room and hall stay
            // in force unless --cells is given in full.
            cells = {v[0], v[1], v[2]};
        }
        std::uint16_t open = 0;
        if (const auto* o = option("--open")) {
            std::string list = (*o)[0];
            std::size_t at = 0;
            // Splits the list as --mirror does. For "+x,-y" the words start at 0 and 3, the next
            // start is 6, past the length 5, and open holds both bits. An empty word is refused,
            // so a room cannot be asked for with an empty list.
            while (at <= list.size()) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                const std::string word = list.substr(at, comma - at);
                std::uint16_t side = 0;
                if (!ParseSide(word, side)) {
                    platform::ShowError("foundry new " + kind + ": --open " + list + ": '" + word +
                                        "' is not a side; give sides as +x,-x,+y,-y");
                    return 2;
                }
                open |= side;
                at = comma + 1;
            }
        } else if (kind == "hall") {
            // Without --open a hall gets its two ends along the longer side: cells 2 1 1 open
            // toward +x and -x, cells 1 3 1 toward +y and -y. Equal lengths go along x.
            open = cells.x >= cells.y ? (OPEN_POS_X | OPEN_NEG_X) : (OPEN_POS_Y | OPEN_NEG_Y);
        } else {
            platform::ShowError("foundry new room: give the sides with a doorway: --open +x,-y");
            return 2;
        }
        files = PieceMaker::Room(name, id, cells, open, quantum, turns);
    }
    // The files must be on disk before Build() runs, since it reads NAME.txt from there and writes
    // NAME.mmd beside it. If it refuses the text, the written files stay in the folder.
    if (!WriteNewFiles(dir, files)) return 1;
    if (Build({dir + name + ".txt"}, "") != 0) return 1;
    platform::ShowInfo("wrote " + dir + name + ".map: open it in a level editor and decorate it");
    return 0;
}

// Walks a map from its player start: the share of the level's standing
// places reached, with a layout the placed modules not reached, and the
// unreached places in a point file beside the map.
int FoundryTool::CheckWalk(const std::vector<std::string>& files, const WalkRequest& request) {
    if (files.size() != 1) {
        platform::ShowError("foundry check-walk: give exactly one map file");
        return 2;
    }
    const std::string& path = files[0];
    WalkLayout layout;
    // The layout is read first, so that a wrong --layout or --foundry is reported before the long
    // walk begins.
    if (!request.layout.empty() && !ReadLayout(request.layout, request.foundry, layout)) return 1;

    // One walk and the program ends: the hull's memory is kept, not given
    // back, and the map and hull are left to the end.
    platform::KeepFreedMemoryForTheRun();
    KeepToExit::Start();
    WalkGate gate;
    gate.jump = request.jump;
    gate.threads = WorkPool::MachineThreads();
    // Asks for the point file on a passing walk too, so places not reached can be looked at even
    // when they do not make the check fail.
    gate.points_on_pass = true;
    // The game folder: as given, else as check-map finds it, else the one
    // above the map's folder.
    gate.game_directory = request.game;
    const std::string ini = SettingsPath();
    if (gate.game_directory.empty() && platform::IsRegularFile(ini))
        gate.game_directory = BrushModel::GameDirectoryOf(
            platform::GetPrivateProfileString("globals", "target_directory", "", ini));
    if (gate.game_directory.empty()) {
        PathParts parts;
        parts.Split(path);
        gate.game_directory =
            BrushModel::GameDirectoryOf(parts.Compose(PathParts::Drive | PathParts::Dir));
    }
    // The last argument says whether a layout was asked for, which the gate cannot tell from an
    // empty list of modules.
    const WalkReport report = gate.Check(path, layout, !request.layout.empty());
    // The reader's message names the file already, as check-map shows it.
    if (report.read_failed) {
        platform::ShowError(report.status.Text());
        return 1;
    }
    if (report.status.Failed()) {
        platform::ShowError("error: " + path + ": " + report.status.Text());
        return 1;
    }
    const WalkResult& result = report.result;
    // The share counts the standing places the survey found: walking out
    // from the start and every entity and, with a layout, from the floors of
    // its cells, which find places (the top of a crate) no entity leads to.
    std::size_t layout_cells = 0;
    for (const WalkModule& m : report.placed.modules) layout_cells += m.cells.size();
    const std::string found_from =
        request.layout.empty()
            ? "from it and from the map's entities"
            : "from it, from the map's entities and from the floors of the layout's " +
                  std::to_string(layout_cells) + (layout_cells == 1 ? " cell" : " cells");
    // The start is rounded to hundredths for reading only: 12.3456 is shown as 12.35. The share
    // and the two counts come from the same result, so they agree with each other.
    platform::ShowInfo(path + ": from the player start at " +
                       LeakChecker::Describe({std::round(result.start.x * 100) / 100,
                                              std::round(result.start.y * 100) / 100,
                                              std::round(result.start.z * 100) / 100}) +
                       (request.jump ? ", jumping," : "") + " the player reaches " + Percent(result.Share()) +
                       " of the standing places found " + found_from + " (" + std::to_string(result.reached) +
                       " of " + std::to_string(result.places) + ")");
    if (!request.layout.empty()) {
        const WalkLayout& placed = report.placed;
        // The report lists modules that were missed, so the number reached is found by
        // subtraction: 2 missed of 12 placed gives "10 of 12".
        const std::size_t unreached = placed.UnreachedModules();
        platform::ShowInfo(request.layout + ": " +
                           std::to_string(placed.modules.size() - unreached) + " of " +
                           std::to_string(placed.modules.size()) + " placed modules reached (" +
                           std::to_string(placed.ReachedCells()) + " of " +
                           std::to_string(placed.WalkableCells()) + " cells with a floor)");
        for (const std::string& line : placed.Report()) platform::ShowError("error: " + line);
    }
    // The same list of places is an error or mere information depending on whether the gate passed
    // the walk. A point file that could not be written is reported as an error but does not change
    // the status, which follows the gate's verdict alone.
    if (report.points_written) {
        const std::string text = std::to_string(result.unreached.size()) +
                                 " standing places are not reached; they are in " + report.points +
                                 " (load it in your level editor)";
        if (report.passed)
            platform::ShowInfo(text);
        else
            platform::ShowError("error: " + text);
    } else if (!report.points_error.empty()) {
        platform::ShowError("error: cannot write " + report.points + ": " + report.points_error);
    }
    return report.passed ? 0 : 1;
}
