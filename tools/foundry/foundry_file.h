#pragma once
// A text file a foundry generator makes: its name inside the foundry's
// directory and what it holds.
#include <string>

struct FoundryFile {
    std::string name;
    std::string text;
};
