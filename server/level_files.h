#pragma once
// The files of one level, in the map folder and the template folder: which of
// them a run wrote, and, when the level fails, the ones of its name that would
// pass for a finished level set aside.
#include <string>
#include <vector>

#include "foundation/diagnostics.h"

class LevelFiles {
public:
    // name: the level's name; the folders end in a separator.
    LevelFiles(std::string name, std::string target_directory, std::string template_directory);

    // Notes what stands before the run, to tell later what the run wrote.
    void Snapshot();
    // The names of the files the run wrote since Snapshot, that are there now,
    // in a fixed order: the map, the .bsp, the trails, then the template
    // folder's layout, build log, preview and play file.
    std::vector<std::string> Written() const;

    // After a failed level: its .bsp (from an earlier run, or an unfinished
    // one of this run) is renamed NAME.bsp.stale, replacing an earlier one, and
    // so is its map when this run did not write it and set_aside_map holds.
    // Each move is told to report; a move that fails is an error there.
    // Returns the files moved.
    std::vector<std::string> SetAsideStale(bool set_aside_map, Diagnostics& report);

    // What a set-aside file is renamed to.
    static std::string StaleName(const std::string& file);

private:
    struct Entry {
        std::string file;  // the file's name
        std::string path;
        std::string before;  // its version at Snapshot
    };
    std::string name_;
    std::vector<Entry> entries_;
};
