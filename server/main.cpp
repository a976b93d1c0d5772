#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/process.h"
#include "server/server_app.h"

int main(int argc, char** argv) {
    platform::PrepareProcess();
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        return ServerApp().Start(args);
    } catch (const std::exception& e) {
        // Never an abort: whatever escapes the run ends it with a word.
        std::fprintf(stderr, "server: %s\n",
                     dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what());
        return 1;
    }
}
