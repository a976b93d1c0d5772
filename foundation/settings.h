#pragma once
// The process-wide settings: the values of Velloran.INI beside the running
// program, the prefab foundry and its summary. Reached through TheSettings().
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/foundry.h"
#include "foundation/foundry_summary.h"

class Settings {
public:
    Foundry foundry;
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
    // Directory keys whose value was empty in the file (they load as the root).
    std::vector<std::string> empty_directory_keys;

    Settings();
    virtual ~Settings() = default;

    // Reads [globals] and [template_settings], then the foundry summary.
    void Load();
    // Fills the foundry from source_directory; on failure *error names the file and cause.
    bool LoadFoundry(std::string* error = nullptr);
    // Writes the [globals] values back; on failure *error says why.
    bool SaveGlobals(std::string* error = nullptr);
    // Loads the defaults and writes the commented default settings file.
    bool WriteDefaultFile();

    // The directory of the settings file, ending in a separator.
    std::string SettingsDirectory() const;
};

Settings& TheSettings();

// Makes settings_path the full path of Velloran.INI beside the program and
// the profile file name.
void LocateSettingsFile();
void LocateSettingsFile(const std::string& executable_path);
