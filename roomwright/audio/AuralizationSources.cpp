/*
 * Chooses which loudspeakers feed a headphone filter rendering, and with which renderer flags.
 * auralizationLists walks the loudspeaker numbers once and fills both lists from the routing,
 * copy-group and subwoofer masks; auralizationFilterFlags turns one preset's noise settings into
 * the flags of one pass. Neither keeps state or changes its arguments, so the order of calls is
 * free.
 */
#include "roomwright/audio/AuralizationSources.h"

#include "render/ov_hrtf.h"

#include <algorithm>

namespace
{
bool contains(uint64_t mask, int i)
{
    // i must be 0 to 63, since a wider shift of a 64-bit value is undefined.
    return ((mask >> i) & 1ULL) != 0;
}

// The channel-copy group holding loudspeaker j as a member or, failing
// that, as the source of a group with members; -1 none.
int copyGroupOf(const MeasurementSettings& m, int j)
{
    // Membership is searched through all groups first: a loudspeaker that is a member of group 1
    // and the source of group 0 yields 1.
    for (int k = 0; k < kCopyGroups; ++k)
        if (contains(m.ch_cp[k], j))
            return k;
    for (int k = 0; k < kCopyGroups; ++k)
        if (m.ch_cp[k] != 0 && m.ch_cp_src[k] == j)
            return k;
    return -1;
}
} // namespace

AuralizationLists auralizationLists(const MeasurementSettings& m, const MixerState& mixer, uint64_t include)
{
    AuralizationLists lists;
    // The clamp also bounds the lists: a loudspeaker adds at most one entry to each, so
    // kMaxSpeakers entries suffice.
    const int count = std::clamp((int)m.nchan_spk, 0, kMaxSpeakers);
    int r = 0;
    for (int j = 0; j < count; ++j) {
        if (!contains(include, j))
            continue;
        const int group = copyGroupOf(m, j);
        if (mixer.apply_bm && contains(m.subs, j))
            continue;
        if (mixer.apply_bm && group >= 0 && m.ch_cp_src[group] != j)
            continue;
        // A loudspeaker routed to neither input still uses up a number.
        const int curve = r++;
        if (mixer.apply_bm && group >= 0) {
            if (contains(mixer.spk_L, j))
                lists.left[lists.leftCount++] = {curve, j};
            else if (contains(mixer.spk_R, j))
                lists.right[lists.rightCount++] = {curve, j};
            continue;
        }
        if (contains(mixer.spk_L, j))
            lists.left[lists.leftCount++] = {curve, j};
        if (contains(mixer.spk_R, j))
            lists.right[lists.rightCount++] = {curve, j};
    }
    return lists;
}

int auralizationFilterFlags(const NoiseSettings& noise, int preset, AuralizationPass pass)
{
    const int p = std::clamp(preset, 0, kAuralizationPresets - 1);
    const bool separateEars = noise.mic_L[p] != noise.mic_R[p];
    int flags = 0;
    if (noise.bypass_hrtf)
        flags |= OV_HRTF_BYPASS;
    // With one shared microphone position, pass does not affect the flags.
    if (separateEars) {
        flags |= OV_HRTF_REFERENCE_DELAY;
        if (noise.bypass_hrtf || noise.brir[p])
            flags |= OV_HRTF_NO_STATIC_SHADOW;
        // The pass of one ear's microphone renders that ear only.
        flags |= pass == PassRightEar ? OV_HRTF_NO_LEFT : OV_HRTF_NO_RIGHT;
        if (noise.brir[p] && noise.brir_nrm)
            flags |= OV_HRTF_ENERGY_WEIGHT;
    }
    if (!noise.hrtf_eq)
        flags |= OV_HRTF_NO_COLOURATION;
    // The headphone equaliser once per input, in its last pass.
    const bool lastPass = separateEars ? pass == PassRightEar : true;
    if (noise.hp_eq && lastPass)
        flags |= OV_HRTF_HEADPHONE_EQ;
    return flags;
}
