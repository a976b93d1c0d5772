#pragma once
// The server's whole run: first-run initialisation or a generation run.
#include <string>
#include <vector>

class ServerApp {
public:
    virtual ~ServerApp() = default;

    // Runs the server with the arguments after the program's name and returns
    // the process exit status. executable_path locates Velloran.INI; empty
    // means the running program's own path.
    int Start(const std::vector<std::string>& args, const std::string& executable_path = "");

    // First-run initialisation: default settings file and directories.
    int Initialize();
    // The generation run: layout, template file, client, compile tools.
    int Generate(const std::vector<std::string>& args);
};
