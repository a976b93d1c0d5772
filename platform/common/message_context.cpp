/*
 * Keeps a prefix and the first error for each thread, and one sink and one output lock for the
 * whole program. The Show functions hand their text to detail::Show, which has Prefixed note the
 * error and add the prefix, then calls the sink or Print under the lock. PassOnLine goes straight
 * to the terminal instead, past both sink and error note.
 */
#include "platform/common/message_context.h"

#include <cstdio>

namespace platform {

std::string SetThreadMessagePrefix(const std::string& prefix) {
    std::string& now = detail::ThisThread().prefix;
    std::string old = std::move(now);
    now = prefix;
    return old;
}

const std::string& ThreadMessagePrefix() { return detail::ThisThread().prefix; }

std::string TakeFirstError() {
    std::string& first = detail::ThisThread().first_error;
    std::string error = std::move(first);
    // A moved-from string may hold anything; it must be empty for Prefixed to note the next error.
    first.clear();
    return error;
}

void PassOnLine(bool error_stream, const std::string& text) {
    std::FILE* out = error_stream ? stderr : stdout;
    const std::string& prefix = detail::ThisThread().prefix;
    std::lock_guard<std::mutex> hold(detail::OutputLock());
    std::fprintf(out, "%s%s\n", prefix.c_str(), text.c_str());
    std::fflush(out);
}

void ShowInfo(const std::string& text) { detail::Show(MessageKind::Info, text); }
void ShowWarning(const std::string& text) { detail::Show(MessageKind::Warning, text); }
void ShowError(const std::string& text) { detail::Show(MessageKind::Error, text); }

MessageSink SetMessageSink(MessageSink sink) {
    MessageSink old = std::move(detail::Sink());
    detail::Sink() = std::move(sink);
    return old;
}

namespace detail {

std::string Prefixed(MessageKind kind, const std::string& text, bool note_error) {
    ThreadMessages& thread = ThisThread();
    // Kept without the prefix; later errors don't replace it until TakeFirstError empties it.
    if (note_error && kind == MessageKind::Error && thread.first_error.empty()) thread.first_error = text;
    const std::string& prefix = thread.prefix;
    if (prefix.empty()) return text;
    std::string out = prefix;
    for (char c : text) {
        out += c;
        // With prefix "a: ", "x\ny" becomes "a: x\na: y".
        if (c == '\n') out += prefix;
    }
    return out;
}

std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

// Takes no lock itself: Show already holds OutputLock, which is not recursive.
void Print(MessageKind kind, const std::string& text) {
    std::FILE* out = kind == MessageKind::Info ? stdout : stderr;
    const char* prefix = kind == MessageKind::Warning ? "warning: " : "";
    std::fprintf(out, "%s%s\n", prefix, text.c_str());
    std::fflush(out);
}

}  // namespace detail
}  // namespace platform
