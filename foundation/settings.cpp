/*
 * Finds the settings file beside the executable, loads its values with defaults for what it lacks,
 * reads the foundry's descriptors, and writes settings back. LocateSettingsFile works on the one
 * object TheSettings returns and also gives the path to the platform's profile functions, which
 * Load and SaveGlobals go through. The order matters: the file must be located before Load, which
 * builds its default paths from the file's directory, and Load must come before LoadFoundry, which
 * searches the source directory it set.
 */
#include "foundation/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "foundation/descriptor_reader.h"
#include "foundation/path_parts.h"
#include "foundation/summary_loader.h"
#include "foundation/text_file.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace {
const char* const GLOBALS = "globals";
const char* const TEMPLATE_SETTINGS = "template_settings";

// Serves the constructor only; Load replaces all three directories built from it.
std::string DevelopmentRoot() {
    return platform::JoinRelative({"", "velloran", "Maps"}) + platform::Separator();
}

// False for empty text, so a caller that then adds a separator turns "" into a bare separator.
// Load therefore looks for empty directories before it completes them.
bool EndsInSeparator(const std::string& s) { return !s.empty() && platform::IsSeparator(s.back()); }

// format must hold exactly one %s and fewer than 256 characters of its own. snprintf returns the
// full length even when it cuts the output short, and resize relies on that number.
std::string Format(const char* format, const std::string& value) {
    std::string out(value.size() + 256, '\0');
    int n = std::snprintf(out.data(), out.size(), format, value.c_str());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}
}  // namespace

Settings::Settings()
    : template_directory(DevelopmentRoot() + "Templates" + platform::Separator()),
      source_directory(DevelopmentRoot() + "S1" + platform::Separator()),
      target_directory(DevelopmentRoot()) {}

// The object is built on the first call, so it is ready whenever it is first asked for. Every
// caller gets the same one, and its members have no lock.
Settings& TheSettings() {
    static Settings settings;
    return settings;
}

void LocateSettingsFile() { LocateSettingsFile(platform::ExecutablePath()); }

// Keeps the file name from settings_path and takes the folder from the executable: with an
// executable in /opt/game/ and a settings_path of a.ini, the result is /opt/game/a.ini.
void LocateSettingsFile(const std::string& executable_path) {
    PathParts parts;
    parts.Split(executable_path);
    std::string path = parts.Compose(PathParts::Drive | PathParts::Dir);
    if (!EndsInSeparator(path)) path += platform::Separator();
    // Only the bare file name is appended, so a second call keeps the same path.
    PathParts name;
    name.Split(TheSettings().settings_path);
    path += name.Compose(PathParts::Name | PathParts::Ext);
    TheSettings().settings_path = path;
    // Both places must hold the same path: the profile functions use this one, while SaveGlobals
    // checks settings_path and WriteDefaultFile opens it.
    platform::SetProfileFileName(path);
}

// Load puts default names straight after this text, so it relies on the separator at its end.
std::string Settings::SettingsDirectory() const {
    PathParts parts;
    parts.Split(settings_path);
    return parts.Compose(PathParts::Drive | PathParts::Dir);
}

namespace {
// The value of the longest decimal prefix after leading blanks, 0 when there is
// none, as atof reads it, the same with every runtime library: "nan" and "inf"
// read as such (and are refused by the server), hexadecimal is not read.
double DecimalPrefix(const std::string& text) {
    // Follows ProfileReader::DecimalPrefix step for step; change the two together, or the same
    // text could read as different values in different places.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
    double value = 0.0;
    // Reading stops at the first character that does not fit: "-.5x" arrives here as ".5x", gives
    // 0.5 and is returned as -0.5. Where no number starts, value stays 0.
    const auto read = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Out of range, atof gives infinity (refused) or next to nothing; from_chars leaves 0.
    if (read.ec == std::errc::result_out_of_range)
        value = std::strtod(std::string(text.data() + i, read.ptr).c_str(), nullptr);
    return negative ? -value : value;
}
}  // namespace

// May be called again: each value is assigned anew and the list of empty directories starts over.
void Settings::Load() {
    using platform::GetProfileInt;
    using platform::GetProfileString;
    const std::string d = SettingsDirectory();
    const auto program = [&](const char* base) { return d + platform::ProgramName(base); };

    template_directory = GetProfileString(GLOBALS, "template_directory",
                                          d + platform::JoinRelative({"..", "maps", "templates"}));
    source_directory =
        GetProfileString(GLOBALS, "source_directory", d + platform::JoinRelative({"..", "maps", "S2"}));
    empty_directory_keys.clear();
    // Must come before the separator is added, after which an empty directory could no longer be
    // told from a given one. The check of the other two directories stands before their loop for
    // the same reason.
    if (source_directory.empty()) empty_directory_keys.push_back("source_directory");
    if (!EndsInSeparator(source_directory)) source_directory += platform::Separator();
    target_directory =
        GetProfileString(GLOBALS, "target_directory", platform::DefaultTargetDirectory(d));
    game_type = GetProfileInt(GLOBALS, "game_type", 2);
    client_path = GetProfileString(GLOBALS, "client_path", program("client"));
    quake_i_qbsp = GetProfileString(GLOBALS, "quake_i_qbsp", program("qbsp"));
    quake_i_light = GetProfileString(GLOBALS, "quake_i_light", program("light"));
    quake_i_vis = GetProfileString(GLOBALS, "quake_i_vis", program("vis"));
    quake_ii_qbsp = GetProfileString(GLOBALS, "quake_ii_qbsp", program("qbsp3"));
    quake_ii_vis = GetProfileString(GLOBALS, "quake_ii_vis", program("qvis3"));
    quake_ii_light = GetProfileString(GLOBALS, "quake_ii_light", program("qrad3"));
    x = GetProfileInt(TEMPLATE_SETTINGS, "x", 4);
    y = GetProfileInt(TEMPLATE_SETTINGS, "y", 4);
    z = GetProfileInt(TEMPLATE_SETTINGS, "z", 2);
    // Fetched as text and parsed here because from_chars ignores the locale: the point is the
    // decimal sign on every machine, and "0,6" gives 0.
    percent_to_fill = static_cast<float>(
        DecimalPrefix(GetProfileString(TEMPLATE_SETTINGS, "percent_to_fill", "0.60")));
    if (template_directory.empty()) empty_directory_keys.push_back("template_directory");
    if (target_directory.empty()) empty_directory_keys.push_back("target_directory");
    // source_directory already ends in a separator by now, so the loop leaves it as it is.
    for (std::string* dir : {&template_directory, &source_directory, &target_directory})
        if (!EndsInSeparator(*dir)) *dir += platform::Separator();
    // An empty source directory would put the default summary into the root;
    // the caller refuses such settings instead.
    if (std::find(empty_directory_keys.begin(), empty_directory_keys.end(), "source_directory") !=
        empty_directory_keys.end())
        return;
    // Comes last, when the directories have their final form.
    SummaryLoader loader;
    loader.Load();
}

// Appends to foundry.modules without emptying it, so a caller that loads again has to clear it
// first. The first descriptor that cannot be read ends the loop, and the modules read before it
// stay in the list. error may be null.
bool Settings::LoadFoundry(std::string* error) {
    const std::vector<std::string> paths = platform::FindFiles(source_directory, ".mmd");
    if (paths.empty()) {
        if (error)
            *error = platform::IsDirectory(source_directory)
                         ? "no prefab descriptor (*.mmd) in " + source_directory
                         : "the foundry directory " + source_directory + " does not exist";
        return false;
    }
    DescriptorReader reader;
    PrefabModule working;
    working.Reset();
    for (const std::string& path : paths) {
        if (!reader.Read(path, working)) {
            if (error) *error = path + ": " + reader.Reason();
            return false;
        }
        // push_back stores a copy, so the next Read can fill working again without touching the
        // modules already kept.
        foundry.modules.push_back(working);
    }
    return true;
}

// Writes the [globals] keys only; the [template_settings] values in the file are left alone.
bool Settings::SaveGlobals(std::string* error) {
    const std::pair<const char*, const std::string*> strings[] = {
        {"template_directory", &template_directory}, {"source_directory", &source_directory},
        {"target_directory", &target_directory}};
    const std::pair<const char*, const std::string*> paths[] = {
        {"client_path", &client_path},     {"quake_i_qbsp", &quake_i_qbsp},
        {"quake_i_light", &quake_i_light}, {"quake_i_vis", &quake_i_vis},
        {"quake_ii_qbsp", &quake_ii_qbsp}, {"quake_ii_vis", &quake_ii_vis},
        {"quake_ii_light", &quake_ii_light}};
    std::string why;
    // Asked before the first write, so that a file that cannot be written is refused with a reason
    // before any key is tried.
    if (!platform::IsWritableTarget(settings_path, &why)) {
        if (error) *error = "cannot write " + settings_path + ": " + why;
        return false;
    }
    bool ok = true;
    // The write stands left of && so that it runs even when an earlier one failed. With ok first,
    // one failure would skip all the keys after it.
    for (const auto& [key, value] : strings) ok = platform::WriteProfileString(GLOBALS, key, *value) && ok;
    ok = platform::WriteProfileInt(GLOBALS, "game_type", game_type) && ok;
    for (const auto& [key, value] : paths) ok = platform::WriteProfileString(GLOBALS, key, *value) && ok;
    if (!ok && error) *error = "cannot write " + settings_path + ": " + platform::LastErrorText();
    return ok;
}

bool Settings::WriteDefaultFile() {
    // Has to run before the file is opened, because "wt" empties it. The lines then carry the
    // values an existing file gave, or the defaults where it gave none.
    Load();
    TextFile file;
    if (!file.Open(settings_path, "wt")) {
        file.Close();
        return false;
    }
    // The order is that of the file: each key must follow the header of its section, or it would
    // be read under another. std::to_string writes six decimals, so a percent_to_fill of 0.6
    // appears as 0.600000.
    const std::string lines[] = {
        "; This INI file is utilized by Server.EXE, Client.EXE and Trellwick.EXE",
        "; It is highly recommended that prior to editing this file, you first",
        "; create a backup.",
        ";",
        "[globals]",
        ";",
        "; The template directory specifies where the template files will be written.",
        Format("template_directory=%s", template_directory),
        ";",
        "; The source directory specifies the location of the prefab foundry.",
        Format("source_directory=%s", source_directory),
        ";",
        "; The target directory specifies where the map files will be written.",
        Format("; It is highly recommended that this be set to %s", target_directory),
        "; Of course you should ensure that this corresponds to your machine's",
        "; current configuration.",
        Format("target_directory=%s", target_directory),
        ";",
        "; The game type will be used in the future to provide compatibility with",
        "; Quake I and possibly Hexen2 and other 3d games.",
        "; 2= Quake2, which is currently the only game being supported.",
        "game_type=" + std::to_string(game_type),
        ";",
        "; The client path is actually the location of the Client.EXE application",
        "; distributed with the current release of the random map generator.",
        Format("client_path=%s", client_path),
        ";",
        "; This variable sets the location of the Quake I utility QBSP.EXE",
        Format("quake_i_qbsp=%s", quake_i_qbsp),
        ";",
        "; This variable sets the location of the Quake I utility LIGHT.EXE",
        Format("quake_i_light=%s", quake_i_light),
        ";",
        "; This variable sets the location of the Quake I utility VIS.EXE",
        Format("quake_i_vis=%s", quake_i_vis),
        ";",
        "; This variable sets the location of the Quake II utility QBSP3.EXE",
        Format("quake_ii_qbsp=%s", quake_ii_qbsp),
        ";",
        "; This variable sets the location of the Quake II utility QVIS3.EXE",
        Format("quake_ii_vis=%s", quake_ii_vis),
        ";",
        "; This variable sets the location of the Quake II utility QRAD3.EXE",
        Format("quake_ii_light=%s", quake_ii_light),
        ";",
        "; This next set of variables set the bounding box of the resulting .MAP file",
        "; It is highly recommended for this current release that you not exceed 10x10x2",
        "; Also do not go below 3x3x2.",
        "[template_settings]",
        "x=4",
        "y=4",
        "z=2",
        "; This next line sets the target percentage with which to fill the bouding box",
        "; of the resulting .MAP file.",
        "; It is highly recommended that you not exceed 0.75.",
        "percent_to_fill=" + std::to_string(static_cast<double>(percent_to_fill)),
    };
    for (const std::string& line : lines) file.WriteLine(line);
    return file.Close() == 0;
}
