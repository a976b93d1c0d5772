#pragma once
// The outcome of an operation that can fail: success, or a message naming
// what failed, the file it concerns (and the line of it, when a reader knows
// one) and the system's own error text. Readers,
// writers and checks return it (or a bool with a Status beside it); only a
// program's start-up turns it into a message and an exit status.
//
// The message says what the program was doing ("cannot write the map");
// system_error is what the operating system or library said (strerror's
// text), never a guess at the cause.
#include <string>
#include <utility>

class Status {
   public:
    Status() = default;  // success
    virtual ~Status() = default;

    static Status Ok() { return Status(); }
    static Status Failure(std::string message, std::string file = {},
                          std::string system_error = {}) {
        Status s;
        s.failed_ = true;
        s.message_ = std::move(message);
        s.file_ = std::move(file);
        s.system_error_ = std::move(system_error);
        return s;
    }

    // The same failure at a line of its file (1 for the first; 0: none known).
    Status AtLine(int line) const& {
        Status s = *this;
        s.line_ = line;
        return s;
    }
    Status AtLine(int line) && {
        line_ = line;
        return std::move(*this);
    }

    bool Failed() const { return failed_; }
    explicit operator bool() const { return !failed_; }

    const std::string& Message() const { return message_; }
    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    // What the system said, alone ("is a directory"), for a caller that
    // words the message itself.
    const std::string& SystemError() const { return system_error_; }

    // "FILE:LINE: message: system error" ("FILE: message" when no line is
    // known, "line LINE: message" when no file is), each part only when
    // present. A message that already starts with the file's name and a
    // colon is not given it twice.
    std::string Text() const {
        std::string text;
        if (!file_.empty() && !NamesFile())
            text = line_ > 0 ? file_ + ":" + std::to_string(line_) + ": " : file_ + ": ";
        else if (file_.empty() && line_ > 0)
            text = "line " + std::to_string(line_) + ": ";
        text += message_;
        if (!system_error_.empty()) text += (message_.empty() ? "" : ": ") + system_error_;
        return text;
    }

   private:
    bool NamesFile() const {
        return message_.compare(0, file_.size(), file_) == 0 &&
               (message_.size() == file_.size() || message_[file_.size()] == ':');
    }

    bool failed_ = false;
    std::string message_;
    std::string file_;
    int line_ = 0;
    std::string system_error_;
};
