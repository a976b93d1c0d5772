#pragma once
// What the message functions of every platform share: the calling thread's
// prefix and first error, and one lock for whole lines on the terminal.
#include <mutex>
#include <string>

#include "platform/messages.h"

namespace platform::detail {

// text with the thread's prefix before each of its lines; notes the thread's
// first error unless told not to (a line another program printed).
std::string Prefixed(MessageKind kind, const std::string& text, bool note_error = true);
// Held while a line is printed, so that lines of threads never mix.
std::mutex& OutputLock();

}  // namespace platform::detail
