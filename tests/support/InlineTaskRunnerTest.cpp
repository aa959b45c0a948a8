#include "support/InlineTaskRunner.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A task whose body is a lambda, as each operation's own task would be.
struct LambdaTask final : BackgroundTask
{
    explicit LambdaTask(std::function<void(TaskContext&)> f) : body(std::move(f)) {}
    void run(TaskContext& context) override { body(context); }
    std::function<void(TaskContext&)> body;
};

// Polls until told to stop or `limit` rounds passed; returns the rounds done.
int pollLoop(TaskContext& context, int limit)
{
    int rounds = 0;
    while (rounds < limit && !context.threadShouldExit())
        ++rounds;
    return rounds;
}

} // namespace

TEST(InlineTaskRunner, RunsTheTaskOnItsOwnThreadToItsEnd)
{
    InlineTaskRunner runner;
    EXPECT_EQ(&TaskRunner::get(), &runner);
    std::thread::id worker;
    LambdaTask task([&](TaskContext& c) {
        worker = std::this_thread::get_id();
        c.setStatusMessage("half");
        c.setProgress(0.5);
        c.setProgress(-1.0);
    });
    EXPECT_TRUE(TaskRunner::get().run({ "Reading data from ZEQ...", false, false }, task));
    EXPECT_NE(worker, std::thread::id());
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(runner.progress(), (std::vector<double> { 0.5, -1.0 }));
    EXPECT_EQ(runner.statusMessages(), (std::vector<juce::String> { "half" }));
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].title, "Reading data from ZEQ...");
    EXPECT_FALSE(runner.runs()[0].progressBar);
}

TEST(InlineTaskRunner, CancelsAfterTheGivenPollsOnlyWithACancelButton)
{
    struct Case { bool cancelButton; int cancelAfter; bool expectResult; int expectRounds; };
    const Case cases[] = {
        { true, 3, false, 3 },  // "Cancel" pressed after three polls
        { true, 0, false, 0 },  // pressed before the first poll
        { true, -1, true, 10 }, // never pressed
        { false, 3, true, 10 }, // no button: nothing to press
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cancelButton << " " << c.cancelAfter);
        InlineTaskRunner runner;
        runner.cancelAfterPolls(c.cancelAfter);
        int rounds = -1;
        LambdaTask task([&](TaskContext& context) { rounds = pollLoop(context, 10); });
        EXPECT_EQ(runner.run({ "Measuring...", true, c.cancelButton }, task), c.expectResult);
        EXPECT_EQ(rounds, c.expectRounds);
    }
}
