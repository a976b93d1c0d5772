#pragma once
// The server's command-line options, declared once (name, value, default,
// help text); the parser and --help are built from that one list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/status.h"

struct ServerOptions {
    static constexpr const char* DEFAULT_NAME = "sample";

    std::optional<std::uint32_t> seed;
    std::optional<double> tool_timeout;  // seconds a compile tool may run
    // For this run only, never written back: the grid size (whole numbers as
    // given), the fill share (a decimal as given) and the foundry directory.
    std::optional<std::array<std::string, 3>> size;
    std::optional<std::string> fill;
    std::optional<std::string> foundry;
    // The level's name: NAME.mtf, NAME.log, NAME.svg, NAME.map, NAME.bsp.
    std::string name = DEFAULT_NAME;
    bool leak_check = true;
    bool walk_check = true;  // false: build even when modules cannot be reached on foot
    // A map pack: count levels NAME01, NAME02 ... numbered (and seeded) from
    // first, in a pack of pack_size levels (default: the last one built),
    // each exit leading to the next and the pack's last to its first.
    std::optional<int> count;
    int first = 1;
    std::optional<int> pack_size;
    int jobs = 1;  // a pack's levels built at once
    bool help = false;
    bool version = false;

    // Parses the arguments; fails, naming the argument, when one is wrong.
    Status Parse(const std::vector<std::string>& args);
    static std::string HelpText();
};
