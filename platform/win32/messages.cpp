// The programs' messages on Windows. They are printed as on every platform
// (information on standard output, warnings and errors on standard error).
// Where nobody can read that output once the program has ended (no standard
// handles, or a console window that belongs to this program alone and closes
// with it, as after a double-click), the texts are also kept and shown in one
// modal message box with an OK button when the program ends: the box never
// holds a run half-way, and a run shows one box, not one per progress line.
#include "platform/win32/windows_api.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/message_context.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace platform {
namespace detail {
namespace {
// Frees a thread's messages at its end.
void NTAPI FreeThreadMessages(void* messages) { delete static_cast<ThreadMessages*>(messages); }
}  // namespace

// Kept in the system's fiber storage, which calls back at a thread's end,
// and not as a thread_local object: under MinGW such an object's destructor
// runs at a thread's end after the threads library has let go of its
// storage, and frees a bad pointer.
ThreadMessages& ThisThread() {
    static const DWORD slot = FlsAlloc(FreeThreadMessages);
    if (slot == FLS_OUT_OF_INDEXES) {
        // No slot left for us: each thread keeps its own, never freed.
        thread_local ThreadMessages* kept = nullptr;
        if (!kept) kept = new ThreadMessages;
        return *kept;
    }
    auto* messages = static_cast<ThreadMessages*>(FlsGetValue(slot));
    if (!messages) {
        messages = new ThreadMessages;
        FlsSetValue(slot, messages);
    }
    return *messages;
}
}  // namespace detail

namespace {

bool UsableHandle(DWORD id) {
    HANDLE h = GetStdHandle(id);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool CanPrint() { return UsableHandle(STD_OUTPUT_HANDLE) || UsableHandle(STD_ERROR_HANDLE); }

// Whether printed text would be lost to the user once the program has ended.
bool NobodyReadsOutput() {
    if (!CanPrint()) return true;
    if (GetConsoleWindow() == nullptr) return false;  // redirected, or a console without window
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (GetFileType(err) != FILE_TYPE_CHAR) return false;  // output captured elsewhere
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;  // the console closes with us
}

struct PendingBox {
    std::vector<std::string> lines;
    MessageKind worst = MessageKind::Info;
    std::string outcome;      // the first line, when the run set one
    std::string first_error;  // the first error shown, for a run without an outcome
    bool collecting = false;  // a test collects the box: it is never shown
    bool registered = false;  // the box is shown at exit
};

// Never destroyed: the box is shown by an exit handler, after other statics may be gone.
PendingBox& Pending() {
    static PendingBox* pending = new PendingBox;
    return *pending;
}

// At most this many lines of the run stand in the box: the first and the
// last ones, where the start of the run and its failure are.
constexpr std::size_t BOX_HEAD_LINES = 20;
constexpr std::size_t BOX_TAIL_LINES = 40;

// The box's text: what the run did, then what it said.
std::string BoxText(const PendingBox& pending) {
    std::string text = pending.outcome;
    if (text.empty() && !pending.first_error.empty()) text = "Failed: " + pending.first_error;
    if (!text.empty() && !pending.lines.empty()) text += "\n\n";
    const std::size_t n = pending.lines.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (n > BOX_HEAD_LINES + BOX_TAIL_LINES && i == BOX_HEAD_LINES) {
            text += "(" + std::to_string(n - BOX_HEAD_LINES - BOX_TAIL_LINES) +
                    " more lines, shown in the console)\n";
            i = n - BOX_TAIL_LINES;
        }
        text += pending.lines[i];
        if (i + 1 < n) text += "\n";
    }
    return text;
}

// The program's name for the title bar: the executable's file name without ".exe".
std::string Title() {
    std::string name;
    (void)ExecutablePath(name);
    const std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name.empty() ? std::string("velloran") : name;
}

// The window system is loaded only for the box: a program that prints
// (every run from a terminal, every test) never starts a desktop.
void ShowPendingBox() {
    const PendingBox& pending = Pending();
    if (pending.collecting || (pending.lines.empty() && pending.outcome.empty())) return;
    UINT icon = MB_ICONINFORMATION;
    if (pending.worst == MessageKind::Warning) icon = MB_ICONWARNING;
    if (pending.worst == MessageKind::Error) icon = MB_ICONERROR;
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (!user32) return;
    using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
    // (Through void (*)(), the generic function pointer type, without a warning.)
    const auto message_box = reinterpret_cast<MessageBoxFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBoxA")));
    if (message_box)
        message_box(nullptr, BoxText(pending).c_str(), Title().c_str(),
                    MB_OK | icon | MB_SETFOREGROUND | MB_TASKMODAL);
}

void Keep(MessageKind kind, const std::string& text) {
    PendingBox& pending = Pending();
    if (!pending.registered && !pending.collecting) {
        pending.registered = true;
        std::atexit(ShowPendingBox);
    }
    pending.lines.push_back((kind == MessageKind::Warning ? "warning: " : "") + text);
    if (kind == MessageKind::Error && pending.first_error.empty()) pending.first_error = text;
    if (kind == MessageKind::Error ||
        (kind == MessageKind::Warning && pending.worst == MessageKind::Info))
        pending.worst = kind;
}

// Whether this run's messages go into the box (computed once, when first needed).
bool Boxes() {
    static const bool boxes = NobodyReadsOutput();
    return boxes;
}

// Keeps text for the box where it is collected or shown, and hands it to a
// test's sink; true when the sink took it.
bool KeepAndSink(MessageKind kind, const std::string& text) {
    const bool collecting = Pending().collecting;
    if (collecting) Keep(kind, text);
    if (detail::Sink()) {
        detail::Sink()(kind, text);
        return true;
    }
    if (!collecting && Boxes()) Keep(kind, text);
    return false;
}

}  // namespace

void detail::Show(MessageKind kind, const std::string& given) {
    const std::string text = Prefixed(kind, given);
    std::lock_guard<std::mutex> hold(OutputLock());
    if (KeepAndSink(kind, text)) return;
    static const bool print = CanPrint();
    if (print) Print(kind, text);
}

void ShowRelayed(MessageKind kind, const std::string& given) {
    const std::string text = detail::Prefixed(kind, given, false);
    std::lock_guard<std::mutex> hold(detail::OutputLock());
    KeepAndSink(kind, text);
}

void SetOutcome(const std::string& text) {
    PendingBox& pending = Pending();
    pending.outcome = text;
    if (!pending.registered && !pending.collecting && Boxes() && !detail::Sink()) {
        pending.registered = true;
        std::atexit(ShowPendingBox);
    }
}

void CollectMessageBox() { Pending().collecting = true; }

MessageBoxText TakeMessageBox() {
    PendingBox& pending = Pending();
    MessageBoxText box{BoxText(pending), pending.worst};
    pending.lines.clear();
    pending.worst = MessageKind::Info;
    pending.outcome.clear();
    pending.first_error.clear();
    return box;
}

}  // namespace platform
