#pragma once
// The play file, NAME.play beside NAME.mtf: what the server knows about a
// layout that the template file does not carry and the gameplay stage of
// the client needs: the seed, the origin cell of the start module (the one
// growth began with) and the map the exit leads to. A text file in the
// form of the settings file:
//     [gameplay]
//     seed=1234
//     start=3 4 0
//     next_map=base02
//     pack=2 4
// (pack: level 2 of a pack of 4; absent for a level on its own.)
// The template file itself stays as it is; a template without a play file
// is assembled without the gameplay stage.
#include <cstdint>
#include <string>

#include "foundation/grid_pos.h"
#include "foundation/status.h"
#include "gameplay/level_plan.h"

class PlayFile {
   public:
    std::uint32_t seed = 0;
    GridPos start;
    std::string next_map;
    PackPosition pack;

    virtual ~PlayFile() = default;

    // The play file beside a template file: its extension replaced by ".play".
    static std::string PathFor(const std::string& template_path);
    // Replaces the file whole.
    Status Write(const std::string& path) const;
    // Reads the file; a missing key or a malformed value is refused.
    Status Read(const std::string& path);
};
