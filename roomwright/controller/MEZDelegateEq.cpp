// Equaliser editing: the queries, hit tests and texts that the plots, the
// mixer panels and the report show, and the edits. Edits decide from the
// applied mixer, write the working one and apply it; link groups and the
// pairs of two-section types are kept whole by every edit.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_api.h"
#include "common/ov_biquad.h"
#include "common/ov_eq_type.h"
#include "device/zeq_number_text.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/controller/MixerEqSections.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Edits clamp frequencies into this range. Hit tests use only the lower end, and eqCurveDb stops
// at four times the upper end, 96000 Hz.
constexpr float kMinEqHz = 20.0f, kMaxEqHz = 24000.0f;
constexpr float kMinEqGainDb = -18.0f, kMaxEqGainDb = 6.0f;
// The calibration library refuses any other Q.
constexpr float kMinEqQ = 0.1f, kMaxEqQ = 100.0f;
// addEQ gives these values to both slots of a two-section type, so the pair starts with one shape.
constexpr float kNewEqGainDb = 0.0f, kNewEqQ = 2.0f;
// Relative to the pointer, so the reach grows with frequency: 100 Hz either way at 1 kHz, but 10
// Hz at 100 Hz. The comparison is strict.
constexpr float kHitDistance = 0.1f;   // of the pointer's frequency
constexpr float kHitLevelDb = 0.3f;
constexpr int kMaxLinkGroup = 99;
// The printed coefficients are designed at this fixed rate, whatever rate the measurement was
// recorded at.
constexpr float kCoefficientRate = 48000.0f;
constexpr int kCoefficientIndent = 4;

// The three plots that have their own switch for showing the equaliser; isEQShownInPlot answers
// true for any other kind.
constexpr int kPlotOverview = 0, kPlotDetail = 1, kPlotDecay = 2;

// Types whose Q getEQQ reports. Slots of other types still store a Q, but getEQQ returns 0 for
// them.
bool hasQ(int type)
{
    return type == 5 || type == 6 || type == 34 || type == 35 || type == 36;
}

// Shelvings: their gain is shown.
bool hasShownGain(int type)
{
    return type == 3 || type == 4 || (type >= 8 && type <= 17);
}

// Guards the lookups in the type name tables. Type 0 marks a free slot and is refused here, so
// free slots produce no text and addEQ cannot add one.
bool knownType(int type)
{
    return type >= 1 && type < MEZ_EQ_TYPE_COUNT;
}

// Frequencies below 20 Hz (and not-a-number) are read at 20 Hz.
float hitFrequency(float hz)
{
    // The result is at least 20, which lets findEQAtPoint divide by it. Nothing is capped at the
    // top here; eqCurveDb does that for itself.
    return std::isnan(hz) ? kMinEqHz : std::max(kMinEqHz, hz);
}

// Clamps into lo..hi; not-a-number becomes lo.
float clampEdit(float v, float lo, float hi)
{
    // fmax returns its other operand when one is not-a-number, so the inner call already yields
    // lo. With the two calls swapped, not-a-number would end up as hi, and std::clamp would let it
    // through.
    return std::fmin(std::fmax(v, lo), hi);
}

// Appends printf output to a buffer of `size` bytes, cutting at its end.
template <class... Args> void appendText(char* buffer, size_t size, const char* format, Args... args)
{
    const size_t used = std::strlen(buffer);
    // Writes only if at least one more character fits before the terminator. A full buffer is left
    // as it is, which also keeps size - used from reaching zero.
    if (used + 1 < size)
        std::snprintf(buffer + used, size - used, format, args...);
}

// The index is used unchecked, so callers pass only loudspeakers below eqLoudspeakers().
const char* speakerName(int c)
{
    return currentProject.measurement.names_spk[c];
}

// Link modes of the channel strips beyond the ten link presets.
constexpr int kLinkModeToggle = 11, kLinkModeSolo = 12;

// Item ids of the channel link menu; 500 + j also marks a loudspeaker that
// cannot be chosen.
constexpr int kLinkItemLink = 200, kLinkItemUnlink = 300, kLinkItemUnlinkGroup = 400, kLinkItemUnlinkAll = 410,
              kLinkItemLinkUnlinked = 420, kLinkItemLinkAll = 430, kLinkItemCancel = 500;

// A group number of a link preset held by one loudspeaker only is no group.
void dissolveSingleMemberGroups(int32_t* groups, int count)
{
    // Works in place: {1, 1, 2} becomes {1, 1, 0}. An entry is cleared only when nobody else holds
    // its number, so clearing it cannot leave another entry alone.
    for (int i = 0; i < count; ++i) {
        if (groups[i] <= 0)
            continue;
        bool shared = false;
        for (int j = 0; j < count && !shared; ++j)
            shared = j != i && groups[j] == groups[i];
        if (!shared)
            groups[i] = 0;
    }
}

// The lowest group number from 1 up that no loudspeaker of the preset uses.
int lowestFreeLinkNumber(const int32_t* groups, int count)
{
    // Ends without an upper bound because count entries can occupy at most count numbers, so the
    // answer is at most count + 1. For {1, 3, 0} it is 2.
    for (int g = 1;; ++g) {
        bool used = false;
        for (int i = 0; i < count && !used; ++i)
            used = groups[i] == g;
        if (!used)
            return g;
    }
}
} // namespace

// ---- Common steps ----

int MEZDelegate::eqLoudspeakers() const
{
    // The count is read from the project and clamped, so loops over loudspeakers stay inside
    // arrays of kMaxSpeakers entries even if the stored value is out of range.
    return std::clamp((int)currentProject.measurement.nchan_spk, 0, kMaxSpeakers);
}

// The precondition for indexing eq and grps with a caller's numbers. Slots at or beyond the
// mixer's neq are refused, even where the array has room for them.
bool MEZDelegate::validEqSlot(int c, int s) const
{
    return c >= 0 && c < eqLoudspeakers() && s >= 0 && s < std::clamp((int)currentMixer.neq, 0, kMixerEqSlots);
}

// Both project copies are written so that the selection stays the same in the working and the
// applied display. An s of -1 means that nothing is selected, which deleteEQ uses. Listeners are
// not told here; the calling edit does that.
void MEZDelegate::selectEqSlot(int c, int s)
{
    for (DisplayState* display : {&project.display, &currentProject.display}) {
        display->spk_select = c;
        display->eq_select = s;
        display->bypass_selected_eq = 0;
    }
}

// Only raises flags and computes nothing itself. selectEQ raises just three of them, because a new
// selection leaves the filters as they are.
void MEZDelegate::markEqViewsForRecompute()
{
    recomputeOverview = true;
    recomputeWaterfall = true;
    recomputeDetail = true;
    recomputeTimeDomain = true;
    recomputeClarity = true;
}

// The common end of most edits, which have written project.mixer by now. With final false, as for
// intermediate values, the mixer is still applied, but this method neither marks the views nor
// calls the listeners, so an edit series has to finish with final true.
void MEZDelegate::commitEqEdit(bool final)
{
    setMixerState(project.mixer, false);
    if (final) {
        markEqViewsForRecompute();
        callListeners(ChangeEQ);
    }
}

// Looks through all loudspeakers, because a group number is shared across them: with groups 1 and
// 3 in use the result is 2. Numbers outside 1 to 99 are skipped, since they would index past the
// table.
int MEZDelegate::lowestFreeEqGroup() const
{
    const int slots = std::clamp((int)currentMixer.neq, 0, kMixerEqSlots);
    bool used[kMaxLinkGroup + 1] {};
    for (int i = 0; i < eqLoudspeakers(); ++i)
        for (int j = 0; j < slots; ++j)
            if (currentMixer.grps[i][j] >= 1 && currentMixer.grps[i][j] <= kMaxLinkGroup)
                used[currentMixer.grps[i][j]] = true;
    for (int id = 1; id <= kMaxLinkGroup; ++id)
        if (!used[id])
            return id;
    return kMaxLinkGroup + 1;
}

// The level of the whole equaliser curve of one loudspeaker, not of a single section. The library
// delivers power, hence the factor 10: a power of 2 reads as about 3 dB. A library error ends the
// program through fatalExit.
float MEZDelegate::eqCurveDb(int c, float freqHz) const
{
    // One frequency goes to the library as whole hertz.
    const int hz = (int)std::min(hitFrequency(freqHz), kMaxEqHz * 4.0f);
    float power = 0.0f;
    const int err = mez_freqplotspkeq(&mezState, c, hz, currentMixer.apply_bm, &power);
    if (err != 0) {
        std::fprintf(stderr, "%s: Error in mez_freqplotspkeq (err = %d)!\n", "", err);
        fatalExit(err);
    }
    return 10.0f * std::log10(power);
}

// ---- Queries ----

int MEZDelegate::getSecondSectionType(int type)
{
    return eqSecondSectionType(type);
}

int MEZDelegate::getFirstSectionType(int type)
{
    return eqFirstSectionType(type);
}

// Searches the applied mixer. The edits here take a negative result to mean that the slot has no
// second section.
int MEZDelegate::findSecondSection(int c, int s) const
{
    return findEqSecondSection(currentMixer, c, s);
}

int MEZDelegate::findFirstSection(int c, int s) const
{
    return findEqFirstSection(currentMixer, c, s);
}

// Free means type 0; whatever frequency, gain or Q remains in the slot does not matter. A channel
// outside the mixer has no free slots.
int MEZDelegate::countFreeEQSlots(int c) const
{
    if (c < 0 || c >= kMixerChannels)
        return 0;
    int count = 0;
    for (int j = 0; j < std::clamp((int)currentMixer.neq, 0, kMixerEqSlots); ++j)
        count += currentMixer.eq[c][j].type == 0 ? 1 : 0;
    return count;
}

// Returns the lowest free slot and gives the next one through second, each -1 if there is none.
// Types {5, 0, 3, 0} give 1 and 3. Two-section types need both; callers interested in one slot may
// pass null.
int MEZDelegate::findFreeEQSlots(int c, int* second) const
{
    int first = -1, next = -1;
    if (c >= 0 && c < kMixerChannels)
        for (int j = 0; j < std::clamp((int)currentMixer.neq, 0, kMixerEqSlots) && next < 0; ++j) {
            if (currentMixer.eq[c][j].type != 0)
                continue;
            if (first < 0)
                first = j;
            else
                next = j;
        }
    if (second != nullptr)
        *second = next;
    return first;
}

// True means that the slot has no handle of its own. An invalid slot counts as such too, so a
// caller can skip it without a separate check.
bool MEZDelegate::isFreeOrSecondSection(int c, int s) const
{
    if (!validEqSlot(c, s))
        return true;
    const int type = currentMixer.eq[c][s].type;
    return type == 0 || eqFirstSectionType(type) != 0;
}

// Asks whether a duplicate would fit on the same loudspeaker. A two-section type needs two free
// slots, because its partner is duplicated with it.
bool MEZDelegate::canCopyEQ(int c, int s) const
{
    if (!validEqSlot(c, s))
        return false;
    const int need = eqSecondSectionType(currentMixer.eq[c][s].type) != 0 ? 2 : 1;
    return countFreeEQSlots(c) >= need;
}

// Three answers: -1 for the section's own loudspeaker, 1 if some slot of the other one carries the
// same group number, otherwise 0. Group 0 means unlinked and is sorted out first, or all unlinked
// slots would seem linked to each other.
int MEZDelegate::isEQLinkedToChannel(int c, int s, int other) const
{
    if (!validEqSlot(c, s))
        return 0;
    if (other == c)
        return -1;
    const int group = currentMixer.grps[c][s];
    if (group == 0 || other < 0 || other >= eqLoudspeakers())
        return 0;
    for (int j = 0; j < std::clamp((int)currentMixer.neq, 0, kMixerEqSlots); ++j)
        if (currentMixer.grps[other][j] == group)
            return 1;
    return 0;
}

// Without a group the answer is true only when there is a single loudspeaker, since then nobody is
// left to link to. With a group, each other loudspeaker must hold a member.
bool MEZDelegate::isEQLinkedToAllChannels(int c, int s) const
{
    if (!validEqSlot(c, s) || currentMixer.grps[c][s] == 0)
        return eqLoudspeakers() == 1;
    for (int i = 0; i < eqLoudspeakers(); ++i)
        if (i != c && isEQLinkedToChannel(c, s, i) != 1)
            return false;
    return true;
}

// Looks for real partners instead of testing the group number for 0, so a number that no other
// loudspeaker shares still counts as unlinked. An invalid slot is unlinked as well.
bool MEZDelegate::isEQUnlinked(int c, int s) const
{
    for (int i = 0; i < eqLoudspeakers(); ++i)
        if (i != c && isEQLinkedToChannel(c, s, i) == 1)
            return false;
    return true;
}

float MEZDelegate::getEQQ(int c, int s) const
{
    if (!validEqSlot(c, s) || !hasQ(currentMixer.eq[c][s].type))
        return 0.0f;
    return currentMixer.eq[c][s].qfct;
}

// Reads the applied project. The hit tests and the tooltip ask this first, so a plot with its
// curve hidden does not react to the pointer.
bool MEZDelegate::isEQShownInPlot(int kind) const
{
    switch (kind) {
    case kPlotOverview: return currentProject.overview.eq_show != 0;
    case kPlotDetail: return currentProject.detail.eq_plot != 0;
    case kPlotDecay: return currentProject.waterfall.eq != 0;
    default: return true;
    }
}

// ---- Hit tests ----

int MEZDelegate::findEQAtPoint(int kind, float freqKHz, float levelDb, float* outFreqKHz, float* outLevel)
{
    // Returns the slot number plus one, so that 0 can mean no hit. The nearest section is picked
    // by frequency alone and then has to pass two tests, one for frequency and one for level. The
    // outputs are written only on a hit.
    if (!isEQShownInPlot(kind))
        return 0;
    const int c = currentProject.display.spk_select;
    if (c < 0 || c >= eqLoudspeakers())
        return 0;
    const float f = hitFrequency(1000.0f * freqKHz);
    // Second sections move with their first: the handle is the first's.
    int nearest = -1;
    float distance = 0.0f;
    for (int j = 0; j < std::clamp((int)currentMixer.neq, 0, kMixerEqSlots); ++j) {
        if (isFreeOrSecondSection(c, j))
            continue;
        const float d = std::fabs(currentMixer.eq[c][j].freq - f);
        // The strict comparison lets the lower slot win when two sections lie equally far from the
        // pointer.
        if (nearest < 0 || d < distance) {
            nearest = j;
            distance = d;
        }
    }
    // With the pointer at 1000 Hz, a section at 1080 Hz gives 0.08 and is hit, while one at 1200
    // Hz gives 0.2 and is not. The negated form also rejects not-a-number.
    if (nearest < 0 || !(distance / f < kHitDistance))
        return 0;
    // The level is compared with the total curve at the pointer's frequency, because that is where
    // the drawn line runs; the section's own gain may differ from it.
    const float curve = eqCurveDb(c, f);
    if (!(std::fabs(curve - levelDb) < kHitLevelDb))
        return 0;
    // The handle is reported at the section's exact frequency, whereas the level below is the one
    // computed at the pointer.
    if (outFreqKHz != nullptr)
        *outFreqKHz = currentMixer.eq[c][nearest].freq / 1000.0f;
    if (outLevel != nullptr)
        *outLevel = curve;
    return nearest + 1;
}

// Tests only the distance to the curve, with no section needed nearby. Unlike findEQAtPoint it
// also answers false while the mixer is locked.
bool MEZDelegate::isOnEQCurve(int kind, float freqKHz, float levelDb)
{
    const int c = currentProject.display.spk_select;
    if (!isEQShownInPlot(kind) || mixerLocked || c < 0 || c >= eqLoudspeakers())
        return false;
    return std::fabs(eqCurveDb(c, 1000.0f * freqKHz) - levelDb) < kHitLevelDb;
}

// Finds the gain that brings the total curve to levelDb at the section's frequency, taking the
// other sections' share as fixed. With the curve at -2 dB and an own gain of -6 dB, the others add
// 4 dB, so a target of 1 dB needs -3 dB. The result is rounded to tenths but not limited;
// setEQFreqGain does the clamping.
float MEZDelegate::getEQGainForLevel(int c, float levelDb, int s)
{
    if (mixerLocked || !validEqSlot(c, s))
        return 0.0f;
    const EqSlot& slot = currentMixer.eq[c][s];
    const float gain = levelDb + slot.gain - eqCurveDb(c, slot.freq);
    return std::round(gain * 10.0f) / 10.0f;
}

// On success out points into the member buffer eqTooltip, so the text holds only until the next
// call and is not the caller's to free. It stays null when there is nothing to show.
void MEZDelegate::getEQTooltip(int kind, int s, char** out)
{
    *out = nullptr;
    const int c = currentProject.display.spk_select;
    if (!isEQShownInPlot(kind) || !validEqSlot(c, s))
        return;
    const EqSlot& slot = currentMixer.eq[c][s];
    if (!knownType(slot.type))
        return;
    // The plot's hover box: the type, where it sits, then its shape.
    std::snprintf(eqTooltip, sizeof eqTooltip, "%s %.0fHz", mez_eq_type_names[slot.type], (double)slot.freq);
    if (hasShownGain(slot.type))
        appendText(eqTooltip, sizeof eqTooltip, " %.1fdB", slot.gain);
    else if (slot.type == 5)
        appendText(eqTooltip, sizeof eqTooltip, " %.1fdB Q%.1f", slot.gain, slot.qfct);
    else if (slot.type == 6)
        appendText(eqTooltip, sizeof eqTooltip, " Q%.1f", slot.qfct);
    *out = eqTooltip;
}

// ---- Texts ----

void MEZDelegate::formatEQText(int c, int s, bool withLinks, bool reportNames, char** out)
{
    *out = nullptr;
    if (!validEqSlot(c, s))
        return;
    const EqSlot& slot = currentMixer.eq[c][s];
    if (!knownType(slot.type))
        return;
    // The report takes its names from the padded table; both tables are indexed by type, which the
    // check above has bounded.
    const char* name = (reportNames ? mez_eq_type_names_padded : mez_eq_type_names)[slot.type];
    const double f = slot.freq, g = zeq_unsigned_zero("%.1f", slot.gain), q = slot.qfct;
    if (hasShownGain(slot.type))
        std::snprintf(eqText, sizeof eqText, "%s  %.0fHz %.1fdB", name, f, g);
    else if (slot.type == 5 || slot.type == 35 || slot.type == 36)
        std::snprintf(eqText, sizeof eqText, "%s  %.0fHz %.1fdB Q%.1f", name, f, g, q);
    else if (slot.type == 6 || slot.type == 34)
        std::snprintf(eqText, sizeof eqText, "%s  %.0fHz Q%.1f", name, f, q);
    else
        std::snprintf(eqText, sizeof eqText, "%s  %.0fHz", name, f);

    // Names follow only if the link set has two members or more, so a group number held by one
    // slot adds no dangling dash.
    if (withLinks && currentMixer.grps[c][s] != 0) {
        const std::vector<EqSlotRef> members = eqLinkSet(currentMixer, c, s, eqLoudspeakers());
        if (members.size() >= 2) {
            appendText(eqText, sizeof eqText, " -");
            for (const EqSlotRef& m : members)
                appendText(eqText, sizeof eqText, " %s", speakerName(m.c));
        }
    }
    *out = eqText;
}

// Lists the type and the loudspeakers of the link set. Unlike formatEQText it does not ask for a
// group number or a minimum of two members.
void MEZDelegate::getEQLinkText(int c, int s, char** out)
{
    *out = nullptr;
    if (!validEqSlot(c, s) || !knownType(currentMixer.eq[c][s].type))
        return;
    std::snprintf(eqLinkText, sizeof eqLinkText, "%s", mez_eq_type_names[currentMixer.eq[c][s].type]);
    for (const EqSlotRef& m : eqLinkSet(currentMixer, c, s, eqLoudspeakers()))
        appendText(eqLinkText, sizeof eqLinkText, " %s", speakerName(m.c));
    *out = eqLinkText;
}

void MEZDelegate::formatEQCoefficients(int c, int s, char** out)
{
    *out = nullptr;
    if (!validEqSlot(c, s))
        return;
    const EqSlot& slot = currentMixer.eq[c][s];
    ov_biquad section;
    // Designs the section afresh from the slot's values, for display only; neither mixer is
    // touched.
    ov_eq_design(&section, slot.freq, slot.gain, slot.qfct, kCoefficientRate, ov_eq_type_from_mez(slot.type));
    auto shown = [](float k) { return zeq_unsigned_zero("%f", k); };
    // The first line holds the denominator with its leading 1, the second the numerator. The empty
    // string printed with a field width produces the indent of four spaces.
    std::snprintf(eqCoefficients, sizeof eqCoefficients, "%*s%f, %f, %f\n%*s%f, %f, %f\n", kCoefficientIndent, "",
                  1.0, shown(section.a1), shown(section.a2), kCoefficientIndent, "", shown(section.b0),
                  shown(section.b1), shown(section.b2));
    *out = eqCoefficients;
}

// ---- Edits ----

void MEZDelegate::selectEQ(int s)
{
    // A negative slot is ignored, so this call cannot clear the selection. The selected
    // loudspeaker stays the same, and no mixer is applied because none has changed.
    if (s < 0)
        return;
    for (DisplayState* display : {&project.display, &currentProject.display}) {
        display->eq_select = s;
        display->bypass_selected_eq = 0;
    }
    recomputeOverview = true;
    recomputeWaterfall = true;
    recomputeDetail = true;
    callListeners(ChangeEQ);
}

void MEZDelegate::addEQ(int c, int type, float freqKHz)
{
    const float f = hitFrequency(1000.0f * freqKHz);
    if (c < 0 || c >= eqLoudspeakers() || !knownType(type))
        return;
    int second = -1;
    const int first = findFreeEQSlots(c, &second);
    const int secondType = eqSecondSectionType(type);
    // Checked before anything is written: a two-section type with only one free slot is refused
    // whole, so no half pair can arise.
    if (first < 0 || (secondType != 0 && second < 0))
        return;

    MixerState& m = project.mixer;
    m.eq[c][first] = {type, f, kNewEqGainDb, kNewEqQ};
    m.grps[c][first] = 0;
    if (secondType != 0) {
        m.eq[c][second] = {secondType, f, kNewEqGainDb, kNewEqQ};
        m.grps[c][second] = 0;
    }
    selectEqSlot(c, first);

    const DisplayState& display = currentProject.display;
    const int preset = display.spk_auto_link_on;
    // Presets are numbered from 1 and stored from 0. Group 0 means that this loudspeaker is not
    // linked in the active preset, and the new section then stays on its own.
    if (preset >= 1 && preset <= kLinkPresets && display.spk_auto_link[preset - 1][c] > 0) {
        const int group = display.spk_auto_link[preset - 1][c];
        // linkEQToChannel copies from the applied mixer, where the slot is still free at this
        // point. Without this assignment it would spread an empty slot.
        currentMixer = project.mixer;
        // A loudspeaker without enough free slots is passed over by linkEQToChannel, and the
        // others still receive the section.
        for (int i = 0; i < eqLoudspeakers(); ++i)
            if (i != c && display.spk_auto_link[preset - 1][i] == group)
                linkEQToChannel(c, first, i);
    }
    commitEqEdit(true);
}

void MEZDelegate::deleteEQ(int c, int s)
{
    if (!validEqSlot(c, s))
        return;
    MixerState& m = project.mixer;
    // Deletes the section on each loudspeaker of its link set. Clearing type and group is enough,
    // because type 0 alone marks a slot as free. The partner is looked up in the applied mixer,
    // where the pair is still intact.
    for (const EqSlotRef& member : eqLinkSet(currentMixer, c, s, eqLoudspeakers())) {
        const int second = findEqSecondSection(currentMixer, member.c, member.s);
        if (second >= 0) {
            m.eq[member.c][second].type = 0;
            m.grps[member.c][second] = 0;
        }
        m.eq[member.c][member.s].type = 0;
        m.grps[member.c][member.s] = 0;
    }
    selectEqSlot(c, -1);
    commitEqEdit(true);
}

void MEZDelegate::changeEQType(int c, int newType, int s)
{
    if (mixerLocked || !validEqSlot(c, s) || newType < 0 || newType >= MEZ_EQ_TYPE_COUNT)
        return;
    // A copy, since its frequency, gain and Q are later given to new second sections on all
    // members, and so do not depend on what each member held.
    const EqSlot own = currentMixer.eq[c][s];
    const int oldSecond = eqSecondSectionType(own.type);
    const int newSecond = eqSecondSectionType(newType);
    const std::vector<EqSlotRef> members = eqLinkSet(currentMixer, c, s, eqLoudspeakers());

    // Built aside: a loudspeaker without room for a new second section
    // leaves every loudspeaker as it was.
    MixerState m = project.mixer;
    // The old type had a second section. It takes the new second type, and if the new type has
    // none, newSecond is 0 and this same assignment frees the slot.
    if (oldSecond != 0)
        for (const EqSlotRef& member : members) {
            const int second = findEqSecondSection(currentMixer, member.c, member.s);
            if (second >= 0)
                m.eq[member.c][second].type = newSecond;
        }
    for (const EqSlotRef& member : members)
        m.eq[member.c][member.s].type = newType;
    // From one section to two, a partner has to be found. The search runs in m, not in the applied
    // mixer, so slots already filled in this loop are not handed out twice.
    if (oldSecond == 0 && newSecond != 0)
        for (const EqSlotRef& member : members) {
            int free = -1;
            for (int j = 0; j < std::clamp((int)m.neq, 0, kMixerEqSlots) && free < 0; ++j)
                if (m.eq[member.c][j].type == 0)
                    free = j;
            if (free < 0)
                return;
            m.eq[member.c][free] = {newSecond, own.freq, own.gain, own.qfct};
            // Second sections carry group 0. They are reached through their first section, and a
            // number of their own would make them members of the link group.
            m.grps[member.c][free] = 0;
        }

    // Reached only when all members have been served, so the change arrives on the whole group at
    // once.
    project.mixer = m;
    selectEqSlot(c, s);
    commitEqEdit(true);
}

void MEZDelegate::setEQFreqGain(int c, float freqHz, float gainDb, int s, bool final)
{
    if (mixerLocked || !validEqSlot(c, s))
        return;
    // Members receive the same absolute values, not a shift from their own. A request for 30000 Hz
    // and 10 dB is stored as 24000 Hz and 6 dB.
    const float f = clampEdit(freqHz, kMinEqHz, kMaxEqHz);
    const float g = clampEdit(gainDb, kMinEqGainDb, kMaxEqGainDb);
    MixerState& m = project.mixer;
    for (const EqSlotRef& member : eqLinkSet(currentMixer, c, s, eqLoudspeakers())) {
        const int second = findEqSecondSection(currentMixer, member.c, member.s);
        // The second section moves along with the first; a negative index means that there is none
        // and is skipped.
        for (int slot : {member.s, second})
            if (slot >= 0) {
                m.eq[member.c][slot].freq = f;
                m.eq[member.c][slot].gain = g;
            }
    }
    selectEqSlot(c, s);
    commitEqEdit(final);
}

void MEZDelegate::setEQQ(int c, float q, int s, bool final)
{
    if (mixerLocked || !validEqSlot(c, s))
        return;
    // A Q the library refuses would end the program when the mixer is applied.
    const float clamped = clampEdit(q, kMinEqQ, kMaxEqQ);
    for (const EqSlotRef& member : eqLinkSet(currentMixer, c, s, eqLoudspeakers()))
        project.mixer.eq[member.c][member.s].qfct = clamped;
    selectEqSlot(c, s);
    commitEqEdit(final);
}

void MEZDelegate::copyEQ(int c, int s)
{
    if (!validEqSlot(c, s))
        return;
    // Only the first section is kept, with the number of slots a paste needs. pasteEQ derives the
    // second section from it, and the group number is left behind. A count of 0 stands for an
    // empty clipboard.
    eqClipboard.slot = currentMixer.eq[c][s];
    eqClipboard.count = eqSecondSectionType(eqClipboard.slot.type) != 0 ? 2 : 1;
}

void MEZDelegate::pasteEQ(int c)
{
    // The room is checked against the clipboard's count first, so the indices found below are
    // valid for as many slots as the paste writes.
    if (c < 0 || c >= eqLoudspeakers() || eqClipboard.count == 0 || countFreeEQSlots(c) < eqClipboard.count)
        return;
    int second = -1;
    const int first = findFreeEQSlots(c, &second);
    MixerState& m = project.mixer;
    m.eq[c][first] = eqClipboard.slot;
    m.grps[c][first] = 0;
    if (eqClipboard.count == 2) {
        // The partner has the same frequency, gain and Q as the first section and differs only in
        // its type.
        m.eq[c][second] = eqClipboard.slot;
        m.eq[c][second].type = eqSecondSectionType(eqClipboard.slot.type);
        m.grps[c][second] = 0;
    }
    selectEqSlot(c, first);
    setMixerState(project.mixer, false);
    markEqViewsForRecompute();
    callListeners(ChangeEQ);
}

void MEZDelegate::linkEQToChannel(int c, int s, int target)
{
    if (!validEqSlot(c, s) || target < 0 || target >= eqLoudspeakers())
        return;
    const EqSlot own = currentMixer.eq[c][s];
    const int secondType = eqSecondSectionType(own.type);
    // Without room for the whole section nothing changes, not even the source's group number.
    if (countFreeEQSlots(target) < (secondType != 0 ? 2 : 1))
        return;
    int second = -1;
    const int first = findFreeEQSlots(target, &second);
    if (first < 0)
        return;
    // An existing group is extended under its number, so its earlier members stay linked. Only an
    // unlinked section takes a new number.
    const int id = currentMixer.grps[c][s] != 0 ? currentMixer.grps[c][s] : lowestFreeEqGroup();

    MixerState& m = project.mixer;
    m.grps[c][s] = id;
    m.grps[target][first] = id;
    m.eq[target][first] = own;
    if (secondType != 0) {
        m.eq[target][second] = {secondType, own.freq, own.gain, own.qfct};
        m.grps[target][second] = 0;
    }
    commitEqEdit(true);
}

void MEZDelegate::unlinkEQ(int c, int s)
{
    if (!validEqSlot(c, s))
        return;
    const int slots = std::clamp((int)currentMixer.neq, 0, kMixerEqSlots);
    // Only group numbers change, not filter values, so both copies are written directly and the
    // mixer is not applied again. Writing both keeps a later edit from bringing the old link back.
    for (MixerState* m : {&project.mixer, &currentMixer})
        m->grps[c][s] = 0;
    // A group left with a single slot is no group.
    int members[kMaxLinkGroup + 1] {};
    // Remembers the last slot seen for each number. Where the count is 1, that is the only one. If
    // group 4 held slots on loudspeakers 0 and 1 and the first is unlinked, the second is found
    // here and cleared below.
    EqSlotRef last[kMaxLinkGroup + 1] {};
    for (int i = 0; i < eqLoudspeakers(); ++i)
        for (int j = 0; j < slots; ++j) {
            const int id = currentMixer.grps[i][j];
            if (id >= 1 && id <= kMaxLinkGroup) {
                ++members[id];
                last[id] = {i, j};
            }
        }
    for (int id = 1; id <= kMaxLinkGroup; ++id)
        if (members[id] == 1)
            for (MixerState* m : {&project.mixer, &currentMixer})
                m->grps[last[id].c][last[id].s] = 0;
    markEqViewsForRecompute();
    callListeners(ChangeEQ);
}

void MEZDelegate::unlinkEQGroup(int c, int s)
{
    if (!validEqSlot(c, s))
        return;
    const int group = currentMixer.grps[c][s];
    // The member list is collected once, before the loop clears the numbers that define it.
    if (group > 0)
        for (const EqSlotRef& member : eqLinkSet(currentMixer, c, s, eqLoudspeakers()))
            for (MixerState* m : {&project.mixer, &currentMixer})
                m->grps[member.c][member.s] = 0;
    currentMixer = project.mixer;
    markEqViewsForRecompute();
    callListeners(ChangeEQ);
}

int MEZDelegate::removeOrphanSections()
{
    return removeEqOrphanSections(currentMixer, currentProject.measurement.nchan_spk);
}

// ---- Channel link menu ----

juce::PopupMenu MEZDelegate::buildChannelLinkMenu(int c) const
{
    juce::PopupMenu menu;
    const DisplayState& display = currentProject.display;
    const int preset = display.spk_auto_link_on;
    const int count = eqLoudspeakers();
    // Without an active link preset there is nothing to edit, and the caller gets an empty menu.
    if (preset < 1 || preset > kLinkPresets || c < 0 || c >= count)
        return menu;
    const int32_t* groups = display.spk_auto_link[preset - 1];
    const int g = groups[c];
    int linked = 0, grouped = 0;
    // Counts the other loudspeakers only: linked are those in c's group, grouped those in any
    // group. For groups {1, 1, 2, 0} and c = 0 these are 1 and 2.
    for (int j = 0; j < count; ++j) {
        if (j == c)
            continue;
        linked += g != 0 && groups[j] == g ? 1 : 0;
        grouped += groups[j] > 0 ? 1 : 0;
    }

    for (int j = 0; j < count; ++j) {
        const juce::String name = externalText(speakerName(j), kNameSize);
        // The loudspeaker's own entry is ticked and, if it has partners, takes it out of the
        // group. Free ones can be linked and partners unlinked, while members of another group are
        // shown disabled. In the example above the ids are 300, 301, 502 and 203.
        if (j == c)
            menu.addItem(linked > 0 ? kLinkItemUnlink + j : kLinkItemCancel + j, name, linked > 0, true);
        else if (groups[j] == 0)
            menu.addItem(kLinkItemLink + j, name, true, false);
        else if (groups[j] == g)
            menu.addItem(kLinkItemUnlink + j, name, true, true);
        else
            menu.addItem(kLinkItemCancel + j, name, false, false);
    }
    menu.addSeparator();
    menu.addItem(kLinkItemUnlinkGroup, "Unlink Group", linked > 0);
    menu.addItem(kLinkItemUnlinkAll, "Unlink All", grouped > 0);
    menu.addItem(kLinkItemLinkUnlinked, "Link All Unlinked Channels", grouped < count - 1);
    menu.addItem(kLinkItemLinkAll, "Link All Channels", linked < count - 1);
    menu.addSeparator();
    menu.addItem(kLinkItemCancel, "Cancel");
    return menu;
}

void MEZDelegate::showChannelLinkMenu(int c)
{
    const int mode = currentProject.display.spk_auto_link_on;
    const int count = eqLoudspeakers();
    if (c < 0 || c >= count)
        return;

    // In these two modes the click changes which loudspeakers are shown, and no menu opens.
    if (mode == kLinkModeToggle || mode == kLinkModeSolo) {
        // Changed in the copy that is applied, so the selection repair sees it.
        project.display = currentProject.display;
        const uint64_t bit = uint64_t(1) << c;
        // Toggle flips one bit, solo keeps only that bit. With loudspeakers 0 and 2 included, a
        // click on 1 gives 0, 1 and 2 in the first mode and 1 alone in the second.
        project.display.spk_include = mode == kLinkModeToggle ? project.display.spk_include ^ bit : bit;
        project.overview.phantom = 0;
        currentProject.overview.phantom = 0;
        setOverviewView(project.overview);
        setDisplayState(project.display);
        return;
    }
    if (mode < 1 || mode > kLinkPresets)
        return;

    // Points into the applied display, which is edited in place and then copied to the working
    // one. Lone numbers are dissolved before the menu opens, so that it does not show a
    // loudspeaker as taken by a group of one.
    int32_t* groups = currentProject.display.spk_auto_link[mode - 1];
    dissolveSingleMemberGroups(groups, count);
    const int chosen = Dialogs::get().showMenu(buildChannelLinkMenu(c), juce::PopupMenu::Options());

    int g = groups[c];
    // Ids are decoded as base plus loudspeaker index. With groups {0, 0, 2, 2} and c = 0, id 201
    // starts group 1 and gives {1, 1, 2, 2}. An id that fits no branch, such as Cancel, changes no
    // group.
    if (chosen >= kLinkItemLink && chosen < kLinkItemLink + count) {
        if (g == 0) {
            g = lowestFreeLinkNumber(groups, count);
            groups[c] = g;
        }
        groups[chosen - kLinkItemLink] = g;
    } else if (chosen >= kLinkItemUnlink && chosen < kLinkItemUnlink + count) {
        groups[chosen - kLinkItemUnlink] = 0;
    } else if (chosen == kLinkItemUnlinkGroup) {
        for (int j = 0; j < count; ++j)
            if (groups[j] == g)
                groups[j] = 0;
    } else if (chosen == kLinkItemUnlinkAll) {
        for (int j = 0; j < count; ++j)
            groups[j] = 0;
    } else if (chosen == kLinkItemLinkUnlinked) {
        // If c has no group it is among the zeros, so the loop below gives it the new number as
        // well. Other groups stay as they are.
        if (g == 0)
            g = lowestFreeLinkNumber(groups, count);
        for (int j = 0; j < count; ++j)
            if (groups[j] == 0)
                groups[j] = g;
    } else if (chosen == kLinkItemLinkAll) {
        for (int j = 0; j < count; ++j)
            groups[j] = 1;
    }

    // Taking one loudspeaker out of a pair leaves its partner alone: {1, 1, 0} turns into {0, 1,
    // 0} above and is cleared here.
    dissolveSingleMemberGroups(groups, count);
    project.display = currentProject.display;
    setDisplayState(project.display);
}
