#pragma once
// Starting a program and waiting for it. A command line is split into words
// (blanks separate, double quotes group, nothing else is special; no shell is
// involved); the first word is the program, looked up on PATH when it holds no
// separator.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& command_line);

// The words of a configured program value (a client or tool path): a value
// that names an existing file is the program, whole, blanks and all;
// otherwise a value may quote its program ("/opt/Quake 2/q2tool" -bsp) and
// carry arguments after it; otherwise it splits at blanks. A relative program
// is taken in base_directory (ending in a separator; empty: the current
// directory) when it holds a separator or a file of that name is there;
// a bare name that is not there is left to the search of PATH.
std::vector<std::string> ProgramWords(const std::string& value, const std::string& base_directory);
// A command line that SplitCommandLine splits into exactly these words
// (a word cannot hold a double quote).
std::string JoinCommandLine(const std::vector<std::string>& words);

struct ProcessResult {
    bool started = false;
    int exit_status = -1;  // the program's exit status; 128 + signal when killed
    std::string error;     // why it could not be started
};

// Runs command_line in working_directory (empty: the current one) and waits
// for it to end. Its output goes to this program's output.
ProcessResult RunProcess(const std::string& command_line, const std::string& working_directory);

}  // namespace platform
