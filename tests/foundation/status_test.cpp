#include "foundation/status.h"

#include <gtest/gtest.h>

// How a failure reads: the file, then its line when one is known, each given
// once.
TEST(StatusText, NamesTheFileAndLineOnce) {
    struct Case {
        Status status;
        std::string text;
    } cases[] = {
        {Status::Failure("cannot read", "a.map", "No such file"), "a.map: cannot read: No such file"},
        {Status::Failure("expected '}'", "a.map").AtLine(7), "a.map:7: expected '}'"},
        {Status::Failure("a.map:7: expected '}'", "a.map").AtLine(7), "a.map:7: expected '}'"},
        {Status::Failure("expected '}'").AtLine(3), "line 3: expected '}'"},
        {Status::Failure("no layout"), "no layout"},
        // A message that begins with the file's name but not as its file.
        {Status::Failure("the brush is open", "t"), "t: the brush is open"},
        {Status::Failure("", "a.map", "Disk full").AtLine(2), "a.map:2: Disk full"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.status.Failed());
        EXPECT_EQ(c.status.Text(), c.text);
    }
    const Status failure = Status::Failure("x", "f");
    EXPECT_EQ(failure.AtLine(4).Line(), 4);
    EXPECT_EQ(failure.Line(), 0) << "AtLine on a kept status gives a copy";
    EXPECT_FALSE(Status::Ok().Failed());
}
