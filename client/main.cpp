// The client program: assembles sample.map from sample.mtf.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "client/client_app.h"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv, argv + argc);
        ClientApp app;
        return app.Run(args);
    } catch (const std::bad_alloc&) {
        std::fputs("error: client: out of memory\n", stderr);
        return 1;
    }
}
