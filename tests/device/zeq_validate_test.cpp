// Validators: clamp cases from the documented edge cases, NaN replacement,
// unchanged valid records, copy-in/copy-out and the printed warnings.
#include "device/zeq_validate.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>

namespace {

const float kNaN = nanf("");

zeq_calibration default_calibration()
{
    zeq_calibration c;
    zeq_calibration_init(&c, 4096);
    return c;
}

// A validator run into a separate record leaves the source alone; run in
// place it gives the same result.
template <typename Record, typename Validate>
int validate_both_ways(Record* rec, Validate validate)
{
    Record src = *rec, out;
    memset(&out, 0xAB, sizeof out);
    int changed = validate(&out, &src);
    EXPECT_EQ(0, memcmp(&src, rec, sizeof src)) << "the source was modified";
    EXPECT_EQ(changed, validate(rec, rec));
    EXPECT_EQ(0, memcmp(&out, rec, sizeof out)) << "in place and copy disagree";
    return changed;
}

int check_calibration(zeq_calibration* c)
{
    return validate_both_ways(c, zeq_calibration_validate);
}

TEST(ZeqValidate, DefaultRecordsAreValid)
{
    zeq_calibration cal = default_calibration();
    zeq_control ctl;
    zeq_control_init(&ctl);
    zeq_inputs in;
    zeq_inputs_init(&in, 4096);
    zeq_presets ps;
    zeq_presets_init(&ps);
    for (int model : { 577, 1089, 2113, 4096, 1234 }) {
        zeq_setup s;
        zeq_setup_init(&s, model);
        zeq_setup copy = s;
        EXPECT_EQ(0, zeq_setup_validate(&copy, &s, model)) << model;
        EXPECT_EQ(0, memcmp(&copy, &s, sizeof s));
    }
    EXPECT_EQ(0, check_calibration(&cal));
    EXPECT_EQ(0, validate_both_ways(&ctl, zeq_control_validate));
    EXPECT_EQ(0, validate_both_ways(&in, [](zeq_inputs* d, const zeq_inputs* s) { return zeq_inputs_validate(d, s, 5); }));
    EXPECT_EQ(0, validate_both_ways(&ps, zeq_presets_validate));
}

TEST(ZeqValidate, CalibrationCounts)
{
    zeq_calibration c = default_calibration();
    c.num_channels = 0;
    c.num_eq = 9;
    EXPECT_EQ(1, check_calibration(&c));
    EXPECT_EQ(2u, c.num_channels);
    EXPECT_EQ(6u, c.num_eq);

    c.num_channels = 40;
    c.num_eq = 0;
    c.limiter = 3;
    EXPECT_EQ(1, check_calibration(&c));
    EXPECT_EQ(16u, c.num_channels);
    EXPECT_EQ(1u, c.num_eq);
    EXPECT_EQ(2, c.limiter);
}

// Levels whose valid values are an OFF value and a range.
TEST(ZeqValidate, CalibrationBassLevels)
{
    struct Row { float zeq_calibration::*field; float in; float out; };
    const Row rows[] = {
        { &zeq_calibration::subsonic_freq_Hz, 10, 0 },
        { &zeq_calibration::subsonic_freq_Hz, 150, 100 },
        { &zeq_calibration::subsonic_freq_Hz, -5, 0 },
        { &zeq_calibration::subsonic_freq_Hz, 20, 20 },
        { &zeq_calibration::lfe_gain_dB, -50, -96 },
        { &zeq_calibration::lfe_gain_dB, -96, -96 },
        { &zeq_calibration::lfe_gain_dB, -200, -96 },
        { &zeq_calibration::lfe_gain_dB, 3, 0 },
        { &zeq_calibration::lfe_gain_dB, -10, -10 },
        { &zeq_calibration::sub_overhead_dB, 25, 20 },
        { &zeq_calibration::sub_overhead_dB, -25, -20 },
        { &zeq_calibration::bass_trim_dB, -11, -10 },
        { &zeq_calibration::bass_trim_dB, 5, 5 },
        // The EQ-on gain the device and both programs' sliders take.
        { &zeq_calibration::eq_on_gain_dB, 40, 6 },
        { &zeq_calibration::eq_on_gain_dB, -999, -6 },
        { &zeq_calibration::eq_on_gain_dB, 1e30f, 6 },
        { &zeq_calibration::eq_on_gain_dB, -2.5f, -2.5f },
    };
    for (const Row& r : rows) {
        zeq_calibration c = default_calibration();
        c.*r.field = r.in;
        EXPECT_EQ(r.in != r.out, check_calibration(&c)) << r.in;
        EXPECT_EQ(r.out, c.*r.field) << r.in;
    }
}

TEST(ZeqValidate, Crossovers)
{
    zeq_calibration c = default_calibration();
    c.xover[0].order = 7;
    c.xover[1].order = 0;
    c.xover[1].cutoff_Hz = 10;
    c.xover[0].cutoff_Hz = 300;
    c.xover[0].lp_inv = 2;
    c.xover[1].hp_off = -1;
    EXPECT_EQ(1, check_calibration(&c));
    EXPECT_EQ(1, c.xover[0].order);
    EXPECT_EQ(0, c.xover[1].order);
    EXPECT_EQ(20.0f, c.xover[1].cutoff_Hz);
    EXPECT_EQ(250.0f, c.xover[0].cutoff_Hz);
    EXPECT_EQ(1, c.xover[0].lp_inv);
    EXPECT_EQ(0, c.xover[1].hp_off);
}

TEST(ZeqValidate, SubOutputMustBeLarge)
{
    zeq_calibration c = default_calibration();
    c.channel[15].spk_size = 2;
    zeq_calibration copy;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, zeq_calibration_validate(&copy, &c));
    EXPECT_EQ("Warning:    SUB output must be set to LARGE, overwriting (2).\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, copy.channel[15].spk_size);
    EXPECT_EQ(2, c.channel[15].spk_size) << "a copy never changes the caller's record";

    // Quietly for a caller that lists what was replaced itself.
    zeq_calibration quiet;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, zeq_calibration_validate_quiet(&quiet, &c));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, memcmp(&quiet, &copy, sizeof quiet));

    c.num_channels = 15;
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, zeq_calibration_validate(&copy, &c));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(2, copy.channel[15].spk_size);
}

TEST(ZeqValidate, ChannelsAndCells)
{
    zeq_calibration c = default_calibration();
    c.num_channels = 4;
    c.num_eq = 3;
    c.channel[0].gain_dB = -20;
    c.channel[0].delay_ms = 60;
    c.channel[0].polarity = 2;
    c.channel[0].spk_size = 3;
    c.channel[1].eq[0] = { 40, 5, 10, 50 };
    c.channel[1].eq[2] = { -1, 30000, -30, 0.1f };
    c.channel[2].eq[3] = { 99, 1, 99, 99 };  // beyond num_eq
    c.channel[5].gain_dB = 99;               // beyond num_channels
    EXPECT_EQ(1, check_calibration(&c));
    EXPECT_EQ(-12.1f, c.channel[0].gain_dB);
    EXPECT_EQ(50.0f, c.channel[0].delay_ms);
    EXPECT_EQ(0, c.channel[0].polarity);
    EXPECT_EQ(0, c.channel[0].spk_size);
    const zeq_eq_cell& a = c.channel[1].eq[0];
    EXPECT_EQ(0, a.type);
    EXPECT_EQ(20.0f, a.freq_Hz);
    EXPECT_EQ(6.0f, a.gain_dB);
    EXPECT_EQ(20.0f, a.Q);
    const zeq_eq_cell& b = c.channel[1].eq[2];
    EXPECT_EQ(0, b.type);
    EXPECT_EQ(20000.0f, b.freq_Hz);
    EXPECT_EQ(-18.0f, b.gain_dB);
    EXPECT_EQ(0.2f, b.Q);
    EXPECT_EQ(99, c.channel[2].eq[3].type);
    EXPECT_EQ(99.0f, c.channel[5].gain_dB);

    zeq_channel ch = c.channel[2];
    zeq_channel out;
    EXPECT_EQ(1, zeq_channel_validate(&out, &ch, 9)) << "more cells than exist means all six";
    EXPECT_EQ(0, out.eq[3].type);
}

// A NaN used to pass every comparison unchanged; it now takes the field's default.
TEST(ZeqValidate, NaNBecomesDefault)
{
    struct Row { const char* what; std::function<void(zeq_calibration&)> set; std::function<float(const zeq_calibration&)> get; float expected; };
    const Row rows[] = {
        { "eq_on_gain", [](zeq_calibration& c) { c.eq_on_gain_dB = kNaN; }, [](const zeq_calibration& c) { return c.eq_on_gain_dB; }, 0 },
        { "eq_on_gain inf", [](zeq_calibration& c) { c.eq_on_gain_dB = INFINITY; }, [](const zeq_calibration& c) { return c.eq_on_gain_dB; }, 6 },
        { "subsonic", [](zeq_calibration& c) { c.subsonic_freq_Hz = kNaN; }, [](const zeq_calibration& c) { return c.subsonic_freq_Hz; }, 0 },
        { "lfe", [](zeq_calibration& c) { c.lfe_gain_dB = kNaN; }, [](const zeq_calibration& c) { return c.lfe_gain_dB; }, 0 },
        { "overhead", [](zeq_calibration& c) { c.sub_overhead_dB = kNaN; }, [](const zeq_calibration& c) { return c.sub_overhead_dB; }, 0 },
        { "trim", [](zeq_calibration& c) { c.bass_trim_dB = kNaN; }, [](const zeq_calibration& c) { return c.bass_trim_dB; }, 0 },
        { "gain", [](zeq_calibration& c) { c.channel[3].gain_dB = kNaN; }, [](const zeq_calibration& c) { return c.channel[3].gain_dB; }, 0 },
        { "delay", [](zeq_calibration& c) { c.channel[3].delay_ms = kNaN; }, [](const zeq_calibration& c) { return c.channel[3].delay_ms; }, 0 },
        { "freq", [](zeq_calibration& c) { c.channel[3].eq[5].freq_Hz = kNaN; }, [](const zeq_calibration& c) { return c.channel[3].eq[5].freq_Hz; }, 150 },
        { "cell gain", [](zeq_calibration& c) { c.channel[3].eq[5].gain_dB = kNaN; }, [](const zeq_calibration& c) { return c.channel[3].eq[5].gain_dB; }, 0 },
        { "Q", [](zeq_calibration& c) { c.channel[0].eq[0].Q = kNaN; }, [](const zeq_calibration& c) { return c.channel[0].eq[0].Q; }, 1 },
        { "cutoff 1", [](zeq_calibration& c) { c.xover[0].cutoff_Hz = kNaN; }, [](const zeq_calibration& c) { return c.xover[0].cutoff_Hz; }, 80 },
        { "cutoff 2", [](zeq_calibration& c) { c.xover[1].cutoff_Hz = kNaN; }, [](const zeq_calibration& c) { return c.xover[1].cutoff_Hz; }, 100 },
    };
    for (const Row& r : rows) {
        zeq_calibration c = default_calibration();
        c.channel[3].eq[5].freq_Hz = 1000; // so that a default is visible
        r.set(c);
        EXPECT_EQ(1, check_calibration(&c)) << r.what;
        EXPECT_EQ(r.expected, r.get(c)) << r.what;
    }

    zeq_control ctl;
    zeq_control_init(&ctl);
    ctl.volume_dB = kNaN;
    EXPECT_EQ(1, zeq_control_validate(&ctl, &ctl));
    EXPECT_EQ(-40.0f, ctl.volume_dB);

    zeq_inputs in;
    zeq_inputs_init(&in, 4096);
    in.input[4].delay_ms = kNaN;
    in.input[4].gain_dB = kNaN;
    EXPECT_EQ(1, zeq_inputs_validate(&in, &in, 5));
    EXPECT_EQ(0.0f, in.input[4].delay_ms);
    EXPECT_EQ(0.0f, in.input[4].gain_dB);

    // A preset's NaN takes the value of that preset's template.
    zeq_presets ps, ref;
    zeq_presets_init(&ps);
    ref = ps;
    ps.preset[3].lowcut_Hz = kNaN;
    ps.preset[3].dynamic_range = kNaN;
    ps.preset[1].treble_freq_Hz = kNaN;
    ps.preset[1].center = kNaN;
    EXPECT_EQ(1, zeq_presets_validate(&ps, &ps));
    EXPECT_EQ(0, memcmp(&ps, &ref, sizeof ps));

    zeq_setup s, sref;
    zeq_setup_init(&s, 4096);
    sref = s;
    s.display_brightness = kNaN;
    s.standby_led = kNaN;
    s.clarity_er_ms[2] = kNaN;
    s.clarity_rt60_ms[3] = kNaN;
    EXPECT_EQ(1, zeq_setup_validate(&s, &s, 4096));
    EXPECT_EQ(0, memcmp(&s, &sref, sizeof s));
}

TEST(ZeqValidate, Control)
{
    struct Row { int input; float volume; int mute; int input_out; float volume_out; int mute_out; };
    const Row rows[] = {
        { 16, -100, 0, 10, -80, 0 },
        { -1, 20, 2, 10, 10, 1 },
        { 15, -80, -3, 15, -80, 0 },
        { 0, 10, 1, 0, 10, 1 },
    };
    for (const Row& r : rows) {
        zeq_control c = { r.input, r.volume, r.mute };
        zeq_control out;
        int changed = zeq_control_validate(&out, &c);
        EXPECT_EQ(r.input_out, out.input);
        EXPECT_EQ(r.volume_out, out.volume_dB);
        EXPECT_EQ(r.mute_out, out.mute);
        EXPECT_EQ(r.input != r.input_out || r.volume != r.volume_out || r.mute != r.mute_out, changed);
    }
}

TEST(ZeqValidate, Inputs)
{
    zeq_inputs in;
    zeq_inputs_init(&in, 4096);
    in.num_inputs = 10;
    in.input[0].preset = 5;
    strcpy(in.input[1].name, "ABCDEFGHIJKLMNO"); // 15 characters
    in.input[2].physical = 30;
    in.input[3].delay_ms = -1;
    in.input[3].gain_dB = 25;
    in.input[4].hdmi_show = 5;
    in.input[4].hide = 4;
    memset(in.input[5].name, 'X', sizeof in.input[5].name); // no terminator
    in.input[12].physical = 99; // beyond num_inputs
    EXPECT_EQ(1, validate_both_ways(&in, [](zeq_inputs* d, const zeq_inputs* s) { return zeq_inputs_validate(d, s, 5); }));
    EXPECT_EQ(0, in.input[0].preset);
    EXPECT_STREQ("ABCDEFGHIJKLMN", in.input[1].name);
    EXPECT_EQ(10, in.input[2].physical);
    EXPECT_EQ(0.0f, in.input[3].delay_ms);
    EXPECT_EQ(20.0f, in.input[3].gain_dB);
    EXPECT_EQ(0, in.input[4].hdmi_show);
    EXPECT_EQ(1, in.input[4].hide);
    EXPECT_EQ(14u, strlen(in.input[5].name));
    EXPECT_EQ(99, in.input[12].physical);

    // The preset limit follows the count of presets in use; the model code is optional.
    zeq_inputs_init(&in, 4096);
    in.input[0].preset = 2;
    in.num_inputs = 0;
    zeq_inputs out;
    EXPECT_EQ(1, zeq_inputs_validate(&out, &in, 2, 4096));
    EXPECT_EQ(1u, out.num_inputs);
    EXPECT_EQ(0, out.input[0].preset);
    in.num_inputs = 17;
    EXPECT_EQ(1, zeq_inputs_validate(&out, &in, 3));
    EXPECT_EQ(16u, out.num_inputs);
    EXPECT_EQ(2, out.input[0].preset);
}

TEST(ZeqValidate, Presets)
{
    zeq_presets ps;
    zeq_presets_init(&ps);
    strcpy(ps.preset[0].name, "ABCDEFGHIJKLM"); // 13 characters
    ps.preset[0].mode = 7;
    ps.preset[3].mode = 256; // no byte carries it
    ps.preset[4].mode = -1;
    ps.preset[1].center = 1.5f;
    ps.preset[1].lowcut_Hz = 10;
    ps.preset[1].bass_freq_Hz = 20;
    ps.preset[1].treble_freq_Hz = 30000;
    ps.preset[2].hide = 3;
    ps.preset[2].gain_dB = -11;
    EXPECT_EQ(1, validate_both_ways(&ps, zeq_presets_validate));
    EXPECT_STREQ("ABCDEFGHIJKL", ps.preset[0].name);
    EXPECT_EQ(7, ps.preset[0].mode); // the device setter's to treat
    EXPECT_EQ(0, ps.preset[3].mode);
    EXPECT_EQ(0, ps.preset[4].mode);
    EXPECT_EQ(1.0f, ps.preset[1].center);
    EXPECT_EQ(0.0f, ps.preset[1].lowcut_Hz);
    EXPECT_EQ(40.0f, ps.preset[1].bass_freq_Hz);
    EXPECT_EQ(20000.0f, ps.preset[1].treble_freq_Hz);
    EXPECT_EQ(1, ps.preset[2].hide);
    EXPECT_EQ(-10.0f, ps.preset[2].gain_dB);

    ps.num_presets = 2;
    ps.preset[4].center = 7; // beyond num_presets
    EXPECT_EQ(0, zeq_presets_validate(&ps, &ps));
    ps.num_presets = 0;
    EXPECT_EQ(1, zeq_presets_validate(&ps, &ps));
    EXPECT_EQ(1u, ps.num_presets);
}

TEST(ZeqValidate, Setup)
{
    zeq_setup s;
    zeq_setup_init(&s, 4096);
    s.standby_led = 0;
    s.display_brightness = 2;
    s.measurement_mode = 18;
    s.measurement_on = 2;
    s.display_osd = 5;
    s.remote_id = 255;
    // The clarity tables within the ranges both programs' sliders and the
    // room-decay fit keep.
    s.clarity_er_ms[0] = 999;
    s.clarity_er_ms[1] = 5;
    s.clarity_r_gain_dB[2] = 3;
    s.clarity_r_gain_dB[3] = -INFINITY;
    s.clarity_rt60_ms[0] = 50;
    s.clarity_rt60_ms[1] = 1e30f;
    s.speaker.speaker_fmt = 100;
    EXPECT_EQ(1, validate_both_ways(&s, [](zeq_setup* d, const zeq_setup* x) { return zeq_setup_validate(d, x, 4096); }));
    EXPECT_EQ(0.025f, s.standby_led);
    EXPECT_EQ(1.0f, s.display_brightness);
    EXPECT_EQ(0, s.measurement_mode);
    EXPECT_EQ(0, s.measurement_on);
    EXPECT_EQ(1, s.display_osd);
    EXPECT_EQ(255, s.remote_id);
    EXPECT_EQ(100.0f, s.clarity_er_ms[0]);
    EXPECT_EQ(10.0f, s.clarity_er_ms[1]);
    EXPECT_EQ(0.0f, s.clarity_r_gain_dB[2]);
    EXPECT_EQ(-20.0f, s.clarity_r_gain_dB[3]);
    EXPECT_EQ(100.0f, s.clarity_rt60_ms[0]);
    EXPECT_EQ(2000.0f, s.clarity_rt60_ms[1]);
    EXPECT_EQ(0, s.speaker.speaker_fmt);

    // The loudspeaker configuration follows the model: on 577 FL moves to
    // connector 2 and keeps connector 0, which that model has and FR does not use.
    zeq_setup_init(&s, 4096);
    EXPECT_EQ(1, zeq_setup_validate(&s, &s, 577));
    EXPECT_EQ(0x0005, s.speaker.fl_map);
    EXPECT_EQ(0x000A, s.speaker.fr_map);
}

// Records of random bytes (NaNs, huge counts, unterminated names): each
// validator settles them in one pass, so a second pass changes nothing.
template <typename Record, typename Validate>
void expect_settles(std::mt19937& rng, Validate validate)
{
    Record r, once, twice;
    unsigned char* p = (unsigned char*)&r;
    for (size_t i = 0; i < sizeof r; i++)
        p[i] = (unsigned char)rng();
    validate(&once, &r);
    ASSERT_EQ(0, validate(&twice, &once));
    ASSERT_EQ(0, memcmp(&once, &twice, sizeof once));
}

TEST(ZeqValidate, RandomRecordsSettleInOnePass)
{
    std::mt19937 rng(2024);
    testing::internal::CaptureStderr(); // SUB warnings
    const int models[] = { 577, 1089, 2113, 4096, 77 };
    for (int trial = 0; trial < 2000; trial++) {
        int model = models[trial % 5];
        expect_settles<zeq_calibration>(rng, zeq_calibration_validate);
        expect_settles<zeq_control>(rng, zeq_control_validate);
        expect_settles<zeq_inputs>(rng, [](zeq_inputs* d, const zeq_inputs* s) { return zeq_inputs_validate(d, s, 5); });
        expect_settles<zeq_presets>(rng, zeq_presets_validate);
        expect_settles<zeq_setup>(rng, [model](zeq_setup* d, const zeq_setup* s) { return zeq_setup_validate(d, s, model); });
    }
    testing::internal::GetCapturedStderr();
}

TEST(ZeqValidate, SectionWarnings)
{
    for (const char* section : { "control", "calibration", "presets", "inputs", "setup" }) {
        testing::internal::CaptureStderr();
        zeq_warn_invalid_section(section);
        EXPECT_EQ(std::string("Warning:    Invalid settings found in the ") + section +
                      " section.\n            Replaced by valid values.\n",
                  testing::internal::GetCapturedStderr());
    }
}

} // namespace
