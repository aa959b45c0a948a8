// The selection a shared test program makes from --zeq_sources, and the
// filter syntax it keeps from --gtest_filter.
#include "support/TestSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rows follow GoogleTest's documented filter syntax.
TEST(TestSelection, MatchesGoogleTestFilters)
{
    struct Row {
        const char* filter;
        const char* name;
        bool matches;
    } rows[] = {
        { "*", "Suite.Test", true },
        { "", "Suite.Test", true },
        { "Suite.Test", "Suite.Test", true },
        { "Suite.Tes", "Suite.Test", false },
        { "Suite.*", "Suite.Test", true },
        { "Other.*:Suite.T?st", "Suite.Test", true },
        { "Suite.T?st", "Suite.Tst", false },
        { "*RealStart*", "Window.RealStartShowsIt", true },
        { "-Suite.Test", "Suite.Test", false },
        { "-Suite.Test", "Suite.Other", true },
        { "Suite.*-*Slow*", "Suite.SlowOne", false },
        { "Suite.*-*Slow*:Other.*", "Suite.Fast", true },
        { "Inst/Table.Row/*", "Inst/Table.Row/2", true },
        { "Table.*", "Inst/Table.Row/2", false },
    };
    for (const Row& row : rows)
        EXPECT_EQ(zeq::matchesTestFilter(row.name, row.filter), row.matches) << row.filter << " " << row.name;
}

class SelectionOfThisProgram : public ::testing::Test
{
protected:
    void TearDown() override
    {
        GTEST_FLAG_SET(filter, kept);
        GTEST_FLAG_SET(list_tests, false);
    }

    // Runs the selection on the given arguments; returns the filter it set.
    std::string select(std::vector<std::string> arguments, bool* accepted = nullptr)
    {
        arguments.insert(arguments.begin(), "program");
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = (int)arguments.size();
        const bool ok = zeq::selectTestsOfSources(argc, argv.data());
        if (accepted != nullptr)
            *accepted = ok;
        remaining.assign(argv.begin(), argv.begin() + argc);
        return GTEST_FLAG_GET(filter);
    }

    const std::string kept = GTEST_FLAG_GET(filter);
    std::vector<std::string> remaining;
};

TEST_F(SelectionOfThisProgram, NamesExactlyTheTestsOfTheGivenFile)
{
    GTEST_FLAG_SET(filter, "*");
    EXPECT_EQ(select({ "--zeq_sources=tests/support/TestSelectionTest.cpp", "--other" }),
              "TestSelection.MatchesGoogleTestFilters:"
              "SelectionOfThisProgram.NamesExactlyTheTestsOfTheGivenFile:"
              "SelectionOfThisProgram.KeepsWhatTheFilterChose:"
              "SelectionOfThisProgram.RefusesFilesWithoutTests:"
              "SelectionOfThisProgram.RefusesASelectionOfNoTest");
    EXPECT_EQ(remaining, (std::vector<std::string> { "program", "--other" }));
}

TEST_F(SelectionOfThisProgram, KeepsWhatTheFilterChose)
{
    GTEST_FLAG_SET(filter, "*Keeps*:TestSelection.*");
    EXPECT_EQ(select({ "--zeq_sources=tests/support/TestSelectionTest.cpp" }),
              "TestSelection.MatchesGoogleTestFilters:SelectionOfThisProgram.KeepsWhatTheFilterChose");
}

TEST_F(SelectionOfThisProgram, RefusesFilesWithoutTests)
{
    bool accepted = true;
    // The name must end in the whole path of the file, not in part of it.
    select({ "--zeq_sources=SelectionTest.cpp,tests/support/TestSelection.cpp" }, &accepted);
    EXPECT_FALSE(accepted);
    select({}, &accepted);
    EXPECT_TRUE(accepted);
}

// A run of no test would pass: a filter that chooses nothing of the files
// named, or of the whole program, is refused; a listing of the tests is not.
TEST_F(SelectionOfThisProgram, RefusesASelectionOfNoTest)
{
    struct Row {
        const char* filter;
        const char* sources; // empty: no --zeq_sources
        bool accepted;
    } rows[] = {
        { "Nothing.Here", "--zeq_sources=tests/support/TestSelectionTest.cpp", false },
        { "-SelectionOfThisProgram.*:TestSelection.*", "--zeq_sources=tests/support/TestSelectionTest.cpp", false },
        { "Nothing.Here", "", false },
        { "*.MatchesGoogleTestFilters", "", true },
    };
    for (const Row& row : rows) {
        GTEST_FLAG_SET(filter, row.filter);
        bool accepted = !row.accepted;
        select(*row.sources != '\0' ? std::vector<std::string> { row.sources } : std::vector<std::string> {}, &accepted);
        EXPECT_EQ(accepted, row.accepted) << row.filter << " " << row.sources;
    }
    GTEST_FLAG_SET(filter, "Nothing.Here");
    GTEST_FLAG_SET(list_tests, true);
    bool accepted = false;
    select({ "--zeq_sources=tests/support/TestSelectionTest.cpp" }, &accepted);
    EXPECT_TRUE(accepted);
}

} // namespace
