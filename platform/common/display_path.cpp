/*
 * Cleans up paths for display and tells relative ones apart, by their text alone: a/../c is shown
 * as c without a look at the disk.
 */
#include <filesystem>

#include "platform/files.h"

namespace platform {

std::string DisplayPath(const std::string& path) {
    if (path.empty()) return path;
    std::string shown = std::filesystem::path(path).lexically_normal().string();
    return shown.empty() ? path : shown;
}

bool IsRelativePath(const std::string& path) {
    return !path.empty() && !std::filesystem::path(path).has_root_path();
}

}  // namespace platform
