/*
 * Checks only that the test binary builds and runs.
 */
#include <gtest/gtest.h>

#include "IDelay.h"

TEST(Skeleton, BuildsAndRuns) { SUCCEED(); }
