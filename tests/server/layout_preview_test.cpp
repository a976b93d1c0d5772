#include <gtest/gtest.h>

#include "server/layout_preview.h"

TEST(LayoutPreview, Placeholder) { SUCCEED(); }
