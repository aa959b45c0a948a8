// The four processing panels stacked as the mixer pane shows them, for review,
// with their background probed.
#include "MixerPanelFixture.h"
#include "support/Screens.h"

using namespace mixerpanels;

namespace
{
using MixerPanelsScreen = PanelFixture;

// The one width given to each panel; only the heights differ, and they come from the stack itself.
constexpr int kScreenWidth = 720;
}

TEST_F(MixerPanelsScreen, FourPanelsStacked)
{
    MixerState& m = delegate.project.mixer;
    m.apply_bm = 1;
    m.spk_size[0] = 1;
    m.cross_over_1 = {5, 80.0f, 0, 1, 0, 0};
    m.cross_over_2 = {2, 120.0f, 1, 0, 0, 1};
    m.bass_gain_dB = -2.0f;
    // Zero is the stored form of a switched-off subsonic filter, which is why the slider text is
    // expected to read OFF below.
    m.bass_hp_Hz = 0.0f;
    m.sub_overhead_dB = 3.5f;
    m.apply_tc = 1;
    m.bass_freq = 200.0f;
    m.bass_gain = 2.5f;
    m.treble_freq = 4500.0f;
    m.treble_gain = -3.7f;
    m.apply_corvastic = 1;
    m.center = 0.5f;
    m.depth = 8.0f / 26.0f;
    m.immersion = 1.0f;
    m.clarity = 0.25f;
    // Bit 3 makes the loudspeaker at index 3 a subwoofer, without which the sub overhead controls
    // would be pictured disabled.
    setLoudspeakers(5, 1u << 3);

    PanelStack panels(&delegate);
    const auto stack = panels.panels();

    juce::Component holder;
    int y = 0;
    // y is the top edge of the next panel during the loop and the total height after it, which
    // then sizes the holder.
    for (auto [panel, height] : stack) {
        holder.addAndMakeVisible(panel);
        panel->setBounds(0, y, kScreenWidth, height);
        y += height;
    }
    holder.setSize(kScreenWidth, y);
    // Refreshing comes after the mixer was filled and before the picture is taken, so the controls
    // show the values set above.
    panels.refresh();

    EXPECT_EQ(pagedriver::textOf(child<juce::Slider>(panels.subsonic, "subsonic slider")), "OFF");
    ASSERT_TRUE(screens::save(holder, "mixer_panels"));
    const auto image = holder.createComponentSnapshot(holder.getLocalBounds(), true, 1.0f);

    // Each panel paints its own background; most of it stays uncovered.
    for (auto [panel, height] : stack) {
        SCOPED_TRACE(panel->getName());
        const auto area = panel->getBounds();
        int background = 0;
        for (int py = area.getY(); py < area.getBottom(); ++py)
            for (int px = area.getX(); px < area.getRight(); ++px)
                background += image.getPixelAt(px, py).getARGB() == 0xff222222 ? 1 : 0;
        // Only exact matches were counted, so the blended edges of text and lines count as
        // covered; more than a third of the panel must remain.
        EXPECT_GT(background, area.getWidth() * area.getHeight() / 3);
    }
    // Right of the crossover switches lies nothing but the background.
    const auto free = juce::Rectangle<int>(490, 54, 40, 24) + panels.bmgt.getPosition();
    // The probe is 40 by 24, or 960 pixels; ASSERT stops at the first wrong one instead of
    // reporting each.
    for (int py = free.getY(); py < free.getBottom(); ++py)
        for (int px = free.getX(); px < free.getRight(); ++px)
            ASSERT_EQ(image.getPixelAt(px, py).getARGB(), 0xff222222u) << px << "," << py;
}
