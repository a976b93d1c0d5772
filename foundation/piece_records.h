#pragma once
// Results worked out from a foundry's pieces (a piece's measured figures,
// the places its walk found), kept between runs in one file so that a run
// does not work them out again. Each record is known by a digest of all
// that decided it (the piece's map, its cells, the settings it used), and
// the file by the build of the code that made it. The file is read and
// written whole: one that is missing, torn, of another build or not ours
// holds nothing, and one that cannot be written is no error: the next run
// works the results out again. The server and the client share it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/content_hash.h"
#include "foundation/status.h"

class PieceRecords {
public:
    static constexpr const char* FILE_NAME = "velloran-pieces.cache";
    // Records past this many are dropped when the file is written, those
    // this run used kept first.
    static constexpr std::size_t MAX_RECORDS = 4096;

    // The records of the file at path; none when it is not a sound file of
    // this build.
    explicit PieceRecords(std::string path);
    virtual ~PieceRecords() = default;
    PieceRecords(const PieceRecords&) = delete;
    PieceRecords& operator=(const PieceRecords&) = delete;

    // The records file of a folder (ending in a separator).
    static std::shared_ptr<PieceRecords> In(const std::string& directory) {
        return std::make_shared<PieceRecords>(directory + FILE_NAME);
    }

    // The record of key, if kept. Threads may ask and put at once.
    std::optional<std::string> Find(const ContentHash::Digest& key);
    void Put(const ContentHash::Digest& key, std::string bytes);
    // Writes the file when a record was put since it was read; a failure
    // names the file and why it could not be written (the folder read-only,
    // the disk full).
    Status Save();
    std::size_t Size() const { return records_.size(); }
    // Whether any record is kept; threads may ask while others put.
    bool HoldsAny() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return !records_.empty();
    }
    // How many records Find has found.
    std::size_t Hits() const { return hits_; }

    // What identifies the build: a digest of the sources of the code whose
    // results are kept.
    static const char* CodeStamp();

private:
    struct Record {
        std::string bytes;
        bool used = false;
    };
    bool Read(const std::string& text);

    std::string path_;
    std::mutex mutex_;
    std::map<ContentHash::Digest, Record> records_;
    bool changed_ = false;
    std::size_t hits_ = 0;
};
