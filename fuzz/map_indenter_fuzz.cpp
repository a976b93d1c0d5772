// The indentation of any text. Properties: every line comes back whole with
// at most two blanks in front; and on a map whose braces stay within brushes
// and whose key/value lines stand outside them, indenting twice equals
// indenting once.
#include <string>
#include <vector>

#include "mapfile/map_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

// The text's lines, each with its line feed (the last one perhaps without).
std::vector<std::string> SplitKeepingLineFeeds(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Whether the text is shaped like a map as far as indenting it twice is
// concerned: the depth never passes 2 and no key/value line stands inside a
// brush. (A line that the first pass indents no longer counts in the second,
// so deeper blocks and key/value lines in brushes move on a second pass.)
bool MapShaped(const std::vector<std::string>& lines) {
    int depth = 0;
    for (const std::string& line : lines) {
        const char first = line.empty() ? '\0' : line[0];
        if (first == '{') ++depth;
        if (first == '}') --depth;
        if (depth > 2 || (depth == 2 && first == '"')) return false;
    }
    return true;
}

}  // namespace

VELLORAN_FUZZ_TARGET(map_indenter) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = MapWriter::Indented(text);

    // Each line keeps its bytes; only blanks come in front of it.
    const std::vector<std::string> before = SplitKeepingLineFeeds(text);
    const std::vector<std::string> after = SplitKeepingLineFeeds(once);
    FUZZ_CHECK(before.size() == after.size(), std::to_string(before.size()) + " lines became " +
                                                  std::to_string(after.size()));
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const std::size_t added = after[i].size() - before[i].size();
        FUZZ_CHECK(after[i].size() >= before[i].size() && added <= 2 &&
                       after[i].compare(added, std::string::npos, before[i]) == 0 &&
                       after[i].find_first_not_of(' ') >= added,
                   "line " + std::to_string(i + 1) + " \"" + before[i] + "\" became \"" +
                       after[i] + "\"");
    }

    if (MapShaped(before)) {
        const std::string twice = MapWriter::Indented(once);
        FUZZ_CHECK(twice == once, "indenting twice differs from indenting once:\n" + once +
                                      "\n---- became ----\n" + twice);
    }
    return 0;
}
