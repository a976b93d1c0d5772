#include <string>
#include <vector>

#include "tools/foundry/foundry_tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    FoundryTool tool;
    return tool.Run(args);
}
