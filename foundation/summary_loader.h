#pragma once
// Reads the foundry's summary.INI into the configuration's summary, or
// writes the commented default file when there is none.
#include <string>
#include <vector>

#include "foundation/foundry_summary.h"
#include "foundation/profile_key.h"
#include "foundation/status.h"

class Config;

class SummaryLoader {
public:
    virtual ~SummaryLoader() = default;

    // The keys of summary.INI, in the order of the default file.
    static const std::vector<ProfileKey>& Keys();

    // Reads the summary.INI of settings.source_directory, once, into
    // settings.summary; its refusals and warnings go to settings' lists. A
    // foundry without one gets the default file, where it can be written,
    // and the default values either way.
    void Load(Config& settings);
    // Writes the commented default summary.INI into source_directory, whole
    // or not at all; a failure names the file and why.
    Status WriteDefault(const std::string& source_directory);
    // The lines of the commented default summary.INI.
    static const std::vector<std::string>& DefaultLines();
    // The summary.INI of a foundry directory, as it is read and as it is written.
    static std::string ReadPath(const std::string& source_directory);
    static std::string WritePath(const std::string& source_directory);
};
