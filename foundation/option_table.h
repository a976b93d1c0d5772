#pragma once
// A program's command-line options, declared once: each option's name, the
// placeholders of the words that follow it, its help, its default and what
// it does to the program's options. One parser and the --help lines are
// built from such a table, for every program.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/excerpt.h"
#include "foundation/status.h"

template <class Options>
struct OptionSpec {
    // Fails, naming the option, when it refuses its values.
    using Apply = Status (*)(Options&, const std::vector<std::string>& values);

    const char* name;
    const char* value;  // the placeholder of each value, blank-separated; null: none
    int count;          // how many values follow the name
    const char* help;
    const char* default_text;  // shown in --help; null: none
    Apply apply;               // null: chosen before the options are read (-INIT), or stored
    const char* short_name = nullptr;  // "-o", or none
    // The commands it applies to, blank-separated (a program of commands); null: all.
    const char* commands = nullptr;

    // Whether the option applies to command.
    bool AppliesTo(const std::string& command) const {
        if (!commands) return true;
        const std::string list = std::string(" ") + commands + " ";
        return list.find(" " + command + " ") != std::string::npos;
    }
};

template <class Options>
class OptionTable {
   public:
    OptionTable(const char* program, std::vector<OptionSpec<Options>> options)
        : program_(program), options_(std::move(options)) {}
    virtual ~OptionTable() = default;

    // The apply of a switch that sets a flag of the options to value.
    template <bool Options::*Flag, bool Value = true>
    static Status Set(Options& options, const std::vector<std::string>&) {
        options.*Flag = Value;
        return Status::Ok();
    }

    // Applies every argument to options: "--name VALUE..." (or "--name=VALUE"
    // for an option of one value; "-h" is "--help"). Fails, naming the
    // argument, at the first that is unknown, lacks its values or is refused
    // by its option.
    Status Parse(const std::vector<std::string>& args, Options& options) const {
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string a = args[i];
            if (a == "-h") a = "--help";
            std::optional<std::string> inline_value;
            const std::size_t eq = a.find('=');
            if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
                inline_value = a.substr(eq + 1);
                a.resize(eq);
            }
            const OptionSpec<Options>* option = nullptr;
            for (const OptionSpec<Options>& o : options_)
                if (o.apply && a == o.name) option = &o;
            if (!option || (inline_value && option->count != 1))
                return Status::Failure("unknown argument \"" + Excerpt::Of(args[i]) + "\" (see " +
                                       program_ + " --help)");
            std::vector<std::string> values;
            if (inline_value) {
                values.push_back(*inline_value);
            } else {
                if (args.size() - i - 1 < static_cast<std::size_t>(option->count))
                    return Status::Failure(std::string(option->name) + " needs " + option->value);
                for (int n = 0; n < option->count; ++n) values.push_back(args[++i]);
            }
            if (Status applied = option->apply(options, values); !applied) return applied;
        }
        return Status::Ok();
    }

    // What ParseStored gives: the values of every option given, by its name
    // (the last time it was given), and the other words in order.
    struct Stored {
        std::map<std::string, std::vector<std::string>> values;
        std::vector<std::string> operands;
    };
    // For a program of commands and operands: every word is_option calls an
    // option (until a "--") is looked up by its name or short name and keeps
    // the values that follow it; the other words are operands. Fails, naming
    // the word, at an unknown option or one that lacks its values.
    Status ParseStored(const std::vector<std::string>& args, Stored& out,
                       bool (*is_option)(const std::string& word)) const {
        bool options_end = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& word = args[i];
            if (!options_end && word == "--") {
                options_end = true;
                continue;
            }
            if (options_end || !is_option(word)) {
                out.operands.push_back(word);
                continue;
            }
            const OptionSpec<Options>* option = Find(word);
            if (!option)
                return Status::Failure("unknown option \"" + Excerpt::Of(word) + "\" (see " +
                                       program_ + " --help)");
            if (args.size() - i - 1 < static_cast<std::size_t>(option->count))
                return Status::Failure(word + " needs " + option->value);
            std::vector<std::string>& values = out.values[option->name];
            values.assign(args.begin() + static_cast<long>(i) + 1,
                          args.begin() + static_cast<long>(i) + 1 + option->count);
            i += static_cast<std::size_t>(option->count);
        }
        return Status::Ok();
    }

    // The option a word names, by its name or short name; null when none.
    const OptionSpec<Options>* Find(const std::string& word) const {
        for (const OptionSpec<Options>& o : options_)
            if (word == o.name || (o.short_name && word == o.short_name)) return &o;
        return nullptr;
    }

    // Each option's help beside its name and values, wrapped at width columns.
    std::string Help(std::size_t column = 24, std::size_t width = 80) const {
        std::string text;
        for (const OptionSpec<Options>& o : options_) {
            std::string line = std::string("  ") +
                               (o.short_name ? std::string(o.short_name) + ", " : "") + o.name +
                               (o.value ? std::string(" ") + o.value : "");
            std::string help = o.help;
            if (o.default_text) help += std::string(" (default: ") + o.default_text + ")";
            if (line.size() + 1 > column) {
                text += line + "\n";
                line.clear();
            }
            line.resize(column, ' ');
            std::size_t at = 0;
            while (at < help.size()) {
                std::size_t end = help.size();
                if (end - at > width - column) {
                    end = help.rfind(' ', at + (width - column));
                    if (end == std::string::npos || end <= at) end = help.find(' ', at);
                    if (end == std::string::npos) end = help.size();
                }
                line += help.substr(at, end - at);
                text += line + "\n";
                line.assign(column, ' ');
                at = end < help.size() ? end + 1 : end;
            }
        }
        return text;
    }

   private:
    const char* program_;
    std::vector<OptionSpec<Options>> options_;
};
