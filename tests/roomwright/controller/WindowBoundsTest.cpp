// Where the main window reopens, by the stored bounds, the display's user
// area and the frame a window manager puts round the window: where it was,
// whole on the display, frame and all.
#include "roomwright/controller/WindowBounds.h"

#include <gtest/gtest.h>

TEST(WindowBounds, RestoreTable)
{
    using Stored = WindowBounds::Stored;
    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
        juce::BorderSize<int> frame;
        int currentHeight;
        Stored last;
        juce::Rectangle<int> want;
    };
    const juce::Rectangle<int> sxga(0, 0, 1280, 1024), fullHd(0, 0, 1920, 1080);
    const juce::BorderSize<int> none, titled(20, 1, 5, 1); // top, left, bottom, right
    const juce::Point<int> least(700, 500);
    const Case cases[] = {
        // Centred: width min(1280, 1402), height min(760, 1024, 877).
        {"empty preferences", sxga, none, 760, {}, {0, 132, 1280, 760}},
        {"one value missing", sxga, none, 760, {800, 600, -1, 10}, {0, 132, 1280, 760}},
        {"tall window, empty preferences", fullHd, none, 1000, {}, {259, 102, 1402, 877}},
        {"closed at 1920 x 1080", fullHd, none, 760, {1920, 1080, 0, 0}, {0, 0, 1402, 877}},
        {"small window kept", sxga, none, 760, {900, 700, 30, 40}, {30, 40, 900, 700}},
        // Whole on the area: the least move that brings the window inside.
        {"far right and below", sxga, none, 760, {900, 700, 5000, 3000}, {380, 324, 900, 700}},
        {"past the bottom edge", sxga, none, 760, {900, 700, 100, 900}, {100, 324, 900, 700}},
        {"left of and above the area", {100, 40, 1280, 1000}, none, 760, {900, 700, -300, 0}, {100, 40, 900, 700}},
        {"narrow display", {0, 0, 1024, 600}, none, 760, {1400, 900, 10, 10}, {0, 0, 1024, 600}},
        // With a frame: the frame too lies inside, and the window keeps its place inside the frame.
        {"framed, kept", sxga, titled, 760, {900, 700, 31, 60}, {31, 60, 900, 700}},
        {"framed, past the bottom edge", sxga, titled, 760, {900, 700, 100, 900}, {100, 319, 900, 700}},
        {"framed, at the top-left corner", sxga, titled, 760, {900, 700, 0, 0}, {1, 20, 900, 700}},
        {"framed, empty preferences", sxga, titled, 760, {}, {1, 140, 1278, 760}},
        {"framed, as large as the display", sxga, titled, 1024, {1280, 1024, 0, 0}, {1, 20, 1278, 877}},
        // Smaller than the least size the window cannot be: its title bar
        // stays on the area, and the excess is shared left and right.
        {"framed, display smaller than the least size", {0, 0, 640, 480}, titled, 760, {900, 700, 50, 50},
         {-30, 20, 700, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowBounds::restore(c.area, c.frame, least, c.currentHeight, c.last), c.want) << c.what;
}
