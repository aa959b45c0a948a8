// Re-runs the scipy oracle and checks that the committed fixture is what it computes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(FiltersOracle, FixtureMatchesScipy)
{
    const char* python = std::getenv("ZEQ_PYTHON");
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    ASSERT_NE(python, nullptr) << "ZEQ_PYTHON is not set";
    ASSERT_NE(root, nullptr) << "ZEQ_SOURCE_DIR is not set";
    const std::string command = std::string(python) + " " + root + "/tests/common/filters_oracle.py --check";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
