// Typed values in Setwright's value fields against the simulated device, one
// table row per kind of field on the four pages: after a number has been
// typed and sent, text that does not read wholly as a number changes nothing
// and sends nothing (the simulator's request log), and the field still shows
// the value the device holds; a number with a decimal comma is sent as with
// a point.
#include "SetwrightSimTest.h"

#include <functional>

#include "support/PageDriver.h"
#include "ui/widget_input.h"

using namespace setwrighttest;
namespace pd = pagedriver;

namespace {

// Fixture for the field table: each test begins online with ten outputs and an empty request log.
class TypedValuesTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        startOnlineFiveIPlusFourH();
    }
    ZEQMainComponent& main() { return mainComponent(); }
    const ZEQDeviceMirror& mirror() { return delegate().getMirror(); }
    // Device channel shown on a strip, which is the index the stored values of that strip are read
    // with.
    int output(int strip) { return delegate().getChannel(strip); }

    // Types into a slider's text box as the user does: its editor, then Return.
    void type(juce::Slider& slider, const juce::String& text)
    {
        // A JUCE slider keeps its text box as a child label. A slider without one fails here, but
        // the assertion leaves only this helper and the test goes on.
        auto* box = widget_input::findChild<juce::Label>(slider);
        ASSERT_NE(box, nullptr) << slider.getName();
        ASSERT_TRUE(widget_input::type(*box, text));
        pd::settle();
    }
    // Counts the write requests since the log was last emptied and empties it again, so a second
    // call in a row gives 0. Reads don't count.
    int writes()
    {
        int n = 0;
        for (const auto& p : takeRequests())
            n += isWrite(p);
        return n;
    }
};

struct FieldCase
{
    const char* name;
    // Brings the field to where it can be typed into, which may switch pages, set a cell or click
    // a switch on the way. It is therefore called once per row, before the log is emptied.
    std::function<juce::Slider&(ZEQMainComponent&)> field;
    // Reads the value back from the mirror, not from the widget. Rows that don't belong to a strip
    // ignore the output.
    std::function<float(const ZEQDeviceMirror&, int firstOutput)> stored;
    const char* number;
    // What is held after the field has rounded to its own steps, which need not be the number
    // typed: 1234 is stored as 1240 and 4.33 as 4.4.
    float numberStored;
    const char* comma; // another number, written with a decimal comma
    float commaStored;
};

juce::Slider& sliderIn(juce::Component& root, const char* name)
{
    auto* s = pd::find<juce::Slider>(root, name);
    // A reference can't be null, so a missing slider throws; the test then fails with the slider's
    // name.
    if (s == nullptr)
        throw std::runtime_error(std::string("no slider ") + name);
    return *s;
}

juce::Slider& inputSlider(ZEQMainComponent& m, int column)
{
    m.setCurrentTabIndex(ZEQMainComponent::inputsTab);
    // The page has to be in front and settled first, as a table has cell components only for rows
    // it currently shows.
    pd::settle();
    // Row 3 here goes with input[3] in the table's stored functions; change both together.
    auto* cell = dynamic_cast<ZEQInputsComponent::SliderComponent*>(
        m.getInputsPage().getTable().getCellComponent(column, 3));
    if (cell == nullptr)
        throw std::runtime_error("no input cell");
    return cell->getSlider();
}

ZEQEQComponent& bellCell(ZEQMainComponent& m)
{
    auto& eq = m.getOutputsPage().getChannelControl().getStrip(0).getEQ(0);
    zeq_eq_cell bell { 1, 1000.0f, 0.0f, 1.0f };
    // Puts the cell into a fixed state each time, so the frequency and Q rows start alike whatever
    // an earlier row left there.
    eq.setCell(bell);
    return eq;
}

// A level slider of the first preset, enabled by its processing switch.
juce::Slider& processingLevel(ZEQMainComponent& m)
{
    auto& column = m.getSoundSettingsPage().getPresetControl().getColumn(0);
    // A click toggles, so the switch is clicked only when it is off; clicking it when on would
    // disable the level.
    auto* processing = pd::find<juce::Button>(column, "Corvastic Processing");
    if (processing != nullptr && !processing->getToggleState())
        pd::click(*processing);
    return sliderIn(column, "Depth");
}

// Where the fraction survives, as in -7,25, the comma is shown to be a decimal one; where the
// field rounds it off, 1500,4 must give 1500 and not 15004. Two rows add a unit, which is accepted
// after a number. The preset level is stored as a fraction of 26, so 20 is held as about 0.769 and
// multiplied back for the comparison.
const FieldCase fieldCases[] = {
    { "strip delay", [](ZEQMainComponent& m) -> juce::Slider& { return m.getOutputsPage().getChannelControl().getStrip(0).getDelaySlider(); },
      [](const ZEQDeviceMirror& d, int o) { return d.calibration.channel[o].delay_ms; }, "12.5", 12.5f, "-7,25", -7.25f },
    { "strip gain (Mute at its minimum)", [](ZEQMainComponent& m) -> juce::Slider& { return m.getOutputsPage().getChannelControl().getStrip(0).getGainSlider(); },
      [](const ZEQDeviceMirror& d, int o) { return d.calibration.channel[o].gain_dB; }, "-3", -3.0f, "-1,5", -1.5f },
    { "equaliser frequency", [](ZEQMainComponent& m) -> juce::Slider& { return bellCell(m).getFreqSlider(); },
      [](const ZEQDeviceMirror& d, int o) { return d.calibration.channel[o].eq[0].freq_Hz; }, "1234", 1240.0f, "1500,4", 1500.0f },
    { "equaliser Q", [](ZEQMainComponent& m) -> juce::Slider& { return bellCell(m).getQSlider(); },
      [](const ZEQDeviceMirror& d, int o) { return d.calibration.channel[o].eq[0].Q; }, "4.33", 4.4f, "2,5", 2.5f },
    { "subsonic (OFF at its minimum)", [](ZEQMainComponent& m) -> juce::Slider& { return sliderIn(m.getOutputsPage(), "subsonic slider"); },
      [](const ZEQDeviceMirror& d, int) { return d.calibration.subsonic_freq_Hz; }, "50", 50.0f, "40,4", 40.0f },
    { "crossover cutoff", [](ZEQMainComponent& m) -> juce::Slider& { return sliderIn(m.getOutputsPage(), "xover 1 cutoff slider"); },
      [](const ZEQDeviceMirror& d, int) { return d.calibration.xover[0].cutoff_Hz; }, "120", 120.0f, "90,4", 90.0f },
    { "input delay", [](ZEQMainComponent& m) -> juce::Slider& { return inputSlider(m, ZEQInputsComponent::delayColumn); },
      [](const ZEQDeviceMirror& d, int) { return d.inputs.input[3].delay_ms; }, "100", 100.0f, "50,4", 50.0f },
    { "input gain", [](ZEQMainComponent& m) -> juce::Slider& { return inputSlider(m, ZEQInputsComponent::gainColumn); },
      [](const ZEQDeviceMirror& d, int) { return d.inputs.input[3].gain_dB; }, "5", 5.0f, "2,5 dB", 2.5f },
    { "preset gain", [](ZEQMainComponent& m) -> juce::Slider& { return sliderIn(m.getSoundSettingsPage().getPresetControl().getColumn(0), "Gain"); },
      [](const ZEQDeviceMirror& d, int) { return d.presets.preset[0].gain_dB; }, "3", 3.0f, "-1,5", -1.5f },
    { "preset level (Off and Max at its ends)", [](ZEQMainComponent& m) -> juce::Slider& { return processingLevel(m); },
      [](const ZEQDeviceMirror& d, int) { return d.presets.preset[0].depth_3d * 26; }, "20", 20.0f, "10,4", 10.0f },
    { "clarity early reflections", [](ZEQMainComponent& m) -> juce::Slider& { return sliderIn(m.getControlsPage(), "slider ER 1"); },
      [](const ZEQDeviceMirror& d, int) { return d.setup.clarity_er_ms[0]; }, "55", 55.0f, "40,4 ms", 40.0f },
    { "adhoc subwoofer gain", [](ZEQMainComponent& m) -> juce::Slider& { return sliderIn(m.getControlsPage(), "slider adhoc sub"); },
      [](const ZEQDeviceMirror& d, int) { return d.adhoc.sub_gain_dB; }, "2.5", 2.5f, "-2,5", -2.5f },
    { "volume", [](ZEQMainComponent& m) -> juce::Slider& { return sliderIn(m.getControlsPage(), "sliderVolume"); },
      [](const ZEQDeviceMirror& d, int) { return d.control.volume_dB; }, "-45", -45.0f, "-50,5", -50.5f },
};

// All rows run in one session, one after the other, so a value set by one row is still there for
// the next.
TEST_F(TypedValuesTest, TextThatIsNotWhollyANumberChangesNothingInAnyField)
{
    for (const auto& c : fieldCases) {
        SCOPED_TRACE(c.name);
        juce::Slider& field = c.field(main());
        const int o = output(0);
        // Drops whatever opening the field has sent, so that the count below covers the typed
        // number alone.
        takeRequests();
        type(field, c.number);
        EXPECT_NEAR(c.stored(mirror(), o), c.numberStored, 1e-4);
        EXPECT_GT(writes(), 0) << "the number is sent";
        // Text and value are noted after the number has been rounded; each refused text must bring
        // back exactly these.
        const juce::String shown = pd::textOf(field);
        const double value = field.getValue();
        // Several of these begin with a valid number (12abc, 1,5x, 1.2.3), so reading only the
        // start would be caught. 1e1 is refused too, though C's own parser would take it as 10,
        // and so is a number with two units.
        for (const char* text : { "abc", "xyz", "", "-", "dB", "1e1", "12abc", "2k", "1,5x", "1.2.3", "7 Hz ms" }) {
            type(field, text);
            // Checked after each text, which also empties the log, so a stray write is reported
            // with the text that caused it.
            EXPECT_EQ(writes(), 0) << text;
            EXPECT_NEAR(c.stored(mirror(), o), c.numberStored, 1e-4) << text;
            EXPECT_EQ(field.getValue(), value) << text;
            EXPECT_EQ(pd::textOf(field), shown) << text;
        }
        // A different number from the first, so the stored value has to move: the field still
        // takes input after all the refused texts.
        type(field, c.comma);
        EXPECT_NEAR(c.stored(mirror(), o), c.commaStored, 1e-4) << c.comma;
        EXPECT_GT(writes(), 0) << c.comma << " is sent";
    }
}

} // namespace
