// The client program: assembles sample.map from sample.mtf.
#include <string>
#include <vector>

#include "client/client_app.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    ClientApp app;
    return app.Run(args);
}
