#pragma once
// Reads the foundry's summary.INI into the settings' summary, or writes the
// commented default file when there is none.
#include <string>
#include <vector>

#include "foundation/foundry_summary.h"
#include "foundation/profile_key.h"

class Settings;

class SummaryLoader {
public:
    virtual ~SummaryLoader() = default;

    // The keys of summary.INI, in the order of the default file.
    static const std::vector<ProfileKey>& Keys();

    // Reads the summary.INI of settings.source_directory, once, into
    // settings.summary; its refusals and warnings go to settings' lists.
    bool Load(Settings& settings);
    bool WriteDefault();
    // The lines of the commented default summary.INI.
    static const std::vector<std::string>& DefaultLines();
    static const std::string& ReadPath();
    static const std::string& WritePath();
};
