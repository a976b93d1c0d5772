/*
 * Tracks the files a level may have by comparing their versions before and after a run. The
 * constructor fixes the list, Snapshot stores the versions, and Written and SetAsideStale compare
 * against them, so Snapshot belongs before the run. After a failed level SetAsideStale comes
 * before Written, so that a file moved aside is no longer listed as written.
 */
#include "server/level_files.h"

#include <utility>

#include "platform/files.h"

namespace {
// The files a level may have: in the map folder, then in the template folder.
constexpr const char* MAP_FOLDER_SUFFIXES[] = {".map", ".bsp", ".pts", "_unreached.pts"};
constexpr const char* TEMPLATE_FOLDER_SUFFIXES[] = {".mtf", ".log", ".svg", ".play"};
}  // namespace

LevelFiles::LevelFiles(std::string name, std::string target_directory, std::string template_directory)
    : name_(std::move(name)) {
    // The order of the entries is the order in which Written names the files.
    for (const char* suffix : MAP_FOLDER_SUFFIXES)
        entries_.push_back({name_ + suffix, target_directory + name_ + suffix, ""});
    for (const char* suffix : TEMPLATE_FOLDER_SUFFIXES)
        entries_.push_back({name_ + suffix, template_directory + name_ + suffix, ""});
}

void LevelFiles::Snapshot() {
    for (Entry& e : entries_) e.before = platform::FileVersion(e.path);
}

std::vector<std::string> LevelFiles::Written() const {
    std::vector<std::string> written;
    for (const Entry& e : entries_) {
        const std::string now = platform::FileVersion(e.path);
        // An empty version stands for a file that is not there. One that was missing at Snapshot
        // has an empty before, so it counts as written once it exists.
        if (!now.empty() && now != e.before) written.push_back(e.file);
    }
    return written;
}

std::vector<std::string> LevelFiles::SetAsideStale(bool set_aside_map, Diagnostics& report) {
    std::vector<std::string> moved;
    for (const Entry& e : entries_) {
        const bool bsp = e.file == name_ + ".bsp";
        const bool map = e.file == name_ + ".map";
        if (!bsp && !map) continue;
        const std::string now = platform::FileVersion(e.path);
        if (now.empty()) continue;
        const bool fresh = now != e.before;
        // A .bsp goes aside whether old or new, but a map this run wrote stays, and an older one
        // goes only when the caller asks, as it does for a pack.
        if (map && (fresh || !set_aside_map)) continue;
        const std::string aside = StaleName(e.path);
        if (const Status moved_aside = platform::ReplaceFile(e.path, aside); !moved_aside) {
            report.Error("cannot move " + platform::DisplayPath(e.path) + " aside to " +
                                platform::DisplayPath(aside) + ": " + moved_aside.SystemError() +
                                "; it is not of this level and must not be played as it");
            // A failed move is left out of the result, and the other file still gets its turn.
            continue;
        }
        report.Warning(
            "moved " + platform::DisplayPath(e.path) + " aside to " + StaleName(e.file) + ": " +
            (fresh ? "this run's build of it did not finish" : "it is from an earlier run, not of this level"));
        moved.push_back(e.file);
    }
    return moved;
}

std::string LevelFiles::StaleName(const std::string& file) { return file + ".stale"; }
