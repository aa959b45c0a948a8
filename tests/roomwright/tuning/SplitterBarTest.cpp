// The splitter bar at its own 20 × 400: the arrow of each toggle state,
// probed in pixels, and the toggling click.
#include "roomwright/tuning/SplitterBar.h"

#include "support/PageDriver.h"

#include <gtest/gtest.h>

namespace
{
constexpr juce::uint32 kBar = 0xff808080, kArrow = 0xffffffff;

juce::uint32 pixel(juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f).getPixelAt(x, y).getARGB();
}
} // namespace

TEST(SplitterBar, ArrowPointsByToggleState)
{
    SplitterBar bar("Splitter Bar");
    EXPECT_EQ(bar.getName(), "Splitter Bar");
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 20, 400));
    EXPECT_TRUE(bar.getTooltip().isEmpty());

    // m = 200. The right arrow (0, 195) → (20, 200) → (0, 205) covers the
    // pixel at x 1 three rows below the middle; its mirror covers x 18.
    const int m = 200;
    const struct
    {
        bool on;
        juce::uint32 left, right;
    } states[] = {
        {false, kArrow, kBar}, // right arrow: the full pane is shown
        {true, kBar, kArrow},  // left arrow: the compact bar is shown
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.on);
        bar.setToggleState(s.on, juce::dontSendNotification);
        EXPECT_EQ(pixel(bar, 1, m + 3), s.left);
        EXPECT_EQ(pixel(bar, 18, m + 3), s.right);
        EXPECT_EQ(pixel(bar, 10, 10), kBar);
    }

    // A click toggles; the arrow follows a resize.
    bar.setToggleState(false, juce::dontSendNotification);
    pagedriver::click(bar);
    EXPECT_TRUE(bar.getToggleState());
    bar.setSize(20, 100);
    EXPECT_EQ(pixel(bar, 18, 53), kArrow);
    EXPECT_EQ(pixel(bar, 18, 90), kBar);

    // Hovered and pressed it draws the same.
    juce::Image image(juce::Image::ARGB, 20, 100, true);
    juce::Graphics g(image);
    bar.paintButton(g, true, true);
    EXPECT_EQ(image.getPixelAt(18, 53).getARGB(), kArrow);
    EXPECT_EQ(image.getPixelAt(1, 53).getARGB(), kBar);
}
