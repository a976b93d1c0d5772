#pragma once
// The prefab maps of a run, each read and parsed once however many stages
// want it (the estimate of the level's limits, the gameplay stage's walks of
// the pieces). A map is read on first use, and parsed on the first use that
// needs the parse (a stage whose result is kept in PieceRecords needs only
// the map's bytes, to know it is the same map); threads may ask at once,
// for the same map or others, and each map is read by one of them. Given
// the run's records, a map unchanged since an earlier run has its digest
// from them and is not read for it.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/content_hash.h"
#include "foundation/piece_records.h"
#include "foundation/status.h"
#include "mapfile/map_geometry.h"

class PieceMaps {
public:
    // Maps are named relative to source_directory (ending in a separator).
    explicit PieceMaps(std::string source_directory, std::shared_ptr<PieceRecords> records = nullptr)
        : directory_(std::move(source_directory)),
          records_(std::move(records)),
          look_up_(records_ && records_->HoldsAny()) {}
    virtual ~PieceMaps() = default;
    PieceMaps(const PieceMaps&) = delete;
    PieceMaps& operator=(const PieceMaps&) = delete;

    const std::string& Directory() const { return directory_; }
    // A map as read: null, with the reader's failure, when it cannot be.
    struct Result {
        std::shared_ptr<const MapGeometry> map;
        Status status;
    };
    // The map named map_name; asked again, the same answer.
    Result Get(const std::string& map_name);
    // A digest of the map's bytes, or none when it cannot be read.
    std::optional<ContentHash::Digest> Digest(const std::string& map_name);
    // The map's bytes as read, for a reader of its own; null when it cannot be read.
    std::shared_ptr<const std::string> Bytes(const std::string& map_name);

private:
    struct Entry {
        std::once_flag read, parse, known;
        bool readable = false;
        std::shared_ptr<const std::string> bytes;  // kept here until the parse
        ContentHash::Digest digest;
        Result result;
        std::optional<ContentHash::Digest> known_digest;  // what Digest answers
    };
    Entry& Slot(const std::string& map_name);
    Entry& Read(const std::string& map_name);
    Entry& Read(Entry& entry, const std::string& map_name);

    std::string directory_;
    std::shared_ptr<PieceRecords> records_;
    // Whether the records held any when given (none in a first run).
    bool look_up_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};
