#include "mapfile/piece_maps.h"

#include "foundation/record_bytes.h"
#include "platform/files.h"

PieceMaps::Entry& PieceMaps::Slot(const std::string& map_name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<Entry>& slot = entries_[map_name];
    if (!slot) slot = std::make_unique<Entry>();
    return *slot;
}

PieceMaps::Entry& PieceMaps::Read(const std::string& map_name) { return Read(Slot(map_name), map_name); }

PieceMaps::Entry& PieceMaps::Read(Entry& entry, const std::string& map_name) {
    std::call_once(entry.read, [&] {
        const std::string path = directory_ + map_name;
        // As MapGeometry::Load reads and reports it.
        auto bytes = std::make_shared<std::string>();
        if (const Status read = platform::ReadFile(path, *bytes); !read) {
            entry.result.status = Status::Failure("cannot read", path, read.SystemError());
            return;
        }
        entry.readable = true;
        entry.digest = ContentHash().Add(*bytes).Result();
        entry.bytes = std::move(bytes);
    });
    return entry;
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
    Entry& entry = Slot(map_name);
    std::call_once(entry.known, [&] {
        // The version is taken before the bytes are read: a change between
        // the two gives the file another version, so the record put below
        // is never found again.
        // Records that held nothing (a first run) are neither looked in nor
        // added to: a first run costs what it did, and the next one keeps
        // the digests.
        const std::string path = directory_ + map_name;
        const std::string version = look_up_ ? platform::SettledFileVersion(path) : std::string();
        const ContentHash::Digest key = ContentHash().Add("map bytes").Add(path).Add(version).Result();
        if (!version.empty())
            if (const std::optional<std::string> kept = records_->Find(key)) {
                RecordBytes in(*kept);
                std::int64_t a = 0, b = 0;
                if (in.GetInt(a) && in.GetInt(b) && in.AtEnd()) {
                    entry.known_digest = ContentHash::Digest{static_cast<std::uint64_t>(a),
                                                             static_cast<std::uint64_t>(b)};
                    return;
                }
            }
        if (!Read(entry, map_name).readable) return;
        entry.known_digest = entry.digest;
        if (version.empty()) return;
        RecordBytes out;
        out.PutInt(static_cast<std::int64_t>(entry.digest.a));
        out.PutInt(static_cast<std::int64_t>(entry.digest.b));
        records_->Put(key, out.Text());
    });
    return entry.known_digest;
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
