#pragma once
// Starting a program and waiting for it. A command line is split into words
// (blanks separate, double quotes group, nothing else is special; no shell is
// involved); the first word is the program, looked up on PATH when it holds no
// separator.
//
// Each program runs with an empty standard input, under a keeper that owns
// whatever it starts (on Windows a job object), so that it and all of that
// end together: when it ends (what it left running in the background, even
// in a session of its own, goes with it), on a time limit, and when this
// program is told to end (SIGTERM, SIGINT, SIGHUP) while it waits. On Linux
// all of it also ends should this one die without a chance to end it (SIGKILL).
// Several threads may each run and wait for a program at once; an ending
// signal then ends every one of them.
#include <functional>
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
// What to change in a program value that could not be started, when its
// quoting is the likely cause: a double quote left open, or a program path
// with a blank not quoted though a file is there ("/opt/Quake 2/q2tool -bsp").
// Empty when the value looks right.
std::string ProgramValueHint(const std::string& value, const std::string& base_directory);
// A command line that SplitCommandLine splits into exactly these words
// (a word cannot hold a double quote).
std::string JoinCommandLine(const std::vector<std::string>& words);

struct ProcessOptions {
    std::string working_directory;  // empty: the current one
    // Ended (its whole group) when it runs longer than this; 0: no limit.
    double timeout_seconds = 0;
    // Called with the seconds so far every interval while the program runs.
    double progress_interval_seconds = 0;
    std::function<void(double seconds)> progress;
    // The last lines of the program's output to keep in ProcessResult::output;
    // 0 keeps none. On Windows the program's output is always captured (it
    // runs without a window of its own) and passed on to this program's
    // output as it comes; elsewhere it reaches this program's output directly
    // and none is kept, unless the calling thread's messages carry a prefix
    // (SetThreadMessagePrefix): then its output is read through pipes and
    // passed on in whole lines, each with that prefix, and kept too.
    std::size_t keep_output_lines = 0;
};

struct OutputLine {
    bool error = false;  // written to standard error
    std::string text;    // without its line end

    friend bool operator==(const OutputLine&, const OutputLine&) = default;
};

struct ProcessResult {
    bool started = false;
    int exit_status = -1;  // the program's exit status; 128 + signal when killed
    std::string error;     // why it could not be started
    bool timed_out = false;  // ended because it ran past the time limit
    // The signal this program received while it waited (the child's group
    // was then ended); 0 when none came.
    int interrupted_by = 0;
    // The last lines it printed, in the order they came (see keep_output_lines).
    std::vector<OutputLine> output;
};

// Runs command_line in working_directory (empty: the current one) and waits
// for it to end. Its output goes to this program's output.
ProcessResult RunProcess(const std::string& command_line, const std::string& working_directory);
ProcessResult RunProcess(const std::string& command_line, const ProcessOptions& options);
// The same with the words as they are, none split or joined (a folder whose
// name holds a double quote stays whole).
ProcessResult RunProcess(const std::vector<std::string>& words, const ProcessOptions& options);

// This process's id, and whether the process with that id still runs.
long ProcessId();
bool ProcessRuns(long pid);

// The name of a signal that RunProcess reports ("SIGTERM"), or its number.
std::string SignalName(int signal);

// Settings of this process that every program wants: a write past a file-size
// limit fails with an error (EFBIG) that the program reports, instead of the
// signal ending it without a word.
void PrepareProcess();

}  // namespace platform
