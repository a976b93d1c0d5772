#pragma once
// The foundry author's tool:
//   foundry build FILE... [-o DIR]   descriptor text -> .mmd beside it (or in DIR)
//   foundry dump FILE.mmd            .mmd -> descriptor text on standard output
//   foundry check DIR                checks a whole foundry
//   foundry check-map FILE.map       looks for a leak, writes its trail to FILE.pts
//                                    (--compare: and shows the compiler's verdict)
//   foundry check-walk FILE.map      walks the map from its player start
// Messages go through the platform's message functions; the dumped text is
// shown as information.
#include <string>
#include <vector>

class LeakChecker;

class FoundryTool {
   public:
    virtual ~FoundryTool() = default;

    // Runs one command line (args[0] is the program's name) and returns the
    // exit status: 0 success, 1 a failure, 2 a command line that makes no sense.
    int Run(const std::vector<std::string>& args);

    static std::string Help();
    static std::string Version();

   private:
    int Build(const std::vector<std::string>& files, const std::string& out_directory);
    int Dump(const std::vector<std::string>& files);
    int Check(const std::vector<std::string>& directories);
    struct CheckMapOptions {
        bool compare = false;
        std::string compiler;  // empty: the settings' quake_ii_qbsp
        std::string game;      // empty: the folder above the settings' target_directory
    };
    int CheckMap(const std::vector<std::string>& files, const CheckMapOptions& options);
    int CheckMapVerdict(const std::string& path, LeakChecker& checker);
    std::string last_verdict_;

    // The options of check-walk.
    struct WalkRequest {
        std::string layout;   // the template file the map was assembled from
        std::string foundry;  // the foundry of its modules
        bool jump = false;
    };
    int CheckWalk(const std::vector<std::string>& files, const WalkRequest& request);
};
