// The Sound Settings page against the simulated device, driven through its
// controls: end texts, what each edit sends (the simulator's request log),
// the name rules, enablement by toggles and format, and the refresh of every
// column after each send; a screenshot.
#include "SetwrightSimTest.h"

#include "support/PageDriver.h"
#include "support/Screens.h"

using namespace setwrighttest;
namespace pd = pagedriver;

namespace {

// Drives the page's columns through their controls and checks each edit in three places: the
// control, the delegate's preset record, and the simulator's request log. The fixture starts the
// device before each test and offers lookups by component name and column. Tests bring toggles to
// a known state first and clear the log just before the edit under test, so set-up traffic is not
// counted. The log is then taken and filtered down to the writes that matter.
class SoundSettingsTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        startOnlineFiveIPlusFourH();
    }
    ZEQMainComponent& main() { return mainComponent(); }
    ZEQPresetComponent& column(int i) { return main().getSoundSettingsPage().getPresetControl().getColumn(i); }
    juce::Slider& slider(int col, const juce::String& name) { return *pd::find<juce::Slider>(column(col), name); }
    juce::Button& toggle(int col, const juce::String& name) { return *pd::find<juce::Button>(column(col), name); }
    juce::Label& nameEditor(int col) { return *pd::find<juce::Label>(column(col), "preset name text editor"); }
    // Reads the delegate's own copy, not the simulator's state, so it also works once the device
    // is closed.
    const zeq_preset& stored(int p) { return delegate().getMirror().presets.preset[p]; }

    // The writes of the log, less the apply (2.14) that follows a change of the active preset.
    std::vector<bytes> writes(const std::vector<bytes>& log, int group = -1)
    {
        // A negative group lets writes of every group through.
        std::vector<bytes> out;
        for (const auto& p : log)
            if (isWrite(p) && (group < 0 || groupOf(p) == group) && !(groupOf(p) == 2 && idOf(p) == 14))
                out.push_back(p);
        return out;
    }
    void setFormat(int fmt)
    {
        zeq_speaker_config c {};
        c.speaker_fmt = fmt;
        // The check takes the zeroed record with only the format set as both input and output, so
        // what it settles on is what the delegate gets.
        zeq_check_speaker_config(&c, &c, ZEQ_MODEL_4096);
        delegate().setSpeakerConfig(c);
        column(0).updateEnablement();
    }
};

TEST_F(SoundSettingsTest, LevelsAndLowcutShowTheirEndTextsAndSend)
{
    ASSERT_GE(main().getSoundSettingsPage().getPresetControl().getNumColumns(), 1);
    // One click, and a second if that one switched it off, so processing ends on whatever state
    // the column started in.
    pd::click(toggle(0, "Corvastic Processing"));
    if (!toggle(0, "Corvastic Processing").getToggleState())
        pd::click(toggle(0, "Corvastic Processing"));
    const struct
    {
        const char* slider;
        const char* typed;
        const char* shown;
    } texts[] = { { "Center", "0", "Off" },      { "Center", "26", "Max" }, { "Front Width", "0", "Stereo" },
                  { "Dynamic Range", "26", "Off" }, { "Lowcut", "19", "Off" } };
    for (const auto& t : texts) {
        pd::typeInto(slider(0, t.slider), t.typed);
        EXPECT_EQ(pd::textOf(slider(0, t.slider)), t.shown) << t.slider << " " << t.typed;
    }
    EXPECT_EQ(stored(0).lowcut_Hz, 0.0f);

    sim_.clearLog();
    pd::typeInto(slider(0, "Center"), "13");
    // Taking the log also empties it: the Lowcut write below is again counted as one without a
    // clearLog between.
    auto log = writes(takeRequests(), 2);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], bytes({ 0x42, 4, 0, 13 }));
    // The write carries the slider position 13, while the record holds a fraction of the 26 steps:
    // 13 / 26 = 0.5, which a float holds exactly.
    EXPECT_EQ(stored(0).center, 0.5f);

    pd::typeInto(slider(0, "Lowcut"), "20");
    log = writes(takeRequests(), 2);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(idOf(log[0]), 22);
    EXPECT_EQ(stored(0).lowcut_Hz, 20.0f);
    // 20 is the lowest position kept as a frequency; 19 means off and is stored as 0, not as 19.
    pd::typeInto(slider(0, "Lowcut"), "19");
    EXPECT_EQ(stored(0).lowcut_Hz, 0.0f);
}

TEST_F(SoundSettingsTest, NameRules)
{
    const struct
    {
        const char* typed;
        // Seventeen letters are cut to twelve and put in capitals. The accented letter is two
        // bytes in UTF-8 and leaves two blanks, one for each byte.
        const char* expected;
    } cases[] = { { "abcdefghijklmnopq", "ABCDEFGHIJKL" }, { "cin\xc3\xa9ma", "CIN  MA" } };
    for (const auto& c : cases) {
        sim_.clearLog();
        pd::typeInto(nameEditor(1), juce::String::fromUTF8(c.typed));
        EXPECT_STREQ(stored(1).name, c.expected) << c.typed;
        EXPECT_EQ(nameEditor(1).getText(), c.expected);
        // Only the name and the apply check go out.
        const auto log = takeRequests();
        const auto w = writes(log);
        ASSERT_EQ(w.size(), 1u) << c.typed;
        EXPECT_EQ(groupOf(w[0]), 2);
        EXPECT_EQ(idOf(w[0]), 11);
        for (const auto& p : log)
            if (!isWrite(p))
                EXPECT_TRUE((groupOf(p) == 1 && idOf(p) == 1) || (groupOf(p) == 3 && idOf(p) == 6)) << c.typed;
    }
}

TEST_F(SoundSettingsTest, HideAndProcessingDisable)
{
    auto& col = column(0);
    // Start from a shown preset, so that the one click after clearLog is the one that hides it.
    if (toggle(0, "Hide").getToggleState())
        pd::click(toggle(0, "Hide"));
    sim_.clearLog();
    pd::click(toggle(0, "Hide"));
    EXPECT_EQ(stored(0).hide, 1);
    const auto w = writes(takeRequests(), 2);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(idOf(w[0]), 10);
    for (auto* name : { "preset name label", "preset name text editor", "Corvastic Processing", "Tone Control", "Gain/Delay", "Equalizer", "Bass Management" })
        EXPECT_FALSE(pd::find(col, name)->isEnabled()) << name;
    for (auto* name : { "Center", "Depth", "Gain", "Lowcut", "Bass Freq" })
        EXPECT_FALSE(slider(0, name).isEnabled()) << name;
    // Hide itself has to stay enabled, or a hidden preset could not be shown again.
    EXPECT_TRUE(toggle(0, "Hide").isEnabled());
    EXPECT_TRUE(pd::find(col, "orientation menu")->isEnabled()); // "5-I + 4H" has rear loudspeakers
    // Show the preset again, since hiding disables the same sliders and would mask the effect of
    // processing below.
    pd::click(toggle(0, "Hide"));

    // Processing off: levels, centre gain and broadcast go; a two-channel format keeps Center off.
    if (toggle(0, "Corvastic Processing").getToggleState())
        pd::click(toggle(0, "Corvastic Processing"));
    for (auto* name : { "Center", "Front Width", "Depth", "Immersion", "Clarity", "Dynamic Range", "Center Gain" })
        EXPECT_FALSE(slider(0, name).isEnabled()) << name;
    EXPECT_FALSE(toggle(0, "Broadcast Upmix").isEnabled());
    pd::click(toggle(0, "Corvastic Processing"));
    EXPECT_TRUE(slider(0, "Center").isEnabled());
    // Processing is on here, so the format alone disables Center; Depth stays enabled under the
    // same format.
    setFormat(0);
    EXPECT_FALSE(slider(0, "Center").isEnabled());
    EXPECT_TRUE(slider(0, "Depth").isEnabled());
}

TEST_F(SoundSettingsTest, EachBassFreqStepSendsAndRefreshesEveryColumn)
{
    if (!toggle(2, "Tone Control").getToggleState())
        pd::click(toggle(2, "Tone Control"));
    auto& s = slider(2, "Bass Freq");
    const double start = s.getValue();
    sim_.clearLog();
    for (int step = 1; step <= 3; ++step) {
        // The synchronous notification runs the listeners before setValue returns, so the checks
        // below already see this step. The start value must lie at least three below the slider's
        // maximum, as setValue clamps.
        s.setValue(start + step, juce::sendNotificationSync); // one drag step
        EXPECT_EQ(stored(2).bass_freq_Hz, (float)(start + step));
        EXPECT_TRUE(sameRecord(main().getSoundSettingsPage().getPresetsShown(), delegate().getMirror().presets));
    }
    const auto w = writes(takeRequests(), 2);
    // Three steps give three writes: none is merged with the next or held back until the drag
    // ends.
    ASSERT_EQ(w.size(), 3u);
    for (const auto& p : w)
        EXPECT_EQ(idOf(p), 7);
}

TEST_F(SoundSettingsTest, OfflineEditsStoreAndSendNothing)
{
    delegate().closeDevice();
    // Cleared after closing, so requests logged up to then do not count. The log is checked
    // unfiltered below, so reads are ruled out as well as writes.
    sim_.clearLog();
    pd::typeInto(nameEditor(0), "offline");
    EXPECT_STREQ(stored(0).name, "OFFLINE");
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(SoundSettingsTest, Screenshot)
{
    main().setCurrentTabIndex(ZEQMainComponent::soundSettingsTab);
    pd::settle();
    ASSERT_TRUE(screens::save(main(), "setwright_sound_settings"));
}

// In the smallest window every row of a column can be scrolled into view:
// the holder is as high as the rows reach.
TEST_F(SoundSettingsTest, SmallestWindowReachesEveryRow)
{
    window->setSize(481, 644);
    main().setCurrentTabIndex(ZEQMainComponent::soundSettingsTab);
    pd::settle();
    auto& page = main().getSoundSettingsPage();
    auto& holder = page.getPresetControl();
    auto* viewport = pd::find<juce::Viewport>(page, "presets viewport");
    ASSERT_NE(viewport, nullptr);
    // With a viewport of 710 or more there would be nothing to scroll, and the test would prove
    // nothing.
    ASSERT_LT(viewport->getMaximumVisibleHeight(), 710);
    int lowest = 0;
    // The lowest edge comes from the visible children themselves, so a row added further down
    // raises what the holder must reach.
    for (auto* c : column(0).getChildren())
        if (c->isVisible())
            lowest = juce::jmax(lowest, c->getBottom());
    EXPECT_GE(lowest, 710);
    EXPECT_GE(holder.getHeight(), lowest);
    EXPECT_EQ(column(0).getHeight(), holder.getHeight());
    ASSERT_TRUE(screens::save(main(), "setwright_sound_settings_small_top"));

    // The viewport clamps a position past the end: with a holder 710 high and 600 visible, the
    // view would stop at 110, the very bottom.
    viewport->setViewPosition(0, holder.getHeight());
    pd::settle();
    const auto shown = viewport->getViewArea();
    for (const char* name : { "orientation menu", "preset gain label", "low cut label" }) {
        auto* c = pd::find<juce::Component>(column(0), name);
        ASSERT_NE(c, nullptr) << name;
        // The view area is in the viewed component's coordinates and getBounds in those of the
        // control's parent. They compare directly only while column 0 sits at the holder's top
        // left and the controls are its direct children.
        EXPECT_TRUE(shown.contains(c->getBounds())) << name << " " << c->getBounds().toString();
    }
    EXPECT_TRUE(shown.contains(slider(0, "Lowcut").getBounds()));
    ASSERT_TRUE(screens::save(main(), "setwright_sound_settings_small"));
}

} // namespace
