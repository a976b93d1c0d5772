// Writing a file in pieces, on a thread of its own or not: every piece in
// the order given, the buffers handed back, and a failed write told.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/piece_writer.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(PieceWriter, WritesEveryPieceInOrderAndHandsBuffersBack) {
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "inline");
        const TempDir dir;
        const std::string path = dir.Path("out.txt");
        std::FILE* stream = std::fopen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        std::setvbuf(stream, nullptr, _IONBF, 0);
        std::string expected;
        {
            PieceWriter writer(stream, threaded);
            std::string piece;
            // More pieces than wait at once, of changing sizes, past a
            // step of the writeback.
            for (int i = 0; i < 40; ++i) {
                piece.append(static_cast<std::size_t>(1 + i * 7919 % 60000), static_cast<char>('a' + i % 26));
                piece += '\n';
                expected += piece;
                writer.Write(piece);
                EXPECT_TRUE(piece.empty());
            }
            EXPECT_TRUE(writer.Finish());
            EXPECT_TRUE(writer.Finish());  // (again: nothing more to wait for)
        }
        std::fclose(stream);
        EXPECT_EQ(TempDir::ReadFile(path), expected);
    }
}

TEST(PieceWriter, AFailedWriteIsToldAndTheRestIsDropped) {
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "inline");
        const TempDir dir;
        const std::string path = dir.Write("read-only.txt", "");
        // A stream opened for reading takes no writes.
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        std::setvbuf(stream, nullptr, _IONBF, 0);
        PieceWriter writer(stream, threaded);
        for (int i = 0; i < 10; ++i) {
            std::string piece(1000, 'x');
            writer.Write(piece);
        }
        EXPECT_FALSE(writer.Finish());
        EXPECT_FALSE(writer.Error().empty());
        std::fclose(stream);
        EXPECT_EQ(TempDir::ReadFile(path), "");
    }
}

}  // namespace
