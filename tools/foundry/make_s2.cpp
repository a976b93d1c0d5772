// Writes the bundled prefab foundry S2 into a directory: make_s2 maps/S2
#include <string>
#include <vector>

#include "platform/messages.h"
#include "tools/foundry/s2_generator.h"

// Exit status 2 means the command line was refused, 1 that writing the foundry failed, 0 success.
// A directory starting with '-' is refused, so a mistyped option can't become a folder name.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() != 2 || args[1].empty() || args[1][0] == '-') {
        platform::ShowError("usage: make_s2 DIR (the foundry directory, e.g. maps/S2)");
        return 2;
    }
    if (const Status written = S2Generator::WriteFoundry(args[1]); !written) {
        platform::ShowError("error: " + written.Text());
        return 1;
    }
    return 0;
}
