// Process start on POSIX: posix_spawn with the working directory set in the child.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path: as given when it holds a separator, else found on PATH.
bool ResolveProgram(const std::string& program, std::string& resolved, std::string& error) {
    if (program.find('/') != std::string::npos) {
        if (!IsExecutableFile(program)) {
            error = FileExists(program) ? "not an executable file" : "no such file";
            return false;
        }
        resolved = program;
        return true;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (IsExecutableFile(candidate)) {
            resolved = candidate;
            return true;
        }
        start = end + 1;
    }
    error = "not found on PATH";
    return false;
}
}  // namespace

ProcessResult RunProcess(const std::string& command_line, const std::string& working_directory) {
    ProcessResult result;
    std::vector<std::string> words = SplitCommandLine(command_line);
    if (words.empty()) {
        result.error = "empty command line";
        return result;
    }
    std::string program;
    if (!ResolveProgram(words[0], program, result.error)) return result;
    if (program[0] != '/') {
        // The child changes directory before it starts the program.
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) program = std::string(cwd) + "/" + program;
    }
    if (!working_directory.empty() && !IsDirectory(working_directory)) {
        result.error = "working directory " + working_directory + " does not exist";
        return result;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = std::strerror(rc);
        return result;
    }
    result.started = true;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = std::strerror(errno);
            return result;
        }
    }
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_status = 128 + WTERMSIG(status);
    return result;
}

}  // namespace platform
