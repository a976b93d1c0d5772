#pragma once
// Writes a large file piece by piece on a thread of its own, while the
// pieces after them are made, and asks the system, from another thread, to
// start putting each megabyte written on the disk, so that the rename which
// puts the file in place has little left to do. The buffers handed over come back for later
// pieces, so that a run makes only a few of them. Without a thread the pieces
// are written as they are handed over; either way in the order given.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/thread.h"

class PieceWriter {
public:
    // At most this many pieces wait for the thread; more wait in Write. The
    // system writes a large file more slowly than the passes make it, so
    // that the passes run well ahead (a few megabytes of the map held) and
    // the thread is never without a piece to write.
    static constexpr std::size_t MAX_WAITING = 64;
    // The system is asked to put the file on the disk in steps this long
    // (smaller steps cost more than they save).
    static constexpr std::int64_t WRITEBACK_STEP = 1 << 20;

    // Writes to stream, which is unbuffered and stays open until Finish.
    PieceWriter(std::FILE* stream, bool threaded);
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // Takes piece to write; piece is left empty, with the room of an earlier
    // piece when one is free.
    void Write(std::string& piece);
    // Waits until every piece is written; false when a write failed, with
    // the system's text in Error (the pieces after it are not written).
    bool Finish();
    const std::string& Error() const { return error_; }

private:
    void Serve();
    void WriteBack();
    // Writes one piece at the file's end; false, with error_, when it fails.
    bool Put(const std::string& piece);

    std::FILE* stream_;
    // Bytes written, and of them asked to go on the disk (under mutex_ with
    // the threads).
    std::int64_t written_ = 0;
    std::int64_t written_back_ = 0;
    std::string error_;
    bool failed_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;          // the pieces waiting or free
    std::condition_variable written_changed_;  // written_, written_all_
    std::deque<std::string> waiting_;
    std::vector<std::string> free_;
    bool done_ = false;         // no more pieces come
    bool written_all_ = false;  // and every piece is written
    platform::Thread thread_;
    platform::Thread writeback_;
};
