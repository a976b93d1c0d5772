#pragma once
// Reads the foundry's summary.INI into the settings' summary, or writes the
// commented default file when there is none.
#include <string>
#include <vector>

class SummaryLoader {
public:
    virtual ~SummaryLoader() = default;

    bool Load();
    bool WriteDefault();
    // The lines of the commented default summary.INI.
    static const std::vector<std::string>& DefaultLines();
    static const std::string& ReadPath();
    static const std::string& WritePath();

private:
    std::string saved_profile_name_;
};
