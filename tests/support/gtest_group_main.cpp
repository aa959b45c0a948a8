// GoogleTest main of the test programs without JUCE: runs the tests of the
// source files named by --zeq_sources (all of them without it).
#include "TestSelection.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!zeq::selectTestsOfSources(argc, argv))
        return 1;
    return RUN_ALL_TESTS();
}
