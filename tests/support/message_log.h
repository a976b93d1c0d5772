/*
 * Installs itself as the message sink for its lifetime, sorts what arrives by kind, and puts the
 * previous sink back at the end, so nested logs must end in reverse order.
 */
#pragma once
// Records what a program showed the user while it lives.
#include <string>
#include <vector>

#include "platform/messages.h"

class MessageLog {
public:
    MessageLog() {
        // The lambda captures this, so the object must stay at its address.
        previous_ = platform::SetMessageSink([this](platform::MessageKind kind, const std::string& t) {
            (kind == platform::MessageKind::Info ? infos : errors).push_back(t);
            all += t + "\n";
        });
    }
    ~MessageLog() { platform::SetMessageSink(previous_); }

    bool Contains(const std::string& text) const { return all.find(text) != std::string::npos; }

    std::vector<std::string> infos;
    std::vector<std::string> errors;  // warnings and errors
    std::string all;

private:
    platform::MessageSink previous_;
};
