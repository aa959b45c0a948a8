// The Inputs page against the simulated device, driven through its cells:
// the HDMI Output rule, hiding a row, hidden presets in red, the name rules,
// the delay and gain steps as the device receives them (the simulator's
// request log), when the table is rebuilt, offline edits; a screenshot with
// a probe of a hidden preset's red text.
#include "SetwrightSimTest.h"

#include "support/PageDriver.h"
#include "support/Screens.h"

using namespace setwrighttest;
namespace pd = pagedriver;

namespace {

using Page = ZEQInputsComponent;

// Opaque red, compared exactly against both the colour property of a list and the pixels of its
// snapshot.
const juce::Colour inputsRed { 0xffff0000 };

// The writes of group 3 (inputs) in the log.
std::vector<bytes> inputWrites(const std::vector<bytes>& log)
{
    std::vector<bytes> out;
    // Keeps the order of the log and passes over requests that are not writes.
    for (const auto& p : log)
        if (isWrite(p) && groupOf(p) == 3)
            out.push_back(p);
    return out;
}

// The one group-3 write of `id` for input `row`; empty when there is none or more.
bytes inputWrite(const std::vector<bytes>& log, int id, int row)
{
    std::vector<bytes> found;
    // Byte 1 of a write is the id and byte 2 the row, so { 0x43, 4, 0, 2 } is id 4 of row 0 with
    // value 2. The size check must come before p[2] is read.
    for (const auto& p : inputWrites(log))
        if (idOf(p) == id && p.size() > 2 && p[2] == row)
            found.push_back(p);
    // A write sent twice gives the same empty result as a missing one, so comparing with the
    // expected bytes also catches double sends.
    return found.size() == 1 ? found[0] : bytes {};
}

// Fixture that begins each test online with the Inputs tab in front. Tests act through the cells,
// then compare the mirror, the shown controls and the request log.
class InputsPageTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        startOnline();
        // The tab is brought to the front before settling, because a table only has cell
        // components for rows that are on screen.
        main().setCurrentTabIndex(ZEQMainComponent::inputsTab);
        pd::settle();
    }
    ZEQMainComponent& main() { return mainComponent(); }
    Page& page() { return main().getInputsPage(); }
    template <typename T>
    T& cell(int column, int row)
    {
        // The cast gives null both when the table has no component at that place and when the cell
        // is of another class.
        auto* c = dynamic_cast<T*>(page().getTable().getCellComponent(column, row));
        EXPECT_NE(c, nullptr) << "column " << column << " row " << row;
        return *c;
    }
    juce::ComboBox& list(int column, int row) { return cell<Page::ListComponent>(column, row).getList(); }
    juce::Slider& slider(int column, int row) { return cell<Page::SliderComponent>(column, row).getSlider(); }
    juce::Button& hide(int row) { return cell<Page::HideComponent>(Page::hideColumn, row).getToggle(); }
    juce::Label& name(int row) { return cell<Page::LabelComponent>(Page::nameColumn, row).getLabel(); }
    const zeq_input& stored(int row) { return delegate().getMirror().inputs.input[row]; }

    // Shows `row` unhidden on `physical`, as the device holds it.
    void prepare(int row, int physical)
    {
        // Works on a copy, so the fields other than hide and physical go back as they were.
        zeq_input in = stored(row);
        in.hide = 0;
        in.physical = physical;
        delegate().sendInput(in, (unsigned)row);
        // Drops the writes of the preparation; otherwise inputWrite could find two for the same id
        // and row and return nothing.
        sim_.clearLog();
    }
    // The simulator starts with blank names, which a list cannot show: the library's presets.
    void namePresets()
    {
        zeq_presets named;
        zeq_presets_init(&named);
        for (int p = 0; p < (int)delegate().getMirror().presets.num_presets; ++p)
            delegate().sendPreset(named.preset[p], (unsigned)p);
        sim_.clearLog();
    }
    // Goes through the Sound Settings page, so the Inputs page has to follow a change made
    // elsewhere. A click flips the toggle, so it is made only when the state differs, and repeated
    // calls do no harm.
    void hidePreset(int p, bool hidden)
    {
        auto& toggle = *pd::find<juce::Button>(main().getSoundSettingsPage().getPresetControl().getColumn(p), "Hide");
        if (toggle.getToggleState() != hidden)
            pd::click(toggle);
    }
    juce::StringArray items(juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add(box.getItemText(i));
        return texts;
    }
};

TEST_F(InputsPageTest, HdmiOutputFollowsAnHdmiSourceElseTheStoredChoice)
{
    prepare(0, 0); // "ANALOG XLR"
    // Items are chosen by an id that is one above the stored value: item 3 stores 2, and item 20
    // below stores physical 19.
    pd::choose(dialogs, list(Page::hdmiColumn, 0), 3);
    EXPECT_EQ(stored(0).hdmi_show, 2);
    EXPECT_EQ(inputWrite(takeRequests(), 4, 0), bytes({ 0x43, 4, 0, 2 }));

    pd::choose(dialogs, list(Page::inputColumn, 0), 20);
    EXPECT_EQ(list(Page::inputColumn, 0).getText(), "HDMI 3 - 2 Channel (Stereo)");
    EXPECT_EQ(stored(0).physical, 19);
    EXPECT_EQ(list(Page::hdmiColumn, 0).getText(), "HDMI 3");
    EXPECT_FALSE(list(Page::hdmiColumn, 0).isEnabled());
    EXPECT_EQ(stored(0).hdmi_show, 2); // kept, only not shown

    // Item 11 is not an HDMI source, so the list is free again and shows the stored 2 as "HDMI 2",
    // not the "HDMI 3" that the source imposed in between.
    pd::choose(dialogs, list(Page::inputColumn, 0), 11);
    EXPECT_EQ(list(Page::inputColumn, 0).getText(), "COAX 1");
    EXPECT_TRUE(list(Page::hdmiColumn, 0).isEnabled());
    EXPECT_EQ(list(Page::hdmiColumn, 0).getText(), "HDMI 2");
}

TEST_F(InputsPageTest, HideDisablesTheRowAndSendsTheInput)
{
    prepare(1, 2);
    pd::click(hide(1));
    EXPECT_EQ(stored(1).hide, 1);
    // Taken once and kept, because takeRequests empties the log and both checks below need the
    // same writes.
    const auto log = takeRequests();
    EXPECT_EQ(inputWrite(log, 3, 1), bytes({ 0x43, 3, 1, 1 }));
    for (const auto& w : inputWrites(log))
        EXPECT_EQ(w[2], 1) << "only input 2 is sent";
    // The Hide toggle has to stay usable in a hidden row, as it is the way to bring the row back.
    EXPECT_TRUE(hide(1).isEnabled());
    EXPECT_FALSE(name(1).isEnabled());
    for (int column : { Page::inputColumn, Page::hdmiColumn, Page::presetColumn })
        EXPECT_FALSE(list(column, 1).isEnabled()) << column;
    for (int column : { Page::delayColumn, Page::gainColumn })
        EXPECT_FALSE(slider(column, 1).isEnabled()) << column;
    // Row 2 was not prepared, so it may itself be hidden; its list has to be enabled only if it is
    // not.
    EXPECT_TRUE(list(Page::inputColumn, 2).isEnabled() || stored(2).hide);

    pd::click(hide(1));
    EXPECT_EQ(stored(1).hide, 0);
    EXPECT_TRUE(name(1).isEnabled());
    EXPECT_TRUE(list(Page::hdmiColumn, 1).isEnabled());
}

TEST_F(InputsPageTest, AHiddenPresetShowsRedOnlyWhereItIsUsed)
{
    // The names have to be there first, since the checks below look for the preset by its text.
    namePresets();
    prepare(4, 1);
    prepare(5, 2);
    pd::choose(dialogs, list(Page::presetColumn, 4), 4);
    ASSERT_EQ(stored(4).preset, 3);
    const juce::String hiddenName = juce::String::fromUTF8(delegate().getMirror().presets.preset[3].name);
    hidePreset(3, true);

    auto& used = list(Page::presetColumn, 4);
    auto& other = list(Page::presetColumn, 5);
    EXPECT_EQ(used.getText(), hiddenName);
    EXPECT_EQ(used.findColour(juce::ComboBox::textColourId), inputsRed);
    // The row that uses the hidden preset keeps it in its list, so its current choice can still be
    // shown; the other row loses it.
    EXPECT_TRUE(items(used).contains(hiddenName));
    EXPECT_FALSE(items(other).contains(hiddenName));
    EXPECT_NE(other.findColour(juce::ComboBox::textColourId), inputsRed);
    // Checks the drawn pixels as well, since a colour that is set need not be the one painted.
    EXPECT_TRUE(screens::hasColour(used.createComponentSnapshot(used.getLocalBounds()), inputsRed));
    EXPECT_FALSE(screens::hasColour(other.createComponentSnapshot(other.getLocalBounds()), inputsRed));

    hidePreset(3, false);
    EXPECT_TRUE(items(other).contains(hiddenName));
    EXPECT_NE(used.findColour(juce::ComboBox::textColourId), inputsRed);
}

TEST_F(InputsPageTest, NameRules)
{
    prepare(2, 2);
    // Twenty letters are cut to 14 and put in capitals, and "@" becomes a space. The accented
    // letter is two bytes in UTF-8 and leaves two spaces, so "CIN  MA" has seven characters.
    const struct
    {
        const char* typed;
        const char* kept;
    } cases[] = { { "abcdefghijklmnopqrst", "ABCDEFGHIJKLMN" }, { "tv@home", "TV HOME" },
                  { "cin\xc3\xa9ma", "CIN  MA" } };
    for (const auto& c : cases) {
        pd::typeInto(name(2), juce::String::fromUTF8(c.typed));
        EXPECT_STREQ(stored(2).name, c.kept) << c.typed;
        EXPECT_EQ(name(2).getText(), c.kept) << c.typed;
        EXPECT_STREQ(page().getInputsShown().input[2].name, c.kept) << c.typed;
        // The device keeps the first 12 characters on this firmware.
        const auto w = inputWrite(takeRequests(), 0, 2);
        // inputWrite returns an empty vector on failure, and begin() + 3 below would then be out
        // of range.
        ASSERT_GE(w.size(), 3u) << c.typed;
        // The name follows the three leading bytes and ends at the first zero, or at the end of
        // the write if there is none. The 14 kept letters arrive as "ABCDEFGHIJKL".
        const std::string sent(w.begin() + 3, std::find(w.begin() + 3, w.end(), 0));
        EXPECT_EQ(sent, std::string(c.kept).substr(0, 12)) << c.typed;
    }
}

TEST_F(InputsPageTest, DelayAndGainReachTheDeviceInTheirSteps)
{
    prepare(3, 3);
    // Delay goes to whole milliseconds and gain to half decibels, so 12.4 gives 12 and 3.3 gives
    // 3.5. Values outside the range stop at its end: 400 gives 250 and -12 gives -10. The gain
    // codes here fit 1920 plus 20 per dB, so 3.5 dB is 1990.
    const struct
    {
        int column;
        const char* typed;
        float stored;
        int code; // delay in ms; gain as the device's gain code
    } cases[] = {
        { Page::delayColumn, "0", 0, 0 },      { Page::delayColumn, "250", 250, 250 },
        { Page::delayColumn, "12.4", 12, 12 }, { Page::delayColumn, "400", 250, 250 },
        { Page::gainColumn, "-10", -10, 1720 }, { Page::gainColumn, "20", 20, 2320 },
        { Page::gainColumn, "3.3", 3.5f, 1990 }, { Page::gainColumn, "-12", -10, 1720 },
    };
    for (const auto& c : cases) {
        // Start from another value so that every case is a change.
        slider(c.column, 3).setValue(c.column == Page::delayColumn ? 100 : 5, juce::sendNotificationSync);
        // The synchronous notification has already sent the starting value, so clearing here
        // leaves only the writes of the typed one.
        sim_.clearLog();
        pd::typeInto(slider(c.column, 3), c.typed);
        const float v = c.column == Page::delayColumn ? stored(3).delay_ms : stored(3).gain_dB;
        EXPECT_EQ(v, c.stored) << c.typed;
        const auto log = takeRequests();
        EXPECT_EQ(inputWrites(log).size(), 7u) << c.typed; // the whole input
        if (c.column == Page::delayColumn) {
            // The largest delay, 250, still fits the single value byte.
            EXPECT_EQ(inputWrite(log, 1, 3), bytes({ 0x43, 1, 3, (uint8_t)c.code })) << c.typed;
        } else {
            // Gain takes two bytes, low byte first: 1720 is 0x06b8 and goes out as 0xb8, 0x06.
            EXPECT_EQ(inputWrite(log, 2, 3), bytes({ 0x43, 2, 3, (uint8_t)(c.code & 0xff), (uint8_t)(c.code >> 8) }))
                << c.typed;
        }
    }
}

TEST_F(InputsPageTest, OnlyShownPresetChangesRebuildTheTable)
{
    auto& column = main().getSoundSettingsPage().getPresetControl().getColumn(0);
    const int before = page().getContentUpdates();
    auto& gain = *pd::find<juce::Slider>(column, "Gain");
    gain.setValue(gain.getValue() + 1, juce::sendNotificationSync);
    // The table does not show a preset's gain, so changing it must not cost a rebuild.
    EXPECT_EQ(page().getContentUpdates(), before);

    pd::typeInto(*pd::find<juce::Label>(column, "preset name text editor"), "cinema");
    EXPECT_EQ(page().getContentUpdates(), before + 1);
    // Rows out of view have no cell component and are skipped, as list() would report them as
    // failures.
    for (int row = 0; row < Page::numRows; ++row)
        if (page().getTable().getCellComponent(Page::presetColumn, row) != nullptr)
            EXPECT_TRUE(items(list(Page::presetColumn, row)).contains("CINEMA")) << row;
}

TEST_F(InputsPageTest, OfflineEditsStoreAndSendNothing)
{
    prepare(3, 3);
    // Closed only after prepare, which needs the connection for its own send.
    delegate().closeDevice();
    sim_.clearLog();
    pd::typeInto(slider(Page::delayColumn, 3), "42");
    pd::typeInto(name(3), "offline");
    EXPECT_EQ(stored(3).delay_ms, 42.0f);
    EXPECT_STREQ(stored(3).name, "OFFLINE");
    EXPECT_EQ(page().getInputsShown().input[3].delay_ms, 42.0f);
    // The Misc page shows the stored names too.
    EXPECT_STREQ(main().getControlsPage().getShown().inputs.input[3].name, "OFFLINE");
    EXPECT_TRUE(takeRequests().empty());
}

// The simulated device starts with blank names: every preset is still listed,
// under "Preset N", and choosing one sends its index; the label stays in the list.
TEST_F(InputsPageTest, UnnamedPresetsAreListedUnderTheirNumbers)
{
    for (int p = 0; p < ZEQ_NUM_PRESETS; ++p)
        ASSERT_STREQ(delegate().getMirror().presets.preset[p].name, "") << p;
    prepare(6, 2);
    auto& presets = list(Page::presetColumn, 6);
    EXPECT_EQ(items(presets), juce::StringArray({ "Preset 1", "Preset 2", "Preset 3", "Preset 4", "Preset 5" }));
    EXPECT_EQ(presets.getText(), "Preset " + juce::String(stored(6).preset + 1));
    // Picks an item that is not the current one, so that choosing it is a change: with preset 1
    // stored, item 2 is showing and item 3 is taken, otherwise item 2.
    const int other = stored(6).preset == 1 ? 3 : 2;
    pd::choose(dialogs, presets, other);
    EXPECT_EQ(stored(6).preset, other - 1);
    EXPECT_EQ(presets.getText(), "Preset " + juce::String(other));
    const auto log = takeRequests();
    EXPECT_EQ(inputWrite(log, 6, 6), bytes({ 0x43, 6, 6, (uint8_t)(other - 1) }));
    // The input goes out whole, with its name as blank as it was.
    const bytes sentName = inputWrite(log, 0, 6);
    ASSERT_GE(sentName.size(), 3u);
    for (size_t k = 3; k < sentName.size(); ++k)
        EXPECT_TRUE(sentName[k] == 0 || sentName[k] == ' ') << k;
    // "Preset N" is only a label of the list and must not find its way into the stored names.
    for (int p = 0; p < ZEQ_NUM_PRESETS; ++p)
        EXPECT_STREQ(delegate().getMirror().presets.preset[p].name, "") << p;
    EXPECT_STREQ(stored(6).name, "");
}

TEST_F(InputsPageTest, TableLayoutAndScreenshot)
{
    prepare(0, 1);
    pd::typeInto(name(0), "wwwwwwwwwwwwww");
    auto& header = page().getTable().getHeader();
    // Column ids start at 1, so widths[0] belongs to column 1.
    const int widths[] = { 30, 36, 160, 230, 88, 170, 200, 200 };
    ASSERT_EQ(header.getNumColumns(true), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(header.getColumnWidth(i + 1), widths[i]) << i + 1;
    EXPECT_EQ(page().getTable().getRowHeight(), Page::rowHeight);
    EXPECT_EQ(page().getTable().getHeaderHeight(), Page::headerHeight);
    EXPECT_EQ(page().getTable().getBounds(), page().getLocalBounds().withTrimmedTop(4).reduced(4, 0));

    ASSERT_TRUE(screens::save(main(), "setwright_inputs"));
    // The row numbers are drawn white on the dark rows.
    const auto image = page().createComponentSnapshot(page().getLocalBounds(), true, 1.0f);
    bool white = false;
    // The table starts 4 pixels below the page's top and 4 from its left edge, so this is the y of
    // the first row in the snapshot.
    const int top = 4 + Page::headerHeight;
    for (int y = top; y < top + Page::rowHeight; ++y)
        for (int x = 4; x < 4 + 30; ++x)
            white |= image.getPixelAt(x, y) == juce::Colours::white;
    EXPECT_TRUE(white);
    EXPECT_EQ(image.getPixelAt(4 + 29 - 3, top + Page::rowHeight - 2), juce::Colour(0xff222222));

    // The name is drawn in the text editors' text colour, white, never dark on the dark row.
    const juce::Rectangle<int> nameCell(4 + 30 + 36 + 4, top + 4, 160 - 8, Page::rowHeight - 8);
    // A background of the 0x22 grey probed above has a brightness of about 0.13, between the two
    // limits, and counts as neither light nor dark.
    int light = 0, dark = 0;
    for (int y = nameCell.getY(); y < nameCell.getBottom(); ++y)
        for (int x = nameCell.getX(); x < nameCell.getRight(); ++x) {
            const float b = image.getPixelAt(x, y).getPerceivedBrightness();
            light += b > 0.9f;
            dark += b < 0.08f;
        }
    EXPECT_GT(light, 40);
    EXPECT_EQ(dark, 0);
    EXPECT_EQ(name(0).findColour(juce::Label::textColourId), juce::Colours::white);
}

} // namespace
