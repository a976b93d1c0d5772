#include "mapfile/piece_maps.h"

PieceMaps::Result PieceMaps::Get(const std::string& map_name) {
    Entry* entry;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::unique_ptr<Entry>& slot = entries_[map_name];
        if (!slot) slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    std::call_once(entry->read, [&] {
        auto map = std::make_shared<MapGeometry>();
        entry->result.status = map->Load(directory_ + map_name);
        if (entry->result.status) entry->result.map = std::move(map);
    });
    return entry->result;
}
