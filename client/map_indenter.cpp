#include "client/map_indenter.h"

bool MapIndenter::Indent(const std::string& path) {
    error_.clear();
    if (!file_.Open(path, "rt")) {
        error_ = "cannot open " + path + ": " + file_.Error();
        return false;
    }
    std::vector<std::string> lines;
    ReadRawLines(lines);
    const bool read_failed = file_.ReadFailed();
    file_.Close();
    if (read_failed) {
        error_ = "cannot read " + path + ": read error";
        return false;
    }
    IndentLines(lines);
    if (!file_.Open(path, "wt")) {
        error_ = "cannot write " + path + ": " + file_.Error();
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines) ok = ok && file_.WriteText(line);
    if (!ok) {
        file_.Discard();
        error_ = "cannot write " + path + ": the disk may be full";
        return false;
    }
    if (file_.Close() != 0) {
        error_ = "cannot write " + path + ": " + file_.Error();
        return false;
    }
    return true;
}

bool MapIndenter::ReadRawLines(std::vector<std::string>& out) {
    bool any = false;
    std::string line;
    while (file_.ReadRawLine(line)) {
        out.push_back(line);
        any = true;
    }
    return any;
}

// The depth runs over the whole text; only a line's first character counts,
// so a line that already begins with a blank is left as it is.
void MapIndenter::IndentLines(std::vector<std::string>& lines) {
    int depth = 0;
    for (std::string& line : lines) {
        const char first = line.empty() ? '\0' : line[0];
        if (first == '{') ++depth;
        if (first == '}') --depth;
        const char* prefix = "";
        if (depth == 1 && first == '"')
            prefix = "  ";
        else if (depth == 2 && first == '(')
            prefix = "  ";
        else if (depth == 2 && first == '{')
            prefix = " ";
        else if (depth == 1 && first == '}')
            prefix = " ";
        line.insert(0, prefix);
    }
}

std::string MapIndenter::IndentText(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    IndentLines(lines);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const std::string& line : lines) out += line;
    return out;
}
