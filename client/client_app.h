#pragma once
// The client program: finds its settings file beside itself, loads the
// settings and the foundry, and assembles sample.map from sample.mtf.
#include <string>
#include <vector>

#include "foundation/config.h"

class ClientApp {
public:
    // The program's own path, whose directory holds Velloran.INI; empty means
    // the running executable.
    std::string executable_path;
    // The level's name: Start reads NAME.mtf and writes NAME.map.
    std::string level_name = "sample";
    // The prefab foundry for this run instead of source_directory; empty:
    // the settings' own.
    std::string foundry_directory;
    // A settings file whose warnings the server running this client has
    // already shown: when it is the client's own, they are not repeated.
    std::string settings_warned;

    virtual ~ClientApp() = default;

    // Runs the program with its command line (args[0] is the program name);
    // returns the exit status: 0 on full success, 1 on a failure (running
    // out of memory included), 2 on a bad argument.
    int Run(const std::vector<std::string>& args);
    // The client start-up: the whole assembly run. True on full success.
    bool Start();

    // The run's settings, loaded once by Start.
    const Config& Configuration() const { return config_; }

private:
    Config config_;
};
