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
        auto bytes = std::make_shared<std::string>();
        if (const Status read = platform::ReadFile(path, *bytes); !read) {
            entry->result.status = Status::Failure("cannot read", path, read.SystemError());
            return;
        }
        entry->readable = true;
        entry->digest = ContentHash().Add(*bytes).Result();
        entry->bytes = std::move(bytes);
    });
    return *entry;
}

PieceMaps::Result PieceMaps::Get(const std::string& map_name) {
    Entry& entry = Read(map_name);
    std::call_once(entry.parse, [&] {
        if (!entry.readable) return;
        std::shared_ptr<const std::string> bytes;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            bytes = std::move(entry.bytes);  // (Bytes reads them again from now on)
        }
        auto map = std::make_shared<MapGeometry>();
        entry.result.status = map->Parse(*bytes, directory_ + map_name);
        if (entry.result.status) entry.result.map = std::move(map);
    });
    return entry.result;
}

std::optional<ContentHash::Digest> PieceMaps::Digest(const std::string& map_name) {
    const Entry& entry = Read(map_name);
    if (!entry.readable) return std::nullopt;
    return entry.digest;
}

std::shared_ptr<const std::string> PieceMaps::Bytes(const std::string& map_name) {
    Entry& entry = Read(map_name);
    if (!entry.readable) return nullptr;
    // Taken before the parse lets go of them, or read again after it.
    std::shared_ptr<const std::string> bytes;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        bytes = entry.bytes;
    }
    if (bytes) return bytes;
    auto again = std::make_shared<std::string>();
    if (!platform::ReadFile(directory_ + map_name, *again)) return nullptr;
    return again;
}
