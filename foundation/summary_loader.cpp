/*
 * Turns the summary.INI of a foundry directory into fields of the settings' summary, and produces
 * the default file from the same table of keys. Loading looks each key up in the file's text,
 * falls back to the key's absent value, checks the integers and stores the result through a member
 * pointer. Trouble does not stop a load: refusals collect in settings.problems and warnings in
 * settings.warnings, so source_directory must be set before the call and the lists looked at after
 * it.
 */
#include "foundation/summary_loader.h"

#include <map>

#include "foundation/excerpt.h"

#include "foundation/profile_reader.h"
#include "foundation/config.h"
#include "foundation/text_file.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace {
using Key = ProfileKey;
using V = ProfileValue;
const char* const GENERAL = "general";
// Has no row in Keys(), since Load takes the lines of this section as a whole instead of key by
// key.
const char* const POPULATION = "population";
// Empty and Zero ignore their argument; they take one only to fit the absent field of a key.
std::string Empty(const std::string&) { return std::string(); }
std::string Zero(const std::string&) { return "0"; }
}  // namespace

// A row's type and member must agree: Load fetches the member of an Integer row with std::get,
// which throws when the row holds another kind. The absent and written values are separate: a new
// file gets game_type 2, while a file that lacks the key reads as 0.
const std::vector<ProfileKey>& SummaryLoader::Keys() {
    static const std::vector<Key> keys = {
        {.section = GENERAL, .key = "description", .type = V::Text,
         .member = &FoundrySummary::description, .absent = Empty,
         .comment = {";", "; The description field should provide a brief friendly description of",
                     "; the style of map that will be produced by using this Prefab Foundry."},
         .preamble = {"; Prefab Foundry Summary Data File", ";"},
         .written = "not yet described"},
        // Written into new files and known to the loader, but nothing reads it.
        {.section = GENERAL, .key = "gen_class_name", .type = V::Text,
         .member = std::monostate{}, .absent = Empty,
         .comment = {";", "; The gen_class_name field must match the name of the class that",
                     "; is required to generate maps using this Foundry."},
         .written = "Generic"},
        {.section = GENERAL, .key = "game_type", .type = V::Integer,
         .member = &FoundrySummary::game_type, .absent = Zero,
         .comment = {";", "; The game_type field must be one of the following values:", "; 1= Quake",
                     "; 2= Quake II", "; 3= Hexen II"},
         .written = "2"},
        {.section = GENERAL, .key = "quantum_unit_x", .type = V::Integer,
         .member = &FoundrySummary::quantum_unit_x, .absent = Zero,
         .comment = {";", "; The quantum_unit fields must equal the quantum unit size you have de-",
                     "; cided upon for this Foundry."},
         .written = "256"},
        {.section = GENERAL, .key = "quantum_unit_y", .type = V::Integer,
         .member = &FoundrySummary::quantum_unit_y, .absent = Zero, .written = "256"},
        {.section = GENERAL, .key = "quantum_unit_z", .type = V::Integer,
         .member = &FoundrySummary::quantum_unit_z, .absent = Zero, .written = "256"},
    };
    return keys;
}

std::string SummaryLoader::ReadPath(const std::string& dir) {
    return dir + (dir.size() < 3 ? std::string(1, platform::Separator()) : std::string()) +
           "summary.INI";
}

std::string SummaryLoader::WritePath(const std::string& dir) {
    // The empty test comes first because back() on an empty string is undefined. Where the
    // separator is a slash, "maps" and "maps/" both give "maps/summary.INI", and an empty
    // directory gives "/summary.INI".
    const bool ends = !dir.empty() && platform::IsSeparator(dir.back());
    return dir + (ends ? std::string() : std::string(1, platform::Separator())) + "summary.INI";
}

void SummaryLoader::Load(Config& settings) {
    const std::string path = ReadPath(settings.source_directory);
    std::string file_text;
    // Cleared before the early return below, so that the population of a foundry loaded earlier
    // does not outlive it.
    settings.summary.population.reset();
    if (!platform::FileExists(path)) {
        // A foundry that cannot take the file (a read-only folder, a
        // missing one, which the foundry's loading names) still has the
        // default values.
        (void)WriteDefault(settings.source_directory);
        return;
    }
    if (!platform::IsDirectory(path))
        if (const Status read = platform::ReadFile(path, file_text); !read)
            settings.problems.push_back(Status::Failure("cannot read " + path, path, read.SystemError()));
    FoundrySummary& s = settings.summary;
    std::vector<std::pair<std::string, std::string>> known;
    for (const Key& k : Keys()) {
        // Listed before the key is looked up and whatever its member is, so the warnings below
        // also count gen_class_name as known.
        known.emplace_back(k.section, k.key);
        const auto found = platform::ProfileLookup(file_text, k.section, k.key);
        const std::string text = found.value_or(k.absent(""));
        if (k.type == V::Text) {
            // get_if gives null for a key whose member is monostate, such as gen_class_name, and
            // its text is then dropped.
            if (auto* m = std::get_if<std::string FoundrySummary::*>(&k.member)) s.**m = text;
            continue;
        }
        const std::int32_t value = platform::ProfileParseInt(text);
        // True for the three cell sizes and false for game_type, which may therefore be missing or
        // 0 without a refusal.
        const bool unit = std::string(k.key).rfind("quantum_unit_", 0) == 0;
        // A cell of no size (a key missing reads as 0) puts every module on
        // the first and the level leaks: refused, as foundry check does.
        if (unit && !found)
            settings.problems.push_back(Status::Failure(
                "setting " + std::string(k.key) + " is missing from " + path +
                    ": the size of a cell must be given, in units above 0",
                path));
        else if (!ProfileReader::IsWholeNumber(text))
            settings.problems.push_back(Status::Failure("setting " + std::string(k.key) + " in " +
                                                            path + " is \"" + Excerpt::Of(text) +
                                                            "\": it must be a whole number",
                                                        path));
        else if (unit && value <= 0)
            settings.problems.push_back(Status::Failure("setting " + std::string(k.key) + " in " + path +
                                                            " is " + text +
                                                            ": the size of a cell must be above 0",
                                                        path));
        // Stored even when a problem was just recorded: a quantum_unit_x of -5 is refused and
        // still lands in the summary.
        s.*std::get<std::int32_t FoundrySummary::*>(k.member) = value;
    }
    // Both warning passes need the complete list of known keys, so they follow the loop.
    for (Status& w : ProfileReader::RepeatedSectionWarnings(file_text, path, known))
        settings.warnings.push_back(std::move(w));
    for (Status& w : ProfileReader::UnknownKeyWarnings(file_text, path, known))
        settings.warnings.push_back(std::move(w));
    s.population = platform::ProfileSectionLines(file_text, POPULATION);
}

const std::vector<std::string>& SummaryLoader::DefaultLines() {
    static const std::vector<std::string> lines = DefaultFileLines(Keys(), FoundrySummary());
    return lines;
}

Status SummaryLoader::WriteDefault(const std::string& source_directory) {
    TextFile file;
    if (Status opened = file.Open(WritePath(source_directory), "wt"); !opened) return opened;
    for (const std::string& line : DefaultLines()) file.WriteLine(line);
    // The outcome of the whole write comes from Finish, so it has to follow the last line.
    return file.Finish();
}
