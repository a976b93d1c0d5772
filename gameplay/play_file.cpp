/*
 * Turns the few facts about a level into a small profile text with one [gameplay] section, and
 * back. Write builds the whole text in memory before it touches the disk; Read looks the keys up
 * by name, so the order of the lines does not matter. Read fills the members as it goes, from seed
 * to pack, so after a refusal the object may hold a mix of new and old values.
 */
#include "gameplay/play_file.h"

#include <cstdlib>
#include <sstream>

#include "foundation/level_name.h"
#include "platform/files.h"
#include "platform/profile.h"

std::string PlayFile::PathFor(const std::string& template_path) {
    std::size_t name = 0;
    // Finds where the file name starts, so that a dot in a directory is not taken for the
    // extension: "maps.v2/base01" becomes "maps.v2/base01.play".
    for (std::size_t i = 0; i < template_path.size(); ++i)
        if (platform::IsSeparator(template_path[i])) name = i + 1;
    const std::size_t dot = template_path.rfind('.');
    // A dot that opens the file name counts as part of it, so ".mtf" gives ".mtf.play".
    const std::string stem =
        dot != std::string::npos && dot > name ? template_path.substr(0, dot) : template_path;
    return stem + ".play";
}

Status PlayFile::Write(const std::string& path) const {
    std::string text =
        "; Written by the server beside the template file: the seed, the start\n"
        "; module's origin cell and the exit's next map, for the client.\n"
        "[gameplay]\n";
    text += "seed=" + std::to_string(seed) + "\n";
    text += "start=" + std::to_string(start.x) + " " + std::to_string(start.y) + " " +
            std::to_string(start.z) + "\n";
    text += "next_map=" + next_map + "\n";
    // A lone level writes no pack line; Read then leaves the default PackPosition.
    if (!pack.Lone()) text += "pack=" + std::to_string(pack.level) + " " + std::to_string(pack.size) + "\n";
    if (const Status written = platform::WriteFileAtomically(path, text); !written)
        return Status::Failure("cannot write the play file", path, written.SystemError());
    return Status::Ok();
}

Status PlayFile::Read(const std::string& path) {
    std::string text;
    if (const Status read = platform::ReadFile(path, text); !read)
        return Status::Failure("cannot read the play file", path, read.SystemError());
    const auto value = [&](const char* key) {
        return platform::ProfileLookup(text, "gameplay", key);
    };
    const auto refuse = [&](const std::string& why) { return Status::Failure(path + ": " + why, path); };
    const auto seed_text = value("seed");
    if (!seed_text) return refuse("no seed in [gameplay]");
    char* end = nullptr;
    const unsigned long long s = std::strtoull(seed_text->c_str(), &end, 10);
    // strtoull accepts a minus sign and wraps the value round, hence the test for '-'. The upper
    // bound makes the cast to 32 bits lossless.
    if (seed_text->empty() || *end != '\0' || (*seed_text)[0] == '-' || s > 0xFFFFFFFFull)
        return refuse("seed \"" + *seed_text + "\" is not a whole number from 0 to 4294967295");
    seed = static_cast<std::uint32_t>(s);
    const auto start_text = value("start");
    if (!start_text) return refuse("no start in [gameplay]");
    std::istringstream cells(*start_text);
    std::string rest;
    // The second extraction has to fail: in "3 4 0 7" it finds the 7, and the line is refused.
    if (!(cells >> start.x >> start.y >> start.z) || (cells >> rest))
        return refuse("start \"" + *start_text + "\" is not three cell indices x y z");
    next_map = value("next_map").value_or("");
    if (!next_map.empty() && !LevelName::IsMapName(next_map))
        return refuse("next_map \"" + next_map + "\" is not a level name (" + LevelName::RULE + ")");
    // Reset first, so that an object read twice does not keep the earlier file's pack.
    pack = PackPosition();
    if (const auto pack_text = value("pack")) {
        std::istringstream numbers(*pack_text);
        PackPosition read;
        if (!(numbers >> read.level >> read.size) || (numbers >> rest) || read.size < 1 ||
            read.level < 1 || read.level > read.size)
            return refuse("pack \"" + *pack_text + "\" is not a level and the pack's size, such as 2 4");
        pack = read;
    }
    return Status::Ok();
}
