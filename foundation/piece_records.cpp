/*
 * Keeps byte strings under digest keys in memory and carries them from run to run in one file. The
 * constructor loads the file, Find and Put work on the map under the mutex, and Save writes it
 * back if a Put changed something. The file holds the magic, the stamped records and a checksum,
 * and one that fails a check is treated as holding no records.
 */
#include "foundation/piece_records.h"

#include <string_view>
#include <vector>

#include "foundation/record_bytes.h"
#include "platform/files.h"

namespace {
constexpr std::string_view MAGIC = "velloran piece records 1\n";
constexpr std::size_t DIGEST_BYTES = 16;

ContentHash::Digest Checksum(std::string_view body) { return ContentHash().Add(body).Result(); }
}  // namespace

PieceRecords::PieceRecords(std::string path) : path_(std::move(path)) {
    std::string text;
    // Read may have stored some records before it failed, so they are dropped here.
    if (platform::ReadFile(path_, text) && !Read(text)) records_.clear();
}

bool PieceRecords::Read(const std::string& text) {
    if (text.size() < MAGIC.size() + DIGEST_BYTES || text.compare(0, MAGIC.size(), MAGIC) != 0) return false;
    // The checksum covers the magic too: everything except the two integers at the end.
    const std::string_view body(text.data(), text.size() - DIGEST_BYTES);
    RecordBytes tail(std::string_view(text).substr(body.size()));
    std::int64_t a = 0, b = 0;
    if (!tail.GetInt(a) || !tail.GetInt(b)) return false;
    const ContentHash::Digest sum = Checksum(body);
    if (sum.a != static_cast<std::uint64_t>(a) || sum.b != static_cast<std::uint64_t>(b)) return false;
    RecordBytes in(body.substr(MAGIC.size()));
    std::string stamp;
    std::size_t count = 0;
    // Records written under a different CodeStamp are refused as a whole.
    if (!in.GetString(stamp) || stamp != CodeStamp() || !in.GetCount(count, 24)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t ka = 0, kb = 0;
        std::string bytes;
        if (!in.GetInt(ka) || !in.GetInt(kb) || !in.GetString(bytes)) return false;
        records_[{static_cast<std::uint64_t>(ka), static_cast<std::uint64_t>(kb)}].bytes = std::move(bytes);
    }
    return in.AtEnd();
}

std::optional<std::string> PieceRecords::Find(const ContentHash::Digest& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = records_.find(key);
    if (found == records_.end()) return std::nullopt;
    // Gives the record precedence when Save has to choose.
    found->second.used = true;
    ++hits_;
    return found->second.bytes;
}

void PieceRecords::Put(const ContentHash::Digest& key, std::string bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Record& record = records_[key];
    // Putting the same bytes into a record not yet used still counts as a change, because its new
    // mark affects what Save keeps.
    changed_ = changed_ || record.bytes != bytes || !record.used;
    record.bytes = std::move(bytes);
    record.used = true;
}

Status PieceRecords::Save() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!changed_) return Status::Ok();
    // Those this run used first, then the others while there is room.
    std::vector<const std::pair<const ContentHash::Digest, Record>*> kept;
    // With room for 3, two used and four unused records leave both used ones and the first unused
    // one in key order.
    for (const bool used : {true, false})
        for (const auto& entry : records_)
            if (entry.second.used == used && kept.size() < MAX_RECORDS) kept.push_back(&entry);
    RecordBytes out;
    out.PutString(CodeStamp());
    out.PutInt(static_cast<std::int64_t>(kept.size()));
    for (const auto* entry : kept) {
        out.PutInt(static_cast<std::int64_t>(entry->first.a));
        out.PutInt(static_cast<std::int64_t>(entry->first.b));
        out.PutString(entry->second.bytes);
    }
    std::string text(MAGIC);
    text += out.Text();
    const ContentHash::Digest sum = Checksum(text);
    RecordBytes end;
    end.PutInt(static_cast<std::int64_t>(sum.a));
    end.PutInt(static_cast<std::int64_t>(sum.b));
    text += end.Text();
    // A failed write leaves changed_ set, so a later Save tries again.
    if (Status written = platform::WriteFileAtomically(path_, text); !written) return written;
    changed_ = false;
    return Status::Ok();
}
