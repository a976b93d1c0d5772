#include "foundation/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every message reaches the listener as it comes, repeats included; read
// back, each distinct message is kept once, in order, with its count.
TEST(Diagnostics, RepeatsAreHeardEachTimeAndCountedOnce) {
    Diagnostics d;
    std::vector<std::string> heard;
    d.Listen([&](const Diagnostics::Entry& e) { heard.push_back(e.Text()); });
    d.Warning("extent too wide", "a.mmd");
    d.Info("growing: 1 pass so far");
    d.Warning("extent too wide", "a.mmd");
    d.Warning("brace not closed", "b.map", 12);
    d.Warning("extent too wide", "a.mmd");
    d.Warning("extent too wide", "c.mmd");  // another file: another message

    EXPECT_EQ(heard, (std::vector<std::string>{"a.mmd: extent too wide", "growing: 1 pass so far",
                                               "a.mmd: extent too wide", "b.map:12: brace not closed",
                                               "a.mmd: extent too wide", "c.mmd: extent too wide"}));
    const std::vector<Diagnostics::Entry> entries = d.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].count, 3);
    EXPECT_EQ(entries[1].kind, Diagnostics::Kind::Info);
    EXPECT_EQ(d.WarningCount(), 5);
    EXPECT_EQ(d.WarningSummary(),
              (std::vector<std::string>{"a.mmd: extent too wide (3 times)",
                                        "b.map:12: brace not closed", "c.mmd: extent too wide"}));
}

// A message is the same only with the same kind, origin, file, line and
// text: a relayed line is kept apart from the program's own words.
TEST(Diagnostics, ErrorsAndRelayedLinesAreKeptApart) {
    Diagnostics d;
    d.Error("the client failed");
    d.Relayed(Diagnostics::Kind::Error, "the client failed");
    d.Warning("the client failed");
    d.Error("the client failed");
    d.Error("the client failed", "a.map", 3);
    d.Relayed(Diagnostics::Kind::Error, "the client failed");
    const std::vector<Diagnostics::Entry> entries = d.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].kind, Diagnostics::Kind::Error);
    EXPECT_FALSE(entries[0].relayed);
    EXPECT_EQ(entries[0].count, 2);
    EXPECT_TRUE(entries[1].relayed);
    EXPECT_EQ(entries[1].count, 2);
    EXPECT_EQ(entries[2].kind, Diagnostics::Kind::Warning);
    EXPECT_EQ(entries[3].Text(), "a.map:3: the client failed");
    EXPECT_EQ(d.WarningCount(), 1);
}
