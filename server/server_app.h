#pragma once
// The server's whole run: first-run initialisation or a generation run.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/config.h"
#include "gameplay/level_plan.h"

struct ServerOptions;
struct LevelRow;
class LevelBuilder;

class ServerApp {
public:
    virtual ~ServerApp() = default;

    // Runs the server with the arguments after the program's name and returns
    // the process exit status. executable_path locates Velloran.INI; empty
    // means the running program's own path.
    int Start(const std::vector<std::string>& args, const std::string& executable_path = "");

    // First-run initialisation: default settings file and directories.
    int Initialize();
    // The generation run: layout, template file, client, compile tools.
    int Generate(const std::vector<std::string>& args);
    // One level of a generation run, named name, its exit leading to
    // next_map (empty: the level itself), with settings loaded and the
    // template directory locked; row, when given, gets what a map pack's
    // manifest tells of it; pack says where the level stands in its pack.
    int GenerateLevel(const ServerOptions& options, const std::string& name,
                      std::optional<std::uint32_t> seed, const std::string& next_map, LevelRow* row,
                      const PackPosition& pack = {});
    // Its two halves: the layout and its files (null after telling why it
    // failed), and the build (client, checks, compile tools), which may run
    // beside other levels' builds.
    std::unique_ptr<LevelBuilder> PrepareLevel(const ServerOptions& options, const std::string& name,
                                                   std::optional<std::uint32_t> seed,
                                               const std::string& next_map, LevelRow* row,
                                               const PackPosition& pack = {});
    int BuildLevel(LevelBuilder& builder, const std::string& name, LevelRow* row, bool save_globals);
    // PrepareLevel's parts: the builder of one level; its growth (the foundry
    // loaded, the layout grown within the limits), which tells only the
    // builder's diagnostics, touches nothing of this run and writes nothing,
    // so that levels may grow beside each other (false when it failed; the
    // manifest's result then goes to result when it says one: "refused", "no
    // layout"); and the layout's files written and told of.
    std::unique_ptr<LevelBuilder> MakeBuilder(const ServerOptions& options, const std::string& name,
                                              std::optional<std::uint32_t> seed, const std::string& next_map,
                                              const PackPosition& pack) const;
    bool GrowLevel(LevelBuilder& builder, std::string& result) const;
    bool WriteLevel(LevelBuilder& builder, const std::string& name, LevelRow* row) const;

    // The run's settings, loaded once by Generate (or written by Initialize).
    const Config& Configuration() const { return config_; }

private:
    // The generation run after its options are read.
    int GenerateWith(const ServerOptions& options);
    // Every generation run ends with one line: what was built, or what failed.
    void ShowClosingLine(int status);
    std::string closing_;  // that line, once the run knows it
    std::string self_;     // the path of this program, found once by Start
    Config config_;
};
