// Two-section equalisers and the bypass of the selected equaliser, on a
// mixer record. Some equaliser types occupy two slots of one loudspeaker:
// the first section and its companion second section with the same
// frequency and gain. Every operation that removes, retypes or bypasses an
// equaliser treats such a pair as one.
#pragma once

#include "roomwright/controller/MixerState.h"

#include <vector>

struct DisplayState;

// One slot of one loudspeaker.
struct EqSlotRef
{
    int c; // loudspeaker
    int s; // slot
};

// The second-section type of a first-section type, else 0.
int eqSecondSectionType(int type);
// The first-section type of a second-section type, else 0.
int eqFirstSectionType(int type);

// The slot of loudspeaker c, other than s, holding the second section of slot
// s (its type with the same freq and gain; the first match among the slots in
// use), else -1; -1 when s's type has no second section.
int findEqSecondSection(const MixerState& mixer, int c, int s);
// The same in the other direction: the first section of the second section in s.
int findEqFirstSection(const MixerState& mixer, int c, int s);

// The slots an edit of slot s of loudspeaker c applies to: the slot alone
// when it has no link group, else every slot with its group id (loudspeakers
// below nchan, slots in use), in loudspeaker and slot order. Empty for a slot
// outside the mixer.
std::vector<EqSlotRef> eqLinkSet(const MixerState& mixer, int c, int s, int nchan);

// Low and high passes, which the bypass of the selected equaliser leaves alone.
bool isPassFilterEqType(int type);

// When the display asks for the bypass of its selected equaliser and that is
// not a pass filter: turns it off in the mixer (type 0) together with every
// slot of its link group (loudspeakers below nchan) and the second sections
// of all of these. The device then runs without it while the edited mixer
// keeps it.
void bypassSelectedEq(MixerState& mixer, const DisplayState& display, int nchan);

// Frees (type 0) every first section without its second section, then every
// second section without its first, visiting loudspeakers below nchan and the
// slots in use in order; a slot freed earlier counts as free. Returns the
// number of freed slots.
int removeEqOrphanSections(MixerState& mixer, int nchan);
