// A stand-in for the compile tools and the client in tests, the same program
// on every platform. A test copies it under the name it needs and writes its
// orders beside it (see stand_in.h); run, it appends "name args... @ cwd" to
// its log, copies a file if told to, appends to one (as a compiler writes its
// output), prints the lines it was given, runs for the time it was given and
// ends with the exit status it was given.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
// What the program was started with, as "console_window=0 stdout=pipe": on
// Windows whether it has a console window, and what its output goes to.
std::string Surroundings() {
#ifdef _WIN32
    const DWORD type = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
    const char* out = type == FILE_TYPE_PIPE ? "pipe"
                      : type == FILE_TYPE_CHAR ? "console"
                      : type == FILE_TYPE_DISK ? "file"
                                               : "none";
    return std::string("console_window=") + (GetConsoleWindow() ? "1" : "0") + " stdout=" + out;
#else
    return "console_window=0 stdout=unknown";
#endif
}
}  // namespace

int main(int argc, char** argv) {
    std::string orders_path;
    (void)platform::ExecutablePath(orders_path);
    if (orders_path.size() > 4 && orders_path.compare(orders_path.size() - 4, 4, ".exe") == 0)
        orders_path.resize(orders_path.size() - 4);
    orders_path += ".stand-in";
    std::ifstream orders(orders_path);
    if (!orders) return 126;
    std::string name, log, copy_from, copy_to, append_to, pid_file, say, complain, surroundings_log,
        line;
    int status = 0;
    double sleep_seconds = 0;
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
        if (key == "append_to") append_to = value;
        if (key == "pid_file") pid_file = value;
        if (key == "sleep") sleep_seconds = std::atof(value.c_str());
        if (key == "say") say = value;
        if (key == "complain") complain = value;
        if (key == "surroundings_log") surroundings_log = value;
    }
    if (!surroundings_log.empty())
        std::ofstream(surroundings_log, std::ios::app | std::ios::binary)
            << name << " " << Surroundings() << "\n";
    // What it says reaches its reader before what it complains of, as a
    // program writing to a terminal would show them (a pipe would otherwise
    // hold the first back until the end).
    if (!say.empty()) std::printf("%s\n", say.c_str());
    std::fflush(stdout);
    if (!complain.empty()) std::fprintf(stderr, "%s\n", complain.c_str());
    // As a shell script's echo "name $* @ $(pwd)" would.
    std::string entry = name + " ";
    for (int i = 1; i < argc; ++i) entry += (i > 1 ? " " : "") + std::string(argv[i]);
    if (!pid_file.empty()) std::ofstream(pid_file, std::ios::binary) << platform::ProcessId() << "\n";
    std::error_code ec;
    entry += " @ " + std::filesystem::current_path(ec).string();
    if (!log.empty()) std::ofstream(log, std::ios::app | std::ios::binary) << entry << "\n";
    if (!copy_from.empty())
        std::filesystem::copy_file(copy_from, copy_to,
                                   std::filesystem::copy_options::overwrite_existing, ec);
    if (sleep_seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(sleep_seconds));
    if (!append_to.empty()) std::ofstream(append_to, std::ios::app | std::ios::binary) << entry << "\n";
    return status;
}
