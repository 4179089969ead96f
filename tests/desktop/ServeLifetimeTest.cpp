/*
 * Checks CServeLifetime's verdict against a table. Each case builds a fresh lifetime, with a flag
 * for whether the server was launched and a 60000 ms limit, then feeds it a series of looks and
 * compares each verdict. Going by the expectations, a launched server ends when its hold count
 * falls to zero after any hold was taken. One that was never held ends once 60000 ms have passed
 * since the first look or the last busy look. One that was not launched never ends.
 */
#include "CServeLifetime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using End = CServeLifetime::End;

// One look: holds now, holds ever taken, busy, time; and the verdict.
struct Look {
    int holds;
    // This counts holds taken over the whole life, so a hold that came and went between two looks
    // still shows as 1.
    int taken;
    bool busy;
    std::uint64_t nowMs;
    End end;
};

TEST(ServeLifetime, AServerForAClientEndsWhenItsClientsAreGoneOrNeverCame)
{
    struct Case {
        const char* what;
        bool launched;
        std::vector<Look> looks;
    };
    const Case cases[] = {
        {"held, then let go", true, {{1, 1, false, 0, End::None}, {0, 1, false, 200, End::LastClientLeft}}},
        {"a hold that came and went between two looks", true, {{0, 1, false, 200, End::LastClientLeft}}},
        {"let go while a sweep runs",
         true,
         {{1, 1, true, 0, End::None}, {0, 1, true, 200, End::LastClientLeft}}},
        {"two clients, one left", true, {{2, 2, false, 0, End::None}, {1, 2, false, 200, End::None}}},
        {"nobody held it: idle",
         true,
         {{0, 0, false, 1000, End::None}, {0, 0, false, 60999, End::None}, {0, 0, false, 61000, End::Idle}}},
        {"a job without holds keeps it",
         true,
         {{0, 0, true, 0, End::None},
          {0, 0, true, 90000, End::None},
          {0, 0, false, 149999, End::None},
          {0, 0, false, 150000, End::Idle}}},
        {"started by hand: never ends here",
         false,
         {{1, 1, false, 0, End::None}, {0, 1, false, 100, End::None}, {0, 1, false, 999999, End::None}}},
    };
    for (const Case& c : cases) {
        // A worked example from the job case: busy at 90000, not busy at 149999, idle at 150000.
        // That is 90000 + 60000.
        CServeLifetime lifetime(c.launched, 60000);
        for (const Look& look : c.looks)
            EXPECT_EQ(lifetime.Check(look.holds, look.taken, look.busy, look.nowMs), look.end)
                << c.what << " at " << look.nowMs;
    }
}

}  // namespace
