// The bass management panel against the real controller, offline.
#include "roomwright/tuning/BMGTCrossoversPanel.h"

#include "MixerPanelFixture.h"

using namespace mixerpanels;

namespace
{
// The layout table is written against this width: at 700 the type combo starts at 526 and ends at
// 690, and the frequency slider runs from 104 to 512, so 14 pixels lie between them.
constexpr int kWidth = 700;

// Member initialisers run before the constructor body, so the panel exists by the time it gets its
// size and its first load from the project. Each test therefore starts with a laid-out panel
// showing stored values.
class BMGTPanel : public PanelFixture
{
protected:
    BMGTPanel()
    {
        panel.setSize(kWidth, 164);
        panel.refresh();
    }

    juce::Slider& slider(const char* name) { return child<juce::Slider>(panel, name); }

    BMGTCrossoversPanel panel {&delegate};
};

// Walks direct children only and picks them by component name. The switch and the frame are left
// out because they stay enabled in every case of the enabling test; a control added to the panel
// later is covered without being listed here.
std::vector<juce::Component*> everythingButTheSwitch(juce::Component& panel)
{
    std::vector<juce::Component*> out;
    for (auto* c : panel.getChildren())
        if (c->getName() != "bass management toggle button" && c->getName() != "frame")
            out.push_back(c);
    return out;
}
} // namespace

TEST_F(BMGTPanel, LayoutFollowsTheWidth)
{
    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } rows[] = {
        {"bass management toggle button", {0, 0, 220, 24}},
        {"frame", {0, 16, kWidth, 148}},
        {"crossover 1 label", {14, 32, 86, 24}},
        {"crossover 1 frequency slider", {104, 32, kWidth - 292, 24}},
        {"crossover 1 type combo box", {kWidth - 174, 32, 164, 24}},
        {"crossover 1 lp invert toggle button", {104, 54, 80, 24}},
        {"crossover 1 overlap toggle button", {184, 54, 160, 24}},
        {"crossover 1 lp off toggle button", {346, 54, 62, 24}},
        {"crossover 1 hp off toggle button", {416, 54, 62, 24}},
        {"crossover 2 label", {14, 80, 86, 24}},
        {"crossover 2 frequency slider", {104, 80, kWidth - 292, 24}},
        {"crossover 2 type combo box", {kWidth - 174, 80, 164, 24}},
        {"crossover 2 hp off toggle button", {416, 104, 62, 24}},
        {"bass gain label", {14, 130, 86, 24}},
        {"bass gain slider", {104, 130, kWidth - 294, 24}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(child(panel, r.name).getBounds(), r.bounds) << r.name;
    // getItemText counts from 0 while the combo's ids count from 1, so index 4 is the fifth and
    // last type.
    auto& type = child<juce::ComboBox>(panel, "crossover 2 type combo box");
    ASSERT_EQ(type.getNumItems(), 5);
    EXPECT_EQ(type.getItemText(4), "Order 4 LR");
    EXPECT_EQ(child<juce::Button>(panel, "crossover 2 overlap toggle button").getButtonText(),
              "Increase freq overlap");
    EXPECT_EQ(slider("bass gain slider").getTextBoxWidth(), 55);
}

TEST_F(BMGTPanel, BassGainIsStoredInWholeDecibels)
{
    // Stored value from the dragged slider value: halves away from zero.
    const struct
    {
        double dragged, stored;
    } cases[] = {{2.3, 2.0}, {-2.5, -3.0}, {2.5, 3.0}, {-0.4, 0.0}, {9.9, 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragged);
        // The reload happens inside the notification, and the slider check at the end of the loop
        // depends on it: it is what puts the stored whole value back in place of the dragged one.
        listener.onChange = [&](int change) {
            if (change == MEZDelegate::ChangeMixer)
                panel.refresh(); // as the mixer pane does
        };
        SliderMouse(slider("bass gain slider")).drag({0.0, 1.0, c.dragged});
        EXPECT_EQ(delegate.project.mixer.bass_gain_dB, (float)c.stored);
        // Rounding -0.4 can give negative zero, which compares equal to 0.0 and so passes the
        // check above; only the sign bit tells them apart.
        EXPECT_FALSE(std::signbit(delegate.project.mixer.bass_gain_dB) && c.stored == 0.0);
        EXPECT_EQ(currentMixer.bass_gain_dB, (float)c.stored);
        // The reloaded slider shows the stored whole value.
        EXPECT_DOUBLE_EQ(slider("bass gain slider").getValue(), c.stored);
    }
}

TEST_F(BMGTPanel, ACrossoverDragAppliesLightPerStepAndFullAtItsEnd)
{
    SliderMouse mouse(slider("crossover 1 frequency slider"));
    delegate.project.mixer.cross_over_1.f_Hz = 80.0f;
    panel.refresh();
    // Edited and running mixer start out equal, so a difference seen later comes from the drag.
    // The marks are cleared for the same reason.
    currentMixer = delegate.project.mixer;
    clearViewMarks(delegate);
    mouse.press(80.0);
    // Forty steps, each of which must reach the running mixer before the next. ASSERT ends the
    // test at the first step that lags.
    for (int hz = 81; hz <= 120; ++hz) {
        mouse.moveTo(hz);
        ASSERT_EQ(currentMixer.cross_over_1.f_Hz, (float)hz); // applied at once
    }
    // Up to here the mouse is still down: forty values were applied without a notification or a
    // view marked for recomputing.
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_FALSE(anyViewMarked(delegate));
    mouse.release(120.0);
    // The list was empty just before the release, so this is the whole cost of the drag: one
    // display change, then one mixer change, in that order.
    EXPECT_EQ(listener.changes, (std::vector<int>{MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
    EXPECT_TRUE(delegate.recomputeOverview && delegate.recomputeClarity);
    EXPECT_FALSE(delegate.recomputeDistortion);
    EXPECT_EQ(currentMixer.cross_over_1.f_Hz, 120.0f);
    EXPECT_EQ(currentMixer.cross_over_2.f_Hz, delegate.project.mixer.cross_over_2.f_Hz);
}

TEST_F(BMGTPanel, TypedFrequencyIsWholeHertzAppliedLight)
{
    // 95.4 is stored as 95. Unlike the end of a drag, a typed value sends no notification.
    pagedriver::typeInto(slider("crossover 2 frequency slider"), "95.4");
    EXPECT_EQ(delegate.project.mixer.cross_over_2.f_Hz, 95.0f);
    EXPECT_EQ(currentMixer.cross_over_2.f_Hz, 95.0f);
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(BMGTPanel, TypesAndSwitchesApplyFull)
{
    // An unknown stored type shows an empty combo.
    for (int stored : {0, 6, -1, 3}) {
        // 0, 6 and -1 lie outside the known types 1 to 5. The valid 3 comes last, so the combo
        // must also recover from being empty.
        delegate.project.mixer.cross_over_1.order = stored;
        panel.refresh();
        auto& type = child<juce::ComboBox>(panel, "crossover 1 type combo box");
        const bool known = stored >= 1 && stored <= 5;
        // JUCE reports id 0 when nothing is selected. For known types the id is the stored value
        // itself, so 3 selects id 3, whose text is at index 2.
        EXPECT_EQ(type.getSelectedId(), known ? stored : 0) << stored;
        EXPECT_EQ(type.getText(), known ? type.getItemText(stored - 1) : juce::String()) << stored;
    }
    // Another unknown value, so the choice of 5 is made from an empty combo. The list of changes
    // is not cleared on the way here, so the exact match below also shows that the refreshes
    // notified nobody.
    delegate.project.mixer.cross_over_1.order = 9;
    panel.refresh();
    pagedriver::choose(dialogs, child<juce::ComboBox>(panel, "crossover 1 type combo box"), 5);
    EXPECT_EQ(currentMixer.cross_over_1.order, 5);
    EXPECT_EQ(listener.changes, (std::vector<int>{MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));

    using Field = int32_t& (*)(MixerState&);
    // Each accessor returns a reference, so one table entry serves both to read the switch's field
    // and to put it back in a copy.
    const struct
    {
        const char* toggle;
        Field value;
    } switches[] = {
        {"bass management toggle button", [](MixerState& m) -> int32_t& { return m.apply_bm; }},
        {"crossover 1 lp invert toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_1.lp_inv; }},
        {"crossover 1 overlap toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_1.f_overlap; }},
        {"crossover 1 lp off toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_1.lp_off; }},
        {"crossover 1 hp off toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_1.hp_off; }},
        {"crossover 2 lp invert toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_2.lp_inv; }},
        {"crossover 2 overlap toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_2.f_overlap; }},
        {"crossover 2 lp off toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_2.lp_off; }},
        {"crossover 2 hp off toggle button", [](MixerState& m) -> int32_t& { return m.cross_over_2.hp_off; }},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.toggle);
        // The first click must give 1, so each switch has to start at 0; the second click takes it
        // back.
        for (int expected : {1, 0}) {
            listener.changes.clear();
            MixerState before = delegate.project.mixer;
            pagedriver::click(child<juce::Button>(panel, s.toggle));
            EXPECT_EQ(s.value(delegate.project.mixer), expected);
            EXPECT_EQ(s.value(currentMixer), expected);
            EXPECT_EQ(listener.changes, (std::vector<int>{MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
            // Nothing else moved: switching bass management off keeps the crossovers.
            MixerState other = delegate.project.mixer;
            // With the switched field put back, the copy must match the earlier state byte for
            // byte. That covers fields this test does not name, such as frequencies and gain.
            s.value(other) = s.value(before);
            EXPECT_EQ(std::memcmp(&other, &before, sizeof other), 0);
        }
    }
}

TEST_F(BMGTPanel, EnabledExactlyWithASmallLoudspeakerThatIsNoSubwoofer)
{
    const struct
    {
        const char* what;
        int channel, size;
        bool enabled;
    } cases[] = {
        {"all large", -1, 0, false},
        {"a small subwoofer", 3, 1, false},
        {"one Small 1", 1, 1, true},
        {"one Small 2", 0, 2, true},
        {"small beyond the loudspeaker count", 4, 1, false},
    };
    // Four loudspeakers, with bit 3 marking channel 3 as the subwoofer. Channel 4 is then the
    // first one past the count, which the last case uses.
    setLoudspeakers(4, 1u << 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes all channels each time, so no size is left from the case before. Channel -1
        // matches no index and leaves them all large.
        for (int i = 0; i < kMixerChannels; ++i)
            delegate.project.mixer.spk_size[i] = i == c.channel ? c.size : 0;
        delegate.project.mixer.bass_gain_dB = 4.0f;
        panel.refresh();
        panel.updateEnabled();
        EXPECT_TRUE(child(panel, "bass management toggle button").isEnabled());
        EXPECT_TRUE(child(panel, "frame").isEnabled());
        for (auto* c2 : everythingButTheSwitch(panel))
            EXPECT_EQ(c2->isEnabled(), c.enabled) << c2->getName();
        EXPECT_DOUBLE_EQ(slider("bass gain slider").getValue(), 4.0); // shown while disabled too
    }
    // Without any loudspeaker nothing but the switch is enabled.
    setLoudspeakers(0, 0);
    // Channel 0 is small, which was enough in the case "one Small 2"; now only the count of zero
    // can keep the controls off.
    delegate.project.mixer.spk_size[0] = 1;
    panel.updateEnabled();
    EXPECT_FALSE(slider("bass gain slider").isEnabled());
}
