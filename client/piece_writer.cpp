/*
 * Pieces go from Write through a bounded queue to Serve, which puts them on the stream and counts
 * the bytes, while WriteBack follows that count. The queue, emptied buffers, counts and flags are
 * shared under one mutex, released during the slow file calls. With threads, Error is to be read
 * only after Finish has joined them.
 */
#include "client/piece_writer.h"

#include <utility>

#include "platform/files.h"

PieceWriter::PieceWriter(std::FILE* stream, bool threaded) : stream_(stream) {
    if (!threaded) return;
    thread_ = platform::Thread([this] { Serve(); }, platform::Thread::Start::AwayFromParent);
    writeback_ = platform::Thread([this] { WriteBack(); }, platform::Thread::Start::AwayFromParent);
}

PieceWriter::~PieceWriter() { Finish(); }

void PieceWriter::Write(std::string& piece) {
    if (!thread_.Joinable()) {
        if (!failed_) failed_ = !Put(piece);
        if (!failed_) written_ += static_cast<std::int64_t>(piece.size());
        if (written_ - written_back_ >= WRITEBACK_STEP) {
            platform::StartWriteback(stream_, written_back_, written_ - written_back_);
            written_back_ = written_;
        }
        piece.clear();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < MAX_WAITING; });
    waiting_.push_back(std::move(piece));
    // A moved-from string has no promised content, so a fresh one makes piece surely empty even
    // when no buffer is free.
    piece = std::string();
    if (!free_.empty()) {
        piece.swap(free_.back());
        free_.pop_back();
    }
    changed_.notify_all();
}

bool PieceWriter::Finish() {
    if (thread_.Joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        // Serve must end before written_all_ is set, so that WriteBack's last look sees the final
        // count.
        thread_.Join();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            written_all_ = true;
        }
        written_changed_.notify_all();
        writeback_.Join();
    }
    return !failed_;
}

void PieceWriter::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return done_ || !waiting_.empty(); });
        // Pieces still queued when done_ is set are written first.
        if (waiting_.empty()) return;
        std::string piece = std::move(waiting_.front());
        waiting_.pop_front();
        // After a failure the pieces are still taken off the queue, unwritten, so that a Write
        // waiting for room wakes.
        const bool skip = failed_;
        lock.unlock();
        const bool put = skip || Put(piece);
        lock.lock();
        if (!put) failed_ = true;
        if (put && !skip) written_ += static_cast<std::int64_t>(piece.size());
        piece.clear();
        free_.push_back(std::move(piece));
        changed_.notify_all();
        if (written_ - written_back_ >= WRITEBACK_STEP) written_changed_.notify_one();
    }
}

// The requests go out on a thread of their own: one can take as long as
// writing a megabyte, and the pieces keep being written meanwhile.
void PieceWriter::WriteBack() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        written_changed_.wait(lock, [&] { return written_all_ || written_ - written_back_ >= WRITEBACK_STEP; });
        // At the end a remainder shorter than a step gets no request.
        if (written_ - written_back_ < WRITEBACK_STEP) return;
        const std::int64_t from = written_back_, length = written_ - written_back_;
        // Claimed before unlocking: with 1048576 asked for and 2621440 written, one request covers
        // 1572864 bytes, and bytes written meanwhile fall to the next.
        written_back_ = written_;
        lock.unlock();
        platform::StartWriteback(stream_, from, length);
        lock.lock();
    }
}

bool PieceWriter::Put(const std::string& piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), stream_) != piece.size()) {
        error_ = platform::LastErrorText();
        return false;
    }
    return true;
}
