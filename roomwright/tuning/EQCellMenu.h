// The equaliser panel's cell menu: built from the controller's applied mixer
// for the edited loudspeaker and slot, and the chosen item carried out
// through the controller's equaliser operations. Keeps nothing itself.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EQCellMenu
{
public:
    // Item ids; a type's own number adds a new equaliser of that type.
    static constexpr int pasteId = 40;
    static constexpr int linkBase = 200;       // + loudspeaker
    static constexpr int unlinkBase = 300;     // + loudspeaker
    static constexpr int unlinkAllId = 350;
    static constexpr int linkAllId = 351;
    static constexpr int deleteId = 400;
    static constexpr int copyId = 401;
    static constexpr int cancelId = 402;
    static constexpr int selectBase = 1000;    // + slot
    static constexpr int changeTypeBase = 7000; // + type
    static constexpr int unavailableId = 10000; // stands in for "Select" and "New"
    static constexpr int unavailableExpertId = 10001;

    // The menu for loudspeaker c with slot e selected (-1 none).
    static juce::PopupMenu build(MEZDelegate& delegate, int c, int e);
    // Carries out item id for loudspeaker c and slot e; unknown ids do nothing.
    static void perform(MEZDelegate& delegate, int c, int e, int id);

    // A changed type of slot e needs a free slot it cannot get: fewer than
    // two free slots in c for a two-section type, or, for a slot that gains
    // its second section, a loudspeaker of its link group without a free one.
    static bool typeChangeLacksRoom(const MEZDelegate& delegate, int c, int e, int newType);

private:
    static juce::PopupMenu selectMenu(MEZDelegate& delegate, int c, int e);
    static juce::PopupMenu linkMenu(const MEZDelegate& delegate, int c, int e);
    // The 26 types of "New (Expert)" and "Change EQ Type", at base + type.
    static juce::PopupMenu typeMenu(const MEZDelegate& delegate, int c, int e, int base);
    static juce::PopupMenu newMenu(const MEZDelegate& delegate, int c);
    // Free slots needed by a type: 2 for a two-section type, else 1.
    static int slotsNeeded(int type);
    // Loudspeakers of the applied measurement.
    static int loudspeakers();
};
