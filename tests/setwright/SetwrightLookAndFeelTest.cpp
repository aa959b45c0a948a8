// Setwright's own drawing: the table header background and the toggle
// button, probed on rendered images, and the pressed-button colour.
#include <gtest/gtest.h>

#include "setwright/SetwrightLookAndFeel.h"
#include "support/Screens.h"

namespace {

// Records where the toggle button asks for its tick box.
class RecordingLookAndFeel : public SetwrightLookAndFeel
{
public:
    // Notes the box and then draws it through the base class, so the rendered image stays the same
    // as with the plain look-and-feel.
    void drawTickBox(juce::Graphics& g, juce::Component& c, float x, float y, float w, float h, bool ticked,
                     bool enabled, bool highlighted, bool down) override
    {
        box = { x, y, w, h };
        SetwrightLookAndFeel::drawTickBox(g, c, x, y, w, h, ticked, enabled, highlighted, down);
    }
    // Filled only while the button paints, so it is read after a snapshot; each paint overwrites
    // the last.
    juce::Rectangle<float> box;
};

} // namespace

TEST(SetwrightLookAndFeel, TableHeaderLines)
{
    SetwrightLookAndFeel laf;
    juce::TableHeaderComponent header;
    header.setLookAndFeel(&laf);
    // The two widths add up to the header's 66 pixels, so the columns' last pixels lie at x 29 and
    // 65 (30 + 36 - 1). The empty names keep text off the background.
    header.addColumn("", 1, 30, 30, 30);
    header.addColumn("", 2, 36, 36, 36);
    header.setSize(66, 21);
    const auto image = header.createComponentSnapshot(header.getLocalBounds(), true, 1.0f);
    const juce::Colour dark(0xff222222), white(0xffffffff);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 66; ++x) {
            const bool line = x == 29 || x == 65 || y == 20;
            // An assertion rather than an expectation: a wrong header stops at its first bad pixel
            // instead of reporting up to 1386 of them.
            ASSERT_EQ(image.getPixelAt(x, y), line ? dark : white) << x << "," << y;
        }
    header.setLookAndFeel(nullptr);
}

TEST(SetwrightLookAndFeel, ToggleTickBox)
{
    // The heights lie at, below and above the cap: 20 gives exactly 15, 10 gives 7.5 and a box of
    // 8.25, 40 would give 30 but is held to 15. For 20, y is (20 - 16.5) / 2 = 1.75.
    struct Row
    {
        int height;
        float box, y;
    };
    // size = min(0.75 h, 15), box = 1.1 size, centred; always at x 4.
    const Row rows[] = { { 20, 16.5f, 1.75f }, { 10, 8.25f, 0.875f }, { 40, 16.5f, 11.75f } };
    for (const Row& r : rows) {
        RecordingLookAndFeel laf;
        juce::ToggleButton toggle("Lock Settings");
        toggle.setLookAndFeel(&laf);
        toggle.setToggleState(true, juce::dontSendNotification);
        toggle.setSize(160, r.height);
        // Taking the snapshot paints the button, which is what fills laf.box for the checks below.
        const auto image = toggle.createComponentSnapshot(toggle.getLocalBounds(), true, 1.0f);
        EXPECT_FLOAT_EQ(laf.box.getX(), 4.0f);
        EXPECT_FLOAT_EQ(laf.box.getY(), r.y);
        EXPECT_FLOAT_EQ(laf.box.getWidth(), r.box);
        EXPECT_FLOAT_EQ(laf.box.getHeight(), r.box);
        EXPECT_FLOAT_EQ(SetwrightLookAndFeel::tickBoxSize(r.height), r.box);
        // Left of the box nothing is drawn; the text starts after trunc(box) + 5.
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << r.height;
        if (r.height == 20) {
            EXPECT_TRUE(screens::save(image, "setwright_toggle"));
            int textPixels = 0;
            // Counting starts at x 21. The box ends at 4 + 16.5 = 20.5, so its own outline can't
            // pass for text.
            for (int y = 0; y < r.height; ++y)
                for (int x = (int)r.box + 5; x < 160; ++x)
                    textPixels += image.getPixelAt(x, y).getAlpha() > 0;
            EXPECT_GT(textPixels, 20);
        }
        toggle.setLookAndFeel(nullptr);
    }
}

TEST(SetwrightLookAndFeel, DisabledToggleTextAtHalfOpacity)
{
    SetwrightLookAndFeel laf;
    juce::ToggleButton toggle("MMMMMMMM");
    toggle.setLookAndFeel(&laf);
    toggle.setSize(200, 20);
    // Highest alpha right of the box. The snapshot's background is transparent, so this is the
    // text's opacity; the maximum is taken because the edges of letters are only partly covered.
    auto brightest = [&] {
        const auto image = toggle.createComponentSnapshot(toggle.getLocalBounds(), true, 1.0f);
        int most = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 30; x < 200; ++x)
                most = std::max(most, (int)image.getPixelAt(x, y).getAlpha());
        return most;
    };
    const int enabled = brightest();
    toggle.setEnabled(false);
    const int disabled = brightest();
    EXPECT_EQ(enabled, 255);
    // Half of 255 is 127.5; the tolerance leaves room for rounding.
    EXPECT_NEAR(disabled, 128, 2);
    toggle.setLookAndFeel(nullptr);
}

TEST(SetwrightLookAndFeel, PressedButtonColour)
{
    const juce::Colour grey(0xff5d5d5d), white(0xffffffff);
    // The change goes away from the nearer extreme: dark grey gets lighter, while white, which
    // can't, gets darker.
    EXPECT_GT(lafButtonColour(grey, false, false, true).getBrightness(), grey.getBrightness());
    EXPECT_LT(lafButtonColour(white, false, false, true).getBrightness(), white.getBrightness());
    EXPECT_EQ(lafButtonColour(grey, true, false, false), grey);
}
