/*
 * Turns a map's brushes into solids with contents and flags, in two passes. The first builds the
 * geometry over a pool of threads; the second walks the brushes in map order, stops at the first
 * that failed, and otherwise reads each face's surface and folds the faces into the brush's
 * contents. Texture headers read on the way are kept in a cache by texture name, which the second
 * pass alone touches.
 */
#include "checks/brush_model.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"

namespace {

using namespace q2;

// Contents a face keeps as it is; any other face is solid.
constexpr int VISIBLE_OR_CLIP = CONTENTS_SOLID | CONTENTS_WINDOW | CONTENTS_AUX | CONTENTS_LAVA |
                                CONTENTS_SLIME | CONTENTS_WATER | CONTENTS_MIST |
                                CONTENTS_PLAYERCLIP | CONTENTS_MONSTERCLIP;

// Byte offsets of the flags, contents and value in a .wal header.
constexpr std::size_t WAL_FLAGS = 88, WAL_CONTENTS = 92, WAL_VALUE = 96, WAL_HEADER = 100;

// Reads four bytes, lowest first: 01 02 00 00 gives 513. The caller must make sure that at + 3
// lies within bytes. The unsigned char cast keeps a byte of 0x80 or more from spreading its sign
// over the higher bits.
int LittleInt32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<int>(v);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// An origin brush only places its entity: the compiler drops it.
bool ModelBrush::SealsAgainstVoid() const {
    // A translucent solid brush fails this test, since BrushContents has swapped its solid bit for
    // window; BlocksPlayer still accepts it.
    return in_world && (contents & CONTENTS_SOLID) && !(contents & CONTENTS_ORIGIN);
}

bool ModelBrush::BlocksPlayer() const {
    return in_world && (contents & (CONTENTS_SOLID | CONTENTS_WINDOW | CONTENTS_PLAYERCLIP));
}

bool BrushModel::IsWorldEntity(const MapEntity& entity) {
    const std::string name = entity.ClassName();
    return name == "worldspawn" || name == "func_group";
}

int BrushModel::BrushContents(const std::vector<FaceSurface>& faces) {
    if (faces.empty()) return 0;
    // Translucency counts from any face, while the contents come from the first face alone.
    int trans = 0;
    for (const FaceSurface& f : faces) trans |= f.flags;
    auto face_contents = [](const FaceSurface& f) {
        // This must come before the solid default below, which would otherwise turn a hint or skip
        // face with contents 0 into a solid one.
        if (f.flags & (SURF_HINT | SURF_SKIP)) return 0;
        int c = f.contents;
        if (!(c & VISIBLE_OR_CLIP)) c |= CONTENTS_SOLID;
        return c;
    };
    int contents = face_contents(faces.front());
    if (trans & (SURF_TRANS33 | SURF_TRANS66)) {
        contents |= CONTENTS_TRANSLUCENT;
        // A first face with contents 0 became solid above; with trans33 on any face the brush ends
        // as window and translucent, no longer solid.
        if (contents & CONTENTS_SOLID) contents = (contents & ~CONTENTS_SOLID) | CONTENTS_WINDOW;
    }
    return contents;
}

std::string BrushModel::GameDirectoryOf(const std::string& target_directory) {
    // Trailing separators go first, or the second loop would stop at once: "q/maps/" becomes
    // "q/maps", then "q/". The result keeps its separator, and a bare name gives an empty string,
    // which turns the texture lookup off.
    std::string dir = target_directory;
    while (!dir.empty() && platform::IsSeparator(dir.back())) dir.pop_back();
    while (!dir.empty() && !platform::IsSeparator(dir.back())) dir.pop_back();
    return dir;
}

FaceSurface BrushModel::Surface(const MapFace& plane, const std::string& game_dir) {
    FaceSurface s;
    if (plane.has_surface) {
        s.contents = plane.contents;
        s.flags = plane.flags;
        s.value = plane.value;
        s.source = FaceSurface::Source::Face;
        return s;
    }
    if (game_dir.empty()) return s;
    // A failed search stays in the cache too, with found false, so a missing texture is looked for
    // on disk only once.
    auto [it, fresh] = wal_cache_.try_emplace(plane.texture);
    WalInfo& info = it->second;
    if (fresh) {
        std::string dir = game_dir;
        if (!platform::IsSeparator(dir.back())) dir += '/';
        const std::string names[] = {plane.texture, Lower(plane.texture)};
        for (const char* sub : {"textures/", "baseq2/textures/"}) {
            for (const std::string& name : names) {
                std::string bytes;
                // The first usable file wins, as found then skips the remaining names. A file
                // shorter than the header is passed over, which keeps the reads below in range.
                if (info.found || !platform::ReadFile(dir + sub + name + ".wal", bytes) ||
                    bytes.size() < WAL_HEADER)
                    continue;
                info.found = true;
                info.flags = LittleInt32(bytes, WAL_FLAGS);
                info.contents = LittleInt32(bytes, WAL_CONTENTS);
                info.value = LittleInt32(bytes, WAL_VALUE);
            }
        }
    }
    if (info.found) {
        s.contents = info.contents;
        s.flags = info.flags;
        s.value = info.value;
        s.source = FaceSurface::Source::Texture;
    }
    return s;
}

Status BrushModel::Build(const MapGeometry& map, const std::string& game_dir) {
    WorkPool alone;
    return Build(map, game_dir, alone);
}

Status BrushModel::Build(const MapGeometry& map, const std::string& game_dir, WorkPool& pool) {
    brushes.clear();
    std::vector<const MapBrush*> sources;
    for (std::size_t e = 0; e < map.entities.size(); ++e) {
        const MapEntity& entity = map.entities[e];
        const bool world = IsWorldEntity(entity);
        for (const MapBrush& brush : entity.brushes) {
            ModelBrush b;
            b.entity = e;
            b.in_world = world;
            b.line = brush.line;
            brushes.push_back(std::move(b));
            sources.push_back(&brush);
        }
    }
    // The solids apart, each in its own slot; the first brush in the map's
    // order that fails is the one named.
    std::vector<Status> built(brushes.size());
    // Each call writes only its own brush and status, and neither vector changes size meanwhile,
    // so the calls need no lock.
    pool.Run(brushes.size(), [&](std::size_t b) { built[b] = brushes[b].solid.Build(*sources[b]); },
             64);
    for (std::size_t i = 0; i < brushes.size(); ++i) {
        if (!built[i]) {
            // Copied before the resize, which destroys this brush.
            const int line = brushes[i].line;
            brushes.resize(i);  // the brushes before it, as they were built
            return Status::Failure("the brush on line " + std::to_string(line) + ": " +
                                   built[i].Message());
        }
        ModelBrush& b = brushes[i];
        for (const MapFace& plane : sources[i]->faces) {
            // Surface may add to the cache without a lock, so it stays out of the pool's work.
            b.faces.push_back(Surface(plane, game_dir));
            b.surface_flags |= b.faces.back().flags;
        }
        b.contents = BrushContents(b.faces);
    }
    return Status::Ok();
}
