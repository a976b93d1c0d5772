#pragma once
// ASSERT_TRUE(Succeeded(map.Parse(text, "a.map"))): a failed Status makes
// the assertion fail with the Status's text.
#include <gtest/gtest.h>

#include "foundation/status.h"

inline ::testing::AssertionResult Succeeded(const Status& status) {
    if (!status.Failed()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << status.Text();
}
