#pragma once
// A small world for client tests: fresh settings whose directories lie in a
// temporary directory, a foundry of one-cell modules, prefab map files, and
// the messages the client showed.
#include <string>
#include <utility>
#include <vector>

#include "foundation/descriptor_writer.h"
#include "foundation/foundry.h"
#include "foundation/prefab_module.h"
#include "foundation/config.h"
#include "platform/messages.h"
#include "tests/support/temp_dir.h"

class ClientWorld {
public:
    TempDir dir;
    // The settings a client run would load, with the directories above.
    Config config;
    std::vector<std::pair<platform::MessageKind, std::string>> messages;

    ClientWorld() {
        Config& s = config;
        s.source_directory = dir.Path("foundry/");
        s.template_directory = dir.Path("templates/");
        s.target_directory = dir.Path("maps/");
        dir.Write("foundry/.keep", "");
        dir.Write("templates/.keep", "");
        dir.Write("maps/.keep", "");
        previous_ =
            platform::SetMessageSink([this](platform::MessageKind kind, const std::string& t) {
                messages.push_back({kind, t});
            });
    }
    ~ClientWorld() {
        platform::SetMessageSink(previous_);
    }
    ClientWorld(const ClientWorld&) = delete;
    ClientWorld& operator=(const ClientWorld&) = delete;

    // A module of one cell without openings (AddModule: added to a foundry).
    static PrefabModule Module(std::int32_t id, const std::string& map_name) {
        PrefabModule m;
        m.id = id;
        m.map_name = map_name;
        m.extent = {1, 1, 1};
        Cell c;
        c.filled = 1;
        m.cells.push_back(c);
        return m;
    }
    static const PrefabModule& AddModule(Foundry& foundry, std::int32_t id,
                                         const std::string& map_name) {
        foundry.modules.push_back(Module(id, map_name));
        return foundry.modules.back();
    }
    // The same, also written as a descriptor into the foundry directory.
    void WriteModule(std::int32_t id, const std::string& map_name) {
        DescriptorWriter writer;
        writer.Write(dir.Path("foundry/m" + std::to_string(id) + ".mmd"), Module(id, map_name));
    }
    std::string WritePrefab(const std::string& name, const std::string& text) {
        return dir.Write("foundry/" + name, text);
    }

    // Every message of a kind, one a line.
    std::string Shown(platform::MessageKind kind) const {
        std::string all;
        for (const auto& [k, text] : messages)
            if (k == kind) all += text + "\n";
        return all;
    }
    std::string Errors() const { return Shown(platform::MessageKind::Error); }
    std::string Warnings() const { return Shown(platform::MessageKind::Warning); }
    std::string Infos() const { return Shown(platform::MessageKind::Info); }

private:
    platform::MessageSink previous_;
};
