// The mixer in INI text: project mixer sections, preset sections and the
// parameter-exchange section.
#include "roomwright/project/MixerSerialisation.h"

#include <limits.h>
#include <math.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "device/zeq_file_report.h"
#include "roomwright/project/IniSectionReader.h"
#include "roomwright/project/IniSectionWriter.h"
#include "roomwright/project/MixerValueRanges.h"
#include "roomwright/project/ProjectFile.h"
#include "roomwright/controller/ProjectState.h"

namespace {

// The ranges of values read from files.
namespace range = mixer_range;

// What a trim that is no number becomes.
constexpr float kTrimFallback = 0.0f;

// The sub overhead of a `bmgt` without one: the load takes the measurement
// settings' for any mixer value above kSubOverheadNoneMost. A "none" (above
// 96) that the file holds is kept at or below it.
constexpr double kSubOverheadAbsent = 1000.0;
constexpr double kSubOverheadNoneMost = 100.0;

// The slot a missing type stands for: off at 2000 Hz, 0 dB, Q 1.
constexpr EqSlot kOffSlot = { 0, 2000.0f, 0.0f, 1.0f };

// A frequency written as a whole number: truncated, or rounded; 0 when it
// does not fit an int (NaN included). 2^31 is the first float past INT_MAX,
// and every float below it, rounded, still fits.
constexpr float kIntEnd = 2147483648.0f;

// The cast drops the fraction, so 80.9 gives 80. Casting a float outside int's range is undefined
// in C++, hence the test first; NaN fails both comparisons and gives 0.
int truncatedHz(float hz)
{
    return hz > -kIntEnd && hz < kIntEnd ? (int)hz : 0;
}

// lroundf rounds halves away from zero, so 34.5 gives 35 and 0.4 gives 0. The range test comes
// before the call for the same reason as in truncatedHz.
int roundedHz(float hz)
{
    return hz > -kIntEnd && hz < kIntEnd ? (int)lroundf(hz) : 0;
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

// `c` and `e` count from 0 as in the arrays, the keys from 1: c = 0, e = 2 writes type_ch1_eq3.
// The readers add the same 1, so both sides must change together.
void putSlot(IniSectionWriter& w, const EqSlot& s, int c, int e)
{
    w.putInt(s.type, "type_ch%d_eq%d", c + 1, e + 1);
    w.putFloat(s.freq, "freq_ch%d_eq%d", c + 1, e + 1);
    w.putFloat(s.gain, "gain_ch%d_eq%d", c + 1, e + 1);
    w.putFloat(s.qfct, "qfct_ch%d_eq%d", c + 1, e + 1);
}

// `source` is untyped because iniWriteSections calls its writers through one signature. The
// pointer must really be a ProjectState, as writeMixerSections passes; the cast checks nothing.
int writeMixer(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const MixerState& m = p.mixer;
    // Both counts come from project data, so they go through iniLoopCount with the array capacity
    // before they are used as loop ends over the mixer's arrays.
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    const int neq = iniLoopCount(m.neq, kMixerEqSlots);
    IniSectionWriter w(d, "mixer");
    w.putInt(m.apply_trim, "apply_trim");
    w.putInt(m.apply_eq, "apply_eq");
    w.putInt(m.apply_tc, "apply_tc");
    w.putInt(m.ch2_uses_ch1_del, "ch2_uses_ch1_del");
    // The mixer's own count is written here, not the loop count `neq` used below. readMixer takes
    // it as the number of slots to look for on each channel.
    w.putInt(m.neq, "neq");
    for (int c = 0; c < spk; c++) {
        // The bypass keys are constants: no mixer field stands behind them, and readMixer does not
        // ask for them. The same holds for the delay, polarity and slot bypasses below.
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
    // The value is the channel's own index counted from 0, while the key counts from 1:
    // groups_ch3_eq1 holds 2. Slots are the outer loop here, unlike the slot values below, so the
    // keys of one slot stand together.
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

// `n` is the crossover's number in the key, 1 or 2. With `wholeHz` a frequency of 80.7 is written
// as 80, as the project and preset sections do; without it the float is written, as the parameter
// exchange does.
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

// Takes a ProjectState behind `source`, like writeMixer, since both are run from one writer table
// with one source pointer.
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
    // The filter goes out twice, as a switch and as a frequency. readBassManagement prefers the
    // frequency and looks at the switch only when the frequency is missing or negative.
    w.putInt(m.bass_hp_Hz > 0.0f ? 1 : 0, "bass_hp");
    w.putInt(roundedHz(m.bass_hp_Hz), "bass_hp_Hz");
    w.putFloat(m.sub_overhead_dB, "sub_overhead_dB");
    return w.result();
}

// The trims of the first `spk` channels. A preset requires the polarity;
// one that is no number keeps the value `m` holds (the main mixer's).
void readTrims(IniSectionReader& r, MixerState& m, int spk, bool preset)
{
    // Each quantity has its own loop over the channels, in the order in which the writers put the
    // keys. Gain and delay are required in both kinds of section and fall back to 0 when they are
    // no number, whatever `m` held.
    for (int c = 0; c < spk; c++)
        m.gain_trim[c] = (float)r.requireFloatOr(range::gainTrimDb, kTrimFallback, "gain_trim_ch%d", c + 1);
    for (int c = 0; c < spk; c++)
        m.delay_trim[c] = (float)r.requireFloatOr(range::delayTrimMs, kTrimFallback, "delay_trim_ch%d", c + 1);
    // Outside a preset a missing polarity is simply 0. In a preset the current m.polarity[c] is
    // the fallback, which is why readPresetSection must copy the main mixer into `m` before it
    // calls this.
    for (int c = 0; c < spk; c++)
        m.polarity[c] = preset ? r.requireSwitchOr(m.polarity[c], "polarity_ch%d", c + 1)
                               : r.getSwitch(0, "polarity_ch%d", c + 1);
}

// A slot's type: mez_eq_type 0..36, any other number off.
int readSlotType(IniSectionReader& r, int absent, int c, int e)
{
    // `absent` lets the caller choose what a missing key gives: readMixer passes iniAbsent to tell
    // a missing slot from one that is off, while a preset passes the off type and needs no
    // distinction.
    return r.getIndex(range::eqTypeCount, kOffSlot.type, absent, "type_ch%d_eq%d", c + 1, e + 1);
}

// Fields are assigned as they are read, so a false result leaves the mixer partly changed. The
// loudspeaker count comes from p.measurement, which therefore has to be filled in before this
// runs.
bool readMixer(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "mixer", &problem, replaced);
    MixerState& m = p.mixer;
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    m.apply_trim = r.getSwitch(0, "apply_trim");
    m.apply_eq = r.getSwitch(0, "apply_eq");
    m.apply_tc = r.getSwitch(0, "apply_tc");
    m.ch2_uses_ch1_del = r.getSwitch(0, "ch2_uses_ch1_del");
    // The upper bound is INT_MAX on purpose, so that a count that is too large reaches the check
    // below unchanged. With 20 as the bound, 25 would be cut to 20 and slots would be dropped
    // without a word. A small count is raised: 3 becomes 6.
    const int neq = r.getIntIn(kMixerEqSlotsMin, INT_MAX, kMixerEqSlotsMin, "neq");
    if (neq > kMixerEqSlotsUsable)
        return r.refuse("neq", "a loudspeaker has at most 20 equalisers.");
    // Stored only after the check, so a refused file leaves the old count in place, and the slot
    // loop below can use m.neq directly as an index bound into m.eq.
    m.neq = neq;
    readTrims(r, m, spk, false);
    for (int c = 0; c < spk; c++) {
        for (int e = 0; e < m.neq; e++) {
            EqSlot& s = m.eq[c][e];
            s.type = readSlotType(r, iniAbsent, c, e);
            // A slot without a type is off as a whole and its other keys are not required. This is
            // what lets a raised count load: a file with neq 3 is read as 6, and slots 4 to 6,
            // which it does not hold, become off instead of failing the section.
            if (s.type == iniAbsent) {
                s = kOffSlot;
                continue;
            }
            // Once the type is there, frequency, gain and Q are required too, even for type 0. A
            // value that is no number costs that value alone, which becomes the one of kOffSlot.
            s.freq = (float)r.requireFloatOr(range::slotHz, kOffSlot.freq, "freq_ch%d_eq%d", c + 1, e + 1);
            s.gain = (float)r.requireFloatOr(range::slotGainDb, kOffSlot.gain, "gain_ch%d_eq%d", c + 1, e + 1);
            s.qfct = (float)r.requireFloatOr(range::slotQ, kOffSlot.qfct, "qfct_ch%d_eq%d", c + 1, e + 1);
        }
    }
    // The tone keys and the gain that goes with them are optional: a missing one gives a flat 0
    // dB, at 100 Hz for the bass and 6000 Hz for the treble.
    m.bass_freq = (float)r.getFloatIn(range::bassFreqHz, 100.0, "bass_freq");
    m.bass_gain = (float)r.getFloatIn(range::toneGainDb, 0.0, "bass_gain");
    m.treble_freq = (float)r.getFloatIn(range::trebleFreqHz, 6000.0, "treble_freq");
    m.treble_gain = (float)r.getFloatIn(range::toneGainDb, 0.0, "treble_gain");
    m.apply_eq_gain = (float)r.getFloatIn(range::eqOnGainDb, 0.0, "apply_eq_gain");
    // Missing keys do not stop the reading; the reader remembers them and the result is asked for
    // once, at the end. Only the refused count above returns early.
    return !r.missing();
}

// Crossover keys of the project and preset sections; the frequency is read
// as a float. A preset requires the switches too, and an order or switch
// that is no number keeps the value `x` holds (the main mixer's).
void readCrossover(IniSectionReader& r, CrossoverSettings& x, int n, bool preset, float fallbackHz)
{
    // `fallbackHz` is used for the frequency alone, in presets as well; order and switches never
    // take it. The caller passes 80 for crossover 1 and 100 for crossover 2.
    x.order = preset ? r.requireIntInOr(0, range::crossoverOrderMax, x.order, "cross_over_%d_order", n)
                     : r.requireIntIn(0, range::crossoverOrderMax, "cross_over_%d_order", n);
    x.f_Hz = (float)r.requireFloatOr(range::crossoverHz, fallbackHz, "cross_over_%d_f_Hz", n);
    // Pointers to members, so that one loop can read the four switches. Entry k here belongs to
    // entry k of `keys` below: the two lists must keep the same order and length, and the loop end
    // of 4 must follow them.
    int32_t CrossoverSettings::*const switches[] = { &CrossoverSettings::lp_inv, &CrossoverSettings::f_overlap,
                                                     &CrossoverSettings::lp_off, &CrossoverSettings::hp_off };
    const char* const keys[] = { "cross_over_%d_lp_inv", "cross_over_%d_f_overlap", "cross_over_%d_lp_off",
                                 "cross_over_%d_hp_off" };
    for (int k = 0; k < 4; k++)
        x.*switches[k] = preset ? r.requireSwitchOr(x.*switches[k], keys[k], n) : r.getSwitch(0, keys[k], n);
}

// Runs after readMixer and fills other fields of the same mixer. As there, fields are assigned at
// once, so a false result leaves those already read changed.
bool readBassManagement(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "bmgt", &problem, replaced);
    MixerState& m = p.mixer;
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    m.apply_bm = r.getSwitch(0, "apply_bm");
    for (int c = 0; c < spk; c++)
        m.spk_size[c] = r.requireIntIn(0, range::speakerSizeMax, "spk_size_ch%d", c + 1);
    m.limiter = r.getIntIn(0, range::limiterMax, 2, "limiter");
    readCrossover(r, m.cross_over_1, 1, false, 80.0f);
    readCrossover(r, m.cross_over_2, 2, false, 100.0f);
    m.bass_gain_dB = (float)r.requireFloatIn(range::bassTrimDb, "bass_gain_dB");
    m.ignore_sub = r.getSwitch(0, "ignore_sub");
    // iniAbsent serves as the value for a missing key, so the test below catches both a missing
    // frequency and a negative one. A frequency of 0 passes as it is and means that the filter is
    // off.
    double hz = r.getFloatIn(range::subsonicHz, iniAbsent, "bass_hp_Hz");
    if (hz == iniAbsent || hz < 0.0) {
        // Older files carry the subsonic filter as a switch only.
        int on = r.getInt(iniAbsent, "bass_hp");
        // getInt is used instead of getSwitch so that a missing or negative switch can be told
        // from 0 and 1. Without a usable frequency or switch the section counts as incomplete.
        if (on == iniAbsent || on < 0)
            r.markMissing();
        // With the switch alone, 1 or more gives 35 Hz and 0 gives 0 Hz. In the missing case 0 is
        // set too, but the section then fails through r.missing().
        hz = on >= 1 ? 35.0 : 0.0;
    }
    m.bass_hp_Hz = (float)hz;
    // A file without a sub overhead takes the measurement settings' at the
    // load; a value that is no number takes it here, so that the list names it.
    const double measured = std::min(range::subOverheadDb.used(p.measurement.sub_overhead_dB), kSubOverheadNoneMost);
    // The two values before the key are for different cases: kSubOverheadAbsent when the key is
    // missing, `measured` when its text is no number. `measured` is already held to 100, so it
    // cannot look like a missing key.
    const double overhead = r.getFloatInOr(range::subOverheadDb, kSubOverheadAbsent, measured, "sub_overhead_dB");
    // A "none" (above 96) that the file holds stays one: above 100, the load
    // would take it for a file without a sub overhead.
    const bool present = r.has("sub_overhead_dB");
    // A missing key must keep its 1000, so only a value that was present is cut. No key gives 1000
    // and the load replaces it; a value read as 500 gives 100 and stays a "none"; 6 stays 6.
    m.sub_overhead_dB = (float)(present ? std::min(overhead, kSubOverheadNoneMost) : overhead);
    return !r.missing();
}

// ---- Preset sections ----

struct PresetSource {
    // Bundles what writePreset needs, since a section writer receives a single pointer. Nothing is
    // owned: the project and the section name must stay alive until iniWriteSections returns.
    const ProjectState* project;
    int index;
    const char* section;
};

// `source` must be a PresetSource. The index is used here without a test, because
// writePresetSection has already refused one outside dsp_presets.
int writePreset(dictionary* d, const void* source)
{
    const PresetSource& ps = *static_cast<const PresetSource*>(source);
    const ProjectState& p = *ps.project;
    const MixerState& m = p.dsp_presets[ps.index];
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMixerChannels);
    // The slot count is the project mixer's, not the preset's. The section has no `neq` key, and
    // readPresetSection uses the same count, so a preset must be read with the count it was
    // written with to have all its slots looked up.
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
    // Band indexes start at 1, as readClarityBandKeys expects; the parameter-exchange section
    // passes 0 for the same keys.
    putClarityBandKeys(w, m, 1);
    w.putInt(m.clarity_tuning, "clarity_tuning");
    putUpmixKeys(w, m);
    w.putFloat(m.gain_dB, "gain_dB");
    for (int c = 0; c < spk; c++)
        w.putFloat(m.spk_gain[c], "spk_gain_%d", c + 1);
    w.putMask(m.spk_L, "spk_L");
    w.putMask(m.spk_R, "spk_R");
    w.putFloat(m.hp_immersive_on_gain, "hp_immersive_on_gain");
    // A constant with no mixer field behind it; readPresetSection does not ask for it.
    w.putText("1", "clarity_td");
    return w.result();
}

// ---- Parameter-exchange section ----

int writeDspParams(dictionary* d, const void* source)
{
    // Here the source is the MixerState itself, not a ProjectState, so this writer cannot share a
    // table with writeMixer. Without a project there is no loudspeaker count either, and the loops
    // run over the full arrays.
    const MixerState& m = *static_cast<const MixerState*>(source);
    IniSectionWriter w(d, "dsp_params");
    w.putInt(m.neq, "neq");
    w.putInt(m.apply_trim, "apply_trim");
    w.putInt(m.apply_eq, "apply_eq");
    w.putFloat(m.apply_eq_gain, "apply_eq_gain");
    w.putInt(m.apply_tc, "apply_tc");
    w.putInt(m.ch2_uses_ch1_del, "ch2_uses_ch1_del");
    // The keys use the array index as it is: the first channel is gain_trim_0 here and
    // gain_trim_ch1 in the `mixer` section. The readers in this file build the second form, so
    // they cannot read this section.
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
    // The stored groups are written here, whereas the `mixer` section writes each channel's own
    // index under its groups keys.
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
    // The crossover and subsonic frequencies keep their fractions in this section: a filter at
    // 34.6 Hz is written as a float here, but as 35 in `bmgt`.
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
    // The order of the table is the order of the sections in the file, and the 2 passed below must
    // match its length. Both writers cast the same pointer to ProjectState.
    static int (*const writers[])(dictionary*, const void*) = { writeMixer, writeBassManagement };
    return iniWriteSections(file, writers, 2, &project);
}

int readMixerSections(ProjectState& project, const dictionary* d, std::string* problem, zeq_file_report* replaced)
{
    std::string first;
    // The && decides the order: `bmgt` is not touched when `mixer` failed, so `first` then speaks
    // of `mixer` and the bass management fields keep their old values.
    const bool complete = readMixer(d, project, first, replaced) && readBassManagement(d, project, first, replaced);
    // `problem` is written on failure only; after a success the caller's string still holds
    // whatever was in it.
    if (!complete && problem != nullptr)
        *problem = first;
    return complete ? 0 : 1;
}

// This overload owns the dictionary it loads and frees it after the read, whether that succeeded
// or not. It passes no problem string and no report, so its caller learns only 0 or 1.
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
    for (int q = 0; q < kDspPresets; q++) {
        char section[32];
        snprintf(section, sizeof section, "preset_%d", q + 1);
        // Each preset is a separate write, so when one fails, the sections before it are already
        // in the file. The caller has to treat the file as incomplete on a non-zero result.
        int rc = writePresetSection(project, q, section, file);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int writePresetSection(const ProjectState& project, int index, const char* section, FILE* file)
{
    if (index < 0 || index >= kDspPresets)
        return iniWriteEntryFailed;
    static int (*const writers[])(dictionary*, const void*) = { writePreset };
    // Lives on the stack, which is enough because the writer runs within the call below and does
    // not keep the pointer.
    const PresetSource source = { &project, index, section };
    return iniWriteSections(file, writers, 1, &source);
}

int readPresetSections(ProjectState& project, const dictionary* d, zeq_file_report* replaced)
{
    for (int q = 0; q < kDspPresets; q++) {
        char section[32];
        snprintf(section, sizeof section, "preset_%d", q + 1);
        // A preset not read whole is reset: none of its values is used, so
        // none is listed.
        const std::unique_ptr<zeq_file_report> before =
            replaced != nullptr ? std::make_unique<zeq_file_report>(*replaced) : nullptr;
        // `replaced` is put back from the copy on failure, so entries from earlier presets stay
        // and only those of this one go. A fresh copy is made for each preset for that reason.
        if (readPresetSection(project, q, section, d, replaced) != 0) {
            if (replaced != nullptr)
                *replaced = *before;
            // The index of the failed preset equals the number read before it: with preset_1 and
            // preset_2 whole and a key of preset_3 missing, the result is 2. Entry 2 of
            // dsp_presets has been overwritten by then, and the later entries are untouched.
            return q;
        }
    }
    return kDspPresets;
}

int readPresetSections(ProjectState& project, const char* path)
{
    // Without a dictionary every key is absent, so the first preset fails.
    dictionary* d = iniLoadReaderDictionary(path);
    const int complete = readPresetSections(project, d);
    // The dictionary may be null here, unlike in readMixerSections, which returns before reading
    // when the load fails.
    if (d != nullptr)
        iniparser_freedict(d);
    return complete;
}

int readPresetSection(ProjectState& project, int index, const char* section, const dictionary* d,
                      zeq_file_report* replaced)
{
    if (index < 0 || index >= kDspPresets)
        return 1;
    // What the section does not set stays as in the main mixer.
    MixerState& m = project.dsp_presets[index];
    // Has to precede every read: the calls below pass the current field as their fallback, and
    // that must be the main mixer's value. The project's mixer therefore has to be read first. The
    // copy also happens when the section then proves incomplete.
    m = project.mixer;
    const int spk = iniLoopCount(project.measurement.nchan_spk, kMixerChannels);
    const int neq = iniLoopCount(project.mixer.neq, kMixerEqSlots);
    // Every key is required, so that a section cut short is not taken for a
    // preset; a value that is damaged costs that value alone: it keeps the
    // main mixer's (the key's own for trims, slots and crossover
    // frequencies), listed.
    IniSectionReader r(d, section, nullptr, replaced);
    m.apply_trim = r.requireSwitchOr(m.apply_trim, "apply_trim");
    m.apply_eq = r.requireSwitchOr(m.apply_eq, "apply_eq");
    m.apply_tc = r.requireSwitchOr(m.apply_tc, "apply_tc");
    m.ch2_uses_ch1_del = r.requireSwitchOr(m.ch2_uses_ch1_del, "ch2_uses_ch1_del");
    readTrims(r, m, spk, true);
    for (int c = 0; c < spk; c++) {
        for (int e = 0; e < neq; e++) {
            EqSlot& s = m.eq[c][e];
            // The slot keys do not make a preset incomplete: a missing type reads as off, and a
            // missing frequency, gain or Q gives the value of kOffSlot, each on its own.
            s.type = readSlotType(r, kOffSlot.type, c, e);
            s.freq = (float)r.getFloatIn(range::slotHz, kOffSlot.freq, "freq_ch%d_eq%d", c + 1, e + 1);
            s.gain = (float)r.getFloatIn(range::slotGainDb, kOffSlot.gain, "gain_ch%d_eq%d", c + 1, e + 1);
            s.qfct = (float)r.getFloatIn(range::slotQ, kOffSlot.qfct, "qfct_ch%d_eq%d", c + 1, e + 1);
            // writePreset writes no such key, so a section made by it keeps the group copied from
            // the main mixer.
            m.grps[c][e] = r.getInt(m.grps[c][e], "grps_ch%d_eq%d", c + 1, e + 1);
        }
    }
    // The field is both the fallback and the target. The key is passed as an argument to "%s" and
    // not as the format, because the reader builds key names in printf style.
    auto keep = [&](const ValueRange& range, float& value, const char* key) {
        value = (float)r.requireFloatOr(range, value, "%s", key);
    };
    keep(range::bassFreqHz, m.bass_freq, "bass_freq");
    keep(range::toneGainDb, m.bass_gain, "bass_gain");
    keep(range::trebleFreqHz, m.treble_freq, "treble_freq");
    keep(range::toneGainDb, m.treble_gain, "treble_gain");
    keep(range::eqOnGainDb, m.apply_eq_gain, "apply_eq_gain");
    m.apply_bm = r.requireSwitchOr(m.apply_bm, "apply_bm");
    for (int c = 0; c < spk; c++)
        m.spk_size[c] = r.requireIntInOr(0, range::speakerSizeMax, m.spk_size[c], "spk_size_ch%d", c + 1);
    readCrossover(r, m.cross_over_1, 1, true, 80.0f);
    readCrossover(r, m.cross_over_2, 2, true, 100.0f);
    keep(range::bassTrimDb, m.bass_gain_dB, "bass_gain_dB");
    keep(range::subOverheadDb, m.sub_overhead_dB, "sub_overhead_dB");
    readClarityBandKeys(r, m, true);
    m.clarity_tuning = r.requireSwitchOr(m.clarity_tuning, "clarity_tuning");
    readUpmixKeys(r, m, true);
    readTestingKeys(r, m, spk, true);
    return r.missing() ? 1 : 0;
}

int writeDspParamsSection(const MixerState& mixer, FILE* file)
{
    // The table holds a single writer, and the pointer handed on is the mixer that writeDspParams
    // casts back to.
    static int (*const writers[])(dictionary*, const void*) = { writeDspParams };
    return iniWriteSections(file, writers, 1, &mixer);
}

// `clarity_tuning` is not part of this group, so a caller that wants it writes and reads it
// separately, as the preset functions do. writeDspParams does not use this function: it has the
// same keys in another order.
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

void readUpmixKeys(IniSectionReader& r, MixerState& m, bool required)
{
    // For the levels on the 0..1 range. `startup` matters only without `required`; in a preset the
    // key must be there, and the mixer's value stands in for text that is no number.
    auto level = [&](float& value, double startup, const char* key) {
        value = (float)(required ? r.requireFloatOr(range::upmixLevel, value, "%s", key)
                                 : r.getFloatIn(range::upmixLevel, startup, "%s", key));
    };
    // Keys a file may lack: missing, they have their start-up values; in a
    // preset, one that is no number keeps the value `m` holds, as every
    // other key of a preset does.
    auto value = [&](const ValueRange& range, float& field, double startup, const char* key) {
        // In a preset the two fallbacks differ: without center_xo_Hz the field becomes 105, but
        // with text that is no number it keeps what the mixer held. A missing one does not fail
        // the preset.
        field = (float)(required ? r.getFloatInOr(range, startup, field, "%s", key)
                                 : r.getFloatIn(range, startup, "%s", key));
    };
    auto flag = [&](int32_t& field, int startup, const char* key) {
        field = required ? r.getSwitchOr(startup, field, "%s", key) : r.getSwitch(startup, "%s", key);
    };
    m.apply_corvastic = required ? r.requireSwitchOr(m.apply_corvastic, "apply_corvastic")
                                 : r.getSwitch(0, "apply_corvastic");
    level(m.center, 1.0, "center");
    value(range::centerGainDb, m.center_gain_dB, 0.0, "center_gain_dB");
    value(range::lfeGainDb, m.lfe_gain_dB, 0.0, "lfe_gain_dB");
    level(m.depth, 0.5, "depth");
    level(m.immersion, 0.5, "immersion");
    level(m.immersion_high, 0.5, "immersion_high");
    level(m.immersion_size, 0.5, "immersion_size");
    // The division is done in double and gives about 0.308; with whole numbers it would be 0.
    level(m.clarity, 8.0 / 26.0, "clarity");
    flag(m.mono_upmix, 0, "mono_upmix");
    flag(m.trm_on, 1, "trm_on");
    flag(m.center_eq, 0, "center_eq");
    // Written out because this is a choice from 0 to centerXoMax, not a switch, so `flag` would
    // not do. The 2 is the value for a missing key.
    m.center_xo = required ? r.getIntInOr(0, range::centerXoMax, 2, m.center_xo, "center_xo")
                           : r.getIntIn(0, range::centerXoMax, 2, "center_xo");
    value(range::centerXoHz, m.center_xo_Hz, 105.0, "center_xo_Hz");
    flag(m.broadcast_upmix, 0, "broadcast_upmix");
    flag(m.center_in_dmx, 1, "center_in_dmx");
}

void putClarityBandKeys(IniSectionWriter& w, const MixerState& m, int base)
{
    for (int b = 0; b < kClarityBands; b++)
        w.putFloat(m.er_ms[b], "er_ms_%d", b + base);
    for (int b = 0; b < kClarityBands; b++)
        w.putFloat(m.r_gain_dB[b], "r_gain_dB_%d", b + base);
    for (int b = 0; b < kClarityBands; b++)
        w.putFloat(m.r_rt60_ms[b], "r_rt60_ms_%d", b + base);
}

void readClarityBandKeys(IniSectionReader& r, MixerState& m, bool required)
{
    static const float startupEr[kClarityBands] = { 40.0f, 40.0f, 40.0f, 40.0f };
    static const float startupGain[kClarityBands] = { -3.0f, -4.0f, -5.0f, -6.0f };
    static const float startupRt60[kClarityBands] = { 800.0f, 600.0f, 400.0f, 300.0f };
    // `values` points into `m`, so writing through the table fills the mixer. The keys are formats
    // that take the band number, and each row pairs them with their own start-up values and range;
    // a new row needs nothing else.
    struct { float* values; const float* startup; const char* key; ValueRange range; } bands[] = {
        { m.er_ms, startupEr, "er_ms_%d", range::clarityErMs },
        { m.r_gain_dB, startupGain, "r_gain_dB_%d", range::clarityGainDb },
        { m.r_rt60_ms, startupRt60, "r_rt60_ms_%d", range::clarityRt60Ms },
    };
    // Only indexes from 1 are looked up, whatever base a writer was given. In a preset the value
    // already in the mixer is the fallback and the start-up table is not used.
    for (const auto& band : bands)
        for (int b = 0; b < kClarityBands; b++)
            band.values[b] = (float)(required ? r.requireFloatOr(band.range, band.values[b], band.key, b + 1)
                                              : r.getFloatIn(band.range, band.startup[b], band.key, b + 1));
}

void readTestingKeys(IniSectionReader& r, MixerState& m, int spk, bool required)
{
    // Required in both cases; `required` only decides whether text that is no number has a
    // fallback.
    m.gain_dB = (float)(required ? r.requireFloatOr(range::testingGainDb, m.gain_dB, "gain_dB")
                                 : r.requireFloatIn(range::testingGainDb, "gain_dB"));
    for (int c = 0; c < spk; c++)
        m.spk_gain[c] = (float)(required ? r.requireFloatOr(range::speakerGainDb, m.spk_gain[c], "spk_gain_%d", c + 1)
                                         : r.getFloatIn(range::speakerGainDb, 0.0, "spk_gain_%d", c + 1));
    // The start-up masks are the two lowest bits, 1 and 2, so the two sides begin with different
    // single bits. In a preset the masks copied from the main mixer are the fallback instead.
    m.spk_L = required ? r.requireMaskOr(m.spk_L, "spk_L") : r.getMask(1, "spk_L");
    m.spk_R = required ? r.requireMaskOr(m.spk_R, "spk_R") : r.getMask(2, "spk_R");
    m.hp_immersive_on_gain =
        (float)(required ? r.requireFloatOr(range::testingGainDb, m.hp_immersive_on_gain, "hp_immersive_on_gain")
                         : r.getFloatIn(range::testingGainDb, 0.0, "hp_immersive_on_gain"));
}
