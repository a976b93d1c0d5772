#pragma once
// The server's command-line options, declared once; --help is built from them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ServerOptions {
    std::optional<std::uint32_t> seed;
    std::optional<double> tool_timeout;  // seconds a compile tool may run
    bool help = false;
    bool version = false;

    // Parses the arguments; false with *error naming the argument when one is wrong.
    bool Parse(const std::vector<std::string>& args, std::string* error);
    static std::string HelpText();
};
