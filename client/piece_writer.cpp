#include "client/piece_writer.h"

#include <utility>

#include "platform/files.h"

PieceWriter::PieceWriter(std::FILE* stream, bool threaded) : stream_(stream) {
    if (threaded) thread_ = std::thread([this] { Serve(); });
}

PieceWriter::~PieceWriter() { Finish(); }

void PieceWriter::Write(std::string& piece) {
    if (!thread_.joinable()) {
        if (!failed_) failed_ = !Put(piece);
        piece.clear();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waiting_.size() < MAX_WAITING; });
    waiting_.push_back(std::move(piece));
    piece = std::string();
    if (!free_.empty()) {
        piece.swap(free_.back());
        free_.pop_back();
    }
    changed_.notify_all();
}

bool PieceWriter::Finish() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    return !failed_;
}

void PieceWriter::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return done_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        std::string piece = std::move(waiting_.front());
        waiting_.pop_front();
        const bool skip = failed_;
        lock.unlock();
        const bool put = skip || Put(piece);
        piece.clear();
        lock.lock();
        if (!put) failed_ = true;
        free_.push_back(std::move(piece));
        changed_.notify_all();
    }
}

bool PieceWriter::Put(const std::string& piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), stream_) != piece.size()) {
        error_ = platform::LastErrorText();
        return false;
    }
    written_ += static_cast<std::int64_t>(piece.size());
    if (written_ - written_back_ >= WRITEBACK_STEP) {
        platform::StartWriteback(stream_, written_back_, written_ - written_back_);
        written_back_ = written_;
    }
    return true;
}
