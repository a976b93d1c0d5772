#pragma once
// A server installation in a temporary directory: bin/ with Velloran.INI,
// a foundry in maps/S2, templates in maps/templates and a target directory.
#include <map>
#include <string>
#include <vector>

#include "foundation/descriptor_writer.h"
#include "foundation/config.h"
#include "server/server_app.h"
#include "tests/support/platform_skip.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

class ServerWorld {
public:
    // Owns everything written here; its destructor removes the whole tree, so no returned path
    // outlives this object.
    TempDir root;

    ServerWorld() {
        for (const char* d : {"bin/x", "maps/S2/x", "maps/templates/x", "target/x"})
            root.Write(d, "");
        for (const char* d : {"bin/x", "maps/S2/x", "maps/templates/x", "target/x"})
            std::remove(root.Path(d).c_str());
        root.Write("maps/S2/summary.INI",
                   "[general]\nquantum_unit_x=256\nquantum_unit_y=256\nquantum_unit_z=256\n");
    }

    std::string Exe() const { return root.Path("bin/server"); }
    std::string Ini() const { return root.Path("bin/Velloran.INI"); }

    // Writes Velloran.INI; keys override the defaults given here.
    void WriteSettings(const std::map<std::string, std::string>& overrides = {}) {
        std::map<std::string, std::string> globals = {
            {"template_directory", root.Path("maps/templates")},
            {"source_directory", root.Path("maps/S2")},
            {"target_directory", root.Path("target")},
            {"client_path", ""},
            {"quake_ii_qbsp", ""},
            {"quake_ii_vis", ""},
            {"quake_ii_light", ""},
        };
        std::map<std::string, std::string> grid = {
            {"x", "4"}, {"y", "4"}, {"z", "1"}, {"percent_to_fill", "0.5"}};
        // The four grid keys go to [template_settings] and any other key to [globals], even one
        // without a default: {"x", "8"} changes the grid.
        for (const auto& [k, v] : overrides) (grid.count(k) ? grid : globals)[k] = v;
        std::string text = "; test settings\n[globals]\n";
        for (const auto& [k, v] : globals) text += k + "=" + v + "\n";
        text += "[template_settings]\n";
        for (const auto& [k, v] : grid) text += k + "=" + v + "\n";
        root.Write("bin/Velloran.INI", test_support::NativeText(text));
    }

    // One-cell modules, one per opening mask given; identifiers 1, 2, ...
    void WriteOneCellFoundry(const std::vector<std::uint16_t>& masks) {
        for (std::size_t i = 0; i < masks.size(); ++i) {
            PrefabModule m;
            m.id = static_cast<std::int32_t>(i + 1);
            // Mask 5 gives cell5.map; a repeated mask gets a new identifier but the same map name.
            m.map_name = "cell" + std::to_string(masks[i]) + ".map";
            m.extent = {1, 1, 1};
            Cell c;
            c.openings = masks[i];
            m.cells.push_back(c);
            WriteModule(m);
        }
    }

    void WriteModule(const PrefabModule& m) {
        char name[32];
        // Identifier 7 gives m007.mmd, and modules sharing an identifier share a file name.
        std::snprintf(name, sizeof name, "m%03d.mmd", m.id);
        DescriptorWriter().Write(root.Path("maps/S2/") + name, m);
    }

    // A program that appends "name args @ working directory" to tools.log
    // and, as a compiler does, writes target/sample.bsp (unless writes is false).
    std::string WriteTool(const std::string& name, int status = 0, bool writes = true,
                          double seconds = 0) {
        StandInRun run;
        if (writes) run.append_to = root.Path("target/sample.bsp");
        run.sleep_seconds = seconds;
        run.pid_file = root.Path("tools/" + name + ".pid");
        return WriteStandIn(root.Path("tools/" + name), {name, root.Path("tools.log"), status, "", ""},
                            run);
    }

    // A stand-in client: logs like WriteTool and writes a sealed one-room map
    // (or, with leaking, a room without its +x wall) as target/sample.map.
    std::string WriteClient(int status = 0, bool leaking = false, const StandInRun& run = {}) {
        std::string map = "{\n\"classname\" \"worldspawn\"\n";
        // Floor, ceiling, then the -x, +x, -y and +y walls, each 16 thick, enclosing a space from
        // 16 to 240 on each axis.
        const int boxes[6][6] = {{0, 0, 0, 256, 256, 16},   {0, 0, 240, 256, 256, 256},
                                 {0, 0, 16, 16, 256, 240},  {240, 0, 16, 256, 256, 240},
                                 {16, 0, 16, 240, 16, 240}, {16, 240, 16, 240, 256, 240}};
        for (int b = 0; b < 6; ++b) {
            if (leaking && b == 3) continue;
            const int* v = boxes[b];
            auto p = [](int x, int y, int z) {
                return "( " + std::to_string(x) + " " + std::to_string(y) + " " +
                       std::to_string(z) + " ) ";
            };
            const std::string t = "e1u1/wall1_1 0 0 0 1 1\n";
            // Three planes through the low corner, then three through the high one. Point order
            // sets the outward normals; swapping a plane's last two points would turn it inwards.
            map += "{\n" + p(v[0], v[1], v[2]) + p(v[0], v[1] + 1, v[2]) + p(v[0], v[1], v[2] + 1) + t +
                   p(v[0], v[1], v[2]) + p(v[0], v[1], v[2] + 1) + p(v[0] + 1, v[1], v[2]) + t +
                   p(v[0], v[1], v[2]) + p(v[0] + 1, v[1], v[2]) + p(v[0], v[1] + 1, v[2]) + t +
                   p(v[3], v[4], v[5]) + p(v[3], v[4] + 1, v[5]) + p(v[3] + 1, v[4], v[5]) + t +
                   p(v[3], v[4], v[5]) + p(v[3] + 1, v[4], v[5]) + p(v[3], v[4], v[5] + 1) + t +
                   p(v[3], v[4], v[5]) + p(v[3], v[4], v[5] + 1) + p(v[3], v[4] + 1, v[5]) + t + "}\n";
        }
        map += "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"128 128 64\"\n}\n";
        // Kept outside target/, so sample.map appears there only once the client runs, even with a
        // failing status.
        const std::string source = root.Write("tools/client.map", map);
        return WriteStandIn(root.Path("tools/client"),
                            {"client", root.Path("tools.log"), status, source,
                             root.Path("target/sample.map")},
                            run);
    }

    int Run(const std::vector<std::string>& args) {
        return ServerApp().Start(args, Exe());
    }
};

inline std::vector<std::uint16_t> AllOneCellMasks() {
    std::vector<std::uint16_t> masks;
    // Masks 1 to 15, leaving out 0; passed to WriteOneCellFoundry, each mask equals its module's
    // identifier.
    for (std::uint16_t m = 1; m < 16; ++m) masks.push_back(m);
    return masks;
}
