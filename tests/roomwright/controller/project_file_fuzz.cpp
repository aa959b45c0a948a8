// Fuzzes the project-file readers: any file is refused or read into a
// project whose counts and indexes stay inside the record's arrays, and
// which the writers save again.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "roomwright/controller/MixerSerialisation.h"
#include "roomwright/controller/ProjectFile.h"
#include "roomwright/controller/ProjectState.h"

static char g_path[] = "/tmp/project_file_fuzz.XXXXXX";
static ProjectState g_project;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int fd = mkstemp(g_path);
    if (fd < 0)
        abort();
    close(fd);
    return 0;
}

static void require(bool ok)
{
    if (!ok)
        abort();
}

static void checkIndexes(const ProjectState& p)
{
    const MeasurementSettings& m = p.measurement;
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
    require(p.overview.mic >= 0 && p.overview.mic <= m.nchan_mic);
    require(p.timedomain.mic >= 0 && p.timedomain.mic < m.nchan_mic);
}

static void checkMixer(const MixerState& x, int channels)
{
    require(x.neq >= kMixerEqSlotsMin && x.neq <= kMixerEqSlots);
    for (int c = 0; c < channels; c++) {
        require(x.gain_trim[c] >= -12.1f && x.gain_trim[c] <= 12.0f);
        require(x.delay_trim[c] >= -50.0f && x.delay_trim[c] <= 50.0f);
        for (int e = 0; e < x.neq; e++) {
            const EqSlot& s = x.eq[c][e];
            require(s.type >= 0 && s.type <= 36);
            require(s.freq >= 20.0f && s.freq <= 24000.0f);
            require(s.gain >= -20.0f && s.gain <= 20.0f);
            require(s.qfct >= 0.1f && s.qfct <= 100.0f);
        }
    }
    require(x.cross_over_1.order >= 0 && x.cross_over_1.order <= 5);
    require(x.cross_over_2.order >= 0 && x.cross_over_2.order <= 5);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(g_path, "wb");
    if (f == NULL)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    initProjectState(g_project, 16000);
    bool project = readProjectSections(g_project, g_path) == 0;
    if (project)
        checkIndexes(g_project);
    bool mixer = readMixerSections(g_project, g_path) == 0;
    if (project && mixer) {
        checkMixer(g_project.mixer, g_project.measurement.nchan_spk);
        int presets = readPresetSections(g_project, g_path);
        for (int q = 0; q < presets; q++)
            checkMixer(g_project.dsp_presets[q], g_project.measurement.nchan_spk);
        FILE* out = fopen("/dev/null", "w");
        require(writeProjectSections(g_project, out) == 0);
        require(writeMixerSections(g_project, out) == 0);
        require(writePresetSections(g_project, out) == 0);
        fclose(out);
    }
    return 0;
}
