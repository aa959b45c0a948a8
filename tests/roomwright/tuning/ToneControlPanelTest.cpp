// The tone control panel against the real controller, offline.
#include "roomwright/tuning/ToneControlPanel.h"

#include "MixerPanelFixture.h"

using namespace mixerpanels;

namespace
{
class TonePanel : public PanelFixture
{
protected:
    // The base fixture and the panel member are complete before this body runs, so the panel can
    // already be sized and filled from the delegate.
    TonePanel()
    {
        panel.setSize(700, 86);
        panel.refresh();
    }

    juce::Slider& slider(const char* name) { return child<juce::Slider>(panel, name); }

    // As a member of the derived class it is destroyed before the base fixture's delegate, to
    // which it was given a pointer.
    ToneControlPanel panel {&delegate};
};
} // namespace

TEST_F(TonePanel, SlidersAndLayout)
{
    const struct
    {
        const char* name;
        // The mid value is what the slider gives at half its length. For bass that is 200 where a
        // linear track would give 520, so low frequencies get more room; the gain sliders are
        // linear and symmetric, hence 0.
        double minimum, maximum, step, mid;
        const char* suffix;
    } sliders[] = {
        {"bass frequency slider", 40, 1000, 1, 200, " Hz"},
        {"treble frequency slider", 1000, 20000, 1, 4500, " Hz"},
        {"bass gain slider", -12, 12, 0.1, 0, " dB"},
        {"treble gain slider", -12, 12, 0.1, 0, " dB"},
    };
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.name);
        auto& sl = slider(s.name);
        EXPECT_DOUBLE_EQ(sl.getMinimum(), s.minimum);
        EXPECT_DOUBLE_EQ(sl.getMaximum(), s.maximum);
        EXPECT_DOUBLE_EQ(sl.getInterval(), s.step);
        EXPECT_EQ(sl.getTextValueSuffix(), s.suffix);
        EXPECT_EQ(sl.getTextBoxWidth(), 60);
        // The mid-track value of the skewed frequency sliders.
        EXPECT_NEAR(sl.proportionOfLengthToValue(0.5), s.mid, 1e-6);
        // A mid value of 0 marks the gain sliders, so no further column is needed to tell the two
        // kinds apart.
        const bool frequency = s.mid != 0;
        EXPECT_DOUBLE_EQ(sl.getVelocitySensitivity(), frequency ? 0.3 : 1.0);
        EXPECT_EQ(sl.getVelocityThreshold(), 1);
        EXPECT_DOUBLE_EQ(sl.getVelocityOffset(), frequency ? 0.05 : 0.0);
        EXPECT_TRUE(sl.getVelocityModeIsSwappable());
        // Velocity dragging is available through the modifier keys but is not the normal mode.
        EXPECT_FALSE(sl.getVelocityBasedMode());
    }

    // P = round(w × 0.449f): 314 at 700, 225 at 501 (224.949), 180 at 401 (180.049).
    for (auto [w, p] : {std::pair{700, 314}, {501, 225}, {401, 180}}) {
        SCOPED_TRACE(w);
        panel.setSize(w, 86);
        EXPECT_EQ(child(panel, "tone control toggle button").getBounds(), juce::Rectangle<int>(0, 0, 108, 24));
        EXPECT_EQ(child(panel, "frame").getBounds(), juce::Rectangle<int>(0, 16, w, 70));
        EXPECT_EQ(child(panel, "bass label").getBounds(), juce::Rectangle<int>(0, 30, 52, 24));
        EXPECT_EQ(slider("bass frequency slider").getBounds(), juce::Rectangle<int>(56, 30, p, 24));
        // The bass gain slider ends 7 pixels from the right edge and the treble one 8. At 700 they
        // start at 379 and 378, so the two rows are not interchangeable.
        EXPECT_EQ(slider("bass gain slider").getBounds(), juce::Rectangle<int>(w - p - 7, 30, p, 24));
        EXPECT_EQ(child(panel, "treble label").getBounds(), juce::Rectangle<int>(0, 54, 52, 24));
        EXPECT_EQ(slider("treble frequency slider").getBounds(), juce::Rectangle<int>(56, 54, p, 24));
        EXPECT_EQ(slider("treble gain slider").getBounds(), juce::Rectangle<int>(w - p - 8, 54, p, 24));
    }
}

TEST_F(TonePanel, FrequenciesInWholeHertzGainsAsTheSliderGives)
{
    const struct
    {
        const char* name;
        // A pointer to member lets one loop read the matching field from both the project's mixer
        // and currentMixer.
        float MixerState::*field;
        // The first value is where the mouse is pressed, the later ones are moves, and the last is
        // also the release point.
        std::vector<double> drag;
        float stored;
    } cases[] = {
        {"treble gain slider", &MixerState::treble_gain, {0.0, -2.0, -3.7}, -3.7f},
        {"bass gain slider", &MixerState::bass_gain, {1.0, 4.2}, 4.2f},
        {"bass frequency slider", &MixerState::bass_freq, {100.0, 180.0, 250.0}, 250.0f},
        {"treble frequency slider", &MixerState::treble_freq, {3000.0, 9000.0}, 9000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous slider's release left announcements behind; without clearing, the check
        // that nothing is announced during the drag would fail.
        listener.changes.clear();
        clearViewMarks(delegate);
        SliderMouse mouse(slider(c.name));
        mouse.press(c.drag.front());
        for (size_t i = 1; i < c.drag.size(); ++i) {
            mouse.moveTo(c.drag[i]);
            const float f = delegate.project.mixer.*c.field;
            EXPECT_EQ(currentMixer.*c.field, f);
            // Separates frequencies from gains by size: the stored frequencies here are 250 and
            // 9000, while a gain cannot exceed 12.
            if (c.stored > 100.0f)
                EXPECT_EQ(f, std::round(f)); // whole Hz at every step
        }
        // Until the release the value only reaches the two mixers; listeners and view marks stay
        // untouched, and the full application follows when the mouse is let go.
        EXPECT_TRUE(listener.changes.empty());
        EXPECT_FALSE(anyViewMarked(delegate));
        mouse.release(c.drag.back());
        // Frequencies must match exactly because they are whole numbers; gains get a small
        // tolerance for the slider's arithmetic and the narrowing to float.
        EXPECT_NEAR(delegate.project.mixer.*c.field, c.stored, c.stored > 100.0f ? 0.0f : 1e-5f);
        EXPECT_EQ(currentMixer.*c.field, delegate.project.mixer.*c.field);
        EXPECT_EQ(listener.changes, (std::vector<int>{MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
        EXPECT_TRUE(delegate.recomputeOverview);
    }
    // -3.7 is kept, not rounded: the slider's own value.
    EXPECT_EQ(delegate.project.mixer.treble_gain, (float)slider("treble gain slider").getValue());
    // Rounding would have turned -3.7 into -4.
    EXPECT_NE(delegate.project.mixer.treble_gain, std::round(delegate.project.mixer.treble_gain));

    // A typed frequency is rounded too.
    pagedriver::typeInto(slider("bass frequency slider"), "123.4");
    EXPECT_EQ(delegate.project.mixer.bass_freq, 123.0f);
}

TEST_F(TonePanel, AStoredFrequencyOutOfRangeIsShownClampedAndNotWrittenBack)
{
    // One value above the slider's 20000 and one below its 40, so both ends of the clamping are
    // covered.
    delegate.project.mixer.treble_freq = 25000.0f;
    delegate.project.mixer.bass_freq = 20.0f;
    panel.refresh();
    EXPECT_DOUBLE_EQ(slider("treble frequency slider").getValue(), 20000.0);
    EXPECT_DOUBLE_EQ(slider("bass frequency slider").getValue(), 40.0);
    // Refreshing moves the slider but must not count as an edit, or the clamped 20000 would
    // replace the stored 25000.
    EXPECT_EQ(delegate.project.mixer.treble_freq, 25000.0f);
    EXPECT_TRUE(listener.changes.empty());

    // Another control's edit applies the stored value as it is.
    pagedriver::typeInto(slider("bass gain slider"), "2");
    // An edit applies the whole mixer, so the two out-of-range frequencies reach currentMixer
    // along with the new gain, unclamped.
    EXPECT_EQ(currentMixer.treble_freq, 25000.0f);
    EXPECT_EQ(currentMixer.bass_freq, 20.0f);

    // Only moving the slider itself replaces the stored 25000.
    SliderMouse(slider("treble frequency slider")).drag({20000.0, 19000.0});
    EXPECT_EQ(delegate.project.mixer.treble_freq, 19000.0f);
}

TEST_F(TonePanel, TheSwitchAppliesFull)
{
    // The first click turns tone control on and the second turns it off again.
    for (int expected : {1, 0}) {
        listener.changes.clear();
        pagedriver::click(child<juce::Button>(panel, "tone control toggle button"));
        EXPECT_EQ(delegate.project.mixer.apply_tc, expected);
        EXPECT_EQ(currentMixer.apply_tc, expected);
        // Unlike a drag in progress, each click is announced straight away.
        EXPECT_EQ(listener.changes, (std::vector<int>{MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
    }
}
