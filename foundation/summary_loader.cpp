#include "foundation/summary_loader.h"

#include "foundation/settings.h"
#include "foundation/text_file.h"
#include "platform/files.h"
#include "platform/profile.h"

const std::string& SummaryLoader::ReadPath() {
    static std::string path;
    const std::string& dir = TheSettings().source_directory;
    path = dir + (dir.size() < 3 ? std::string(1, platform::Separator()) : std::string()) +
           "summary.INI";
    return path;
}

const std::string& SummaryLoader::WritePath() {
    static std::string path;
    const std::string& dir = TheSettings().source_directory;
    const bool ends = !dir.empty() && platform::IsSeparator(dir.back());
    path = dir + (ends ? std::string() : std::string(1, platform::Separator())) + "summary.INI";
    return path;
}

bool SummaryLoader::Load() {
    saved_profile_name_ = platform::ProfileFileName();
    const std::string path = ReadPath();
    if (!platform::FileExists(path)) {
        WriteDefault();
        return true;
    }
    platform::SetProfileFileName(path);
    FoundrySummary& s = TheSettings().summary;
    s.description = platform::GetProfileString("general", "description", "");
    s.gen_class_name = platform::GetProfileString("general", "gen_class_name", "");
    s.game_type = platform::GetProfileInt("general", "game_type", 0);
    s.quantum_unit_x = platform::GetProfileInt("general", "quantum_unit_x", 0);
    s.quantum_unit_y = platform::GetProfileInt("general", "quantum_unit_y", 0);
    s.quantum_unit_z = platform::GetProfileInt("general", "quantum_unit_z", 0);
    platform::SetProfileFileName(saved_profile_name_);
    return true;
}

const std::vector<std::string>& SummaryLoader::DefaultLines() {
    static const std::vector<std::string> lines = {
        "; Prefab Foundry Summary Data File",
        ";",
        "[general]",
        ";",
        "; The description field should provide a brief friendly description of",
        "; the style of map that will be produced by using this Prefab Foundry.",
        "description=not yet described",
        ";",
        "; The gen_class_name field must match the name of the class that",
        "; is required to generate maps using this Foundry.",
        "gen_class_name=Generic",
        ";",
        "; The game_type field must be one of the following values:",
        "; 1= Quake",
        "; 2= Quake II",
        "; 3= Hexen II",
        "game_type=2",
        ";",
        "; The quantum_unit fields must equal the quantum unit size you have de-",
        "; cided upon for this Foundry.",
        "quantum_unit_x=256",
        "quantum_unit_y=256",
        "quantum_unit_z=256",
    };
    return lines;
}

bool SummaryLoader::WriteDefault() {
    TextFile file;
    if (!file.Open(WritePath(), "wt")) return true;
    for (const std::string& line : DefaultLines()) file.WriteLine(line);
    file.Close();
    return true;
}
