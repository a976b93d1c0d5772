#include "platform/common/message_context.h"

#include <cstdio>

namespace platform {
namespace {
thread_local std::string thread_prefix;
thread_local std::string first_error;
}  // namespace

std::string SetThreadMessagePrefix(const std::string& prefix) {
    std::string old = std::move(thread_prefix);
    thread_prefix = prefix;
    return old;
}

const std::string& ThreadMessagePrefix() { return thread_prefix; }

std::string TakeFirstError() {
    std::string error = std::move(first_error);
    first_error.clear();
    return error;
}

void PassOnLine(bool error_stream, const std::string& text) {
    std::FILE* out = error_stream ? stderr : stdout;
    std::lock_guard<std::mutex> hold(detail::OutputLock());
    std::fprintf(out, "%s%s\n", thread_prefix.c_str(), text.c_str());
    std::fflush(out);
}

namespace detail {

std::string Prefixed(MessageKind kind, const std::string& text, bool note_error) {
    if (note_error && kind == MessageKind::Error && first_error.empty()) first_error = text;
    if (thread_prefix.empty()) return text;
    std::string out = thread_prefix;
    for (char c : text) {
        out += c;
        if (c == '\n') out += thread_prefix;
    }
    return out;
}

std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace detail
}  // namespace platform
