/*
 * Moves the settings between the INI file, the command-line overrides and the public fields of a
 * Config, with the one table in Keys() driving each direction. LoadText gives every keyed field a
 * value and also records what the file said, how that value should be spelled when saved, and what
 * the program ended up using. SaveGlobals compares against those records, so a load has to come
 * first or every key of the globals section would look changed. Bad values do not stop a load:
 * they are gathered in problems and warnings for the caller to act on, while CheckTarget and
 * CheckRanges judge the finished fields afterwards.
 */
#include "foundation/config.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "foundation/descriptor_reader.h"
#include "foundation/excerpt.h"
#include "foundation/mtf_format.h"
#include "foundation/path_parts.h"
#include "foundation/profile_reader.h"
#include "foundation/summary_loader.h"
#include "foundation/text_file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace {
const char* const GLOBALS = "globals";
const char* const TEMPLATE_SETTINGS = "template_settings";
const char* const GAMEPLAY = "gameplay";

// Ends in a separator so that the constructor can append a folder name directly.
std::string DevelopmentRoot() {
    return platform::JoinRelative({"", "velloran", "Maps"}) + platform::Separator();
}

// The empty test guards back(), which is undefined on an empty string. It also means that a caller
// which appends a separator on false turns an empty text into the separator alone.
bool EndsInSeparator(const std::string& s) { return !s.empty() && platform::IsSeparator(s.back()); }

std::string Quoted(const std::string& s) { return "\"" + Excerpt::Of(s) + "\""; }

using Key = ProfileKey;
using V = ProfileValue;

// The default shared by the optional gameplay keys. The argument, the settings directory, is there
// only to fit the signature of absent.
std::string Empty(const std::string&) { return std::string(); }

// The comment above a compile tool's key: which step it is and the file it
// runs on, with the tool's default program name on this platform.
std::string ToolComment(const char* step, const char* base, const char* input) {
    // For "Quake I BSP", "qbsp" and "the level's .map", this gives "; The location of the Quake I
    // BSP tool (qbsp by default), run on the level's .map" where ProgramName adds nothing to the
    // name.
    return std::string("; The location of the ") + step + " tool (" + platform::ProgramName(base) +
           " by default), run on " + input;
}
}  // namespace

// A row's type and member must agree: Directory, Program and Text need a std::string member,
// Integer an int32 and Decimal a float, because LoadText picks the member pointer with std::get,
// which throws on a mismatch. Key names must be unique across all sections, since the overrides
// and the load records are looked up by key alone. The absent function receives the settings
// directory, and problems are reported in the order of the rows.
const std::vector<ProfileKey>& Config::Keys() {
    // Built on the first call and kept until the program ends, so references and pointers to rows
    // stay valid, as SaveGlobals needs for its list of changes.
    static const std::vector<Key> keys = {
        {.section = GLOBALS, .key = "template_directory", .type = V::Directory,
         .member = &Config::template_directory,
         .absent = [](const std::string& d) { return d + platform::JoinRelative({"..", "maps", "templates"}); },
         .comment = {";", "; The template directory specifies where the template files will be written."},
         .preamble = {"; This INI file is read by " + platform::ProgramName("server") + ", " +
                          platform::ProgramName("client") + " and " +
                          platform::ProgramName("foundry") + ".",
                      "; It is highly recommended that prior to editing this file, you first",
                      "; create a backup.", ";"}},
        {.section = GLOBALS, .key = "source_directory", .type = V::Directory,
         .member = &Config::source_directory,
         .absent = [](const std::string& d) { return d + platform::JoinRelative({"..", "maps", "S2"}); },
         .comment = {";", "; The source directory specifies the location of the prefab foundry."}},
        {.section = GLOBALS, .key = "target_directory", .type = V::Directory,
         .member = &Config::target_directory,
         .absent = [](const std::string& d) { return platform::DefaultTargetDirectory(d); },
         .comment = {";", "; The target directory specifies where the map files will be written.",
                     "; It is highly recommended that this be set to %s",
                     "; Of course you should ensure that this corresponds to your machine's",
                     "; current configuration."}},
        {.section = GLOBALS, .key = "game_type", .type = V::Integer, .member = &Config::game_type,
         .absent = [](const std::string&) { return std::string("2"); },
         .comment = {";", "; The game type picks the compile tools the server runs on the level:",
                     "; 1= the Quake I tools (quake_i_*), any other value the Quake II tools",
                     "; (quake_ii_*); 2= Quake2, the game the levels are made for."}},
        {.section = GLOBALS, .key = "client_path", .type = V::Program, .member = &Config::client_path,
         .absent = [](const std::string& d) { return d + platform::ProgramName("client"); },
         .comment = {";", "; The client path is the location of the client program (" +
                              platform::ProgramName("client") + " by default),",
                     "; which the server runs to write the level's .map file."}},
        {.section = GLOBALS, .key = "quake_i_qbsp", .type = V::Program, .member = &Config::quake_i_qbsp,
         .absent = [](const std::string& d) { return d + platform::ProgramName("qbsp"); },
         .comment = {";", ToolComment("Quake I BSP", "qbsp", "the level's .map")}},
        {.section = GLOBALS, .key = "quake_i_light", .type = V::Program, .member = &Config::quake_i_light,
         .absent = [](const std::string& d) { return d + platform::ProgramName("light"); },
         .comment = {";", ToolComment("Quake I lighting", "light", "the level's name")}},
        {.section = GLOBALS, .key = "quake_i_vis", .type = V::Program, .member = &Config::quake_i_vis,
         .absent = [](const std::string& d) { return d + platform::ProgramName("vis"); },
         .comment = {";", ToolComment("Quake I visibility", "vis", "the level's .bsp")}},
        {.section = GLOBALS, .key = "quake_ii_qbsp", .type = V::Program, .member = &Config::quake_ii_qbsp,
         .absent = [](const std::string& d) { return d + platform::ProgramName("qbsp3"); },
         .comment = {";", ToolComment("Quake II BSP", "qbsp3", "the level's .map")}},
        {.section = GLOBALS, .key = "quake_ii_vis", .type = V::Program, .member = &Config::quake_ii_vis,
         .absent = [](const std::string& d) { return d + platform::ProgramName("qvis3"); },
         .comment = {";", ToolComment("Quake II visibility", "qvis3", "the level's .bsp")}},
        {.section = GLOBALS, .key = "quake_ii_light", .type = V::Program, .member = &Config::quake_ii_light,
         .absent = [](const std::string& d) { return d + platform::ProgramName("qrad3"); },
         .comment = {";", ToolComment("Quake II lighting", "qrad3", "the level's name")}},
        {.section = TEMPLATE_SETTINGS, .key = "x", .type = V::Integer, .member = &Config::x,
         .absent = [](const std::string&) { return std::string("4"); },
         .preamble = {";", "; This next set of variables sets the size of the grid, in cells, the level grows on:",
                      "; x and y at least 3, z at least 1, none above 1024. The game's limits hold a",
                      "; level of the bundled foundry to about 20x20x2 at the default fill."},
         .written = "4", .least = 3, .most = mtf::MAX_AXIS},
        {.section = TEMPLATE_SETTINGS, .key = "y", .type = V::Integer, .member = &Config::y,
         .absent = [](const std::string&) { return std::string("4"); },
         .written = "4", .least = 3, .most = mtf::MAX_AXIS},
        {.section = TEMPLATE_SETTINGS, .key = "z", .type = V::Integer, .member = &Config::z,
         .absent = [](const std::string&) { return std::string("2"); },
         .written = "2", .least = 1, .most = mtf::MAX_AXIS},
        {.section = TEMPLATE_SETTINGS, .key = "percent_to_fill", .type = V::Decimal,
         .member = &Config::percent_to_fill,
         .absent = [](const std::string&) { return std::string("0.60"); },
         .comment = {"; This next line sets the share of the grid's cells a layout must fill,",
                     "; a fraction from 0 to 1 (0.60 fills 60 % of the grid).",
                     "; It is highly recommended that you not exceed 0.75."},
         .least = 0, .most = 1, .range = "a fraction from 0 to 1 (0.60 fills 60 % of the grid)"},
        {.section = GAMEPLAY, .key = "mode", .type = V::Text, .member = &Config::gameplay_mode,
         .absent = [](const std::string&) { return std::string("all"); }, .in_default_file = false},
        {.section = GAMEPLAY, .key = "monsters", .type = V::Text,
         .member = &Config::gameplay_monsters, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "items", .type = V::Text, .member = &Config::gameplay_items,
         .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "next_map", .type = V::Text,
         .member = &Config::gameplay_next_map, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "dm_spawns", .type = V::Text,
         .member = &Config::gameplay_dm_spawns, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "density", .type = V::Text,
         .member = &Config::gameplay_density, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "health", .type = V::Text,
         .member = &Config::gameplay_health, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "armor", .type = V::Text,
         .member = &Config::gameplay_armor, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "ammo", .type = V::Text,
         .member = &Config::gameplay_ammo, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "ambush", .type = V::Text,
         .member = &Config::gameplay_ambush, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "first_weapons", .type = V::Text,
         .member = &Config::gameplay_first_weapons, .absent = Empty, .in_default_file = false},
        {.section = GAMEPLAY, .key = "early_tier", .type = V::Text,
         .member = &Config::gameplay_early_tier, .absent = Empty, .in_default_file = false},
    };
    return keys;
}

// These three values hold only until a load. LoadText replaces them even when the file lacks the
// keys, and its defaults start from the settings directory instead of this root.
Config::Config()
    : template_directory(DevelopmentRoot() + "Templates" + platform::Separator()),
      source_directory(DevelopmentRoot() + "S1" + platform::Separator()),
      target_directory(DevelopmentRoot()) {}

// Keeps the drive and directory of the executable and drops its name: "/opt/v/server" gives
// "/opt/v/Velloran.INI", whether or not the composed directory already ends in a separator.
std::string SettingsFileBeside(const std::string& executable_path) {
    PathParts parts;
    parts.Split(executable_path);
    std::string path = parts.Compose(PathParts::Drive | PathParts::Dir);
    if (!EndsInSeparator(path)) path += platform::Separator();
    return path + "Velloran.INI";
}

// The base for everything relative in the settings file. LoadText and the defaults in Keys()
// append to it by plain concatenation, so they count on it ending in a separator.
std::string Config::SettingsDirectory() const {
    PathParts parts;
    parts.Split(settings_path);
    return parts.Compose(PathParts::Drive | PathParts::Dir);
}

// The program value may itself hold several words and is split with the settings directory at
// hand. Each argument is then appended as one word of its own, so a space inside an argument
// cannot split it.
std::vector<std::string> Config::CommandWords(const std::string& program_value,
                                              const std::vector<std::string>& arguments) const {
    std::vector<std::string> words = platform::ProgramWords(program_value, SettingsDirectory());
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Built from CommandWords, so the single string and the word list always describe the same
// command.
std::string Config::CommandLine(const std::string& program_value,
                                  const std::vector<std::string>& arguments) const {
    return platform::JoinCommandLine(CommandWords(program_value, arguments));
}

// Needs a non-empty text that starts with "~", which LoadText checks before the call. On success
// text is replaced by the expanded path; on failure it is left as it was, a problem is recorded
// and the result is false.
bool Config::ExpandHome(const char* key, std::string& text) {
    // A settings file is no shell, but a user writes "~/maps/" as at the prompt.
    const bool home_path = text.size() == 1 || platform::IsSeparator(text[1]);
    const std::string home = platform::HomeDirectory();
    if (home_path && !home.empty()) {
        // Avoids a doubled separator. With home "/home/u", "~/maps/" loses one character and
        // becomes "/home/u/maps/"; with home "/", it loses two and becomes "/maps/". A lone "~"
        // leaves nothing to append and gives the home folder itself.
        text = home + (EndsInSeparator(home) && text.size() > 1 ? text.substr(2) : text.substr(1));
        return true;
    }
    // A form such as "~bob/maps" is blamed on the form even when no home folder is known, because
    // home_path is tested first. The hint about HOME appears only where the separator is "/".
    problems.push_back(Status::Failure(
        "setting " + std::string(key) + " in " + settings_path + " is " + Quoted(text) + ": " +
            (!home_path ? std::string("only a leading ~/ (your home folder) is expanded, not ~NAME")
                        : std::string("~ names no home folder here") +
                              (platform::Separator() == '/' ? " (HOME is not set)" : "")) +
            "; write the whole path",
        settings_path));
    return false;
}

// The order matters: the summary is loaded from this object, and LoadSummary consults the source
// directory and the list of empty keys that LoadFile has just set.
void Config::Load() {
    LoadFile();
    LoadSummary();
}

// Relies on empty_directory_keys from the latest LoadText. Looking at source_directory itself
// would not do, since an empty value has been given a separator by then.
void Config::LoadSummary() {
    // An empty source directory would put the default summary into the root;
    // the caller refuses such settings instead.
    if (std::find(empty_directory_keys.begin(), empty_directory_keys.end(), "source_directory") !=
        empty_directory_keys.end())
        return;
    SummaryLoader loader;
    loader.Load(*this);
}

// A path that does not exist or is a directory is no problem here: the text stays empty and the
// defaults and overrides apply. A refusal is held aside until LoadText has run, so the fields have
// values even when the file could not be used.
void Config::LoadFile() {
    std::string text;
    std::optional<Status> refused;
    if (platform::FileExists(settings_path) && !platform::IsDirectory(settings_path))
        if (const Status read = platform::ReadFile(settings_path, text); !read)
            refused = Status::Failure(
                "cannot read the settings file " + settings_path + ": " + read.SystemError(),
                settings_path);
    // Saved as UTF-16, every key would read as missing (and a UTF-8 section
    // would be appended to it): refused rather than run on the defaults.
    const bool utf16 = text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                                            (text[0] == '\xFE' && text[1] == '\xFF'));
    // The byte order mark catches UTF-16 saved with one. Without it, plain letters in UTF-16 still
    // carry a zero byte each, so the search for NUL catches that too, with the other wording.
    if (utf16 || text.find('\0') != std::string::npos) {
        refused = Status::Failure("the settings file " + settings_path +
                                      (utf16 ? " is saved as UTF-16" : " holds NUL bytes") +
                                      ", which velloran cannot read: save it as UTF-8 or ANSI text",
                                  settings_path);
        // Dropped so that LoadText falls back to defaults and overrides instead of picking keys
        // out of text it cannot read.
        text.clear();
    }
    LoadText(text);
    // Has to follow LoadText, which clears problems. It goes to the front because the refusal of
    // the whole file matters more than a complaint about a single value.
    if (refused) problems.insert(problems.begin(), *refused);
}

// Ignores the file's content but not the overrides, which LoadText still applies. The settings
// path still counts as well, since the default paths are built from its directory.
void Config::LoadDefaults() {
    LoadText(std::string());
    LoadSummary();
}

// Starts by emptying the results of any earlier load, so it can be called again; the overrides are
// input and are kept. For every key it then fills the field and up to three records: file_values_
// (the file's text, or none), write_back_ (the spelling to save) and loaded_ (the value in use).
void Config::LoadText(const std::string& file_text) {
    const std::string d = SettingsDirectory();
    empty_directory_keys.clear();
    problems.clear();
    warnings.clear();
    write_back_.clear();
    loaded_.clear();
    file_values_.clear();
    std::vector<std::pair<std::string, std::string>> known;
    for (const Key& k : Keys()) {
        known.emplace_back(k.section, k.key);
        const std::optional<std::string> found =
            platform::ProfileLookup(file_text, k.section, k.key, k.type == V::Program);
        const bool in_file = found.has_value();
        // Kept as an optional so that SaveGlobals can tell a key that is absent from one that is
        // present but empty.
        file_values_[k.key] = found;
        const std::string from_file = found.value_or(std::string());
        const auto given = overrides.find(k.key);
        const bool overridden = given != overrides.end();
        // An override beats the file, and the file beats the default. A key present with an empty
        // value counts as given, so it does not fall back to the default.
        std::string text = overridden ? given->second : in_file ? from_file : k.absent(d);
        switch (k.type) {
            case V::Directory: {
                // The spelling to save is taken from the file or the default, before any expansion
                // and never from an override. With settings in "/opt/v/", a file value "maps/" is
                // saved as "maps/" although the field becomes "/opt/v/maps/".
                std::string write_back = in_file ? from_file : k.absent(d);
                if (!EndsInSeparator(write_back)) write_back += platform::Separator();
                write_back_[k.key] = write_back;
                // Only a value from the file has its "~" expanded. Reading text[0] is defined for
                // an empty std::string, where it yields NUL. ExpandHome changes text within this
                // condition: on success the tests below go on with the expanded path, and on
                // refusal they are skipped.
                if (in_file && !overridden && text[0] == '~' && !ExpandHome(k.key, text)) {
                    // Refused: the caller stops before anything uses it.
                } else if (text.empty()) {
                    // Must be noted before the separator is added below, which would hide that the
                    // value was empty.
                    empty_directory_keys.push_back(k.key);
                } else if ((in_file || overridden) && platform::IsRelativePath(text)) {
                    // Typed into the file: relative to the file; given for
                    // this run: relative to where the program was started.
                    std::error_code ec;
                    // With settings in "/opt/v/" and the program started in "/home/u", "maps"
                    // becomes "/opt/v/maps" from the file but "/home/u/maps" as an override. A
                    // default does not come here: template_directory's, for one, already begins
                    // with d, and would get it twice.
                    text = overridden ? std::filesystem::absolute(text, ec).string() : d + text;
                }
                // Makes every directory field end in a separator, whatever its source.
                if (!EndsInSeparator(text)) text += platform::Separator();
                this->*std::get<std::string Config::*>(k.member) = text;
                loaded_[k.key] = text;
                break;
            }
            // Neither kind is checked or resolved here. A program value stays as written until
            // CommandWords splits it against the settings directory.
            case V::Program:
            case V::Text:
                write_back_[k.key] = in_file ? from_file : k.absent(d);
                this->*std::get<std::string Config::*>(k.member) = text;
                loaded_[k.key] = text;
                break;
            // A malformed number is reported, yet the field still gets whatever ProfileParseInt
            // makes of the text, so callers have to look at problems before relying on it. Limits
            // are left to CheckRanges.
            case V::Integer:
                if (!ProfileReader::IsWholeNumber(text))
                    problems.push_back(Status::Failure(
                        "setting " + std::string(k.key) + " in " + settings_path + " is " +
                            Quoted(text) + ": it must be a whole number",
                        settings_path));
                this->*std::get<std::int32_t Config::*>(k.member) = platform::ProfileParseInt(text);
                break;
            case V::Decimal:
                if (!ProfileReader::IsDecimal(text))
                    problems.push_back(Status::Failure(
                        "setting " + std::string(k.key) + " in " + settings_path + " is " +
                            Quoted(text) + ": it must be a decimal number such as 0.60",
                        settings_path));
                // Takes the number at the start of the text even when the whole was just reported
                // as malformed, so the field does not keep a value from an earlier load.
                this->*std::get<float Config::*>(k.member) =
                    static_cast<float>(ProfileReader::DecimalPrefix(text));
                break;
        }
    }
    // Both checks look at the file's text only, not at overrides, and need the complete list of
    // section and key pairs, so they run after the loop. The list includes the gameplay keys that
    // the default file leaves out.
    for (Status& w : ProfileReader::RepeatedSectionWarnings(file_text, settings_path, known))
        warnings.push_back(std::move(w));
    for (Status& w : ProfileReader::UnknownKeyWarnings(file_text, settings_path, known))
        warnings.push_back(std::move(w));
}

Status Config::CheckTarget() const {
    // Two folders can each lie inside the other only if they are the same one. Nesting alone
    // passes: a foundry in "/maps/S2" with the target "/maps" is accepted.
    if (!platform::ResolvesInside(target_directory, source_directory) ||
        !platform::ResolvesInside(source_directory, target_directory))
        return Status::Ok();
    return Status::Failure("setting target_directory in " + settings_path +
                               " names the folder of the prefab foundry (" +
                               platform::DisplayPath(source_directory) +
                               "): a level's map would be written over its pieces; name the game's "
                               "maps folder instead",
                           settings_path);
}

// Judges the fields as they stand, not the text they came from, and returns every violation at
// once instead of stopping at the first. Nothing is added to problems; the caller gets the list.
std::vector<Status> Config::CheckRanges() const {
    std::vector<Status> out;
    for (const Key& k : Keys()) {
        if (!k.HasRange()) continue;
        double value = 0;
        std::string shown;
        // The variant holds a pointer to a member, so *i yields that pointer and this->* applies
        // it to this object. An int32 and a float both fit a double exactly, so the comparison
        // loses nothing. A range belongs only on Integer or Decimal rows: a string member would be
        // judged as 0.
        if (auto* i = std::get_if<std::int32_t Config::*>(&k.member)) {
            value = this->**i;
            shown = std::to_string(this->**i);
        } else if (auto* f = std::get_if<float Config::*>(&k.member)) {
            value = this->**f;
            shown = std::to_string(this->**f);
        }
        if (value >= k.least && value <= k.most) continue;  // NaN is outside too
        // The casts drop any fraction of a limit, so a row whose limits or meaning are not whole
        // numbers should bring its own range text, as percent_to_fill does. For x set to 2, the
        // built text starts "from 3 to".
        const std::string range =
            k.range ? std::string(k.range)
                    : "from " + std::to_string(static_cast<long long>(k.least)) + " to " +
                          std::to_string(static_cast<long long>(k.most));
        // An overridden value is blamed on the command line and carries no file path, so the user
        // is not sent to a file that does not hold it.
        const bool given = overrides.count(k.key) > 0;
        const std::string where = given ? " (from the command line)" : " in " + settings_path;
        out.push_back(Status::Failure("setting " + std::string(k.key) + where + " is " + shown +
                                          ": it must be " + range,
                                      given ? std::string() : settings_path));
    }
    return out;
}

// Works in two passes: the first collects the globals whose text differs from what the file said
// at load, the second drops those the file has changed since. The file is written at most once,
// and not at all when nothing remains. An unwritable target fails even when there would be nothing
// to save.
Status Config::SaveGlobals() {
    if (const Status writable = platform::IsWritableTarget(settings_path); !writable)
        return Status::Failure("cannot write " + settings_path, {}, writable.SystemError());
    // What the file does not say already (most runs: nothing, and the file is
    // not read again).
    struct Change {
        const Key* key;
        std::string value;
    };
    std::vector<Change> changes;
    for (const Key& k : Keys()) {
        // The write at the end puts all entries under this one section, so a key of another
        // section must not get through.
        if (std::string(k.section) != GLOBALS) continue;
        std::string value = k.ValueText(*this);
        const auto loaded = loaded_.find(k.key);
        const bool unchanged = loaded != loaded_.end() && loaded->second == value;
        // A field untouched since the load goes back in the file's own spelling, not the resolved
        // one: "/opt/v/maps/" returns to "maps/", which equals the file and is skipped below. The
        // same swap keeps a directory or program given for one run out of the file. The count test
        // protects at(), which throws when there is no entry.
        if ((unchanged || overrides.count(k.key)) && write_back_.count(k.key))
            value = write_back_.at(k.key);
        const std::optional<std::string>& was = file_values_[k.key];
        // A key the file lacked has no old value, so it passes this test and its default is
        // written into the file.
        if (was && *was == value) continue;  // the file says it already
        changes.push_back({&k, std::move(value)});
    }
    if (changes.empty()) return Status::Ok();
    // The file as it is now: what was edited in it while the run went on stays.
    std::string now;
    if (platform::FileExists(settings_path))
        if (const Status read = platform::ReadFile(settings_path, now); !read)
            return Status::Failure("cannot read " + settings_path, {}, read.SystemError());
    std::vector<std::pair<std::string, std::string>> entries;
    for (Change& c : changes) {
        const Key& k = *c.key;
        // Compares the file now with the file at load, so the lookup must use the same arguments
        // as in LoadText or an untouched key would seem edited. If a user changed or added
        // client_path during the run, that edit wins and the program's value is dropped.
        const bool edited_meanwhile =
            platform::ProfileLookup(now, k.section, k.key, k.type == V::Program) != file_values_[k.key];
        if (edited_meanwhile) continue;
        entries.emplace_back(k.key, std::move(c.value));
    }
    if (entries.empty()) return Status::Ok();
    const Status written = platform::WritePrivateProfileStrings(GLOBALS, entries, settings_path);
    if (!written) return Status::Failure("cannot write " + settings_path, {}, written.SystemError());
    return Status::Ok();
}

// Replaces whatever settings file is there, and resets this object's fields through LoadDefaults
// before the file is opened, so they stay reset even if writing fails.
Status Config::WriteDefaultFile() {
    LoadDefaults();
    TextFile file;
    Status written = file.Open(settings_path, "wt");
    if (written) {
        // The results of the single writes are not looked at; Finish alone decides whether the
        // file was written.
        for (const std::string& line : DefaultFileLines(Keys(), *this)) file.WriteLine(line);
        written = file.Finish();
    }
    if (written) return written;
    // Said as what a user can mend, not as the temporary file's error.
    std::string why;
    // The causes are tried in order, with the directory case first because it needs its own
    // wording. The last branch is what is left when the target itself gives no reason.
    if (platform::IsDirectory(settings_path))
        why = "it is a directory";
    else if (const Status writable = platform::IsWritableTarget(settings_path); !writable)
        why = "the " + writable.SystemError();
    else
        why = "the directory is not writable";
    return Status::Failure(why, settings_path);
}
