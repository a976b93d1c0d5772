#include "mapfile/piece_maps.h"

#include "platform/files.h"

PieceMaps::Entry& PieceMaps::Read(const std::string& map_name) {
    Entry* entry;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::unique_ptr<Entry>& slot = entries_[map_name];
        if (!slot) slot = std::make_unique<Entry>();
        entry = slot.get();
    }
    std::call_once(entry->read, [&] {
        const std::string path = directory_ + map_name;
        // As MapGeometry::Load reads and reports it.
        if (!platform::ReadFile(path, entry->bytes)) {
            entry->why = path + ": cannot read: " + platform::LastErrorText();
            return;
        }
        entry->readable = true;
        entry->digest = ContentHash().Add(entry->bytes).Result();
    });
    return *entry;
}

std::shared_ptr<const MapGeometry> PieceMaps::Get(const std::string& map_name, std::string* why) {
    Entry& entry = Read(map_name);
    std::call_once(entry.parse, [&] {
        if (!entry.readable) return;
        auto map = std::make_shared<MapGeometry>();
        if (map->Parse(entry.bytes, directory_ + map_name, &entry.why)) entry.map = std::move(map);
        std::string().swap(entry.bytes);
    });
    if (!entry.map && why) *why = entry.why;
    return entry.map;
}

std::optional<ContentHash::Digest> PieceMaps::Digest(const std::string& map_name, std::string* why) {
    Entry& entry = Read(map_name);
    if (!entry.readable) {
        if (why) *why = entry.why;
        return std::nullopt;
    }
    return entry.digest;
}
