#pragma once
// Stand-in programs for tests: a copy of the stand-in tool under the name a
// test needs (with the platform's program extension), and its orders beside it.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"

struct StandIn {
    std::string name;       // written first in each log line
    std::string log;        // file the program appends "name args... @ cwd" to
    int exit_status = 0;
    std::string copy_from;  // a file copied to copy_to, if given
    std::string copy_to;
};

// More of what a stand-in does, for tests of compile steps.
struct StandInRun {
    std::string append_to;     // a file a line is appended to (made if absent), as a compiler writes
    double sleep_seconds = 0;  // how long it runs before it ends
    std::string pid_file;      // a file its process id is written to when it starts
    std::string say;           // a line it prints on standard output
    std::string complain;      // a line it prints on standard error
    // A file it appends "name console_window=0|1 stdout=pipe|console|file|none" to
    // (Windows: whether it has a console window, where its output goes).
    std::string surroundings_log;
};

// Writes the stand-in at path_without_extension (+ ".exe" on Windows) and
// returns the program's path; empty if the tool cannot be copied.
inline std::string WriteStandIn(const std::string& path_without_extension, const StandIn& s,
                                const StandInRun& run = {}) {
    const std::string program = platform::ProgramName(path_without_extension);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(program).parent_path(), ec);
    if (!std::filesystem::copy_file(VELLORAN_STAND_IN, program,
                                    std::filesystem::copy_options::overwrite_existing, ec))
        return std::string();
    std::ofstream(path_without_extension + ".stand-in", std::ios::binary)
        << "name=" << s.name << "\nlog=" << s.log << "\nexit=" << s.exit_status
        << "\ncopy_from=" << s.copy_from << "\ncopy_to=" << s.copy_to
        << "\nappend_to=" << run.append_to << "\nsleep=" << run.sleep_seconds
        << "\npid_file=" << run.pid_file << "\nsay=" << run.say << "\ncomplain=" << run.complain
        << "\nsurroundings_log=" << run.surroundings_log << "\n";
    return program;
}
