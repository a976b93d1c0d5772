// The map library's reader (MapGeometry::Parse over the shared tokenizer) on
// any text. Properties: a refused text names the file and a line and leaves
// no entities; an accepted one writes out as text that reads back to the
// same map, whose writing is the same text again; faces keep their spelling.
#include <string>

#include "fuzz/fuzz_support.h"
#include "mapfile/map_geometry.h"

VELLORAN_FUZZ_TARGET(map_geometry) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MapGeometry map;
    if (const Status parsed = map.Parse(text, "f.map"); !parsed) {
        FUZZ_CHECK(parsed.Text().rfind("f.map:", 0) == 0 && parsed.Line() > 0,
                   "an error that names no file and line: " + parsed.Text());
        FUZZ_CHECK(map.entities.empty(), "a refused map kept entities");
        return 0;
    }
    const std::string written = map.Write();
    MapGeometry again;
    const Status read_back = again.Parse(written, "w.map");
    FUZZ_CHECK(read_back, "the written map does not read back: " + read_back.Text() + "\n" + written);
    FUZZ_CHECK(again.entities.size() == map.entities.size(), "entities lost:\n" + written);
    FUZZ_CHECK(again.Write() == written, "writing twice differs:\n" + written);
    FUZZ_CHECK(again.FirstLayoutBreak() == 0, "the written map shares lines:\n" + written);
    FUZZ_CHECK(again.HasValve220Faces() == map.HasValve220Faces() &&
                   again.HasStandardFaces() == map.HasStandardFaces(),
               "face spellings changed:\n" + written);
    for (std::size_t e = 0; e < map.entities.size(); ++e) {
        const MapEntity& a = map.entities[e];
        const MapEntity& b = again.entities[e];
        FUZZ_CHECK(a.keys == b.keys, "keys changed:\n" + written);
        FUZZ_CHECK(a.brushes.size() == b.brushes.size(), "brushes lost:\n" + written);
        for (std::size_t i = 0; i < a.brushes.size(); ++i) {
            FUZZ_CHECK(a.brushes[i].faces.size() == b.brushes[i].faces.size(),
                       "planes lost:\n" + written);
            for (std::size_t j = 0; j < a.brushes[i].faces.size(); ++j) {
                const MapFace& p = a.brushes[i].faces[j];
                const MapFace& q = b.brushes[i].faces[j];
                FUZZ_CHECK(p.has_surface == q.has_surface && p.contents == q.contents &&
                               p.flags == q.flags && p.value == q.value,
                           "the face's contents, flags or value changed:\n" + written);
            }
        }
    }
    return 0;
}
