// The controller's process exit: the status reaches the parent, the line
// printed before it is not lost in a buffer, and an installed handler sees it.
#include "roomwright/controller/FatalExit.h"

#include "support/FatalExitTrap.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(FatalExitDeathTest, ExitsWithTheStatusAfterTheLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fputs("Could not read ZEQ's power status.\n", stderr);
            fatalExit(3);
        },
        ::testing::ExitedWithCode(3), "Could not read ZEQ's power status.");
}

TEST(FatalExit, TrapTurnsTheExitIntoAnException)
{
    FatalExitTrap trap;
    try {
        fatalExit(-1);
    } catch (const FatalExitCalled& e) {
        EXPECT_EQ(e.status, -1);
        return;
    }
    FAIL() << "fatalExit returned";
}
