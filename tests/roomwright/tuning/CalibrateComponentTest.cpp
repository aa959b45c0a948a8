// The selection panel offline: the two lists (entries, group shortcuts, link
// propagation), the saved selections, the controls per view tab, the window
// and maximum-IR-length rules, the lock and the verification controls.
#include "CalibrateFixture.h"

#include "roomwright/measurement/ThumbDrag.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Entries = std::vector<std::pair<juce::String, int>>;

// Keeps the list's own order, so comparing two results checks texts, ids and positions together.
Entries entriesOf(const MultiselectComboBox& list)
{
    Entries out;
    for (int i = 0; i < list.getNumItems(); ++i)
        out.emplace_back(list.getItemText(i), list.getItemId(i));
    return out;
}

// Ids count from 1 along with the names: named("M", 3) gives M1, M2, M3 with ids 1, 2, 3.
Entries named(const char* prefix, int count)
{
    Entries out;
    for (int k = 1; k <= count; ++k)
        out.emplace_back(juce::String(prefix) + juce::String(k), k);
    return out;
}

Entries operator+(Entries a, const Entries& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The default microphone groups "1", "3" and "All", then the edit entry.
Entries micGroups(int m)
{
    // Group ids follow straight after the positions, while the edit entry keeps a fixed distance
    // of 29 from the count. With m = 4 the groups are 5, 6 and 7 and the edit entry is 33.
    return {{"-- Select 1 --", m + 1}, {"-- Select 3 --", m + 2}, {"-- Select All --", m + 3},
            {"Edit Mic Positions Groups...", m + 29}};
}

// Channels count from 1 here, as the list ids do, and channel 1 is bit 0: bits({1, 3}) is 1 + 4 =
// 5. Valid channels are 1 to 64; others would shift out of range.
uint64_t bits(std::initializer_list<int> channels)
{
    uint64_t mask = 0;
    for (int c : channels)
        mask |= uint64_t {1} << (c - 1);
    return mask;
}
} // namespace

TEST_F(CalibrateTest, ListEntriesByCount)
{
    struct Case
    {
        int m;
        Entries expected;
    };
    // The counts sit on both sides of two limits. Three positions get no group entries and four
    // do; up to 20 the groups follow the positions, and from 21 they come first, with the ids
    // still counted from m.
    const Case cases[] = {
        {3, named("M", 3)},
        {4, named("M", 4) + micGroups(4)},
        {20, named("M", 20) + micGroups(20)},
        {21, micGroups(21) + named("M", 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        // The panel is built anew for each count. The three loudspeakers stay constant and, like
        // three positions, get no groups.
        setCounts(3, c.m);
        makePanel();
        EXPECT_EQ(entriesOf(microphones()), c.expected);
        EXPECT_EQ(entriesOf(speakers()), named("S", 3));
    }
    // The loudspeaker list numbers its entries by the same scheme: two groups at 4 + 1 and 4 + 2,
    // and the edit entry at 4 + 29 = 33, although fewer groups exist than in the microphone list.
    setCounts(4, 2);
    makePanel();
    const Entries groups {{"-- Select FL, FR --", 5}, {"-- Select All --", 6}, {"Edit Loudspeaker Groups...", 33}};
    EXPECT_EQ(entriesOf(speakers()), named("S", 4) + groups);
}

TEST_F(CalibrateTest, GroupEntryReplacesTheSelectionAndComesBackUnticked)
{
    setCounts(4, 2);
    // Edited and applied project get the same start, so both checks below can only pass if the
    // tick changed both.
    delegate.project.display.spk_include = currentProject.display.spk_include = bits({3, 4});
    makePanel();
    tick(speakers(), 5); // "-- Select FL, FR --"
    // The mask goes from 12 to 3. Adding the group to the old selection would have given 15.
    EXPECT_EQ(delegate.project.display.spk_include, bits({1, 2}));
    EXPECT_EQ(currentProject.display.spk_include, bits({1, 2}));
    // The group entry acts as a command, not as a state: its own tick goes off again and only the
    // loudspeakers it stands for stay ticked.
    EXPECT_FALSE(speakers().isItemTicked(5));
    EXPECT_TRUE(speakers().isItemTicked(1));
    EXPECT_FALSE(speakers().isItemTicked(3));
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST_F(CalibrateTest, LinkPropagation)
{
    struct Case
    {
        // The mode counts presets from 1 while the link table counts from 0, so mode 2 reads row
        // 1, the row filled below. The other modes must ignore that row and move only the ticked
        // loudspeaker.
        int mode;
        uint64_t afterTick, afterUntick;
    };
    // Channels 1, 3 and 5 share link group 4 of preset 2; only presets 1..10 propagate.
    const Case cases[] = {
        {2, bits({1, 2, 3, 5}), bits({2})},
        {11, bits({2, 3}), bits({2})},
        {12, bits({2, 3}), bits({2})},
        {0, bits({2, 3}), bits({2})},
    };
    setCounts(6, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            p->display.spk_auto_link_on = c.mode;
            // Zero-based channels 0, 2 and 4 are loudspeakers 1, 3 and 5 in the list.
            for (int ch : {0, 2, 4})
                p->display.spk_auto_link[1][ch] = 4;
            // Loudspeaker 2 is outside the link group and stays ticked throughout, so unticking
            // the whole group never meets the rule that the last tick stays.
            p->display.spk_include = bits({2});
        }
        makePanel();
        // In mode 2, ticking 3 brings in 1 and 5 and gives {1, 2, 3, 5}. The second call unticks
        // 3, takes the same two out again and leaves {2}.
        tick(speakers(), 3);
        EXPECT_EQ(delegate.project.display.spk_include, c.afterTick);
        tick(speakers(), 3);
        EXPECT_EQ(delegate.project.display.spk_include, c.afterUntick);
    }
}

TEST_F(CalibrateTest, LastTickStaysAndUnnamedLoudspeakerLosesItsBit)
{
    setCounts(4, 2);
    for (ProjectState* p : {&delegate.project, &currentProject}) {
        // An empty name takes loudspeaker 4 out of the list altogether, so its id is not found
        // below even though the count is still four.
        p->measurement.names_spk[3][0] = 0;
        p->display.spk_include = bits({3});
    }
    makePanel();
    EXPECT_EQ(speakers().indexOfItemId(4), -1);
    // Clicking the only ticked entry would empty the selection; the tick and the stored mask must
    // both stay as they were.
    tick(speakers(), 3); // the only tick
    EXPECT_TRUE(speakers().isItemTicked(3));
    EXPECT_EQ(delegate.project.display.spk_include, bits({3}));

    for (ProjectState* p : {&delegate.project, &currentProject})
        p->display.spk_include = bits({1, 4});
    panel->refreshSelection();
    // The stored mask still holds loudspeaker 4, which has no entry to tick or untick. Ticking 2
    // turns {1, 4} into {1, 2}: the bit without an entry does not survive the change.
    tick(speakers(), 2);
    EXPECT_EQ(delegate.project.display.spk_include, bits({1, 2}));
}

TEST_F(CalibrateTest, SelectionsMenuIsBuiltFromTheActiveSelections)
{
    DisplayState& d = delegate.project.display;
    // Slots count from 0, so slots 2 and 9 appear as selections 3 and 10.
    for (int s = 0; s < kSelections; ++s)
        d.gui_preset_on[s] = s == 2 || s == 9;
    const auto items = ScriptedDialogs::itemsOf(CalibrateComponent::selectionsMenu(d));
    std::vector<std::pair<int, juce::String>> got;
    for (const auto& i : items)
        got.emplace_back(i.id, i.text);
    // An id belongs to the slot, not to the place in the menu: the second entry has id 10 because
    // it is slot 9. Whoever handles the answer can get the slot back as id - 1.
    EXPECT_EQ(got, (std::vector<std::pair<int, juce::String>> {
                       {3, "Selection 3"}, {10, "Selection 10"}, {15, "Edit Selections..."}, {16, "Cancel"}}));
}

TEST_F(CalibrateTest, RecallCombinesAtMostEightGroupsAndKeepsAMissingMicGroup)
{
    // Sixteen loudspeakers, so those of groups nine and ten exist too and would show up in the
    // mask if these groups were combined.
    setCounts(16, 3);
    for (ProjectState* p : {&delegate.project, &currentProject}) {
        DisplayState& d = p->display;
        // Group g holds just loudspeaker g + 1, so each bit of the recalled mask tells whether one
        // group was used. Ten groups are asked for and the first eight arrive: 0xFF, not 0x3FF.
        for (int g = 0; g < 10; ++g) {
            d.spk_group_on[g] = 1;
            d.spk_group[g] = uint64_t {1} << g;
        }
        d.gui_preset_on[0] = 1;
        d.gui_preset_spk_groups[0] = 0x3FF; // ten groups
        d.gui_preset_mic_group[0] = -1;     // none
        d.gui_preset_ref[0] = -1;
        // With no microphone group in the selection this mask must come through the recall
        // unchanged.
        d.mic_include = bits({1, 3});
    }
    EXPECT_EQ(CalibrateComponent::recalledSpeakers(delegate.project.display, 0), 0xFFu);
    makePanel();
    // The answer has to be scripted before the click that opens the menu. Id 1 is slot 0, the one
    // filled above.
    dialogs.expectMenu(1);
    // The button for the saved selections has an empty component name, hence the empty string.
    pagedriver::click(control<juce::Button>(""));
    EXPECT_EQ(delegate.project.display.spk_include, 0xFFu);
    EXPECT_EQ(currentProject.display.spk_include, 0xFFu);
    EXPECT_EQ(currentProject.display.mic_include, bits({1, 3}));
}

TEST_F(CalibrateTest, RecallSetsTheReferenceAndTheMean)
{
    struct Case
    {
        int mean, ref;
        int timeDomainMic, overviewMic;
    };
    // There are three positions, 0 to 2, so the mean is 3. It goes to the overview only; the time
    // domain view takes the reference, or keeps its position when the reference is -1. Without the
    // mean, the overview follows the same rule as the time domain.
    const Case cases[] = {
        {0, 2, 2, 2},
        {1, 1, 1, 3}, // the mean: the value past the last position
        {1, -1, 0, 3},
        {0, -1, 0, 0},
    };
    setCounts(4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean * 10 + c.ref);
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            p->display.gui_preset_on[4] = 1;
            p->display.gui_preset_mic_group[4] = 2; // "All"
            p->display.gui_preset_mean[4] = c.mean;
            p->display.gui_preset_ref[4] = c.ref;
            // Both views are put back to position 0 in each case, so a 0 afterwards means that the
            // recall left the view alone.
            p->timedomain.mic = 0;
            p->overview.mic = 0;
        }
        makePanel();
        // Menu id 5 recalls slot 4.
        dialogs.expectMenu(5);
        pagedriver::click(control<juce::Button>(""));
        EXPECT_EQ(currentProject.timedomain.mic, c.timeDomainMic);
        EXPECT_EQ(currentProject.overview.mic, c.overviewMic);
        EXPECT_EQ(delegate.project.overview.mic, c.overviewMic);
    }
}

TEST_F(CalibrateTest, CancelAndADismissedMenuStillRefresh)
{
    makePanel();
    auto& normalize = control<juce::Slider>("normalize slider");
    for (int answer : {16, 0}) {
        SCOPED_TRACE(answer);
        // Only the edited project changes, so the slider can show the value only if closing the
        // menu reloads the panel. The two answers give 19 and then 3, so the second pass cannot
        // succeed on what the first one left.
        delegate.project.display.normalize_dB = (float)(answer + 3); // edited, not applied
        dialogs.expectMenu(answer);
        pagedriver::click(control<juce::Button>(""));
        EXPECT_EQ(normalize.getValue(), answer + 3);
    }
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST_F(CalibrateTest, ControlsShownPerViewTab)
{
    // The controls that change with the tab, by (name, nth direct child of that name).
    struct Control
    {
        const char* name;
        // Some controls share a name, so the name alone is not enough: "dB range slider" 0 belongs
        // to tab 2, while number 1 belongs to tabs 0 and 1.
        int nth;
        std::set<int> tabs;      // shown on these tabs ...
        int largeOffset = -1;    // ... and on tab 3 only with this flag (-1: either)
    };
    // The flag matters for pairs that take turns on tab 3: "Time Domain IR" 0 shows with the large
    // offset and number 1 without it, and the two y range sliders swap the other way round.
    const Control controls[] = {
        {"Time Domain IR", 0, {3}, 1},
        {"dB range slider", 0, {2}},
        {"IR start stop", 0, {0, 1}},
        {"Time Domain IR", 1, {3}, 0},
        {"Distortion Min/Max Freq", 0, {5}},
        {"Min/Max Freq", 0, {0, 1, 2}},
        {"distortion dB range slider", 0, {5}},
        {"test show toggle button", 0, {0, 3}},
        {"smoothing combo box", 0, {0, 1, 2, 5}},
        {"dB range slider", 1, {0, 1}},
        {"y range slider", 0, {3}, 0},
        {"dB max slider", 0, {0, 1}},
        {"distortion dB max slider", 0, {5}},
        {"distortion position y range slider", 0, {3}, 1},
        {"adjust scale slider", 0, {0, 3}},
        {"waterfall dB max slider", 0, {2}},
        {"distortion position y range slider", 1, {4}},
        {"clarity time range slider", 0, {4}},
        {"legend combo box", 0, {0, 1, 2, 3, 4, 5}},
        {"save graph button", 0, {0, 1, 2, 3, 4, 5}},
        {"Max IR length", 0, {0, 1, 2, 3, 4, 5}},
        {"normalize slider", 0, {0, 1, 2, 3, 4, 5}},
        {"apply bm crossovers toggle button", 0, {0, 1, 2, 3, 4, 5}},
    };
    makePanel();
    for (int largeOffset : {0, 1}) {
        // The panel is kept for both passes. Flag and tab take effect at the refresh, so it has to
        // come after both are set.
        delegate.project.timedomain.large_ir_offset = largeOffset;
        for (int tab = 0; tab < 6; ++tab) {
            panel->setDisplayTab(tab);
            panel->refreshSelection();
            ASSERT_EQ(panel->getDisplayTab(), tab);
            for (const Control& c : controls) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.nth) + " tab " + std::to_string(tab)
                             + " offset " + std::to_string(largeOffset));
                // The y range slider, for example, has tab 3 and flag 0: it shows on tab 3 in the
                // first pass and nowhere in the second. A flag of -1 leaves the decision to the
                // tab alone.
                const bool shown = c.tabs.count(tab) != 0 && (c.largeOffset < 0 || c.largeOffset == largeOffset);
                EXPECT_EQ(control(c.name, c.nth).isVisible(), shown);
            }
        }
    }
    // Past the tabs: the tab stays; with no tab the legend and "Save Graph" go.
    panel->setDisplayTab(6);
    EXPECT_EQ(panel->getDisplayTab(), 5);
    panel->setDisplayTab(-1);
    panel->refreshSelection();
    EXPECT_FALSE(control("legend combo box").isVisible());
    EXPECT_FALSE(control("save graph button").isVisible());
}

TEST_F(CalibrateTest, IrWindowFollowsTheMaximumLength)
{
    for (ProjectState* p : {&delegate.project, &currentProject}) {
        // The maximum length limits the window's width as well as its end. The window starts 170
        // ms wide, so it has 30 ms to grow before the other thumb must follow.
        p->display.ir_len_max_ms = 200.0f;
        p->display.ir_start_ms = -20.0f;
        p->display.ir_stop_ms = 150.0f;
    }
    makePanel();
    // Dragging the stop to the end moves the start in.
    ThumbDrag(irWindow().slider, 150.0, 260.0).release();
    // The drag to 260 stops at 200. From -20 the window would be 220 ms wide, so the start moves
    // up to 200 - 200 = 0, in both projects and on the slider itself.
    EXPECT_FLOAT_EQ(delegate.project.display.ir_stop_ms, 200.0f);
    EXPECT_FLOAT_EQ(delegate.project.display.ir_start_ms, 0.0f);
    EXPECT_FLOAT_EQ(currentProject.display.ir_start_ms, 0.0f);
    EXPECT_FLOAT_EQ((float)irWindow().slider.getMinValue(), 0.0f);

    // Dragging the start to the beginning pulls the stop in.
    ThumbDrag(irWindow().slider, 0.0, -60.0).release();
    // The same rule from the other end: the drag to -60 stops at -20, and the stop comes down to
    // -20 + 200 = 180.
    EXPECT_FLOAT_EQ(delegate.project.display.ir_start_ms, -20.0f);
    EXPECT_FLOAT_EQ(delegate.project.display.ir_stop_ms, 180.0f);
    EXPECT_FLOAT_EQ((float)irWindow().slider.getMaxValue(), 180.0f);
}

TEST_F(CalibrateTest, LargeOffsetWindowIsLimitedBySampleCount)
{
    // The expected numbers below hold only at this rate, so a changed default fails here first.
    EXPECT_EQ(delegate.project.measurement.sfreq_Hz, 48000.0f);
    for (ProjectState* p : {&delegate.project, &currentProject}) {
        p->display.ir_len_max_ms = 4000.0f;
        p->timedomain.large_ir_offset = 1;
        p->timedomain.ir_lio_start_ms = -20.0f;
        p->timedomain.ir_lio_stop_ms = 3000.0f;
        p->irStartMin = -20;
    }
    makePanel();
    panel->setDisplayTab(3);
    // The stop is held at 4000. With the start still at -20 the window would last 4020 ms, or
    // 192,960 samples, so the start moves to 0, where 4000 ms make exactly 192,000.
    ThumbDrag(largeOffsetWindow().slider, 3000.0, 4500.0).release();
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_lio_stop_ms, 4000.0f);
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_lio_start_ms, 0.0f); // 192,000 samples at 48 kHz
}

TEST_F(CalibrateTest, MaximumIrLength)
{
    for (ProjectState* p : {&delegate.project, &currentProject}) {
        p->display.ir_len_max_ms = 4000.0f;
        p->timedomain.ir_stop_ms = 3000.0f;
        p->clarity.ir_stop_ms = 500.0f;
    }
    makePanel();
    // A length above the limit is taken back to 4000, and the box must show the value in force,
    // not the typed one.
    pagedriver::typeInto(maxIrLength(), "5000");
    EXPECT_EQ(maxIrLength().getText(), "4000 ms");
    EXPECT_FLOAT_EQ(currentProject.display.ir_len_max_ms, 4000.0f);

    // Shortening the length cuts the windows that reach past it, as with the time domain stop,
    // 3000 to 1000. A window that already ends earlier keeps its end.
    pagedriver::typeInto(maxIrLength(), "1000");
    EXPECT_FLOAT_EQ(currentProject.display.ir_len_max_ms, 1000.0f);
    EXPECT_FLOAT_EQ(currentProject.display.ir_stop_ms, 1000.0f);
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_stop_ms, 1000.0f);
    EXPECT_FLOAT_EQ(currentProject.clarity.ir_stop_ms, 500.0f); // already shorter

    // Down to 100 ms and back: the start thumb reaches 300 ms again.
    pagedriver::typeInto(maxIrLength(), "100");
    // The start thumb's limit is the smaller of 300 ms and the maximum length. It has to be worked
    // out from the length each time; lowering the previous limit alone would leave it at 100 after
    // the length grows again.
    EXPECT_DOUBLE_EQ(irWindow().lowerMax, 100.0);
    pagedriver::typeInto(maxIrLength(), "2000");
    EXPECT_DOUBLE_EQ(irWindow().lowerMax, 300.0);
    EXPECT_DOUBLE_EQ(irWindow().upperMax, 2000.0);
    // The drag aims at 500 and must stop at 300, which shows that the thumb itself obeys the limit
    // and not just the field read above.
    ThumbDrag(irWindow().slider, irWindow().slider.getMinValue(), 500.0).release();
    EXPECT_FLOAT_EQ(currentProject.display.ir_start_ms, 300.0f);
}

TEST_F(CalibrateTest, SlidersAndCombosApply)
{
    makePanel();
    pagedriver::typeInto(control<juce::Slider>("dB max slider"), "-6");
    EXPECT_FLOAT_EQ(currentProject.display.max_dB, -6.0f);
    pagedriver::typeInto(control<juce::Slider>("waterfall dB max slider"), "12");
    EXPECT_FLOAT_EQ(currentProject.waterfall.max_dB, 12.0f);
    pagedriver::typeInto(control<juce::Slider>("clarity time range slider"), "300");
    EXPECT_FLOAT_EQ(currentProject.clarity.ir_stop_ms, 300.0f);

    // Combo ids start at 1 and stored values at 0, so id 3 is stored as 2, and the legend's id 18
    // below as 17.
    pagedriver::choose(dialogs, control<juce::ComboBox>("smoothing combo box"), 3);
    EXPECT_EQ(currentProject.display.smoothing, 2);
    // The legend choice goes to the view of the current tab. Tab 3 must be selected first for it
    // to reach the time domain state.
    panel->setDisplayTab(3);
    panel->refreshSelection();
    pagedriver::choose(dialogs, control<juce::ComboBox>("legend combo box"), 18); // "Legend Up R"
    EXPECT_EQ(currentProject.timedomain.legend, 17);
    EXPECT_EQ(delegate.project.timedomain.legend, 17);

    // A typed end value of a range slider applies without a drag.
    pagedriver::typeInto(control<DoubleSlider>("Min/Max Freq").lowerLabel, "100");
    pagedriver::settle();
    EXPECT_FLOAT_EQ(currentProject.display.f_min_Hz, 100.0f);

    // The verification offset is the controller's, announced as a display change.
    delegate.verificationChannelCount = 1;
    // The scale slider is enabled only while there is a verification channel, so the panel has to
    // take in the new count before a value is typed.
    panel->refreshSelection();
    // The edits above may have left notifications; clearing them lets the exact comparison speak
    // for the offset alone.
    listener.changes.clear();
    pagedriver::typeInto(control<juce::Slider>("adjust scale slider"), "4");
    EXPECT_FLOAT_EQ(delegate.verificationLevelOffset, 4.0f);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    delegate.verificationChannelCount = 0;
}

TEST_F(CalibrateTest, LockDisablesTheSelectionOnly)
{
    delegate.project.display.lock = 1;
    makePanel();
    // The lock covers what decides which curves are shown and their normalisation. Controls that
    // only change how a view is drawn must stay usable, as the second list checks.
    for (const char* name : {"loudspeakers label", "microphones label", "loudspeaker select combo box",
                             "microphone select combo box", "amplitude scale label", "normalize slider"})
        EXPECT_FALSE(control(name).isEnabled()) << name;
    for (const char* name : {"smoothing combo box", "dB max slider", "legend combo box", "save graph button",
                             "Max IR length", "IR start stop"})
        EXPECT_TRUE(control(name).isEnabled()) << name;
    EXPECT_TRUE(control("").isEnabled()); // the saved selections
}

TEST_F(CalibrateTest, SmallestModelNeverShowsApplyXo)
{
    // ControlsShownPerViewTab expects this toggle on all six tabs; with this software type it must
    // stay hidden on each of them.
    delegate.project.software_type = 2000;
    makePanel();
    for (int tab = 0; tab < 6; ++tab) {
        panel->setDisplayTab(tab);
        panel->refreshSelection();
        EXPECT_FALSE(control("apply bm crossovers toggle button").isVisible()) << tab;
    }
}

TEST_F(CalibrateTest, VerificationControls)
{
    struct Case
    {
        int loaded, channels;
        bool enabled;
    };
    // Only the case with a verification channel enables the controls. A loaded measurement does
    // not make up for a missing channel.
    for (const Case& c : {Case {0, 1, true}, Case {0, 0, false}, Case {1, 0, false}}) {
        SCOPED_TRACE(c.loaded * 10 + c.channels);
        measurementLoaded = c.loaded;
        delegate.verificationChannelCount = c.channels;
        // Set before the panel is built to show that building it switches verification off, in the
        // delegate as well as on the toggle.
        delegate.showVerification = true;
        makePanel();
        auto& toggle = control<juce::Button>("test show toggle button");
        EXPECT_FALSE(toggle.getToggleState());
        EXPECT_FALSE(delegate.showVerification);
        EXPECT_EQ(toggle.isEnabled(), c.enabled);
        EXPECT_EQ(control("adjust scale slider").isEnabled(), c.enabled);
    }
    measurementLoaded = 0;
    delegate.verificationChannelCount = 0;
}

TEST_F(CalibrateTest, ConstructionAndLayout)
{
    makePanel();
    // The verification and maximum-IR-length controls lie above the views.
    const int views = panel->getIndexOfChildComponent(&control("display component"));
    for (const char* name : {"test show toggle button", "adjust scale slider", "IR length max label", "Max IR length"})
        EXPECT_GT(panel->getIndexOfChildComponent(&control(name)), views) << name;

    // Both range sliders along the bottom take this width. The IR window starts at 1000 - 330 -
    // 145 = 525 and ends at 855, 5 pixels before the legend combo.
    const int p = 330; // round(0.3297 * 1000)
    struct Placed
    {
        const char* name;
        int nth;
        juce::Rectangle<int> bounds;
    };
    // The numbers are for a panel 1000 wide. The two level sliders end at its right edge, 955 +
    // 45, and stand one above the other: the upper ends at 322 + 172 = 494 and the lower starts at
    // 500.
    const Placed placed[] = {
        {"display component", 0, {0, 99, 956, 574}},
        {"loudspeaker select combo box", 0, {108, 8, 684, 24}},
        {"microphone select combo box", 0, {108, 36, 684, 24}},
        {"IR length max label", 0, {787, 101, 100, 24}},
        {"Max IR length", 0, {891, 101, 65, 24}},
        {"test show toggle button", 0, {621, 196, 132, 24}},
        {"adjust scale slider", 0, {753, 196, 200, 24}},
        {"dB max slider", 0, {955, 322, 45, 172}},
        {"dB range slider", 1, {955, 500, 45, 172}},
        {"Min/Max Freq", 0, {100, 676, p, 24}},
        {"IR start stop", 0, {1000 - p - 145, 676, p, 24}},
        {"smoothing combo box", 0, {0, 676, 96, 24}},
        {"legend combo box", 0, {860, 676, 140, 24}},
        {"save graph button", 0, {275, 66, 70, 20}},
        {"normalize slider", 0, {108, 64, 160, 24}},
        // Ends at the side's least width, 711, so it is never cut.
        {"apply bm crossovers toggle button", 0, {587, 63, 124, 24}},
        {"", 0, {804, 24, 150, 22}},
    };
    for (const Placed& c : placed)
        EXPECT_EQ(control(c.name, c.nth).getBounds(), c.bounds) << c.name;

    const DoubleSlider& frequency = control<DoubleSlider>("Min/Max Freq");
    EXPECT_EQ(frequency.thumbGap, -2.0);
    EXPECT_EQ(frequency.lowerMax, 8000.0);
    EXPECT_EQ(frequency.upperScale, 0.001);
    EXPECT_EQ(frequency.upperInterval, 100.0);
    // Number 1 is the range slider of tabs 0 and 1. In JUCE a skew of 0.5 gives small values more
    // of the track: halfway along it, the value is a quarter of the way through the range.
    auto& range = control<juce::Slider>("dB range slider", 1);
    EXPECT_EQ(range.getMaximum(), 50.0);
    EXPECT_EQ(range.getSkewFactor(), 0.5);
    EXPECT_EQ(range.getTextValueSuffix(), " dB");
}

TEST_F(CalibrateTest, SaveGraphAsksTheHostForAFile)
{
    makePanel();
    // An empty file stands for a chooser closed without a choice. It has to be queued before the
    // click that asks for it.
    dialogs.expectFile("Save graph image as...", juce::File()); // cancelled
    pagedriver::click(control<juce::Button>("save graph button"));
    // Nothing pending shows that the click did open the chooser, and the kind of the last dialog
    // shows that no message followed the cancelling.
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.last().kind, ScriptedDialogs::Kind::file);
}
