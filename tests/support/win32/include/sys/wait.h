#pragma once
// The wait-status macros the tests apply to what pclose() and system() give
// back. On Windows that is the program's exit code itself; nothing ends by a
// signal there.
#define WIFEXITED(status) 1
#define WEXITSTATUS(status) (status)
#define WIFSIGNALED(status) 0
#define WTERMSIG(status) 0
