#include "roomwright/controller/BassSignalPlan.h"
#include "roomwright/controller/MaskBits.h"

#include <algorithm>
#include <cmath>

namespace
{
// Level shared by n loudspeakers that reproduce one bass signal.
constexpr float kSharedLevelDb = -15.0f;
} // namespace

BassSignalPlan planBassSignals(BassView view, const MeasurementSettings& m, const MixerState& mixer,
                               int librarySpeakers)
{
    const int n = std::clamp((int)m.nchan_spk, 0, kMaxSpeakers);
    int subs = 0, small = 0, large = 0, largeFront = 0;
    uint64_t largeMask = 0;
    for (int i = 0; i < n; ++i) {
        if (copyTargetGroup(m, i) >= 0) // it plays its source's signal
            continue;
        if (hasBit(m.subs, i)) {
            ++subs;
        } else if (mixer.spk_size[i] != 0) {
            ++small;
        } else {
            ++large;
            largeMask |= 1ULL << i;
            if (i < 2)
                ++largeFront;
        }
    }
    const bool large2 = n > 2 && !hasBit(m.subs, 2) && mixer.spk_size[2] == 0;
    const bool subsIgnored = view == BassView::Overview && mixer.ignore_sub != 0;

    BassSignalPlan plan;
    plan.receivers = m.subs;
    if (subs == 0 || subsIgnored) {
        plan.receivers = small < librarySpeakers ? largeMask : kAllBits;
        // Subwoofers the overview ignores beside small loudspeakers only: the
        // small ones take the bass, as they do without subwoofers.
        if (plan.receivers == 0)
            plan.receivers = kAllBits & ~m.subs;
        const int shared = large > 0 ? large : small;
        if (plan.receivers != m.subs && shared > 0)
            plan.correctionDb = kSharedLevelDb * std::log10((float)shared);
    }

    const bool centreOption = subs > 0 && !subsIgnored && small + large > 2 && largeFront == 2 && !large2
                              && m.center_channel >= 0;
    if (centreOption) {
        plan.frontPair = 0x3;
        plan.centre = (int)m.center_channel;
    }
    return plan;
}
