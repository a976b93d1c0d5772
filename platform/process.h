#pragma once
// Starting a program and waiting for it. A command line is split into words
// (blanks separate, double quotes group, nothing else is special; no shell is
// involved); the first word is the program, looked up on PATH when it holds no
// separator.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& command_line);

struct ProcessResult {
    bool started = false;
    int exit_status = -1;  // the program's exit status; 128 + signal when killed
    std::string error;     // why it could not be started
};

// Runs command_line in working_directory (empty: the current one) and waits
// for it to end. Its output goes to this program's output.
ProcessResult RunProcess(const std::string& command_line, const std::string& working_directory);

}  // namespace platform
