// The real progress-window runner under the virtual display, driven through
// its window as a user would.
#include "support/WhenModal.h"
#include "ui/BackgroundTask.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "support/UnderWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// The pause between two polls of a task, in milliseconds. A loop bounded to 3000 polls therefore
// gives up after about 30 seconds, so a window that is not found ends in a failed check and not in
// a hang.
constexpr int pollMs = 10;

// Turns a lambda into a task. The body loops and sleeps while the driver works the window, so the
// two run side by side, and what they share is an atomic or a WaitableEvent. The lambdas capture
// the test's locals by reference, which relies on the runner returning after the body has ended.
struct LambdaTask final : BackgroundTask
{
    explicit LambdaTask(std::function<void(TaskContext&)> f) : body(std::move(f)) {}
    void run(TaskContext& context) override { body(context); }
    std::function<void(TaskContext&)> body;
};

// The progress window of a task, once it is the foremost modal window.
juce::AlertWindow* progressWindow(const juce::String& title)
{
    auto* window = WhenModal::alertWindow();
    // Comparing the title keeps a driver from acting on some other alert window that happens to be
    // in front.
    return window != nullptr && window->getName() == title ? window : nullptr;
}

} // namespace

// The driver must exist before run() is called, because run() does not return until the task is
// over. A driver step that returns false is asked again later; one that returns true is done.
TEST(ProgressWindowRunner, CancelThroughTheWindowStopsATaskAtItsNextPoll)
{
    std::atomic<bool> sawExit { false };
    std::atomic<bool> finished { false };
    std::atomic<int> polls { 0 };
    LambdaTask task([&](TaskContext& c) {
        c.setProgress(-1.0);
        while (!c.threadShouldExit())
        {
            ++polls;
            juce::Thread::sleep(pollMs);
        }
        sawExit = true;
        finished = true;
    });

    bool hadCancel = false;
    WhenModal driver([&](juce::Component&) {
        auto* window = progressWindow("Measuring...");
        // Two polls show that the task is really looping, so the click interrupts running work and
        // not a thread that is still starting.
        if (window == nullptr || polls < 2)
            return false;
        auto* cancel = WhenModal::findButton(*window, "Cancel");
        hadCancel = cancel != nullptr;
        if (cancel != nullptr)
            cancel->triggerClick();
        return true;
    });

    EXPECT_FALSE(TaskRunner::get().run({ "Measuring...", true, true }, task));
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(hadCancel);
    // It ended on its own poll, not by the runner's time-out.
    EXPECT_TRUE(sawExit);
    EXPECT_TRUE(finished);
}

// Escape is pressed while the task waits for the release. Had the key ended the task, the body
// would return early, leave finished false and fail the last check.
TEST(ProgressWindowRunner, WindowWithoutCancelButtonClosesOnlyWhenTheThreadEnds)
{
    juce::WaitableEvent release;
    std::atomic<bool> finished { false };
    LambdaTask task([&](TaskContext& c) {
        c.setStatusMessage("working");
        while (!release.wait(pollMs))
            if (c.threadShouldExit())
                return;
        finished = true;
    });

    int round = 0;
    // Starts at the failing value, so the test cannot pass unless the driver has looked for the
    // button.
    bool hadButton = true;
    bool stayedOpen = false;
    WhenModal driver([&](juce::Component& modal) {
        auto* window = progressWindow("Sending data to ZEQ...");
        if (window == nullptr)
            return false;
        // Counts only the calls that found the window: round 0 looks and presses Escape, rounds 1
        // and 2 give the window time to react, and round 3 checks that it is still modal and then
        // frees the task.
        switch (round++)
        {
            case 0:
                hadButton = WhenModal::findButton(*window, "Cancel") != nullptr;
                WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey));
                return false;
            case 1:
            case 2:
                return false; // let the window's own timer look at it
            default:
                stayedOpen = window->isCurrentlyModal(false) && window->isVisible();
                release.signal();
                return true;
        }
    });

    EXPECT_TRUE(TaskRunner::get().run({ "Sending data to ZEQ...", false, false }, task));
    EXPECT_TRUE(driver.done());
    EXPECT_FALSE(hadButton);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(finished);
}

// A task of a known size asks for the percentage: its window's bar keeps it.
TEST(ProgressWindowRunner, PercentageShownOnlyWhereTheTaskAsks)
{
    for (const bool percentage : { true, false })
    {
        std::atomic<bool> seen { false };
        LambdaTask task([&](TaskContext& c) {
            c.setProgress(0.42);
            for (int i = 0; i < 3000 && !seen; ++i)
                juce::Thread::sleep(pollMs);
        });
        int bars = 0;
        // Starts as the opposite of what is expected, so a bar that was not examined fails the
        // comparison below.
        bool shows = !percentage;
        WhenModal driver([&](juce::Component&) {
            auto* window = progressWindow("Uploading...");
            if (window == nullptr)
                return false;
            for (auto* child : window->getChildren())
                if (auto* bar = dynamic_cast<juce::ProgressBar*>(child))
                {
                    ++bars;
                    shows = CORVASTICLookAndFeel::showsPercentage(*bar);
                }
            seen = true;
            return true;
        });
        TaskSpec upload { "Uploading...", true, false };
        upload.percentage = percentage;
        EXPECT_TRUE(TaskRunner::get().run(upload, task));
        ASSERT_TRUE(driver.done());
        EXPECT_EQ(bars, 1);
        EXPECT_EQ(shows, percentage);
    }
}

TEST(ProgressWindowRunner, TheWindowAndWhatItShowedGoWhenTheTaskEnds)
{
    UnderWindow under;
    ASSERT_TRUE(under.screen.ok());
    // The later check at the covered spot means something only if this window can be seen on the
    // display to begin with.
    ASSERT_TRUE(under.showsItselfAt(under.getScreenBounds().getCentre()));

    // The task lasts until its window is seen on the display.
    const juce::String title = "Processing Data...";
    std::atomic<bool> seen { false };
    LambdaTask task([&](TaskContext& c) {
        c.setProgress(-1.0);
        for (int i = 0; i < 3000 && !seen; ++i)
            juce::Thread::sleep(pollMs);
    });
    juce::Rectangle<int> covered;
    WhenModal driver([&](juce::Component&) {
        auto* window = progressWindow(title);
        if (window == nullptr || !window->isShowing())
            return false;
        // Kept for after the run, when the window can no longer be asked where it was.
        covered = window->getScreenBounds();
        // The mask drops the alpha byte, since the display's pixel is compared as plain RGB. While
        // the spot still has the colour of the window beneath, the progress window has not been
        // painted there.
        if (under.pixelAt(covered.getCentre()) == (UnderWindow::colour & 0xFFFFFFu))
            return false; // not drawn yet
        seen = true;
        return true;
    });

    EXPECT_TRUE(TaskRunner::get().run({ title, true, false }, task));
    ASSERT_TRUE(driver.done());
    // Gone from the display as the run returns, and the window beneath shows
    // again where it was, with no input from a person.
    EXPECT_FALSE(under.screen.showsWindowTitled(title.toStdString()));
    EXPECT_TRUE(under.showsItselfAt(covered.getCentre())) << "what the progress window showed stays on the screen";
}
