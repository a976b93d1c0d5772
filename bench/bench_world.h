#pragma once
// What every benchmark needs: a scratch directory, the bundled foundry, the
// settings of one growth, and layouts grown with fixed seeds.
#include <cstdint>
#include <string>

#include "foundation/config.h"
#include "foundation/foundry.h"
#include "foundation/grid_pos.h"

namespace bench {

// A scratch directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The directory, ending in a separator.
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

// The fill target of every growth benchmark.
constexpr float FILL = 0.6f;

// The bundled foundry's directory, ending in a separator.
std::string FoundryDir();

// The settings of a growth on the bundled foundry in a grid of this size at
// FILL, writing templates into template_dir, with the foundry's summary.
Config UseSettings(const GridPos& size, const std::string& template_dir);
// The bundled foundry, read as a run reads it with these settings.
Foundry LoadFoundry(const Config& config);

// Silences the programs' messages for the rest of the process.
void Quiet();

// Grows a layout with this seed and these settings and writes it as
// template_dir/sample.mtf, and with_play_file its play file (sample.play:
// the seed, the start, an exit back to sample) so that the client runs its
// gameplay stage; false, after saying why on standard error, when that
// failed. Growth here knows no limits of the game: a layout past them,
// which the server refuses, can be grown for timing.
bool WriteLayout(const Config& config, std::uint32_t seed, const std::string& template_dir,
                 bool with_play_file = false);

// The size of a file in bytes, or -1.
long long FileSize(const std::string& path);

// The peak memory of a single run of this kind ("growth", "assembly") as
// measured from outside, in KiB; 0 when it was not given.
void SetPeakKib(const std::string& kind, long long kib);
long long PeakKib(const std::string& kind);

}  // namespace bench
