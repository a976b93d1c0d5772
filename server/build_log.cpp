/*
 * Turns the modules placed in a layout into a sorted list of their map files and writes it next to
 * the template. Write gets the path from PathFor, then puts out the header and the lines from
 * Names. Each failure is reported and returns false, so true means that Finish succeeded as well.
 */
#include "server/build_log.h"

#include <algorithm>
#include <map>
#include <set>

#include "foundation/path_parts.h"
#include "foundation/text_file.h"
#include "platform/files.h"

std::string BuildLog::PathFor(const std::string& template_path) {
    PathParts parts;
    parts.Split(template_path);
    return parts.Compose(PathParts::Drive | PathParts::Dir | PathParts::Name) + ".log";
}

std::vector<std::string> BuildLog::Names(const std::vector<Cell>& origins, const Foundry& foundry) {
    std::vector<std::string> names;
    // For a map placed turned: the orientations (by code) it was placed in.
    std::map<std::string, std::set<int>> turns;
    for (const Cell& origin : origins)
        for (const PrefabModule& m : foundry.modules) {
            if (m.id != origin.module_id) continue;
            if (std::find(names.begin(), names.end(), m.map_name) == names.end())
                names.push_back(m.map_name);
            // A piece that declares orientations is recorded even when placed as drawn, so it gets
            // a suffix too. The set drops repeats and orders the list by code.
            if (m.DeclaresOrientations() || !m.orientation.IsIdentity())
                turns[m.map_name].insert(m.orientation.Code());
        }
    // std::string compares bytes as unsigned char values.
    std::sort(names.begin(), names.end());
    // Suffixes are added only now because turns is keyed by the bare map name.
    for (std::string& name : names) {
        const auto found = turns.find(name);
        if (found == turns.end()) continue;
        std::string list;
        for (int code : found->second)
            list += (list.empty() ? "" : ", ") + Orientation::FromCode(code).Text();
        name += " (" + list + ")";
    }
    return names;
}

bool BuildLog::Write(const std::string& template_path, const std::vector<Cell>& origins,
                     const Foundry& foundry, Diagnostics& report) {
    const std::string path = PathFor(template_path);
    TextFile file;
    if (const Status opened = file.Open(path, "wt"); !opened) {
        report.Error("Couldn't open log file!");
        report.Error("  " + platform::DisplayPath(path) + ": " + opened.SystemError());
        return false;
    }
    bool ok = file.WriteLine(HEADER);
    // With WriteLine left of the &&, later lines are still attempted after a failure, yet ok stays
    // false once it is false.
    for (const std::string& name : Names(origins, foundry)) ok = file.WriteLine(name) && ok;
    if (!ok) {
        file.Discard();
        report.Error("cannot write " + platform::DisplayPath(path) + ": the disk may be full");
        return false;
    }
    if (const Status closed = file.Finish(); !closed) {
        report.Error("cannot write " + platform::DisplayPath(path) + ": " + closed.SystemError());
        return false;
    }
    return true;
}
