// The equaliser panel offline: the cell menu as data, every menu action by its
// effect on the controller's mixer, slider drags, refresh and enablement, and
// the screenshots of the panel and its opened menu.
#include "EQPanelFixture.h"
#include "common/ov_eq_type.h"
#include "support/Screens.h"

#include <algorithm>

using namespace eqpanel;
using mixerpanels::SliderMouse;

namespace
{
using EQPanelOffline = EQFixture<PanelFixture>;

// By the controller's rules 9 and 30 need a second section and so two cells, while 1 fits into a
// single cell. The room checks below rest on that difference.
constexpr int kLowShelf18 = 9, kHighPass24 = 30, kLowPass12 = 1;

// Keeps the order of the items, so comparing the result checks the sequence of a menu as well as
// its content.
std::vector<int> idsOf(const std::vector<MenuItem>& items)
{
    std::vector<int> ids;
    for (const MenuItem& item : items)
        ids.push_back(item.id);
    return ids;
}

// Asks the controller for the type of the second section, where zero means the filter fits into
// one cell. The expected enablement thus follows the same mapping that the controller uses.
bool isTwoSlot(int type)
{
    return MEZDelegate::getSecondSectionType(type) != 0;
}

// Counts how often a code was announced, so a caller can ask for none, exactly one or at least
// one.
int count(const std::vector<int>& changes, int code)
{
    return (int)std::count(changes.begin(), changes.end(), code);
}
} // namespace

TEST_F(EQPanelOffline, ChannelWithoutCellsOffersNoSelection)
{
    put(0, 1, {kLowShelf24B, 300.0f, 0.0f, 1.0f}); // an orphaned second section counts as no cell
    const auto items = menu();
    // The greyed "Select" and "New" entries share one id, so the text is needed to say which of
    // them is meant.
    const MenuItem select = topItem(items, EQCellMenu::unavailableId, "Select");
    EXPECT_EQ(select.text, "Select");
    EXPECT_FALSE(select.enabled);
    // The ids in the "New" lists are the type numbers themselves, in menu order rather than
    // numeric order.
    EXPECT_EQ(idsOf(submenu(items, "New")), (std::vector<int> {5, 3, 4, 1, 2}));
    EXPECT_EQ(submenu(items, "New (Expert)").size(), 26u);
    // Nothing selected: no "Copy", and "Delete" and "Link" disabled.
    EXPECT_EQ(byId(items, EQCellMenu::copyId), nullptr);
    // "Delete" has to be present but greyed, whereas "Copy" is left out of the menu altogether.
    EXPECT_FALSE(byId(items, EQCellMenu::deleteId)->enabled);
    // Separators are items of the submenu too and are let through, whatever their enabled flag
    // says.
    for (const MenuItem& link : submenu(items, "Link"))
        EXPECT_TRUE(link.separator || !link.enabled) << link.id;
}

TEST_F(EQPanelOffline, FullChannelOffersNoNewCell)
{
    // Without a second argument every cell of the channel is taken; a number there leaves that
    // many cells free.
    fill(0);
    select(0, 2);
    const auto items = menu();
    EXPECT_FALSE(topItem(items, EQCellMenu::unavailableId, "New").enabled);
    EXPECT_EQ(topItem(items, EQCellMenu::unavailableId, "New").text, "New");
    // The greyed expert entry has an id of its own and a lower-case "expert", unlike the "New
    // (Expert)" title of the real submenu.
    EXPECT_EQ(topItem(items, EQCellMenu::unavailableExpertId).text, "New (expert)");
    EXPECT_FALSE(topItem(items, EQCellMenu::unavailableExpertId).enabled);
    EXPECT_TRUE(submenu(items, "New").empty());
}

// With a single free cell both type lists stay complete and only grey out the types that take two
// cells.
TEST_F(EQPanelOffline, OneFreeCellDisablesTheTwoSlotTypes)
{
    fill(0, 1);
    select(0, 5);
    const auto items = menu();
    const auto expert = submenu(items, "New (Expert)");
    const auto change = submenu(items, "Change EQ Type");
    // The loop below indexes both lists up to 25, so a wrong size has to stop the test here.
    ASSERT_EQ(expert.size(), 26u);
    ASSERT_EQ(change.size(), 26u);
    // The menu order of the type numbers. Second sections have no row of their own: 9 is listed,
    // but 10, which the controller places beside it, is not.
    const int order[] = {5, 8, 3, 9, 11, 13, 4, 14, 16, 7, 6, 18, 1, 19, 20, 22, 24, 26, 2, 27, 28, 30, 32, 34, 35, 36};
    for (int i = 0; i < 26; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(expert[i].id, order[i]);
        // Retyping adds 7000 to the type number to keep its ids apart from those for new cells:
        // type 9 is 9 under "New (Expert)" and 7009 under "Change EQ Type".
        EXPECT_EQ(change[i].id, 7000 + order[i]);
        EXPECT_EQ(expert[i].text, juce::String(mez_eq_type_names[order[i]]));
        EXPECT_EQ(change[i].text, expert[i].text);
        EXPECT_EQ(expert[i].enabled, !isTwoSlot(order[i]));
        EXPECT_EQ(change[i].enabled, !isTwoSlot(order[i]));
    }
    // One name is spelled out, because the loop only compares the menu with the name table it is
    // expected to use. Index 4 holds type 11.
    EXPECT_EQ(expert[4].text, "Low Shelving (24dB/oct)");
}

TEST_F(EQPanelOffline, SelectListsCellsByFrequencyThenIndex)
{
    // Cells are put in out of order and two share 100 Hz, so neither slot order nor frequency
    // alone can give the expected list.
    put(0, 3, {kBell, 100.0f, 1.0f, 2.0f});
    put(0, 0, {kBell, 50.0f, -2.0f, 2.0f});
    put(0, 1, {kBell, 100.0f, 3.0f, 2.0f});
    put(0, 4, {kLowShelf24, 30.0f, 2.0f, 1.0f});
    put(0, 5, {kLowShelf24B, 30.0f, 2.0f, 1.0f});
    select(0, 1);
    const auto list = submenu(menu(), "Select");
    // Ids are 1000 plus the slot. 30 Hz in slot 4 comes first, then 50 Hz in slot 0, then the tie
    // at 100 Hz with slot 1 before slot 3. Slot 5 is a second section and gets no row.
    EXPECT_EQ(idsOf(list), (std::vector<int> {1004, 1000, 1001, 1003}));
    for (const MenuItem& item : list) {
        char* text = nullptr;
        delegate.formatEQText(0, item.id - 1000, true, true, &text);
        // The row has to show the controller's own text for the cell, so the expected string is
        // formatted by the same call instead of being written out.
        EXPECT_EQ(item.text, juce::String(text));
        EXPECT_EQ(item.ticked, item.id == 1001);
    }
}

TEST_F(EQPanelOffline, PasteOfATwoSlotCopyNeedsTwoFreeCells)
{
    // A two-cell filter lies in two neighbouring slots, with the second section directly after the
    // first.
    put(0, 0, {kLowShelf24, 80.0f, 2.0f, 1.0f});
    put(0, 1, {kLowShelf24B, 80.0f, 2.0f, 1.0f});
    // Channel 1 keeps one free cell and channel 2 keeps two, which are the cases on either side of
    // the limit.
    fill(1, 1);
    fill(2, 2);
    select(0, 0);
    EXPECT_FALSE(byId(menu(), EQCellMenu::pasteId)->enabled); // empty clipboard
    choose(panel, EQCellMenu::copyId);
    // The count is the number of cells a paste will need, so copying the first section alone must
    // record 2.
    EXPECT_EQ(eqClipboard.count, 2);
    for (auto [c, enabled] : {std::pair {1, false}, {2, true}, {0, true}}) {
        // No cell is selected in the target channel, as pasting depends on free room and not on a
        // selection.
        select(c, -1);
        EXPECT_EQ(byId(menu(), EQCellMenu::pasteId)->enabled, enabled) << c;
    }
}

TEST_F(EQPanelOffline, LinkRowsForLinkedUnlinkedAndOwnChannels)
{
    // The last argument is the link group. Cells with the same nonzero number belong together,
    // even in different slots, here slot 0 of one channel and slot 4 of another.
    put(0, 0, {kBell, 500.0f, 1.0f, 2.0f}, 3);
    put(2, 4, {kBell, 500.0f, 1.0f, 2.0f}, 3);
    fill(3);
    select(0, 0);
    const auto items = menu();
    const auto link = submenu(items, "Link");
    struct Row { int id; juce::String name; bool enabled, ticked; };
    // A row's id tells what choosing it does: 200 plus the channel links that channel, 300 plus
    // the channel takes it out of the group. The tick marks the channels that hold the group.
    const Row rows[] = {{300, "Left", true, true},     // own, linked to another
                        {201, "Right", true, false},   // room for a bell
                        {302, "Center", true, true},   // holds the group
                        {203, "Back", false, false}};  // full
    // Four channel rows are followed by at least "Unlink All" and "Link All". The check also
    // protects the indexing below.
    ASSERT_GE(link.size(), 6u);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(link[j].id, rows[j].id);
        EXPECT_EQ(link[j].text, rows[j].name);
        EXPECT_EQ(link[j].enabled, rows[j].enabled);
        EXPECT_EQ(link[j].ticked, rows[j].ticked);
    }
    EXPECT_TRUE(byId(link, EQCellMenu::unlinkAllId)->enabled);
    EXPECT_FALSE(byId(link, EQCellMenu::linkAllId)->enabled); // Back is full

    // Unlinked: the own row is ticked but disabled, "Unlink All" too.
    select(2, 4);
    // Group 0 means not linked. Both cells keep equal settings, so only the group number can
    // decide how the rows look.
    put(2, 4, {kBell, 500.0f, 1.0f, 2.0f}, 0);
    put(0, 0, {kBell, 500.0f, 1.0f, 2.0f}, 0);
    const auto alone = submenu(menu(), "Link");
    // Rows stand in channel order, so the own row of channel 2 is at index 2.
    EXPECT_EQ(alone[2].id, 302);
    EXPECT_FALSE(alone[2].enabled);
    EXPECT_TRUE(alone[2].ticked);
    EXPECT_FALSE(byId(alone, EQCellMenu::unlinkAllId)->enabled);
}

// A linked partner without a free cell: a one-cell type cannot become a two-slot type.
TEST_F(EQPanelOffline, TypeChangeToTwoSlotsNeedsRoomInEveryLinkedChannel)
{
    put(0, 0, {kBell, 500.0f, 1.0f, 2.0f}, 1);
    put(1, 2, {kBell, 500.0f, 1.0f, 2.0f}, 1);
    fill(1);
    select(0, 0);
    const auto change = submenu(menu(), "Change EQ Type");
    // Channel 0 has room for a second section, but its partner in channel 1 does not, and that
    // alone greys the entry.
    EXPECT_FALSE(byId(change, 7000 + kLowShelf18)->enabled);
    EXPECT_FALSE(byId(change, 7000 + kHighPass24)->enabled);
    EXPECT_TRUE(byId(change, 7000 + kLowShelf12)->enabled);
    EXPECT_TRUE(byId(change, 7000 + kLowPass12)->enabled);

    // The controller is called directly, past the greyed menu entry, so it has to refuse by
    // itself. The snapshot shows that no channel was changed halfway.
    const MixerState before = currentMixer;
    delegate.changeEQType(0, kLowShelf18, 0);
    for (int c = 0; c < kLoudspeakers; ++c)
        for (int s = 0; s < kSlots; ++s) {
            EXPECT_EQ(currentMixer.eq[c][s].type, before.eq[c][s].type) << c << " " << s;
            // The working mixer is checked as well as the applied one, since a refused change must
            // leave neither of them altered.
            EXPECT_EQ(delegate.project.mixer.eq[c][s].type, before.eq[c][s].type) << c << " " << s;
        }

    // A cell already in two slots keeps its second section: retyping needs no room.
    put(1, 2, {kOff, 500.0f, 1.0f, 2.0f});
    // With slots 2 and 3 of channel 1 emptied, the same call that was refused above goes through.
    put(1, 3, {kOff, 500.0f, 1.0f, 2.0f});
    delegate.changeEQType(0, kLowShelf18, 0);
    ASSERT_EQ(currentMixer.eq[0][0].type, kLowShelf18);
    // Both cells are taken again, so the entry enabled below cannot owe its state to free room in
    // channel 1.
    put(1, 3, {kBell, 4003.0f, 1.0f, 1.0f});
    put(1, 2, {kBell, 4002.0f, 1.0f, 1.0f});
    EXPECT_TRUE(byId(submenu(menu(), "Change EQ Type"), 7000 + kHighPass24)->enabled);
}

// Every action by its effect on the applied mixer, the clipboard and the change codes.
TEST_F(EQPanelOffline, EveryActionCarriedOut)
{
    // One row of the table: arrange sets up the mixer, the id is chosen from the menu, and check
    // looks at the result. The flag says whether the action has to announce an equaliser change.
    struct Case
    {
        const char* what;
        int id;
        std::function<void()> arrange;
        std::function<void()> check;
        bool announcesEq;
    };
    // Group 2 sits in slots 0, 3 and 1 of the first three channels, so an action that went by slot
    // number instead of group would miss its partners. Channel 3 holds no cell of the group.
    auto linkedBell = [this] {
        put(0, 0, {kBell, 500.0f, 1.0f, 2.0f}, 2);
        put(1, 3, {kBell, 500.0f, 1.0f, 2.0f}, 2);
        put(2, 1, {kBell, 500.0f, 1.0f, 2.0f}, 2);
        select(0, 0);
    };
    // An unlinked cell away from slot 0, which leaves slot 0 free and makes a wrong slot index
    // visible.
    auto soloBell = [this] {
        put(0, 2, {kBell, 700.0f, -3.0f, 4.0f});
        select(0, 2);
    };
    const Case cases[] = {
        {"new bell", kBell, [] {}, [] {
             EXPECT_EQ(currentMixer.eq[0][0].type, kBell);
             // A new bell takes the first free slot, starts at 2000 Hz and becomes the selected
             // cell.
             EXPECT_EQ(currentMixer.eq[0][0].freq, 2000.0f);
             EXPECT_EQ(currentProject.display.eq_select, 0);
         }, true},
        {"new 24 dB shelf", kLowShelf24, [] {}, [] {
             EXPECT_EQ(currentMixer.eq[0][0].type, kLowShelf24);
             // The second section is created together with the first, in the slot after it.
             EXPECT_EQ(currentMixer.eq[0][1].type, kLowShelf24B);
         }, true},
        {"select", 1002, soloBell, [] { EXPECT_EQ(currentProject.display.eq_select, 2); }, false},
        {"link", 203, soloBell, [] {
             // Linking copies the cell into the first free slot of channel 3. The source had no
             // group, so both cells must now share a new nonzero number.
             EXPECT_EQ(currentMixer.eq[3][0].type, kBell);
             EXPECT_NE(currentMixer.grps[0][2], 0);
             EXPECT_EQ(currentMixer.grps[3][0], currentMixer.grps[0][2]);
         }, true},
        {"unlink own", 300, linkedBell, [] {
             EXPECT_EQ(currentMixer.grps[0][0], 0);
             // Only the own cell leaves; the other two stay linked to each other.
             EXPECT_EQ(currentMixer.grps[1][3], 2);
             EXPECT_EQ(currentMixer.grps[2][1], 2);
         }, true},
        {"unlink other", 302, linkedBell, [] {
             EXPECT_EQ(currentMixer.grps[2][1], 0);
             EXPECT_EQ(currentMixer.grps[0][0], 2);
             // Unlinking another channel leaves its cell in place as an independent bell.
             EXPECT_EQ(currentMixer.eq[2][1].type, kBell);
         }, true},
        {"unlink all", 350, linkedBell, [] {
             for (auto [c, s] : {std::pair {0, 0}, {1, 3}, {2, 1}})
                 EXPECT_EQ(currentMixer.grps[c][s], 0) << c;
         }, true},
        {"link all", 351, linkedBell, [] {
             EXPECT_EQ(currentMixer.eq[3][0].type, kBell);
             EXPECT_EQ(currentMixer.grps[3][0], 2);
             // Channel 1 was already in the group. Counting its members shows that linking all
             // channels did not give it a second copy.
             int held = 0;
             for (int s = 0; s < kSlots; ++s)
                 held += currentMixer.grps[1][s] == 2 ? 1 : 0;
             EXPECT_EQ(held, 1);
         }, true},
        {"delete", 400, linkedBell, [] {
             // Deleting a linked cell removes it from every channel of the group.
             for (auto [c, s] : {std::pair {0, 0}, {1, 3}, {2, 1}})
                 EXPECT_EQ(currentMixer.eq[c][s].type, kOff) << c;
         }, true},
        {"copy", 401, soloBell, [] {
             EXPECT_EQ(eqClipboard.count, 1);
             EXPECT_EQ(eqClipboard.slot.freq, 700.0f);
             EXPECT_EQ(eqClipboard.slot.qfct, 4.0f);
         }, false},
        {"paste", 40, [this] {
             // The clipboard is filled directly, so this case does not depend on copying. Slot 0
             // is taken, which sends the pasted cell to slot 1, without a link group.
             eqClipboard = {{kBell, 900.0f, 2.0f, 3.0f}, 1};
             put(0, 0, {kBell, 100.0f, 0.0f, 1.0f});
         }, [] {
             EXPECT_EQ(currentMixer.eq[0][1].type, kBell);
             EXPECT_EQ(currentMixer.eq[0][1].freq, 900.0f);
             EXPECT_EQ(currentMixer.grps[0][1], 0);
         }, true},
        {"change type", 7000 + kLowShelf18, linkedBell, [] {
             for (auto [c, s] : {std::pair {0, 0}, {1, 3}, {2, 1}})
                 EXPECT_EQ(currentMixer.eq[c][s].type, kLowShelf18) << c;
             // The second section of type 9 is type 10 and lands in slot 1, next to its first
             // section in slot 0.
             EXPECT_EQ(currentMixer.eq[0][1].type, kLowShelf18 + 1);
         }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case needs a fresh mixer: the second one expects slot 0 to be free although the
        // first has just put a bell there.
        SetUp();
        k.arrange();
        panel.refresh();
        // Cleared after arranging and refreshing, so only codes sent by the action itself are
        // counted.
        listener.changes.clear();
        choose(panel, k.id);
        k.check();
        EXPECT_EQ(count(listener.changes, MEZDelegate::ChangeEQ) > 0, k.announcesEq);
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

TEST_F(EQPanelOffline, EveryChoiceRefreshesThePanel)
{
    auto& button = child<juce::TextButton>(panel, "eq button");
    // None of these ids carries out an action, yet the panel has to catch up with the controller
    // after each of them.
    for (int id : {EQCellMenu::cancelId, 0, EQCellMenu::unavailableId}) {
        SCOPED_TRACE(id);
        put(1, 4, {kBell, 640.0f, -2.5f, 3.0f});
        select(1, 4);
        panel.refresh();
        EXPECT_EQ(button.getButtonText(), "Bell Right");
        EXPECT_EQ(child<juce::Slider>(panel, "freq slider").getValue(), 640.0);
        // The cell went off behind the panel's back.
        put(1, 4, {kOff, 640.0f, -2.5f, 3.0f});
        choose(panel, id);
        EXPECT_EQ(button.getButtonText(), "No equalizer selected");
        // The refresh also drops a selection that points at a cell which is off.
        EXPECT_EQ(delegate.project.display.eq_select, -1);
        // Without a cell the sliders fall back to 2000 Hz, 0 dB gain and a q factor of 2.
        EXPECT_EQ(child<juce::Slider>(panel, "freq slider").getValue(), 2000.0);
        EXPECT_EQ(child<juce::Slider>(panel, "gain slider").getValue(), 0.0);
        EXPECT_EQ(child<juce::Slider>(panel, "q factor slider").getValue(), 2.0);
    }
}

TEST_F(EQPanelOffline, FrequencyDragAnnouncesOnlyAtTheEnd)
{
    put(0, 0, {kBell, 1000.0f, -4.0f, 2.0f}, 5);
    put(2, 3, {kBell, 1000.0f, -4.0f, 2.0f}, 5);
    select(0, 0);
    // The slider needs a real width before mouse positions can stand for values.
    panel.setSize(600, 120);
    panel.refresh();
    listener.changes.clear();
    auto& slider = child<juce::Slider>(panel, "freq slider");
    SliderMouse mouse(slider);
    mouse.press(1000.0);
    for (double v : {1100.0, 1250.0, 1400.0}) {
        mouse.moveTo(v);
        // A mouse position rarely hits a value exactly, so the mixer is compared with what the
        // slider reports, and that only has to lie within 30 Hz of the target.
        const float f = (float)slider.getValue();
        EXPECT_NEAR(f, v, 30.0);
        for (auto [c, s] : {std::pair {0, 0}, {2, 3}}) {
            EXPECT_EQ(currentMixer.eq[c][s].freq, f) << c; // applied at once, whole Hz
            EXPECT_EQ(currentMixer.eq[c][s].gain, -4.0f);
        }
        EXPECT_EQ(std::round(f), f);
        EXPECT_EQ(count(listener.changes, MEZDelegate::ChangeEQ), 0) << v;
    }
    mouse.release(1400.0);
    // However many steps the drag had, listeners hear of it once, on release.
    EXPECT_EQ(count(listener.changes, MEZDelegate::ChangeEQ), 1);
}

TEST_F(EQPanelOffline, FrequencyRoundsHalvesAwayFromZero)
{
    put(0, 0, {kBell, 1000.0f, 2.0f, 2.0f});
    select(0, 0);
    panel.refresh();
    auto& slider = child<juce::Slider>(panel, "freq slider");
    slider.setRange(20.0, 20000.0, 0.5); // lets a half through to the handler
    // 100.5 and 102.5 tell the rounding rules apart: rounding halves to even would give 100 and
    // 102 instead of 101 and 103.
    for (auto [value, stored] : {std::pair {100.5, 101.0f}, {102.5, 103.0f}, {102.0, 102.0f}, {999.5, 1000.0f}}) {
        // The synchronous notification runs the slider's handler before the mixer is read.
        slider.setValue(value, juce::sendNotificationSync);
        EXPECT_EQ(currentMixer.eq[0][0].freq, stored) << value;
    }
}

TEST_F(EQPanelOffline, SwitchesComboAndOnGain)
{
    put(1, 0, {kBell, 1000.0f, 2.0f, 2.0f});
    select(0, -1);
    panel.refresh();
    auto& combo = child<juce::ComboBox>(panel, "speaker combo box");
    ASSERT_EQ(combo.getNumItems(), 4);
    EXPECT_EQ(combo.getItemText(2), "Center");
    EXPECT_EQ(combo.getSelectedId(), 1);
    // Item ids are the channel plus one, so id 2 selects channel 1.
    pagedriver::choose(dialogs, combo, 2);
    EXPECT_EQ(currentProject.display.spk_select, 1);

    pagedriver::click(child<juce::Button>(panel, "apply eq toggle button"));
    EXPECT_EQ(currentMixer.apply_eq, delegate.project.mixer.apply_eq);
    // Read back instead of assumed, so the second click is checked as a flip whatever the starting
    // state was.
    const int applied = currentMixer.apply_eq;
    pagedriver::click(child<juce::Button>(panel, "apply eq toggle button"));
    EXPECT_EQ(currentMixer.apply_eq, 1 - applied);

    // The button is only enabled with a suitable cell selected, hence the switch to the bell in
    // channel 1.
    select(1, 0);
    panel.refresh();
    pagedriver::click(child<juce::Button>(panel, "disable eq toggle button"));
    EXPECT_EQ(currentProject.display.bypass_selected_eq, 1);

    pagedriver::typeInto(child<juce::Slider>(panel, "on gain slider"), "-2.5");
    EXPECT_FLOAT_EQ(currentMixer.apply_eq_gain, -2.5f);
}

TEST_F(EQPanelOffline, EnablementFollowsTheType)
{
    struct Row { int type; bool f, g, q, disable; };
    // Type -1 stands for no selection. Type 0 is put into a slot and selected, and still has to
    // disable everything.
    const Row rows[] = {{-1, false, false, false, false}, {0, false, false, false, false},
                        {1, true, false, false, false},   {30, true, false, false, false},
                        {3, true, true, false, true},     {16, true, true, false, true},
                        {5, true, true, true, true},      {36, true, true, true, true},
                        {6, true, false, true, true},     {7, true, false, false, true},
                        {34, true, false, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        if (r.type >= 0) {
            put(0, 0, {r.type, 1000.0f, 2.0f, 2.0f});
            select(0, 0);
        } else {
            select(0, -1);
        }
        panel.updateEnabled();
        EXPECT_EQ(child<juce::Slider>(panel, "freq slider").isEnabled(), r.f);
        // Each label has to follow its slider, so a greyed control never keeps an active caption.
        EXPECT_EQ(child<juce::Label>(panel, "eq frequency label").isEnabled(), r.f);
        EXPECT_EQ(child<juce::Slider>(panel, "gain slider").isEnabled(), r.g);
        EXPECT_EQ(child<juce::Label>(panel, "eq gain label").isEnabled(), r.g);
        EXPECT_EQ(child<juce::Slider>(panel, "q factor slider").isEnabled(), r.q);
        EXPECT_EQ(child<juce::Label>(panel, "eq q factor label").isEnabled(), r.q);
        EXPECT_EQ(child<juce::Button>(panel, "disable eq toggle button").isEnabled(), r.disable);
    }
}

TEST_F(EQPanelOffline, Screenshots)
{
    // The linked cells skip channel 1, so the button text below has to name Left, Center and Back
    // but not Right.
    put(0, 1, {kBell, 1250.0f, -3.5f, 2.4f}, 4);
    put(2, 0, {kBell, 1250.0f, -3.5f, 2.4f}, 4);
    put(3, 5, {kBell, 1250.0f, -3.5f, 2.4f}, 4);
    put(0, 3, {kLowShelf12, 90.0f, 2.0f, 1.0f});
    select(0, 1);
    panel.setSize(600, 120);
    panel.refresh();
    panel.updateEnabled();
    EXPECT_EQ(child<juce::TextButton>(panel, "eq button").getButtonText(), "Bell Left Center Back");
    const juce::Image shot = screens::showAndSave(panel, "eq_panel");
    ASSERT_TRUE(shot.isValid());
    // The panel's own background below the frame.
    EXPECT_EQ(shot.getPixelAt(300, 116).getARGB(), 0xff222222u);

    // The real menu, opened at the cell button and captured from the desktop;
    // without a display there is nowhere to open it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";
    juce::DocumentWindow window("eq menu", juce::Colours::black, 0, true);
    // The window only borrows the panel, which belongs to the fixture, and takes its size from it.
    window.setContentNonOwned(&panel, true);
    window.setVisible(true);
    pagedriver::settle();
    auto& button = child<juce::TextButton>(panel, "eq button");
    // Opened asynchronously, so the call returns and the loop below can look for the popup.
    EQCellMenu::build(delegate, 0, 1).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&button));
    juce::Component* popup = nullptr;
    // The popup may take several rounds of messages to appear. After 50 rounds the search ends and
    // the assertion below fails instead of hanging.
    for (int i = 0; i < 50 && popup == nullptr; ++i) {
        pagedriver::settle();
        auto& desktop = juce::Desktop::getInstance();
        // The menu is a desktop component of its own. Whatever is showing and is neither this
        // window nor a tooltip is taken for it.
        for (int k = 0; k < desktop.getNumComponents(); ++k)
            if (desktop.getComponent(k) != &window && desktop.getComponent(k)->isShowing() &&
                dynamic_cast<juce::TooltipWindow*>(desktop.getComponent(k)) == nullptr)
                popup = desktop.getComponent(k);
    }
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(screens::save(*popup, "eq_menu"));
    juce::PopupMenu::dismissAllActiveMenus();
    pagedriver::settle();
    // Lets go of the borrowed panel before the window is destroyed at the end of the scope.
    window.clearContentComponent();
}
