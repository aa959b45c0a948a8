// Fuzzes the project-file readers: any file is refused or read into a
// project whose counts and indexes stay inside the record's arrays, whose
// mixer values lie in the readers' own ranges, and which the writers save
// into a file that reads back with nothing replaced.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "device/zeq_file_report.h"

#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/project/MixerValueRanges.h"
#include "roomwright/project/ProjectFile.h"
#include "roomwright/controller/ProjectState.h"

// Each input is written to `g_path`, read section by section into `g_project` and checked; when
// the project and mixer readers both accept it, the project is saved to `g_saved` and read again.
// A broken rule ends in abort(), which the fuzzer reports as a crash, while a refused file is an
// ordinary outcome. The paths and the project are static and shared by all runs, so each run
// rewrites the file and initialises the project before reading. LLVMFuzzerInitialize has to come
// first, as it turns the two templates into real file names.
static char g_path[] = "/tmp/project_file_fuzz.XXXXXX";
static char g_saved[] = "/tmp/project_file_fuzz_saved.XXXXXX";
static ProjectState g_project;

static void removeFiles()
{
    unlink(g_path);
    unlink(g_saved);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Runs at a normal exit; abort() skips atexit handlers, so a failed check leaves both files in
    // /tmp to look at.
    atexit(removeFiles);
    // mkstemp writes the chosen name over the X's, so the paths are writable arrays and the loop
    // takes pointers to the arrays themselves, not copies.
    for (char* path : { g_path, g_saved }) {
        int fd = mkstemp(path);
        if (fd < 0)
            abort();
        close(fd);
    }
    return 0;
}

// Unlike assert, this still checks when the program is built with NDEBUG.
static void require(bool ok)
{
    if (!ok)
        abort();
}

static void checkIndexes(const ProjectState& p)
{
    const MeasurementSettings& m = p.measurement;
    // The counts are checked before the loop and the index checks below, which use them as bounds.
    require(m.nchan_spk >= 1 && m.nchan_spk <= kMaxSpeakers);
    require(m.nchan_mic >= 1 && m.nchan_mic <= kMaxMicPositions);
    require(m.nrooms >= 0 && m.nrooms <= kRooms);
    for (int c = 0; c < m.nchan_spk; c++)
        require(m.chmap_spk[c] >= 0 && m.chmap_spk[c] < kMaxSpeakers);
    require((m.subs & 1) == 0);
    require(m.sfreq_Hz == 44100 || m.sfreq_Hz == 48000 || m.sfreq_Hz == 96000);
    require(m.spk_test_sweep >= 0 && m.spk_test_sweep < m.nchan_spk);
    require(m.gain_mic_idx >= 0 && m.gain_mic_idx < m.nchan_mic);
    require(p.display.preset >= -1 && p.display.preset < kDspPresets);
    require(p.display.spk_select >= -1 && p.display.spk_select < m.nchan_spk);
    require(p.noise.auralization_select >= 0 && p.noise.auralization_select < kAuralizationPresets);
    require(p.clarity.band >= 0 && p.clarity.band < kClarityBands);
    // One past the last position is allowed here but not for `timedomain.mic`: with 4 positions
    // this may be 0 to 4, the other 0 to 3.
    require(p.overview.mic >= 0 && p.overview.mic <= m.nchan_mic);
    require(p.timedomain.mic >= 0 && p.timedomain.mic < m.nchan_mic);
}

// A float of the record: finite, and as the reader's own range leaves it.
static void requireIn(const ValueRange& range, float v)
{
    // The finite check stands apart from the range, so a NaN fails whatever the comparisons in
    // `holds` make of it.
    require(std::isfinite(v) && range.holds((double)v));
}

static void requireSwitch(int v)
{
    require(v == 0 || v == 1);
}

static void requireCrossover(const CrossoverSettings& x)
{
    require(x.order >= 0 && x.order <= mixer_range::crossoverOrderMax);
    requireIn(mixer_range::crossoverHz, x.f_Hz);
    for (int v : { x.lp_inv, x.f_overlap, x.lp_off, x.hp_off })
        requireSwitch(v);
}

// Every value the readers bring into range is in it, as their table says.
static void checkMixer(const MixerState& x, int channels)
{
    namespace range = mixer_range;
    // `neq` bounds the slot loop below, so it has to be proved before `eq` is indexed with it.
    require(x.neq >= kMixerEqSlotsMin && x.neq <= kMixerEqSlotsUsable);
    for (int v : { x.apply_trim, x.apply_eq, x.apply_tc, x.ch2_uses_ch1_del, x.apply_bm, x.ignore_sub,
                   x.clarity_tuning, x.apply_corvastic, x.mono_upmix, x.trm_on, x.center_eq, x.broadcast_upmix,
                   x.center_in_dmx })
        requireSwitch(v);
    // `channels` is the project's speaker count, which checkIndexes has already held to
    // kMaxSpeakers. Channels and slots past the counts in use are not looked at.
    for (int c = 0; c < channels; c++) {
        requireIn(range::gainTrimDb, x.gain_trim[c]);
        requireIn(range::delayTrimMs, x.delay_trim[c]);
        requireSwitch(x.polarity[c]);
        require(x.spk_size[c] >= 0 && x.spk_size[c] <= range::speakerSizeMax);
        requireIn(range::speakerGainDb, x.spk_gain[c]);
        for (int e = 0; e < x.neq; e++) {
            const EqSlot& s = x.eq[c][e];
            require(s.type >= 0 && s.type < range::eqTypeCount);
            requireIn(range::slotHz, s.freq);
            requireIn(range::slotGainDb, s.gain);
            requireIn(range::slotQ, s.qfct);
        }
    }
    requireIn(range::bassFreqHz, x.bass_freq);
    requireIn(range::toneGainDb, x.bass_gain);
    requireIn(range::trebleFreqHz, x.treble_freq);
    requireIn(range::toneGainDb, x.treble_gain);
    requireIn(range::eqOnGainDb, x.apply_eq_gain);
    require(x.limiter >= 0 && x.limiter <= range::limiterMax);
    requireCrossover(x.cross_over_1);
    requireCrossover(x.cross_over_2);
    requireIn(range::bassTrimDb, x.bass_gain_dB);
    // A negative subsonic frequency is left to `bass_hp`: 0 or 35 Hz.
    require(x.bass_hp_Hz >= 0.0f);
    requireIn(range::subsonicHz, x.bass_hp_Hz);
    requireIn(range::subOverheadDb, x.sub_overhead_dB);
    for (int b = 0; b < kClarityBands; b++) {
        requireIn(range::clarityErMs, x.er_ms[b]);
        requireIn(range::clarityGainDb, x.r_gain_dB[b]);
        requireIn(range::clarityRt60Ms, x.r_rt60_ms[b]);
    }
    for (float level : { x.center, x.depth, x.immersion, x.immersion_high, x.immersion_size, x.clarity })
        requireIn(range::upmixLevel, level);
    requireIn(range::centerGainDb, x.center_gain_dB);
    requireIn(range::lfeGainDb, x.lfe_gain_dB);
    require(x.center_xo >= 0 && x.center_xo <= range::centerXoMax);
    requireIn(range::centerXoHz, x.center_xo_Hz);
    requireIn(range::testingGainDb, x.gain_dB);
    requireIn(range::testingGainDb, x.hp_immersive_on_gain);
}

// The project saved into `path` reads back whole: every section, all ten
// presets, and no value the readers replace.
static void checkSavedReadsBack(const ProjectState& p, const char* path)
{
    FILE* out = fopen(path, "w");
    require(out != NULL);
    require(writeProjectSections(p, out) == 0);
    require(writeMixerSections(p, out) == 0);
    require(writePresetSections(p, out) == 0);
    // Closing flushes the stream; a parse before this could see a file cut short.
    fclose(out);
    std::string problem;
    dictionary* d = iniLoadFileOnce(path, problem);
    require(d != NULL);
    static ProjectState again;
    // `again` is static and still holds the previous run's project, so it is reset; a key that did
    // not come back could otherwise hide behind an old value.
    initProjectState(again, 16000);
    static zeq_file_report replaced;
    zeq_file_report_init(&replaced);
    require(readProjectSections(again, d, &problem, &replaced) == 0);
    require(readMixerSections(again, d, &problem, &replaced) == 0);
    // The preset reader returns how many presets it read, not a status, so success is the full
    // count here and 0 in the two lines above.
    require(readPresetSections(again, d, &replaced) == kDspPresets);
    iniparser_freedict(d);
    // Any replacement is a failure, since the values were just written by the program itself; the
    // list is printed first to show which keys did not survive.
    if (replaced.replaced_total != 0) {
        for (int i = 0; i < replaced.replaced_count; i++)
            fprintf(stderr, "saved %s = \"%s\" read as %s\n", replaced.replaced[i].key, replaced.replaced[i].file_value,
                    replaced.replaced[i].used_value);
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(g_path, "wb");
    // A scratch file that can't be opened says nothing about the readers, so the input is passed
    // over.
    if (f == NULL)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    initProjectState(g_project, 16000);
    bool project = readProjectSections(g_project, g_path) == 0;
    if (project)
        checkIndexes(g_project);
    // The mixer reader also runs after a refused project, so that it meets such files too; its
    // values are checked only when both succeed, because the channel count comes from the project.
    bool mixer = readMixerSections(g_project, g_path) == 0;
    if (project && mixer) {
        checkMixer(g_project.mixer, g_project.measurement.nchan_spk);
        int presets = readPresetSections(g_project, g_path);
        for (int q = 0; q < presets; q++)
            checkMixer(g_project.dsp_presets[q], g_project.measurement.nchan_spk);
        // As the load does: presets not read whole are the mixer's.
        for (int q = presets; q < kDspPresets; q++)
            g_project.dsp_presets[q] = g_project.mixer;
        // Comes after the copying above, since the save writes all presets: if 3 were read,
        // presets 3 and up now hold the checked mixer instead of a partly read record.
        checkSavedReadsBack(g_project, g_saved);
    }
    return 0;
}
