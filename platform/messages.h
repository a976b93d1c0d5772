#pragma once
// The programs' messages to the user. Information goes to standard output,
// warnings and errors to standard error; a sink installed by a test receives
// them instead.
#include <functional>
#include <string>

namespace platform {

enum class MessageKind { Info, Warning, Error };

void ShowInfo(const std::string& text);
void ShowWarning(const std::string& text);
void ShowError(const std::string& text);

// What every message of the calling thread starts with, line by line, and
// every line the programs it starts print ("e1m3: ", for one level of a map
// pack built beside others); empty: nothing. Returns the prefix it replaces.
std::string SetThreadMessagePrefix(const std::string& prefix);
const std::string& ThreadMessagePrefix();
// The first error the calling thread showed since the last call (empty: none).
std::string TakeFirstError();
// A line that a program this one started printed, passed on whole to
// standard output or error with the calling thread's prefix; a sink does not
// hear of it (see ShowRelayed).
void PassOnLine(bool error_stream, const std::string& text);

using MessageSink = std::function<void(MessageKind, const std::string&)>;
// Installs a sink; returns the previous one. An empty sink restores the terminal.
MessageSink SetMessageSink(MessageSink sink);

// A line that a program this one started printed, which has already reached
// this program's output as it came: it is kept for where that output is not
// seen (the message box on Windows) and given to a sink; it is not printed again.
void ShowRelayed(MessageKind kind, const std::string& text);

// On Windows a run whose output nobody reads (a double-click, a launcher)
// ends with one message box of everything it said. Its first line says what
// the run did: this text, set once the run knows; without one, a run that
// showed an error starts the box with "Failed: " and its first error. The box's
// icon follows the worst line. Elsewhere nothing is shown.
void SetOutcome(const std::string& text);

// The box's text and icon as they stand, for tests: after CollectMessageBox
// the process keeps them whatever its output, and shows no box when it ends;
// TakeMessageBox hands them over and starts a new box.
struct MessageBoxText {
    std::string text;
    MessageKind icon = MessageKind::Info;
};
void CollectMessageBox();
MessageBoxText TakeMessageBox();

}  // namespace platform
