#pragma once
// The one rule for a level's name, held by every program: the server's
// --name, the client's --name, the play file's next_map and the [gameplay]
// next_map. A level name names the level's files (NAME.mtf, NAME.map,
// NAME.bsp) and stands in the exit's "map" key, where the game reads a dot
// as the start of a cinematic's extension, so it has none.
#include <cstddef>
#include <string>

class LevelName {
public:
    // The game's map names hold at most this many characters.
    static constexpr std::size_t MAX_LENGTH = 63;
    // The rule in words, for messages.
    static constexpr const char* RULE =
        "letters, digits, '_' and '-', not starting with '-', at most 63 characters";

    // A level name: a plain file name in the maps directory.
    static bool IsValid(const std::string& name);
    // A map an exit may lead to: level names joined by '/' (a map in a folder
    // of the maps directory), at most MAX_LENGTH in all.
    static bool IsMapName(const std::string& name);
};
