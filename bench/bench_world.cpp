/*
 * Prepares the input of the benchmarks and holds the peak figures they report. A scratch
 * directory's path goes into UseSettings, the resulting Config into WriteLayout, and the
 * sample.mtf left there is what an assembly then reads. Failures go straight to standard error, so
 * they still show after Quiet. The peaks live in one process-wide map, which must be filled before
 * the benchmarks that look them up run.
 */
#include "bench/bench_world.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "foundation/config.h"
#include "foundation/summary_loader.h"
#include "growth/template_file.h"
#include "gameplay/play_file.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "server/level_builder.h"

namespace bench {

ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velloran-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real name only after
    // this call and needs a writable buffer.
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a scratch directory %s\n", pattern.c_str());
        std::exit(1);
    }
    dir_ = pattern + platform::Separator();
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string FoundryDir() {
    return std::string(VELLORAN_SOURCE_DIR) + platform::Separator() +
           platform::JoinRelative({"maps", "S2"}) + platform::Separator();
}

Config UseSettings(const GridPos& size, const std::string& template_dir) {
    Config s;
    s.source_directory = FoundryDir();
    // Templates and maps share one directory, so sample.mtf and sample.map end up side by side.
    s.template_directory = template_dir;
    s.target_directory = template_dir;
    s.x = size.x;
    s.y = size.y;
    s.z = size.z;
    s.percent_to_fill = FILL;
    SummaryLoader().Load(s);
    return s;
}

Foundry LoadFoundry(const Config& config) {
    Foundry foundry;
    if (const Status loaded = foundry.Load(config.source_directory, config.QuantumUnits()); !loaded)
        std::fprintf(stderr, "cannot load the foundry: %s\n", loaded.Text().c_str());
    return foundry;
}

void Quiet() {
    platform::SetMessageSink([](platform::MessageKind, const std::string&) {});
}

bool WriteLayout(const Config& config, std::uint32_t seed, const std::string& template_dir,
                 bool with_play_file) {
    LevelBuilder generator(config);
    generator.SetSeed(seed);
    Status grown = generator.Start();
    // Growth runs only after a successful Start, so grown keeps the first failure for the message
    // below.
    if (grown) grown = generator.GrowLayout();
    if (!grown) {
        std::fprintf(stderr, "cannot grow a layout with seed %u: %s\n", seed,
                     grown.Text().c_str());
        return false;
    }
    TemplateFile file;
    const std::string path = template_dir + "sample.mtf";
    if (const Status written = file.Write(path, generator.grower.layout); !written) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), written.Text().c_str());
        return false;
    }
    if (!with_play_file) return true;
    PlayFile play;
    play.seed = seed;
    play.start = generator.StartOrigin();
    play.next_map = "sample";
    // The play file's path is derived from the template's, which keeps the two paired.
    const std::string play_path = PlayFile::PathFor(path);
    if (const Status written = play.Write(play_path); !written) {
        std::fprintf(stderr, "cannot write %s: %s\n", play_path.c_str(), written.Text().c_str());
        return false;
    }
    return true;
}

long long FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // The unsigned size becomes signed so that -1 can stand for an error; an empty file gives 0.
    return ec ? -1 : static_cast<long long>(size);
}

namespace {
std::map<std::string, long long>& Peaks() {
    static std::map<std::string, long long> peaks;
    return peaks;
}
}  // namespace

void SetPeakKib(const std::string& kind, long long kib) { Peaks()[kind] = kib; }

long long PeakKib(const std::string& kind) {
    const auto found = Peaks().find(kind);
    // Looking up with find adds no entry; a kind never set gives 0, and the benchmarks then leave
    // out their peak_MiB counter.
    return found == Peaks().end() ? 0 : found->second;
}

}  // namespace bench
