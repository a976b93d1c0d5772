#include "client/map_indenter.h"

#include <string_view>

namespace {

// Appends every line of text (each with its line feed, the last one perhaps
// without) to out with its prefix.
void AppendIndented(std::string& out, std::string_view text, int& depth) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        out += MapIndenter::Prefix(depth, text[start]);
        out.append(text.data() + start, end - start);
        start = end;
    }
}

}  // namespace

std::string_view MapIndenter::Prefix(int& depth, char first) {
    if (first == '{') ++depth;
    if (first == '}') --depth;
    if (depth == 1 && first == '"') return "  ";
    if (depth == 2 && first == '(') return "  ";
    if (depth == 2 && first == '{') return " ";
    if (depth == 1 && first == '}') return " ";
    return {};
}

std::string MapIndenter::IndentText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    int depth = 0;
    AppendIndented(out, text, depth);
    return out;
}
