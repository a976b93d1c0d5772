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
        if (const Status read = platform::ReadFile(path, entry->bytes); !read) {
            entry->result.status = Status::Failure("cannot read", path, read.SystemError());
            return;
        }
        entry->readable = true;
        entry->digest = ContentHash().Add(entry->bytes).Result();
    });
    return *entry;
}

PieceMaps::Result PieceMaps::Get(const std::string& map_name) {
    Entry& entry = Read(map_name);
    std::call_once(entry.parse, [&] {
        if (!entry.readable) return;
        auto map = std::make_shared<MapGeometry>();
        entry.result.status = map->Parse(entry.bytes, directory_ + map_name);
        if (entry.result.status) entry.result.map = std::move(map);
        std::string().swap(entry.bytes);
    });
    return entry.result;
}

std::optional<ContentHash::Digest> PieceMaps::Digest(const std::string& map_name) {
    const Entry& entry = Read(map_name);
    if (!entry.readable) return std::nullopt;
    return entry.digest;
}
