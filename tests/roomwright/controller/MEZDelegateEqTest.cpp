// Equaliser editing offline: the two-section pairs, link groups, room checks,
// broadcasts and recompute flags of the edits; the hit tests on the
// calibration library's equaliser curve; the texts against golden strings
// and the report's sections against scipy.
#include "mixer_support.h"

#include "support/FatalExitTrap.h"
#include "support/PythonOracle.h"
#include "support/RecordingListener.h"
#include "support/ScriptedDialogs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

using mixertest::MixerFixture;
using mixertest::sameBytes;

namespace
{
// Drives the delegate's equaliser edits, hit tests, texts and channel link menu without a device,
// and checks the state they leave. Slots are put straight into the two mixer copies, an edit is
// called, and the outcome is read as one word per slot from slotsOf, as broadcasts in the listener
// and as recompute flags. Edits are expected to leave delegate.project and the current globals
// alike. Hit tests also need the mixer passed to the calibration library through apply before the
// curve is read, and the menu tests queue their answer before the menu is shown.
constexpr int kSpeakers = 6;
const char* const kNames[kSpeakers] = {"FL", "FR", "FC", "SL", "SR", "SUB"};
constexpr int kEqOff = 0, kEqBell = 5, kLowShelf = 3, kAllPass = 6, kLowPass = 1;
// Each of these shelves fills two slots: the plain code is the first section, which carries the
// link group, and the B code the second, which has group 0.
constexpr int kLowShelf18 = 9, kLowShelf18B = 10, kLowShelf24 = 11, kLowShelf24B = 12;

using Changes = std::vector<int>;

struct ViewFlags
{
    // The order matters: flags, kFiveViews, kNoViews and the case tables fill these by position.
    bool overview, waterfall, detail, distortion, timeDomain, clarity;
    bool operator==(const ViewFlags& o) const
    {
        return overview == o.overview && waterfall == o.waterfall && detail == o.detail && distortion == o.distortion
               && timeDomain == o.timeDomain && clarity == o.clarity;
    }
};

class EqEditing : public MixerFixture
{
protected:
    void SetUp() override
    {
        MixerFixture::SetUp();
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            p->measurement.nchan_spk = kSpeakers;
            for (int i = 0; i < kSpeakers; ++i)
                std::strcpy(p->measurement.names_spk[i], kNames[i]);
        }
        eqClipboard = {};
        delegate.addListener(&listener);
    }

    // Writes a slot into both mixers, as after an earlier edit.
    void put(int c, int s, EqSlot slot, int group = 0)
    {
        // Goes past the delegate, so there is no room check, broadcast or recompute flag. Both
        // copies change alike, which lets a later sameBytes blame the edit for a difference.
        // Without a group argument an id already on the slot is cleared.
        for (MixerState* m : {&delegate.project.mixer, &currentMixer}) {
            m->eq[c][s] = slot;
            m->grps[c][s] = group;
        }
    }

    // Every slot of a loudspeaker taken by a Bell at 5 kHz.
    void fill(int c)
    {
        // Clears the link ids as well, since put defaults to group 0; a linked slot has to be
        // placed after this call.
        for (int s = 0; s < currentMixer.neq; ++s)
            put(c, s, {kEqBell, 5000.0f, 1.0f, 1.0f});
    }

    ViewFlags flags() const
    {
        return {delegate.recomputeOverview, delegate.recomputeWaterfall, delegate.recomputeDetail,
                delegate.recomputeDistortion, delegate.recomputeTimeDomain, delegate.recomputeClarity};
    }

    void clearFlags()
    {
        // A flag left from an earlier edit would look like the work of the next one, so tests
        // clear them just before the call they check.
        delegate.recomputeOverview = delegate.recomputeWaterfall = delegate.recomputeDetail = false;
        delegate.recomputeDistortion = delegate.recomputeTimeDomain = delegate.recomputeClarity = false;
    }

    // Slots of loudspeaker c as "type@Hz/dB#group" words, free slots as "-".
    std::string slotsOf(int c) const
    {
        std::string out;
        for (int s = 0; s < currentMixer.neq; ++s) {
            const EqSlot& e = currentMixer.eq[c][s];
            char word[64];
            // Only the type decides that a slot is free, so leftover values or a stale group id on
            // it do not show. Q is not in the word either; tests that care compare qfct.
            if (e.type == 0)
                std::snprintf(word, sizeof word, "-");
            else
                std::snprintf(word, sizeof word, "%d@%g/%g#%d", e.type, e.freq, e.gain, currentMixer.grps[c][s]);
            out += (out.empty() ? "" : " ") + std::string(word);
        }
        return out;
    }

    RecordingListener listener;
};

// What a finished equaliser edit marks: everything but distortion.
const ViewFlags kFiveViews {true, true, true, false, true, true};
const ViewFlags kNoViews {false, false, false, false, false, false};
} // namespace

// ---- Pairs, free slots and link queries ----

TEST_F(EqEditing, SectionTypePairs)
{
    const int pairs[][2] = {{9, 10}, {11, 12}, {14, 15}, {16, 17}, {20, 21},
                            {22, 23}, {24, 25}, {28, 29}, {30, 31}, {32, 33}};
    // The lookups run one way each: 9 gives second section 10, but 10 asked for its own second
    // section gives 0, which stands for no partner.
    for (const auto& p : pairs) {
        EXPECT_EQ(MEZDelegate::getSecondSectionType(p[0]), p[1]);
        EXPECT_EQ(MEZDelegate::getFirstSectionType(p[1]), p[0]);
        EXPECT_EQ(MEZDelegate::getSecondSectionType(p[1]), 0);
        EXPECT_EQ(MEZDelegate::getFirstSectionType(p[0]), 0);
    }
    for (int type : {0, 1, 2, 3, 5, 8, 13, 18, 19, 26, 34, 36, 37, -1}) {
        EXPECT_EQ(MEZDelegate::getSecondSectionType(type), 0) << type;
        EXPECT_EQ(MEZDelegate::getFirstSectionType(type), 0) << type;
    }
}

TEST_F(EqEditing, FreeSlots)
{
    struct Case
    {
        const char* what;
        std::vector<int> used; // slots taken by a Bell
        bool pair;             // the pair 9/10 in slots 4 and 5
        int count, first, second;
    };
    const Case cases[] = {
        {"empty", {}, false, 6, 0, 1},
        {"gaps", {0, 2, 3}, false, 3, 1, 4},
        {"one free", {0, 1, 2, 3, 5}, false, 1, 4, -1},
        {"a pair and one free", {0, 1, 2}, true, 1, 3, -1},
        {"full", {0, 1, 2, 3, 4, 5}, false, 0, -1, -1},
    };
    for (const Case& k : cases) {
        for (int s = 0; s < 6; ++s)
            put(1, s, {kEqOff, 1000.0f, 0.0f, 1.0f});
        for (int s : k.used)
            put(1, s, {kEqBell, 1000.0f + s, 0.0f, 1.0f});
        // Both sections take a slot: with 0 to 2 used and the pair in 4 and 5, only slot 3 is
        // left, so the count is 1 and there is no second free slot.
        if (k.pair) {
            put(1, 4, {kLowShelf18, 100.0f, 2.0f, 2.0f});
            put(1, 5, {kLowShelf18B, 100.0f, 2.0f, 2.0f});
        }
        // A value no result can have, so a case expecting -1 fails if the call leaves the argument
        // untouched.
        int second = 99;
        EXPECT_EQ(delegate.countFreeEQSlots(1), k.count) << k.what;
        EXPECT_EQ(delegate.findFreeEQSlots(1, &second), k.first) << k.what;
        EXPECT_EQ(second, k.second) << k.what;
    }
    // Loudspeaker 1 is still full from the last case. The second argument is optional.
    EXPECT_EQ(delegate.findFreeEQSlots(1, nullptr), -1);
    EXPECT_EQ(delegate.countFreeEQSlots(-1), 0);
    EXPECT_EQ(delegate.findFreeEQSlots(-1, nullptr), -1);
    // Slots beyond neq do not count.
    for (MixerState* m : {&delegate.project.mixer, &currentMixer})
        m->neq = 4;
    EXPECT_EQ(delegate.countFreeEQSlots(0), 4);
}

TEST_F(EqEditing, CanCopyNeedsOneSlotOrTwoForAPair)
{
    struct Case { int freeSlots; bool bell, pair; };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const Case& k : cases) {
        // fill undoes the slots the previous case freed. The free ones are then taken from the
        // top, 5 and then 4, clear of the Bell in 0 and the pair in 1 and 2.
        fill(0);
        put(0, 0, {kEqBell, 1000.0f, 0.0f, 1.0f});
        put(0, 1, {kLowShelf18, 100.0f, 0.0f, 2.0f});
        put(0, 2, {kLowShelf18B, 100.0f, 0.0f, 2.0f});
        for (int s = 0; s < k.freeSlots; ++s)
            put(0, 5 - s, {kEqOff, 1000.0f, 0.0f, 1.0f});
        EXPECT_EQ(delegate.canCopyEQ(0, 0), k.bell) << k.freeSlots;
        // Copying from slot 1 means copying the pair in 1 and 2, so one free slot is enough for
        // the Bell but not for this.
        EXPECT_EQ(delegate.canCopyEQ(0, 1), k.pair) << k.freeSlots;
    }
    EXPECT_FALSE(delegate.canCopyEQ(-1, 0));
    EXPECT_FALSE(delegate.canCopyEQ(0, -1));
}

TEST_F(EqEditing, LinkQueries)
{
    // Group 7 in FL, FC and SUB; FR's slot has no group.
    put(0, 2, {kEqBell, 1000.0f, 3.0f, 1.0f}, 7);
    put(2, 0, {kEqBell, 1000.0f, 3.0f, 1.0f}, 7);
    put(5, 4, {kEqBell, 1000.0f, 3.0f, 1.0f}, 7);
    put(1, 1, {kEqBell, 1000.0f, 3.0f, 1.0f});

    // Three answers: -1 for the slot's own loudspeaker, 1 where another holds a slot of the same
    // group, 0 otherwise. The members sit in slots 2, 0 and 4, so it is the group id that links,
    // not the position.
    const int linkedTo[kSpeakers] = {-1, 0, 1, 0, 0, 1};
    for (int other = 0; other < kSpeakers; ++other)
        EXPECT_EQ(delegate.isEQLinkedToChannel(0, 2, other), linkedTo[other]) << other;
    EXPECT_EQ(delegate.isEQLinkedToChannel(1, 1, 0), 0);
    EXPECT_EQ(delegate.isEQLinkedToChannel(1, 1, 1), -1);
    EXPECT_EQ(delegate.isEQLinkedToChannel(-1, 2, 0), 0);
    EXPECT_EQ(delegate.isEQLinkedToChannel(0, -1, 0), 0);

    EXPECT_FALSE(delegate.isEQUnlinked(0, 2));
    EXPECT_TRUE(delegate.isEQUnlinked(1, 1));
    EXPECT_FALSE(delegate.isEQLinkedToAllChannels(0, 2));
    EXPECT_FALSE(delegate.isEQLinkedToAllChannels(1, 1));

    // FR, SL and SR join, so now all six loudspeakers have a slot of group 7; FR's ungrouped slot
    // 1 does not get in the way.
    for (int i : {1, 3, 4})
        put(i, 5, {kEqBell, 1000.0f, 3.0f, 1.0f}, 7);
    EXPECT_TRUE(delegate.isEQLinkedToAllChannels(0, 2));

    // A single loudspeaker is linked to all others, with or without a group.
    for (ProjectState* p : {&delegate.project, &currentProject})
        p->measurement.nchan_spk = 1;
    EXPECT_TRUE(delegate.isEQLinkedToAllChannels(0, 2));
    EXPECT_TRUE(delegate.isEQLinkedToAllChannels(0, 0));
    EXPECT_TRUE(delegate.isEQLinkedToAllChannels(-1, -1));
}

TEST_F(EqEditing, QOnlyForTypesWithAQAndPlotsShowingTheCurve)
{
    const int withQ[] = {5, 6, 34, 35, 36};
    for (int type = 0; type < 37; ++type) {
        // Every type stores 3.5, so a 0 from getEQQ means the type has no Q to show, not that the
        // slot lacks one.
        put(0, 0, {type, 1000.0f, 0.0f, 3.5f});
        const bool has = std::find(std::begin(withQ), std::end(withQ), type) != std::end(withQ);
        EXPECT_EQ(delegate.getEQQ(0, 0), has ? 3.5f : 0.0f) << type;
    }
    EXPECT_EQ(delegate.getEQQ(-1, 0), 0.0f);

    // Plot kind 0 goes by the overview's switch, 1 by the detail's, 2 by the waterfall's; 3 has no
    // switch and counts as showing the curve.
    currentProject.overview.eq_show = 0;
    currentProject.detail.eq_plot = 1;
    currentProject.waterfall.eq = 0;
    EXPECT_FALSE(delegate.isEQShownInPlot(0));
    EXPECT_TRUE(delegate.isEQShownInPlot(1));
    EXPECT_FALSE(delegate.isEQShownInPlot(2));
    EXPECT_TRUE(delegate.isEQShownInPlot(3));

    put(0, 1, {kLowShelf18B, 100.0f, 0.0f, 2.0f});
    EXPECT_TRUE(delegate.isFreeOrSecondSection(0, 1));
    EXPECT_FALSE(delegate.isFreeOrSecondSection(0, 0));
    put(0, 0, {kEqOff, 100.0f, 0.0f, 2.0f});
    EXPECT_TRUE(delegate.isFreeOrSecondSection(0, 0));
}

// ---- Adding ----

TEST_F(EqEditing, EighteenDbShelvingNeedsTwoFreeSlots)
{
    struct Case { int freeSlots; const char* expected; };
    const Case cases[] = {
        {1, "5@5000/1#0 5@5000/1#0 5@5000/1#0 5@5000/1#0 5@5000/1#0 -"},
        {2, "5@5000/1#0 5@5000/1#0 5@5000/1#0 5@5000/1#0 9@120/0#0 10@120/0#0"},
    };
    for (const Case& k : cases) {
        fill(3);
        // Freed from the top, so with two free slots the pair lands in 4 and 5.
        for (int s = 0; s < k.freeSlots; ++s)
            put(3, 5 - s, {kEqOff, 1000.0f, 0.0f, 1.0f});
        listener.changes.clear();
        // The frequency is given in kilohertz: 0.12 becomes 120 Hz.
        delegate.addEQ(3, kLowShelf18, 0.12f);
        EXPECT_EQ(slotsOf(3), k.expected) << k.freeSlots;
        EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer));
        if (k.freeSlots == 2) {
            EXPECT_EQ(currentMixer.eq[3][5].qfct, 2.0f);
            EXPECT_EQ(currentMixer.eq[3][4].qfct, 2.0f);
            EXPECT_EQ(currentProject.display.spk_select, 3);
            EXPECT_EQ(currentProject.display.eq_select, 4);
            EXPECT_EQ(delegate.project.display.eq_select, 4);
            EXPECT_EQ(listener.changes, Changes {MEZDelegate::ChangeEQ});
        } else {
            EXPECT_TRUE(listener.changes.empty());
        }
    }
}

TEST_F(EqEditing, AddingBelowTwentyHertzAddsAtTwenty)
{
    delegate.addEQ(1, kEqBell, 0.005f);
    EXPECT_EQ(slotsOf(1), "5@20/0#0 - - - - -");
    // No such loudspeaker, then no such type: both calls leave the slots as they were.
    delegate.addEQ(-1, kEqBell, 1.0f);
    delegate.addEQ(1, 37, 1.0f);
    EXPECT_EQ(slotsOf(1), "5@20/0#0 - - - - -");
}

TEST_F(EqEditing, LinkPresetPlacesLinkedCopiesWithOneNewId)
{
    struct Case { int type; const char* linked; };
    const Case cases[] = {
        {kEqBell, "5@250/0#2 - - - - -"},
        {kLowShelf18, "9@250/0#2 10@250/0#0 - - - -"},
    };
    for (const Case& k : cases) {
        for (int c = 0; c < kSpeakers; ++c)
            for (int s = 0; s < 6; ++s)
                put(c, s, {kEqOff, 1000.0f, 0.0f, 1.0f});
        // Group id 1 is taken elsewhere; 2 is the lowest free one.
        put(1, 3, {kEqBell, 700.0f, 1.0f, 1.0f}, 1);
        put(3, 3, {kEqBell, 700.0f, 1.0f, 1.0f}, 1);
        for (DisplayState* d : {&delegate.project.display, &currentProject.display}) {
            // Presets count from 1 and the array from 0, so preset 3 is row 2.
            d->spk_auto_link_on = 3;
            for (int c = 0; c < kMaxSpeakers; ++c)
                d->spk_auto_link[2][c] = 0;
            for (int c : {0, 2, 5})
                d->spk_auto_link[2][c] = 1;
            d->spk_auto_link[0][1] = 1; // another preset's group is not looked at
        }
        // One call puts a copy into loudspeakers 0, 2 and 5. For the pair only the first section
        // gets id 2; its B section keeps 0, so an edit reaches it through the first section in the
        // same loudspeaker.
        delegate.addEQ(0, k.type, 0.25f);
        for (int c : {0, 2, 5})
            EXPECT_EQ(slotsOf(c), k.linked) << k.type << " loudspeaker " << c;
        EXPECT_EQ(slotsOf(1), "- - - 5@700/1#1 - -");
        EXPECT_EQ(slotsOf(4), "- - - - - -");
        EXPECT_EQ(currentProject.display.eq_select, 0);
        EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer));
    }
}

// ---- Deleting, unlinking, linking ----

TEST_F(EqEditing, DeleteRemovesTheGroupAndItsSecondSectionsAndSelectsNone)
{
    for (int c : {0, 2, 5}) {
        put(c, 1, {kLowShelf24, 90.0f, -4.0f, 2.0f}, 4);
        // In loudspeaker 2 the B section sits before its first section, and elsewhere two slots
        // after it, so the partner has to be searched for rather than taken from the next slot.
        put(c, c == 2 ? 0 : 3, {kLowShelf24B, 90.0f, -4.0f, 2.0f});
    }
    // Same frequency, gain and Q as the group, but another type and no id: it must survive.
    put(2, 4, {kEqBell, 90.0f, -4.0f, 2.0f}); // not part of the group
    currentProject.display.eq_select = 1;
    clearFlags();

    delegate.deleteEQ(2, 1);

    for (int c : {0, 5})
        EXPECT_EQ(slotsOf(c), "- - - - - -") << c;
    EXPECT_EQ(slotsOf(2), "- - - - 5@90/-4#0 -");
    for (int c : {0, 2, 5})
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(currentMixer.grps[c][s], 0);
    EXPECT_EQ(currentMixer.eq[0][1].freq, 90.0f) << "freed slots keep their values";
    EXPECT_EQ(currentProject.display.spk_select, 2);
    EXPECT_EQ(currentProject.display.eq_select, -1);
    EXPECT_EQ(delegate.project.display.eq_select, -1);
    EXPECT_EQ(flags(), kFiveViews);
    EXPECT_EQ(listener.changes, Changes {MEZDelegate::ChangeEQ});
}

TEST_F(EqEditing, UnlinkingLeavesNoGroupOfOne)
{
    struct Case { std::vector<int> members; int unlink; std::vector<int> groupsAfter; };
    // A link needs two ends. In {0, 4} taking out either one clears the other's id too; in {0, 2,
    // 4} taking out 2 leaves 0 and 4 linked as 6.
    const Case cases[] = {
        {{0, 4}, 0, {0, 0, 0, 0, 0, 0}},
        {{0, 4}, 4, {0, 0, 0, 0, 0, 0}},
        {{0, 2, 4}, 2, {6, 0, 0, 0, 6, 0}},
    };
    for (const Case& k : cases) {
        for (int c = 0; c < kSpeakers; ++c)
            put(c, 2, {kEqBell, 400.0f, 2.0f, 1.0f});
        for (int c : k.members)
            put(c, 2, {kEqBell, 400.0f, 2.0f, 1.0f}, 6);
        listener.changes.clear();
        clearFlags();
        delegate.unlinkEQ(k.unlink, 2);
        for (int c = 0; c < kSpeakers; ++c) {
            EXPECT_EQ(currentMixer.grps[c][2], k.groupsAfter[c]) << c;
            EXPECT_EQ(delegate.project.mixer.grps[c][2], k.groupsAfter[c]) << c;
        }
        EXPECT_EQ(listener.changes, Changes {MEZDelegate::ChangeEQ});
        EXPECT_EQ(flags(), kFiveViews);
    }

    // The whole group at once.
    for (int c : {1, 3, 5})
        put(c, 0, {kEqBell, 400.0f, 2.0f, 1.0f}, 8);
    // A second group in the same slot number, which unlinking group 8 must not touch.
    put(2, 0, {kEqBell, 400.0f, 2.0f, 1.0f}, 9);
    put(4, 0, {kEqBell, 400.0f, 2.0f, 1.0f}, 9);
    delegate.unlinkEQGroup(3, 0);
    for (int c = 0; c < kSpeakers; ++c)
        EXPECT_EQ(currentMixer.grps[c][0], c == 2 || c == 4 ? 9 : 0) << c;
    EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer));
}

TEST_F(EqEditing, LinkingCopiesBothSectionsAndTakesTheLowestFreeId)
{
    put(1, 0, {kLowShelf18, 60.0f, 3.0f, 0.7f});
    put(1, 1, {kLowShelf18B, 60.0f, 3.0f, 0.7f});
    // Id 1 is in use here, so the new link gets 2.
    put(4, 2, {kEqBell, 900.0f, -1.0f, 4.0f}, 1);
    put(5, 2, {kEqBell, 900.0f, -1.0f, 4.0f}, 1);
    put(3, 0, {kEqBell, 300.0f, 0.0f, 1.0f});

    delegate.linkEQToChannel(1, 0, 3);
    EXPECT_EQ(slotsOf(1), "9@60/3#2 10@60/3#0 - - - -");
    EXPECT_EQ(slotsOf(3), "5@300/0#0 9@60/3#2 10@60/3#0 - - -");
    // Q comes from the source: a pair newly added by addEQ has 2.0.
    EXPECT_EQ(currentMixer.eq[3][1].qfct, 0.7f);
    EXPECT_EQ(currentMixer.eq[3][2].qfct, 0.7f);
    EXPECT_EQ(listener.changes, Changes {MEZDelegate::ChangeEQ});

    // A full loudspeaker, or one with a single free slot for a pair: nothing.
    fill(0);
    const MixerState before = currentMixer;
    listener.changes.clear();
    delegate.linkEQToChannel(1, 0, 0);
    EXPECT_TRUE(sameBytes(currentMixer, before));
    put(0, 5, {kEqOff, 1000.0f, 0.0f, 1.0f});
    // One free slot is not enough for two sections, and no half of the pair may be left behind.
    const MixerState oneFree = currentMixer;
    delegate.linkEQToChannel(1, 0, 0);
    EXPECT_TRUE(sameBytes(currentMixer, oneFree));
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(EqEditing, LowestFreeGroupIdUpToAHundred)
{
    // Six slots in each of five loudspeakers would not hold 99 ids. With 22 slots and 20 used at
    // most, loudspeaker 5 still has room for the linked copy.
    for (MixerState* m : {&delegate.project.mixer, &currentMixer})
        m->neq = 22;
    struct Case { std::vector<int> used; int expected; };
    std::vector<int> all;
    for (int id = 1; id <= 99; ++id)
        all.push_back(id);
    std::vector<int> allBut57 = all;
    allBut57.erase(allBut57.begin() + 56);
    // An id counts as taken even when just one slot has it. With {1, 2, 4} the gap at 3 is filled;
    // with 1 to 99 all taken the answer is 100.
    const Case cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{2, 3}, 1}, {allBut57, 57}, {all, 100}};
    for (const Case& k : cases) {
        for (int c = 0; c < kSpeakers; ++c)
            for (int s = 0; s < 22; ++s)
                put(c, s, {kEqOff, 1000.0f, 0.0f, 1.0f});
        // Ids in loudspeakers 1..5, 20 slots each; loudspeaker 0 holds the slot to link.
        for (size_t k2 = 0; k2 < k.used.size(); ++k2)
            put(1 + (int)k2 / 20, (int)k2 % 20, {kEqBell, 100.0f + k2, 0.0f, 1.0f}, k.used[k2]);
        put(0, 0, {kEqBell, 2000.0f, 0.0f, 1.0f});
        delegate.linkEQToChannel(0, 0, 5);
        EXPECT_EQ(currentMixer.grps[0][0], k.expected) << k.used.size() << " ids in use";
    }
}

// ---- Changing the type ----

TEST_F(EqEditing, ChangeTypeKeepsPairsAcrossTheGroup)
{
    struct Case { const char* what; int from, fromB, to; const char* expected; };
    // The Bell in slot 1 pushes a new B section to slot 2, while a pair changed to another pair
    // stays in slots 0 and 1, and a pair changed to one section gives slot 1 back. Frequency, gain
    // and group id carry over in each case.
    const Case cases[] = {
        {"one section to a pair", kEqBell, 0, kLowShelf18, "9@150/2#3 - 10@150/2#0 - - -"},
        {"pair to another pair", kLowShelf18, kLowShelf18B, kLowShelf24, "11@150/2#3 12@150/2#0 - - - -"},
        {"pair to one section", kLowShelf18, kLowShelf18B, kEqBell, "5@150/2#3 - - - - -"},
        {"one section to another", kEqBell, 0, kLowShelf, "3@150/2#3 - - - - -"},
    };
    for (const Case& k : cases) {
        for (int c = 0; c < kSpeakers; ++c)
            for (int s = 0; s < 6; ++s)
                put(c, s, {kEqOff, 1000.0f, 0.0f, 1.0f});
        for (int c : {1, 4}) {
            put(c, 0, {k.from, 150.0f, 2.0f, 1.5f}, 3);
            if (k.fromB != 0)
                put(c, 1, {k.fromB, 150.0f, 2.0f, 1.5f});
            else
                put(c, 1, {kEqBell, 3000.0f, 0.0f, 1.0f});
        }
        // The second slot is kept busy for the one-section cases.
        delegate.changeEQType(4, k.to, 0);
        for (int c : {1, 4}) {
            std::string got = slotsOf(c);
            // Blanks out the Bell that kept slot 1 busy, so 9@150/2#3 5@3000/0#0 10@150/2#0
            // compares as 9@150/2#3 - 10@150/2#0. If that Bell had been lost, find would return
            // npos and replace would throw, failing the test.
            if (k.fromB == 0)
                got.replace(got.find("5@3000/0#0"), std::strlen("5@3000/0#0"), "-");
            EXPECT_EQ(got, k.expected) << k.what << ", loudspeaker " << c;
        }
        EXPECT_EQ(currentProject.display.spk_select, 4);
        EXPECT_EQ(currentProject.display.eq_select, 0);
    }
}

TEST_F(EqEditing, ChangeToAPairRefusedWhenALinkedLoudspeakerIsFull)
{
    put(0, 0, {kEqBell, 150.0f, 2.0f, 1.5f}, 3);
    fill(2);
    // Loudspeaker 0 has five free slots, 2 has none. The room check has to cover the whole group,
    // so 0 must stay a single Bell as well.
    put(2, 3, {kEqBell, 150.0f, 2.0f, 1.5f}, 3);
    const ProjectState before = currentProject;
    const MixerState working = delegate.project.mixer;
    listener.changes.clear();

    delegate.changeEQType(0, kLowShelf18, 0);

    EXPECT_TRUE(sameBytes(currentMixer, before.mixer));
    EXPECT_TRUE(sameBytes(delegate.project.mixer, working));
    EXPECT_TRUE(listener.changes.empty());

    // Locked: nothing either.
    fill(2);
    // Now there is room, and fill has taken loudspeaker 2 out of the group, so only the lock is
    // left to stop the change.
    put(2, 3, {kEqOff, 150.0f, 2.0f, 1.5f});
    delegate.mixerLocked = true;
    delegate.changeEQType(0, kLowShelf18, 0);
    EXPECT_EQ(currentMixer.eq[0][0].type, kEqBell);
}

TEST_F(EqEditing, MissingSecondSectionIsSkippedNotFatal)
{
    FatalExitTrap trap;
    put(0, 0, {kLowShelf18, 150.0f, 2.0f, 1.5f}, 5);
    put(0, 1, {kLowShelf18B, 150.0f, 2.0f, 1.5f});
    put(1, 0, {kLowShelf18, 150.0f, 2.0f, 1.5f}, 5); // its second section is gone
    delegate.setEQFreqGain(0, 300.0f, 1.0f, 0, true);
    EXPECT_EQ(slotsOf(0), "9@300/1#5 10@300/1#0 - - - -");
    EXPECT_EQ(slotsOf(1), "9@300/1#5 - - - - -");
    // Going from pair to pair changes the sections already there. Loudspeaker 1 has free slots,
    // yet gets no new B section.
    delegate.changeEQType(1, kLowShelf24, 0);
    EXPECT_EQ(slotsOf(0), "11@300/1#5 12@300/1#0 - - - -");
    EXPECT_EQ(slotsOf(1), "11@300/1#5 - - - - -");
    delegate.deleteEQ(0, 0);
    EXPECT_EQ(slotsOf(0), "- - - - - -");
    EXPECT_EQ(slotsOf(1), "- - - - - -");
}

// ---- Frequency, gain and Q ----

TEST_F(EqEditing, FreqGainClampedAndMovedAcrossGroupAndSections)
{
    struct Case { float f, g, expectF, expectG; };
    // Limits are 20 to 24000 Hz and -18 to 6 dB. A NaN ends at the lower limit of each, so no
    // unordered value reaches the slot.
    const Case cases[] = {
        {250.0f, -3.0f, 250.0f, -3.0f}, {5.0f, -30.0f, 20.0f, -18.0f},
        {30000.0f, 9.0f, 24000.0f, 6.0f}, {NAN, NAN, 20.0f, -18.0f},
    };
    for (const Case& k : cases) {
        put(0, 4, {kLowShelf18, 100.0f, 0.0f, 2.0f}, 2);
        // A different Q and a place before the first section must not keep the B section from
        // being found.
        put(0, 2, {kLowShelf18B, 100.0f, 0.0f, 0.9f});
        put(3, 0, {kLowShelf18, 100.0f, 0.0f, 2.0f}, 2);
        put(3, 1, {kLowShelf18B, 100.0f, 0.0f, 0.9f});
        delegate.setEQFreqGain(3, k.f, k.g, 0, true);
        for (auto cs : {std::pair<int, int> {0, 4}, {0, 2}, {3, 0}, {3, 1}}) {
            EXPECT_EQ(currentMixer.eq[cs.first][cs.second].freq, k.expectF) << k.f;
            EXPECT_EQ(currentMixer.eq[cs.first][cs.second].gain, k.expectG) << k.g;
        }
    }
    delegate.mixerLocked = true;
    delegate.setEQFreqGain(3, 500.0f, 0.0f, 0, true);
    EXPECT_EQ(currentMixer.eq[3][0].freq, 20.0f) << "locked";
}

TEST_F(EqEditing, QIsClampedToWhatTheLibraryTakes)
{
    // updateCalibrationParams hands the slots to the library, so its state has to exist first.
    initLibrary(kSpeakers);
    FatalExitTrap trap;
    struct Case { float q, expected; };
    // Q is kept between 0.1 and 100, with NaN going to 0.1. Each result is then passed to the
    // library, to show that it accepts the limits too.
    const Case cases[] = {{2.5f, 2.5f}, {0.01f, 0.1f}, {0.0f, 0.1f}, {-3.0f, 0.1f}, {500.0f, 100.0f}, {NAN, 0.1f}};
    for (const Case& k : cases) {
        put(2, 0, {kLowShelf18, 100.0f, 0.0f, 2.0f}, 3);
        put(2, 1, {kLowShelf18B, 100.0f, 0.0f, 0.9f});
        put(4, 3, {kLowShelf18, 100.0f, 0.0f, 2.0f}, 3);
        put(4, 5, {kLowShelf18B, 100.0f, 0.0f, 0.9f});
        delegate.setEQQ(4, k.q, 3, true);
        EXPECT_EQ(currentMixer.eq[2][0].qfct, k.expected) << k.q;
        EXPECT_EQ(currentMixer.eq[4][3].qfct, k.expected) << k.q;
        EXPECT_EQ(currentMixer.eq[2][1].qfct, 0.9f) << "second sections keep their Q";
        EXPECT_EQ(currentMixer.eq[4][5].qfct, 0.9f);
        EXPECT_NO_THROW(delegate.updateCalibrationParams(false)) << k.q;
        EXPECT_EQ(mezState.eq[4][3].q, k.expected);
    }
}

TEST_F(EqEditing, OnlyFinalEditsBroadcastAndMarkTheViews)
{
    put(0, 0, {kEqBell, 1000.0f, 0.0f, 1.0f});
    put(1, 0, {kEqBell, 1000.0f, 0.0f, 1.0f}, 1);
    put(2, 0, {kEqBell, 1000.0f, 0.0f, 1.0f}, 1);
    struct Case { const char* what; std::function<void()> edit; Changes changes; ViewFlags views; };
    // The cases run in this order on the same slots: paste uses what copy took, unlink undoes the
    // link made just before it, and delete removes the equaliser that add put into loudspeaker 5.
    // Moving one changes what the later ones start from.
    const Case cases[] = {
        {"drag step", [&] { delegate.setEQFreqGain(0, 900.0f, 1.0f, 0, false); }, {}, kNoViews},
        {"drag end", [&] { delegate.setEQFreqGain(0, 800.0f, 1.0f, 0, true); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"Q step", [&] { delegate.setEQQ(0, 3.0f, 0, false); }, {}, kNoViews},
        {"Q", [&] { delegate.setEQQ(0, 4.0f, 0, true); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"select", [&] { delegate.selectEQ(0); }, {MEZDelegate::ChangeEQ}, {true, true, true, false, false, false}},
        {"select none", [&] { delegate.selectEQ(-1); }, {}, kNoViews},
        {"copy", [&] { delegate.copyEQ(0, 0); }, {}, kNoViews},
        {"paste", [&] { delegate.pasteEQ(3); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"unlink group", [&] { delegate.unlinkEQGroup(1, 0); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"link", [&] { delegate.linkEQToChannel(0, 0, 4); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"unlink", [&] { delegate.unlinkEQ(4, 0); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"type", [&] { delegate.changeEQType(0, kAllPass, 0); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"add", [&] { delegate.addEQ(5, kEqBell, 1.0f); }, {MEZDelegate::ChangeEQ}, kFiveViews},
        {"delete", [&] { delegate.deleteEQ(5, 0); }, {MEZDelegate::ChangeEQ}, kFiveViews},
    };
    for (const Case& k : cases) {
        listener.changes.clear();
        clearFlags();
        k.edit();
        EXPECT_EQ(listener.changes, k.changes) << k.what;
        EXPECT_EQ(flags(), k.views) << k.what;
        EXPECT_TRUE(sameBytes(delegate.project.mixer, currentMixer)) << k.what;
    }
    EXPECT_EQ(currentProject.display.bypass_selected_eq, 0);
}

// ---- Copy and paste ----

TEST_F(EqEditing, PastingAPairNeedsTwoFreeSlotsAndSetsNoId)
{
    put(0, 0, {kLowShelf24, 70.0f, 4.5f, 1.2f}, 9);
    put(0, 1, {kLowShelf24B, 70.0f, 4.5f, 1.2f});
    put(5, 0, {kEqBell, 70.0f, 4.5f, 1.2f}, 9);
    delegate.copyEQ(0, 0);
    // The B section travels along with the first, though only slot 0 was named.
    EXPECT_EQ(eqClipboard.count, 2);

    fill(2);
    put(2, 1, {kEqOff, 1.0f, 0.0f, 1.0f}, 9); // a stale id on a free slot
    const MixerState before = currentMixer;
    delegate.pasteEQ(2);
    EXPECT_TRUE(sameBytes(currentMixer, before)) << "one free slot";

    put(2, 4, {kEqOff, 1.0f, 0.0f, 1.0f});
    delegate.pasteEQ(2);
    // Slots 1 and 4 need not be neighbours. The #0 on slot 1 shows that neither the source's id 9
    // nor the stale 9 joined the copy to the old group.
    EXPECT_EQ(slotsOf(2), "5@5000/1#0 11@70/4.5#0 5@5000/1#0 5@5000/1#0 12@70/4.5#0 5@5000/1#0");
    EXPECT_EQ(currentMixer.eq[2][4].qfct, 1.2f);
    EXPECT_EQ(currentProject.display.spk_select, 2);
    EXPECT_EQ(currentProject.display.eq_select, 1);

    // An empty clipboard pastes nothing.
    eqClipboard = {};
    put(2, 1, {kEqOff, 1.0f, 0.0f, 1.0f});
    const MixerState free = currentMixer;
    delegate.pasteEQ(2);
    EXPECT_TRUE(sameBytes(currentMixer, free));
}

// ---- Orphan sections ----

TEST_F(EqEditing, OrphanSectionsAreFreedAndCounted)
{
    put(0, 0, {kLowShelf18, 100.0f, 1.0f, 2.0f});
    put(0, 1, {kLowShelf18B, 100.0f, 1.0f, 2.0f});     // a whole pair
    put(0, 2, {kLowShelf24, 200.0f, 1.0f, 2.0f});      // its B has another gain
    put(0, 3, {kLowShelf24B, 200.0f, 2.0f, 2.0f});
    put(1, 5, {kLowShelf18B, 100.0f, 1.0f, 2.0f});     // its first is in another loudspeaker
    put(2, 0, {kEqBell, 100.0f, 1.0f, 2.0f});
    currentMixer.neq = 6;
    put(6, 0, {kLowShelf18, 100.0f, 1.0f, 2.0f});      // beyond nchan_spk: left alone

    // Slots 2 and 3 of loudspeaker 0, which do not match in gain, and slot 5 of loudspeaker 1. A
    // pair counts as whole only within one loudspeaker.
    EXPECT_EQ(delegate.removeOrphanSections(), 3);
    EXPECT_EQ(slotsOf(0), "9@100/1#0 10@100/1#0 - - - -");
    EXPECT_EQ(slotsOf(1), "- - - - - -");
    EXPECT_EQ(slotsOf(2), "5@100/1#0 - - - - -");
    EXPECT_EQ(currentMixer.eq[6][0].type, kLowShelf18);
    EXPECT_EQ(delegate.removeOrphanSections(), 0);
}

// ---- Hit tests ----

namespace
{
class EqHitTests : public EqEditing
{
protected:
    void SetUp() override
    {
        EqEditing::SetUp();
        initLibrary(kSpeakers);
        // At zero, so that the curve read in these tests comes from the slots alone.
        currentMixer.bass_hp_Hz = 0.0f;
        currentProject.display.spk_select = 0;
        currentProject.overview.eq_show = 1;
    }

    // The curve of loudspeaker 0 at whole hertz, as the library gives it.
    static float curveAt(int hz)
    {
        float power = 0.0f;
        EXPECT_EQ(mez_freqplotspkeq(&mezState, 0, hz, 0, &power), 0);
        // The library gives power, hence 10 and not 20 times the logarithm.
        return 10.0f * std::log10(power);
    }

    // put reaches only the mixers, while the curve comes from mezState; calling this between put
    // and curveAt brings them together.
    void apply() { delegate.updateCalibrationParams(false); }
};
} // namespace

TEST_F(EqHitTests, BellAtOneKilohertzIsFoundWithinTenPercent)
{
    struct Case { const char* what; std::vector<float> slotsHz; float levelOffset; int found; };
    // The distance is taken relative to the probed 1050 Hz: 50 / 1050 is 4.8 % and inside the ten
    // percent, 150 / 1050 is 14 % and outside. In level, 0.3 dB either way is the limit. found is
    // the slot number plus one, with 0 for none.
    const Case cases[] = {
        {"slot at 1000 Hz, 4.8 %", {1000.0f}, 0.0f, 1},
        {"slot at 900 Hz, 14 %", {900.0f}, 0.0f, 0},
        {"nearest of two", {900.0f, 1000.0f}, 0.0f, 2},
        {"0.29 dB above", {1000.0f}, 0.29f, 1},
        {"0.29 dB below", {1000.0f}, -0.29f, 1},
        {"0.31 dB above", {1000.0f}, 0.31f, 0},
        {"0.31 dB below", {1000.0f}, -0.31f, 0},
    };
    for (const Case& k : cases) {
        for (int s = 0; s < 6; ++s)
            put(0, s, {kEqOff, 1000.0f, 0.0f, 1.0f});
        for (size_t s = 0; s < k.slotsHz.size(); ++s)
            put(0, (int)s, {kEqBell, k.slotsHz[s], 6.0f, 2.0f});
        apply();
        const float curve = curveAt(1050);
        float outF = -1.0f, outL = -1.0f;
        EXPECT_EQ(delegate.findEQAtPoint(0, 1.05f, curve + k.levelOffset, &outF, &outL), k.found) << k.what;
        if (k.found > 0) {
            // The frequency returned is the slot's own, in kilohertz, while the level is the
            // curve's at the probed point.
            EXPECT_FLOAT_EQ(outF, 1.0f) << k.what;
            EXPECT_FLOAT_EQ(outL, curve) << k.what;
        }
        // Looks at the level only, so the slot at 900 Hz, too far off to be picked, still has the
        // point on its curve.
        EXPECT_EQ(delegate.isOnEQCurve(0, 1.05f, curve + k.levelOffset), std::fabs(k.levelOffset) < 0.3f) << k.what;
    }

    // Off the plot, or locked: nothing; a plot kind without a switch always shows.
    const float curve = curveAt(1050);
    currentProject.overview.eq_show = 0;
    EXPECT_EQ(delegate.findEQAtPoint(0, 1.05f, curve), 0);
    EXPECT_FALSE(delegate.isOnEQCurve(0, 1.05f, curve));
    EXPECT_EQ(delegate.findEQAtPoint(3, 1.05f, curve), 1);
    delegate.mixerLocked = true;
    EXPECT_FALSE(delegate.isOnEQCurve(3, 1.05f, curve));
}

TEST_F(EqHitTests, SecondSectionsAndFreeSlotsAreNoHandles)
{
    put(0, 0, {kLowShelf18B, 1000.0f, 0.0f, 2.0f});
    put(0, 1, {kLowShelf18, 1000.0f, 0.0f, 2.0f});
    apply();
    // Both slots sit exactly at the probed frequency, but the B section in slot 0 is passed over,
    // so the answer is slot 1, counted as 2.
    EXPECT_EQ(delegate.findEQAtPoint(0, 1.0f, curveAt(1000)), 2);
    currentProject.display.spk_select = -1;
    EXPECT_EQ(delegate.findEQAtPoint(0, 1.0f, 0.0f), 0);
    EXPECT_FALSE(delegate.isOnEQCurve(0, 1.0f, 0.0f));
}

TEST_F(EqHitTests, GainForLevelInTenthsOfADecibel)
{
    // A Bell's level at its own frequency is its gain.
    put(0, 2, {kEqBell, 1000.0f, 6.0f, 2.0f});
    apply();
    ASSERT_NEAR(curveAt(1000), 6.0f, 1e-3f);
    struct Case { float level, gain; };
    // Rounded to the nearest tenth, not cut: 3.04 gives 3.0 and 3.06 gives 3.1, and below zero
    // -2.46 goes to -2.5.
    const Case cases[] = {{3.04f, 3.0f}, {3.06f, 3.1f}, {-2.44f, -2.4f}, {-2.46f, -2.5f}, {6.0f, 6.0f}};
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(delegate.getEQGainForLevel(0, k.level, 2), k.gain) << k.level;
    EXPECT_EQ(delegate.getEQGainForLevel(-1, 3.0f, 2), 0.0f);
    EXPECT_EQ(delegate.getEQGainForLevel(0, 3.0f, -1), 0.0f);
    delegate.mixerLocked = true;
    EXPECT_EQ(delegate.getEQGainForLevel(0, 3.0f, 2), 0.0f);
}

// ---- Texts ----

TEST_F(EqEditing, TextsAgainstGoldenStrings)
{
    put(0, 0, {kEqBell, 1000.0f, -3.5f, 1.41f}, 4);
    put(2, 3, {kEqBell, 1000.0f, -3.5f, 1.41f}, 4);
    put(5, 1, {kEqBell, 1000.0f, -3.5f, 1.41f}, 4);
    put(1, 0, {kLowShelf, 120.0f, 4.0f, 0.7f});
    put(1, 1, {kAllPass, 500.0f, 0.0f, 0.71f});
    put(1, 2, {kLowPass, 8000.0f, 0.0f, 0.7f});
    put(1, 3, {kLowShelf18B, 60.4f, -2.25f, 0.7f});
    put(1, 4, {35, 200.0f, 1.0f, 0.5f}, 3); // a group of one
    put(1, 5, {34, 45.0f, 0.0f, 0.8f});

    struct Case { int c, s; bool links, report; const char* text; };
    // Texts round to one decimal and whole hertz: 60.4 reads 60, and -2.25 reads -2.2 because an
    // exact tie goes to the even digit. Gain and Q appear only for types that use them, and a
    // group of one gets no list of loudspeakers. With report set, a short name is padded.
    const Case cases[] = {
        {0, 0, false, false, "Bell  1000Hz -3.5dB Q1.4"},
        {0, 0, true, false, "Bell  1000Hz -3.5dB Q1.4 - FL FC SUB"},
        {2, 3, true, true, "Bell                        1000Hz -3.5dB Q1.4 - FL FC SUB"},
        {1, 0, true, false, "Low Shelving (12dB/oct)  120Hz 4.0dB"},
        {1, 1, false, true, "All Pass 2 (invert band)  500Hz Q0.7"},
        {1, 2, false, false, "Low Pass (12dB/oct)  8000Hz"},
        {1, 3, false, false, "Low Shelving (18dB/oct) B  60Hz -2.2dB"},
        {1, 4, true, false, "Low Shelving with Q (12dB/oct)  200Hz 1.0dB Q0.5"},
        {1, 5, false, false, "High Pass with Q (12dB/oct)  45Hz Q0.8"},
    };
    for (const Case& k : cases) {
        char* text = nullptr;
        delegate.formatEQText(k.c, k.s, k.links, k.report, &text);
        ASSERT_NE(text, nullptr) << k.text;
        EXPECT_STREQ(text, k.text);
    }
    // Not null to begin with, so the check shows that the call itself writes null for the free
    // slot.
    char* none = reinterpret_cast<char*>(1);
    delegate.formatEQText(3, 0, true, true, &none);
    EXPECT_EQ(none, nullptr);

    struct LinkCase { int c, s; const char* text; };
    // Unlike formatEQText, this one names the loudspeaker even without a link: slot 0 of FR gives
    // FR alone.
    const LinkCase links[] = {
        {5, 1, "Bell FL FC SUB"}, {1, 0, "Low Shelving (12dB/oct) FR"}, {1, 4, "Low Shelving with Q (12dB/oct) FR"}};
    for (const LinkCase& k : links) {
        char* text = nullptr;
        delegate.getEQLinkText(k.c, k.s, &text);
        ASSERT_NE(text, nullptr) << k.text;
        EXPECT_STREQ(text, k.text);
    }
    none = reinterpret_cast<char*>(1);
    delegate.getEQLinkText(3, 0, &none);
    EXPECT_EQ(none, nullptr);

    struct TipCase { int s; const char* text; };
    const TipCase tips[] = {{0, "Low Shelving (12dB/oct) 120Hz 4.0dB"}, {1, "All Pass 2 (invert band) 500Hz Q0.7"},
                            {2, "Low Pass (12dB/oct) 8000Hz"}, {3, "Low Shelving (18dB/oct) B 60Hz -2.2dB"},
                            {4, "Low Shelving with Q (12dB/oct) 200Hz"}};
    // The tooltip takes a plot kind and a slot; the loudspeaker is the selected one.
    currentProject.display.spk_select = 1;
    for (const TipCase& k : tips) {
        char* text = nullptr;
        delegate.getEQTooltip(1, k.s, &text);
        ASSERT_NE(text, nullptr) << k.text;
        EXPECT_STREQ(text, k.text);
    }
    currentProject.display.spk_select = 0;
    char* tip = nullptr;
    delegate.getEQTooltip(0, 0, &tip);
    ASSERT_NE(tip, nullptr);
    EXPECT_STREQ(tip, "Bell 1000Hz -3.5dB Q1.4");
    // No slot, then a free one in FL: null both times, although slot 1 of FR is in use.
    for (int s : {-1, 1}) {
        tip = reinterpret_cast<char*>(1);
        delegate.getEQTooltip(0, s, &tip);
        EXPECT_EQ(tip, nullptr) << s;
    }
    currentProject.detail.eq_plot = 0;
    tip = reinterpret_cast<char*>(1);
    delegate.getEQTooltip(1, 0, &tip);
    EXPECT_EQ(tip, nullptr);
}

TEST_F(EqEditing, ReportSectionsMeetScipyAtTheSlotFrequency)
{
    struct Case { EqSlot slot; double levelDb; const char* truth; };
    // -3.0103 is ten times the logarithm of one half: half the power passes at the corner.
    const Case cases[] = {
        {{kEqBell, 1000.0f, 6.0f, 2.0f}, 6.0, "a bell reaches its gain at its frequency"},
        {{kEqBell, 80.0f, -9.5f, 0.7f}, -9.5, "a bell reaches its gain at its frequency"},
        {{kAllPass, 2500.0f, 0.0f, 1.0f}, 0.0, "an all pass passes every frequency"},
        {{18, 3000.0f, 0.0f, 1.0f}, -3.0103, "a first-order low pass is 3 dB down at its corner"},
        {{26, 150.0f, 0.0f, 1.0f}, -3.0103, "a first-order high pass is 3 dB down at its corner"},
    };
    std::string args;
    for (const Case& k : cases) {
        put(1, 2, k.slot);
        char* text = nullptr;
        delegate.formatEQCoefficients(1, 2, &text);
        ASSERT_NE(text, nullptr);
        // Kept as a copy; the checks fix the layout the oracle's arguments rely on: two lines,
        // four spaces in front of each, and a leading coefficient of 1.
        const std::string lines(text);
        ASSERT_EQ(lines.substr(0, 14), "    1.000000, ") << lines;
        ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
        ASSERT_EQ(lines.find("\n    "), lines.find('\n')) << lines;
        // Each case adds 48000, its frequency and its coefficients; once the line breaks are
        // spaces, the oracle works through them all in one run.
        args += " 48000 " + std::to_string(k.slot.freq) + " " + lines;
    }
    std::replace(args.begin(), args.end(), '\n', ' ');
    const std::vector<double> levels =
        oracleNumbers(runPythonOracle("tests/roomwright/controller/eq_section_oracle.py", args));
    // Checked before the loop, which indexes cases by the number of levels.
    ASSERT_EQ(levels.size(), std::size(cases));
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], cases[i].levelDb, 0.01) << cases[i].truth;
}

// ---- Channel link menu ----

namespace
{
// A menu item as the tests compare it: id, enabled, ticked.
struct LinkItem
{
    // 200 plus the loudspeaker offers to link it, 300 plus it to unlink it, and 500 plus it marks
    // an entry that cannot be chosen. 400, 410, 420 and 430 are the four group commands. Cancel is
    // 500 as well, so loudspeaker 0's dead entry shares its id and only the enabled and ticked
    // states tell them apart.
    int id;
    bool enabled, ticked;
    bool operator==(const LinkItem& o) const { return id == o.id && enabled == o.enabled && ticked == o.ticked; }
};

// Lets gtest print an item as {204 on} instead of raw bytes when two lists differ.
std::ostream& operator<<(std::ostream& os, const LinkItem& i)
{
    return os << "{" << i.id << (i.enabled ? " on" : " off") << (i.ticked ? " ticked}" : "}");
}

std::vector<LinkItem> linkItems(const std::vector<ScriptedDialogs::MenuItem>& items)
{
    std::vector<LinkItem> out;
    for (const auto& item : items)
        if (!item.separator)
            out.push_back({item.id, item.enabled, item.ticked});
    return out;
}

class ChannelLinkMenu : public EqEditing
{
protected:
    void SetUp() override
    {
        EqEditing::SetUp();
        for (DisplayState* d : {&delegate.project.display, &currentProject.display}) {
            // Preset 1, kept in row 0, with each row emptied so that a test starts without groups.
            d->spk_auto_link_on = 1;
            for (auto& preset : d->spk_auto_link)
                for (int32_t& g : preset)
                    g = 0;
        }
    }

    // Link preset 1's groups, in both copies.
    void setGroups(const std::vector<int>& groups)
    {
        for (DisplayState* d : {&delegate.project.display, &currentProject.display})
            for (size_t c = 0; c < groups.size(); ++c)
                d->spk_auto_link[0][c] = groups[c];
    }
    std::vector<int> groups(const DisplayState& d) const
    {
        return std::vector<int>(d.spk_auto_link[0], d.spk_auto_link[0] + kSpeakers);
    }

    ScriptedDialogs dialogs;
};
} // namespace

TEST_F(ChannelLinkMenu, AllUnlinkedOffersLinkingOnlyAndLinkAllMakesOneGroup)
{
    const std::vector<LinkItem> expected = {
        {500, false, true}, {201, true, false}, {202, true, false}, {203, true, false}, {204, true, false},
        {205, true, false}, {400, false, false}, {410, false, false}, {420, true, false}, {430, true, false},
        {500, true, false}};
    EXPECT_EQ(linkItems(ScriptedDialogs::itemsOf(delegate.buildChannelLinkMenu(0))), expected);

    // The answer is queued before the menu opens; 430 is Link All Channels, which puts everyone
    // into group 1.
    dialogs.expectMenu(430);
    listener.changes.clear();
    delegate.showChannelLinkMenu(0);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const auto items = dialogs.last().items;
    EXPECT_EQ(linkItems(items), expected);
    const char* const texts[] = {"FL", "FR", "FC", "SL", "SR", "SUB", "", "Unlink Group", "Unlink All",
                                 "Link All Unlinked Channels", "Link All Channels", "", "Cancel"};
    ASSERT_EQ(items.size(), std::size(texts));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].text, juce::String(texts[i])) << i;
        EXPECT_EQ(items[i].separator, texts[i][0] == 0) << i;
    }
    EXPECT_EQ(groups(currentProject.display), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(groups(delegate.project.display), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    // Applied as a display change; the mixer and the device are untouched.
    EXPECT_NE(std::find(listener.changes.begin(), listener.changes.end(), MEZDelegate::ChangeDisplay),
              listener.changes.end());
}

// The loudspeakers' names, read from a project, reach the link menu through
// the one safe conversion: a name filling its slot ends with its slot, and
// bytes that are not UTF-8 show as U+FFFD. Before, the menu read the bytes as
// UTF-8 and ran on into the next name.
TEST_F(ChannelLinkMenu, NamesFromAFileShowAsText)
{
    const std::string full(kNameSize, 'F');
    for (ProjectState* p : {&delegate.project, &currentProject}) {
        // Fills the slot with no terminating zero, so the conversion has to stop at kNameSize
        // itself. The next slot starts with S, which would show up after the F's if it ran on.
        std::memcpy(p->measurement.names_spk[1], full.data(), kNameSize);
        std::snprintf(p->measurement.names_spk[2], kNameSize, "%s", "S\xC0\xAF");
    }
    juce::StringArray texts;
    for (const auto& item : ScriptedDialogs::itemsOf(delegate.buildChannelLinkMenu(0)))
        texts.add(item.text);
    EXPECT_TRUE(texts.contains(juce::String(full)));
    // C0 AF is no valid UTF-8 sequence; each of its two bytes becomes one U+FFFD.
    EXPECT_TRUE(texts.contains(juce::String(juce::CharPointer_UTF8("S\xEF\xBF\xBD\xEF\xBF\xBD"))));
    for (const juce::String& text : texts)
        EXPECT_FALSE(text.startsWith(juce::String(full) + "S")) << text;
}

TEST_F(ChannelLinkMenu, ItemsByGroup)
{
    struct Case { const char* what; std::vector<int> before; int c; std::vector<LinkItem> items; std::vector<int> after; };
    // Members of the own group are ticked and can be taken out (300s), ungrouped loudspeakers can
    // be linked (200s), and those in another group are disabled (500s). 420 needs some unlinked
    // loudspeaker to take in besides the edited one, 400 needs a group of one's own, and 430 is
    // off once everyone shares it.
    const Case cases[] = {
        // FL and FC in 1, SL and SR in 2, SUB alone in 3: dissolved before the menu.
        {"in a group", {1, 0, 1, 2, 2, 3}, 2,
         {{300, true, true}, {201, true, false}, {302, true, true}, {503, false, false}, {504, false, false},
          {205, true, false}, {400, true, false}, {410, true, false}, {420, true, false}, {430, true, false},
          {500, true, false}},
         {1, 0, 1, 2, 2, 0}},
        {"alone while others are grouped", {0, 4, 4, 4, 4, 4}, 0,
         {{500, false, true}, {501, false, false}, {502, false, false}, {503, false, false}, {504, false, false},
          {505, false, false}, {400, false, false}, {410, true, false}, {420, false, false}, {430, true, false},
          {500, true, false}},
         {0, 4, 4, 4, 4, 4}},
        {"everyone in the group", {2, 2, 2, 2, 2, 2}, 5,
         {{300, true, true}, {301, true, true}, {302, true, true}, {303, true, true}, {304, true, true},
          {305, true, true}, {400, true, false}, {410, true, false}, {420, false, false}, {430, false, false},
          {500, true, false}},
         {2, 2, 2, 2, 2, 2}},
    };
    for (const Case& k : cases) {
        setGroups(k.before);
        // Dismissed, so a change in the groups can only come from the clean-up before the menu:
        // the lone 3 of SUB goes to 0.
        dialogs.expectMenu(0);
        delegate.showChannelLinkMenu(k.c);
        EXPECT_EQ(linkItems(dialogs.last().items), k.items) << k.what;
        EXPECT_EQ(groups(currentProject.display), k.after) << k.what;
    }
}

TEST_F(ChannelLinkMenu, Choices)
{
    struct Case { const char* what; std::vector<int> before; int c, chosen; std::vector<int> after; };
    // In the first case 204 picks loudspeaker 4 from the menu of 2; id 1 is in use, so both get 2.
    // Choosing 303 leaves loudspeaker 1 alone in group 3, which is then cleared as well. 206 would
    // be a seventh loudspeaker, and 0 is what a dismissed menu returns.
    const Case cases[] = {
        {"link to an unlinked one starts the lowest free group", {0, 1, 0, 1, 0, 0}, 2, 204, {0, 1, 2, 1, 2, 0}},
        {"link into the own group", {1, 1, 0, 0, 0, 0}, 0, 205, {1, 1, 0, 0, 0, 1}},
        {"unlink one of two dissolves the group", {0, 3, 0, 3, 0, 0}, 1, 303, {0, 0, 0, 0, 0, 0}},
        {"unlink one of three", {2, 2, 2, 0, 0, 0}, 0, 301, {2, 0, 2, 0, 0, 0}},
        {"unlink itself", {2, 2, 2, 0, 0, 0}, 0, 300, {0, 2, 2, 0, 0, 0}},
        {"unlink group", {1, 1, 2, 2, 1, 0}, 4, 400, {0, 0, 2, 2, 0, 0}},
        {"unlink all", {1, 1, 2, 2, 1, 0}, 4, 410, {0, 0, 0, 0, 0, 0}},
        {"link all unlinked into the own group", {1, 1, 0, 2, 2, 0}, 0, 420, {1, 1, 1, 2, 2, 1}},
        {"link all unlinked into a new group", {0, 1, 1, 0, 0, 0}, 3, 420, {2, 1, 1, 2, 2, 2}},
        {"link all", {1, 1, 2, 2, 0, 0}, 5, 430, {1, 1, 1, 1, 1, 1}},
        {"cancel", {1, 1, 0, 0, 0, 0}, 0, 500, {1, 1, 0, 0, 0, 0}},
        {"dismissed", {1, 1, 0, 0, 0, 0}, 0, 0, {1, 1, 0, 0, 0, 0}},
        {"an id out of range", {1, 1, 0, 0, 0, 0}, 0, 206, {1, 1, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        setGroups(k.before);
        dialogs.expectMenu(k.chosen);
        delegate.showChannelLinkMenu(k.c);
        EXPECT_EQ(groups(currentProject.display), k.after) << k.what;
        EXPECT_EQ(groups(delegate.project.display), k.after) << k.what;
    }
}

TEST_F(ChannelLinkMenu, OtherPresetsAreLeftAlone)
{
    for (DisplayState* d : {&delegate.project.display, &currentProject.display}) {
        // Row 2 is now the one in use. The 7s in row 0 belong to preset 1 and must neither change
        // nor affect the id chosen for preset 3.
        d->spk_auto_link_on = 3;
        d->spk_auto_link[0][1] = 7;
        d->spk_auto_link[0][2] = 7;
    }
    dialogs.expectMenu(430);
    delegate.showChannelLinkMenu(4);
    for (int c = 0; c < kSpeakers; ++c)
        EXPECT_EQ(currentProject.display.spk_auto_link[2][c], 1) << c;
    EXPECT_EQ(groups(currentProject.display), (std::vector<int>{0, 7, 7, 0, 0, 0}));
}

TEST_F(ChannelLinkMenu, SelectionModesAndOff)
{
    struct Case { int mode, c; uint64_t before, after; int selectBefore, selectAfter; };
    // Mode 11 flips the loudspeaker's bit in spk_include: 0b000011 with loudspeaker 2 becomes
    // 0b000111. If that takes away the selected one, the selection falls to one still included,
    // here 0. Mode 12 replaces the mask, so 4 gives 0b010000, and selects that loudspeaker.
    const Case cases[] = {
        {11, 2, 0b000011, 0b000111, 0, 0},
        {11, 1, 0b000011, 0b000001, 1, 0}, // the edited loudspeaker left the selection
        {12, 4, 0b000011, 0b010000, 0, 4},
        {11, 0, 0b000001, 0b000001, 0, 0}, // an empty selection keeps the first loudspeaker
        {0, 4, 0b000011, 0b000011, 0, 0},
        {11, 6, 0b000011, 0b000011, 0, 0}, // no such loudspeaker
    };
    for (const Case& k : cases) {
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            p->display.spk_auto_link_on = k.mode;
            p->display.spk_include = k.before;
            p->display.spk_select = k.selectBefore;
            // Set beforehand, as a call that acts must clear it and one that is ignored must leave
            // it.
            p->overview.phantom = 1;
        }
        delegate.showChannelLinkMenu(k.c);
        const bool acts = k.mode != 0 && k.c < kSpeakers;
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            EXPECT_EQ(p->display.spk_include, k.after) << k.mode << " " << k.c;
            EXPECT_EQ(p->display.spk_select, k.selectAfter) << k.mode << " " << k.c;
            EXPECT_EQ(p->overview.phantom, acts ? 0 : 1) << k.mode << " " << k.c;
        }
    }
    // These modes act at once; no menu is opened in any of the cases.
    EXPECT_TRUE(dialogs.requests().empty());
}
