// The upmix panel against the real controller, offline.
#include "roomwright/tuning/CorvasticPanel.h"

#include "MixerPanelFixture.h"

using namespace mixerpanels;

namespace
{
// Checks where the upmix panel places its controls, how its four amount sliders convert between
// positions 0 to 26 and stored fractions, and which of its toggles mark the clarity view for
// recomputation. The fixture sizes and refreshes one panel on the inherited delegate, and the
// tests then drive its controls by mouse or keyboard. Edits are looked for in both the delegate's
// working mixer and currentMixer, while the recorded listener changes must stay empty.
class UpmixPanel : public PanelFixture
{
protected:
    UpmixPanel()
    {
        panel.setSize(700, 108);
        panel.refresh();
    }

    juce::Slider& slider(const char* name) { return child<juce::Slider>(panel, name); }

    // Built after the inherited delegate and destroyed before it, so the pointer it holds stays
    // valid for the panel's whole life.
    CorvasticPanel panel {&delegate};
};

// Pointers to members let one loop check the same amount in the working and the applied mixer.
const struct
{
    const char* name;
    float MixerState::*field;
} kAmounts[] = {
    {"center slider", &MixerState::center},
    {"depth slider", &MixerState::depth},
    {"immersion slider", &MixerState::immersion},
    {"clarity slider", &MixerState::clarity},
};
} // namespace

TEST_F(UpmixPanel, LayoutFollowsTheWidth)
{
    EXPECT_EQ(panel.getName(), "Corvastic");
    // Q = round(w × 0.2209f): 155 at 700 (154.63), 110 at 500 (110.45), 133 at 600 (132.54).
    for (auto [w, q] : {std::pair{700, 155}, {500, 110}, {600, 133}}) {
        SCOPED_TRACE(w);
        panel.setSize(w, 108);
        // The right-hand column moves with q. At width 700, q is 155, so the clarity label starts
        // at 251, its slider at 331 and the tuning toggle at 486. At 500 that toggle spans 396 to
        // 512 and runs past the panel's edge.
        const struct
        {
            const char* name;
            juce::Rectangle<int> bounds;
        } rows[] = {
            {"corvastic toggle button", {0, 0, 108, 24}},
            {"frame", {0, 16, w, 92}},
            {"center label", {8, 30, 80, 24}},
            {"center slider", {96, 30, q, 24}},
            {"clarity label", {q + 96, 30, 80, 24}},
            {"clarity slider", {q + 176, 30, q, 24}},
            {"tuning toggle button", {2 * q + 176, 30, 116, 24}},
            {"depth label", {8, 54, 80, 24}},
            {"depth slider", {96, 54, q, 24}},
            {"broadcast upmix toggle button", {q + 128, 54, 160, 24}},
            {"immersion label", {8, 78, 80, 24}},
            {"immersion slider", {96, 78, q, 24}},
        };
        for (const auto& r : rows)
            EXPECT_EQ(child(panel, r.name).getBounds(), r.bounds) << r.name;
    }
    for (const auto& a : kAmounts) {
        EXPECT_EQ(slider(a.name).getTextBoxWidth(), 30);
        EXPECT_EQ(slider(a.name).getTextValueSuffix(), "");
    }
}

TEST_F(UpmixPanel, PositionsAreStoredAsTwentySixths)
{
    const struct
    {
        double position;
        float stored;
    } cases[] = {{13, 0.5f}, {26, 1.0f}, {0, 0.0f}, {8, 8.0f / 26.0f}};
    for (const auto& a : kAmounts)
        for (const auto& c : cases) {
            SCOPED_TRACE(juce::String(a.name) + " " + juce::String(c.position));
            clearViewMarks(delegate);
            SliderMouse mouse(slider(a.name));
            // The drag has to start away from its target, or the move would change nothing; a
            // target of 13 therefore starts from 20.
            mouse.press(c.position == 13 ? 20 : 13);
            mouse.moveTo(c.position);
            // Applied at every step, before the drag ends.
            EXPECT_EQ(delegate.project.mixer.*a.field, c.stored);
            EXPECT_EQ(currentMixer.*a.field, c.stored);
            mouse.release(c.position);
            EXPECT_FALSE(anyViewMarked(delegate));
        }
    pagedriver::typeInto(slider("depth slider"), "7");
    EXPECT_EQ(currentMixer.depth, 7.0f / 26.0f);
    EXPECT_TRUE(listener.changes.empty()); // the other panels are not reloaded
}

TEST_F(UpmixPanel, StoredAmountsShowTheirNearestStep)
{
    // Shown steps are stored × 26, rounded and limited to 0..26: 0.52 gives 13.52 and shows 14,
    // 1.5 gives 39 and shows 26, -0.1 gives -2.6 and shows 0.
    const struct
    {
        float stored;
        double shown;
    } cases[] = {{8.0f / 26.0f, 8}, {0.52f, 14}, {0.3077f, 8}, {1.5f, 26}, {-0.1f, 0}};
    for (const auto& c : cases) {
        delegate.project.mixer.clarity = c.stored;
        panel.refresh();
        EXPECT_DOUBLE_EQ(slider("clarity slider").getValue(), c.shown) << c.stored;
        // Refreshing must not write the rounded step back, which would turn 0.52 into 14/26, about
        // 0.538.
        EXPECT_EQ(delegate.project.mixer.clarity, c.stored);
    }
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(UpmixPanel, OnlyTuningMarksTheClarityView)
{
    const struct
    {
        const char* toggle;
        int32_t MixerState::*field;
        bool marks;
    } cases[] = {
        {"corvastic toggle button", &MixerState::apply_corvastic, false},
        {"tuning toggle button", &MixerState::clarity_tuning, true},
        {"broadcast upmix toggle button", &MixerState::mono_upmix, false},
    };
    // The broadcast toggle edits mono_upmix, so the similarly named broadcast_upmix is kept here
    // to show that no click touches it.
    const int32_t broadcast = delegate.project.mixer.broadcast_upmix;
    for (const auto& c : cases)
        for (int expected : {1, 0}) {
            SCOPED_TRACE(c.toggle);
            // Cleared before each click, so a mark left by the previous one cannot pass for this
            // one's.
            clearViewMarks(delegate);
            pagedriver::click(child<juce::Button>(panel, c.toggle));
            EXPECT_EQ(delegate.project.mixer.*c.field, expected);
            EXPECT_EQ(currentMixer.*c.field, expected);
            EXPECT_EQ(delegate.recomputeClarity, c.marks);
            EXPECT_FALSE(delegate.recomputeOverview || delegate.recomputeDetail || delegate.recomputeTimeDomain);
        }
    EXPECT_EQ(delegate.project.mixer.broadcast_upmix, broadcast);
    EXPECT_EQ(currentMixer.broadcast_upmix, broadcast);
    EXPECT_TRUE(listener.changes.empty());
}
