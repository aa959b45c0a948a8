// The loudspeaker-setup dialogs against the real device library: lists,
// enable rules, normalisation of user edits, the fixed layouts, and both
// dialogs inside a real alert window for the screenshots.
#include "device/zeq_formats.h"
#include "support/ScriptedDialogs.h"
#include "support/Screens.h"
#include "support/WhenModal.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "ui/Dialogs.h"
#include "ui/ZEQLoudspeakerSetupDialogFull.h"
#include "ui/ZEQLoudspeakerSetupDialogList.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Among the models used here, this is the one whose dialog fills its format and copy lists; 1089,
// 2113 and 577 get empty ones.
constexpr int fullModel = 4096;
// The order is that of the rows and of the maps in the configuration, so one index picks a
// channel's name, its copy list and its map.
const char* const channels[] = { "FL", "FR", "FC", "RL", "RR", "SUB" };

// Runs the message loop in four short rounds, so that a message posted while another is handled
// still gets its turn before the checks.
void pumpMessages()
{
    for (int i = 0; i < 4; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// Looks at direct children only, and passes over a child with the right name but another type. A
// miss is recorded as a failure and then thrown, because there is no object to return a reference
// to.
template <typename T>
T& child(juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            if (auto* t = dynamic_cast<T*>(c))
                return *t;
    ADD_FAILURE() << "no child " << name;
    throw std::runtime_error("missing child");
}

MultiselectComboBox& copyList(juce::Component& dialog, int row)
{
    return child<MultiselectComboBox>(dialog, juce::String(channels[row]) + " copy combo box");
}

// The values go in by position, so their order must stay that of the struct's fields. The last six
// are bit masks in which bit n stands for output n: 8 is output 3, 0x8000 is output 15.
zeq_speaker_config config(int fmt, int sub, int multi, int fl, int fr, int fc, int rl, int rr, int subMap)
{
    return { fmt, sub, multi, fl, fr, fc, rl, rr, subMap };
}

// The library reads and writes the same struct here. As c is a copy, the caller's configuration
// stays as it was. The outcome depends on the model, so expected values must be normalised for the
// model the dialog was built with.
zeq_speaker_config normalised(zeq_speaker_config c, int model = fullModel)
{
    zeq_check_speaker_config(&c, &c, model);
    return c;
}

zeq_speaker_config result(const ZEQLoudspeakerSetupDialog& d)
{
    zeq_speaker_config c;
    // The fill pattern makes a field that getSpeakerConfig leaves unwritten show up as a wrong
    // value, where a zero could pass for a real setting.
    std::memset(&c, 0x5a, sizeof c);
    d.getSpeakerConfig(&c);
    return c;
}

// Compares raw bytes, so a difference in one field is enough to fail, and any padding would count
// as well.
bool same(const zeq_speaker_config& a, const zeq_speaker_config& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The enabled flag of a copy-list item, as the popup offers it.
bool itemEnabled(MultiselectComboBox& list, int id)
{
    const auto* item = list.findItemById(id);
    return item != nullptr && item->isEnabled;
}

} // namespace

TEST(ZEQLoudspeakerSetupDialogFull, ListsOfTheFullModel)
{
    // Normalised up front, so that the untouched dialog can be expected to return exactly these
    // bytes at the end of the test.
    const auto start = normalised(config(0, 0, 0, 1, 2, 0, 0, 0, 0));
    ZEQLoudspeakerSetupDialogFull dialog(fullModel, &start);
    EXPECT_EQ(dialog.getWidth(), 620);
    EXPECT_EQ(dialog.getHeight(), 232);

    auto& formats = child<juce::ComboBox>(dialog, "setup combo box");
    ASSERT_EQ(formats.getNumItems(), 84);
    for (int i = 0; i < 84; ++i)
    {
        // Ids are the format number plus one, because a combo box uses id 0 for "nothing
        // selected".
        EXPECT_EQ(formats.getItemId(i), i + 1);
        EXPECT_EQ(formats.getItemText(i), zeq_speaker_fmt_name(i));
    }
    EXPECT_EQ(formats.getItemText(0), "2");
    EXPECT_EQ(formats.getItemText(83), "9 + 6H");
    EXPECT_EQ(formats.getSelectedId(), 1);

    auto& sub = child<juce::ComboBox>(dialog, "sub combo box");
    EXPECT_EQ(sub.getNumItems(), 2);
    EXPECT_EQ(sub.getItemText(0), "OFF");
    EXPECT_EQ(sub.getItemText(1), "ON");
    EXPECT_EQ(sub.getSelectedId(), 1);

    // Each list holds the 16 outputs (ids 2..17) but the channel's own.
    const int ownOutput[] = { -1, -1, 2, 3, 4, 15 };
    const zeq_speaker_config empty {};
    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE(channels[row]);
        auto& list = copyList(dialog, row);
        // -1 matches no output, so FL and FR list all 16. The other four leave one out: FC, for
        // example, has no output 2.
        EXPECT_EQ(list.getNumItems(), ownOutput[row] < 0 ? 16 : 15);
        int index = 0;
        for (int output = 0; output < 16; ++output)
        {
            if (output == ownOutput[row])
                continue;
            char name[ZEQ_OUTPUT_NAME_SIZE];
            zeq_output_name(name, &empty, fullModel, static_cast<unsigned>(output), 0);
            // Position and id drift apart after the skipped output. In the FC list output 3 sits
            // at position 2 but has id 5.
            EXPECT_EQ(list.getItemId(index), output + 2);
            EXPECT_EQ(list.getItemText(index), juce::String(name));
            ++index;
        }
        if (ownOutput[row] >= 0)
            EXPECT_EQ(list.indexOfItemId(ownOutput[row] + 2), -1);
    }
    EXPECT_EQ(copyList(dialog, 0).getItemText(0), "FL");
    EXPECT_EQ(copyList(dialog, 0).getItemText(15), "SUB");
    EXPECT_EQ(copyList(dialog, 0).getText(), "FL");
    EXPECT_EQ(copyList(dialog, 1).getText(), "FR");
    EXPECT_TRUE(same(result(dialog), start));
}

TEST(ZEQLoudspeakerSetupDialogFull, OutputsTheFormatUsesAreDisabledEverywhere)
{
    // "4-I" plays FL, FR, RL and RR (outputs 0, 1, 3, 4); the subwoofer is on.
    const auto start = normalised(config(4, 1, 0, 1, 2, 0, 8, 16, 0x8000));
    // The expectations below rest on RL using output 3, so the test stops here if normalisation
    // changed that.
    ASSERT_EQ(start.rl_map, 8);
    ZEQLoudspeakerSetupDialogFull dialog(fullModel, &start);
    for (int row = 0; row < 6; ++row)
    {
        SCOPED_TRACE(channels[row]);
        auto& list = copyList(dialog, row);
        // In row order, so maps[row] belongs to the list being checked.
        const int32_t maps[] = { start.fl_map, start.fr_map, start.fc_map, start.rl_map, start.rr_map, start.sub_map };
        for (int id = 2; id <= 17; ++id)
        {
            // A channel's own connector may be absent from its list, and then there is no item to
            // check.
            if (list.indexOfItemId(id) < 0)
                continue;
            const int output = id - 2;
            // The shift is done before the mask. For RR with map 16 and output 3, 16 >> 3 is 2,
            // and 2 & 1 is 0: not its own.
            const bool own = (maps[row] >> output & 1) != 0;
            bool expected = true;
            if (output == 3 || output == 4)
                expected = own; // RL, RR: the format's own
            if (output == 15)
                expected = row == 5; // SUB: only in the SUB list, where it is that channel's own
            SCOPED_TRACE(id);
            EXPECT_EQ(itemEnabled(list, id), expected);
        }
    }
    // No centre in "4-I": the FC row is greyed out.
    EXPECT_FALSE(copyList(dialog, 2).isEnabled());
    EXPECT_FALSE(child<juce::Label>(dialog, "FC copy label").isEnabled());
    EXPECT_TRUE(copyList(dialog, 3).isEnabled());
    EXPECT_TRUE(child<juce::Label>(dialog, "SUB copy label").isEnabled());
}

TEST(ZEQLoudspeakerSetupDialogFull, CopyLimitWithoutMultiRoom)
{
    // flMap must already be in normalised form, and limited tells whether unticked free outputs
    // are refused.
    struct Case { int multiRoom; int flMap; bool limited; };
    const Case cases[] = {
        { 0, 0x01e1, true },  // FL plus four copies (outputs 5..8): full
        { 0, 0x00e1, false }, // plus three
        { 1, 0x01e1, false }, // multi-room: no limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.multiRoom << " " << c.flMap);
        const auto start = normalised(config(0, 0, c.multiRoom, c.flMap, 2, 0, 0, 0, 0));
        // Should normalisation drop a copy, the list would no longer be at the limit the case
        // describes.
        ASSERT_EQ(start.fl_map, c.flMap);
        ZEQLoudspeakerSetupDialogFull dialog(fullModel, &start);
        auto& fl = copyList(dialog, 0);
        EXPECT_EQ(itemEnabled(fl, 11), !c.limited); // output 9, unticked
        EXPECT_EQ(itemEnabled(fl, 4), !c.limited);  // output 2, unticked and free in "2"
        // A ticked item stays enabled at the limit, which leaves the user a way to untick it and
        // make room.
        EXPECT_TRUE(itemEnabled(fl, 7));            // output 5, ticked
        EXPECT_TRUE(itemEnabled(fl, 3));            // FR keeps its state
        EXPECT_FALSE(itemEnabled(fl, 17));          // SUB never in the FL list
        // The limit counts per list: FR holds only its own connector, so output 9 is still on
        // offer there.
        EXPECT_TRUE(itemEnabled(copyList(dialog, 1), 11));
    }
}

TEST(ZEQLoudspeakerSetupDialogFull, UserTicksAreNormalisedAtOnce)
{
    // id is the menu item picked in the list of the given row, stays tells whether its tick
    // survives, and frMap is the FR mask afterwards.
    struct Case { const char* why; int multiRoom; int row; int id; bool stays; int32_t frMap; };
    // FL starts on outputs 0 and 5, mask 1 | 32. An id is the output plus 2, so id 7 is output 5
    // with bit 32, and id 8 is output 6 with bit 64.
    const Case cases[] = {
        { "a connector FL has stays only in FL", 0, 1, 7, false, 2 },
        { "with multi-room it may be in both", 1, 1, 7, true, 2 | 32 },
        { "FL's own connector cannot be copied to FR", 0, 1, 2, false, 2 },
        { "a free connector is taken", 0, 1, 8, true, 2 | 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        ScriptedDialogs scripted;
        const auto start = normalised(config(0, 0, c.multiRoom, 1 | 32, 2, 0, 0, 0, 0));
        ZEQLoudspeakerSetupDialogFull dialog(fullModel, &start);
        auto& list = copyList(dialog, c.row);
        // The answer has to be set before the popup opens. The choice is then given time to arrive
        // through the message loop.
        scripted.expectMenu(c.id);
        list.showPopup();
        pumpMessages();
        // The tick in the list and the mask in the result are checked separately, since a refused
        // choice must vanish from both.
        EXPECT_EQ(list.isItemTicked(c.id), c.stays);
        EXPECT_TRUE(copyList(dialog, 0).isItemTicked(7));
        const auto r = result(dialog);
        EXPECT_EQ(r.fr_map, c.frMap);
        EXPECT_EQ(r.fl_map, 1 | 32);
    }
}

TEST(ZEQLoudspeakerSetupDialogFull, SwitchesAndFormatFromTheControls)
{
    const auto start = normalised(config(0, 0, 0, 1, 2, 0, 0, 0, 0));
    ZEQLoudspeakerSetupDialogFull dialog(fullModel, &start);
    // Synchronous notification runs the dialog's handlers before the call returns, so no pumping
    // is needed. Id 3 is format 2.
    child<juce::ComboBox>(dialog, "setup combo box").setSelectedId(3, juce::sendNotificationSync); // "3"
    child<juce::ComboBox>(dialog, "sub combo box").setSelectedId(2, juce::sendNotificationSync);
    auto r = result(dialog);
    EXPECT_EQ(r.speaker_fmt, 2);
    EXPECT_EQ(r.sub, 1);
    EXPECT_EQ(r.fc_map, 4);        // the centre's own connector
    EXPECT_EQ(r.sub_map, 0x8000);  // the SUB connector
    EXPECT_TRUE(copyList(dialog, 2).isEnabled());
    EXPECT_EQ(copyList(dialog, 5).getText(), ""); // a channel's own connector is not in its list
    EXPECT_EQ(copyList(dialog, 2).getText(), "");
    EXPECT_EQ(copyList(dialog, 0).getText(), "FL");

    child<juce::ToggleButton>(dialog, "multi room").setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(result(dialog).multi_room, 1);
}

TEST(ZEQLoudspeakerSetupDialogFull, OtherModelsOfferNoChoices)
{
    // sub and multiRoom are what the controls are set to, the two expected values what the
    // configuration holds after normalisation for that model.
    struct Case { int model; int sub; int multiRoom; int32_t expectSub; int32_t expectMulti; };
    const Case cases[] = {
        { 1089, 1, 1, 1, 1 },
        { 2113, 1, 0, 1, 0 },
        { 577, 1, 1, 0, 0 }, // neither switch exists there
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model);
        ScriptedDialogs scripted;
        const auto start = normalised(config(0, 0, 0, 1, 2, 0, 0, 0, 0), c.model);
        ZEQLoudspeakerSetupDialogFull dialog(c.model, &start);
        auto& formats = child<juce::ComboBox>(dialog, "setup combo box");
        EXPECT_EQ(formats.getNumItems(), 0);
        EXPECT_EQ(formats.getTextWhenNoChoicesAvailable(), "(no choices)");
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(copyList(dialog, row).getNumItems(), 0);

        // 0 picks no item, as when a menu is dismissed.
        scripted.expectMenu(0);
        copyList(dialog, 0).showPopup();
        pumpMessages();
        const auto items = scripted.last().items;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].text, "(no choices)");
        EXPECT_FALSE(items[0].enabled);

        // The ids are 1 for OFF and 2 for ON, hence the plus one.
        child<juce::ComboBox>(dialog, "sub combo box").setSelectedId(c.sub + 1, juce::sendNotificationSync);
        child<juce::ToggleButton>(dialog, "multi room").setToggleState(c.multiRoom != 0, juce::sendNotificationSync);
        const auto r = result(dialog);
        EXPECT_EQ(r.speaker_fmt, 0);
        EXPECT_EQ(r.sub, c.expectSub);
        EXPECT_EQ(r.multi_room, c.expectMulti);
        // The expected maps go in as zeros because the empty lists have nothing ticked; what the
        // model needs beyond that is left to the normalisation.
        EXPECT_TRUE(same(r, normalised(config(0, c.sub, c.multiRoom, 0, 0, 0, 0, 0, 0), c.model)));
    }
}

TEST(ZEQLoudspeakerSetupDialogFull, NoFormatSelectedGivesTheFirstFormat)
{
    auto start = normalised(config(0, 0, 0, 1, 2, 0, 0, 0, 0));
    // Set after normalising, so that 200 reaches the dialog unchanged. The table ends at format
    // 83.
    start.speaker_fmt = 200; // outside the table: nothing selected
    ZEQLoudspeakerSetupDialogFull dialog(fullModel, &start);
    EXPECT_EQ(result(dialog).speaker_fmt, 0);
}

TEST(ZEQLoudspeakerSetupDialogList, EveryRowOfTheTable)
{
    struct Row { int id; const char* text; zeq_speaker_config config; };
    // Item ids start at 2. Mask 5 is outputs 0 and 2, 10 is outputs 1 and 3, and 12 is outputs 2
    // and 3. "2 + 2" and "2 ROOMS" have the same maps and differ only in the multi-room flag.
    const Row rows[] = {
        { 2, "2", config(0, 0, 0, 1, 2, 0, 0, 0, 0) },      { 3, "2.1", config(0, 1, 0, 1, 2, 0, 0, 0, 8) },
        { 4, "2.2", config(0, 1, 0, 1, 2, 0, 0, 0, 12) },   { 5, "2 + 2", config(0, 0, 0, 5, 10, 0, 0, 0, 0) },
        { 6, "3", config(2, 0, 0, 1, 2, 0, 0, 0, 0) },      { 7, "3.1", config(2, 1, 0, 1, 2, 0, 0, 0, 8) },
        { 8, "4", config(4, 0, 0, 1, 2, 0, 0, 0, 0) },      { 9, "4-II", config(8, 0, 0, 1, 2, 0, 0, 0, 0) },
        { 10, "2 + 2H", config(1, 0, 0, 1, 2, 0, 0, 0, 0) }, { 11, "2 ROOMS", config(0, 0, 1, 5, 10, 0, 0, 0, 0) },
    };
    constexpr int listModel = 1089;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_TRUE(same(ZEQLoudspeakerSetupDialogList::configForItem(row.id), row.config));
        // The dialog built for a row's configuration shows that row and gives it back normalised.
        ZEQLoudspeakerSetupDialogList dialog(listModel, &row.config);
        auto& box = child<juce::ComboBox>(dialog, "setup combo box");
        EXPECT_EQ(box.getSelectedId(), row.id);
        EXPECT_EQ(box.getText(), row.text);
        // Compared with the normalised row, not the row itself: the table holds raw values, and
        // the dialog adjusts them for its model.
        EXPECT_TRUE(same(result(dialog), normalised(row.config, listModel)));
        pumpMessages(); // the selection's own notification goes nowhere
    }
}

TEST(ZEQLoudspeakerSetupDialogList, OtherConfigurationsAndIds)
{
    // No row of the table has format 3, so the dialog falls back to the first row and returns that
    // row's format 0 instead of the 3 it was given.
    const auto format3 = config(3, 0, 0, 1, 2, 0, 0, 0, 0);
    ZEQLoudspeakerSetupDialogList dialog(1089, &format3);
    EXPECT_EQ(dialog.getWidth(), 322);
    EXPECT_EQ(dialog.getHeight(), 56);
    auto& box = child<juce::ComboBox>(dialog, "setup combo box");
    EXPECT_EQ(box.getText(), "2");
    EXPECT_TRUE(same(result(dialog), normalised(config(0, 0, 0, 1, 2, 0, 0, 0, 0), 1089)));
    EXPECT_EQ(box.getNumItems(), 10);

    // Valid ids run from 2 to 11. 1 and 12 lie just outside, and all four give the first row's
    // configuration.
    for (int id : { 0, 1, 12, -5 })
        EXPECT_TRUE(same(ZEQLoudspeakerSetupDialogList::configForItem(id), config(0, 0, 0, 1, 2, 0, 0, 0, 0)));

    box.setSelectedId(0, juce::dontSendNotification); // nothing selected: the first row
    EXPECT_TRUE(same(result(dialog), normalised(config(0, 0, 0, 1, 2, 0, 0, 0, 0), 1089)));

    // Format 2 with one subwoofer output is "3.1", format 0 with FL and FR on 2 and 3 but no sub "2 + 2".
    EXPECT_EQ(ZEQLoudspeakerSetupDialogList::itemForConfig(config(2, 1, 0, 1, 2, 0, 0, 0, 0x8000)), 7);
    // Masks 4 and 8 lack the bits for outputs 0 and 1 that the table's 5 and 10 have, and the row
    // is found all the same.
    EXPECT_EQ(ZEQLoudspeakerSetupDialogList::itemForConfig(config(0, 0, 0, 4, 8, 0, 0, 0, 0)), 5);
    // The same maps with multi-room on lead to the "2 ROOMS" row.
    EXPECT_EQ(ZEQLoudspeakerSetupDialogList::itemForConfig(config(0, 0, 1, 4, 8, 0, 0, 0, 0)), 11);
    // Only FL is on the second pair here, while FR is on output 1. One of the two is not enough
    // for "2 + 2", so the first row is taken.
    EXPECT_EQ(ZEQLoudspeakerSetupDialogList::itemForConfig(config(0, 0, 0, 4, 2, 0, 0, 0, 0)), 2);
    EXPECT_EQ(ZEQLoudspeakerSetupDialogList::itemForConfig(config(83, 0, 0, 1, 2, 0, 0, 0, 0)), 2);
}

TEST(ZEQLoudspeakerSetupDialogs, ShownInsideARealAlert)
{
    CORVASTICLookAndFeel look;
    // The default refers to a local object, so it has to be reset before the test returns. The
    // checks in between are EXPECTs, which carry on after a failure and so still reach the reset.
    juce::LookAndFeel::setDefaultLookAndFeel(&look);

    // FL has a copy on output 7 (0x80), so the screenshot shows a list with more than the
    // channel's own connector.
    const auto full = normalised(config(4, 1, 0, 1 | 0x80, 2, 0, 8, 16, 0x8000));
    const auto list = config(2, 1, 0, 1, 2, 0, 0, 0, 8);
    ZEQLoudspeakerSetupDialogFull fullDialog(fullModel, &full);
    ZEQLoudspeakerSetupDialogList listDialog(1089, &list);

    // Nothing of its own is painted: the alert's background shows through.
    const auto alone = fullDialog.createComponentSnapshot(fullDialog.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(alone.getPixelAt(500, 50).getAlpha(), 0);

    struct Shot { juce::Component* dialog; const char* name; };
    for (const auto& shot : { Shot { &fullDialog, "setup-dialog-full" }, Shot { &listDialog, "setup-dialog-list" } })
    {
        SCOPED_TRACE(shot.name);
        AlertRequest request;
        request.icon = juce::MessageBoxIconType::InfoIcon;
        request.title = "Choose Loudspeaker Setup";
        request.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) } };
        // A plain pointer to a dialog that lives on the stack. Both dialogs must outlast their
        // alerts, and listDialog is read again after the loop.
        request.custom = shot.dialog;
        bool saved = false;
        // Must exist before alert() is called, because that call does not return until a button is
        // chosen. Returning false while the dialog is not yet showing means not finished. The
        // picture is saved before Return is pressed, since the key closes the alert.
        WhenModal driver([&](juce::Component& modal) {
            if (!shot.dialog->isShowing())
                return false;
            saved = screens::save(modal, shot.name);
            return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::returnKey));
        });
        // 1 is the value given to the OK button, which Return triggers.
        EXPECT_EQ(Dialogs::get().alert(request), 1);
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(saved);
    }
    // Being shown in an alert and closed with OK leaves the chosen row, "3.1", as it was.
    EXPECT_TRUE(same(result(listDialog), normalised(config(2, 1, 0, 1, 2, 0, 0, 0, 8), 1089)));
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
