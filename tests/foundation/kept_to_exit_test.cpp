#include "foundation/kept_to_exit.h"

#include <gtest/gtest.h>

namespace {

int freed = 0;

struct Counted {
    ~Counted() { ++freed; }
    int value = 7;
};

// The switch holds for the whole program, so this binary holds this test alone.
TEST(KeptToExit, IsFreedAtItsScopesEndUntilTheProgramSaysItEndsAfterItsTask) {
    {
        const KeptToExit<Counted> kept;
        EXPECT_EQ(kept->value, 7);
    }
    EXPECT_EQ(freed, 1);
    KeepToExit::Start();
    for (int i = 0; i < 3; ++i) {
        const KeptToExit<Counted> kept;
        (*kept).value = i;
    }
    EXPECT_EQ(freed, 1);
}

}  // namespace
