// Roomwright's whole working state of one calibration project: sound-card
// device names, loudspeaker configuration, measurement set-up, mixer,
// selection and display state, the six analysis views, test signals and
// auralization, and ten DSP presets.
//
// Plain records of fixed size without pointers. Every instance is cleared as
// a whole before its start-up values are written and copied as a whole, so
// that a byte comparison sees field changes only.
//
// Conventions: switches are int32 0/1; a mask is 64 bits, bit i for
// loudspeaker (or microphone position) i; names hold at most 24 characters
// and a terminating zero; levels in dB, times in ms or s, frequencies in Hz.
#pragma once

#include "device/zeq_settings.h"
#include "roomwright/controller/MixerState.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr int kMaxSpeakers = MEZ_MAX_SPKS;     // loudspeakers 0..15
constexpr int kMaxMicPositions = MEZ_MAX_MICS; // microphone positions 0..31
constexpr int kNameSize = 25;                  // bytes of a name, zero included
constexpr int kDeviceNameCount = 40;           // sound-card device names per direction
constexpr int kDeviceNameSize = 32;            // bytes of a device name, zero included
constexpr int kCopyGroups = 5;                 // copied connector groups FL, FR, FC, RL, RR
constexpr int kMicCalPoints = 60;              // points of a microphone calibration curve
constexpr int kRooms = 4;                      // multi-room zones
constexpr int kLinkPresets = 10;
constexpr int kGroups = 28;                    // loudspeaker and microphone-position groups
constexpr int kDspPresets = 10;
constexpr int kSelections = 14;                // saved loudspeaker/microphone selections
constexpr int kAuralizationPresets = 10;

constexpr uint64_t kAllBits = ~0ULL;

// Mask of the first n loudspeakers or positions (n 0..64).
constexpr uint64_t firstBits(int n)
{
    return n >= 64 ? kAllBits : n <= 0 ? 0 : (1ULL << n) - 1;
}

// The sound card's device names, refreshed from the audio engine.
struct DeviceNameLists
{
    int32_t input_count;                                 // valid input names
    char input_names[kDeviceNameCount][kDeviceNameSize]; // at most 31 characters each
    int32_t output_count;
    char output_names[kDeviceNameCount][kDeviceNameSize];
};

// The measurement set-up.
struct MeasurementSettings
{
    int32_t input_device_id;        // audio engine device numbers of the choice
    int32_t output_device_id;
    int32_t hp_output_device_id;
    int32_t input_device_index;     // index into the name lists, -1 none
    int32_t output_device_index;
    int32_t hp_output_device_index;
    int32_t input_offset;           // first sound-card input of the microphones
    int32_t measurement_wav;        // the project's companion WAV files exist
    int32_t mic_pos_preset;         // microphone-position preset 0..6
    int32_t nchan_mic;              // microphone positions 1..32
    int32_t nchan_spk;              // loudspeakers 1..16
    int32_t chmap_spk[kMaxSpeakers]; // device output (0-based) of each loudspeaker
    int32_t center_channel;         // loudspeaker named exactly "FC", -1 none
    uint64_t subs;                  // subwoofer loudspeakers
    int32_t ch_cp_src[kCopyGroups]; // source loudspeaker of each copied group
    uint64_t ch_cp[kCopyGroups];    // loudspeakers that copy that source
    float sub_overhead_dB;          // 1000 (above 96) means none
    float low_cut_spk_Hz[kMaxSpeakers]; // 0 = none
    float gain_spk_dB[kMaxSpeakers];
    float gain_mic_dB[kMaxMicPositions];
    int32_t gain_mic_idx;           // position shown by the gain editor
    float gain_out_dB;
    float gain_sweep_dB;
    float sfreq_Hz;
    float sweep_len_s;
    float sweep_pad_s;              // silence after each sweep
    float wait;                     // s before the measurement
    float spl_calibrator;           // dB SPL of the acoustic calibrator
    float mic_calibrator[kMaxMicPositions]; // dB recorded from it; below -30 not calibrated
    int32_t mic_cal_on;
    int32_t mic_cal_loaded;
    float mic_cal_Hz[kMicCalPoints];
    float mic_cal_dB[kMicCalPoints];
    float wait_test_sweep;          // s
    int32_t spk_test_sweep;
    int32_t mic_each_position;
    int32_t spk_each_position;
    char names_mic[kMaxMicPositions][kNameSize];
    char names_spk[kMaxSpeakers][kNameSize];
    int32_t nrooms;                 // multi-room zones
    int32_t room;                   // selected zone
    uint64_t rooms[kRooms];         // loudspeakers of each zone
    int32_t time_drift_correction;
    float time_drift_err[kMaxMicPositions];
    float time_drift_ppm[kMaxMicPositions];
    float time_drift_ms[kMaxMicPositions];
};

// Selections, analysis window, groups, presets and saved selections.
struct DisplayState
{
    uint64_t spk_include;     // selected loudspeakers
    uint64_t mic_include;     // selected microphone positions
    int32_t apply_bm_xo;      // plots apply bass management and crossovers
    int32_t spk_select;       // loudspeaker whose equalisers are edited, below 0 none
    int32_t eq_select;        // selected slot, -1 none
    int32_t bypass_selected_eq;
    float ir_len_max_ms;
    float ir_start_ms;
    float ir_stop_ms;
    float f_min_Hz;
    float f_max_Hz;
    float max_dB;
    float range_dB;
    float normalize_dB;
    int32_t smoothing;        // 0..5
    int32_t spl;              // show sound pressure levels
    int32_t lock;             // locked against mixer edits
    int32_t spk_auto_link_on; // 0 off, 1..10 link preset, 11 toggle-select, 12 solo-select
    int32_t spk_auto_link[kLinkPresets][kMaxSpeakers]; // link group per loudspeaker
    int32_t spk_auto_link_show[kLinkPresets];
    char spk_auto_link_name[kLinkPresets][kNameSize];
    int32_t spk_group_on[kGroups];
    char spk_group_name[kGroups][kNameSize];
    uint64_t spk_group[kGroups];
    int32_t mic_group_on[kGroups];
    char mic_group_name[kGroups][kNameSize];
    uint64_t mic_group[kGroups];
    int32_t preset;           // selected DSP preset 0..9, -1 the main configuration
    int32_t preset_on[kDspPresets];
    char preset_name[kDspPresets][kNameSize];
    int32_t gui_preset_on[kSelections];
    char gui_preset_name[kSelections][kNameSize];
    uint64_t gui_preset_spk_groups[kSelections]; // mask of loudspeaker groups
    int32_t gui_preset_mic_group[kSelections];
    int32_t gui_preset_mean[kSelections];
    int32_t gui_preset_ref[kSelections];         // -1 none
};

struct OverviewSettings
{
    int32_t mic;
    int32_t mean;
    int32_t mean_type;
    int32_t phantom;
    int32_t eq_show;
    int32_t legend;
};

struct DetailSettings
{
    uint64_t mic_plot;
    int32_t mic_mean_plot;
    int32_t eq_plot;
    int32_t legend;
};

struct DistortionSettings
{
    int32_t mic;
    int32_t spk;
    float ds_start_ms;
    float ds_stop_ms;
    float ds_y_range_dB;
    float f_min_Hz;
    float f_max_Hz;
    float max_dB;
    float range_dB;
    int32_t normalize;
    int32_t n_harmonics;
    int32_t type;
    int32_t legend;
};

struct WaterfallSettings
{
    int32_t mic;
    int32_t eq;
    int32_t normalize;
    float ds_start_ms;
    float ds_stop_ms;
    float max_dB;
    float range_dB;
    int32_t range_idx;
    int32_t legend;
};

struct TimeDomainSettings
{
    int32_t mic;
    float ir_start_ms;
    float ir_stop_ms;
    float ir_y_range_dB;
    int32_t large_ir_offset;
    int32_t ir_filter;
    float ir_filter_Hz;
    float ir_filter_oct;
    float ir_lio_start_ms;
    float ir_lio_stop_ms;
    float ir_lio_y_range_dB;
    int32_t legend;
};

struct ClaritySettings
{
    uint64_t spk_include;
    int32_t mic;
    int32_t band;        // clarity band 0..3
    float ir_stop_ms;
    float ir_y_range_dB;
    int32_t sort;        // sort each response's trimmed energies, largest first
    int32_t dB_lin;
    int32_t legend;
};

// Test signals and auralization; the per-preset fields are the ten
// auralization presets in parallel arrays.
struct NoiseSettings
{
    int32_t mode;          // 1 headphone simulation without the device
    int32_t type;          // test-signal type
    float freq_Hz;
    float time_ms;
    float bandwidth_oct;
    int32_t spk_select;
    int32_t auralization_on[kAuralizationPresets];
    char auralization_name[kAuralizationPresets][kNameSize];
    int32_t auralization_select; // always an active preset
    float auralization_ir_start_ms;
    float auralization_ir_stop_ms;
    float spk_azi[kMaxSpeakers][kAuralizationPresets]; // degrees, loudspeaker first
    float spk_ele[kMaxSpeakers][kAuralizationPresets];
    int32_t mic_L[kAuralizationPresets]; // position for the left ear
    int32_t mic_R[kAuralizationPresets];
    float mic_R_delay[kAuralizationPresets];
    float mic_LR_dist[kAuralizationPresets];
    int32_t bin_LR_swap[kAuralizationPresets];
    int32_t brir[kAuralizationPresets];  // use measured room responses
    int32_t brir_nrm;
    int32_t reference;
    float reference_gain_dB;
    int32_t bypass_hrtf;
    int32_t hrtf_eq;
    int32_t hp_eq;
    float hp_eq_ls_Hz;
    float hp_eq_ls_dB;
    float hp_eq_hs_Hz;
    float hp_eq_hs_dB;
    int32_t make_mono;
    float balance_dB;
    int32_t save_binaural;
    int32_t binaural_sub_on;
    float binaural_sub_dB;
    float binaural_sub_ms;
    float binaural_sub_ext_dB;
    float binaural_sub_Hz;
    float binaural_sub_Cthr_dB;
    float binaural_sub_Cratio;
    float binaural_sub_Lthr_dB;
    int32_t binaural_sub2_on;
    float binaural_sub2_dB;
    float binaural_sub2_ms;
    float binaural_sub2_ext_dB;
    float binaural_sub2_Hz;
    float binaural_sub2_Cthr_dB;
    float binaural_sub2_Cratio;
    float binaural_sub2_Lthr_dB;
    int32_t tracking;
    int32_t rotation;
    float tracking_range_deg[kAuralizationPresets];
    float tracking_tuning[kAuralizationPresets];
    int32_t tracker_com_port; // serial head tracker's COM port; never stored
    float volume_dB;
};

struct ProjectState
{
    DeviceNameLists device_names;
    int32_t irStartMin;             // ms, earliest time-domain window start
    zeq_speaker_config speaker_config;
    int32_t software_type;          // 2000, 4000, 8000 or 16000
    int32_t software_fileversion;
    int32_t selected_tab_1;         // main tab
    int32_t selected_tab_2;         // analysis view of the Tuning tab
    int32_t selected_tab_3;         // Testing tab
    int32_t eq_pane_minimized;
    MeasurementSettings measurement;
    MixerState mixer;               // main configuration or the selected DSP preset
    DisplayState display;
    OverviewSettings overview;
    DetailSettings detail;
    DistortionSettings distortion;
    WaterfallSettings waterfall;
    TimeDomainSettings timedomain;
    ClaritySettings clarity;
    NoiseSettings noise;
    MixerState dsp_presets[kDspPresets];
};

// A sub overhead above this is "none" (stored as 1000): none was chosen, and
// nothing is corrected for it.
constexpr float kSubOverheadNone_dB = 96.0f;
inline bool subOverheadChosen(float dB)
{
    return dB <= kSubOverheadNone_dB;
}

static_assert(std::is_trivially_copyable<ProjectState>::value, "copied and compared as bytes");
static_assert(std::is_standard_layout<ProjectState>::value, "copied and compared as bytes");

// The copy group that holds loudspeaker `speaker` as a copy of the group's
// source (it plays the source's signal), else -1.
int copyTargetGroup(const MeasurementSettings& m, int speaker);

// The bytes that decide whether the project has unsaved changes: from `mixer`
// to the end of the record. Device names, irStartMin, the loudspeaker
// configuration, format and tab fields and the measurement set-up do not count.
constexpr std::size_t kUnsavedChangeSpanBegin = offsetof(ProjectState, mixer);
constexpr std::size_t kUnsavedChangeSpanSize = sizeof(ProjectState) - kUnsavedChangeSpanBegin;

// True when the unsaved-change spans of both records hold the same bytes.
bool unsavedChangeSpansEqual(const ProjectState& a, const ProjectState& b);

// ---- Start-up values: each clears its record, then writes its defaults ----

void initDeviceNameLists(DeviceNameLists& names);
// Two microphones "M1".., two loudspeakers "S1".. on outputs 0..15, no device chosen.
void initMeasurementSettings(MeasurementSettings& measurement);
// Selects the first nchan_spk loudspeakers and nchan_mic positions.
void initDisplayState(DisplayState& display, int nchan_spk, int nchan_mic);
// Loudspeaker groups "FL, FR" and "All", position groups "1", "3" and "All",
// all switched on.
void setDefaultGroups(DisplayState& display);
void initOverviewSettings(OverviewSettings& overview);
void initDetailSettings(DetailSettings& detail);
void initDistortionSettings(DistortionSettings& distortion);
void initWaterfallSettings(WaterfallSettings& waterfall);
void initTimeDomainSettings(TimeDomainSettings& timedomain);
void initClaritySettings(ClaritySettings& clarity);
// The auralization window starts as the display's analysis window.
void initNoiseSettings(NoiseSettings& noise, const DisplayState& display);
// The whole record: every block above, the default mixer and ten presets
// that are copies of it; softwareType is the controller's variant key.
void initProjectState(ProjectState& project, int32_t softwareType);

// ---- Derived fields ----

// Makes auralization_select an active preset: none active -> preset 0 is
// activated and selected; a selected preset that is not active (or out of
// range) -> the first active one.
void chooseAuralizationPreset(NoiseSettings& noise);

// Index of the last of the first nchan_spk loudspeakers named exactly "FC",
// -1 when there is none.
int32_t findCenterChannel(const MeasurementSettings& measurement);
