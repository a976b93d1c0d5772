/*
 * Copies a map into a fresh scratch folder, runs the given command on the copy there and reads the
 * verdict from the files left behind. Run resets the object first, so nothing carries over from an
 * earlier run. A non-zero exit is no failure of Run; only a failed read, scratch folder, copy or
 * start is.
 */
#include "checks/compiler_verdict.h"

#include <filesystem>
#include <random>
#include <system_error>

#include "platform/files.h"
#include "platform/process.h"

namespace {

// A new, empty folder under the system's temporary folder.
Status ScratchFolder(std::filesystem::path& out) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return Status::Failure("no temporary folder: " + ec.message());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        out = base / ("velloran-compare-" + std::to_string(random()));
        // False without an error means the name is taken, so the next random one is tried and a
        // folder already there is never reused.
        if (std::filesystem::create_directory(out, ec)) return Status::Ok();
    }
    return Status::Failure("cannot make a scratch folder in " + base.string() + ": " + ec.message());
}

}  // namespace

Status CompilerVerdict::Run(const std::string& command, const std::string& map_path) {
    *this = CompilerVerdict();
    std::string bytes;
    if (const Status read = platform::ReadFile(map_path, bytes); !read)
        return Status::Failure("cannot read " + map_path + ": " + read.SystemError());
    std::filesystem::path dir;
    if (Status scratch = ScratchFolder(dir); !scratch) return scratch;
    const std::filesystem::path copy = dir / "compare.map";
    const Status copied = platform::WriteFileAtomically(copy.string(), bytes);
    // From here failures are kept, not returned, so that the folder is removed on every path.
    Status outcome;
    if (!copied)
        outcome = Status::Failure("cannot copy the map to " + copy.string() + ": " +
                                  copied.SystemError());
    if (outcome) {
        // A path that names the compiler is the compiler, blanks and all
        // ("/games/Quake 2/tools/q2tool"), as in the settings file.
        std::vector<std::string> words = platform::ProgramWords(command, "");
        // Only a lone program word gets the switch: "q2tool.exe" has the stem "q2tool" and gains
        // -bsp, while a command with its own arguments stays as given.
        if (words.size() == 1 &&
            std::filesystem::path(words[0]).stem().string().rfind("q2tool", 0) == 0)
            words.push_back("-bsp");
        words.push_back(copy.string());
        const platform::ProcessResult r = platform::RunProcess(platform::JoinCommandLine(words), dir.string());
        ran = r.started;
        exit_status = r.exit_status;
        if (!ran) {
            const std::string hint = platform::ProgramValueHint(command, "");
            outcome = Status::Failure("cannot run " + command + ": " + r.error +
                                      (hint.empty() ? "" : "; " + hint));
        }
        // Must be looked up before the folder is removed below.
        built = std::filesystem::exists(dir / "compare.bsp");
        leaked = std::filesystem::exists(dir / "compare.pts");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return outcome;
}

std::string CompilerVerdict::Text() const {
    // The .bsp outranks a trail when both exist.
    if (built) return "sealed";
    if (leaked) return "leaks";
    return "no .bsp (exit " + std::to_string(exit_status) + ")";
}
