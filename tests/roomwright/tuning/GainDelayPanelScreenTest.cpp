// The gain and delay panel with eight strips in a link preset with two
// groups, for review, with the name labels' colours and an "INV" that is on
// probed.
#include "GainDelayPanelFixture.h"
#include "roomwright/measurement/CurvePalette.h"
#include "support/Screens.h"

using namespace mixerpanels;
using namespace gaindelay;

namespace
{
using GainDelayScreen = GainDelayFixture;

constexpr int kViewportX = 8, kViewportY = 32, kGainStripHeight = 24;

// A point of strip c, in the panel.
juce::Point<int> inStrip(int c, int x, int y)
{
    return {kViewportX + x, kViewportY + c * kGainStripHeight + y};
}
} // namespace

TEST_F(GainDelayScreen, EightStripsInTwoGroups)
{
    makePanel(kStrips);
    setLinks(delegate, 1, {1, 1, 2, 2, 2, 0, 0, 0});
    MixerState& m = delegate.project.mixer;
    const float gains[kStrips] = {-2.5f, -2.5f, 1.0f, 0.5f, -120.0f, 0.0f, 3.2f, -6.0f};
    const float delays[kStrips] = {1.25f, 1.25f, 0.0f, 0.4f, 2.0f, 0.0f, -3.1f, 12.5f};
    for (int i = 0; i < kStrips; ++i) {
        m.gain_trim[i] = gains[i];
        m.delay_trim[i] = delays[i];
    }
    m.polarity[3] = 1;
    m.spk_size[1] = 1;
    panel->refresh();

    const juce::Image image = screens::showAndSave(*panel, "gain_delay");
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(pagedriver::textOf(gainSlider(4)), "Mute");

    // The label's corner, clear of its centred text.
    struct Probe
    {
        int channel;
        juce::uint32 argb;
    };
    const Probe names[] = {
        {0, curvePalette::argb[1]}, {1, curvePalette::argb[1]}, {2, curvePalette::argb[2]},
        {4, curvePalette::argb[2]}, {5, 0xffffffff},            {7, 0xffffffff},
    };
    for (const Probe& p : names) {
        const auto at = inStrip(p.channel, 2, 4);
        EXPECT_EQ(image.getPixelAt(at.x, at.y).getARGB(), p.argb) << "name of channel " << p.channel;
    }

    // The "INV" that is on asks for 0xff5d5d5d with red text; Roomwright's
    // look-and-feel draws every toggled-on button's face in 0xff70b0ff, so the
    // probe finds that face and the red text; the one that is off has neither.
    EXPECT_EQ(polarityButton(3).findColour(juce::TextButton::buttonOnColourId).getARGB(), 0xff5d5d5du);
    EXPECT_EQ(polarityButton(3).findColour(juce::TextButton::textColourOnId).getARGB(), 0xffff0000u);
    auto countIn = [&](int c, auto test) {
        int n = 0;
        for (int y = 2; y < 22; ++y)
            for (int x = 128; x < 160; ++x) {
                const auto at = inStrip(c, x, y);
                n += test(image.getPixelAt(at.x, at.y)) ? 1 : 0;
            }
        return n;
    };
    auto face = [](juce::Colour c) { return c.getARGB() == 0xff70b0ffu; };
    auto red = [](juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 80 && c.getBlue() < 80; };
    EXPECT_GT(countIn(3, face), 200);
    EXPECT_GT(countIn(3, red), 5);
    EXPECT_EQ(countIn(2, face), 0);
    EXPECT_EQ(countIn(2, red), 0);
}
