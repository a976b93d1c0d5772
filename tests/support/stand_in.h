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

// Writes the stand-in at path_without_extension (+ ".exe" on Windows) and
// returns the program's path; empty if the tool cannot be copied.
inline std::string WriteStandIn(const std::string& path_without_extension, const StandIn& s) {
    const std::string program = platform::ProgramName(path_without_extension);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(program).parent_path(), ec);
    if (!std::filesystem::copy_file(VELLORAN_STAND_IN, program,
                                    std::filesystem::copy_options::overwrite_existing, ec))
        return std::string();
    std::ofstream(path_without_extension + ".stand-in", std::ios::binary)
        << "name=" << s.name << "\nlog=" << s.log << "\nexit=" << s.exit_status
        << "\ncopy_from=" << s.copy_from << "\ncopy_to=" << s.copy_to << "\n";
    return program;
}
