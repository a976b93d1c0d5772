/*
 * Tests names character by character with one helper that takes a range, so a whole name and each
 * part between slashes meet the same rule.
 */
#include "foundation/level_name.h"

namespace {
bool IsPart(const std::string& name, std::size_t begin, std::size_t end) {
    // The first test refuses an empty name, and also the empty parts in "a//b", "/a" and "a/".
    if (begin == end || name[begin] == '-') return false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}
}  // namespace

bool LevelName::IsValid(const std::string& name) {
    return name.size() <= MAX_LENGTH && IsPart(name, 0, name.size());
}

bool LevelName::IsMapName(const std::string& name) {
    if (name.size() > MAX_LENGTH) return false;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t slash = name.find('/', begin);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        if (!IsPart(name, begin, end)) return false;
        if (slash == std::string::npos) return true;
        begin = slash + 1;
    }
}
