// The Outputs page against the simulated device, driven through its controls:
// the snapping of the cell editors, the type table, cell links, the left
// column's sends and the strips' sends, with the simulator's request log as
// the truth; the layout of the strip holder; a screenshot with pixel probes.
#include "SetwrightSimTest.h"

#include "device/zeq_encoding.h"
#include "device/zeq_formats.h"
#include "setwright/FreqSlider.h"
#include "setwright/QFactorSlider.h"
#include "support/PageDriver.h"
#include "support/Screens.h"

using namespace setwrighttest;
namespace pd = pagedriver;

namespace {

bytes outputsU16(int v) { return { (uint8_t)(v & 0xff), (uint8_t)((v >> 8) & 0xff) }; }
int outputsGainCode(float dB)
{
    int code = 0;
    zeq_encode_gain(dB, &code);
    return code;
}
// The value bytes of a write (after group, id and the index bytes given).
bytes tail(const bytes& p, size_t from) { return bytes(p.begin() + (long)std::min(from, p.size()), p.end()); }

class OutputsTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        startOnlineFiveIPlusFourH();
    }
    ZEQMainComponent& main() { return mainComponent(); }
    ZEQOutputsComponent& page() { return main().getOutputsPage(); }
    ZEQChannelControlComponent& holder() { return page().getChannelControl(); }
    ZEQEQComponent& eq(int strip, int cell) { return holder().getStrip(strip).getEQ(cell); }
    juce::Slider& slider(const juce::String& name) { return *pd::find<juce::Slider>(page(), name); }

    // The EQ writes of the log as (output, cell) pairs, in order.
    std::vector<std::pair<int, int>> eqWrites(const std::vector<bytes>& log)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& p : log)
            if (isWrite(p) && groupOf(p) == 6 && idOf(p) == 0 && p.size() > 3)
                out.push_back({ p[2], p[3] });
        return out;
    }
    std::vector<bytes> writes(const std::vector<bytes>& log, int group, int id)
    {
        std::vector<bytes> out;
        for (const auto& p : log)
            if (isWrite(p) && groupOf(p) == group && idOf(p) == id)
                out.push_back(p);
        return out;
    }
    // Ticks or unticks item `id` of a link list as the user does.
    void toggleLink(int strip, int cell, int id)
    {
        dialogs.expectMenu(id);
        eq(strip, cell).getLinkMenu().showPopup();
        pd::settle();
    }
    std::vector<int> ticked(int strip, int cell)
    {
        std::vector<int> out;
        auto& list = eq(strip, cell).getLinkMenu();
        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.isItemTicked(list.getItemId(i)))
                out.push_back(list.getItemId(i) - 1);
        return out;
    }
    int out(int strip) { return delegate().getChannel(strip); }
};

TEST(FreqQSnapping, NearestStepHalfAwayFromZero)
{
    const struct
    {
        double in, expected;
    } freqs[] = { { 2345, 2350 }, { 1234, 1240 }, { 150.4, 150 }, { 5049, 5000 }, { 5051, 5100 },
                  { 305, 305 },   { 201, 202 },   { 999, 1000 } },
      qs[] = { { 4.33, 4.4 }, { 12.3, 12.5 }, { 10.2, 10.0 }, { 0.26, 0.3 } };
    for (const auto& c : freqs)
        EXPECT_NEAR(FreqSlider::snapFrequency(c.in), c.expected, 1e-9) << c.in;
    for (const auto& c : qs)
        EXPECT_NEAR(QFactorSlider::snapQ(c.in), c.expected, 1e-9) << c.in;
}

// Every type name reads alike: a space before its slope in brackets.
TEST(EqTypeNames, ASpaceBeforeEachBracket)
{
    for (int id = 1; id <= ZEQEQComponent::numTypes; ++id) {
        const juce::String name = ZEQEQComponent::typeText(id);
        const int bracket = name.indexOfChar('(');
        if (bracket >= 0)
            EXPECT_EQ(name[bracket - 1], ' ') << name;
    }
}

TEST_F(OutputsTest, TypedValuesSnapAndReachTheDevice)
{
    ASSERT_GE(holder().getNumStrips(), 2);
    pd::choose(dialogs, eq(1, 0).getTypeMenu(), 2); // Bell
    sim_.clearLog();
    pd::typeInto(eq(1, 0).getFreqSlider(), "2345");
    pd::typeInto(eq(1, 0).getQSlider(), "4.33");
    const auto log = writes(takeRequests(), 6, 0);
    ASSERT_EQ(log.size(), 2u);
    // Frequency in Hz, then Q in hundredths.
    ASSERT_GE(log[1].size(), 8u);
    EXPECT_EQ(bytes(log[0].begin() + 4, log[0].begin() + 6), outputsU16(2350));
    EXPECT_EQ(bytes(log[1].begin() + 4, log[1].begin() + 6), outputsU16(2350));
    EXPECT_EQ(bytes(log[1].begin() + 6, log[1].begin() + 8), outputsU16(440));
    const auto& stored = delegate().getMirror().calibration.channel[out(1)].eq[0];
    EXPECT_EQ(stored.freq_Hz, 2350.0f);
    EXPECT_NEAR(stored.Q, 4.4f, 1e-5);
}

TEST_F(OutputsTest, TypeEnablesItsControls)
{
    const struct
    {
        int id;
        const char* text;
        bool f, g, q;
    } cases[] = { { 2, "Bell", true, true, true },   { 19, "LP (6dB/o)", true, false, false },
                  { 7, "AP 2", true, false, true },  { 16, "HS (18dB/o) B", true, true, false },
                  { 1, "Off", false, false, false } };
    auto& e = eq(0, 1);
    for (const auto& c : cases) {
        pd::choose(dialogs, e.getTypeMenu(), c.id);
        EXPECT_EQ(e.getTypeMenu().getText(), c.text);
        EXPECT_EQ(e.getFreqSlider().isEnabled(), c.f) << c.text;
        EXPECT_EQ(e.getGainSlider().isEnabled(), c.g) << c.text;
        EXPECT_EQ(e.getQSlider().isEnabled(), c.q) << c.text;
        EXPECT_EQ(pd::find<juce::Label>(e, "gain label")->isEnabled(), c.g) << c.text;
    }
    e.getTypeMenu().setSelectedId(0, juce::dontSendNotification);
    e.updateControlsForType();
    EXPECT_FALSE(e.getFreqSlider().isEnabled());
    EXPECT_FALSE(e.getGainSlider().isEnabled());
    EXPECT_FALSE(e.getQSlider().isEnabled());
}

TEST_F(OutputsTest, LinkedCellsFollowAndAreSent)
{
    ASSERT_GE(holder().getNumStrips(), 6);
    pd::choose(dialogs, eq(0, 2).getTypeMenu(), 2);
    pd::typeInto(eq(0, 2).getFreqSlider(), "800");
    sim_.clearLog();

    // Strip 0 ticks strip 3: both in group 16, strip 3 takes and sends strip 0's cell.
    toggleLink(0, 2, 4);
    EXPECT_EQ(holder().getLink(2, 0), 16);
    EXPECT_EQ(holder().getLink(2, 3), 16);
    EXPECT_EQ(eqWrites(takeRequests()), (std::vector<std::pair<int, int>> { { out(3), 2 } }));
    EXPECT_EQ(eq(3, 2).getFreqSlider().getValue(), 800.0);
    EXPECT_EQ(ticked(3, 2), (std::vector<int> { 0, 3 }));

    // Editing strip 3 sends strip 3, then strip 0.
    pd::typeInto(eq(3, 2).getFreqSlider(), "1234");
    EXPECT_EQ(eqWrites(takeRequests()), (std::vector<std::pair<int, int>> { { out(3), 2 }, { out(0), 2 } }));
    EXPECT_EQ(eq(0, 2).getFreqSlider().getValue(), 1240.0);

    // Unticking strip 3 in strip 0's list dissolves the group; nothing is sent.
    toggleLink(0, 2, 4);
    EXPECT_EQ(holder().getLink(2, 0), 0);
    EXPECT_EQ(holder().getLink(2, 3), 3);
    EXPECT_EQ(ticked(0, 2), (std::vector<int> { 0 }));
    EXPECT_EQ(ticked(3, 2), (std::vector<int> { 3 }));
    EXPECT_TRUE(eqWrites(takeRequests()).empty());

    // Unticking one's own item leaves the group and ticks it again.
    toggleLink(0, 2, 2); // 0 + 1
    toggleLink(0, 2, 3); // 0 + 1 + 2
    EXPECT_EQ(holder().getLink(2, 2), 16);
    toggleLink(1, 2, 2);
    EXPECT_EQ(holder().getLink(2, 1), 1);
    EXPECT_EQ(ticked(1, 2), (std::vector<int> { 1 }));
    EXPECT_EQ(ticked(0, 2), (std::vector<int> { 0, 2 }));
    EXPECT_EQ(holder().getLink(2, 0), 16);

    // Strip 5 takes strip 2 out of {0, 2}: that group dissolves.
    toggleLink(5, 2, 3);
    EXPECT_EQ(holder().getLink(2, 5), holder().getLink(2, 2));
    EXPECT_GE(holder().getLink(2, 5), 16);
    EXPECT_EQ(holder().getLink(2, 0), 0);
    EXPECT_EQ(ticked(0, 2), (std::vector<int> { 0 }));
    EXPECT_EQ(ticked(2, 2), (std::vector<int> { 2, 5 }));
}

TEST_F(OutputsTest, LeftColumnSends)
{
    struct Case
    {
        const char* slider;
        const char* typed;
        const char* shown;
        int group, id;
        bytes value;
    };
    const Case cases[] = {
        { "subsonic slider", "20", "20 Hz", 4, 6, outputsU16(20) },
        { "subsonic slider", "19", "OFF", 4, 6, outputsU16(0) },
        { "lfe gain slider", "-10", "-10.0 dB", 5, 5, outputsU16(outputsGainCode(-10.0f)) },
        { "lfe gain slider", "-10.5", "OFF", 5, 5, outputsU16(0) },
    };
    // The simulator starts with the subsonic filter off: a stored 0 shows "OFF".
    ASSERT_EQ(delegate().getMirror().calibration.subsonic_freq_Hz, 0.0f);
    EXPECT_EQ(pd::textOf(slider("subsonic slider")), "OFF");
    for (const auto& c : cases) {
        sim_.clearLog();
        pd::typeInto(slider(c.slider), c.typed);
        EXPECT_EQ(pd::textOf(slider(c.slider)), c.shown) << c.typed;
        const auto log = takeRequests();
        // All five go together.
        for (auto gi : { std::pair { 4, 2 }, { 4, 6 }, { 5, 4 }, { 5, 5 }, { 5, 6 } })
            EXPECT_EQ(writes(log, gi.first, gi.second).size(), 1u) << c.typed << " " << gi.first << "." << gi.second;
        const auto w = writes(log, c.group, c.id);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(tail(w[0], w[0].size() - 2), c.value) << c.typed;
    }
    EXPECT_EQ(delegate().getMirror().calibration.lfe_gain_dB, -96.0f);
    EXPECT_EQ(delegate().getMirror().calibration.subsonic_freq_Hz, 0.0f);

    // "F overlap" of crossover 2 sends crossover 2 whole, crossover 1 stays.
    sim_.clearLog();
    pd::click(*pd::find<juce::Button>(page(), "F overlap", 1));
    auto log = takeRequests();
    EXPECT_EQ(writes(log, 5, 1).size(), 1u);
    EXPECT_EQ(writes(log, 5, 2).size(), 1u);
    for (const auto& p : log)
        if (isWrite(p))
            EXPECT_EQ(p[2], 1) << "crossover index";
    EXPECT_EQ(delegate().getMirror().calibration.xover[1].f_overlap, 1);

    // A refresh sends nothing; a double-click restores the refreshed value and sends it.
    pd::typeInto(slider("sub overhead slider"), "3");
    sim_.clearLog();
    delegate().refreshPages(&main());
    EXPECT_TRUE(takeRequests().empty());
    pd::typeInto(slider("sub overhead slider"), "-4");
    sim_.clearLog();
    pd::doubleClick(slider("sub overhead slider"));
    EXPECT_EQ(slider("sub overhead slider").getValue(), 3.0);
    log = takeRequests();
    ASSERT_EQ(writes(log, 5, 4).size(), 1u);
    EXPECT_EQ(delegate().getMirror().calibration.sub_overhead_dB, 3.0f);
}

TEST_F(OutputsTest, StripGainAndSubSize)
{
    auto& strip = holder().getStrip(1);
    pd::typeInto(strip.getGainSlider(), "-12.1");
    EXPECT_EQ(pd::textOf(strip.getGainSlider()), "Mute");
    const auto log = writes(takeRequests(), 4, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][2], out(1));
    EXPECT_NEAR(delegate().getMirror().calibration.channel[out(1)].gain_dB, -12.1f, 1e-5);

    // The SUB strip has no size list and keeps its stored size.
    const int last = holder().getNumStrips() - 1;
    ASSERT_EQ(out(last), (int)ZEQ_OUT_SUB);
    EXPECT_FALSE(holder().getStrip(last).hasSizeMenu());
    const int before = delegate().getMirror().calibration.channel[ZEQ_OUT_SUB].spk_size;
    pd::typeInto(holder().getStrip(last).getGainSlider(), "2");
    EXPECT_EQ(delegate().getMirror().calibration.channel[ZEQ_OUT_SUB].spk_size, before);
    EXPECT_EQ(delegate().getMirror().calibration.channel[ZEQ_OUT_SUB].gain_dB, 2.0f);
}

TEST_F(OutputsTest, HolderSizeFromOutputsAndCells)
{
    ASSERT_EQ(delegate().getMirror().calibration.num_eq, 6u);
    juce::StringArray names;
    juce::Array<int> flags;
    for (int i = 0; i < 16; ++i) {
        names.add("OUT " + juce::String(i + 1));
        flags.add(0);
    }
    zeq_calibration view;
    delegate().getCalibrationView(view);
    page().setSize(800, 600);
    page().refresh(names, view, flags);
    EXPECT_EQ(holder().getBounds(), juce::Rectangle<int>(0, 0, 3520, 840));
    page().setSize(4000, 1000);
    EXPECT_EQ(holder().getWidth(), page().getViewport().getMaximumVisibleWidth());
    EXPECT_EQ(holder().getHeight(), page().getViewport().getMaximumVisibleHeight());
}

TEST_F(OutputsTest, Screenshot)
{
    main().setCurrentTabIndex(ZEQMainComponent::outputsTab);
    pd::settle();
    auto& p = page();
    ASSERT_TRUE(screens::save(main(), "setwright_outputs"));
    const auto image = p.createComponentSnapshot(p.getLocalBounds(), true, 1.0f);
    auto& strip = holder().getStrip(0);
    const auto origin = p.getLocalPoint(&strip, juce::Point<int>());
    // The name label's white background, its black text apart.
    EXPECT_EQ(image.getPixelAt(origin.x + 2, origin.y + 2).getARGB(), 0xffffffffu);
    // The separator at the strip's right edge, below the label.
    const auto line = image.getPixelAt(origin.x + strip.getWidth() - 1, origin.y + 60);
    EXPECT_GT(line.getBrightness(), 0.4f);
    EXPECT_LT(image.getPixelAt(origin.x + strip.getWidth() - 6, origin.y + 60).getBrightness(), 0.2f);
}

} // namespace
