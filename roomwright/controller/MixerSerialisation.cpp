// The mixer in INI text: project mixer sections, preset sections and the
// parameter-exchange section.
#include "roomwright/controller/MixerSerialisation.h"

#include <limits.h>
#include <math.h>

#include <algorithm>
#include <string>

#include "roomwright/controller/IniSectionReader.h"
#include "roomwright/controller/IniSectionWriter.h"
#include "roomwright/controller/ProjectFile.h"
#include "roomwright/controller/ProjectState.h"

namespace {

// ---- Ranges of values read from files ----

constexpr int kEqTypeCount = 37;  // mez_eq_type 0..36
constexpr int kCrossoverOrderMax = 5;
// These bounds serve both equaliser slots and crossovers.
constexpr float kMinHz = 20.0f, kMaxHz = 24000.0f;
constexpr float kMaxEqGainDb = 20.0f;
constexpr float kMinQ = 0.1f, kMaxQ = 100.0f;
constexpr float kMinGainTrimDb = -12.1f, kMaxGainTrimDb = 12.0f;
constexpr float kMaxDelayTrimMs = 50.0f;

// What a trim that is no number becomes.
constexpr float kTrimFallback = 0.0f;

// `value` limited to lo..hi; `fallback` when it is not a number.
float limit(double value, float lo, float hi, float fallback)
{
    // The test comes first because comparisons with NaN are false, which would let it pass through
    // both bounds unchanged. Infinities do not need the fallback; they end at lo or hi. Example:
    // 30000 within 20..24000 becomes 24000, while NaN becomes the fallback.
    if (isnan(value))
        return fallback;
    return value < lo ? lo : value > hi ? hi : (float)value;
}

int limitInt(int value, int lo, int hi)
{
    return value < lo ? lo : value > hi ? hi : value;
}

// The slot a missing type stands for: off at 2000 Hz, 0 dB, Q 1.
constexpr EqSlot kOffSlot = { 0, 2000.0f, 0.0f, 1.0f };

// An unknown type switches the slot off instead of moving to the nearest valid number, which would
// select a different kind of filter. The other values are clamped. Example: type 40 becomes 0, a
// gain of 35 dB becomes 20 dB, and a Q of 0 becomes 0.1.
void limitSlot(EqSlot& slot)
{
    if (slot.type < 0 || slot.type >= kEqTypeCount)
        slot.type = 0;
    slot.freq = limit(slot.freq, kMinHz, kMaxHz, kOffSlot.freq);
    slot.gain = limit(slot.gain, -kMaxEqGainDb, kMaxEqGainDb, kOffSlot.gain);
    slot.qfct = limit(slot.qfct, kMinQ, kMaxQ, kOffSlot.qfct);
}

// Needs a fallback from the caller because the two crossovers start from different frequencies. An
// order of 9 becomes 5 and 10 Hz becomes 20 Hz; the inversion, overlap and off flags are left as
// read.
void limitCrossover(CrossoverSettings& x, float fallbackHz)
{
    x.order = limitInt(x.order, 0, kCrossoverOrderMax);
    x.f_Hz = limit(x.f_Hz, kMinHz, kMaxHz, fallbackHz);
}

// Works on the first `channels` loudspeakers only, and on all three trim arrays at once, so
// callers must have loaded gain, delay and polarity before calling it. Any non-zero polarity
// becomes 1, so -1 and 7 both mean inverted.
void limitTrims(MixerState& m, int channels)
{
    for (int c = 0; c < channels; c++) {
        m.gain_trim[c] = limit(m.gain_trim[c], kMinGainTrimDb, kMaxGainTrimDb, kTrimFallback);
        m.delay_trim[c] = limit(m.delay_trim[c], -kMaxDelayTrimMs, kMaxDelayTrimMs, kTrimFallback);
        m.polarity[c] = m.polarity[c] != 0 ? 1 : 0;
    }
}

// A frequency written as a whole number: truncated, or rounded; 0 when it
// does not fit an int.
int truncatedHz(float hz)
{
    // The range test must precede the cast, because converting a float that does not fit an int is
    // undefined. NaN fails both comparisons and so gives 0 as well. Example: 79.9 becomes 79.
    return hz > INT_MIN && hz < INT_MAX ? (int)hz : 0;
}

int roundedHz(float hz)
{
    // Example: 79.6 becomes 80 where truncatedHz would give 79; halves move away from zero, so
    // 34.5 becomes 35.
    return hz > INT_MIN && hz < INT_MAX ? (int)lroundf(hz) : 0;
}

// ---- Project mixer sections ----

// Tone control and the level that goes with the equalisers.
void putToneKeys(IniSectionWriter& w, const MixerState& m)
{
    w.putFloat(m.bass_freq, "bass_freq");
    w.putFloat(m.bass_gain, "bass_gain");
    w.putFloat(m.treble_freq, "treble_freq");
    w.putFloat(m.treble_gain, "treble_gain");
    w.putFloat(m.apply_eq_gain, "apply_eq_gain");
}

// Takes zero-based indices and writes one-based keys: c = 0 and e = 2 give type_ch1_eq3. The
// project and preset readers build their keys the same way, so a change here must be made in both
// of them.
void putSlot(IniSectionWriter& w, const EqSlot& s, int c, int e)
{
    w.putInt(s.type, "type_ch%d_eq%d", c + 1, e + 1);
    w.putFloat(s.freq, "freq_ch%d_eq%d", c + 1, e + 1);
    w.putFloat(s.gain, "gain_ch%d_eq%d", c + 1, e + 1);
    w.putFloat(s.qfct, "qfct_ch%d_eq%d", c + 1, e + 1);
}

// The untyped source lets writers with different inputs share one signature for iniWriteSections;
// this one must be given a ProjectState. The loudspeaker count comes from the measurement, not
// from the mixer, and readMixer loops over the same count.
int writeMixer(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const MixerState& m = p.mixer;
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    const int neq = iniLoopCount(m.neq, kMixerEqSlots);
    IniSectionWriter w(d, "mixer");
    w.putInt(m.apply_trim, "apply_trim");
    w.putInt(m.apply_eq, "apply_eq");
    w.putInt(m.apply_tc, "apply_tc");
    w.putInt(m.ch2_uses_ch1_del, "ch2_uses_ch1_del");
    w.putInt(m.neq, "neq");
    for (int c = 0; c < spk; c++) {
        // The bypass keys here and below are constant text, not mixer state, and readMixer does
        // not look at them.
        w.putText("0", "gain_trim_bypass_ch%d", c + 1);
        w.putFloat(m.gain_trim[c], "gain_trim_ch%d", c + 1);
    }
    for (int c = 0; c < spk; c++) {
        w.putText("0", "delay_trim_bypass_ch%d", c + 1);
        w.putFloat(m.delay_trim[c], "delay_trim_ch%d", c + 1);
    }
    for (int c = 0; c < spk; c++) {
        w.putText("0", "polarity_bypass_ch%d", c + 1);
        w.putInt(m.polarity[c], "polarity_ch%d", c + 1);
    }
    for (int e = 0; e < neq; e++)
        for (int c = 0; c < spk; c++)
            w.putInt(c, "groups_ch%d_eq%d", c + 1, e + 1);
    for (int c = 0; c < spk; c++) {
        for (int e = 0; e < neq; e++) {
            w.putText("0", "bypass_ch%d_eq%d", c + 1, e + 1);
            putSlot(w, m.eq[c][e], c, e);
        }
    }
    putToneKeys(w, m);
    return w.result();
}

// The project and preset sections pass true for wholeHz and lose the fraction, while the parameter
// exchange passes false and keeps it. A crossover at 80.7 Hz is thus written as 80 in the first
// two and as a float in the third. readCrossover accepts either form because it reads a float.
void putCrossover(IniSectionWriter& w, const CrossoverSettings& x, int n, bool wholeHz)
{
    w.putInt(x.order, "cross_over_%d_order", n);
    if (wholeHz)
        w.putInt(truncatedHz(x.f_Hz), "cross_over_%d_f_Hz", n);
    else
        w.putFloat(x.f_Hz, "cross_over_%d_f_Hz", n);
    w.putInt(x.lp_inv, "cross_over_%d_lp_inv", n);
    w.putInt(x.f_overlap, "cross_over_%d_f_overlap", n);
    w.putInt(x.lp_off, "cross_over_%d_lp_off", n);
    w.putInt(x.hp_off, "cross_over_%d_hp_off", n);
}

int writeBassManagement(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const MixerState& m = p.mixer;
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    IniSectionWriter w(d, "bmgt");
    w.putInt(m.apply_bm, "apply_bm");
    for (int c = 0; c < spk; c++)
        w.putInt(m.spk_size[c], "spk_size_ch%d", c + 1);
    w.putInt(m.limiter, "limiter");
    putCrossover(w, m.cross_over_1, 1, true);
    putCrossover(w, m.cross_over_2, 2, true);
    w.putFloat(m.bass_gain_dB, "bass_gain_dB");
    w.putInt(m.ignore_sub, "ignore_sub");
    // The switch is derived from the frequency and written beside it. readBassManagement consults
    // it only when it finds no usable bass_hp_Hz, so the frequency has precedence when both are
    // present.
    w.putInt(m.bass_hp_Hz > 0.0f ? 1 : 0, "bass_hp");
    w.putInt(roundedHz(m.bass_hp_Hz), "bass_hp_Hz");
    w.putFloat(m.sub_overhead_dB, "sub_overhead_dB");
    return w.result();
}

// Values go straight into the project's mixer as they are read, so a false result can leave it
// partly changed. The measurement's loudspeaker count must be loaded beforehand, since it decides
// how many loudspeakers are read.
bool readMixer(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "mixer", &problem, replaced);
    MixerState& m = p.mixer;
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    m.apply_trim = r.getInt(0, "apply_trim");
    m.apply_eq = r.getInt(0, "apply_eq");
    m.apply_tc = r.getInt(0, "apply_tc");
    m.ch2_uses_ch1_del = r.getInt(0, "ch2_uses_ch1_del");
    const int neq = r.getInt(kMixerEqSlotsMin, "neq");
    // Too many equalisers are refused rather than cut down, which would silently drop filters; too
    // few are raised to the minimum. The check comes before the count is stored, so a refused file
    // leaves m.neq as it was, though the switches above have already been replaced.
    if (neq > kMixerEqSlotsUsable)
        return r.refuse("neq", "a loudspeaker has at most 20 equalisers.");
    m.neq = std::max(neq, kMixerEqSlotsMin);
    for (int c = 0; c < spk; c++)
        m.gain_trim[c] = (float)r.requireFloatOr(kTrimFallback, "gain_trim_ch%d", c + 1);
    for (int c = 0; c < spk; c++)
        m.delay_trim[c] = (float)r.requireFloatOr(kTrimFallback, "delay_trim_ch%d", c + 1);
    for (int c = 0; c < spk; c++) {
        int polarity = r.getInt(0, "polarity_ch%d", c + 1);
        // iniAbsent has to be turned into 0 here, because limitTrims makes 1 of every non-zero
        // polarity and could otherwise invert a loudspeaker that has no such key.
        m.polarity[c] = polarity == iniAbsent ? 0 : polarity;
    }
    limitTrims(m, spk);
    for (int c = 0; c < spk; c++) {
        for (int e = 0; e < m.neq; e++) {
            EqSlot& s = m.eq[c][e];
            // iniAbsent as the default tells a missing type from a stored 0. A slot without a type
            // is reset as a whole and its other three keys are not asked for, which matters when
            // neq was raised above the number of slots in the file. A stored type of 0 still has
            // its frequency, gain and Q read.
            s.type = r.getInt(iniAbsent, "type_ch%d_eq%d", c + 1, e + 1);
            if (s.type == iniAbsent) {
                s = kOffSlot;
                continue;
            }
            s.freq = (float)r.requireFloatOr(kOffSlot.freq, "freq_ch%d_eq%d", c + 1, e + 1);
            s.gain = (float)r.requireFloatOr(kOffSlot.gain, "gain_ch%d_eq%d", c + 1, e + 1);
            s.qfct = (float)r.requireFloatOr(kOffSlot.qfct, "qfct_ch%d_eq%d", c + 1, e + 1);
            limitSlot(s);
        }
    }
    m.bass_freq = (float)r.getFloat(100.0, "bass_freq");
    m.bass_gain = (float)r.getFloat(0.0, "bass_gain");
    m.treble_freq = (float)r.getFloat(6000.0, "treble_freq");
    m.treble_gain = (float)r.getFloat(0.0, "treble_gain");
    m.apply_eq_gain = (float)r.getFloat(0.0, "apply_eq_gain");
    // Missing keys are collected by the reader and judged once, after the whole section has been
    // read.
    return !r.missing();
}

// Crossover keys of the project and preset sections; the frequency is read
// as a float, the other keys as `flagsRequired` says.
void readCrossover(IniSectionReader& r, CrossoverSettings& x, int n, bool flagsRequired, float fallbackHz)
{
    x.order = r.requireInt("cross_over_%d_order", n);
    x.f_Hz = (float)r.requireFloatOr(fallbackHz, "cross_over_%d_f_Hz", n);
    if (flagsRequired) {
        x.lp_inv = r.requireInt("cross_over_%d_lp_inv", n);
        x.f_overlap = r.requireInt("cross_over_%d_f_overlap", n);
        x.lp_off = r.requireInt("cross_over_%d_lp_off", n);
        x.hp_off = r.requireInt("cross_over_%d_hp_off", n);
    } else {
        x.lp_inv = r.getInt(0, "cross_over_%d_lp_inv", n);
        x.f_overlap = r.getInt(0, "cross_over_%d_f_overlap", n);
        x.lp_off = r.getInt(0, "cross_over_%d_lp_off", n);
        x.hp_off = r.getInt(0, "cross_over_%d_hp_off", n);
    }
    // Runs after all keys are read. The same fallbackHz is handed to the key read above and to the
    // limit here, where it replaces a frequency that is not a number.
    limitCrossover(x, fallbackHz);
}

// Reads into the same mixer that readMixer fills, touching only the bass-management fields. Sizes
// and crossover orders are required, while the crossover flags may be left out of a project file
// and then start at 0.
bool readBassManagement(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "bmgt", &problem, replaced);
    MixerState& m = p.mixer;
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    m.apply_bm = r.getInt(0, "apply_bm");
    for (int c = 0; c < spk; c++)
        m.spk_size[c] = r.requireInt("spk_size_ch%d", c + 1);
    m.limiter = r.getInt(2, "limiter");
    readCrossover(r, m.cross_over_1, 1, false, 80.0f);
    readCrossover(r, m.cross_over_2, 2, false, 100.0f);
    m.bass_gain_dB = (float)r.requireFloat("bass_gain_dB");
    int ignore = r.getInt(0, "ignore_sub");
    m.ignore_sub = ignore == iniAbsent ? 0 : ignore;
    // An explicit 0 is a valid value and keeps the filter off; only an absent or negative
    // frequency leads to the older switch. With that switch, 1 gives 35 Hz and 0 gives 0 Hz. When
    // neither key is usable, markMissing makes the section count as incomplete.
    double hz = r.getFloat(iniAbsent, "bass_hp_Hz");
    if (hz == iniAbsent || hz < 0.0) {
        // Older files carry the subsonic filter as a switch only.
        int on = r.getInt(iniAbsent, "bass_hp");
        if (on == iniAbsent || on < 0)
            r.markMissing();
        hz = on >= 1 ? 35.0 : 0.0;
    }
    m.bass_hp_Hz = (float)hz;
    m.sub_overhead_dB = (float)r.getFloat(1000.0, "sub_overhead_dB");
    return !r.missing();
}

// ---- Preset sections ----

struct PresetSource {
    const ProjectState* project;
    int index;
    const char* section;
};

int writePreset(dictionary* d, const void* source)
{
    const PresetSource& ps = *static_cast<const PresetSource*>(source);
    const ProjectState& p = *ps.project;
    const MixerState& m = p.dsp_presets[ps.index];
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    // The slot count is the main mixer's, not the preset's own. A preset section carries no neq
    // key, and readPresetSection uses the main mixer's count as well, so both sides agree only
    // while that count is the same.
    const int neq = iniLoopCount(p.mixer.neq, kMixerEqSlots);
    IniSectionWriter w(d, ps.section);
    w.putInt(m.apply_trim, "apply_trim");
    w.putInt(m.apply_eq, "apply_eq");
    w.putInt(m.apply_tc, "apply_tc");
    w.putInt(m.ch2_uses_ch1_del, "ch2_uses_ch1_del");
    for (int c = 0; c < spk; c++)
        w.putFloat(m.gain_trim[c], "gain_trim_ch%d", c + 1);
    for (int c = 0; c < spk; c++)
        w.putFloat(m.delay_trim[c], "delay_trim_ch%d", c + 1);
    for (int c = 0; c < spk; c++)
        w.putInt(m.polarity[c], "polarity_ch%d", c + 1);
    for (int c = 0; c < spk; c++)
        for (int e = 0; e < neq; e++)
            putSlot(w, m.eq[c][e], c, e);
    putToneKeys(w, m);
    w.putInt(m.apply_bm, "apply_bm");
    for (int c = 0; c < spk; c++)
        w.putInt(m.spk_size[c], "spk_size_ch%d", c + 1);
    putCrossover(w, m.cross_over_1, 1, true);
    putCrossover(w, m.cross_over_2, 2, true);
    w.putFloat(m.bass_gain_dB, "bass_gain_dB");
    w.putInt(roundedHz(m.bass_hp_Hz), "bass_hp_Hz");
    w.putFloat(m.sub_overhead_dB, "sub_overhead_dB");
    // Base 1 gives er_ms_1 for the first band, which is the numbering readClarityBandKeys expects.
    putClarityBandKeys(w, m, 1);
    w.putInt(m.clarity_tuning, "clarity_tuning");
    putUpmixKeys(w, m);
    w.putFloat(m.gain_dB, "gain_dB");
    for (int c = 0; c < spk; c++)
        w.putFloat(m.spk_gain[c], "spk_gain_%d", c + 1);
    w.putMask(m.spk_L, "spk_L");
    w.putMask(m.spk_R, "spk_R");
    w.putFloat(m.hp_immersive_on_gain, "hp_immersive_on_gain");
    w.putText("1", "clarity_td");
    return w.result();
}

// ---- Parameter-exchange section ----

int writeDspParams(dictionary* d, const void* source)
{
    const MixerState& m = *static_cast<const MixerState*>(source);
    IniSectionWriter w(d, "dsp_params");
    w.putInt(m.neq, "neq");
    w.putInt(m.apply_trim, "apply_trim");
    w.putInt(m.apply_eq, "apply_eq");
    w.putFloat(m.apply_eq_gain, "apply_eq_gain");
    w.putInt(m.apply_tc, "apply_tc");
    w.putInt(m.ch2_uses_ch1_del, "ch2_uses_ch1_del");
    for (int c = 0; c < kMixerChannels; c++)
        w.putFloat(m.gain_trim[c], "gain_trim_%d", c);
    for (int c = 0; c < kMixerChannels; c++)
        w.putFloat(m.delay_trim[c], "delay_trim_%d", c);
    for (int c = 0; c < kMixerChannels; c++)
        w.putInt(m.polarity[c], "polarity_%d", c);
    for (int c = 0; c < kMixerChannels; c++) {
        for (int e = 0; e < kMixerEqSlots; e++) {
            const EqSlot& s = m.eq[c][e];
            w.putInt(s.type, "eq_type_%d_%d", c, e);
            w.putFloat(s.freq, "eq_freq_%d_%d", c, e);
            w.putFloat(s.gain, "eq_gain_%d_%d", c, e);
            w.putFloat(s.qfct, "eq_qcft_%d_%d", c, e);
        }
    }
    for (int c = 0; c < kMixerChannels; c++)
        for (int e = 0; e < kMixerEqSlots; e++)
            w.putInt(m.grps[c][e], "eq_grps_%d_%d", c, e);
    w.putFloat(m.bass_freq, "bass_freq");
    w.putFloat(m.bass_gain, "bass_gain");
    w.putFloat(m.treble_freq, "treble_freq");
    w.putFloat(m.treble_gain, "treble_gain");
    w.putInt(m.apply_bm, "apply_bm");
    for (int c = 0; c < kMixerChannels; c++)
        w.putInt(m.spk_size[c], "spk_size_%d", c);
    w.putInt(m.limiter, "limiter");
    // Passing false keeps fractions of a hertz, as the float write of bass_hp_Hz does below.
    putCrossover(w, m.cross_over_1, 1, false);
    putCrossover(w, m.cross_over_2, 2, false);
    w.putFloat(m.bass_gain_dB, "bass_gain_dB");
    w.putFloat(m.bass_hp_Hz, "bass_hp_Hz");
    w.putInt(m.ignore_sub, "ignore_subs");
    w.putFloat(m.sub_overhead_dB, "sub_overhead_dB");
    w.putInt(m.apply_corvastic, "apply_corvastic");
    w.putFloat(m.center, "center");
    w.putFloat(m.center_gain_dB, "center_gain_dB");
    w.putFloat(m.depth, "depth");
    w.putFloat(m.immersion, "immersion");
    w.putFloat(m.immersion_high, "immersion_high");
    w.putFloat(m.immersion_size, "immersion_size");
    w.putFloat(m.clarity, "clarity");
    w.putInt(m.mono_upmix, "mono_upmix");
    w.putInt(m.clarity_tuning, "clarity_tuning");
    w.putInt(m.trm_on, "trm_on");
    w.putInt(m.center_eq, "center_eq");
    w.putInt(m.center_xo, "center_xo");
    w.putFloat(m.center_xo_Hz, "center_xo_Hz");
    w.putInt(m.broadcast_upmix, "broadcast_upmix");
    w.putInt(m.center_in_dmx, "center_in_dmx");
    w.putFloat(m.lfe_gain_dB, "lfe_gain_dB");
    // Base 0 follows the zero-based numbering of this section, so the first band is er_ms_0 here.
    putClarityBandKeys(w, m, 0);
    w.putFloat(m.gain_dB, "gain_dB");
    w.putMask(m.spk_L, "spk_L");
    w.putMask(m.spk_R, "spk_R");
    for (int c = 0; c < kMixerChannels; c++)
        w.putFloat(m.spk_gain[c], "spk_gain_%d", c);
    w.putFloat(m.hp_immersive_on_gain, "hp_immersive_on_gain");
    return w.result();
}

} // namespace

int writeMixerSections(const ProjectState& project, FILE* file)
{
    // The count passed below must match the length of this table. Both writers take their source
    // as a ProjectState, which is what the call hands them.
    static int (*const writers[])(dictionary*, const void*) = { writeMixer, writeBassManagement };
    return iniWriteSections(file, writers, 2, &project);
}

int readMixerSections(ProjectState& project, const dictionary* d, std::string* problem, zeq_file_report* replaced)
{
    std::string first;
    // The bass-management section is read only if the mixer section was complete, so `first`
    // describes the section that failed. On failure the project keeps whatever was read up to
    // then, so a caller that needs the old mixer must work on a copy.
    const bool complete = readMixer(d, project, first, replaced) && readBassManagement(d, project, first, replaced);
    if (!complete && problem != nullptr)
        *problem = first;
    return complete ? 0 : 1;
}

// Owns the dictionary for the duration of the call and frees it whether or not the sections were
// complete. A file that cannot be loaded gives the same result, 1, as an incomplete one.
int readMixerSections(ProjectState& project, const char* path)
{
    dictionary* d = iniLoadReaderDictionary(path);
    if (d == nullptr)
        return 1;
    const int rc = readMixerSections(project, d, nullptr);
    iniparser_freedict(d);
    return rc;
}

int writePresetSections(const ProjectState& project, FILE* file)
{
    // Index 0 is written as preset_1. The first failure ends the loop and its code is returned;
    // sections written before it stay in the file.
    for (int q = 0; q < kDspPresets; q++) {
        char section[32];
        snprintf(section, sizeof section, "preset_%d", q + 1);
        int rc = writePresetSection(project, q, section, file);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int writePresetSection(const ProjectState& project, int index, const char* section, FILE* file)
{
    // The index is checked here because writePreset uses it on dsp_presets without a test of its
    // own.
    if (index < 0 || index >= kDspPresets)
        return iniWriteEntryFailed;
    static int (*const writers[])(dictionary*, const void*) = { writePreset };
    // Lives on the stack, which is enough because the writer is used only during the call below.
    const PresetSource source = { &project, index, section };
    return iniWriteSections(file, writers, 1, &source);
}

// Returns how many presets were complete from the start, with kDspPresets meaning all of them. If
// preset_3 fails the result is 2: the first two are loaded, the third has already been overwritten
// in part, and later ones are untouched.
int readPresetSections(ProjectState& project, const dictionary* d, zeq_file_report* replaced)
{
    for (int q = 0; q < kDspPresets; q++) {
        char section[32];
        snprintf(section, sizeof section, "preset_%d", q + 1);
        if (readPresetSection(project, q, section, d, replaced) != 0)
            return q;
    }
    return kDspPresets;
}

int readPresetSections(ProjectState& project, const char* path)
{
    // Without a dictionary every key is absent, so the first preset fails.
    dictionary* d = iniLoadReaderDictionary(path);
    const int complete = readPresetSections(project, d);
    if (d != nullptr)
        iniparser_freedict(d);
    return complete;
}

// Returns 0 when the section is complete, else 1. The main mixer must be read first, since it
// supplies both the starting values and the slot count.
int readPresetSection(ProjectState& project, int index, const char* section, const dictionary* d,
                      zeq_file_report* replaced)
{
    if (index < 0 || index >= kDspPresets)
        return 1;
    // What the section does not set stays as in the main mixer.
    MixerState& m = project.dsp_presets[index];
    // Overwrites the preset before any key is read, so its former content is gone even when the
    // section turns out incomplete. The limiter and ignore_sub are among the fields that keep the
    // main mixer's value, as this function reads no key for them.
    m = project.mixer;
    const int spk = iniLoopCount(project.measurement.nchan_spk, kMixerChannels);
    const int neq = iniLoopCount(project.mixer.neq, kMixerEqSlots);
    IniSectionReader r(d, section, nullptr, replaced);
    m.apply_trim = r.requireInt("apply_trim");
    m.apply_eq = r.requireInt("apply_eq");
    m.apply_tc = r.requireInt("apply_tc");
    m.ch2_uses_ch1_del = r.requireInt("ch2_uses_ch1_del");
    for (int c = 0; c < spk; c++)
        m.gain_trim[c] = (float)r.requireFloatOr(kTrimFallback, "gain_trim_ch%d", c + 1);
    for (int c = 0; c < spk; c++)
        m.delay_trim[c] = (float)r.requireFloatOr(kTrimFallback, "delay_trim_ch%d", c + 1);
    for (int c = 0; c < spk; c++)
        m.polarity[c] = r.requireInt("polarity_ch%d", c + 1);
    limitTrims(m, spk);
    for (int c = 0; c < spk; c++) {
        for (int e = 0; e < neq; e++) {
            EqSlot& s = m.eq[c][e];
            // Slot keys have fallbacks here instead of being required, so a slot without keys
            // becomes off at 2000 Hz. These fallbacks matter because the copy above would
            // otherwise leave the main mixer's equaliser in the slot.
            s.type = r.getInt(kOffSlot.type, "type_ch%d_eq%d", c + 1, e + 1);
            s.freq = (float)r.getFloat(kOffSlot.freq, "freq_ch%d_eq%d", c + 1, e + 1);
            s.gain = (float)r.getFloat(kOffSlot.gain, "gain_ch%d_eq%d", c + 1, e + 1);
            s.qfct = (float)r.getFloat(kOffSlot.qfct, "qfct_ch%d_eq%d", c + 1, e + 1);
            limitSlot(s);
            // The default is the group copied from the main mixer, so a section without this key
            // keeps the links of the main mixer.
            m.grps[c][e] = r.getInt(m.grps[c][e], "grps_ch%d_eq%d", c + 1, e + 1);
        }
    }
    m.bass_freq = (float)r.requireFloat("bass_freq");
    m.bass_gain = (float)r.requireFloat("bass_gain");
    m.treble_freq = (float)r.requireFloat("treble_freq");
    m.treble_gain = (float)r.requireFloat("treble_gain");
    m.apply_eq_gain = (float)r.requireFloat("apply_eq_gain");
    m.apply_bm = r.requireInt("apply_bm");
    for (int c = 0; c < spk; c++)
        m.spk_size[c] = r.requireInt("spk_size_ch%d", c + 1);
    // Presets require the crossover flags that a project section may omit; the fallback
    // frequencies are the same in both.
    readCrossover(r, m.cross_over_1, 1, true, 80.0f);
    readCrossover(r, m.cross_over_2, 2, true, 100.0f);
    m.bass_gain_dB = (float)r.requireFloat("bass_gain_dB");
    m.sub_overhead_dB = (float)r.requireFloat("sub_overhead_dB");
    readClarityBandKeys(r, m, true);
    m.clarity_tuning = r.requireInt("clarity_tuning");
    readUpmixKeys(r, m, true);
    m.gain_dB = (float)r.requireFloat("gain_dB");
    for (int c = 0; c < spk; c++)
        m.spk_gain[c] = (float)r.requireFloat("spk_gain_%d", c + 1);
    m.spk_L = r.requireMask("spk_L");
    m.spk_R = r.requireMask("spk_R");
    m.hp_immersive_on_gain = (float)r.requireFloat("hp_immersive_on_gain");
    return r.missing() ? 1 : 0;
}

int writeDspParamsSection(const MixerState& mixer, FILE* file)
{
    static int (*const writers[])(dictionary*, const void*) = { writeDspParams };
    return iniWriteSections(file, writers, 1, &mixer);
}

void putUpmixKeys(IniSectionWriter& w, const MixerState& m)
{
    w.putInt(m.apply_corvastic, "apply_corvastic");
    w.putFloat(m.center, "center");
    w.putFloat(m.center_gain_dB, "center_gain_dB");
    w.putFloat(m.lfe_gain_dB, "lfe_gain_dB");
    w.putFloat(m.depth, "depth");
    w.putFloat(m.immersion, "immersion");
    w.putFloat(m.immersion_high, "immersion_high");
    w.putFloat(m.immersion_size, "immersion_size");
    w.putFloat(m.clarity, "clarity");
    w.putInt(m.mono_upmix, "mono_upmix");
    w.putInt(m.trm_on, "trm_on");
    w.putInt(m.center_eq, "center_eq");
    w.putInt(m.center_xo, "center_xo");
    w.putFloat(m.center_xo_Hz, "center_xo_Hz");
    w.putInt(m.broadcast_upmix, "broadcast_upmix");
    w.putInt(m.center_in_dmx, "center_in_dmx");
}

// With `required` set, the switch and the main amounts must be present. The two gains and the
// integer keys from mono_upmix on have defaults in both modes, so their absence does not depend on
// that flag.
void readUpmixKeys(IniSectionReader& r, MixerState& m, bool required)
{
    auto value = [&](double startup, const char* key) {
        // The key is passed as an argument to "%s" because the reader takes a format string first.
        return (float)(required ? r.requireFloat("%s", key) : r.getFloat(startup, "%s", key));
    };
    m.apply_corvastic = required ? r.requireInt("apply_corvastic") : r.getInt(0, "apply_corvastic");
    m.center = value(1.0, "center");
    m.center_gain_dB = (float)r.getFloat(0.0, "center_gain_dB");
    m.lfe_gain_dB = (float)r.getFloat(0.0, "lfe_gain_dB");
    m.depth = value(0.5, "depth");
    m.immersion = value(0.5, "immersion");
    m.immersion_high = value(0.5, "immersion_high");
    m.immersion_size = value(0.5, "immersion_size");
    // The default is 8/26, about 0.308.
    m.clarity = value(8.0 / 26.0, "clarity");
    m.mono_upmix = r.getInt(0, "mono_upmix");
    m.trm_on = r.getInt(1, "trm_on");
    m.center_eq = r.getInt(0, "center_eq");
    m.center_xo = r.getInt(2, "center_xo");
    m.center_xo_Hz = (float)r.getFloat(105.0, "center_xo_Hz");
    m.broadcast_upmix = r.getInt(0, "broadcast_upmix");
    m.center_in_dmx = r.getInt(1, "center_in_dmx");
}

// The values are grouped by quantity, not by band: all er_ms keys come first, then the gains, then
// the rt60 times. The caller picks the number of the first band through base.
void putClarityBandKeys(IniSectionWriter& w, const MixerState& m, int base)
{
    for (int b = 0; b < kClarityBands; b++)
        w.putFloat(m.er_ms[b], "er_ms_%d", b + base);
    for (int b = 0; b < kClarityBands; b++)
        w.putFloat(m.r_gain_dB[b], "r_gain_dB_%d", b + base);
    for (int b = 0; b < kClarityBands; b++)
        w.putFloat(m.r_rt60_ms[b], "r_rt60_ms_%d", b + base);
}

// Reads keys numbered from 1, so it matches sections written with base 1 only. The startup tables
// are used when the keys are optional: a missing r_rt60_ms_3 has b = 2 and becomes 400.
void readClarityBandKeys(IniSectionReader& r, MixerState& m, bool required)
{
    static const float startupEr[kClarityBands] = { 40.0f, 40.0f, 40.0f, 40.0f };
    static const float startupGain[kClarityBands] = { -3.0f, -4.0f, -5.0f, -6.0f };
    static const float startupRt60[kClarityBands] = { 800.0f, 600.0f, 400.0f, 300.0f };
    // Each entry ties a destination array to its defaults and its key pattern. The pattern serves
    // as the format string and must hold exactly one %d, for the band number.
    struct { float* values; const float* startup; const char* key; } bands[] = {
        { m.er_ms, startupEr, "er_ms_%d" },
        { m.r_gain_dB, startupGain, "r_gain_dB_%d" },
        { m.r_rt60_ms, startupRt60, "r_rt60_ms_%d" },
    };
    for (const auto& band : bands)
        for (int b = 0; b < kClarityBands; b++)
            band.values[b] = (float)(required ? r.requireFloat(band.key, b + 1)
                                              : r.getFloat(band.startup[b], band.key, b + 1));
}
