// The compact bar of apply switches against the real controller: its places,
// what each click applies and announces (offline, and online as the
// simulator's request log shows) and the lock.
#include "roomwright/tuning/EQPaneComponentSmall.h"

#include "MixerPanelFixture.h"
#include "roomwright/controller/CommandIDs.h"

#include <memory>

using namespace mixerpanels;

namespace
{
// Checks the compact bar's five apply switches: their places on two models, what a click changes
// and announces, which changes refresh them, and the lock. Tests build the bar through makeBar
// after the fixture is ready, then find toggles by the names below, which also select the mixer
// field in fieldOf. Most run offline and compare the working mixer, currentMixer and the
// listener's recorded changes. The online test instead reads the request log, which it has to
// empty after its own set-up.
const char* const kGainDelay = "gain/delay toggle button";
const char* const kEqualizer = "equalizer toggle button";
const char* const kBmgt = "bmgt toggle button";
const char* const kTone = "tone control toggle button";
const char* const kUpmix = "corvastic toggle button";

// The base is a parameter so that the same helpers serve the offline and the online fixture.
// Inherited members depend on it, hence the this-> in front of them.
template <class Base> class BarFixture : public Base
{
protected:
    void makeBar(int model = 16000)
    {
        // The model goes into both project copies before the bar is built, so the bar finds it in
        // place from the start.
        this->delegate.project.software_type = currentProject.software_type = model;
        bar = std::make_unique<EQPaneComponentSmall>(&this->delegate);
    }

    juce::Button& toggle(const char* name) { return this->template child<juce::Button>(*bar, name); }

    std::unique_ptr<EQPaneComponentSmall> bar;
};

using Bar = BarFixture<PanelFixture>;
using BarOnline = BarFixture<OnlinePanelFixture>;

// The switch a toggle edits, in a mixer.
int32_t& fieldOf(MixerState& m, const std::string& name)
{
    // The std::string parameter makes these comparisons go by text, not by pointer.
    if (name == kGainDelay)
        return m.apply_trim;
    if (name == kEqualizer)
        return m.apply_eq;
    if (name == kBmgt)
        return m.apply_bm;
    if (name == kTone)
        return m.apply_tc;
    // Every name not matched above ends here, so another toggle would need its own branch first.
    return m.apply_corvastic;
}
} // namespace

TEST_F(Bar, PlacesOnEachModel)
{
    const struct
    {
        int model;
        struct
        {
            const char* name;
            const char* text;
            bool visible;
            int y;
        } toggles[5];
    } cases[] = {
        {16000,
         {{kGainDelay, "Gain/Delay", true, 0},
          {kEqualizer, "Equalizer", true, 24},
          {kBmgt, "BMGT & Crossovers", true, 48},
          {kTone, "Tone Control", true, 72},
          {kUpmix, "Corvastic", true, 96}}},
        // No bass management: tone control takes its place, the fourth stays empty.
        {2000,
         {{kGainDelay, "Gain/Delay", true, 0},
          {kEqualizer, "Equalizer", true, 24},
          {kBmgt, "BMGT & Crossovers", false, 48},
          {kTone, "Tone Control", true, 48},
          {kUpmix, "Corvastic", true, 96}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        makeBar(c.model);
        // The initial height holds four rows of 24, so the fifth toggle, at y 96, starts exactly
        // at the bottom edge until the bar is made taller.
        EXPECT_EQ(bar->getBounds(), juce::Rectangle<int>(0, 0, 144, 96));
        bar->setSize(144, 600); // as its host sizes it
        for (const auto& t : c.toggles) {
            EXPECT_EQ(toggle(t.name).getButtonText(), t.text);
            EXPECT_EQ(toggle(t.name).isVisible(), t.visible) << t.name;
            // Hidden toggles are checked too: on model 2000 the bass management and tone toggles
            // share y 48, and only visibility tells them apart.
            EXPECT_EQ(toggle(t.name).getBounds(), juce::Rectangle<int>(0, t.y, 144, 24)) << t.name;
        }
        // On the second pass makeBar creates the new bar before the old one is destroyed, so this
        // also shows that the old bar's end leaves the new registration alone.
        EXPECT_EQ(delegate.eqPaneComponentSmall, bar.get());
    }
}

TEST_F(Bar, ClicksApplyAndThenAnnounceTheDisplay)
{
    makeBar();
    const struct
    {
        const char* name;
        bool full;
    } cases[] = {
        {kGainDelay, true}, {kEqualizer, true}, {kBmgt, true}, {kTone, true},
        // The upmix switch: no recomputation, no ChangeMixer.
        {kUpmix, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t from : {1, 0}) {
            fieldOf(delegate.project.mixer, c.name) = from;
            // Brings the applied mixer to the same starting value, so that a later match in
            // currentMixer can only come from the click.
            delegate.setMixerState(delegate.project.mixer, false);
            bar->refresh();
            ASSERT_EQ(toggle(c.name).getToggleState(), from != 0);
            // Emptied after the set-up, so that only the click's own announcements are compared.
            listener.changes.clear();
            clearViewMarks(delegate);

            pagedriver::click(toggle(c.name));
            const int32_t to = from != 0 ? 0 : 1;
            EXPECT_EQ(fieldOf(delegate.project.mixer, c.name), to);
            EXPECT_EQ(fieldOf(currentMixer, c.name), to);
            EXPECT_EQ(toggle(c.name).getToggleState(), to != 0);
            // Comparing whole vectors fixes both order and number: a full click announces the
            // display, the mixer and the display again, and nothing else.
            const std::vector<int> full = {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer,
                                           MEZDelegate::ChangeDisplay};
            const std::vector<int> light = {MEZDelegate::ChangeDisplay};
            EXPECT_EQ(listener.changes, c.full ? full : light);
            EXPECT_EQ(delegate.recomputeOverview, c.full);
        }
    }
}

TEST_F(Bar, ChangesRefreshTheToggles)
{
    makeBar();
    const struct
    {
        int change;
        bool refreshes;
    } cases[] = {
        {MEZDelegate::ChangeMixer, true},
        {MEZDelegate::ChangeEQ, true},
        {MEZDelegate::ChangeDisplay, false},
        {MEZDelegate::ChangeMeasurementSettings, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        delegate.project.mixer.apply_eq = 0;
        bar->refresh();
        // Changed behind the bar's back: the toggle still shows 0, and turns on only if the
        // announced change makes the bar read the mixer again.
        delegate.project.mixer.apply_eq = 1;
        delegate.callListeners(c.change);
        EXPECT_EQ(toggle(kEqualizer).getToggleState(), c.refreshes);
    }
}

TEST_F(Bar, LockedBarIgnoresClicksUntilUnlocked)
{
    makeBar();
    const int32_t before = delegate.project.mixer.apply_trim;
    // The same command locks on its first call and unlocks on its second.
    delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::beforeAfter));
    ASSERT_TRUE(delegate.mixerLocked);
    EXPECT_FALSE(bar->isEnabled());
    listener.changes.clear();
    pagedriver::click(toggle(kGainDelay));
    EXPECT_EQ(delegate.project.mixer.apply_trim, before);
    EXPECT_TRUE(listener.changes.empty());

    delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::beforeAfter));
    ASSERT_FALSE(delegate.mixerLocked);
    EXPECT_TRUE(bar->isEnabled());
    pagedriver::click(toggle(kGainDelay));
    // One inversion of the value from before the lock shows that the ignored click was not saved
    // up: a start of 1 must end at 0, not back at 1.
    EXPECT_EQ(currentMixer.apply_trim, before != 0 ? 0 : 1);
}

TEST_F(BarOnline, GainDelaySendsTheProcessingSwitches)
{
    makeBar();
    MixerState& m = delegate.project.mixer;
    // A known start with everything but the upmix on, 0x17. The gain/delay click clears 0x04 and
    // gives 0x13; the upmix click then adds 0x08 and gives 0x1B.
    m.apply_bm = 1;
    m.apply_eq = 1;
    m.apply_trim = 1;
    m.apply_corvastic = 0;
    m.apply_tc = 1;
    delegate.setMixerState(m, true);
    bar->refresh();
    takeRequests();

    // The first preset's switches: bass management 0x01, equaliser 0x02,
    // gain/delay 0x04, upmix 0x08, tone control 0x10.
    pagedriver::click(toggle(kGainDelay));
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x42, 10, 0, 0x01 | 0x02 | 0x10}}));
    pagedriver::click(toggle(kUpmix));
    const auto upmix = takeRequests();
    // Guards front() against an empty log. Only the first request is compared, so the upmix click
    // may send others after it.
    ASSERT_FALSE(upmix.empty());
    EXPECT_EQ(upmix.front(), (bytes{0x42, 10, 0, 0x01 | 0x02 | 0x08 | 0x10}));
}
