#pragma once
// The foundry author's tool:
//   foundry build FILE... [-o DIR]   descriptor text -> .mmd beside it (or in DIR)
//   foundry dump FILE.mmd            .mmd -> descriptor text on standard output
//   foundry check DIR [--size X Y Z] [--fill F]
//                                    checks a whole foundry and tries growing layouts
//   foundry new room|hall NAME --cells X Y Z --open +x,-y,...
//   foundry new stair|ramp NAME [--rise SIDE]
//                                    writes a starting piece NAME.map, NAME.txt, NAME.mmd
//   foundry new foundry DIR          writes a minimal foundry that can close any layout
//   foundry check-map FILE.map       looks for a leak, writes its trail to FILE.pts
//                                    (--compare: and shows the compiler's verdict)
//   foundry check-walk FILE.map      walks the map from its player start
// Messages go through the platform's message functions; the dumped text is
// shown as information.
#include <map>
#include <string>
#include <vector>

class LeakGate;

class FoundryTool {
   public:
    virtual ~FoundryTool() = default;

    // The path of the running program, whose folder holds the Velloran.INI
    // the commands read; empty: looked up once, on first use.
    std::string executable_path;

    // Runs one command line (args[0] is the program's name) and returns the
    // exit status: 0 success, 1 a failure, 2 a command line that makes no sense.
    int Run(const std::vector<std::string>& args);

    static std::string Help();
    static std::string Version();

   private:
    // The values given to each option, by its long name.
    using Options = std::map<std::string, std::vector<std::string>>;

    int Build(const std::vector<std::string>& files, const std::string& out_directory);
    // A descriptor as text; a template file as its placed pieces (with the
    // foundry in foundry_directory, by default the bundled one).
    int Dump(const std::vector<std::string>& files, const std::string& foundry_directory = "");
    int Check(const std::vector<std::string>& directories, const Options& options);
    int New(const std::vector<std::string>& operands, const Options& options);
    struct CheckMapOptions {
        bool compare = false;
        std::string compiler;  // empty: the settings' quake_ii_qbsp
        std::string game;      // empty: the folder above the settings' target_directory
    };
    int CheckMap(const std::vector<std::string>& files, const CheckMapOptions& options);
    int CheckMapVerdict(const std::string& path, const LeakGate& gate);
    // The options of check-walk.
    struct WalkRequest {
        std::string layout;   // the template file the map was assembled from
        std::string foundry;  // the foundry of its modules
        std::string game;     // the game folder for textures' contents (empty: beside the map)
        bool jump = false;
    };
    int CheckWalk(const std::vector<std::string>& files, const WalkRequest& request);
    // The Velloran.INI beside the program.
    std::string SettingsPath();
    std::string last_verdict_;
};
