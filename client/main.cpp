// The client program: assembles sample.map from sample.mtf.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "client/client_app.h"
#include "foundation/kept_to_exit.h"
#include "platform/memory.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // A file-size limit makes the map's write fail with a message, not end
    // the client without a word.
    platform::PrepareProcess();
    platform::KeepFreedMemoryForTheRun();
    // One assembly, then the end: what it made is left to the end.
    KeepToExit::Start();
    try {
        const std::vector<std::string> args(argv, argv + argc);
        ClientApp app;
        return app.Run(args);
    } catch (const std::bad_alloc&) {
        std::fputs("error: client: out of memory\n", stderr);
        return 1;
    }
}
