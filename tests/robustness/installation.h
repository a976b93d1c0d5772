#pragma once
// The programs and the bundled foundry laid out in a temporary game folder,
// as a level designer has them: <game>/tools/velloran/{bin,maps} and the
// game's own baseq2/maps. The programs run as separate processes; what they
// print is captured. A snapshot of every file lets a test tell what a failed
// run changed.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/profile.h"
#include "tests/support/platform_skip.h"
#include "tests/support/temp_dir.h"

class Installation {
public:
    TempDir game;

    struct Result {
        int status = -1;
        std::string output;
    };

    // Lays out the programs and the bundled foundry as the install rule does
    // (copied here, so that tests running at once do not share an install
    // step), writes the default settings and clears the compile tools, which
    // are not part of this system. False with *why on failure.
    bool Install(std::string* why) {
        namespace fs = std::filesystem;
        game.Write("quake2/baseq2/readme.txt", "the game\n");
        std::error_code ec;
        fs::create_directories(Prefix() + "/bin", ec);
        fs::create_directories(Prefix() + "/maps/S2", ec);
        for (const char* program : {"server/server", "client/client"})
            fs::copy_file(fs::path(VELLORAN_BINARY_DIR) / platform::ProgramName(program),
                          Bin(platform::ProgramName(fs::path(program).filename().string())), ec);
        for (const auto& e : fs::directory_iterator(VELLORAN_SOURCE_DIR "/maps/S2", ec)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".mmd" || ext == ".map" || e.path().filename() == "summary.INI")
                fs::copy_file(e.path(), Prefix() + "/maps/S2/" + e.path().filename().string(), ec);
        }
        if (ec) {
            *why = "cannot lay out the programs: " + ec.message();
            return false;
        }
        const Result init = Server("-INIT");
        if (init.status != 0) {
            *why = "server -INIT: " + init.output;
            return false;
        }
        for (const char* key : {"quake_ii_qbsp", "quake_ii_vis", "quake_ii_light"})
            platform::WritePrivateProfileString("globals", key, "", Ini());
        // The Windows default target is C:\Quake2\baseq2\maps: name the game's own.
        if (test_support::OnWindows())
            platform::WritePrivateProfileString(
                "globals", "target_directory",
                game.Path("quake2/baseq2/maps") + platform::Separator(), Ini());
        return true;
    }

    std::string Prefix() const { return game.Path("quake2/tools/velloran"); }
    std::string Bin(const std::string& name) const { return Prefix() + "/bin/" + name; }
    std::string Ini() const { return Bin("Velloran.INI"); }
    // The directories as the settings name them (ending in a separator), so
    // that paths compare with the programs' messages.
    std::string Templates(const std::string& name = "") const {
        return Setting("template_directory") + name;
    }
    std::string Foundry(const std::string& name = "") const {
        return Setting("source_directory") + name;
    }
    std::string Target(const std::string& name = "") const {
        return Setting("target_directory") + name;
    }
    std::string Setting(const std::string& key) const {
        return platform::GetPrivateProfileString("globals", key, "", Ini());
    }

    // Runs a shell command; its output (both streams) comes back through a
    // pipe, so limits set for the command do not apply to it.
    static Result Shell(const std::string& command) {
        Result r;
        // (Windows' command interpreter takes the redirection of one command only.)
        const std::string line =
            test_support::OnWindows() ? command + " 2>&1" : "(" + command + ") 2>&1";
        std::FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe) return r;
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
        const int status = ::pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return r;
    }

    // On Windows the command interpreter runs the server (before must be empty).
    Result Server(const std::string& args, const std::string& before = "") const {
        if (test_support::OnWindows()) return Shell(Bin(platform::ProgramName("server")) + " " + args);
        return Shell(before + "exec " + Bin("server") + " " + args);
    }

    // Every regular file of the game folder with its bytes, the programs aside.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        const std::filesystem::path root = game.Path("quake2");
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            const std::string relative =
                std::filesystem::relative(e.path(), root).generic_string();
            if (relative.rfind("tools/velloran/bin/", 0) == 0 &&
                relative.find('.') == std::string::npos)
                continue;
            files[relative] = TempDir::ReadFile(e.path().string());
        }
        return files;
    }
};
