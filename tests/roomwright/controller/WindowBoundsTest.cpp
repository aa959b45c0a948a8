// Where the main window reopens, by the stored bounds and the display's user area.
#include "roomwright/controller/WindowBounds.h"

#include <gtest/gtest.h>

TEST(WindowBounds, RestoreTable)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
        int currentHeight, lastWidth, lastHeight, lastX, lastY;
        juce::Rectangle<int> want;
    };
    const juce::Rectangle<int> sxga(0, 0, 1280, 1024), fullHd(0, 0, 1920, 1080);
    const Case cases[] = {
        // Centred: width min(1280, 1402), height min(760, 1024, 877).
        {"empty preferences", sxga, 760, -1, -1, -1, -1, {0, 132, 1280, 760}},
        {"one value missing", sxga, 760, 800, 600, -1, 10, {0, 132, 1280, 760}},
        {"tall window, empty preferences", fullHd, 1000, -1, -1, -1, -1, {259, 102, 1402, 877}},
        {"closed at 1920 x 1080", fullHd, 760, 1920, 1080, 0, 0, {0, 0, 1402, 877}},
        {"small window kept", sxga, 760, 900, 700, 30, 40, {30, 40, 900, 700}},
        {"far right and below", sxga, 760, 900, 700, 5000, 3000, {1030, 774, 900, 700}},
        {"left of and above the area", {100, 40, 1280, 1000}, 760, 900, 700, -300, 0, {100, 40, 900, 700}},
        {"narrow display", {0, 0, 1024, 600}, 760, 1400, 900, 10, 10, {10, 10, 1024, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowBounds::restore(c.area, c.currentHeight, c.lastWidth, c.lastHeight, c.lastX, c.lastY), c.want)
            << c.what;
}
