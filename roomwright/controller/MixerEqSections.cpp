/*
 * Finds, links and clears equaliser slots in a mixer record. A pair table maps first-section types
 * to second-section types, and a companion search matches the partner type with equal frequency
 * and gain inside one loudspeaker. The bypass and the orphan clean-up build on that search and
 * clear a slot by setting its type to 0. Slot indices are checked against the slots in use before
 * a slot is read.
 */
#include "roomwright/controller/MixerEqSections.h"

#include "roomwright/controller/ProjectState.h"

#include <algorithm>

namespace
{
// First-section type and its second section.
const int kSectionPairs[][2] = {
    {9, 10}, {11, 12}, {14, 15}, {16, 17}, {20, 21}, {22, 23}, {24, 25}, {28, 29}, {30, 31}, {32, 33},
};

int slotsInUse(const MixerState& mixer)
{
    // A count read from elsewhere may exceed the array, so it is clamped before it bounds a loop.
    return std::clamp((int)mixer.neq, 0, kMixerEqSlots);
}

int loudspeakersInUse(int nchan)
{
    return std::clamp(nchan, 0, kMixerChannels);
}

bool validSlot(const MixerState& mixer, int c, int s)
{
    return c >= 0 && c < kMixerChannels && s >= 0 && s < slotsInUse(mixer);
}

// The slot of loudspeaker c, other than s, of `type` with s's freq and gain.
int findCompanion(const MixerState& mixer, int c, int s, int type)
{
    if (type == 0 || !validSlot(mixer, c, s))
        return -1;
    const EqSlot& own = mixer.eq[c][s];
    for (int j = 0; j < slotsInUse(mixer); ++j) {
        const EqSlot& other = mixer.eq[c][j];
        // Frequency and gain are compared exactly, so code that edits one section must store
        // identical values in the other or the pair comes apart.
        if (j != s && other.type == type && other.freq == own.freq && other.gain == own.gain)
            return j;
    }
    return -1;
}
} // namespace

int eqSecondSectionType(int type)
{
    for (const auto& pair : kSectionPairs)
        if (pair[0] == type)
            return pair[1];
    return 0;
}

int eqFirstSectionType(int type)
{
    for (const auto& pair : kSectionPairs)
        if (pair[1] == type)
            return pair[0];
    return 0;
}

int findEqSecondSection(const MixerState& mixer, int c, int s)
{
    if (!validSlot(mixer, c, s))
        return -1;
    return findCompanion(mixer, c, s, eqSecondSectionType(mixer.eq[c][s].type));
}

int findEqFirstSection(const MixerState& mixer, int c, int s)
{
    if (!validSlot(mixer, c, s))
        return -1;
    return findCompanion(mixer, c, s, eqFirstSectionType(mixer.eq[c][s].type));
}

std::vector<EqSlotRef> eqLinkSet(const MixerState& mixer, int c, int s, int nchan)
{
    std::vector<EqSlotRef> members;
    // Only the mixer's own bounds are checked here, so an ungrouped slot is returned even when its
    // loudspeaker lies at or above nchan.
    if (!validSlot(mixer, c, s))
        return members;
    const int group = mixer.grps[c][s];
    if (group == 0) {
        members.push_back({c, s});
        return members;
    }
    for (int i = 0; i < loudspeakersInUse(nchan); ++i)
        for (int j = 0; j < slotsInUse(mixer); ++j)
            if (mixer.grps[i][j] == group)
                members.push_back({i, j});
    return members;
}

bool isPassFilterEqType(int type)
{
    // Paired types from 20 up fall in this range, so of the pairs only 9/10, 11/12, 14/15 and
    // 16/17 can be the selected equaliser that gets bypassed.
    return type == 1 || type == 2 || (type >= 18 && type <= 34);
}

void bypassSelectedEq(MixerState& mixer, const DisplayState& display, int nchan)
{
    const int c = display.spk_select;
    const int s = display.eq_select;
    if (!display.bypass_selected_eq || !validSlot(mixer, c, s) || isPassFilterEqType(mixer.eq[c][s].type))
        return;

    // The members are collected before anything is cleared, so the two loops work on the same
    // list.
    const std::vector<EqSlotRef> members = eqLinkSet(mixer, c, s, nchan);
    // Second sections first: finding them needs the first section's type.
    for (const EqSlotRef& m : members) {
        const int second = findEqSecondSection(mixer, m.c, m.s);
        if (second >= 0)
            mixer.eq[m.c][second].type = 0;
    }
    for (const EqSlotRef& m : members)
        mixer.eq[m.c][m.s].type = 0;
}

int removeEqOrphanSections(MixerState& mixer, int nchan)
{
    int freed = 0;
    // Example: a type 9 slot at 100 Hz and -3 dB stays only if the same loudspeaker has a type 10
    // slot at 100 Hz and -3 dB.
    for (int c = 0; c < loudspeakersInUse(nchan); ++c)
        for (int s = 0; s < slotsInUse(mixer); ++s)
            if (eqSecondSectionType(mixer.eq[c][s].type) != 0 && findEqSecondSection(mixer, c, s) < 0) {
                mixer.eq[c][s].type = 0;
                ++freed;
            }
    for (int c = 0; c < loudspeakersInUse(nchan); ++c)
        for (int s = 0; s < slotsInUse(mixer); ++s)
            if (eqFirstSectionType(mixer.eq[c][s].type) != 0 && findEqFirstSection(mixer, c, s) < 0) {
                mixer.eq[c][s].type = 0;
                ++freed;
            }
    return freed;
}
