// Temporary: keeps the suite non-empty until the first real tests land.
#include <gtest/gtest.h>
namespace orvo { int processorsPlaceholder(); }
TEST (ProcessorsPlaceholder, Links) { EXPECT_EQ (orvo::processorsPlaceholder(), 1); }
