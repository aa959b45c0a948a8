// A page in a viewport that keeps the page's minimum size: scroll bars show
// exactly while the page does not fit, also after the viewport was shrunk,
// scrolled and grown again.
#include "ui/MinimumSizeViewport.h"

#include <gtest/gtest.h>

namespace
{
const juce::Point<int> kLeast(1000, 600);

struct Shown
{
    bool horizontal, vertical;
};

Shown bars(juce::Viewport& v)
{
    return { v.getHorizontalScrollBar().isVisible(), v.getVerticalScrollBar().isVisible() };
}
} // namespace

TEST(MinimumSizeViewport, ScrollBarsOnlyWhileThePageDoesNotFit)
{
    juce::Component page;
    MinimumSizeViewport viewport(page, [] { return kLeast; });
    const int bar = viewport.getScrollBarThickness();

    struct Case
    {
        int width, height;
        Shown expected;
        const char* what;
    };
    const Case cases[] = {
        { 1200, 700, { false, false }, "room to spare" },
        { 1000, 600, { false, false }, "exactly the least" },
        { 900, 700, { true, false }, "too narrow" },
        { 1200, 500, { false, true }, "too low" },
        { 900, 500, { true, true }, "too small both ways" },
        { 1000 + bar - 1, 500, { true, true }, "too low, and the scroll bar makes it too narrow" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewport.setSize(c.width, c.height);
        const Shown shown = bars(viewport);
        EXPECT_EQ(shown.horizontal, c.expected.horizontal);
        EXPECT_EQ(shown.vertical, c.expected.vertical);
        EXPECT_GE(page.getWidth(), kLeast.x);
        EXPECT_GE(page.getHeight(), kLeast.y);
        // The page fills what the scroll bars leave.
        EXPECT_EQ(page.getWidth(), std::max(kLeast.x, viewport.getMaximumVisibleWidth()));
        EXPECT_EQ(page.getHeight(), std::max(kLeast.y, viewport.getMaximumVisibleHeight()));
    }
}

// Shrunk, scrolled to the far corner, then grown back: the page fits again,
// at the origin, with no scroll bar over its bottom row.
TEST(MinimumSizeViewport, GrownBackAfterScrollingShowsNoScrollBar)
{
    for (const juce::Point<int> grown : { juce::Point<int>(1402, 720), juce::Point<int>(1600, 900), kLeast }) {
        SCOPED_TRACE(grown.toString());
        juce::Component page;
        MinimumSizeViewport viewport(page, [] { return kLeast; });
        viewport.setSize(700, 400);
        viewport.setViewPosition(10000, 10000);
        ASSERT_LT(page.getX(), 0);
        ASSERT_LT(page.getY(), 0);

        viewport.setSize(grown.x, grown.y);
        EXPECT_FALSE(viewport.getHorizontalScrollBar().isVisible());
        EXPECT_FALSE(viewport.getVerticalScrollBar().isVisible());
        EXPECT_EQ(page.getBounds().toString(), juce::Rectangle<int>(0, 0, grown.x, grown.y).toString());
        EXPECT_EQ(viewport.getViewArea().toString(), page.getLocalBounds().toString());
    }
}

// Grown only in one direction: the other keeps its scroll position.
TEST(MinimumSizeViewport, KeepsTheScrollPositionWhereThePageStillDoesNotFit)
{
    juce::Component page;
    MinimumSizeViewport viewport(page, [] { return kLeast; });
    viewport.setSize(700, 400);
    viewport.setViewPosition(100, 80);
    viewport.setSize(1200, 400);
    EXPECT_EQ(page.getX(), 0);
    EXPECT_EQ(viewport.getViewPositionY(), 80);
    EXPECT_FALSE(viewport.getHorizontalScrollBar().isVisible());
    EXPECT_TRUE(viewport.getVerticalScrollBar().isVisible());
}
