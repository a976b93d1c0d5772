/*
 * Construction swaps in a platform message sink that sorts each message into one of three lists in
 * order of arrival, and destruction puts the previous sink back. Create the object before running
 * the tool, and end nested ones in reverse order, or a sink of a dead object could be restored.
 */
#pragma once
// Records the foundry tool's messages by kind while it lives.
#include <string>
#include <vector>

#include "platform/messages.h"

class ToolMessages {
   public:
    ToolMessages() {
        previous_ =
            platform::SetMessageSink([this](platform::MessageKind kind, const std::string& text) {
                switch (kind) {
                    case platform::MessageKind::Info:
                        infos.push_back(text);
                        break;
                    case platform::MessageKind::Warning:
                        warnings.push_back(text);
                        break;
                    case platform::MessageKind::Error:
                        errors.push_back(text);
                        break;
                }
            });
    }
    ~ToolMessages() { platform::SetMessageSink(previous_); }
    // The installed sink holds this, so a copy would receive no messages, yet its destructor would
    // restore the previous sink early.
    ToolMessages(const ToolMessages&) = delete;
    ToolMessages& operator=(const ToolMessages&) = delete;

    // Whether some message of the list holds text.
    static bool Has(const std::vector<std::string>& list, const std::string& text) {
        for (const std::string& m : list)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string Join(const std::vector<std::string>& list) {
        std::string out;
        for (const std::string& m : list) out += m + "\n";
        return out;
    }

    std::vector<std::string> infos, warnings, errors;

   private:
    platform::MessageSink previous_;
};
