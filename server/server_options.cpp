/*
 * Turns the server's argument list into a filled ServerOptions and makes the --help text from the
 * same table, so that a switch and its description stay together. Each row holds a switch, the
 * placeholder and number of its values, its help text, the default to show and a function that
 * checks the strings and stores them. Parse first lets the table apply the arguments, then tests
 * the rules that span several options, such as --jobs needing --count. Wrong input comes back as a
 * Status failure whose text names the option.
 */
#include "server/server_options.h"

#include <charconv>

#include "foundation/excerpt.h"
#include "foundation/level_name.h"
#include "foundation/option_table.h"
#include "foundation/profile_reader.h"

namespace {
// The most levels a pack numbers.
constexpr int MAX_PACK = 9999;
// The most builds at once (the programs wait for at most 64 children).
constexpr int MAX_JOBS = 64;

// A whole number from 1 to most given to option; a failure naming the option
// and the range otherwise.
Status ReadCount(const char* option, const std::string& value, int most, int& n) {
    // from_chars stops at the first character that is no digit and still reports success, so the
    // test of end is what refuses "12x", which has already put 12 into n. A value too large for
    // int shows in ec, while "0" and "-3" are read and then fail the range test. On failure n may
    // thus have changed.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc() && end == value.data() + value.size() && !value.empty() && n >= 1 &&
        n <= most)
        return Status::Ok();
    return Status::Failure(std::string(option) + ": \"" + value + "\" is not a whole number from 1 to " +
                           std::to_string(most));
}
// Reads into a local first, so that the optional stays as it was when the text is refused; the int
// overload may have written to its n by then.
Status ReadCount(const char* option, const std::string& value, int most, std::optional<int>& n) {
    int read = 0;
    if (Status counted = ReadCount(option, value, most, read); !counted) return counted;
    n = read;
    return Status::Ok();
}

const OptionTable<ServerOptions>& Table() {
    // Built at the first call and then shared by Parse and HelpText. The row functions capture
    // nothing: what they learn goes only into the ServerOptions handed to them, so one constant
    // table serves every parse.
    static const OptionTable<ServerOptions> table("server", {
        {"--seed", "N", 1, "grow the layout from seed N (0 to 4294967295); without it a random seed "
         "is drawn and printed", nullptr,
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             // The unsigned type sets the range: from_chars takes no minus sign here, so "-1"
             // fails, and 4294967296 is reported as out of range. Seed 0 is valid, which is why
             // "no seed given" is an empty optional and not a zero.
             std::uint32_t n = 0;
             const std::string& value = v[0];
             auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
             if (ec != std::errc() || end != value.data() + value.size() || value.empty())
                 return Status::Failure("--seed: \"" + value + "\" is not a number from 0 to 4294967295");
             o.seed = n;
             return Status::Ok();
         }},
        {"--tool-timeout", "SECONDS", 1, "end a compile tool that runs longer than SECONDS, and fail "
         "the build", "no limit",
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             const std::string& value = v[0];
             double seconds = 0;
             auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
             // from_chars also reads "nan" and "inf" as doubles. Writing !(seconds > 0) instead of
             // seconds <= 0 refuses nan, for which every comparison is false, and the upper limit
             // refuses inf.
             if (ec != std::errc() || end != value.data() + value.size() || value.empty() ||
                 !(seconds > 0) || seconds > 1e9)
                 return Status::Failure("--tool-timeout: \"" + value + "\" is not a number of seconds above 0");
             o.tool_timeout = seconds;
             return Status::Ok();
         }},
        {"--size", "X Y Z", 3, "grow in a grid of X by Y by Z cells for this run (instead of x, y, z)",
         nullptr,
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             // All three values are checked before any is stored, so a bad Z does not leave a
             // half-changed size.
             for (const std::string& n : v)
                 if (!ProfileReader::IsWholeNumber(n))
                     return Status::Failure("--size: \"" + n + "\" is not a whole number");
             o.size = std::array<std::string, 3>{v[0], v[1], v[2]};
             return Status::Ok();
         }},
        {"--fill", "F", 1, "fill this share of the grid for this run (instead of percent_to_fill)",
         nullptr,
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             if (!ProfileReader::IsDecimal(v[0]))
                 return Status::Failure("--fill: \"" + v[0] + "\" is not a decimal number such as 0.60");
             o.fill = v[0];
             return Status::Ok();
         }},
        {"--foundry", "DIR", 1, "take the prefab foundry from DIR for this run (instead of "
         "source_directory); the client is given it too", nullptr,
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             // An empty text would still make the optional count as given, and so stand as a
             // directory chosen for this run.
             if (v[0].empty()) return Status::Failure("--foundry: the directory is empty");
             o.foundry = v[0];
             return Status::Ok();
         }},
        {"--name", "NAME", 1, "name the level: NAME.mtf, NAME.log and NAME.svg in template_directory, "
         "NAME.map and what the compile tools make of it in target_directory", ServerOptions::DEFAULT_NAME,
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             if (!LevelName::IsValid(v[0]))
                 return Status::Failure("--name: \"" + v[0] + "\" is no level name (" + LevelName::RULE + ")");
             o.name = v[0];
             return Status::Ok();
         }},
        {"--count", "N", 1, "make a map pack of N levels NAME01, NAME02 ... (see --name), each from "
         "its own seed (the seed plus the level's number less one), each exit leading to the next "
         "and the last to the first, and a manifest NAME.csv in template_directory", nullptr,
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             return ReadCount("--count", v[0], MAX_PACK, o.count);
         }},
        {"--first", "K", 1, "with --count: number the levels (and draw their seeds) from K, so that "
         "shards of one pack can run on many machines; the manifest is then NAME_K-L.csv", "1",
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             // first is a plain int, so this picks the overload that writes straight into it;
             // --jobs does the same. Without the option the default of 1 stays, which Parse
             // compares against.
             return ReadCount("--first", v[0], MAX_PACK, o.first);
         }},
        {"--pack-size", "T", 1, "with --count: the pack holds T levels in all, so that the exit of level T "
         "leads to level 1 (for shards)", "the last level built",
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             return ReadCount("--pack-size", v[0], MAX_PACK, o.pack_size);
         }},
        {"--jobs", "J", 1, "with --count: build J levels at once (the client, the checks and the "
         "compile tools; the layouts grow a few at once either way)", "1",
         [](ServerOptions& o, const std::vector<std::string>& v) -> Status {
             return ReadCount("--jobs", v[0], MAX_JOBS, o.jobs);
         }},
        {"--no-leak-check", nullptr, 0, "run the compile tools without the leak check of the map "
         "first (for a map the check misjudges)", nullptr,
         &OptionTable<ServerOptions>::Set<&ServerOptions::leak_check, false>},
        {"--no-walk-check", nullptr, 0, "run the compile tools even when the player cannot walk to "
         "every placed module", nullptr,
         &OptionTable<ServerOptions>::Set<&ServerOptions::walk_check, false>},
        {"--help", nullptr, 0, "show this help and exit", nullptr,
         &OptionTable<ServerOptions>::Set<&ServerOptions::help>},
        {"--version", nullptr, 0, "show the version and exit", nullptr,
         &OptionTable<ServerOptions>::Set<&ServerOptions::version>},
        // Chosen before the options are read: a word of its own, in any letter case.
        {"-INIT", nullptr, 0, "write a fresh default Velloran.INI and the directories it names, then "
         "exit", nullptr, nullptr},
    });
    return table;
}
}  // namespace

Status ServerOptions::Parse(const std::vector<std::string>& args) {
    // The rules below need the final values, so they wait until every argument is read; --first 3
    // --count 2 and --count 2 --first 3 then give the same result.
    if (Status parsed = Table().Parse(args, *this); !parsed) return parsed;
    // first and jobs are compared with their defaults, so --first 1 or --jobs 1 without --count
    // passes, while any --pack-size is noticed because it is an optional. A new default in the
    // header must be changed here too.
    if (!count && (first != 1 || pack_size || jobs != 1))
        return Status::Failure(std::string(first != 1 ? "--first" : pack_size ? "--pack-size" : "--jobs") +
                               " needs --count");
    // The last level built is first + count - 1: --first 5 --count 4 builds levels 5 to 8, so a
    // pack size of 8 is accepted and 7 refused. ReadCount keeps both numbers at 9999 or less, so
    // the sum cannot overflow.
    if (count && pack_size && *pack_size < first + *count - 1)
        return Status::Failure("--pack-size " + std::to_string(*pack_size) +
                               " is smaller than the last level, " + std::to_string(first + *count - 1));
    // Each number may be within its own range while the two together are not: --first 9000 --count
    // 1000 ends at 9999 and passes, a count of 1001 ends at 10000 and fails. When a pack size is
    // given, the test above reports such a range first.
    if (count && first + *count - 1 > MAX_PACK)
        return Status::Failure("--first and --count reach past level " + std::to_string(MAX_PACK));
    return Status::Ok();
}

std::string ServerOptions::HelpText() {
    // The file names in this text are those of DEFAULT_NAME, written out by hand, so a change of
    // that constant has to be made here as well.
    std::string text =
        "usage: server [option]...\n"
        "Grows a random layout from the prefab foundry named in Velloran.INI beside this\n"
        "program, writes sample.mtf, sample.log and sample.svg, runs the client to make\n"
        "sample.map, then the compile tools.\n\noptions:\n";
    return text + Table().Help();
}
