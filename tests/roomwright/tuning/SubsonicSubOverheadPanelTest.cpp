// The subsonic filter and sub overhead panel against the real controller, offline.
#include "roomwright/tuning/SubsonicSubOverheadPanel.h"

#include "MixerPanelFixture.h"

using namespace mixerpanels;

namespace
{
constexpr int kSubsonicWidth = 700;

class SubsonicPanel : public PanelFixture
{
protected:
    // Builds the panel on demand, not in the fixture's constructor, so that a test can first set
    // the loudspeakers, the device model or stored values. The model in particular is taken once
    // per panel, so it must be in place before this call.
    std::unique_ptr<SubsonicSubOverheadPanel> make()
    {
        auto p = std::make_unique<SubsonicSubOverheadPanel>(&delegate);
        p->setSize(kSubsonicWidth, 40);
        p->refresh();
        p->updateEnabled();
        return p;
    }
};
} // namespace

TEST_F(SubsonicPanel, DraggedToTheLeftEndIsOffAndStoredAsZero)
{
    auto panel = make();
    auto& slider = child<juce::Slider>(*panel, "subsonic slider");
    // The lowest real frequency is 20 Hz; the extra step at 19 is the off position, which is
    // stored as 0 and not as 19.
    EXPECT_DOUBLE_EQ(slider.getMinimum(), 19.0);
    EXPECT_DOUBLE_EQ(slider.getMaximum(), 100.0);
    EXPECT_EQ(slider.getTextBoxWidth(), 55);

    SliderMouse mouse(slider);
    mouse.press(60.0);
    mouse.moveTo(40.5); // a step of the slider is a whole Hz
    // The position snaps to a whole Hz, so the stored value is compared with the slider's own and
    // not with 40.5.
    EXPECT_EQ(currentMixer.bass_hp_Hz, (float)slider.getValue());
    mouse.moveTo(19.0);
    EXPECT_EQ(pagedriver::textOf(slider), "OFF");
    EXPECT_EQ(delegate.project.mixer.bass_hp_Hz, 0.0f);
    EXPECT_EQ(currentMixer.bass_hp_Hz, 0.0f);
    // While the mouse is down both mixers follow the slider, yet listeners hear nothing; the
    // release then announces the change once.
    EXPECT_TRUE(listener.changes.empty());
    mouse.release(19.0);
    EXPECT_EQ(listener.changes, (std::vector<int>{MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
    EXPECT_EQ(currentMixer.bass_hp_Hz, 0.0f);
}

TEST_F(SubsonicPanel, TypedOffInAnyCaseIsZero)
{
    auto panel = make();
    auto& slider = child<juce::Slider>(*panel, "subsonic slider");
    for (const char* typed : {"oFf", "off", "OFF"}) {
        // A real frequency is typed before each spelling, so the zero that follows cannot be left
        // over from the previous round.
        pagedriver::typeInto(slider, "45");
        EXPECT_EQ(delegate.project.mixer.bass_hp_Hz, 45.0f);
        pagedriver::typeInto(slider, typed);
        EXPECT_EQ(delegate.project.mixer.bass_hp_Hz, 0.0f) << typed;
        EXPECT_EQ(currentMixer.bass_hp_Hz, 0.0f) << typed;
        EXPECT_EQ(pagedriver::textOf(slider), "OFF");
    }
    EXPECT_TRUE(listener.changes.empty()); // typing applies light
}

TEST_F(SubsonicPanel, StoredFrequenciesAreShown)
{
    const struct
    {
        // Anything under 20 shows as OFF, so 19.5 does too, and 150 is held at the slider's
        // maximum of 100.
        float stored;
        const char* shown;
    } cases[] = {{0.0f, "OFF"}, {19.5f, "OFF"}, {20.0f, "20 Hz"}, {87.0f, "87 Hz"}, {150.0f, "100 Hz"}};
    auto panel = make();
    auto& slider = child<juce::Slider>(*panel, "subsonic slider");
    for (const auto& c : cases) {
        delegate.project.mixer.bass_hp_Hz = c.stored;
        panel->refresh();
        EXPECT_EQ(pagedriver::textOf(slider), c.shown) << c.stored;
        EXPECT_EQ(delegate.project.mixer.bass_hp_Hz, c.stored); // not written back
    }
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(SubsonicPanel, SubOverheadKeepsHalfDecibelsWithinTwentyAndAppliesLight)
{
    // The loudspeaker at index 3 has to be a subwoofer, as the sub overhead controls are disabled
    // without one.
    setLoudspeakers(4, 1u << 3);
    auto panel = make();
    auto& value = child<LabelValue>(*panel, "sub overhead value");
    EXPECT_EQ(value.getText(), "0.0 dB");
    const struct
    {
        // Input goes to the nearest half decibel and is held within 20 either way: -7.74 is 15.48
        // halves below zero, which rounds to 15 and gives -7.5, while 50 stops at 20.
        const char* typed;
        const char* shown;
        float stored;
    } cases[] = {{"3.3", "3.5 dB", 3.5f}, {"50", "20.0 dB", 20.0f}, {"-0.2", "0.0 dB", 0.0f},
                 {"-7.74", "-7.5 dB", -7.5f}, {"-25", "-20.0 dB", -20.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        pagedriver::typeInto(value, c.typed);
        EXPECT_EQ(value.getText(), c.shown);
        EXPECT_EQ(delegate.project.mixer.sub_overhead_dB, c.stored);
        // Rounding -0.2 can yield a negative zero, which compares equal to 0.0f and would slip
        // past the check above, so the sign bit is tested on its own.
        EXPECT_FALSE(std::signbit(delegate.project.mixer.sub_overhead_dB) && c.stored == 0.0f);
        EXPECT_EQ(currentMixer.sub_overhead_dB, c.stored);
    }
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_FALSE(anyViewMarked(delegate));
}

TEST_F(SubsonicPanel, SubOverheadNeedsASubwoofer)
{
    // Runs without and then with a subwoofer, with a new panel each time; the subsonic controls
    // must stay enabled in both.
    for (uint64_t subs : {uint64_t(0), uint64_t(1) << 3}) {
        setLoudspeakers(4, subs);
        auto panel = make();
        EXPECT_EQ(child(*panel, "sub overhead label").isEnabled(), subs != 0);
        EXPECT_EQ(child(*panel, "sub overhead value").isEnabled(), subs != 0);
        EXPECT_TRUE(child(*panel, "subsonic slider").isEnabled());
        EXPECT_TRUE(child(*panel, "subsonic label").isEnabled());
    }
}

TEST_F(SubsonicPanel, LayoutByDeviceModel)
{
    for (int model : {16000, 4000, 2000}) {
        SCOPED_TRACE(model);
        delegate.project.software_type = model;
        setLoudspeakers(4, 1u << 3);
        auto panel = make();
        const bool two = model == 2000;
        EXPECT_EQ(child(*panel, "frame").getBounds(), juce::Rectangle<int>(0, 0, kSubsonicWidth, 40));
        EXPECT_EQ(child(*panel, "subsonic label").getBounds(), juce::Rectangle<int>(12, 12, 100, 24));
        // The overhead controls hang on the right edge: at 700 the label covers 540 to 636 and the
        // value 636 to 692, leaving 8 free.
        EXPECT_EQ(child(*panel, "sub overhead label").getBounds(), juce::Rectangle<int>(kSubsonicWidth - 160, 12, 96, 24));
        EXPECT_EQ(child(*panel, "sub overhead value").getBounds(), juce::Rectangle<int>(kSubsonicWidth - 64, 12, 56, 24));
        EXPECT_EQ(child(*panel, "sub overhead label").isVisible(), !two);
        EXPECT_EQ(child(*panel, "sub overhead value").isVisible(), !two);
        // On the two-output model the slider spans 112 .. w - 8, at every width.
        for (int w : {kSubsonicWidth, 500}) {
            panel->setSize(w, 40);
            // At 700 the slider is 580 wide and ends at 692 on the two-output model; otherwise it
            // is 424 wide and ends at 536, 4 short of the label. Trying 500 shows that the layout
            // follows the width.
            EXPECT_EQ(child(*panel, "subsonic slider").getBounds(),
                      juce::Rectangle<int>(112, 12, two ? w - 120 : w - 276, 24));
        }
        // The device model is decided once: a later change does not show them.
        delegate.project.software_type = two ? 16000 : 2000;
        // Runs the enabling, refreshing and resizing paths after the model changed; none of them
        // may alter the visibility.
        panel->updateEnabled();
        panel->refresh();
        panel->setSize(kSubsonicWidth, 40);
        EXPECT_EQ(child(*panel, "sub overhead value").isVisible(), !two);
    }
}
