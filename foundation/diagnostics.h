#pragma once
// Where library code tells what a user should hear of: errors and warnings
// (with the file and line they concern, when they concern one), lines of
// progress, and the lines a program it started printed. Library code prints
// nothing: a program's front end listens to the sink and shows each message
// as it arrives, and may read the messages back afterwards, each once with
// the number of times it came.
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class Diagnostics {
   public:
    enum class Kind { Info, Warning, Error };

    struct Entry {
        Kind kind = Kind::Info;
        std::string text;
        std::string file;  // empty: the message concerns no one file
        int line = 0;      // 0: no line of the file
        int count = 1;     // how many times the same message came
        // A line another program printed, which reached the terminal as it
        // came: the front end keeps it for its report, and prints it not again.
        bool relayed = false;

        // "FILE:LINE: text", "FILE: text" or the text alone.
        std::string Text() const {
            if (file.empty()) return text;
            return file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + text;
        }
    };
    using Listener = std::function<void(const Entry&)>;

    // listener hears of every message as it comes, repeats included.
    void Listen(Listener listener) {
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = std::move(listener);
    }

    void Info(std::string text) { Add(Kind::Info, std::move(text), {}, 0); }
    void Warning(std::string text, std::string file = {}, int line = 0) {
        Add(Kind::Warning, std::move(text), std::move(file), line);
    }
    void Error(std::string text, std::string file = {}, int line = 0) {
        Add(Kind::Error, std::move(text), std::move(file), line);
    }
    // A line of another program's output, of the kind it reads as.
    void Relayed(Kind kind, std::string text) { Add(kind, std::move(text), {}, 0, true); }

    // Every distinct message in the order it first came, with its count.
    std::vector<Entry> Entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    // The warnings that came, repeats included.
    int WarningCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const Entry& e : entries_)
            if (e.kind == Kind::Warning) n += e.count;
        return n;
    }
    // The warnings once each, a repeated one followed by how often it came:
    // "TEXT (3 times)".
    std::vector<std::string> WarningSummary() const {
        std::vector<std::string> lines;
        for (const Entry& e : Entries())
            if (e.kind == Kind::Warning)
                lines.push_back(e.Text() +
                                (e.count > 1 ? " (" + std::to_string(e.count) + " times)" : ""));
        return lines;
    }

   private:
    void Add(Kind kind, std::string text, std::string file, int line, bool relayed = false) {
        Listener listener;
        Entry arrived;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The same message: of the same kind, origin, file, line and text.
            std::string key = std::to_string(static_cast<int>(kind)) + (relayed ? "r" : "-") +
                              std::to_string(line) + ":" + file;
            key += '\0';
            key += text;
            const auto [at, added] = index_.emplace(std::move(key), entries_.size());
            if (added)
                entries_.push_back(Entry{kind, std::move(text), std::move(file), line, 1, relayed});
            else
                ++entries_[at->second].count;
            arrived = entries_[at->second];
            listener = listener_;
        }
        arrived.count = 1;
        if (listener) listener(arrived);
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;  // each message's entry
    Listener listener_;
};
