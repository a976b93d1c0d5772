#pragma once
// A program's command-line options, declared once: each option's name, the
// placeholders of the words that follow it, its help, its default and what
// it does to the program's options. One parser and the --help lines are
// built from such a table, for every program.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/excerpt.h"

template <class Options>
struct OptionSpec {
    using Apply = bool (*)(Options&, const std::vector<std::string>& values, std::string* error);

    const char* name;
    const char* value;         // the placeholder of each value, blank-separated; null: none
    int count;                 // how many values follow the name
    const char* help;
    const char* default_text;  // shown in --help; null: none
    Apply apply;               // null: chosen before the options are read (-INIT)
};

template <class Options>
class OptionTable {
public:
    OptionTable(const char* program, std::vector<OptionSpec<Options>> options)
        : program_(program), options_(std::move(options)) {}
    virtual ~OptionTable() = default;

    // The apply of a switch that sets a flag of the options to value.
    template <bool Options::*Flag, bool Value = true>
    static bool Set(Options& options, const std::vector<std::string>&, std::string*) {
        options.*Flag = Value;
        return true;
    }

    // Applies every argument to options: "--name VALUE..." (or "--name=VALUE"
    // for an option of one value; "-h" is "--help"). False, with *error
    // naming the argument, at the first that is unknown, lacks its values or
    // is refused by its option.
    bool Parse(const std::vector<std::string>& args, Options& options, std::string* error) const {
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
            if (!option || (inline_value && option->count != 1)) {
                *error = "unknown argument \"" + Excerpt::Of(args[i]) + "\" (see " + program_ +
                         " --help)";
                return false;
            }
            std::vector<std::string> values;
            if (inline_value) {
                values.push_back(*inline_value);
            } else {
                if (args.size() - i - 1 < static_cast<std::size_t>(option->count)) {
                    *error = std::string(option->name) + " needs " + option->value;
                    return false;
                }
                for (int n = 0; n < option->count; ++n) values.push_back(args[++i]);
            }
            if (!option->apply(options, values, error)) return false;
        }
        return true;
    }

    // Each option's help beside its name and values, wrapped at width columns.
    std::string Help(std::size_t column = 24, std::size_t width = 80) const {
        std::string text;
        for (const OptionSpec<Options>& o : options_) {
            std::string line = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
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
