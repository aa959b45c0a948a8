// Project state: start-up values read off each block's start-up column, the
// unsaved-change span, the auralization preset choice and the centre channel.
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/ProjectState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
// Compares a freshly initialised project state with literal tables, then tries the functions that
// work on such a state with small case tables. startUp() fills one shared state with a byte
// pattern and initialises it, and expectValues() walks rows of name, actual and expected value, so
// a failure names its field. Integers, floats and flags all travel as double, which lets one row
// type serve every block. The later tests build their own inputs and check the span that counts as
// an unsaved change, the preset choice and the search for the centre channel.
struct Value
{
    const char* name;
    double got, want;
};

// The comparison is exact, so a float field whose value has no exact binary form needs a float
// literal as its expected value: 1.8f matches, 1.8 would not. A mismatch does not stop the loop,
// and the remaining rows are still reported.
void expectValues(std::initializer_list<Value> values)
{
    for (const Value& v : values)
        EXPECT_EQ(v.got, v.want) << v.name;
}

ProjectState& startUp()
{
    // There is one static object, so every call refills the same storage and returns the same
    // reference. A test that needs two states at once must copy one of them, as UnsavedChangeSpan
    // does.
    static ProjectState p;
    std::memset(&p, 0x5a, sizeof p); // leftovers must not survive
    initProjectState(p, 16000);
    return p;
}
} // namespace

TEST(ProjectState, TopLevelAndMeasurementStartUp)
{
    const ProjectState& p = startUp();
    const MeasurementSettings& m = p.measurement;
    // A double holds 53 significant bits, so a full 64-bit mask would be rounded and a few missing
    // low bits could go unnoticed. Such masks are therefore compared as integers first and enter
    // the table as 1 or 0. Rows with a high index, such as chmap_spk[15] and mic_calibrator[31],
    // show that the fill loops reach that far.
    expectValues({
        {"irStartMin", (double)p.irStartMin, -20},
        {"software_type", (double)p.software_type, 16000},
        {"software_fileversion", (double)p.software_fileversion, 2},
        {"selected_tab_1", (double)p.selected_tab_1, 0},
        {"device_names.input_count", (double)p.device_names.input_count, 0},
        {"input_device_index", (double)m.input_device_index, -1},
        {"hp_output_device_index", (double)m.hp_output_device_index, -1},
        {"mic_pos_preset", (double)m.mic_pos_preset, 1},
        {"nchan_mic", (double)m.nchan_mic, 2},
        {"nchan_spk", (double)m.nchan_spk, 2},
        {"chmap_spk[15]", (double)m.chmap_spk[15], 15},
        {"center_channel", (double)m.center_channel, -1},
        {"sfreq_Hz", m.sfreq_Hz, 48000},
        {"sweep_len_s", m.sweep_len_s, 2},
        {"sweep_pad_s", m.sweep_pad_s, 1},
        {"spl_calibrator", m.spl_calibrator, 94},
        {"mic_calibrator[31]", m.mic_calibrator[31], -120},
        {"spk_each_position", (double)m.spk_each_position, 1},
        {"mic_each_position", (double)m.mic_each_position, 0},
        {"nrooms", (double)m.nrooms, 1},
        {"rooms[0] all bits", (double)(m.rooms[0] == ~0ULL), 1},
        {"rooms[1]", (double)m.rooms[1], 0},
    });
    // The numbers in the names start at 1 while the index starts at 0, so index 31 holds M32.
    EXPECT_STREQ(m.names_mic[0], "M1");
    EXPECT_STREQ(m.names_mic[31], "M32");
    EXPECT_STREQ(m.names_spk[15], "S16");
}

TEST(ProjectState, DisplayStartUp)
{
    const DisplayState& d = startUp().display;
    // The masks hold one bit per channel: 3 is channels 0 and 1, 7 is channels 0 to 2. Microphone
    // groups 0 to 2 have masks of their own, one, three and all channels, and the later group
    // checked here, 3, falls back to 3. An index of -1 in eq_select, preset and gui_preset_ref
    // lies outside every list.
    expectValues({
        {"spk_include", (double)d.spk_include, 3},
        {"mic_include", (double)d.mic_include, 3},
        {"eq_select", (double)d.eq_select, -1},
        {"ir_len_max_ms", d.ir_len_max_ms, 600},
        {"ir_stop_ms", d.ir_stop_ms, 600},
        {"f_max_Hz", d.f_max_Hz, 24000},
        {"range_dB", d.range_dB, 30},
        {"smoothing", (double)d.smoothing, 1},
        {"spk_group_on[1]", (double)d.spk_group_on[1], 1},
        {"spk_group_on[2]", (double)d.spk_group_on[2], 0},
        {"spk_group[0]", (double)d.spk_group[0], 3},
        {"spk_group[1] all bits", (double)(d.spk_group[1] == ~0ULL), 1},
        {"spk_group[27]", (double)d.spk_group[27], 3},
        {"mic_group_on[2]", (double)d.mic_group_on[2], 1},
        {"mic_group_on[3]", (double)d.mic_group_on[3], 0},
        {"mic_group[0]", (double)d.mic_group[0], 1},
        {"mic_group[1]", (double)d.mic_group[1], 7},
        {"mic_group[2] all bits", (double)(d.mic_group[2] == ~0ULL), 1},
        {"mic_group[3]", (double)d.mic_group[3], 3},
        {"preset", (double)d.preset, -1},
        {"preset_on[0]", (double)d.preset_on[0], 0},
        {"gui_preset_spk_groups[13]", (double)d.gui_preset_spk_groups[13], 1},
        {"gui_preset_ref[0]", (double)d.gui_preset_ref[0], -1},
        {"gui_preset_ref[13]", (double)d.gui_preset_ref[13], -1},
    });
    // Groups with a mask of their own have a name to match, such as "3" for the microphone mask 7.
    // The others are numbered from their index plus one, so index 27 gives "Group 28".
    const struct { const char* got; const char* want; } names[] = {
        {d.spk_auto_link_name[9], "Link Channels 10"}, {d.spk_group_name[0], "FL, FR"},
        {d.spk_group_name[1], "All"},                  {d.spk_group_name[2], "Group 3"},
        {d.mic_group_name[0], "1"},                    {d.mic_group_name[1], "3"},
        {d.mic_group_name[2], "All"},                  {d.mic_group_name[3], "Group 4"},
        {d.mic_group_name[27], "Group 28"},            {d.preset_name[0], "Preset 1"},
        {d.gui_preset_name[13], "Selection 14"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(n.got, n.want);
}

TEST(ProjectState, DisplaySelectionMasksUseSixtyFourBitShifts)
{
    DisplayState d;
    // With 32 microphones the mask needs all of bits 0 to 31. Shifting a 32-bit 1 by 32 places is
    // undefined in C++, so the result is right only if the shift is done in 64 bits.
    initDisplayState(d, 16, 32);
    EXPECT_EQ(d.spk_include, 0xffffull);
    EXPECT_EQ(d.mic_include, 0xffffffffull);
}

TEST(ProjectState, ViewStartUp)
{
    const ProjectState& p = startUp();
    // Mind the sign of clarity.ir_y_range_dB: it is stored as -40, while range_dB in the
    // distortion and waterfall blocks is positive.
    expectValues({
        {"overview.eq_show", (double)p.overview.eq_show, 1},
        {"overview.legend", (double)p.overview.legend, 20},
        {"detail.mic_plot", (double)p.detail.mic_plot, 1},
        {"detail.mic_mean_plot", (double)p.detail.mic_mean_plot, 1},
        {"distortion.ds_stop_ms", p.distortion.ds_stop_ms, 3},
        {"distortion.range_dB", p.distortion.range_dB, 90},
        {"distortion.max_dB", p.distortion.max_dB, 5},
        {"distortion.n_harmonics", (double)p.distortion.n_harmonics, 2},
        {"waterfall.eq", (double)p.waterfall.eq, 1},
        {"waterfall.range_dB", p.waterfall.range_dB, 60},
        {"timedomain.ir_stop_ms", p.timedomain.ir_stop_ms, 20},
        {"timedomain.ir_filter_Hz", p.timedomain.ir_filter_Hz, 200},
        {"timedomain.ir_lio_start_ms", p.timedomain.ir_lio_start_ms, -500},
        {"timedomain.ir_lio_stop_ms", p.timedomain.ir_lio_stop_ms, 20},
        {"clarity.spk_include", (double)p.clarity.spk_include, 3},
        {"clarity.ir_y_range_dB", p.clarity.ir_y_range_dB, -40},
        {"clarity.sort", (double)p.clarity.sort, 1},
        {"clarity.legend", (double)p.clarity.legend, 17},
    });
}

TEST(ProjectState, NoiseStartUp)
{
    const NoiseSettings& n = startUp().noise;
    expectValues({
        {"freq_Hz", n.freq_Hz, 1000},
        {"time_ms", n.time_ms, 400},
        {"auralization_on[0]", (double)n.auralization_on[0], 1},
        {"auralization_on[1]", (double)n.auralization_on[1], 0},
        {"auralization_ir_stop_ms", n.auralization_ir_stop_ms, 600},
        {"hp_eq", (double)n.hp_eq, 1},
        {"hp_eq_ls_Hz", n.hp_eq_ls_Hz, 105},
        {"hp_eq_ls_dB", n.hp_eq_ls_dB, -6},
        {"hp_eq_hs_dB", n.hp_eq_hs_dB, 1.8f},
        {"binaural_sub2_Hz", n.binaural_sub2_Hz, 50},
        {"binaural_sub2_Cratio", n.binaural_sub2_Cratio, 3},
        {"tracking_range_deg[9]", n.tracking_range_deg[9], 180},
        {"tracking_tuning[0]", n.tracking_tuning[0], 1},
        {"tracker_com_port", (double)n.tracker_com_port, 6},
        {"volume_dB", n.volume_dB, -20},
    });
    EXPECT_STREQ(n.auralization_name[9], "Auralization 10");
}

TEST(ProjectState, MixerAndPresetsStartAsTheDefaultMixer)
{
    const ProjectState& p = startUp();
    MixerState reference;
    initMixerState(reference);
    // memcmp looks at every byte, padding included, and the two objects held different leftovers
    // before they were initialised. Equality therefore needs initMixerState to leave no byte of
    // the struct unset.
    EXPECT_EQ(std::memcmp(&p.mixer, &reference, sizeof reference), 0);
    for (const MixerState& preset : p.dsp_presets)
        EXPECT_EQ(std::memcmp(&preset, &reference, sizeof reference), 0);
}

TEST(ProjectState, GlobalsNameThePartsOfTheAppliedState)
{
    // Equal addresses mean that the short names are the same storage and not copies: assigning a
    // whole state to currentProject changes currentMixer and dspPresets with it.
    EXPECT_EQ(&currentMixer, &currentProject.mixer);
    EXPECT_EQ(&dspPresets[3], &currentProject.dsp_presets[3]);
}

TEST(ProjectState, UnsavedChangeSpan)
{
    struct Case
    {
        const char* what;
        std::function<void(ProjectState&)> change;
        bool counts;
    };
    // The rows up to the measurement lie before the span and must not count as a change; those
    // from the mixer on lie inside it and must. The measurement row, the first mixer field and the
    // last preset probe around the two ends, where a member moved within ProjectState would shift
    // the border.
    const Case cases[] = {
        {"device names", [](ProjectState& p) { p.device_names.output_names[3][0] = 'X'; }, false},
        {"irStartMin", [](ProjectState& p) { p.irStartMin = -50; }, false},
        {"speaker config", [](ProjectState& p) { p.speaker_config.fc_map = 4; }, false},
        {"software type", [](ProjectState& p) { p.software_type = 2000; }, false},
        {"selected tab", [](ProjectState& p) { p.selected_tab_2 = 3; }, false},
        {"eq pane", [](ProjectState& p) { p.eq_pane_minimized = 1; }, false},
        {"measurement", [](ProjectState& p) { p.measurement.time_drift_ms[31] = 1.0f; }, false},
        {"mixer first", [](ProjectState& p) { p.mixer.neq = 7; }, true},
        {"mixer eq", [](ProjectState& p) { p.mixer.eq[15][21].gain = 1.0f; }, true},
        {"display", [](ProjectState& p) { p.display.lock = 1; }, true},
        {"overview", [](ProjectState& p) { p.overview.mean = 1; }, true},
        {"detail", [](ProjectState& p) { p.detail.legend = 3; }, true},
        {"distortion", [](ProjectState& p) { p.distortion.type = 1; }, true},
        {"waterfall", [](ProjectState& p) { p.waterfall.mic = 1; }, true},
        {"timedomain", [](ProjectState& p) { p.timedomain.ir_filter = 1; }, true},
        {"clarity", [](ProjectState& p) { p.clarity.band = 2; }, true},
        {"noise", [](ProjectState& p) { p.noise.volume_dB = -10.0f; }, true},
        {"last preset", [](ProjectState& p) { p.dsp_presets[9].hp_immersive_on_gain = 1.0f; }, true},
    };
    const ProjectState& base = startUp();
    static ProjectState changed;
    for (const Case& c : cases) {
        // Each case starts again from an unchanged copy, so a difference can come only from its
        // own change.
        changed = base;
        c.change(changed);
        EXPECT_EQ(!unsavedChangeSpansEqual(base, changed), c.counts) << c.what;
    }
    // The span runs to the very end of the struct, so a member added after the presets would count
    // as an unsaved change as well.
    EXPECT_EQ(kUnsavedChangeSpanBegin + kUnsavedChangeSpanSize, sizeof(ProjectState));
}

TEST(ProjectState, ChooseAuralizationPreset)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int> active;
        int selected;
        int wantSelected;
    };
    // A selected preset that is active stays; otherwise the lowest active one is taken, so 5 with
    // 3 and 7 active becomes 3. With none active, slot 0 is switched on and selected. An index
    // past the slots, 12, is treated like an inactive one.
    const Case cases[] = {
        {"none active", {}, 4, 0},
        {"selected inactive", {3, 7}, 5, 3},
        {"selected active", {3, 7}, 7, 7},
        {"selected out of range", {2}, 12, 2},
    };
    for (const Case& c : cases) {
        NoiseSettings n;
        // Start-up switches slot 0 on, so the settings are zeroed here instead, or the case with
        // no active preset could not be set up.
        std::memset(&n, 0, sizeof n);
        for (int a : c.active)
            n.auralization_on[a] = 1;
        n.auralization_select = c.selected;
        chooseAuralizationPreset(n);
        EXPECT_EQ(n.auralization_select, c.wantSelected) << c.what;
        EXPECT_EQ(n.auralization_on[c.wantSelected], 1) << c.what;
        int activeCount = 0;
        for (int on : n.auralization_on)
            activeCount += on;
        // Only the case with no active preset may gain one; in the others the number of active
        // presets must stay as it was.
        EXPECT_EQ(activeCount, c.active.size() ? (int)c.active.size() : 1) << c.what;
    }
}

TEST(ProjectState, FindCenterChannel)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> names;
        int want;
    };
    // The name must be exactly "FC", so a trailing blank or lower case does not match. With two
    // matches the later one wins: indices 1 and 3 give 3. No match gives -1, the start-up value of
    // center_channel.
    const Case cases[] = {
        {"twice", {"FL", "FC", "FR", "FC", "SW"}, 3},
        {"none", {"FL", "FR", "SW"}, -1},
        {"trailing blank", {"FL", "FC ", "FR"}, -1},
        {"lower case", {"fc", "FR"}, -1},
        {"first", {"FC", "FR"}, 0},
    };
    for (const Case& c : cases) {
        MeasurementSettings m;
        initMeasurementSettings(m);
        int s = 0;
        for (const char* name : c.names)
            std::strcpy(m.names_spk[s++], name);
        // The names past this count keep their start-up text, and the count ends the list at the
        // names of the case.
        m.nchan_spk = s;
        EXPECT_EQ(findCenterChannel(m), c.want) << c.what;
    }
}
