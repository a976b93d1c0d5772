/*
 * Cuts a path from left to right into drive, directory, name and extension, and joins a chosen
 * selection again in that order. "C:/a.b/map.txt" gives "C:", "/a.b/", "map" and ".txt".
 */
#include "foundation/path_parts.h"

#include "platform/files.h"

void PathParts::Split(const std::string& path) {
    full_ = path;
    drive_.clear();
    dir_.clear();
    name_.clear();
    ext_.clear();
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        drive_ = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    std::size_t last_sep = std::string::npos;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (platform::IsSeparator(rest[i])) last_sep = i;
    if (last_sep != std::string::npos) {
        dir_ = rest.substr(0, last_sep + 1);
        rest = rest.substr(last_sep + 1);
    }
    // The directory is already cut off, so a dot in a folder name starts no extension. A name such
    // as ".ini" is all extension and leaves name_ empty.
    std::size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        ext_ = rest.substr(dot);
        rest = rest.substr(0, dot);
    }
    name_ = rest;
}

// Replaces the full path kept by Split and returns a reference to it, so a later Split or Compose
// changes the text the caller still refers to.
const std::string& PathParts::Compose(int selector) {
    full_.clear();
    if (selector & Drive) full_ += drive_;
    if (selector & Dir) full_ += dir_;
    if (selector & Name) full_ += name_;
    if (selector & Ext) full_ += ext_;
    return full_;
}
