// Process start on POSIX: fork and exec, the child in a process group of its
// own with the working directory set; the parent waits, watching the clock
// (progress, time limit) and the signals that end it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/posix/replaced_files.h"
#include "platform/process.h"

extern char** environ;

namespace platform {

namespace {
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path, into resolved: as given when it holds a separator,
// else found on PATH. A failure's SystemError() says why none was found.
Status ResolveProgram(const std::string& program, std::string& resolved) {
    if (program.find('/') != std::string::npos) {
        if (!IsExecutableFile(program))
            return Status::Failure("", program, FileExists(program) ? "not an executable file" : "no such file");
        resolved = program;
        return Status::Ok();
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
            return Status::Ok();
        }
        start = end + 1;
    }
    return Status::Failure("", program, "not found on PATH");
}

// The groups of the running children (several when threads each wait for
// one), for the signal handler, and the signal that came while they ran.
constexpr int MAX_CHILDREN = 64;
std::atomic<int> child_groups[MAX_CHILDREN];
volatile sig_atomic_t pending_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the groups");

// What SIGXFSZ did before PrepareProcess, for the programs this one starts.
void (*file_size_signal_was)(int) = SIG_DFL;

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// While children run, an ending signal ends every child's group; the waiting
// loops then report it. Without a child the signal does what it would have.
void OnEndingSignal(int signal) {
    bool any = false;
    for (std::atomic<int>& group : child_groups) {
        const int g = group.load();
        if (g <= 0) continue;
        any = true;
        ::kill(-static_cast<pid_t>(g), SIGTERM);
    }
    if (any) {
        pending_signal = signal;
        return;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Installs OnEndingSignal while any wait runs, and puts back what was there
// when the last one ends (a signal that was ignored, as under nohup, stays
// ignored). The first wait of a quiet spell forgets an old pending signal.
class EndingSignals {
public:
    EndingSignals() {
        std::lock_guard<std::mutex> hold(Mutex());
        if (Waits()++ > 0) return;
        pending_signal = 0;
        for (int i = 0; i < 3; ++i) {
            struct sigaction ours {};
            ours.sa_handler = OnEndingSignal;
            sigemptyset(&ours.sa_mask);
            Installed()[i] = ::sigaction(ENDING_SIGNALS[i], nullptr, &Old()[i]) == 0 &&
                             Old()[i].sa_handler != SIG_IGN &&
                             ::sigaction(ENDING_SIGNALS[i], &ours, nullptr) == 0;
        }
    }
    ~EndingSignals() {
        std::lock_guard<std::mutex> hold(Mutex());
        if (--Waits() > 0) return;
        for (int i = 0; i < 3; ++i)
            if (Installed()[i]) ::sigaction(ENDING_SIGNALS[i], &Old()[i], nullptr);
    }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static int& Waits() {
        static int n = 0;
        return n;
    }
    static struct sigaction* Old() {
        static struct sigaction old[3];
        return old;
    }
    static bool* Installed() {
        static bool installed[3] = {false, false, false};
        return installed;
    }
};

// A slot of child_groups for one running child, free again when it ends.
class ChildSlot {
public:
    explicit ChildSlot(pid_t group) {
        for (std::atomic<int>& g : child_groups) {
            int free = 0;
            if (g.compare_exchange_strong(free, static_cast<int>(group))) {
                slot_ = &g;
                return;
            }
        }
    }
    ~ChildSlot() {
        if (slot_) slot_->store(0);
    }
    ChildSlot(const ChildSlot&) = delete;
    ChildSlot& operator=(const ChildSlot&) = delete;

private:
    std::atomic<int>* slot_ = nullptr;
};

void Sleep(long nanoseconds) {
    struct timespec t {};
    t.tv_nsec = nanoseconds;
    ::nanosleep(&t, nullptr);
}

// A handle that becomes readable the moment a child process ends (Linux's
// process file descriptor), so that a wait wakes then instead of at its next
// look; -1 where the system has none, and the waits sleep their steps.
class EndHandle {
public:
    explicit EndHandle(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd_ >= 0) ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
#else
        (void)pid;
#endif
    }
    ~EndHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    EndHandle(const EndHandle&) = delete;
    EndHandle& operator=(const EndHandle&) = delete;

    int Fd() const { return fd_; }
    // Waits up to nanoseconds for the end (a signal cuts it short).
    void Wait(long nanoseconds) const {
        if (fd_ < 0) {
            Sleep(nanoseconds);
            return;
        }
        struct pollfd end {fd_, POLLIN, 0};
        ::poll(&end, 1, static_cast<int>((nanoseconds + 999999) / 1000000));
    }

private:
    int fd_ = -1;
};

// How long an ended group has to go before it is killed.
constexpr double GRACE_SECONDS = 2.0;
// How much longer the keeper is given to end the program's tree before it is
// killed itself.
constexpr double KEEPER_GRACE_SECONDS = GRACE_SECONDS + 3.0;

// The keeper: a process between this program and the one it starts, which
// owns everything the program starts. It is a child subreaper, so that what
// the program leaves running, even in a session of its own (setsid), comes to
// it; once the program ends, and when it is told to end, it ends all of that.
// It dies with this program (the parent-death signal), ending the program's
// tree first. From fork to exit only async-signal-safe calls are made.
namespace keeper {

volatile sig_atomic_t asked = 0;
void OnSignal(int signal) { asked = signal; }

double Now() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Kills each child of this process (and the group it leads, if any); false
// when the children cannot be listed.
bool KillChildren() {
#ifdef __linux__
    char path[64] = "/proc/self/task/";
    std::size_t at = std::strlen(path);
    char digits[24];
    int n = 0;
    for (long v = static_cast<long>(::getpid()); v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    while (n > 0) path[at++] = digits[--n];
    std::memcpy(path + at, "/children", 10);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got < 0) return false;
    long pid = 0;
    for (ssize_t i = 0; i <= got; ++i) {
        const char c = i < got ? buffer[i] : ' ';
        if (c >= '0' && c <= '9') {
            pid = pid * 10 + (c - '0');
            continue;
        }
        if (pid > 0) {
            ::kill(static_cast<pid_t>(-pid), SIGKILL);
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        pid = 0;
    }
    return true;
#else
    return false;
#endif
}

// Ends what the program left: its group, then every process that came to the
// keeper, until none is left.
void EndTheRest(pid_t program) {
    ::kill(-program, SIGKILL);
    for (;;) {
        pid_t r;
        int status;
        while ((r = ::waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (r < 0 && errno == ECHILD) return;
        if (!KillChildren()) return;  // (left to the system, which adopts them)
        Sleep(1000000);
    }
}

[[noreturn]] void ExitAs(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        ::signal(signal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Runs in the keeper: starts the program (which reports through report why
// it could not start), waits for it, passing on an ending signal, and ends
// everything it left. Exits as the program did.
[[noreturn]] void Run(pid_t parent, const char* program, char* const argv[], const char* directory,
                      int report) {
    struct sigaction was[3];
    for (int i = 0; i < 3; ++i) {
        ::sigaction(ENDING_SIGNALS[i], nullptr, &was[i]);
        if (was[i].sa_handler == SIG_IGN) continue;  // (ignored, as under nohup: it stays so)
        struct sigaction ours {};
        ours.sa_handler = OnSignal;
        sigemptyset(&ours.sa_mask);
        ::sigaction(ENDING_SIGNALS[i], &ours, nullptr);
    }
#ifdef __linux__
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    const pid_t keeper = ::getpid();
    // The program's process shares the keeper's memory until its exec (a
    // copy of the keeper's memory, a copy of this program's, would cost as
    // much again as the keeper's own start); the keeper waits until then.
    // It only makes system calls and writes nothing the keeper reads.
    const pid_t child = ::vfork();
    if (child < 0) {
        const int error = errno;
        ssize_t ignored = ::write(report, &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    if (child == 0) {
        for (int i = 0; i < 3; ++i) ::sigaction(ENDING_SIGNALS[i], &was[i], nullptr);
        ::setpgid(0, 0);
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != keeper) ::_exit(127);
#endif
        // An empty input: a program that reads it gets its end at once.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null > 0) {
            ::dup2(null, 0);
            ::close(null);
        }
        int error = 0;
        if (directory && ::chdir(directory) != 0) {
            error = errno;
        } else {
            ::execve(program, argv, environ);
            error = errno;
        }
        ssize_t ignored = ::write(report, &error, sizeof error);
        (void)ignored;
        ::_exit(127);
    }
    ::setpgid(child, child);
    ::close(report);
    // The program has started: the replaced files this keeper's fork copied
    // are freed now, while the program runs (replaced_files.h).
    replaced_files::ReleaseCopies();
    const EndHandle child_end(child);
    int status = 0;
    bool passed_on = false;
    double kill_at = 0;
    long pause = 1000000;
    for (;;) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) break;
        if (r < 0 && errno != EINTR) {
            status = 127 << 8;
            break;
        }
        if (::getppid() != parent) {
            ::kill(-child, SIGKILL);  // this program died: no grace
        } else if (asked && !passed_on) {
            passed_on = true;
            kill_at = Now() + GRACE_SECONDS;
            ::kill(-child, SIGTERM);
        } else if (passed_on && Now() >= kill_at) {
            ::kill(-child, SIGKILL);
        }
        child_end.Wait(pause);
        if (pause < 50000000) pause *= 2;
    }
    EndTheRest(child);
    ExitAs(status);
}

}  // namespace keeper
// How long the output pipes are read after the program ended, for what it
// left running and still writing.
constexpr double DRAIN_SECONDS = 1.0;

// The program's output read through pipes, when the calling thread's
// messages carry a prefix: passed on in whole lines, each with the prefix,
// so that programs running beside each other never mix within a line, and
// the last lines kept.
class OutputPipes {
public:
    explicit OutputPipes(std::size_t keep) : keep_(keep) {}
    ~OutputPipes() {
        for (int i = 0; i < 2; ++i) {
            if (read_[i] >= 0) ::close(read_[i]);
            if (write_[i] >= 0) ::close(write_[i]);
        }
    }
    OutputPipes(const OutputPipes&) = delete;
    OutputPipes& operator=(const OutputPipes&) = delete;

    // A failure holds what the system said.
    Status Open() {
        for (int i = 0; i < 2; ++i) {
            int ends[2];
            if (::pipe(ends) != 0) return Status::Failure("", {}, LastErrorText());
            read_[i] = ends[0];
            write_[i] = ends[1];
            ::fcntl(read_[i], F_SETFD, FD_CLOEXEC);
            ::fcntl(write_[i], F_SETFD, FD_CLOEXEC);
        }
        return Status::Ok();
    }
    // In the child (async-signal-safe): its standard output and error are the pipes.
    void Attach() const {
        ::dup2(write_[0], 1);
        ::dup2(write_[1], 2);
    }
    // In the parent once the child runs: its ends go, so the pipes end with it.
    void Started() {
        for (int i = 0; i < 2; ++i) {
            ::close(write_[i]);
            write_[i] = -1;
            ::fcntl(read_[i], F_SETFL, ::fcntl(read_[i], F_GETFL) | O_NONBLOCK);
        }
    }
    // Waits up to milliseconds for output (or for end, when not -1, to
    // become readable) and passes on what came; false once both pipes have
    // ended.
    bool Read(int milliseconds, int end = -1) {
        struct pollfd fds[3];
        nfds_t n = 0;
        for (int i = 0; i < 2; ++i)
            if (read_[i] >= 0) fds[n++] = {read_[i], POLLIN, 0};
        const nfds_t pipes_open = n;
        if (end >= 0) fds[n++] = {end, POLLIN, 0};
        if (n == 0) return false;
        if (::poll(fds, n, milliseconds) <= 0) return pipes_open > 0;
        for (int i = 0; i < 2; ++i) {
            if (read_[i] < 0) continue;
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(read_[i], buffer, sizeof buffer);
                if (got > 0) {
                    Add(i, buffer, static_cast<std::size_t>(got));
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
                ::close(read_[i]);  // ended, or failed
                read_[i] = -1;
                break;
            }
        }
        return read_[0] >= 0 || read_[1] >= 0;
    }
    // Passes on the lines that lack their line end.
    void Finish() {
        for (int i = 0; i < 2; ++i)
            if (!partial_[i].empty()) Line(i, std::move(partial_[i]));
    }
    std::vector<OutputLine> Lines() const { return {lines_.begin(), lines_.end()}; }

private:
    void Add(int stream, const char* bytes, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] != '\n') {
                partial_[stream] += bytes[i];
                continue;
            }
            Line(stream, std::move(partial_[stream]));
            partial_[stream].clear();
        }
    }
    void Line(int stream, std::string text) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        PassOnLine(stream == 1, text);
        if (keep_ == 0) return;
        lines_.push_back({stream == 1, std::move(text)});
        if (lines_.size() > keep_) lines_.pop_front();
    }

    int read_[2] = {-1, -1};
    int write_[2] = {-1, -1};
    std::string partial_[2];
    std::size_t keep_;
    std::deque<OutputLine> lines_;
};
}  // namespace

ProcessResult RunProcess(const std::string& command_line, const std::string& working_directory) {
    ProcessOptions options;
    options.working_directory = working_directory;
    return RunProcess(command_line, options);
}

ProcessResult RunProcess(const std::string& command_line, const ProcessOptions& options) {
    return RunProcess(SplitCommandLine(command_line), options);
}

ProcessResult RunProcess(const std::vector<std::string>& given, const ProcessOptions& options) {
    ProcessResult result;
    std::vector<std::string> words = given;
    if (words.empty()) {
        result.error = "empty command line";
        return result;
    }
    std::string program;
    if (const Status found = ResolveProgram(words[0], program); !found) {
        result.error = found.SystemError();
        return result;
    }
    if (program[0] != '/') {
        // The child changes directory before it starts the program.
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) program = std::string(cwd) + "/" + program;
    }
    const std::string& directory = options.working_directory;
    if (!directory.empty() && !IsDirectory(directory)) {
        result.error = "working directory " + directory + " does not exist";
        return result;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The child tells through this pipe why it could not start the program;
    // a successful exec closes it without a word.
    int report[2];
    if (::pipe(report) != 0) {
        result.error = LastErrorText();
        return result;
    }
    ::fcntl(report[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(report[1], F_SETFD, FD_CLOEXEC);
    const bool capture = !ThreadMessagePrefix().empty();
    OutputPipes pipes(options.keep_output_lines);
    if (const Status opened = capture ? pipes.Open() : Status::Ok(); !opened) {
        result.error = opened.SystemError();
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }

    EndingSignals signals;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.error = LastErrorText();
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on. The keeper, in a group
        // of its own, starts the program. The ending signals' handlers go
        // with the exec; signals this program ignores (SIGHUP under nohup)
        // stay ignored.
        ::setpgid(0, 0);
        // The programs started get the file-size signal as this one got it.
        if (file_size_signal_was != SIG_IGN) ::signal(SIGXFSZ, file_size_signal_was);
        if (capture) pipes.Attach();
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
#endif
        keeper::Run(parent, program.c_str(), argv.data(), directory.empty() ? nullptr : directory.c_str(),
                    report[1]);
    }
    ::setpgid(pid, pid);  // also here, so the group exists before any kill
    ChildSlot slot(pid);
    // The keeper holds copies of the replaced files kept, and frees them
    // once it has started the program.
    replaced_files::Release();
    ::close(report[1]);
    if (capture) pipes.Started();
    int child_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    const EndHandle keeper_end(pid);
    const auto begin = std::chrono::steady_clock::now();
    auto elapsed = [&begin] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    double next_progress = options.progress_interval_seconds;
    bool ending = false;
    double kill_at = 0;
    long pause = 1000000;  // 1 ms, growing to 50 ms
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) {
            result.error = LastErrorText();
            return result;
        }
        const double now = elapsed();
        if (!ending && pending_signal != 0) {
            ending = true;
            kill_at = now + KEEPER_GRACE_SECONDS;
        }
        if (!ending && options.timeout_seconds > 0 && now >= options.timeout_seconds) {
            result.timed_out = true;
            ending = true;
            kill_at = now + KEEPER_GRACE_SECONDS;
            ::kill(-pid, SIGTERM);
        }
        if (ending && now >= kill_at) ::kill(-pid, SIGKILL);
        if (!ending && options.progress && options.progress_interval_seconds > 0 &&
            now >= next_progress) {
            options.progress(now);
            next_progress += options.progress_interval_seconds;
        }
        if (capture)
            pipes.Read(static_cast<int>(pause / 1000000), keeper_end.Fd());
        else
            keeper_end.Wait(pause);
        if (pause < 50000000) pause *= 2;
    }
    // Whatever the program started goes with it when it was ended.
    if (ending) ::kill(-pid, SIGKILL);
    if (capture) {
        const double drain_until = elapsed() + DRAIN_SECONDS;
        while (pipes.Read(10) && elapsed() < drain_until) {
        }
        pipes.Finish();
        result.output = pipes.Lines();
    }
    result.interrupted_by = pending_signal;
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        result.error = std::strerror(child_error);
        return result;
    }
    result.started = true;
    if (WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_status = 128 + WTERMSIG(status);
    return result;
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        case SIGKILL: return "SIGKILL";
        default: return "signal " + std::to_string(signal);
    }
}

long ProcessId() { return static_cast<long>(::getpid()); }

bool ProcessRuns(long pid) {
    if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return false;
    // EPERM: it runs, as another user's.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // A process that has ended but was not yet reaped is gone too.
    std::string stat;
    if (!ReadFile("/proc/" + std::to_string(pid) + "/stat", stat)) return true;
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ||
           (stat[close + 2] != 'Z' && stat[close + 2] != 'X');
}

void PrepareProcess() {
    void (*was)(int) = ::signal(SIGXFSZ, SIG_IGN);
    if (was != SIG_ERR && was != SIG_IGN) file_size_signal_was = SIG_DFL;
    if (was == SIG_IGN) file_size_signal_was = SIG_IGN;
}

}  // namespace platform
