#include <gtest/gtest.h>
#include "text/text.h"
TEST(Tmp, Builds) { EXPECT_EQ(VLEN("_1play _1stop _1name"), 17); }
