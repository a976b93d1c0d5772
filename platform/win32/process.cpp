// Process start on Win32: CreateProcessA with the working directory, the child
// in a job object that ends it (and what it starts) with this program or on
// the time limit, then a wait for the program's end.
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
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
// looks for a program, in this program's own folder first, then on PATH.
bool ResolveProgram(const std::string& program, std::string& resolved, std::string& error) {
    if (HasSeparator(program)) {
        if (!ProgramFile(program, resolved)) {
            error = IsDirectory(program) ? "not an executable file" : "no such file";
            return false;
        }
        return true;
    }
    const std::string self = ExecutablePath();
    const std::size_t slash = self.find_last_of("\\/");
    const std::string own = slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
    if (!own.empty() && ProgramFile(own + program, resolved)) return true;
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
        if (ProgramFile(dir + program, resolved)) return true;
    }
    error = own.empty() ? "not found on PATH" : "not found in " + own + " nor on PATH";
    return false;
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

// This program's standard handles, for the child to write to (so its output
// goes wherever ours goes: a terminal, a pipe, a file). Only these handles
// are passed on.
class InheritedHandles {
   public:
    InheritedHandles() {
        const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            HANDLE h = GetStdHandle(ids[i]);
            if (h == INVALID_HANDLE_VALUE || h == nullptr ||
                !SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
                h = nullptr;
            std_[i] = h;
            if (h && std::find(list_.begin(), list_.end(), h) == list_.end()) list_.push_back(h);
        }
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
    ~InheritedHandles() {
        if (attributes_) DeleteProcThreadAttributeList(attributes_);
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    // Fills the start-up information; returns whether handles are inherited.
    bool Prepare(STARTUPINFOEXA& info) const {
        if (!attributes_) return false;
        info.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = std_[0];
        info.StartupInfo.hStdOutput = std_[1];
        info.StartupInfo.hStdError = std_[2];
        info.lpAttributeList = attributes_;
        return true;
    }

   private:
    HANDLE std_[3] = {nullptr, nullptr, nullptr};
    std::vector<HANDLE> list_;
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
    ProcessResult result;
    const std::vector<std::string> words = SplitCommandLine(command_line);
    if (words.empty()) {
        result.error = "empty command line";
        return result;
    }
    std::string program;
    if (!ResolveProgram(words[0], program, result.error)) return result;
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
    InheritedHandles handles;
    const bool inherit = handles.Prepare(info);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(
        program.c_str(), line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
        (inherit ? EXTENDED_STARTUPINFO_PRESENT : 0) | CREATE_SUSPENDED, nullptr,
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
    if (job) CloseHandle(job);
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
