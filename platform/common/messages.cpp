#include "platform/messages.h"

#include <cstdio>

#include "platform/common/message_context.h"

namespace platform {
namespace {
MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

void Show(MessageKind kind, const std::string& given) {
    const std::string text = detail::Prefixed(kind, given);
    std::lock_guard<std::mutex> hold(detail::OutputLock());
    if (Sink()) {
        Sink()(kind, text);
        return;
    }
    std::FILE* out = kind == MessageKind::Info ? stdout : stderr;
    const char* prefix = kind == MessageKind::Warning ? "warning: " : "";
    std::fprintf(out, "%s%s\n", prefix, text.c_str());
    std::fflush(out);
}
}  // namespace

void ShowInfo(const std::string& text) { Show(MessageKind::Info, text); }
void ShowWarning(const std::string& text) { Show(MessageKind::Warning, text); }
void ShowError(const std::string& text) { Show(MessageKind::Error, text); }

// The output of a program started by this one reaches the terminal
// directly; only a test's sink hears of it again.
void ShowRelayed(MessageKind kind, const std::string& text) {
    std::lock_guard<std::mutex> hold(detail::OutputLock());
    if (Sink()) Sink()(kind, detail::Prefixed(kind, text, false));
}

// No message box here: the run's output stays on the terminal.
void SetOutcome(const std::string&) {}
void CollectMessageBox() {}
MessageBoxText TakeMessageBox() { return {}; }

MessageSink SetMessageSink(MessageSink sink) {
    MessageSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

}  // namespace platform
