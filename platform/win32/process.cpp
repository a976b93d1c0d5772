// Process start on Win32: CreateProcessA with the working directory, the child
// without a window of its own and its output captured through pipes (passed
// on to this program's output and its last lines kept), in a job object that
// ends it (and what it starts) with this program or on the time limit, then a
// wait for the program's end.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/process.h"

namespace platform {

namespace {

bool HasSeparator(const std::string& program) {
    return program.find_first_of("\\/:") != std::string::npos;
}

// Whether the last path component carries an extension ("qbsp3.exe", not "qbsp3").
bool HasExtension(const std::string& program) {
    const std::size_t dot = program.rfind('.');
    return dot != std::string::npos && program.find_first_of("\\/", dot) == std::string::npos;
}

bool IsProgramFile(const std::string& path) { return FileExists(path) && !IsDirectory(path); }

// The file a program name stands for, trying name.exe for a name without
// extension as a Windows process start does.
bool ProgramFile(const std::string& candidate, std::string& resolved) {
    if (IsProgramFile(candidate)) {
        resolved = candidate;
        return true;
    }
    if (!HasExtension(candidate) && IsProgramFile(candidate + ".exe")) {
        resolved = candidate + ".exe";
        return true;
    }
    return false;
}

// The program's path: as given when it holds a separator; else, as Windows
// looks for a program, in this program's own folder first, then on PATH;
// into resolved. A failure's SystemError() says why none was found.
Status ResolveProgram(const std::string& program, std::string& resolved) {
    if (HasSeparator(program)) {
        if (!ProgramFile(program, resolved))
            return Status::Failure("", program, IsDirectory(program) ? "not an executable file" : "no such file");
        return Status::Ok();
    }
    std::string self;
    (void)ExecutablePath(self);
    const std::size_t slash = self.find_last_of("\\/");
    const std::string own = slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
    if (!own.empty() && ProgramFile(own + program, resolved)) return Status::Ok();
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(';', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        start = end + 1;
        if (dir.empty()) continue;
        if (!IsSeparator(dir.back())) dir += '\\';
        if (ProgramFile(dir + program, resolved)) return Status::Ok();
    }
    return Status::Failure("", program, own.empty() ? "not found on PATH" : "not found in " + own + " nor on PATH");
}

// One word quoted so that the program's own command-line parsing gives it
// back unchanged (backslashes double only before a quote).
std::string QuoteWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

// The child's command line: the program's path, then its arguments, each
// quoted for the child.
std::string ChildCommandLine(const std::string& program, const std::vector<std::string>& words) {
    std::string line = program.find_first_of(" \t") == std::string::npos ? program
                                                                         : "\"" + program + "\"";
    for (std::size_t i = 1; i < words.size(); ++i) line += " " + QuoteWord(words[i]);
    return line;
}

bool UsableHandle(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// The lines a child printed, shared by its two readers and RunProcess; on
// the heap, so that a reader kept alive by a lingering grandchild stays safe.
class Capture {
   public:
    explicit Capture(std::size_t keep) : keep_(keep) {}

    void Add(bool error, const char* bytes, std::size_t n) {
        std::lock_guard<std::mutex> hold(lock_);
        std::string& partial = partial_[error ? 1 : 0];
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] != '\n') {
                partial += bytes[i];
                continue;
            }
            Push(error, partial);
            partial.clear();
        }
    }
    void Finish(bool error) {
        std::lock_guard<std::mutex> hold(lock_);
        std::string& partial = partial_[error ? 1 : 0];
        if (!partial.empty()) Push(error, partial);
        partial.clear();
    }
    std::vector<OutputLine> Lines() {
        std::lock_guard<std::mutex> hold(lock_);
        return {lines_.begin(), lines_.end()};
    }

   private:
    void Push(bool error, std::string text) {
        if (keep_ == 0) return;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines_.push_back({error, std::move(text)});
        if (lines_.size() > keep_) lines_.pop_front();
    }

    std::mutex lock_;
    std::size_t keep_;
    std::deque<OutputLine> lines_;
    std::string partial_[2];
};

// One of the child's output pipes: read to its end, passed on to this
// program's own output as it comes, and its lines kept.
struct Reader {
    std::shared_ptr<Capture> capture;
    HANDLE pipe = nullptr;
    HANDLE pass_to = nullptr;  // this program's output, or null when it has none
    bool error = false;
    // The starting thread's message prefix: with one, the output is passed
    // on in whole lines, each with the prefix.
    std::string prefix;
};

DWORD WINAPI ReadOutput(LPVOID parameter) {
    std::unique_ptr<Reader> reader(static_cast<Reader*>(parameter));
    SetThreadMessagePrefix(reader->prefix);
    char buffer[4096];
    DWORD n = 0;
    std::string partial;
    while (::ReadFile(reader->pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        DWORD written = 0;
        if (reader->pass_to && reader->prefix.empty())
            ::WriteFile(reader->pass_to, buffer, n, &written, nullptr);
        else if (reader->pass_to)
            for (DWORD i = 0; i < n; ++i) {
                if (buffer[i] != '\n') {
                    partial += buffer[i];
                    continue;
                }
                if (!partial.empty() && partial.back() == '\r') partial.pop_back();
                PassOnLine(reader->error, partial);
                partial.clear();
            }
        reader->capture->Add(reader->error, buffer, n);
    }
    if (!partial.empty()) PassOnLine(reader->error, partial);
    reader->capture->Finish(reader->error);
    CloseHandle(reader->pipe);
    return 0;
}

// The child's standard handles: an empty input (the NUL device, so that a
// program that reads its input does not wait for a user), and a pipe for each of
// its output streams, whose ends for the child are the only handles it
// inherits. The child starts without a window of its own.
class ChildHandles {
   public:
    ChildHandles() {
        SECURITY_ATTRIBUTES inherit{};
        inherit.nLength = sizeof inherit;
        inherit.bInheritHandle = TRUE;
        HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
        if (in != INVALID_HANDLE_VALUE) input_ = in;
        for (int i = 0; i < 2; ++i) {
            if (!CreatePipe(&read_[i], &write_[i], &inherit, 0)) {
                read_[i] = write_[i] = nullptr;
                continue;
            }
            SetHandleInformation(read_[i], HANDLE_FLAG_INHERIT, 0);
        }
        for (HANDLE h : {input_, write_[0], write_[1]})
            if (h && std::find(list_.begin(), list_.end(), h) == list_.end()) list_.push_back(h);
        if (list_.empty()) return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (size == 0 || !InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return;
        if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       list_.data(), list_.size() * sizeof(HANDLE), nullptr,
                                       nullptr)) {
            DeleteProcThreadAttributeList(attributes);
            return;
        }
        attributes_ = attributes;
    }
    ~ChildHandles() {
        if (attributes_) DeleteProcThreadAttributeList(attributes_);
        CloseChildEnds();
        for (HANDLE h : read_)
            if (h) CloseHandle(h);
    }
    ChildHandles(const ChildHandles&) = delete;
    ChildHandles& operator=(const ChildHandles&) = delete;

    // Fills the start-up information; returns whether handles are inherited.
    bool Prepare(STARTUPINFOEXA& info) const {
        if (!attributes_) return false;
        info.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = input_;
        info.StartupInfo.hStdOutput = write_[0];
        info.StartupInfo.hStdError = write_[1];
        info.lpAttributeList = attributes_;
        return true;
    }

    // Once the child runs: this program's copies of the child's ends go, so
    // that the pipes end with the child; a reader thread per pipe starts.
    void StartReaders(const std::shared_ptr<Capture>& capture) {
        CloseChildEnds();
        const DWORD ours[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 2; ++i) {
            if (!read_[i]) continue;
            HANDLE pass_to = GetStdHandle(ours[i]);
            auto* reader = new Reader{capture, read_[i], UsableHandle(pass_to) ? pass_to : nullptr,
                                      i == 1, ThreadMessagePrefix()};
            HANDLE thread = CreateThread(nullptr, 0, ReadOutput, reader, 0, nullptr);
            if (!thread) {
                delete reader;  // the pipe stays ours and is closed with this object
                continue;
            }
            read_[i] = nullptr;  // the reader closes it
            threads_.push_back(thread);
        }
    }

    // Waits for the readers to reach the ends of the pipes; a reader still
    // held by a process that outlives the child is left to finish alone.
    void WaitForReaders() {
        if (!threads_.empty())
            WaitForMultipleObjects(static_cast<DWORD>(threads_.size()), threads_.data(), TRUE,
                                   READER_WAIT_MS);
        for (HANDLE t : threads_) CloseHandle(t);
        threads_.clear();
    }

   private:
    static constexpr DWORD READER_WAIT_MS = 10000;

    void CloseChildEnds() {
        for (HANDLE* h : {&input_, &write_[0], &write_[1]})
            if (*h) {
                CloseHandle(*h);
                *h = nullptr;
            }
    }

    HANDLE input_ = nullptr;
    HANDLE read_[2] = {nullptr, nullptr};
    HANDLE write_[2] = {nullptr, nullptr};
    std::vector<HANDLE> list_;
    std::vector<HANDLE> threads_;
    std::vector<char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes_ = nullptr;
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

ProcessResult RunProcess(const std::vector<std::string>& words, const ProcessOptions& options) {
    ProcessResult result;
    if (words.empty()) {
        result.error = "empty command line";
        return result;
    }
    std::string program;
    if (const Status found = ResolveProgram(words[0], program); !found) {
        result.error = found.SystemError();
        return result;
    }
    // A relative program is found from our directory, not the child's.
    program = win32::FullPath(program);
    const std::string& working_directory = options.working_directory;
    if (!working_directory.empty() && !IsDirectory(working_directory)) {
        result.error = "working directory " + working_directory + " does not exist";
        return result;
    }

    // The job ends every process in it when its last handle closes: when this
    // program ends, however it ends.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    std::string line = ChildCommandLine(program, words);
    STARTUPINFOEXA info{};
    info.StartupInfo.cb = sizeof info;
    ChildHandles handles;
    const bool inherit = handles.Prepare(info);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(
        program.c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
        (inherit ? EXTENDED_STARTUPINFO_PRESENT : 0) | CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
        working_directory.empty() ? nullptr : working_directory.c_str(), &info.StartupInfo,
        &process);
    if (!started) {
        // Some system texts hold the program as "%1" ("Bad EXE format for %1").
        result.error = win32::ErrorText(GetLastError());
        const std::size_t placeholder = result.error.find("%1");
        if (placeholder != std::string::npos) result.error.replace(placeholder, 2, program);
        if (job) CloseHandle(job);
        return result;
    }
    if (job) AssignProcessToJobObject(job, process.hProcess);
    const auto capture = std::make_shared<Capture>(options.keep_output_lines);
    handles.StartReaders(capture);
    ResumeThread(process.hThread);
    result.started = true;
    CloseHandle(process.hThread);

    const auto begin = std::chrono::steady_clock::now();
    auto elapsed = [&begin] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };
    double next_progress = options.progress_interval_seconds;
    for (;;) {
        const DWORD waited = WaitForSingleObject(process.hProcess, 50);
        if (waited == WAIT_OBJECT_0) break;
        if (waited != WAIT_TIMEOUT) {
            result.error = win32::ErrorText(GetLastError());
            CloseHandle(process.hProcess);
            if (job) CloseHandle(job);
            return result;
        }
        const double now = elapsed();
        if (options.timeout_seconds > 0 && now >= options.timeout_seconds) {
            result.timed_out = true;
            if (!job || !TerminateJobObject(job, 1)) TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
        if (options.progress && options.progress_interval_seconds > 0 && now >= next_progress) {
            options.progress(now);
            next_progress += options.progress_interval_seconds;
        }
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code))
        result.exit_status = static_cast<int>(code);
    else
        result.error = win32::ErrorText(GetLastError());
    CloseHandle(process.hProcess);
    // Closing the job ends what the child left running, so that the pipes end.
    if (job) CloseHandle(job);
    handles.WaitForReaders();
    result.output = capture->Lines();
    return result;
}

std::string SignalName(int signal) { return "signal " + std::to_string(signal); }

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool ProcessRuns(long pid) {
    if (pid <= 0 || static_cast<unsigned long long>(pid) > 0xFFFFFFFFull) return false;
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                           static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return runs;
}

void PrepareProcess() {}

}  // namespace platform
