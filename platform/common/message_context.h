#pragma once
// What the message functions of every platform share: the calling thread's
// prefix and first error, a test's sink, printing on the terminal, and one
// lock for whole lines there.
#include <mutex>
#include <string>

#include "platform/messages.h"

namespace platform::detail {

// The calling thread's prefix and first error (see SetThreadMessagePrefix).
struct ThreadMessages {
    std::string prefix;
    std::string first_error;
};
// The calling thread's own, kept by each platform as its threads allow.
ThreadMessages& ThisThread();

// text with the thread's prefix before each of its lines; notes the thread's
// first error unless told not to (a line another program printed).
std::string Prefixed(MessageKind kind, const std::string& text, bool note_error = true);
// Held while a line is printed, so that lines of threads never mix.
std::mutex& OutputLock();
// The sink a test installed (empty: none).
MessageSink& Sink();
// A message on the terminal: information on standard output, warnings
// (marked so) and errors on standard error.
void Print(MessageKind kind, const std::string& text);
// Shows a message of this thread as the platform shows them.
void Show(MessageKind kind, const std::string& text);

}  // namespace platform::detail
