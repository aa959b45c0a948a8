// The analysis views' curves: the view setters, and one producer per view
// that runs the applied project through the calibration library into banks
// allocated once, sized for the most that producer returns.
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/MaskBits.h"

#include "common/calib_api.h"
#include "common/roomfit.h"
#include "render/m2n_api.h"
#include "roomwright/controller/AudibilityThreshold.h"
#include "roomwright/controller/BassSignalPlan.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/CurveShaping.h"
#include "roomwright/controller/FatalExit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
constexpr int kBands = MEZDelegate::kMaxCurveBands;
constexpr int kSamples = MEZDelegate::kMaxTimeCurvePoints;
constexpr int kBlocks = MEZDelegate::kMaxClarityBlocks;
// Keeps divisors and sums above zero: the distortion ratios add it to the fundamental, and the
// clarity view starts its block energies and its maximum from it.
constexpr float kFloor = 1e-20f;
constexpr int kNameLength = 96;

static_assert(kBands == MEZ_MAX_BANDS, "a spectrum bank holds every band of the library");
static_assert(kSamples == MEZ_TIME_WINDOW_MAX, "a time bank holds the library's longest window");
static_assert(MEZDelegate::kEqHandleX + MEZ_MAX_EQS <= kBands, "handle frequencies fit behind their levels");

// Processing flags of the library's curves.
constexpr int kFlagsBassManaged = MEZ_PLOT_XOVER | MEZ_PLOT_BASS;        // bass management active
constexpr int kFlagsCrossoversOnly = MEZ_PLOT_PASS_ONLY | MEZ_PLOT_XOVER; // "Apply bass management crossovers in plots"
constexpr int kFlagsCombined = MEZ_PLOT_BASS_ONCE;                       // the loudspeakers form one group

// Clarity: the room fit's blocks and how far below the loudest block the
// leading ones are dropped.
constexpr int kFitBlock = ROOMFIT_BLOCK;
constexpr float kClarityTrimDb = 6.0f;

// Distortion: the noise window before the sweep.
constexpr float kNoiseStartMs = -4000.0f;
constexpr float kNoiseLengthMs = 100.0f;

// Time domain: the long-window markers.
constexpr float kMarkerFloor = -10.0f;
constexpr float kMarkerSpike = -0.5f;

using namespace curveShaping;

const char* const kMeanNames[] = {"Power Mean", "Power Sum", "Amplitude Mean", "Amplitude Sum", "Maximum", "Minimum"};
const char* const kHarmonicNames[] = {"Harmonic Distortion 2", "Harmonic Distortion 3", "Harmonic Distortion 4",
                                      "Harmonic Distortion 5", "Harmonic Distortion 6", "Harmonic Distortion 7"};
const char* const kClarityNames[] = {"Room Response", "Schroeder Integral", "Room Model", "Room Response with Clarity",
                                     "Negative Room Response with Clarity"};
// Waterfall slice offsets in ms, by range_idx.
constexpr float kSliceOffsetsMs[6][7] = {
    {0, 10, 20, 40, 60, 80, 100},   {0, 20, 40, 80, 120, 160, 200},  {0, 20, 50, 100, 150, 200, 300},
    {0, 50, 100, 150, 200, 300, 400}, {0, 100, 200, 300, 400, 500, 600}, {0, 100, 200, 400, 600, 800, 1000},
};
// Must equal the second dimension of kSliceOffsetsMs. It also sizes waterfallNames, and a
// waterfall row count has to cover these seven slices, the direct sound and up to two equaliser
// rows, ten in all.
constexpr int kSlices = 7;

// One producer's spectra: curves, their point counts and kinds, and its axes.
template <int Curves>
struct SpectrumBank
{
    // Producers hand out pointers to these rows and not copies, so a row stays readable after the
    // call but changes when the same producer next recomputes.
    float curve[Curves][kBands];
    int points[Curves];
    int kinds[Curves];
    float axis[kBands];
};

// Holds no point counts because the time curves of one call share a single length, which
// getTimeDomainCurves keeps by padding shorter rows with zeros.
template <int Curves>
struct TimeBank
{
    float curve[Curves][kSamples];
};

// Each spectrum view has its own bank, so recomputing one view leaves alone the rows that another
// still shows.
SpectrumBank<MEZDelegate::kMaxOverviewCurves> overviewBank;
float overviewSecondAxis[kBands];
SpectrumBank<MEZDelegate::kMaxDetailCurves> detailBank;
SpectrumBank<MEZDelegate::kMaxWaterfallCurves> waterfallBank;
SpectrumBank<MEZDelegate::kMaxDistortionCurves> distortionBank;
TimeBank<MEZDelegate::kMaxTimeDomainCurves> timeViewBank;  // mode 0
// Kept apart from timeViewBank because mode 0 returns early while its rows are current, and a call
// in another mode must not overwrite them. Modes 1-5 share this one, so the result of one such
// call has to be used before the next.
TimeBank<MEZDelegate::kMaxTimeDomainCurves> timeOtherBank; // modes 1-5
// Scratch space of the distortion and clarity producers. Both read the samples right after the
// library call that wrote them and keep nothing here between responses.
float timeScratch[kSamples];
float clarityBank[MEZDelegate::kClarityCurves][kBlocks];
float clarityAccumulator[kBlocks];
float clarityEnergies[kBlocks];
float verificationSpectra[kMaxSpeakers][kBands];
float verificationBandsKHz[kBands];
float verificationTimeCurves[kMaxSpeakers][kSamples];

// The spectra of single loudspeakers, kept for gain steps (mez_plot_cached).
struct KeptCurves
{
    KeptCurves() { mez_curve_cache_init(&cache); }
    ~KeptCurves() { mez_curve_cache_free(&cache); }
    mez_curve_cache cache;
} keptCurves;

// Names formatted by the producers.
char overviewEqName[kNameLength];
char overviewSumName[kNameLength];
char waterfallNames[1 + kSlices][kNameLength];
char distortionResponseName[kNameLength];

[[noreturn]] void libraryFailed(const char* line, int err)
{
    // The format takes an empty string for %s and the error code for %d. Some callers' formats
    // have no %d, in which case fprintf ignores the surplus argument. A format must not ask for
    // anything else.
    std::fprintf(stderr, line, "", err);
    fatalExit(err);
}

// Any nonzero result ends the program, so the code after a check may rely on the library having
// filled its output.
void check(int err, const char* line)
{
    if (err != 0)
        libraryFailed(line, err);
}

int bitCount(uint64_t mask)
{
    int n = 0;
    // mask & (mask - 1) clears the lowest set bit, so the loop runs once per set bit: binary 1011
    // becomes 1010, then 1000, then 0, which counts 3.
    for (; mask != 0; mask &= mask - 1)
        ++n;
    return n;
}

uint64_t bitOf(int i)
{
    // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so such an index
    // gives the empty mask, which selects nothing.
    return i >= 0 && i < 64 ? 1ULL << i : 0;
}

int librarySpeakers()
{
    // The clamp keeps loops over the loudspeakers inside the arrays sized kMaxSpeakers, whatever
    // count the library reports.
    return std::clamp((int)mezState.num_spks, 0, kMaxSpeakers);
}

int libraryMics()
{
    return std::clamp((int)mezState.num_mics, 0, kMaxMicPositions);
}

// The library is set up and its buffers fit the banks.
bool libraryReady()
{
    // On false the producers return with no curves and leave their recompute flag set, so a later
    // call tries again once the library is set up.
    if (librarySpeakers() < 1 || libraryMics() < 1 || mezState.num_bands < 1)
        return false;
    // Checked before anything is computed, since the library writes up to num_bands or ir_len
    // values straight into the bank rows. This case does not return false: it ends the program.
    if (mezState.num_bands > kBands || mezState.ir_len > kSamples) {
        std::fprintf(stderr, "%s: Constant OCTSPECSIZE_MAX is too small (should be >= %d)!\n", "",
                     mezState.num_bands > kBands ? (int)mezState.num_bands : (int)mezState.ir_len);
        fatalExit(-1);
    }
    return true;
}

// A view's microphone field: the number of positions means all included ones.
uint64_t micSelection(int mic)
{
    // With nine positions, mic 4 gives just bit 4, while mic 9 gives the project's mic_include
    // mask.
    if (mic == currentProject.measurement.nchan_mic)
        return currentProject.display.mic_include;
    return bitOf(mic);
}

// The copy group that holds loudspeaker i and is not its source, else -1.
int copyTargetGroup(int i)
{
    const MeasurementSettings& m = currentProject.measurement;
    // The first matching group in index order wins. A source whose own bit is set in ch_cp is not
    // a target, which is why both conditions are tested.
    for (int k = 0; k < kCopyGroups; ++k)
        if (hasBit(m.ch_cp[k], i) && m.ch_cp_src[k] != i)
            return k;
    return -1;
}

// The copy group whose source is loudspeaker i (with members), else -1.
int copySourceGroup(int i)
{
    const MeasurementSettings& m = currentProject.measurement;
    // An empty group still has a source index stored, so without the test for members it would
    // turn that loudspeaker into a group source.
    for (int k = 0; k < kCopyGroups; ++k)
        if (m.ch_cp[k] != 0 && m.ch_cp_src[k] == i)
            return k;
    return -1;
}

bool inAnyCopyGroup(int i)
{
    const MeasurementSettings& m = currentProject.measurement;
    // Unlike the two functions above this ignores the role: a source whose bit is set counts as
    // well. The overview needs that because it draws the groups in a loop of their own.
    for (int k = 0; k < kCopyGroups; ++k)
        if (hasBit(m.ch_cp[k], i))
            return true;
    return false;
}

const char* speakerName(int i)
{
    return currentProject.measurement.names_spk[std::clamp(i, 0, kMaxSpeakers - 1)];
}

// Bass management is active for a selection that holds a loudspeaker that
// is not a subwoofer.
bool bassManagementActive(uint64_t selection)
{
    // Bits beyond the library's loudspeaker count are masked off first, so a stale selection bit
    // cannot switch bass management on. With only subwoofers selected the result is false, and the
    // producers then plot them as ordinary curves.
    const uint64_t speakers = selection & firstBits(librarySpeakers());
    return currentMixer.apply_bm != 0 && (speakers & ~currentProject.measurement.subs) != 0;
}

int processingFlags()
{
    const MixerState& m = currentMixer;
    // Covers only the trim, equaliser and tone switches. Bass management is left to the producers
    // because it depends on their selection and on whether they show one loudspeaker or several.
    return (m.apply_trim ? MEZ_PLOT_CHANNEL : 0) | (m.apply_eq ? MEZ_PLOT_EQ : 0) | (m.apply_tc ? MEZ_PLOT_TONE : 0);
}

int crossoverFlags()
{
    return currentProject.display.apply_bm_xo ? kFlagsCrossoversOnly : 0;
}

void setSmoothing(float width, float resolution, float fMin, float fMax)
{
    // This changes the band grid inside mezState, which all spectrum views share. A producer
    // therefore has to call it before it computes its curves or reads num_bands and band_freq, as
    // the last caller may have been another view.
    const int err = mez_updateoctavesmoothing(&mezState, width, resolution, fMin, fMax);
    check(err, "%s: Error in mez_updateoctavesmoothing (err = %d)!\n");
}

// The smoothed spectrum of the loudspeakers at the positions.
void spectrum(int flags, uint64_t speakers, uint64_t mics, int centre, float lengthMs, float startMs, float gainDb,
              float* out, int mode = 1)
{
    const int err = mez_plot_cached(&keptCurves.cache, &mezState, &mezMeasurement, flags, speakers, mics,
                                    mezState.lfe_mask, centre, lengthMs, startMs, gainDb, mode, out, 0.0f, 0.0f, 0.0f);
    check(err, "%s: Error in mez_freq_plot!\n");
}

// Spectra asked for one after the other and computed by one library call,
// which spreads all of their positions over the worker threads at once.
class SpectrumBatch
{
public:
    // Only records the request: out stays unfilled until run() and must remain valid until then.
    // There is no bounds check here, so a caller may queue at most kMaxOverviewCurves spectra
    // between two runs.
    void add(int flags, uint64_t speakers, uint64_t mics, int centre, float lengthMs, float startMs, float gainDb,
             float* out)
    {
        requests[count++] = { flags, speakers, mics, mezState.lfe_mask, centre, lengthMs, startMs, gainDb, 1, out };
    }
    void run()
    {
        check(mez_plot_many(&keptCurves.cache, &mezState, &mezMeasurement, requests, count),
              "%s: Error in mez_freq_plot!\n");
        // Emptied after the call, so the same batch can collect a new set of requests.
        count = 0;
    }

private:
    static_assert(MEZDelegate::kMaxOverviewCurves <= MEZ_PLOT_MANY_MAX, "a producer's spectra fit one batch");
    mez_spectrum_request requests[MEZDelegate::kMaxOverviewCurves];
    int count = 0;
};

// Plot maximum, range and gain of the spectrum views, sound pressure level included.
struct LevelReference
{
    float maxDb;
    float rangeDb;
    float gainDb;
};

LevelReference levelReference(float maxDb, float rangeDb)
{
    const DisplayState& d = currentProject.display;
    const MeasurementSettings& m = currentProject.measurement;
    LevelReference level {maxDb, rangeDb, d.normalize_dB};
    // Gain and plot maximum move by the same amount, so switching to sound pressure level changes
    // the numbers on the axis but not the place of the curves. With spl_calibrator 94,
    // mic_calibrator -30, normalize_dB 20 and a maximum of 10, the gain goes from 20 to 118 and
    // the maximum from 10 to 108, a step of 98 for both.
    if (d.spl) {
        const float offset = m.spl_calibrator - m.mic_calibrator[0] - 6.0f;
        level.gainDb = offset;
        level.maxDb = offset - d.normalize_dB + maxDb;
    }
    return level;
}

// Second sections of two-section types carry no handle of their own.
bool hasHandle(int type)
{
    // A new type whose second section occupies a slot of its own has to be listed here, or
    // addEqOverlay would draw a second handle for it.
    switch (type) {
    case 0: case 10: case 12: case 15: case 17: case 21: case 23: case 25: case 29: case 31: case 33:
        return false;
    default:
        return true;
    }
}

// Writes the equaliser overlay of loudspeaker `speaker` from curve `first`
// on: the handles (when the loudspeaker has visible slots) and its curve,
// both raised for display; returns the curves written and stores the offset.
template <int Curves>
int addEqOverlay(SpectrumBank<Curves>& bank, const char** names, int first, int speaker, bool bassManaged,
                 const LevelReference& level, const char* name, float& offsetDb)
{
    // The band count is read once, so the caller must have called setSmoothing before. The
    // caller's bank needs two free rows from `first` on: one for the handles, one for the curve.
    const int bands = mezState.num_bands;
    int next = first;
    float* handles = nullptr;
    int handleCount = 0;
    const MixerState& m = currentMixer;
    for (int j = 0; j < std::clamp((int)m.neq, 0, kMixerEqSlots); ++j) {
        const EqSlot& slot = m.eq[speaker][j];
        if (!hasHandle(slot.type))
            continue;
        // The row is claimed only when the first slot with a handle turns up. Without any, the
        // curve itself goes into row `first` and the function returns 1 instead of 2.
        if (handles == nullptr)
            handles = bank.curve[next];
        // The library reads a mode above 1 as the one frequency to evaluate.
        const int at = std::max(2, (int)std::lround(slot.freq));
        const int err = mez_freqplotspkeq(&mezState, speaker, at, bassManaged ? 1 : 0, &handles[handleCount]);
        check(err, "%s: Error in mez_freqplotspkeq (err = %d)!\n");
        // The level is evaluated at a whole number of hertz, but the handle keeps its exact
        // frequency in kHz: a slot at 62.6 Hz is evaluated at 63 and drawn at 0.0626. The
        // frequencies sit in the same row as the levels, from kEqHandleX on.
        handles[MEZDelegate::kEqHandleX + handleCount] = slot.freq * 0.001f;
        ++handleCount;
    }
    if (handleCount > 0) {
        bank.points[next] = handleCount;
        bank.kinds[next] = MEZDelegate::CurveEqHandles;
        names[next] = "";
        ++next;
    }

    float* curve = bank.curve[next];
    check(mez_freqplotspkeq(&mezState, speaker, 0, bassManaged ? 1 : 0, curve), "%s: Error in mez_freqplotspkeq!\n");
    float peak = -std::numeric_limits<float>::infinity();
    for (int b = 0; b < bands; ++b)
        peak = std::max(peak, curve[b]);
    // The peak is the curve's power as returned, set against dB on purpose:
    // the plots' editing relies on this very offset.
    const float M = level.maxDb, R = level.rangeDb;
    // The curve is lifted towards the top of the plot but never placed below its middle. With M 10
    // and R 60, a peak of 4 or less gives max(-20, 10 - 4 - 6) = 0; a peak of 40 gives max(-20,
    // -36) = -20, a factor of 0.01.
    const float offset = std::max(M - R / 2.0f, M - std::max(4.0f, peak) - R / 10.0f);
    const float factor = std::pow(10.0f, offset / 10.0f);
    for (int b = 0; b < bands; ++b)
        curve[b] *= factor;
    // Only the levels at the start of the row are scaled; the frequencies behind them must keep
    // their values. The factor is the curve's own, so the handles stay on it.
    for (int i = 0; i < handleCount; ++i)
        handles[i] *= factor;
    bank.points[next] = bands;
    bank.kinds[next] = MEZDelegate::CurveEq;
    names[next] = name;
    offsetDb = offset;
    return next + 1 - first;
}

// Every curve but those on the second grid to dB, over its own points; the
// shared axis to kHz.
template <int Curves>
void finishSpectra(SpectrumBank<Curves>& bank, int count, int keepLinear = -1)
{
    // Converts in place and only over points[c] values. For a handle row that is the number of
    // handles, so the frequencies stored from kEqHandleX on stay in kHz. Whatever needs linear
    // power, such as averages and ratios, must be done before this call, and it must run once per
    // computation.
    for (int c = 0; c < count; ++c)
        if (bank.kinds[c] != MEZDelegate::CurveSecondGrid && c != keepLinear)
            MEZDelegate::powerToDecibels(bank.curve[c], bank.curve[c], bank.points[c]);
    for (int b = 0; b < mezState.num_bands; ++b)
        bank.axis[b] = mezState.band_freq[b] * 0.001f;
}

// Prepares the bass signals of a view whose bass management is active;
// returns the centre loudspeaker that takes the front pair's bass, or -1.
int prepareBassSignals(BassView view, int flags, uint64_t mics, float lengthMs, float startMs)
{
    const BassSignalPlan plan = planBassSignals(view, currentProject.measurement, currentMixer, librarySpeakers());
    // The bass signals are made for these flags, positions and this time window, so a producer
    // passes the same values here and to its curves, and calls this before them. The view's
    // correction is added to the user's bass gain. The returned centre goes on to the plot calls.
    const int err = mez_update_bass_signals(&mezState, &mezMeasurement, flags, mics, plan.receivers, plan.frontPair,
                                            currentMixer.bass_gain_dB + plan.correctionDb, lengthMs, startMs);
    check(err, "%s: Error in mez_update_bass_signals!\n");
    return plan.centre;
}

// One curve of a loudspeaker list: its loudspeakers, flags and name.
struct Member
{
    uint64_t speakers;
    int flags;
    // Points into the applied project's name table; it is not a copy.
    const char* name;
    bool subwoofer;
    int speaker; // the loudspeaker, or the group's source
};

// The selected loudspeakers in index order as curves: with bass management
// subwoofers are left out and a copy group is one curve at its source's place.
int speakerCurves(uint64_t selection, bool bassManaged, int flags, Member* out)
{
    // Writes at most one entry per loudspeaker, so `out` needs room for kMaxSpeakers. With bass
    // management, loudspeakers 0 to 3 selected, 3 a subwoofer and a group of 0 and 2 with source
    // 0, the result is two curves: {0, 2} under the name of 0, and 1 alone.
    const uint64_t subs = currentProject.measurement.subs;
    int count = 0;
    for (int i = 0; i < librarySpeakers(); ++i) {
        if (!hasBit(selection, i))
            continue;
        if (bassManaged) {
            if (hasBit(subs, i) || copyTargetGroup(i) >= 0)
                continue;
            const int group = copySourceGroup(i);
            if (group >= 0) {
                const uint64_t members = currentProject.measurement.ch_cp[group] & selection;
                out[count++] = {members, flags | kFlagsCombined, speakerName(i), false, i};
                continue;
            }
        }
        out[count++] = {bitOf(i), flags, speakerName(i), hasBit(subs, i), i};
    }
    return count;
}

// The band nearest to frequency f (in log frequency); -1 for f not positive.
int nearestBand(float f)
{
    const int bands = mezState.num_bands;
    // Written as a negation so that NaN is turned away too, as the comparison is false for it.
    if (!(f > 0.0f))
        return -1;
    const float* freq = mezState.band_freq;
    // The binary search needs band_freq in ascending order. It finds the first band not below f; a
    // frequency under the lowest band therefore gives band 0, and one above the highest gives the
    // last band.
    int k = (int)(std::lower_bound(freq, freq + bands, f) - freq);
    if (k >= bands)
        return bands - 1;
    // Compares ratios and not differences. Between bands at 100 and 200 Hz, f = 145 is a factor
    // 1.45 above the lower and 1.38 below the upper, so 200 is chosen although 100 is fewer hertz
    // away. A tie goes to the upper band.
    if (k > 0 && std::log(f / freq[k - 1]) < std::log(freq[k] / f))
        --k;
    return k;
}

// The time curve laid over the bands: band b stands for sample
// ln(fb/fa)/ln(fz/fa) (n - 1) and takes the sample of largest magnitude
// between the midpoints to its neighbours.
void timeCurveOverBands(const float* samples, int n, float* out)
{
    const int bands = mezState.num_bands;
    const float* f = mezState.band_freq;
    if (n < 1) {
        std::fill(out, out + bands, 0.0f);
        return;
    }
    // A single band has no span, so its position is 0; being both first and last, it then takes
    // the largest sample of the whole curve.
    const double span = bands > 1 ? std::log((double)f[bands - 1] / f[0]) : 0.0;
    auto position = [&](int b) { return span > 0.0 ? std::log((double)f[b] / f[0]) / span * (n - 1) : 0.0; };
    for (int b = 0; b < bands; ++b) {
        const double p = position(b);
        // Bands at 100, 200 and 400 Hz over nine samples stand at 0, 4 and 8. Band 0 takes samples
        // 0 to 2, band 1 takes 2 to 6 and band 2 takes 6 to 8, so a sample exactly on a midpoint
        // counts for both neighbours and no peak falls between bands.
        int lo = b == 0 ? 0 : (int)std::ceil((position(b - 1) + p) / 2.0);
        int hi = b == bands - 1 ? n - 1 : (int)std::floor((p + position(b + 1)) / 2.0);
        lo = std::clamp(lo, 0, n - 1);
        hi = std::clamp(hi, 0, n - 1);
        // Where the bands lie closer than the samples, no whole sample may fall between two
        // midpoints. Limits of 0.125 and 0.375 round to lo 1 and hi 0, for example, and the sample
        // nearest to the band's position is used instead.
        if (hi < lo)
            lo = hi = std::clamp((int)std::lround(p), 0, n - 1);
        // Magnitudes are compared but the sample itself is kept, so the curve shows the sign of
        // each peak.
        float best = samples[lo];
        for (int s = lo + 1; s <= hi; ++s)
            if (std::fabs(samples[s]) > std::fabs(best))
                best = samples[s];
        out[b] = best;
    }
}
} // namespace

float* MEZDelegate::verificationSpectrum(int speaker)
{
    // The returned row is writable and is the very one getOverviewCurves hands out while the
    // verification is shown. An index out of range is clamped, so it lands on the first or last
    // loudspeaker's row.
    return verificationSpectra[std::clamp(speaker, 0, kMaxSpeakers - 1)];
}

float* MEZDelegate::verificationAxis()
{
    return verificationBandsKHz;
}

float* MEZDelegate::verificationTimeCurve(int speaker)
{
    return verificationTimeCurves[std::clamp(speaker, 0, kMaxSpeakers - 1)];
}

void MEZDelegate::forgetKeptCurves()
{
    // The cache is private to this source file, so code elsewhere has to come through here to drop
    // the kept spectra.
    mez_curve_cache_clear(&keptCurves.cache);
}

// ---- Setters ----

void MEZDelegate::setOverviewView(const OverviewSettings& overview)
{
    currentProject.overview = overview;
    // Set before the listeners are called: a listener that fetches the curves at once would
    // otherwise get none, because the producer returns early while the flag is clear. The other
    // setters keep the same order.
    recomputeOverview = true;
    callListeners(ChangeDisplay);
}

void MEZDelegate::setDetailView(const DetailSettings& detail)
{
    currentProject.detail = detail;
    recomputeDetail = true;
    callListeners(ChangeDisplay);
}

void MEZDelegate::setWaterfallView(const WaterfallSettings& waterfall)
{
    currentProject.waterfall = waterfall;
    recomputeWaterfall = true;
    callListeners(ChangeDisplay);
}

void MEZDelegate::setDistortionView(const DistortionSettings& distortion)
{
    currentProject.distortion = distortion;
    recomputeDistortion = true;
    callListeners(ChangeDisplay);
}

void MEZDelegate::setTimeDomainView(TimeDomainSettings& timedomain)
{
    currentProject.timedomain = timedomain;
    if (mezState.fs > 0.0f) {
        // The earliest start is the time from the beginning of the stored response to its onset,
        // as a negative number: an onset at sample 4800 and a rate of 48000 give -100 ms. The cast
        // cuts towards zero, so -100.5 becomes -100 and the limit never reaches before the first
        // sample.
        const int32_t earliest = static_cast<int32_t>(mezState.onset_pos * -1000.0f / mezState.fs);
        currentProject.irStartMin = earliest;
        project.irStartMin = earliest;
        if ((float)earliest > currentProject.timedomain.ir_start_ms)
            currentProject.timedomain.ir_start_ms = (float)earliest;
    }
    // The start may have been raised to the limit above, so it is written back to the caller and
    // to `project`. Without this they would go on showing a start that the applied project does
    // not use. Other view settings are not copied to `project` here.
    timedomain.ir_start_ms = currentProject.timedomain.ir_start_ms;
    project.timedomain.ir_start_ms = currentProject.timedomain.ir_start_ms;
    recomputeTimeDomain = true;
    callListeners(ChangeDisplay);
}

void MEZDelegate::setClarityView(const ClaritySettings& clarity, bool fit)
{
    currentProject.clarity = clarity;
    sendToZEQ(false);
    recomputeClarity = true;
    // Overwritten on every call, so a later call without a fit cancels one still waiting. The fit
    // itself runs in getClarityCurves, which is why recomputeClarity has to be set along with it.
    clarityFitRequested = fit;
    callListeners(ChangeDisplay);
}

// ---- Producers ----

void MEZDelegate::getOverviewCurves(const float*& axis, const float*& secondAxis, const float** curves, int& count,
                                    const int*& points, const int*& kinds, const char** names, float& maxDb)
{
    const DisplayState& d = currentProject.display;
    const MeasurementSettings& ms = currentProject.measurement;
    SpectrumBank<kMaxOverviewCurves>& bank = overviewBank;
    axis = bank.axis;
    secondAxis = overviewSecondAxis;
    points = bank.points;
    kinds = bank.kinds;
    // A count of 0 with the flag clear means that nothing has changed, not that the view is empty:
    // the rows handed out earlier still hold the curves. The axis, kinds, points and maximum are
    // set in either case.
    count = 0;

    if (showVerification && verificationChannelCount > 0) {
        // The spectra stay on the grid they were measured on, whatever the
        // views have set the library's grid to since.
        axis = verificationBandsKHz;
        for (int i = 0; i < std::min((int)verificationChannelCount, kMaxSpeakers); ++i) {
            if (!hasBit(d.spk_include, i) || (verificationBassManaged && hasBit(ms.subs, i)))
                continue;
            curves[count] = verificationSpectra[i];
            // Point counts and kinds go into the arrays the computed curves use as well. The
            // recompute flag is left as it is on this path, so a pending recomputation still
            // happens once the verification is no longer shown.
            bank.points[count] = verificationPoints[i];
            bank.kinds[count] = verificationKinds[i];
            names[count] = verificationNames[i] != nullptr ? verificationNames[i] : speakerName(i);
            ++count;
        }
        maxDb = d.max_dB - verificationLevelOffset;
        return;
    }

    const LevelReference level = levelReference(d.max_dB, d.range_dB);
    maxDb = level.maxDb;
    if (!recomputeOverview || !libraryReady())
        return;

    const OverviewSettings& ov = currentProject.overview;
    const Smoothing smoothing = smoothingOf(d.smoothing);
    updateCalibrationParams(true);

    const uint64_t selected = d.spk_include & firstBits(librarySpeakers());
    const bool bassManaged = bassManagementActive(selected);
    const int flags = processingFlags() | (bassManaged ? kFlagsBassManaged : 0) | crossoverFlags();
    const uint64_t mics = micSelection(ov.mic);
    const float lengthMs = d.ir_stop_ms - d.ir_start_ms;

    int n = 0;
    // The overlay follows spk_select and not the include mask, so it can belong to a loudspeaker
    // whose measured curve is not shown.
    if (d.spk_select >= 0 && d.spk_select < librarySpeakers() && ov.eq_show) {
        setSmoothing(smoothing.resolution, smoothing.resolution, d.f_min_Hz, d.f_max_Hz);
        std::snprintf(overviewEqName, sizeof overviewEqName, "EQ %s", speakerName(d.spk_select));
        n += addEqOverlay(bank, names, n, d.spk_select, bassManaged, level, overviewEqName,
                          eqDisplayOffset[EqPlotOverview]);
    }
    // The overlay was computed with the width equal to the resolution, so with less smoothing than
    // the measured curves may get. Resolution and frequency range must be the same in both calls,
    // as all rows of the bank are drawn over one axis.
    setSmoothing(smoothing.width, smoothing.resolution, d.f_min_Hz, d.f_max_Hz);
    const int bands = mezState.num_bands;

    // Has to come after the calibration update and before the batch runs, because the spectra use
    // the bass signals it prepares. -1 tells the library calls that no centre loudspeaker takes
    // over bass.
    const int centre = bassManaged ? prepareBassSignals(BassView::Overview, flags, mics, lengthMs, d.ir_start_ms) : -1;

    const float* averaged[kMaxOverviewCurves];
    int averagedCount = 0;
    SpectrumBatch batch; // the spectra below, computed together
    // Reserves the next row and queues its spectrum; the row holds no valid values before
    // batch.run(). `averaged` therefore collects only pointers, and leaves out subwoofers so that
    // they do not enter the mean.
    auto add = [&](int curveFlags, uint64_t speakers, const char* name, bool subwoofer) {
        batch.add(curveFlags, speakers, mics, centre, lengthMs, d.ir_start_ms, level.gainDb, bank.curve[n]);
        bank.points[n] = bands;
        bank.kinds[n] = CurveMeasured;
        names[n] = name;
        if (!subwoofer)
            averaged[averagedCount++] = bank.curve[n];
        return n++;
    };

    for (int i = 0; i < librarySpeakers(); ++i) {
        if (!hasBit(selected, i))
            continue;
        // Members of copy groups are passed over here and get one common curve per group in the
        // loop below.
        if (bassManaged && (hasBit(ms.subs, i) || inAnyCopyGroup(i)))
            continue;
        add(flags, bitOf(i), speakerName(i), hasBit(ms.subs, i));
    }
    if (bassManaged)
        for (int k = 0; k < kCopyGroups; ++k)
            if ((ms.ch_cp[k] & selected) != 0)
                add(flags | kFlagsCombined, ms.ch_cp[k] & selected, speakerName(ms.ch_cp_src[k]), false);

    int sum = -1;
    const uint64_t selectedSubs = selected & ms.subs;
    if (ov.phantom && (selected & ~ms.subs) != 0) {
        // The index is remembered because the name of this curve may be replaced later by one with
        // the correlation.
        sum = n;
        batch.add(flags | kFlagsCombined, selected & ~ms.subs, mics, centre, lengthMs, d.ir_start_ms, level.gainDb,
                  bank.curve[n]);
        bank.points[n] = bands;
        bank.kinds[n] = CurveMeasured;
        names[n++] = "Sum";
    }
    // With bass management the subwoofers have no curves of their own, and the sum of a single one
    // would only repeat its curve.
    if (!bassManaged && bitCount(selectedSubs) > 1) {
        batch.add(flags, selectedSubs, mics, centre, lengthMs, d.ir_start_ms, level.gainDb, bank.curve[n]);
        bank.points[n] = bands;
        bank.kinds[n] = CurveMeasured;
        names[n++] = "Sum SUB";
    }
    // The mean and the correlation below read the rows, so the queued spectra have to be computed
    // by now.
    batch.run();
    if (ov.mean) {
        float* mean = bank.curve[n];
        check(mez_freq_plot_average(mean, averaged, averagedCount, bands, ov.mean_type),
              "%s: Error in mez_freq_plot_average!\n");
        bank.points[n] = bands;
        bank.kinds[n] = CurveAverage;
        names[n++] = ov.mean_type >= 0 && ov.mean_type < 6 ? kMeanNames[ov.mean_type] : "";
        // Sets the total power of the phantom sum against that of the amplitude sum: totals of 30
        // and 40 read "Corr = 0.75". Both rows must still be linear, so this comes before
        // finishSpectra.
        if (ov.mean_type == MEZ_AVG_MAG_SUM && sum >= 0) {
            double sumTotal = 0.0, meanTotal = 0.0;
            for (int b = 0; b < bands; ++b) {
                sumTotal += bank.curve[sum][b];
                meanTotal += mean[b];
            }
            std::snprintf(overviewSumName, sizeof overviewSumName, "%s, Corr = %1.2f", "Sum", sumTotal / meanTotal);
            names[sum] = overviewSumName;
        }
    }

    finishSpectra(bank, n);
    for (int b = 0; b < std::clamp((int)mezState.num_bands2, 0, kBands); ++b)
        overviewSecondAxis[b] = mezState.band_freq2[b] * 0.001f;
    for (int c = 0; c < n; ++c)
        curves[c] = bank.curve[c];
    count = n;
    // Cleared only after the curves are complete; the early returns above leave it set.
    recomputeOverview = false;
}

void MEZDelegate::getDetailCurves(const float*& axis, const float** curves, int& count, const int*& points,
                                  const int*& kinds, const char** names, float& rangeDb, float& maxDb)
{
    const DisplayState& d = currentProject.display;
    SpectrumBank<kMaxDetailCurves>& bank = detailBank;
    axis = bank.axis;
    points = bank.points;
    kinds = bank.kinds;
    count = 0;
    const LevelReference level = levelReference(d.max_dB, d.range_dB);
    maxDb = level.maxDb;
    rangeDb = level.rangeDb;
    if (!recomputeDetail || !libraryReady())
        return;

    const DetailSettings& dt = currentProject.detail;
    const Smoothing smoothing = smoothingOf(d.smoothing);
    updateCalibrationParams(false);
    // This view shows one loudspeaker, so bass management contributes only its crossover flag. No
    // bass signals are prepared, and the spectra below pass -1 as the centre. The waterfall does
    // the same.
    const int flags = processingFlags() | (currentMixer.apply_bm ? MEZ_PLOT_XOVER : 0) | crossoverFlags();
    const int speaker = d.spk_select;
    const float lengthMs = d.ir_stop_ms - d.ir_start_ms;

    int n = 0;
    if (speaker >= 0 && speaker < librarySpeakers()) {
        if (dt.eq_plot) {
            setSmoothing(smoothing.resolution, smoothing.resolution, d.f_min_Hz, d.f_max_Hz);
            n += addEqOverlay(bank, names, n, speaker, currentMixer.apply_bm != 0, level, "EQ",
                              eqDisplayOffset[EqPlotDetail]);
        }
        setSmoothing(smoothing.width, smoothing.resolution, d.f_min_Hz, d.f_max_Hz);
        for (int j = 0; j < libraryMics(); ++j) {
            if (!hasBit(dt.mic_plot, j))
                continue;
            spectrum(flags, bitOf(speaker), bitOf(j), -1, lengthMs, d.ir_start_ms, level.gainDb, bank.curve[n]);
            bank.points[n] = mezState.num_bands;
            bank.kinds[n] = CurveMeasured;
            names[n++] = currentProject.measurement.names_mic[j];
        }
        if (dt.mic_mean_plot) {
            // Averages over the project's included positions, regardless of which of them are
            // plotted singly through mic_plot.
            spectrum(flags, bitOf(speaker), d.mic_include, -1, lengthMs, d.ir_start_ms, level.gainDb, bank.curve[n]);
            bank.points[n] = mezState.num_bands;
            bank.kinds[n] = CurveAverage;
            names[n++] = "Mic Power Mean";
        }
    }

    finishSpectra(bank, n);
    for (int c = 0; c < n; ++c)
        curves[c] = bank.curve[c];
    count = n;
    recomputeDetail = false;
}

void MEZDelegate::getWaterfallCurves(const float*& axis, const float** curves, int& count, const int*& points,
                                     const int*& kinds, const char** names, float& rangeDb, float& maxDb)
{
    const DisplayState& d = currentProject.display;
    const WaterfallSettings& wf = currentProject.waterfall;
    SpectrumBank<kMaxWaterfallCurves>& bank = waterfallBank;
    axis = bank.axis;
    points = bank.points;
    kinds = bank.kinds;
    count = 0;
    // The waterfall has a maximum and range of its own, but gets its gain from the display
    // settings like the other spectrum views.
    const LevelReference level = levelReference(wf.max_dB, wf.range_dB);
    maxDb = level.maxDb;
    rangeDb = level.rangeDb;
    if (!recomputeWaterfall || !libraryReady())
        return;

    const Smoothing smoothing = smoothingOf(d.smoothing);
    updateCalibrationParams(false);
    const int flags = processingFlags() | (currentMixer.apply_bm ? MEZ_PLOT_XOVER : 0) | crossoverFlags();
    const int speaker = d.spk_select;
    const uint64_t mics = micSelection(wf.mic);

    int n = 0;
    if (speaker >= 0 && speaker < librarySpeakers()) {
        if (wf.eq) {
            setSmoothing(smoothing.resolution, smoothing.resolution, d.f_min_Hz, d.f_max_Hz);
            n += addEqOverlay(bank, names, n, speaker, currentMixer.apply_bm != 0, level, "EQ",
                              eqDisplayOffset[EqPlotDecay]);
        }
        setSmoothing(smoothing.width, smoothing.resolution, d.f_min_Hz, d.f_max_Hz);
        const int bands = mezState.num_bands;

        // Remembers where the measured curves begin, since zero, one or no more than two overlay
        // rows may stand in front of them.
        const int direct = n;
        spectrum(flags, bitOf(speaker), mics, -1, wf.ds_stop_ms - wf.ds_start_ms, wf.ds_start_ms, level.gainDb,
                 bank.curve[n]);
        std::snprintf(waterfallNames[0], kNameLength, "%d - %d ms (direct)", (int)wf.ds_start_ms, (int)wf.ds_stop_ms);
        bank.points[n] = bands;
        bank.kinds[n] = CurveMeasured;
        names[n++] = waterfallNames[0];

        const int range = std::clamp((int)wf.range_idx, 0, 5);
        for (int k = 0; k < kSlices; ++k) {
            const float offset = kSliceOffsetsMs[range][k];
            // The slices differ in start and not in length. With range_idx 1 and ds_start_ms -5,
            // slice 3 has an offset of 80 and so starts at 75 ms, with a window of ir_len_max_ms.
            spectrum(flags, bitOf(speaker), mics, -1, d.ir_len_max_ms, wf.ds_start_ms + offset, level.gainDb,
                     bank.curve[n]);
            std::snprintf(waterfallNames[1 + k], kNameLength, "%d - %d ms", (int)offset, (int)d.ir_len_max_ms);
            bank.points[n] = bands;
            bank.kinds[n] = CurveMeasured;
            names[n++] = waterfallNames[1 + k];
        }

        finishSpectra(bank, n);
        if (wf.normalize) {
            // Slice 1, which follows the direct sound, with or without the equaliser.
            const int reference = direct + 1;
            // Works after the conversion to dB, where a difference stands for a ratio of powers.
            // The direct sound is normalised too, while overlay rows before `direct` are
            // untouched. The reference is set to zero only afterwards, as the other curves still
            // need its values.
            for (int c = direct; c < n; ++c)
                if (c != reference)
                    for (int b = 0; b < bands; ++b)
                        bank.curve[c][b] -= bank.curve[reference][b];
            std::fill(bank.curve[reference], bank.curve[reference] + bands, 0.0f);
        }
    } else {
        finishSpectra(bank, n);
    }

    for (int c = 0; c < n; ++c)
        curves[c] = bank.curve[c];
    count = n;
    recomputeWaterfall = false;
}

void MEZDelegate::getDistortionCurves(const float*& axis, const float** curves, int& count, const int*& points,
                                      const int*& kinds, const char** names, float& rangeDb, float& maxDb)
{
    count = 0;
    // Returns before the axis, limits and arrays are assigned, so with a count of 0 the caller
    // must not rely on them.
    if (!hasMeasurement())
        return;
    const DistortionSettings& ds = currentProject.distortion;
    SpectrumBank<kMaxDistortionCurves>& bank = distortionBank;
    axis = bank.axis;
    points = bank.points;
    kinds = bank.kinds;
    maxDb = ds.max_dB;
    rangeDb = ds.range_dB;
    if (!recomputeDistortion || !libraryReady())
        return;
    const int speaker = ds.spk, mic = ds.mic;
    if (speaker < 0 || speaker >= librarySpeakers() || mic < 0 || mic >= libraryMics())
        return;

    // Type 0 shows absolute levels. Types 1 and 3 divide harmonic k at f by the fundamental near f
    // / k; types 2 and 4 ask the library for mode k and divide by the fundamental at the same
    // band. Types 3 and 4 also divide by the audibility threshold.
    const int type = std::clamp((int)ds.type, 0, 4);
    const int harmonics = std::clamp((int)ds.n_harmonics, 0, MEZ_NUM_HARMONICS);
    // The loudspeaker's own gain, delay and polarity apply.
    pushCalibrationParams(false);
    const Smoothing smoothing = smoothingOf(currentProject.display.smoothing);
    setSmoothing(smoothing.width, smoothing.resolution, ds.f_min_Hz, ds.f_max_Hz);
    const int bands = mezState.num_bands;
    const float gainDb = currentProject.display.normalize_dB;
    const float lengthMs = ds.ds_stop_ms - ds.ds_start_ms;
    const uint64_t speakers = bitOf(speaker), mics = bitOf(mic);
    // Only channel processing takes part, so the equaliser, tone and bass management switches do
    // not change this view.
    const int flags = MEZ_PLOT_CHANNEL;

    int n = 0;
    auto start = [&](int kind, const char* name) {
        bank.points[n] = bands;
        bank.kinds[n] = kind;
        names[n] = name;
        return bank.curve[n++];
    };

    float* fundamental = start(CurveMeasured, "Fundamental");
    spectrum(flags, speakers, mics, -1, lengthMs, ds.ds_start_ms, gainDb, fundamental);

    std::snprintf(distortionResponseName, kNameLength, "%s %.1f - %.1f ms", "Impulse Response of Fundamental",
                  ds.ds_start_ms, ds.ds_stop_ms);
    float* response = start(CurveMeasured, distortionResponseName);
    int samples = 0;
    check(mez_time_plot(&mezState, &mezMeasurement, flags, speakers, mic, -1, lengthMs, ds.ds_start_ms, gainDb, 0.0f,
                        0.0f, 0.0f, timeScratch, &samples),
          "%s: Error in mez_time_plot!\n");
    timeCurveOverBands(timeScratch, samples, response);
    // Places the impulse response in the plot's dB coordinates, with its zero line a tenth of the
    // range below the top. With max_dB 10, range_dB 50 and ds_y_range_dB 0 the zero line is at 5
    // and a sample of 1.0 reaches 10; with ds_y_range_dB -20, a sample of 0.1 does.
    const float scale = ds.range_dB / 10.0f * std::pow(10.0f, -ds.ds_y_range_dB / 20.0f);
    for (int b = 0; b < bands; ++b)
        response[b] = scale * response[b] + ds.max_dB - ds.range_dB / 10.0f;

    const int firstHarmonic = n;
    for (int k = 2; k < harmonics + 2; ++k) {
        float* h = start(CurveMeasured, kHarmonicNames[k - 2]);
        const int mode = type == 2 || type == 4 ? k : 1;
        // The response of harmonic k lies harm_ms[k - 2] before that of the fundamental, so the
        // window keeps its length and moves back by that much.
        spectrum(flags, speakers, mics, -1, lengthMs, ds.ds_start_ms - mezMeasurement.harm_ms[k - 2], gainDb, h,
                 mode);
        if (type == 0)
            continue;
        for (int b = 0; b < bands; ++b) {
            const float f = mezState.band_freq[b];
            const bool harmonicTypes = type == 1 || type == 3;
            // A third harmonic at 300 Hz was excited by the fundamental at 100 Hz, so types 1 and
            // 3 compare it with the band nearest to 100 Hz.
            const int at = harmonicTypes ? nearestBand(f / k) : b;
            h[b] /= (at >= 0 ? fundamental[at] : 0.0f) + kFloor;
            // After this division the value 1, or 0 dB, means exactly at the threshold, which is
            // where the threshold line is drawn below.
            if (type >= 3)
                h[b] /= std::pow(10.0f, AudibilityThreshold::levelAtDb(k, harmonicTypes ? f / k : f) / 10.0f);
        }
    }
    const int lastHarmonic = n;

    if (type != 3 && harmonics >= 2) {
        float* thd = start(CurveAverage, "Total Harmonic Distortion (THD)");
        // Adds the harmonics' powers per band, so two at -40 dB give about -37 dB. NaN marks a
        // band without a value and is skipped, as one would spoil the sum; a band with no values
        // at all stays NaN.
        for (int b = 0; b < bands; ++b) {
            float total = 0.0f;
            bool any = false;
            for (int c = firstHarmonic; c < lastHarmonic; ++c)
                if (!std::isnan(bank.curve[c][b])) {
                    total += bank.curve[c][b];
                    any = true;
                }
            thd[b] = any ? total : std::numeric_limits<float>::quiet_NaN();
        }
    }
    if (type <= 1) {
        // The noise window is shorter than or different from the signal's, and noise energy grows
        // with window length, so the gain makes up for it: for a signal window of 400 ms it adds
        // 10 log10(400 / 100), about 6 dB.
        float* noise = start(CurveNoise, "Noise");
        spectrum(flags, speakers, mics, -1, kNoiseLengthMs, kNoiseStartMs,
                 gainDb + 10.0f * std::log10(lengthMs / kNoiseLengthMs), noise);
        if (type == 1)
            for (int b = 0; b < bands; ++b)
                noise[b] /= fundamental[b] + kFloor;
    }

    if (type >= 1)
        std::fill(fundamental, fundamental + bands, 1.0f);
    // Row 1 is the impulse response, which is already in plot coordinates and must not go through
    // the logarithm.
    finishSpectra(bank, n, 1);

    int first = 0;
    if (type >= 1) {
        // Relative curves: the fundamental and its impulse response say nothing.
        first = 2;
        if (type >= 3) {
            // Added after the conversion, so the zeros it is filled with are 0 dB as they stand.
            float* line = start(CurveEq, "Audibility Threshold");
            std::fill(line, line + bands, 0.0f);
        }
    }
    // Moves the entries down over the dropped rows. Going upwards is safe for the overlap, since
    // each entry is read before it is overwritten. The sample data stays in place: curves[0] then
    // simply points to row 2.
    for (int c = first; c < n; ++c) {
        curves[c - first] = bank.curve[c];
        names[c - first] = names[c];
        bank.points[c - first] = bank.points[c];
        bank.kinds[c - first] = bank.kinds[c];
    }
    count = n - first;
    recomputeDistortion = false;
}

void MEZDelegate::getTimeDomainCurves(const float** curves, int& count, int& points, const char** names, int mode,
                                      float& yRangeDb)
{
    const DisplayState& d = currentProject.display;
    const MeasurementSettings& ms = currentProject.measurement;
    const TimeDomainSettings& td = currentProject.timedomain;
    const NoiseSettings& noise = currentProject.noise;
    count = 0;
    points = 0;

    if (mode == 0 && showVerification && verificationChannelCount > 0) {
        for (int i = 0; i < std::min((int)verificationChannelCount, kMaxSpeakers); ++i) {
            if (!hasBit(d.spk_include, i) || (verificationBassManaged && hasBit(ms.subs, i)))
                continue;
            curves[count] = verificationTimeCurves[i];
            names[count] = verificationNames[i] != nullptr ? verificationNames[i] : speakerName(i);
            ++count;
        }
        points = verificationTimePoints;
        yRangeDb = td.ir_y_range_dB - verificationLevelOffset;
        return;
    }

    int mic = td.mic;
    float startMs = td.ir_start_ms, stopMs = td.ir_stop_ms;
    int filter = td.ir_filter;
    bool longWindow = false;
    yRangeDb = td.ir_y_range_dB;
    if (mode == 0 && td.large_ir_offset) {
        longWindow = true;
        startMs = td.ir_lio_start_ms;
        stopMs = td.ir_lio_stop_ms;
        yRangeDb = td.ir_lio_y_range_dB;
    }
    // Modes 2 to 5 take their window and positions from the noise settings: 2 and 4 serve the left
    // position, 3 and 5 the right. The right window is moved by mic_R_delay only if it uses a
    // different position from the left.
    if (mode >= 2) {
        const int p = std::clamp((int)noise.auralization_select, 0, kAuralizationPresets - 1);
        const bool right = mode == 3 || mode == 5;
        mic = right ? noise.mic_R[p] : noise.mic_L[p];
        startMs = noise.auralization_ir_start_ms;
        stopMs = noise.auralization_ir_stop_ms;
        filter = 0;
        if (right && noise.mic_R[p] != noise.mic_L[p]) {
            startMs += noise.mic_R_delay[p];
            stopMs += noise.mic_R_delay[p];
        }
    }

    // Only mode 0 is tied to the flag; the other modes are computed on every call.
    if (mode == 0 && !recomputeTimeDomain)
        return;
    if (!hasMeasurement() || !libraryReady() || mic < 0 || mic >= libraryMics())
        return;
    // Modes 4 and 5 plot with no flags at all, so they need no calibration parameters pushed.
    const bool unprocessed = mode == 4 || mode == 5;
    // The other modes serve the headphone filters, which updateCalibrationParams rebuilds.
    if (mode == 0)
        updateCalibrationParams(true);
    else if (!unprocessed)
        pushCalibrationParams(false);

    const uint64_t selected = d.spk_include & firstBits(librarySpeakers());
    const bool bassManaged = !unprocessed && !longWindow && bassManagementActive(selected);
    const int flags = unprocessed ? 0 : processingFlags() | (bassManaged ? kFlagsBassManaged : 0) | crossoverFlags();
    const float lengthMs = stopMs - startMs;
    const int centre =
        bassManaged ? prepareBassSignals(BassView::TimeDomain, flags, bitOf(mic), lengthMs, startMs) : -1;

    TimeBank<kMaxTimeDomainCurves>& bank = mode == 0 ? timeViewBank : timeOtherBank;
    Member members[kMaxSpeakers];
    const int listed = speakerCurves(selected, bassManaged, flags, members);
    int n = 0;
    int common = 0;
    int subCurves[kMaxSpeakers];
    int subCount = 0;
    for (int c = 0; c < listed; ++c) {
        const Member& member = members[c];
        float* out = bank.curve[n];
        int got = 0;
        // mez_time_window takes no processing flags, so the trims are applied by hand. Starting
        // delay_trim earlier makes the response appear that much later: with 2 ms and a start of
        // -10 ms it is read from -12 ms. The gain trim is a factor on the samples, about 0.5 for
        // -6 dB.
        if (longWindow) {
            const int s = member.speaker;
            check(mez_time_window(&mezState, &mezMeasurement, s, mic, lengthMs, startMs - currentMixer.delay_trim[s],
                                  d.normalize_dB, out, &got),
                  "%s: Error in mez_time_plot!\n");
            const float gain = std::pow(10.0f, currentMixer.gain_trim[s] / 20.0f);
            for (int i = 0; i < got; ++i)
                out[i] *= gain;
        } else {
            check(mez_time_plot(&mezState, &mezMeasurement, member.flags, member.speakers, mic, centre, lengthMs,
                                startMs, d.normalize_dB, (float)filter, td.ir_filter_Hz, td.ir_filter_oct, out, &got),
                  "%s: Error in mez_time_plot!\n");
        }
        // The long window may reach past a response's end: the rest is silence.
        if (got < common)
            std::fill(out + got, out + common, 0.0f);
        else if (got > common) {
            // Keeps the rule that every finished row is valid over `common` samples, because a
            // bank row still holds old data behind its end. For lengths 1000, 800 and 1200, the
            // second row is padded by 200 zeros, and the first two are then extended from 1000 to
            // 1200.
            for (int e = 0; e < n; ++e)
                std::fill(bank.curve[e] + common, bank.curve[e] + got, 0.0f);
            common = got;
        }
        names[n] = member.name;
        if (member.subwoofer)
            subCurves[subCount++] = n;
        ++n;
    }
    // Adds samples and not powers, so the phase between the subwoofers counts. The padding above
    // makes the equal length of the rows certain.
    if (!bassManaged && !longWindow && subCount > 1) {
        float* sum = bank.curve[n];
        std::fill(sum, sum + common, 0.0f);
        for (int k = 0; k < subCount; ++k)
            for (int i = 0; i < common; ++i)
                sum[i] += bank.curve[subCurves[k]][i];
        names[n++] = "Sum SUB";
    }

    int factor = 1;
    if (mode == 0 && common >= kDecimateFrom) {
        // The marker positions below divide by this factor, so it has to agree with the step that
        // decimate uses. Reducing comes before the markers are drawn, as a marker is a single
        // point.
        factor = common / kDecimatedPoints;
        int reduced = common;
        for (int c = 0; c < n; ++c)
            reduced = decimate(bank.curve[c], common);
        common = reduced;
    }

    if (longWindow) {
        const float spike = kMarkerSpike * std::pow(10.0f, td.ir_lio_y_range_dB / 20.0f);
        const float perMs = mezState.fs / 1000.0f / factor;
        auto mark = [&](float* curve, float atMs) {
            // At 48000 Hz and a factor of 4 there are 12 points per ms, so with a start of -500 ms
            // the time 0 falls on point 6000. Rounding down instead of towards zero keeps a time
            // just before the window from landing on point 0; times outside it get no marker.
            const double index = std::floor((atMs - startMs) * perMs);
            if (index >= 0.0 && index < common)
                curve[(int)index] = spike;
        };
        float* fundamental = bank.curve[n];
        std::fill(fundamental, fundamental + common, kMarkerFloor);
        mark(fundamental, 0.0f);
        names[n++] = "Fundamental";
        float* harmonics = bank.curve[n];
        std::fill(harmonics, harmonics + common, kMarkerFloor);
        for (int k = 0; k < MEZ_NUM_HARMONICS; ++k)
            mark(harmonics, -mezMeasurement.harm_ms[k]);
        names[n++] = "Harmonic Distortions 2-7";
    }

    for (int c = 0; c < n; ++c)
        curves[c] = bank.curve[c];
    count = n;
    points = common;
    // The other modes must leave the flag alone, or the view would miss a recomputation it still
    // needs.
    if (mode == 0)
        recomputeTimeDomain = false;
}

void MEZDelegate::getClarityCurves(const float** curves, int& count, int& points, const char** names)
{
    count = 0;
    points = 0;
    if (!recomputeClarity || !libraryReady())
        return;
    const ClaritySettings& cl = currentProject.clarity;
    const DisplayState& d = currentProject.display;
    const int band = std::clamp((int)cl.band, 0, kClarityBands - 1);
    const float fs = mezState.fs;

    uint64_t mics = bitOf(cl.mic);
    if (cl.mic == currentProject.measurement.nchan_mic)
        mics = d.mic_include;
    // Positions the library does not have are dropped, whether they come from the single choice or
    // from the include mask.
    mics &= firstBits(libraryMics());
    const uint64_t selected = cl.spk_include & firstBits(librarySpeakers());
    const bool bassManaged = bassManagementActive(selected);
    std::fill(clarityAccumulator, clarityAccumulator + kBlocks, kFloor);
    updateCalibrationParams(true);
    const int flags = processingFlags() | (bassManaged ? kFlagsBassManaged : 0) | crossoverFlags();
    const int centre = bassManaged ? prepareBassSignals(BassView::Clarity, flags, mics, cl.ir_stop_ms, 0.0f) : -1;

    Member members[kMaxSpeakers];
    const int listed = speakerCurves(selected, bassManaged, flags, members);
    int blocks = 0;
    for (int c = 0; c < listed; ++c) {
        for (int j = 0; j < libraryMics(); ++j) {
            if (!hasBit(mics, j))
                continue;
            int got = 0;
            check(mez_time_plot(&mezState, &mezMeasurement, members[c].flags, members[c].speakers, j, centre,
                                cl.ir_stop_ms, 0.0f, d.normalize_dB, 0.0f, 0.0f, 0.0f, timeScratch, &got),
                  "%s: Error in mez_time_plot!\n");
            // Only whole blocks count, so a partial block at the end is dropped; the row length
            // limits the number as well.
            const int count512 = std::min(got / kFitBlock, kBlocks);
            roomfit_band_energy(fs, timeScratch, got, band, clarityEnergies, count512);
            // Each response is trimmed before it is added, so that quiet leading blocks of one do
            // not shift its loud part against the others.
            roomfit_trim(clarityEnergies, count512, kClarityTrimDb);
            if (cl.sort)
                roomfit_smooth(clarityEnergies, count512, 0);
            // Energies are added over all curves and positions, so the responses cannot cancel
            // each other. A shorter response adds nothing to the later blocks, and `blocks`
            // follows the longest.
            for (int b = 0; b < count512; ++b)
                clarityAccumulator[b] += clarityEnergies[b];
            blocks = std::max(blocks, count512);
        }
    }

    float* response = clarityBank[0];
    float* schroeder = clarityBank[1];
    float* model = clarityBank[2];
    float* withClarity = clarityBank[3];
    float* negative = clarityBank[4];
    float largest = kFloor;
    for (int b = 0; b < blocks; ++b)
        largest = std::max(largest, clarityAccumulator[b]);
    for (int b = 0; b < blocks; ++b)
        response[b] = clarityAccumulator[b] / largest;
    double tail = 0.0;
    // Sums from the end to the front and then divides by the total, so the curve starts at 1. A
    // response of 1, 0.5, 0.25 gives 1.75, 0.75, 0.25, and after the division 1, 0.43, 0.14.
    for (int b = blocks - 1; b >= 0; --b) {
        tail += response[b];
        schroeder[b] = (float)tail;
    }
    // With no blocks nothing was written in this call, so the row's old first value must not be
    // read.
    const float first = blocks > 0 ? schroeder[0] : 1.0f;
    for (int b = 0; b < blocks; ++b)
        schroeder[b] /= first;

    if (clarityFitRequested) {
        // Changes gain and reverberation time of the chosen band directly in the applied mixer;
        // er_ms is only an input. The copy to project.mixer then keeps both projects in step.
        roomfit_search(fs, kFitBlock, blocks, response, currentMixer.er_ms[band], &currentMixer.r_gain_dB[band],
                       &currentMixer.r_rt60_ms[band]);
        project.mixer = currentMixer;
        // Makes the fit run once per request, and is cleared before applyMixerState, so that a
        // fetch caused by that call would not start it again.
        clarityFitRequested = false;
        for (int b = 0; b < kClarityBands; ++b)
            clarityBandLevels[b] = roomfit_model_level(currentProject.measurement.sfreq_Hz, kFitBlock,
                                                       currentMixer.er_ms[b], currentMixer.r_gain_dB[b],
                                                       currentMixer.r_rt60_ms[b]);
        if (m2nRenderer.load() != nullptr) {
            const MixerState fitted = currentMixer;
            applyMixerState(fitted, false);
        }
    }

    // Read after the fit, so the model curves below are drawn with the newly found values.
    const MixerState& m = currentMixer;
    float modelCurve[ROOMFIT_MODEL_LEN];
    roomfit_model_curve(fs, kFitBlock, m.er_ms[band], m.r_gain_dB[band], m.r_rt60_ms[band], modelCurve);
    roomfit_decay_response(fs, kFitBlock, m.r_gain_dB[band], m.r_rt60_ms[band], blocks, model);
    roomfit_convolve(blocks, response, ROOMFIT_MODEL_LEN, modelCurve, withClarity);
    for (int b = 0; b < blocks; ++b)
        negative[b] = -withClarity[b];

    for (int c = 0; c < kClarityCurves; ++c) {
        powerToDecibels(clarityBank[c], clarityBank[c], blocks);
        curves[c] = clarityBank[c];
        names[c] = kClarityNames[c];
    }
    count = kClarityCurves;
    points = blocks;
    recomputeClarity = false;
}
