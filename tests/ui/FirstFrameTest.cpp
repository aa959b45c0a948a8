// The first frame the display shows of a box or a progress window is the
// window's content, not the rectangle of a window its program has not
// painted yet (black, or what was beneath): each kind of progress window the
// programs show, and a box, in each program's look. Read from the display at
// the window's first exposure, on a bare display and under a window manager.
#include "support/FirstFrames.h"
#include "support/Screens.h"
#include "support/UnderWindow.h"
#include "support/WhenModal.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"
#include "ui/WindowRules.h"

#include "default_look.h"

#include <gtest/gtest.h>

#include <atomic>

namespace firstframe {

// Work behind a progress window until the test lets it end.
struct UntilSeen final : BackgroundTask
{
    void run(TaskContext& context) override
    {
        while (!seen && !context.threadShouldExit())
            juce::Thread::sleep(10);
    }
    std::atomic<bool> seen { false };
};

struct Row
{
    const char* title;
    bool box;
    TaskSpec progress;
};

// The share of pixels the frame and the picture have alike; 0 when their
// sizes differ.
double alike(const FirstFrames::Frame& frame, const juce::Image& picture)
{
    if (frame.width != picture.getWidth() || frame.height != picture.getHeight() || frame.pixels.empty())
        return 0.0;
    size_t same = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.pixels[(size_t)(y * frame.width + x)] == (picture.getPixelAt(x, y).getARGB() & 0xFFFFFFu))
                ++same;
    return (double)same / (double)frame.pixels.size();
}

// The first frame above the window's painted picture, for review.
void saveBoth(const FirstFrames::Frame& frame, const juce::Image& picture, const juce::String& name)
{
    const int width = juce::jmax(frame.width, picture.getWidth());
    juce::Image both(juce::Image::RGB, juce::jmax(1, width), juce::jmax(1, frame.height + 4 + picture.getHeight()), true);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            both.setPixelAt(x, y, juce::Colour(0xff000000u | frame.pixels[(size_t)(y * frame.width + x)]));
    juce::Graphics(both).drawImageAt(picture, 0, frame.height + 4);
    screens::save(both, name);
}

} // namespace firstframe

TEST(FirstFrame, BoxesAndProgressWindowsShowTheirContentFromTheirFirstFrame)
{
    using namespace firstframe;
    const Row rows[] = {
        { "Sending data to ZEQ...", false, { "Sending data to ZEQ...", false, false } },
        { "Processing Data...", false, { "Processing Data...", true, false } },
        { "Measuring...", false, { "Measuring...", true, true } },
        { "ZEQ Firmware", false, { "ZEQ Firmware", true, false, true } },
        { "Get ready", true, {} },
    };
    WindowRules::attach();
    UnderWindow under;
    ASSERT_TRUE(under.screen.ok()) << "needs the virtual display";
    ASSERT_TRUE(under.showsItselfAt(under.getScreenBounds().getCentre()));

    for (const Look& look : looks) {
        const DefaultLook programLook(look.variant);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(look.name) + ": " + row.title);
            FirstFrames frames;
            ASSERT_TRUE(frames.ok());
            UntilSeen work;
            juce::Image picture;
            WhenModal driver([&](juce::Component& modal) {
                // Shown, and its first frame read.
                if (!frames.saw(row.title))
                    return false;
                // What the window shows once painted.
                picture = modal.createComponentSnapshot(modal.getLocalBounds(), true, 1.0f);
                if (!row.box) {
                    work.seen = true;
                    return true;
                }
                auto* ok = WhenModal::findButton(modal, "OK");
                if (ok != nullptr)
                    ok->triggerClick();
                return ok != nullptr;
            });
            if (row.box) {
                AlertRequest box;
                box.icon = juce::MessageBoxIconType::InfoIcon;
                box.title = row.title;
                box.message = "Get ready to measure microphone position: 1 (P1)";
                box.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) } };
                Dialogs::get().alert(box);
            } else {
                TaskRunner::get().run(row.progress, work);
            }
            ASSERT_TRUE(driver.done());
            const FirstFrames::Frame first = frames.of(row.title);
            ASSERT_FALSE(first.pixels.empty()) << "no first frame seen";
            saveBoth(first, picture,
                     "first-frame-" + juce::String(look.name) + "-"
                         + juce::String(row.title).retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ").trim().replace(" ", "-").toLowerCase()
                         + (under.screen.hasWindowManager() ? "-managed" : "-bare"));
            EXPECT_GE(alike(first, picture), 0.95) << "the first frame was not the window's content";
        }
    }
}
