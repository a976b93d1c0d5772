#include "server/server_options.h"

#include <charconv>

namespace {
struct OptionSpec {
    const char* name;
    const char* value;
    const char* help;
};

const OptionSpec OPTIONS[] = {
    {"--seed", "N", "grow the layout from seed N (0 to 4294967295) instead of the clock"},
    {"--tool-timeout", "SECONDS",
     "end a compile tool that runs longer than SECONDS, and fail the build (default: no limit)"},
    {"--help", nullptr, "show this help and exit"},
    {"--version", nullptr, "show the version and exit"},
    {"-INIT", nullptr, "write a fresh default Velloran.INI and the directories it names, then exit"},
};
}  // namespace

bool ServerOptions::Parse(const std::vector<std::string>& args, std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version") {
            version = true;
        } else if (a == "--seed" || a.rfind("--seed=", 0) == 0) {
            std::string value;
            if (a == "--seed") {
                if (i + 1 >= args.size()) {
                    *error = "--seed needs a number";
                    return false;
                }
                value = args[++i];
            } else {
                value = a.substr(7);
            }
            std::uint32_t n = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
                *error = "--seed: \"" + value + "\" is not a number from 0 to 4294967295";
                return false;
            }
            seed = n;
        } else if (a == "--tool-timeout" || a.rfind("--tool-timeout=", 0) == 0) {
            std::string value;
            if (a == "--tool-timeout") {
                if (i + 1 >= args.size()) {
                    *error = "--tool-timeout needs a number of seconds";
                    return false;
                }
                value = args[++i];
            } else {
                value = a.substr(15);
            }
            double seconds = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (ec != std::errc() || end != value.data() + value.size() || value.empty() ||
                !(seconds > 0) || seconds > 1e9) {
                *error = "--tool-timeout: \"" + value + "\" is not a number of seconds above 0";
                return false;
            }
            tool_timeout = seconds;
        } else {
            *error = "unknown argument \"" + a + "\" (see --help)";
            return false;
        }
    }
    return true;
}

namespace {
// One option of the help: its name, then its text from column HELP_COLUMN on,
// wrapped at word ends so that no line is longer than HELP_WIDTH.
constexpr std::size_t HELP_COLUMN = 16;
constexpr std::size_t HELP_WIDTH = 80;
std::string HelpEntry(std::string head, const std::string& text) {
    if (head.size() + 1 > HELP_COLUMN)
        head += "\n" + std::string(HELP_COLUMN, ' ');
    else
        head.resize(HELP_COLUMN, ' ');
    std::string out = head;
    std::size_t column = HELP_COLUMN;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (column > HELP_COLUMN && column + 1 + word.size() > HELP_WIDTH) {
            out += "\n" + std::string(HELP_COLUMN, ' ');
            column = HELP_COLUMN;
        } else if (column > HELP_COLUMN) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        at = end + 1;
    }
    return out + "\n";
}
}  // namespace

std::string ServerOptions::HelpText() {
    std::string text =
        "usage: server [options]\n"
        "Grows a random layout from the prefab foundry named in Velloran.INI beside this\n"
        "program, writes sample.mtf, sample.log and sample.svg, runs the client to make\n"
        "sample.map, then the compile tools.\n\noptions:\n";
    for (const OptionSpec& o : OPTIONS)
        text += HelpEntry(std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : ""),
                          o.help);
    return text;
}
