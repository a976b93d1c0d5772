// A stand-in for the compile tools and the client in tests, the same program
// on every platform. A test copies it under the name it needs and writes its
// orders beside it (see stand_in.h); run, it appends "name args... @ cwd" to
// its log, copies a file if told to, and ends with the exit status it was given.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"

int main(int argc, char** argv) {
    std::string orders_path = platform::ExecutablePath();
    if (orders_path.size() > 4 && orders_path.compare(orders_path.size() - 4, 4, ".exe") == 0)
        orders_path.resize(orders_path.size() - 4);
    orders_path += ".stand-in";
    std::ifstream orders(orders_path);
    if (!orders) return 126;
    std::string name, log, copy_from, copy_to, line;
    int status = 0;
    while (std::getline(orders, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "name") name = value;
        if (key == "log") log = value;
        if (key == "copy_from") copy_from = value;
        if (key == "copy_to") copy_to = value;
        if (key == "exit") status = std::atoi(value.c_str());
    }
    // As a shell script's echo "name $* @ $(pwd)" would.
    std::string entry = name + " ";
    for (int i = 1; i < argc; ++i) entry += (i > 1 ? " " : "") + std::string(argv[i]);
    std::error_code ec;
    entry += " @ " + std::filesystem::current_path(ec).string();
    if (!log.empty()) std::ofstream(log, std::ios::app | std::ios::binary) << entry << "\n";
    if (!copy_from.empty())
        std::filesystem::copy_file(copy_from, copy_to,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    return status;
}
