/*
 * Builds the popup from the controller's applied mixer and turns the returned id back into an
 * equaliser operation. The two halves share only the id scheme: build adds a loudspeaker, slot or
 * type to a base and perform subtracts it, so both must change together. Items whose edit would
 * not fit in the free slots are greyed in build; perform does not repeat those checks and expects
 * an id from a menu built for the same loudspeaker and slot.
 */
#include "roomwright/tuning/EQCellMenu.h"

#include "common/ov_eq_type.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <vector>

namespace
{
// "New (Expert)" and "Change EQ Type", in menu order.
const int kExpertTypes[] = {
    5,                      // Bell
    8, 3, 9, 11,            // low shelving 6, 12, 18, 24 dB/oct
    13, 4, 14, 16,          // high shelving 6, 12, 18, 24 dB/oct
    7, 6,                   // all pass 1, 2
    18, 1, 19, 20, 22, 24,  // low pass 6, 12, LR 12, 18, 24, LR 24
    26, 2, 27, 28, 30, 32,  // high pass 6, 12, LR 12, 18, 24, LR 24
    34, 35, 36,             // the types with Q
};
// "New", in menu order.
const int kBasicTypes[] = {5, 3, 4, 1, 2};

int usedSlots()
{
    return std::clamp((int)currentMixer.neq, 0, kMixerEqSlots);
}

bool selected(int c, int e)
{
    return c >= 0 && c < kMixerChannels && e >= 0 && e < usedSlots();
}

juce::String channelName(int j)
{
    return externalText(currentProject.measurement.names_spk[j], kNameSize);
}
} // namespace

int EQCellMenu::slotsNeeded(int type)
{
    return MEZDelegate::getSecondSectionType(type) != 0 ? 2 : 1;
}

int EQCellMenu::loudspeakers()
{
    return std::clamp((int)currentProject.measurement.nchan_spk, 0, kMixerChannels);
}

bool EQCellMenu::typeChangeLacksRoom(const MEZDelegate& delegate, int c, int e, int newType)
{
    if (slotsNeeded(newType) < 2)
        return false;
    if (delegate.countFreeEQSlots(c) < 2)
        return true;
    if (!selected(c, e) || slotsNeeded(currentMixer.eq[c][e].type) == 2)
        return false; // the group keeps the second sections it has
    // Reached only when slot e grows from one section to two. Each linked loudspeaker then needs
    // one more slot: with 2 free in c but 0 in a linked one, the result is true.
    for (int j = 0; j < loudspeakers(); ++j)
        if (j != c && delegate.isEQLinkedToChannel(c, e, j) == 1 && delegate.countFreeEQSlots(j) < 1)
            return true;
    return false;
}

juce::PopupMenu EQCellMenu::selectMenu(MEZDelegate& delegate, int c, int e)
{
    std::vector<int> cells;
    for (int s = 0; s < usedSlots(); ++s) {
        const int type = currentMixer.eq[c][s].type;
        // Type 0 is an empty slot. Second sections are passed over as well, so a two-section
        // equaliser is listed once.
        if (type != 0 && MEZDelegate::getFirstSectionType(type) == 0)
            cells.push_back(s);
    }
    // Lists by rising frequency; the stable sort keeps slot order among equal frequencies, so the
    // menu does not shuffle between openings.
    std::stable_sort(cells.begin(), cells.end(),
                     [c](int a, int b) { return currentMixer.eq[c][a].freq < currentMixer.eq[c][b].freq; });
    juce::PopupMenu menu;
    for (int s : cells) {
        char* text = nullptr;
        delegate.formatEQText(c, s, true, true, &text);
        // The id carries the slot, not the position: slot 3 gets 1003 wherever it is sorted. With
        // e at -1 no item is ticked.
        menu.addItem(selectBase + s, externalText(text), true, s == e);
    }
    return menu;
}

juce::PopupMenu EQCellMenu::linkMenu(const MEZDelegate& delegate, int c, int e)
{
    juce::PopupMenu menu;
    const bool any = selected(c, e);
    // Linking takes slots in the other loudspeaker, as many as the type has sections: for a
    // two-section type, an unlinked loudspeaker with one free slot is greyed.
    const int need = any ? slotsNeeded(currentMixer.eq[c][e].type) : 1;
    bool allHaveRoom = true;
    for (int j = 0; j < loudspeakers(); ++j) {
        const juce::String name = channelName(j);
        if (!any)
            menu.addItem(linkBase + j, name, false, false);
        else if (j == c)
            menu.addItem(unlinkBase + j, name, !delegate.isEQUnlinked(c, e), true);
        else if (delegate.isEQLinkedToChannel(c, e, j) == 1)
            menu.addItem(unlinkBase + j, name, true, true);
        else
            menu.addItem(linkBase + j, name, delegate.countFreeEQSlots(j) >= need, false);
        if (j != c && delegate.countFreeEQSlots(j) < need)
            allHaveRoom = false;
    }
    menu.addSeparator();
    menu.addItem(unlinkAllId, "Unlink All", any && !delegate.isEQUnlinked(c, e));
    menu.addItem(linkAllId, "Link All Channels", any && !delegate.isEQLinkedToAllChannels(c, e) && allHaveRoom);
    return menu;
}

juce::PopupMenu EQCellMenu::typeMenu(const MEZDelegate& delegate, int c, int e, int base)
{
    juce::PopupMenu menu;
    for (int type : kExpertTypes) {
        // Adding needs only the type's own slots in c, while a change must also fit the linked
        // loudspeakers. With base 0 the id is the type itself, 5 for Bell; as a change it is 7005.
        const bool lacksRoom = base == changeTypeBase ? typeChangeLacksRoom(delegate, c, e, type)
                                                      : delegate.countFreeEQSlots(c) < slotsNeeded(type);
        menu.addItem(base + type, mez_eq_type_names[type], !lacksRoom);
    }
    return menu;
}

juce::PopupMenu EQCellMenu::newMenu(const MEZDelegate& delegate, int c)
{
    juce::PopupMenu menu;
    for (int type : kBasicTypes)
        menu.addItem(type, mez_eq_type_names[type], delegate.countFreeEQSlots(c) >= slotsNeeded(type));
    return menu;
}

juce::PopupMenu EQCellMenu::build(MEZDelegate& delegate, int c, int e)
{
    juce::PopupMenu menu;
    if (c < 0 || c >= kMixerChannels)
        return menu;
    const bool any = selected(c, e);

    const juce::PopupMenu select = selectMenu(delegate, c, e);
    if (select.getNumItems() > 0)
        menu.addSubMenu("Select", select);
    else
        menu.addItem(unavailableId, "Select", false);
    menu.addSubMenu("Link", linkMenu(delegate, c, e), any);
    menu.addSeparator();

    if (delegate.countFreeEQSlots(c) > 0) {
        menu.addSubMenu("New", newMenu(delegate, c));
        menu.addSubMenu("New (Expert)", typeMenu(delegate, c, e, 0));
    } else {
        menu.addItem(unavailableId, "New", false);
        menu.addItem(unavailableExpertId, "New (expert)", false);
    }
    menu.addSubMenu("Change EQ Type", typeMenu(delegate, c, e, changeTypeBase), any);
    if (any)
        menu.addItem(copyId, "Copy");
    // Offered only if the whole clipboard fits: a count of 3 needs three free slots in c.
    menu.addItem(pasteId, "Paste", eqClipboard.count != 0 && delegate.countFreeEQSlots(c) >= eqClipboard.count);
    menu.addItem(deleteId, "Delete", any);
    menu.addSeparator();
    menu.addItem(cancelId, "Cancel");
    return menu;
}

void EQCellMenu::perform(MEZDelegate& delegate, int c, int e, int id)
{
    // The ranges are tested in this order and must not overlap: a MEZ_EQ_TYPE_COUNT above 40 would
    // swallow pasteId, and more than 50 loudspeakers would swallow unlinkAllId at 350. Cancel, the
    // greyed placeholders and 0 match no branch.
    if (id >= 1 && id < MEZ_EQ_TYPE_COUNT) {
        delegate.addEQ(c, id, 2.0f);
    } else if (id == pasteId) {
        delegate.pasteEQ(c);
    } else if (id >= selectBase && id < selectBase + kMixerEqSlots) {
        delegate.project.display.eq_select = id - selectBase;
        delegate.setDisplayState(delegate.project.display);
    } else if (id >= linkBase && id < linkBase + kMixerChannels) {
        delegate.linkEQToChannel(c, e, id - linkBase);
    } else if (id == unlinkBase + c) {
        // Tested ahead of the general unlink range because the slot is already known here: it is e
        // itself.
        delegate.unlinkEQ(c, e);
    } else if (id >= unlinkBase && id < unlinkBase + kMixerChannels) {
        if (!selected(c, e) || currentMixer.grps[c][e] == 0)
            return;
        const int j = id - unlinkBase;
        // Members of a link group share a nonzero number in grps, so the slot to unlink in j is
        // the first one with the number of slot e in c.
        for (int s = 0; s < usedSlots(); ++s)
            if (currentMixer.grps[j][s] == currentMixer.grps[c][e]) {
                delegate.unlinkEQ(j, s);
                return;
            }
    } else if (id == unlinkAllId) {
        delegate.unlinkEQGroup(c, e);
    } else if (id == linkAllId) {
        for (int j = 0; j < loudspeakers(); ++j)
            if (delegate.isEQLinkedToChannel(c, e, j) == 0)
                delegate.linkEQToChannel(c, e, j);
    } else if (id == deleteId) {
        delegate.deleteEQ(c, e);
    } else if (id == copyId) {
        delegate.copyEQ(c, e);
    } else if (id > changeTypeBase && id < changeTypeBase + MEZ_EQ_TYPE_COUNT) {
        delegate.changeEQType(c, id - changeTypeBase, e);
    }
}
