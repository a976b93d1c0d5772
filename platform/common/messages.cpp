#include "platform/messages.h"

#include "platform/common/message_context.h"

namespace platform {
namespace detail {

ThreadMessages& ThisThread() {
    thread_local ThreadMessages messages;
    return messages;
}

void Show(MessageKind kind, const std::string& given) {
    const std::string text = Prefixed(kind, given);
    std::lock_guard<std::mutex> hold(OutputLock());
    if (Sink())
        Sink()(kind, text);
    else
        Print(kind, text);
}

}  // namespace detail

// The output of a program started by this one reaches the terminal
// directly; only a test's sink hears of it again.
void ShowRelayed(MessageKind kind, const std::string& text) {
    std::lock_guard<std::mutex> hold(detail::OutputLock());
    if (detail::Sink()) detail::Sink()(kind, detail::Prefixed(kind, text, false));
}

// No message box here: the run's output stays on the terminal.
void SetOutcome(const std::string&) {}
void CollectMessageBox() {}
MessageBoxText TakeMessageBox() { return {}; }

}  // namespace platform
