#pragma once
// The configuration of a run: the values of Velloran.INI ([globals],
// [template_settings], [gameplay]) and of the foundry's summary.INI, each
// key declared once in Keys() (and SummaryLoader::Keys()). Each program's
// front end loads it once and passes it down.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/foundry_summary.h"
#include "foundation/grid_pos.h"
#include "foundation/profile_key.h"
#include "foundation/status.h"

class Config {
public:
    std::int32_t x = 8, y = 8, z = 2;
    std::string client_path;
    std::string settings_path = "Velloran.INI";
    std::string template_directory;
    std::string source_directory;
    std::string target_directory;
    std::string quake_i_qbsp, quake_i_light, quake_i_vis;
    std::string quake_ii_qbsp, quake_ii_vis, quake_ii_light;
    std::int32_t game_type = 2;
    float percent_to_fill = 0.0f;
    FoundrySummary summary;
    // [gameplay], as written (empty: the default); the gameplay stage reads
    // and checks the values.
    std::string gameplay_mode = "all";
    std::string gameplay_monsters, gameplay_items, gameplay_next_map, gameplay_dm_spawns;
    std::string gameplay_density, gameplay_health, gameplay_armor, gameplay_ammo, gameplay_ambush;
    std::string gameplay_first_weapons, gameplay_early_tier;
    // Directory keys whose value was empty in the file (they load as the root).
    std::vector<std::string> empty_directory_keys;
    // Values the last Load refused (a number that is none), each naming the
    // key, the value and the file; and warnings about keys nobody reads and
    // sections read only once, each with its file (and line, when known).
    // Of both, Message() is the whole line a front end shows.
    std::vector<Status> problems;
    std::vector<Status> warnings;
    // Values for this run only (from the command line), by key: Load takes
    // them instead of the file's; they are never written back. A relative
    // directory here is relative to the current directory.
    std::map<std::string, std::string> overrides;

    Config();
    virtual ~Config() = default;

    // The keys of Velloran.INI, in the order of the default file.
    static const std::vector<ProfileKey>& Keys();

    // Reads the settings file at settings_path, once: [globals],
    // [template_settings] and [gameplay], then the foundry summary.
    void Load();
    // The settings file alone, without the foundry summary.
    void LoadFile();
    // The same as if no settings file existed.
    void LoadDefaults();
    // The foundry's cell size, from the summary.
    GridPos QuantumUnits() const {
        return {summary.quantum_unit_x, summary.quantum_unit_y, summary.quantum_unit_z};
    }
    // The grid size, from [template_settings].
    GridPos GridSize() const { return {x, y, z}; }
    // Writes back the [globals] values the file does not hold as they are to
    // be written, in one replacement of the file as it is now; fails, naming
    // the file, when it cannot be read or replaced. A value loaded from the file is written as it was
    // read (a directory with its separator added); a key the file lacked
    // gets its default. A key edited in the file since it was loaded keeps
    // the edit, as does every other line.
    Status SaveGlobals();
    // Loads the defaults and writes the commented default settings file, whole
    // or not at all; a failure names settings_path (File()) and why, in words
    // a user can act on ("it is a directory").
    Status WriteDefaultFile();
    // The range refusals of the loaded numbers ("setting x in FILE is 2: it
    // must be from 3 to 1024"), in the order of the keys; none when all are
    // in range. Each names the settings file (File()), unless its value came
    // from the command line; its Message() is the whole refusal.
    std::vector<Status> CheckRanges() const;
    // Refuses a target_directory that is the prefab foundry, whose pieces a
    // level's map would overwrite (--name end_n replaced end_n.map). The
    // failure names the settings file; its Message() is the whole refusal.
    Status CheckTarget() const;

    // The directory of the settings file, ending in a separator.
    std::string SettingsDirectory() const;
    // The command line that runs a configured program value (client_path, a
    // tool path) with these arguments: relative to the settings file's
    // directory, blanks in a path that names a file kept (see ProgramWords).
    std::string CommandLine(const std::string& program_value,
                            const std::vector<std::string>& arguments) const;
    // Its words, for RunProcess: a path with a double quote in it stays whole.
    std::vector<std::string> CommandWords(const std::string& program_value,
                                          const std::vector<std::string>& arguments) const;

private:
    // Expands a directory value from the file that begins with "~" ("~/maps/"
    // is the home folder's maps/); false, with a problem naming the key, for
    // "~NAME/" and where no home folder is known.
    bool ExpandHome(const char* key, std::string& text);
    void LoadText(const std::string& text);
    void LoadSummary();
    // The text to write back for each [globals] key, and the value Load gave
    // its member: a member changed since is written as it now stands.
    std::map<std::string, std::string> write_back_;
    std::map<std::string, std::string> loaded_;
    // Each key's text in the file when it was loaded (none: the file lacked it).
    std::map<std::string, std::optional<std::string>> file_values_;
};

// The Velloran.INI beside a program, from the program's path.
std::string SettingsFileBeside(const std::string& executable_path);
