/*
 * Builds the start-up values of a calibration project, compares two projects for unsaved changes
 * and derives a few fields from others. initProjectState zeroes the whole record, then runs the
 * block initialisers in dependency order: the display takes its channel counts from the
 * measurement set-up, the noise block its window from the display, and the DSP presets are copied
 * from the finished mixer. The zeroing matters beyond the defaults, because the comparison works
 * on raw bytes, padding included.
 */
#include "roomwright/controller/ProjectState.h"

#include <cstdio>
#include <cstring>

namespace
{
template <typename Record>
void clear(Record& record)
{
    // Clears padding as well as fields, which assigning field by field would not guarantee. Record
    // must stay trivially copyable.
    std::memset(&record, 0, sizeof record);
}

template <int N>
void fill(float (&values)[N], float value)
{
    for (float& v : values)
        v = value;
}

// Numbers the names from 1; the format holds one %d. Every default name
// fits: the longest is "Link Channels 10".
template <int N>
void numberNames(char (&names)[N][kNameSize], const char* format)
{
    static_assert(N < 1000, "a name's number has at most three digits");
    for (int k = 1; k <= N; ++k)
        std::snprintf(names[k - 1], kNameSize, format, k % 1000); // bounds the width for the compiler
}

void setName(char (&name)[kNameSize], const char* text)
{
    // Going through "%s" keeps a percent sign in the text literal; text beyond 24 characters is
    // cut and still terminated.
    std::snprintf(name, kNameSize, "%s", text);
}
} // namespace

int copyTargetGroup(const MeasurementSettings& m, int speaker)
{
    // Shifting a 64-bit mask by a negative count or by 64 and more is undefined, so such speakers
    // leave here.
    if (speaker < 0 || speaker >= 64)
        return -1;
    // The lowest matching group wins, and a group whose source is the speaker itself is passed
    // over. With ch_cp[0] = 5 and ch_cp_src[0] = 0, speaker 2 gives 0, while speaker 0 goes on to
    // the later groups.
    for (int k = 0; k < kCopyGroups; ++k)
        if (((m.ch_cp[k] >> speaker) & 1) != 0 && m.ch_cp_src[k] != speaker)
            return k;
    return -1;
}

bool unsavedChangeSpansEqual(const ProjectState& a, const ProjectState& b)
{
    // Floats are compared by bit pattern too, so 0.0 and -0.0 count as different.
    const auto* pa = reinterpret_cast<const unsigned char*>(&a) + kUnsavedChangeSpanBegin;
    const auto* pb = reinterpret_cast<const unsigned char*>(&b) + kUnsavedChangeSpanBegin;
    return std::memcmp(pa, pb, kUnsavedChangeSpanSize) == 0;
}

void initDeviceNameLists(DeviceNameLists& names)
{
    clear(names);
}

void initMeasurementSettings(MeasurementSettings& m)
{
    clear(m);
    // Zero is a valid list index, so "none" has to be written explicitly after the clear.
    m.input_device_index = -1;
    m.output_device_index = -1;
    m.hp_output_device_index = -1;
    m.mic_pos_preset = 1;
    m.nchan_mic = 2;
    m.nchan_spk = 2;
    for (int s = 0; s < kMaxSpeakers; ++s)
        m.chmap_spk[s] = s;
    m.sfreq_Hz = 48000.0f;
    m.sweep_len_s = 2.0f;
    m.sweep_pad_s = 1.0f;
    m.spl_calibrator = 94.0f;
    // Below the -30 dB limit, so every position starts as not calibrated; the cleared 0 would not.
    fill(m.mic_calibrator, -120.0f);
    m.spk_each_position = 1;
    numberNames(m.names_mic, "M%d");
    numberNames(m.names_spk, "S%d");
    m.nrooms = 1;
    m.rooms[0] = kAllBits;
    // Needs nchan_spk and names_spk, so it comes after both. The default names contain no "FC",
    // which gives -1.
    m.center_channel = findCenterChannel(m);
}

void initDisplayState(DisplayState& d, int nchan_spk, int nchan_mic)
{
    clear(d);
    // Two loudspeakers give (1 << 2) - 1 = 3, bits 0 and 1.
    d.spk_include = firstBits(nchan_spk);
    d.mic_include = firstBits(nchan_mic);
    d.eq_select = -1;
    d.ir_len_max_ms = 600.0f;
    d.ir_stop_ms = 600.0f;
    d.f_min_Hz = 20.0f;
    d.f_max_Hz = 24000.0f;
    d.max_dB = 2.0f;
    d.range_dB = 30.0f;
    d.smoothing = 1;
    numberNames(d.spk_auto_link_name, "Link Channels %d");

    numberNames(d.spk_group_name, "Group %d");
    for (uint64_t& mask : d.spk_group)
        mask = 3;
    numberNames(d.mic_group_name, "Group %d");
    for (uint64_t& mask : d.mic_group)
        mask = 3;
    // Must follow the generic names and masks above, which would otherwise overwrite the special
    // first groups.
    setDefaultGroups(d);

    d.preset = -1;
    numberNames(d.preset_name, "Preset %d");
    numberNames(d.gui_preset_name, "Selection %d");
    for (int k = 0; k < kSelections; ++k) {
        // A mask of groups, not of loudspeakers: bit 0 picks group 0, "FL, FR".
        d.gui_preset_spk_groups[k] = 1;
        d.gui_preset_ref[k] = -1;
    }
}

void setDefaultGroups(DisplayState& d)
{
    // Nothing is cleared here: groups beyond those written keep their names, masks and switches.
    d.spk_group_on[0] = d.spk_group_on[1] = 1;
    setName(d.spk_group_name[0], "FL, FR");
    setName(d.spk_group_name[1], "All");
    d.spk_group[0] = 3;
    d.spk_group[1] = kAllBits;

    d.mic_group_on[0] = d.mic_group_on[1] = d.mic_group_on[2] = 1;
    setName(d.mic_group_name[0], "1");
    setName(d.mic_group_name[1], "3");
    setName(d.mic_group_name[2], "All");
    d.mic_group[0] = 1;
    // Bits 0 to 2, so the name "3" is the number of positions, not a position.
    d.mic_group[1] = 7;
    d.mic_group[2] = kAllBits;
}

void initOverviewSettings(OverviewSettings& o)
{
    clear(o);
    o.eq_show = 1;
    o.legend = 20;
}

void initDetailSettings(DetailSettings& d)
{
    clear(d);
    // A position mask, unlike the switches below: bit 0 plots the first position.
    d.mic_plot = 1;
    d.mic_mean_plot = 1;
    d.eq_plot = 1;
    d.legend = 20;
}

void initDistortionSettings(DistortionSettings& d)
{
    clear(d);
    d.ds_stop_ms = 3.0f;
    d.f_min_Hz = 20.0f;
    d.f_max_Hz = 24000.0f;
    d.max_dB = 5.0f;
    d.range_dB = 90.0f;
    d.normalize = 1;
    d.n_harmonics = 2;
    d.legend = 20;
}

void initWaterfallSettings(WaterfallSettings& w)
{
    clear(w);
    w.eq = 1;
    w.ds_stop_ms = 3.0f;
    w.max_dB = 2.0f;
    w.range_dB = 60.0f;
    w.legend = 20;
}

void initTimeDomainSettings(TimeDomainSettings& t)
{
    clear(t);
    t.ir_stop_ms = 20.0f;
    t.ir_filter_Hz = 200.0f;
    t.ir_filter_oct = 1.0f;
    t.ir_lio_start_ms = -500.0f;
    t.ir_lio_stop_ms = 20.0f;
    t.legend = 20;
}

void initClaritySettings(ClaritySettings& c)
{
    clear(c);
    c.spk_include = 3;
    c.ir_stop_ms = 600.0f;
    c.ir_y_range_dB = -40.0f;
    c.sort = 1;
    c.dB_lin = 1;
    c.legend = 17;
}

void initNoiseSettings(NoiseSettings& n, const DisplayState& display)
{
    clear(n);
    n.freq_Hz = 1000.0f;
    n.time_ms = 400.0f;
    n.bandwidth_oct = 1.0f;
    // Together with the cleared auralization_select of 0 this meets the rule that the selected
    // preset is active.
    n.auralization_on[0] = 1;
    numberNames(n.auralization_name, "Auralization %d");
    // Copied once, so display must already be initialised, and its later changes do not reach
    // these fields.
    n.auralization_ir_start_ms = display.ir_start_ms;
    n.auralization_ir_stop_ms = display.ir_stop_ms;
    n.hp_eq = 1;
    n.hp_eq_ls_Hz = 105.0f;
    n.hp_eq_ls_dB = -6.0f;
    n.hp_eq_hs_Hz = 2500.0f;
    n.hp_eq_hs_dB = 1.8f;
    n.binaural_sub_Hz = 50.0f;
    n.binaural_sub_Cratio = 3.0f;
    n.binaural_sub2_Hz = 50.0f;
    n.binaural_sub2_Cratio = 3.0f;
    fill(n.tracking_range_deg, 180.0f);
    fill(n.tracking_tuning, 1.0f);
    n.tracker_com_port = 6;
    n.volume_dB = -20.0f;
}

void initProjectState(ProjectState& p, int32_t softwareType)
{
    clear(p);
    initDeviceNameLists(p.device_names);
    p.irStartMin = -20;
    p.software_type = softwareType;
    p.software_fileversion = 2;
    initMeasurementSettings(p.measurement);
    initMixerState(p.mixer);
    initDisplayState(p.display, p.measurement.nchan_spk, p.measurement.nchan_mic);
    initOverviewSettings(p.overview);
    initDetailSettings(p.detail);
    initDistortionSettings(p.distortion);
    initWaterfallSettings(p.waterfall);
    initTimeDomainSettings(p.timedomain);
    initClaritySettings(p.clarity);
    initNoiseSettings(p.noise, p.display);
    // memcpy carries padding along, so each preset matches the mixer byte for byte.
    for (MixerState& preset : p.dsp_presets)
        std::memcpy(&preset, &p.mixer, sizeof preset);
}

void chooseAuralizationPreset(NoiseSettings& n)
{
    int firstActive = -1;
    // Stops at the first active preset. With only 2 and 3 active, a selection of 5 becomes 2,
    // while a selection of 3 stays.
    for (int a = 0; a < kAuralizationPresets && firstActive < 0; ++a)
        if (n.auralization_on[a])
            firstActive = a;
    if (firstActive < 0) {
        n.auralization_on[0] = 1;
        n.auralization_select = 0;
        return;
    }
    const int s = n.auralization_select;
    // The range tests come first so that auralization_on is not read out of bounds.
    if (s < 0 || s >= kAuralizationPresets || !n.auralization_on[s])
        n.auralization_select = firstActive;
}

int32_t findCenterChannel(const MeasurementSettings& m)
{
    // Keeps a negative or oversized count from running the loop past names_spk.
    const int count = m.nchan_spk < 0 ? 0 : m.nchan_spk > kMaxSpeakers ? kMaxSpeakers : m.nchan_spk;
    int32_t found = -1;
    // No early exit, so a later match replaces an earlier one: FL, FC, FC gives 2. The comparison
    // includes the terminator, so "FC2" does not match.
    for (int s = 0; s < count; ++s)
        if (std::strncmp(m.names_spk[s], "FC", kNameSize) == 0)
            found = s;
    return found;
}
