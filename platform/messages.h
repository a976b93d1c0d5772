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

using MessageSink = std::function<void(MessageKind, const std::string&)>;
// Installs a sink; returns the previous one. An empty sink restores the terminal.
MessageSink SetMessageSink(MessageSink sink);

}  // namespace platform
