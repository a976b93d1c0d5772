#pragma once
// Reads the foundry's summary.INI into the settings' summary, or writes the
// commented default file when there is none.
#include <string>

class SummaryLoader {
public:
    virtual ~SummaryLoader() = default;

    bool Load();
    bool WriteDefault();
    static const std::string& ReadPath();
    static const std::string& WritePath();

private:
    std::string saved_profile_name_;
};
