#include "mapfile/piece_maps.h"

std::shared_ptr<const MapGeometry> PieceMaps::Get(const std::string& map_name, std::string* why) {
    Entry* entry;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::unique_ptr<Entry>& slot = entries_[map_name];
        if (!slot) slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    std::call_once(entry->read, [&] {
        auto map = std::make_shared<MapGeometry>();
        if (map->Load(directory_ + map_name, &entry->why)) entry->map = std::move(map);
    });
    if (!entry->map && why) *why = entry->why;
    return entry->map;
}
