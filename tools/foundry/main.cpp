/*
 * Prepares the process, then exits with the status FoundryTool::Run gives for the arguments.
 */
#include <string>
#include <vector>

#include "platform/process.h"
#include "tools/foundry/foundry_tool.h"

int main(int argc, char** argv) {
    platform::PrepareProcess();
    std::vector<std::string> args(argv, argv + argc);
    FoundryTool tool;
    return tool.Run(args);
}
