// Defaults, model table, name tables and the device character set, checked
// against the documented default tables and edge cases.
#include "device/zeq_settings.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "device/zeq_status.h"

namespace {

// Fills a record with a byte pattern before an initialiser runs, so that a
// field the initialiser forgets shows up as a difference between two runs.
template <typename Record, typename Init>
void expect_every_byte_written(Init init)
{
    // The comparison is on raw memory, so padding bytes count as well as named fields. A byte that
    // the initialiser skips stays 0x00 in one copy and 0xFF in the other, and memcmp then reports
    // a difference.
    Record a, b;
    memset(&a, 0x00, sizeof a);
    memset(&b, 0xFF, sizeof b);
    init(&a);
    init(&b);
    EXPECT_EQ(0, memcmp(&a, &b, sizeof a));
}

TEST(ZeqSettings, ModelTable)
{
    // For the known models the connector mask has one low bit per channel, so 4 channels give
    // 0x000F and 8 give 0x00FF. An unknown model number reports 0 channels yet still gets the
    // two-connector mask 0x0003, so the mask can't be used to tell whether a model was recognised.
    struct Row { int model; const char* name; int channels; unsigned connectors; };
    const Row rows[] = {
        { 577, "ZEQ02A", 2, 0x0003 },
        { 1089, "ZEQ04A", 4, 0x000F },
        { 2113, "ZEQ08A", 8, 0x00FF },
        { 4096, "ZEQ", 16, 0xFFFF },
        { 5, "UNKNOWN", 0, 0x0003 },
        { 1234, "UNKNOWN", 0, 0x0003 },
    };
    for (const Row& r : rows) {
        char name[16];
        // This compares pointers, not text: the function returns the destination it was given, so
        // a call can be used directly as a string argument.
        EXPECT_EQ(name, zeq_model_name(name, sizeof name, r.model));
        EXPECT_STREQ(r.name, name) << r.model;
        EXPECT_EQ(r.channels, zeq_model_channels(r.model)) << r.model;
        EXPECT_EQ(r.connectors, zeq_model_connectors(r.model)) << r.model;
    }
}

// A destination not longer than the identifier is still terminated: the
// identifier is cut to capacity - 1 characters.
TEST(ZeqSettings, ModelNameAlwaysTerminated)
{
    // The capacity counts the terminator. "ZEQ08A" has six characters, so capacity 7 holds it
    // whole, 6 drops the last letter, and 1 leaves room for the terminator alone. The fallback
    // name "UNKNOWN" is cut in the same way.
    struct Row { int capacity; int model; const char* expected; };
    const Row rows[] = {
        { 4, 2113, "ZEQ" },
        { 6, 2113, "ZEQ08" },
        { 7, 2113, "ZEQ08A" },
        { 1, 2113, "" },
        { 4, 5, "UNK" },
        { 8, 5, "UNKNOWN" },
    };
    for (const Row& r : rows) {
        // The buffer is larger than the largest capacity in the table, 8, so at least four '#'
        // bytes remain behind the limit to reveal an overrun.
        char buf[12];
        memset(buf, '#', sizeof buf);
        zeq_model_name(buf, r.capacity, r.model);
        EXPECT_STREQ(r.expected, buf) << r.capacity << " " << r.model;
        for (int i = r.capacity; i < (int)sizeof buf; i++)
            EXPECT_EQ('#', buf[i]) << "wrote beyond the capacity at " << i;
    }
    // With capacity 0 there is no room even for a terminator, so the call must leave the buffer as
    // it was.
    char untouched[4] = { '#', '#', '#', '#' };
    zeq_model_name(untouched, 0, 4096);
    EXPECT_EQ('#', untouched[0]);
}

TEST(ZeqSettings, CalibrationDefaults)
{
    zeq_calibration c;
    zeq_calibration_init(&c, 1089);
    EXPECT_EQ(4u, c.num_channels);
    EXPECT_EQ(6u, c.num_eq);
    EXPECT_EQ(2, c.limiter);
    EXPECT_EQ(0.0f, c.eq_on_gain_dB);
    // The loop runs over the whole channel array, not just the first num_channels entries, so
    // every slot must hold defaults whatever the model.
    for (const zeq_channel& ch : c.channel) {
        EXPECT_EQ(0.0f, ch.gain_dB);
        EXPECT_EQ(0.0f, ch.delay_ms);
        EXPECT_EQ(0, ch.polarity);
        EXPECT_EQ(0, ch.spk_size);
        for (const zeq_eq_cell& e : ch.eq) {
            EXPECT_EQ(0, e.type);
            EXPECT_EQ(150.0f, e.freq_Hz);
            EXPECT_EQ(0.0f, e.gain_dB);
            EXPECT_EQ(1.0f, e.Q);
        }
    }
    const float cutoff[2] = { 80.0f, 100.0f };
    for (int x = 0; x < 2; x++) {
        EXPECT_EQ(1, c.xover[x].order);
        EXPECT_EQ(cutoff[x], c.xover[x].cutoff_Hz);
        // The flags are combined with OR, which gives 0 only when each of them is 0. A failure
        // here shows that some flag is set but not directly which one.
        EXPECT_EQ(0, c.xover[x].lp_inv | c.xover[x].f_overlap | c.xover[x].lp_off | c.xover[x].hp_off);
    }
    EXPECT_EQ(0.0f, c.subsonic_freq_Hz);
    EXPECT_EQ(0.0f, c.sub_overhead_dB);
    EXPECT_EQ(0.0f, c.lfe_gain_dB);
    EXPECT_EQ(0.0f, c.bass_trim_dB);

    // The same record is initialised again for an unknown model, so the count has to be
    // overwritten from 4 to 0 rather than kept.
    zeq_calibration_init(&c, 1234);
    EXPECT_EQ(0u, c.num_channels);
}

// The EQ-on gain used to be left as found; every initialiser now writes every byte.
TEST(ZeqSettings, InitialisersWriteEveryField)
{
    // The record type is spelled out because it can't be deduced from a lambda. Initialisers that
    // take a model are run with 4096, the 16-channel one.
    expect_every_byte_written<zeq_calibration>([](zeq_calibration* c) { zeq_calibration_init(c, 4096); });
    expect_every_byte_written<zeq_control>([](zeq_control* c) { zeq_control_init(c); });
    expect_every_byte_written<zeq_inputs>([](zeq_inputs* c) { zeq_inputs_init(c, 4096); });
    expect_every_byte_written<zeq_presets>([](zeq_presets* c) { zeq_presets_init(c); });
    expect_every_byte_written<zeq_setup>([](zeq_setup* c) { zeq_setup_init(c, 4096); });
}

TEST(ZeqSettings, ControlDefaults)
{
    zeq_control c;
    zeq_control_init(&c);
    // Position 12 is HDMI 1 both in the default input table and in the list of physical inputs.
    EXPECT_EQ(12, c.input);
    EXPECT_EQ(-40.0f, c.volume_dB);
    EXPECT_EQ(0, c.mute);
}

TEST(ZeqSettings, InputDefaults)
{
    // The physical numbers match the row position up to 12 and then go up in threes (12, 15, 18,
    // 21), because each HDMI connector takes three consecutive physical indexes, one per channel
    // mode. The defaults pick the first of each three, the Auto mode.
    struct Row { const char* name; int physical; int hide; };
    const Row rows[16] = {
        { "ANALOG XLR", 0, 0 }, { "ANALOG 1", 1, 0 }, { "ANALOG 2", 2, 0 }, { "ANALOG 3", 3, 0 },
        { "ANALOG 5.1", 4, 0 }, { "ANALOG 3D 6", 5, 1 }, { "ANALOG 7.1", 6, 1 }, { "ANALOG 3D 8", 7, 1 },
        { "OPTICAL 1", 8, 0 }, { "OPTICAL 2", 9, 0 }, { "COAX 1", 10, 0 }, { "COAX 2", 11, 0 },
        { "HDMI 1", 12, 0 }, { "HDMI 2", 15, 0 }, { "HDMI 3", 18, 0 }, { "HDMI 4", 21, 0 },
    };
    zeq_inputs in;
    zeq_inputs_init(&in, 4096);
    EXPECT_EQ(16u, in.num_inputs);
    for (int i = 0; i < 16; i++) {
        const zeq_input& x = in.input[i];
        EXPECT_STREQ(rows[i].name, x.name) << i;
        EXPECT_STREQ(rows[i].name, zeq_input_default_name(i));
        EXPECT_EQ(rows[i].physical, x.physical) << i;
        EXPECT_EQ(rows[i].hide, x.hide) << i;
        EXPECT_EQ(0, x.preset);
        EXPECT_EQ(0.0f, x.delay_ms);
        EXPECT_EQ(0.0f, x.gain_dB);
        EXPECT_EQ(0, x.hdmi_show);
    }
    // An index just outside the table on either side gives an empty string, not a null pointer, so
    // callers can use the result without a check.
    EXPECT_STREQ("", zeq_input_default_name(16));
    EXPECT_STREQ("", zeq_input_default_name(-1));
}

TEST(ZeqSettings, PresetDefaults)
{
    // Levels in 26ths, as the default preset table gives them.
    struct Row {
        // The rows are filled by position, so the order of these members must stay in step with
        // the table below. The six from center to dynamic are counts of 26ths; the last three are
        // compared as they stand.
        const char* name;
        int bmgt, eq, trim, immersive, tone, hide;
        int center, width, depth, immersion, clarity, dynamic;
        float lowcut, center_dB, gain_dB;
    };
    const Row rows[5] = {
        { "STRAIGHT", 0, 0, 0, 0, 0, 0, 23, 0, 13, 13, 10, 26, 0, 0, 0 },
        { "CLARITY", 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 10, 26, 0, 0, 0 },
        { "IMMERSIVE", 1, 1, 1, 1, 0, 0, 23, 0, 13, 13, 10, 26, 0, 0, 0 },
        { "NIGHT", 1, 1, 1, 1, 0, 0, 23, 0, 0, 0, 10, 13, 100, 6, -6 },
        { "PRESET 5", 0, 0, 0, 0, 0, 1, 23, 0, 13, 13, 10, 26, 0, 0, 0 },
    };
    // The checks below compare floats exactly, so the expected value is formed by multiplying with
    // a single-precision constant. Writing n / 26 instead could round differently in the last bit
    // and fail.
    auto level = [](int n) { return (float)n * 0.03846154f; };
    zeq_presets ps;
    zeq_presets_init(&ps);
    EXPECT_EQ(5u, ps.num_presets);
    for (int i = 0; i < 5; i++) {
        const zeq_preset& p = ps.preset[i];
        const Row& r = rows[i];
        EXPECT_STREQ(r.name, p.name);
        EXPECT_EQ(r.bmgt, p.bmgt);
        EXPECT_EQ(r.eq, p.eq);
        EXPECT_EQ(r.trim, p.trim);
        EXPECT_EQ(r.immersive, p.immersive_audio);
        EXPECT_EQ(r.tone, p.tone_control);
        EXPECT_EQ(r.hide, p.hide) << i;
        EXPECT_EQ(level(r.center), p.center);
        EXPECT_EQ(level(r.width), p.width);
        EXPECT_EQ(level(r.depth), p.depth_3d);
        EXPECT_EQ(level(r.immersion), p.immersion_gain);
        EXPECT_EQ(level(r.clarity), p.clarity);
        EXPECT_EQ(level(r.dynamic), p.dynamic_range);
        EXPECT_EQ(r.lowcut, p.lowcut_Hz);
        EXPECT_EQ(r.center_dB, p.center_dB);
        EXPECT_EQ(0, p.broadcast);
        EXPECT_EQ(r.gain_dB, p.gain_dB);
        EXPECT_EQ(0.0f, p.bass_gain_dB);
        EXPECT_EQ(100.0f, p.bass_freq_Hz);
        EXPECT_EQ(0.0f, p.treble_gain_dB);
        EXPECT_EQ(8000.0f, p.treble_freq_Hz);
        EXPECT_EQ(0, p.mode);
    }
    // The single-precision 1/26 lands exactly on 1 and 1/2.
    EXPECT_EQ(1.0f, ps.preset[0].dynamic_range);
    EXPECT_EQ(0.5f, ps.preset[0].depth_3d);
    // 23 / 26 is 0.88462 and 10 / 26 is 0.38462. The literals are rounded to four places, hence a
    // tolerance instead of an exact match.
    EXPECT_NEAR(0.8846, ps.preset[0].center, 1e-4);
    EXPECT_NEAR(0.3846, ps.preset[0].clarity, 1e-4);
}

TEST(ZeqSettings, SetupDefaultsNormalisedForModel)
{
    // The maps are bit masks with one bit per connector, counted from 0: 0x0004 is connector 2 and
    // 0x0008 is connector 3.
    struct Row { int model; int fl_map; int fr_map; };
    const Row rows[] = {
        { 4096, 0x0001, 0x0002 },
        { 2113, 0x0001, 0x0002 },
        { 1089, 0x0001, 0x0002 },
        { 577, 0x0004, 0x0008 }, // the 577 table puts FL and FR on connectors 2 and 3
    };
    for (const Row& r : rows) {
        zeq_setup s;
        // The return value 1 reports that normalising changed the speaker maps. They start at
        // zero, and FL and FR then receive the model's default connectors, so a fresh setup gives
        // 1 for each model here.
        EXPECT_EQ(1, zeq_setup_init(&s, r.model)) << "the all-zero maps were normalised";
        EXPECT_EQ(1.0f, s.display_brightness);
        EXPECT_EQ(0, s.display_sleep | s.display_osd | s.lock_settings | s.save_off);
        EXPECT_EQ(0.5f, s.standby_led);
        EXPECT_EQ(0, s.remote_pairing);
        EXPECT_EQ(0, s.remote_id);
        EXPECT_EQ(0, s.measurement_mode | s.measurement_on);
        EXPECT_EQ(0, s.speaker.speaker_fmt | s.speaker.sub | s.speaker.multi_room);
        EXPECT_EQ(r.fl_map, s.speaker.fl_map) << r.model;
        EXPECT_EQ(r.fr_map, s.speaker.fr_map) << r.model;
        // Normalising fills in only the front pair; the other speaker maps stay empty.
        EXPECT_EQ(0, s.speaker.fc_map | s.speaker.rl_map | s.speaker.rr_map | s.speaker.sub_map);
        EXPECT_EQ(0, s.clarity_tuning);
        const float er[4] = { 20, 20, 20, 20 }, gain[4] = { -3, -4, -5, -6 }, rt[4] = { 800, 600, 400, 300 };
        for (int b = 0; b < 4; b++) {
            EXPECT_EQ(er[b], s.clarity_er_ms[b]);
            EXPECT_EQ(gain[b], s.clarity_r_gain_dB[b]);
            EXPECT_EQ(rt[b], s.clarity_rt60_ms[b]);
        }
    }
}

TEST(ZeqSettings, PhysicalInputNames)
{
    // Twelve single-mode inputs come first, then three entries for each HDMI connector in the
    // order Auto, Stereo, 3D. The position is therefore 12 + 3 * (HDMI number - 1) + mode; HDMI 2
    // Stereo is 12 + 3 + 1 = 16.
    const char* const names[24] = {
        "ANALOG XLR", "ANALOG 1", "ANALOG 2", "ANALOG 3", "ANALOG 5.1", "ANALOG 3D 6",
        "ANALOG 7.1", "ANALOG 3D 8", "OPTICAL 1", "OPTICAL 2", "COAX 1", "COAX 2",
        "HDMI 1 - 8 Channel (Auto)", "HDMI 1 - 2 Channel (Stereo)", "HDMI 1 - 8 Channel (3D 6/8)",
        "HDMI 2 - 8 Channel (Auto)", "HDMI 2 - 2 Channel (Stereo)", "HDMI 2 - 8 Channel (3D 6/8)",
        "HDMI 3 - 8 Channel (Auto)", "HDMI 3 - 2 Channel (Stereo)", "HDMI 3 - 8 Channel (3D 6/8)",
        "HDMI 4 - 8 Channel (Auto)", "HDMI 4 - 2 Channel (Stereo)", "HDMI 4 - 8 Channel (3D 6/8)",
    };
    for (int i = 0; i < 24; i++)
        EXPECT_STREQ(names[i], zeq_physical_input_name(i));
    EXPECT_STREQ("", zeq_physical_input_name(24));
    EXPECT_STREQ("", zeq_physical_input_name(-1));
}

TEST(ZeqSettings, PhysicalInputSplitAndIndex)
{
    // From index 12 up, the connector is 12 + (index - 12) / 3 and the mode is the remainder: 23
    // gives 11 / 3 = 3, so connector 15 with mode 2. Indexes past 23 fall back to connector 12,
    // mode 0, and are not clamped to the last entry.
    struct Split { int index; int connector; int is_hdmi; int mode; };
    const Split splits[] = {
        { 0, 0, 0, 0 }, { 11, 11, 0, 0 }, { 12, 12, 1, 0 }, { 14, 12, 1, 2 },
        { 16, 13, 1, 1 }, { 23, 15, 1, 2 }, { 24, 12, 1, 0 }, { 30, 12, 1, 0 },
    };
    for (const Split& s : splits) {
        // Starting from -1, which no row expects, shows that both outputs are written even for
        // inputs that are not HDMI.
        int hdmi = -1, mode = -1;
        EXPECT_EQ(s.connector, zeq_physical_input_split(s.index, &hdmi, &mode)) << s.index;
        EXPECT_EQ(s.is_hdmi, hdmi) << s.index;
        EXPECT_EQ(s.mode, mode) << s.index;
        // Both output pointers are optional, and leaving them out must not change the returned
        // connector.
        EXPECT_EQ(s.connector, zeq_physical_input_split(s.index, nullptr, nullptr));
    }
    struct Index { int connector; int mode; int index; };
    // The reverse mapping: connector 15 with mode 1 gives 12 + 3 * 3 + 1 = 22, while a connector
    // below 12 is its own index. Connectors past 15 fall back to index 12.
    const Index indices[] = { { 5, 0, 5 }, { 12, 2, 14 }, { 15, 1, 22 }, { 16, 0, 12 }, { 20, 0, 12 } };
    for (const Index& x : indices)
        EXPECT_EQ(x.index, zeq_physical_input_index(x.connector, x.mode)) << x.connector;
    // For valid indexes the two functions are exact inverses, so a change to the numbering in one
    // has to be made in the other.
    for (int i = 0; i < 24; i++) {
        int mode = 0;
        int connector = zeq_physical_input_split(i, nullptr, &mode);
        EXPECT_EQ(i, zeq_physical_input_index(connector, mode));
    }
}

TEST(ZeqSettings, SanitizeName)
{
    // Lower case is raised and each byte outside the permitted set becomes one space. The accented
    // letter is two bytes in UTF-8, so it turns into two spaces and the byte length stays the
    // same.
    struct Row { std::string in; std::string out; };
    const Row rows[] = {
        { "hdmi 1", "HDMI 1" },
        { "A!|b c", "A!|B C" },
        { "me@home_x", "ME HOME X" },
        { "&*+-./:?09", "&*+-./:?09" },
        { "caf\xc3\xa9", "CAF  " },
        { "tab\there~", "TAB HERE " },
        { "", "" },
    };
    for (const Row& r : rows) {
        std::string s = r.in;
        // The name is edited in place. For the empty row, &s[0] points at the string's terminator,
        // which must be left as zero.
        zeq_sanitize_name(&s[0]);
        EXPECT_EQ(r.out, s) << r.in;
        EXPECT_EQ(r.in.size(), strlen(s.c_str()));
        // Whatever the sanitiser produces must pass the checker, so both have to agree on the
        // permitted characters.
        EXPECT_EQ(ZEQ_OK, zeq_check_name_chars(s.c_str()));
    }
}

TEST(ZeqSettings, CheckNameChars)
{
    // The checker rejects lower case instead of converting it. An empty name is valid but a null
    // pointer is an argument error. The byte 0xE9 is negative where char is signed, so it also
    // covers range tests on plain char.
    struct Row { const char* name; int status; };
    const Row rows[] = {
        { "", ZEQ_OK }, { "HDMI 1", ZEQ_OK }, { "A!&*+-./09:?Z|", ZEQ_OK },
        { "Hdmi", ZEQ_ERR_ARGUMENT }, { "HDMI_1", ZEQ_ERR_ARGUMENT }, { "A@B", ZEQ_ERR_ARGUMENT },
        { "\xe9", ZEQ_ERR_ARGUMENT }, { "A\tB", ZEQ_ERR_ARGUMENT }, { nullptr, ZEQ_ERR_ARGUMENT },
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.status, zeq_check_name_chars(r.name)) << (r.name ? r.name : "(null)");
}

} // namespace
