// Whole records sent to the simulated device and read back, at several
// firmware versions; request counts and the edge cases of the exchange.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "device/zeq_commands.h"
#include "device/zeq_exchange.h"
#include "device/zeq_status.h"
#include "device/zeq_validate.h"
#include "device_fixture.h"
#include "same_record.h"
#include "zeq_sim_commands.h"

using namespace zeqtest;

namespace {

// A calibration record away from every default, on the wire's steps.
zeq_calibration sampleCalibration(int version)
{
    // Each value must fit the firmware version and sit on a wire step, as the record read back is
    // compared with this one. Fields the version lacks hold what the reader returns for them, such
    // as 0 for the EQ-on gain before 804.
    zeq_calibration c;
    std::memset(&c, 0, sizeof c);
    zeq_calibration_init(&c, ZEQ_MODEL_4096);
    c.limiter = 1;
    c.eq_on_gain_dB = version >= 804 ? -2.5f : 0.0f;
    c.subsonic_freq_Hz = 35.0f;
    c.sub_overhead_dB = version >= 900 ? -14.0f : -8.0f;
    c.lfe_gain_dB = -96.0f;
    c.bass_trim_dB = 3.5f;
    for (unsigned ch = 0; ch < ZEQ_NUM_CHANNELS; ch++) {
        zeq_channel &k = c.channel[ch];
        // Gains move in steps of 0.05 dB, and 1.35 is 27 of them. The range runs from -12.1 dB on
        // channel 0 to 8.15 dB on channel 15.
        k.gain_dB = -12.1f + 1.35f * (float)ch;
        // Without this the older firmware's sender would limit the gain itself and the record read
        // back would differ: channel 0 would be sent as -10 instead of -12.1 dB.
        if (version < 804) // older firmware limits gains to -10..10 dB
            k.gain_dB = std::fmax(-10.0f, std::fmin(10.0f, k.gain_dB));
        k.delay_ms = -49.99f + 6.17f * (float)ch;
        k.polarity = (int)(ch % 2);
        // Channel 15 is the sub output, whose size the sender overwrites with 0 (LARGE); another
        // value here could not come back equal.
        k.spk_size = ch == 15 ? 0 : (int)(ch % 3);
        for (unsigned e = 0; e < ZEQ_NUM_EQ; e++) {
            // Valid types are 0 to 32 from version 900 on; for older versions the sample stays
            // within 0 to 29.
            int types = version >= 900 ? 33 : 30;
            // ch * 6 + e numbers the cells 0 to 95, so no two cells share a frequency and a
            // swapped cell is noticed. The last one gets 20 + 210 * 95 = 19970 Hz, just below the
            // 20000 Hz limit.
            k.eq[e] = {(int)((ch * 6 + e) % (unsigned)types), 20.0f + 210.0f * (float)(ch * 6 + e),
                       -18.0f + 0.25f * (float)(ch + 4 * e), 0.2f + 0.21f * (float)(ch + e)};
        }
    }
    // The order and cutoff are at their upper limits. With lp_inv, f_overlap and hp_off set the
    // code is 5 + 5 * (1 + 2 + 8) = 60.
    c.xover[0] = {5, 250.0f, 1, 1, 0, 1};
    c.xover[1] = {0, 20.0f, 0, 0, 0, 0}; // OFF travels as code 0
    zeq_calibration v;
    // Returns 0 when nothing had to be changed. This confirms that the sample is within range, so
    // a later mismatch is not caused by a limited value.
    EXPECT_EQ(zeq_calibration_validate(&v, &c), 0);
    return c;
}

zeq_presets samplePresets(int version)
{
    zeq_presets ps;
    std::memset(&ps, 0, sizeof ps);
    zeq_presets_init(&ps);
    for (unsigned p = 0; p < ZEQ_NUM_PRESETS; p++) {
        zeq_preset &q = ps.preset[p];
        q.bmgt = (int)(p % 2);
        q.tone_control = 1;
        q.hide = p == 3;
        // Levels travel in 26ths; a fraction between two steps would come back rounded and fail
        // the comparison.
        q.center = (float)(3 + p) / 26.0f;
        // Width is set from 1001 on. Version 1000 handles wide stereo differently: there a single
        // level serves as either centre or width.
        q.width = version > 1000 ? (float)(20 - p) / 26.0f : 0.0f;
        q.depth_3d = (float)p / 26.0f;
        q.immersion_gain = 1.0f;
        q.clarity = version >= 805 ? 0.5f : 0.0f;
        q.dynamic_range = version >= 807 ? (float)(26 - p) / 26.0f : 1.0f;
        q.lowcut_Hz = version >= 1000 ? (p == 0 ? 0.0f : 20.0f + 20.0f * (float)p) : 0.0f;
        q.center_dB = version >= 1000 ? -10.0f + (float)p : 0.0f;
        q.broadcast = version >= 902 ? (int)(p % 2) : 0;
        q.gain_dB = version >= 902 ? 9.95f - (float)p : 0.0f;
        q.bass_gain_dB = -12.0f + (float)p;
        q.bass_freq_Hz = 40.0f + 100.0f * (float)p;
        q.treble_gain_dB = 12.0f - 0.05f * (float)p;
        q.treble_freq_Hz = 20000.0f - 1000.0f * (float)p;
        q.mode = version >= 804 ? (int)p : 0;
        // Digits, blanks and punctuation are accepted in preset names, but lower case is refused,
        // and 13 characters are too many.
        std::snprintf(q.name, sizeof q.name, "TUNE %u|?!", p);
    }
    return ps;
}

zeq_inputs sampleInputs(int version)
{
    zeq_inputs in;
    std::memset(&in, 0, sizeof in);
    zeq_inputs_init(&in, ZEQ_MODEL_4096);
    for (unsigned i = 0; i < ZEQ_NUM_INPUTS; i++) {
        zeq_input &x = in.input[i];
        // Runs from 23 down to 8, so the physical index differs from the virtual one for every
        // input; 24 would already be refused.
        x.physical = (int)(23 - i);
        x.hide = (int)(i % 3 == 0);
        x.preset = (int)(i % 5);
        // The last input gets 15 * 15 = 225 ms, which stays below the 255 ms that fit into the
        // wire byte.
        x.delay_ms = (float)(i * 15);
        x.gain_dB = version >= 807 ? 20.0f - 1.5f * (float)i : 10.0f - (float)i;
        x.hdmi_show = (int)(i % 5);
        // Older firmware keeps longer names: 14 characters up to 803, 13 before 900, then 12. A
        // default name left longer than that would come back shortened and not match.
        size_t keep = version <= 803 ? 14 : version < 900 ? 13 : 12;
        x.name[keep] = '\0'; // what the firmware keeps
    }
    return in;
}

zeq_setup sampleSetup(int version)
{
    zeq_setup s;
    std::memset(&s, 0, sizeof s);
    zeq_setup_init(&s, ZEQ_MODEL_4096);
    s.display_brightness = 0.37f;
    s.display_sleep = 1;
    s.display_osd = 1;
    s.lock_settings = 1;
    s.save_off = version >= 902;
    s.standby_led = 0.025f;
    s.remote_pairing = 1;
    s.remote_id = 201;
    s.measurement_mode = 17;
    s.measurement_on = 1;
    s.speaker = {13, 1, 0, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x8000};
    if (version >= 900) {
        s.clarity_tuning = 1;
        for (int b = 0; b < ZEQ_NUM_CLARITY_BANDS; b++) {
            // The values sit on the wire steps of 5 ms, 0.1 dB and 50 ms. The reverb gain must not
            // rise above 0 dB: b = 3 gives -0.2 dB, while a fifth band would give +6.4 dB and be
            // refused.
            s.clarity_er_ms[b] = 10.0f + 25.0f * (float)b;
            s.clarity_r_gain_dB[b] = -20.0f + 6.6f * (float)b;
            s.clarity_rt60_ms[b] = 100.0f + 600.0f * (float)b;
        }
    } else {
        // Firmware before 900 is not given clarity tables, so these are the fixed values expected
        // in the record read back.
        for (int b = 0; b < ZEQ_NUM_CLARITY_BANDS; b++) {
            s.clarity_er_ms[b] = 20.0f;
            s.clarity_r_gain_dB[b] = -3.0f;
            s.clarity_rt60_ms[b] = 600.0f;
        }
    }
    return s;
}

// Adds the send-and-read-back helper to the simulated device fixture. Requests pile up in the
// fixture until takeRequests() hands them over and empties the list, so each count covers what was
// sent since the last call.
class ExchangeTest : public DeviceSimTest
{
protected:
    // Sends every record made for firmware v and reads it back.
    void roundTrip(int v)
    {
        // The back records are not initialised, so the readers have to fill them completely. A
        // failed ASSERT leaves roundTrip but not its caller, so the loop over the versions goes
        // on.
        zeq_calibration cal = sampleCalibration(v), cal_back;
        ASSERT_EQ(zeq_send_calibration(&device_, &cal), 0);
        ASSERT_EQ(zeq_read_calibration(&device_, &cal_back), 0);
        EXPECT_TRUE(sameRecord(cal, cal_back));

        zeq_presets ps = samplePresets(v), ps_back;
        ASSERT_EQ(zeq_send_presets(&device_, &ps), 0);
        ASSERT_EQ(zeq_read_presets(&device_, &ps_back), 0);
        EXPECT_TRUE(sameRecord(ps, ps_back));

        zeq_inputs in = sampleInputs(v), in_back;
        ASSERT_EQ(zeq_send_inputs(&device_, &in), 0);
        ASSERT_EQ(zeq_read_inputs(&device_, &in_back), 0);
        EXPECT_TRUE(sameRecord(in, in_back));

        zeq_setup s = sampleSetup(v), s_back;
        ASSERT_EQ(zeq_send_setup(&device_, &s), 0);
        ASSERT_EQ(zeq_read_setup(&device_, &s_back), 0);
        EXPECT_TRUE(sameRecord(s, s_back));

        zeq_control c = {7, -62.5f, 1}, c_back;
        ASSERT_EQ(zeq_send_control(&device_, &c), 0);
        ASSERT_EQ(zeq_read_control(&device_, &c_back), 0);
        EXPECT_TRUE(sameRecord(c, c_back));

        zeq_adhoc a = {-10.0f, 3.5f, -2.0f}, a_back;
        // Ad hoc values exist from 902 on; an older version must read back as zeros.
        if (v < 902)
            a = {0.0f, 0.0f, 0.0f};
        ASSERT_EQ(zeq_send_adhoc(&device_, &a), 0);
        ASSERT_EQ(zeq_read_adhoc(&device_, &a_back), 0);
        EXPECT_TRUE(sameRecord(a, a_back));
    }
};

// Picked around the points where the samples change: 803 is before 804, 806 before 807, 899 and
// 900 straddle the clarity tables, and 1000 and 1001 differ in the width.
const int round_trip_versions[] = {803, 806, 899, 900, 902, 1000, 1001};

} // namespace

TEST_F(ExchangeTest, EveryRecordReadsBackEqual)
{
    open(1001);
    for (int v : round_trip_versions) {
        setFirmware(v);
        // Adds the version to any failure message from roundTrip, which would otherwise not tell
        // which pass failed.
        SCOPED_TRACE(v);
        stderrOf([&] { roundTrip(v); }); // older firmware warns about what it lacks
    }
}

TEST_F(ExchangeTest, CalibrationReadRequestCount)
{
    open(1001);
    zeq_calibration c;
    ASSERT_EQ(zeq_read_calibration(&device_, &c), 0);
    // 16 outputs * 3 + 5 bass levels + 16 sizes + 2 crossovers * 2 + the EQ-on gain + 96 cells
    // make 170 requests; reading the cell count is the remaining one.
    EXPECT_EQ(takeRequests().size(), 171u);
    EXPECT_EQ(c.num_channels, 16u);
    EXPECT_EQ(c.num_eq, 6u);

    // Up to 8.03 the EQ-on gain is not asked for and stays 0.
    setFirmware(803);
    // 0x0794 is 1940, or +1 dB. If the reader asked for the gain despite the old version, the
    // field would be 1 and not 0.
    store(6, 3, {}, {0x94, 0x07});
    ASSERT_EQ(zeq_read_calibration(&device_, &c), 0);
    std::vector<bytes> sent = takeRequests();
    EXPECT_EQ(sent.size(), 170u);
    for (const bytes &b : sent)
        EXPECT_FALSE(b[0] == 0x06 && b[1] == 3);
    EXPECT_EQ(c.eq_on_gain_dB, 0.0f);
}

TEST_F(ExchangeTest, CalibrationOrderOfRequests)
{
    open(1001);
    zeq_calibration c = sampleCalibration(1001);
    // Two channels with one cell keep the expected list short. The crossovers do not follow the
    // channel count: both are sent, even the one that is OFF.
    c.num_channels = 2;
    c.num_eq = 1;
    ASSERT_EQ(zeq_send_calibration(&device_, &c), 0);
    std::vector<bytes> sent = takeRequests();
    // Holds group and command of each request. The mask 0x3F drops the two top bits of the first
    // byte, which carry more than the group: the apply request for group 2 starts with 0x42.
    std::vector<std::pair<int, int>> order;
    for (const bytes &b : sent)
        order.push_back({b[0] & 0x3F, b[1]});
    const std::vector<std::pair<int, int>> expected = {
        {4, 0}, {4, 1}, {4, 5}, {4, 0}, {4, 1}, {4, 5},           // outputs
        {4, 2}, {4, 6}, {5, 4}, {5, 5}, {5, 6},                   // bass levels
        {5, 0}, {5, 0},                                           // sizes
        {5, 1}, {5, 2}, {5, 1}, {5, 2},                           // crossovers
        {6, 3},                                                   // EQ-on gain
        {6, 0}, {6, 0},                                           // cells
    };
    EXPECT_EQ(order, expected);
}

TEST_F(ExchangeTest, CalibrationWithAValueOutOfRangeSendsNothing)
{
    open(1001);
    // Faults in the last cell prove that the whole record is checked before anything is sent, as a
    // check made on the way would already have sent the outputs. The limits are tighter than the
    // wire: 7 dB could be encoded but exceeds the cell's 6 dB.
    struct Row {
        const char *what;
        void (*spoil)(zeq_calibration &);
    } rows[] = {
        {"last cell gain", [](zeq_calibration &c) { c.channel[15].eq[5].gain_dB = 7.0f; }},
        {"last cell type", [](zeq_calibration &c) { c.channel[15].eq[5].type = 40; }},
        {"delay", [](zeq_calibration &c) { c.channel[9].delay_ms = 60.0f; }},
        {"crossover order", [](zeq_calibration &c) { c.xover[1].order = 6; }},
        {"cell count", [](zeq_calibration &c) { c.num_eq = 7; }},
        {"bass trim", [](zeq_calibration &c) { c.bass_trim_dB = NAN; }},
    };
    for (const Row &r : rows) {
        zeq_calibration c = sampleCalibration(1001);
        r.spoil(c);
        // No sender result is expected to be -99, so it shows up if the call inside the lambda
        // does not assign rc.
        int rc = -99;
        stderrOf([&] { rc = zeq_send_calibration(&device_, &c); });
        EXPECT_EQ(rc, ZEQ_ERR_ARGUMENT) << r.what;
        EXPECT_TRUE(takeRequests().empty()) << r.what;
    }
}

// A bad value in one entry of a record, its code and its message.
template <class Entry> struct Spoilt {
    const char *what;
    void (*spoil)(Entry &);
    int rc;
    const char *message;
};

// One bad value in the last preset or input: the whole record is refused
// before the first request, with the setter's code and message.
TEST_F(ExchangeTest, PresetsOrInputsWithAValueOutOfRangeSendNothing)
{
    open(1001);
    // The captured text is compared as a whole, so an empty message in a row demands a silent
    // refusal, not just any refusal.
    auto expectNothingSent = [&](const char *what, int rc_expected, const char *message, std::function<int()> send) {
        int rc = -99;
        EXPECT_EQ(stderrOf([&] { rc = send(); }), message) << what;
        EXPECT_EQ(rc, rc_expected) << what;
        EXPECT_TRUE(takeRequests().empty()) << what;
    };
    const Spoilt<zeq_preset> preset_rows[] = {
        {"centre level", [](zeq_preset &q) { q.center = 1.5f; }, ZEQ_ERR_ARGUMENT, ""},
        {"bass gain", [](zeq_preset &q) { q.bass_gain_dB = NAN; }, ZEQ_ERR_ARGUMENT, ""},
        {"treble frequency", [](zeq_preset &q) { q.treble_freq_Hz = 1e6f; }, ZEQ_ERR_ARGUMENT, ""},
        {"width", [](zeq_preset &q) { q.width = -0.5f; }, ZEQ_ERR_ARGUMENT, ""},
        {"preset gain", [](zeq_preset &q) { q.gain_dB = 2000.0f; }, ZEQ_ERR_ARGUMENT, ""},
        {"mode", [](zeq_preset &q) { q.mode = -1; }, ZEQ_ERR_ARGUMENT, ""},
        {"name length", [](zeq_preset &q) { std::strcpy(q.name, "THIRTEEN CHRS"); }, ZEQ_ERR_ARGUMENT, ""},
        {"name character", [](zeq_preset &q) { std::strcpy(q.name, "lower"); }, ZEQ_ERR_REPLY,
         "Error: invalid preset name (4) 'lower'.\n"},
    };
    for (const auto &r : preset_rows) {
        zeq_presets ps = samplePresets(1001);
        // Index 4 is the last preset. Checking each preset just before sending it would let
        // presets 0 to 3 out, and the empty request list below would fail.
        r.spoil(ps.preset[4]);
        expectNothingSent(r.what, r.rc, r.message, [&] { return zeq_send_presets(&device_, &ps); });
    }
    // A delay of 300 ms does not fit into a byte and would wrap to 44 ms. Physical input 24 and
    // preset 5 are the first indices past their ranges.
    const Spoilt<zeq_input> input_rows[] = {
        {"negative delay", [](zeq_input &x) { x.delay_ms = -1.0f; }, ZEQ_ERR_ARGUMENT,
         "Error: negative delay (-1.0 ms) on virtual input (15).\n"},
        {"long delay", [](zeq_input &x) { x.delay_ms = 300.0f; }, ZEQ_ERR_ARGUMENT, ""},
        {"gain", [](zeq_input &x) { x.gain_dB = NAN; }, ZEQ_ERR_ARGUMENT, ""},
        {"physical input", [](zeq_input &x) { x.physical = 24; }, ZEQ_ERR_REPLY,
         "Error: invalid input map (15 -> 24).\n"},
        {"preset", [](zeq_input &x) { x.preset = 5; }, ZEQ_ERR_ARGUMENT, "Error: invalid preset index (15 -> 5).\n"},
        {"name character", [](zeq_input &x) { std::strcpy(x.name, "TV~"); }, ZEQ_ERR_REPLY,
         "Warning:    invalid input name: 'TV~'.\n"},
    };
    for (const auto &r : input_rows) {
        zeq_inputs in = sampleInputs(1001);
        r.spoil(in.input[15]);
        expectNothingSent(r.what, r.rc, r.message, [&] { return zeq_send_inputs(&device_, &in); });
        // A refused send must leave the caller's record as it was; the name of input 0 is checked
        // as a sample.
        EXPECT_EQ(std::string(in.input[0].name), std::string(sampleInputs(1001).input[0].name)) << r.what;
    }

    // A value the firmware does not know is not sent, so not checked.
    setFirmware(900);
    zeq_presets ps = samplePresets(900);
    // The same 2000 dB is refused at 1001, but the preset gain is sent from 902 on, so at 900 the
    // send succeeds.
    ps.preset[4].gain_dB = 2000.0f;
    int rc = -99;
    stderrOf([&] { rc = zeq_send_presets(&device_, &ps); });
    EXPECT_EQ(rc, 0);
}

TEST_F(ExchangeTest, CrossoverOffIsSentAsCodeZero)
{
    open(1001);
    zeq_calibration c = sampleCalibration(1001);
    c.xover[0] = {0, 80.0f, 0, 0, 0, 0};
    ASSERT_EQ(zeq_send_calibration(&device_, &c), 0);
    EXPECT_EQ(params().get(5, 1, {0}), (bytes{0}));
    zeq_calibration back;
    ASSERT_EQ(zeq_read_calibration(&device_, &back), 0);
    EXPECT_EQ(back.xover[0].order, 0);
    // The cutoff is sent even for a crossover that is OFF, so switching it on later finds the 80
    // Hz again.
    EXPECT_EQ(back.xover[0].cutoff_Hz, 80.0f);
}

TEST_F(ExchangeTest, MoreChannelsThanTheDeviceHas)
{
    open(1001);
    zeq_calibration c = sampleCalibration(1001);
    // The record still has 16 channels, more than a device with 0 outputs can take, so the sender
    // must refuse before its first request.
    device_.num_outputs = 0; // offline or loader mode
    EXPECT_EQ(zeq_send_calibration(&device_, &c), ZEQ_ERR_ARGUMENT);
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(ExchangeTest, SubOutputSentLarge)
{
    open(1001);
    zeq_calibration c = sampleCalibration(1001);
    c.channel[15].spk_size = 2;
    // Size 2 is corrected and reported, not refused: the call still returns 0, and the device
    // receives 0, which stands for LARGE.
    std::string err = stderrOf([&] { EXPECT_EQ(zeq_send_calibration(&device_, &c), 0); });
    EXPECT_EQ(err, "Warning:    SUB output must be LARGE, overwriting (2).\n");
    EXPECT_EQ(params().get(5, 0, {15}), (bytes{0}));
    EXPECT_FALSE(params().get(6, 0, {15, 5}).empty()); // the send went on to the last cell
}

TEST_F(ExchangeTest, EqOnGainWarnedAboutOnOldFirmware)
{
    open(803);
    zeq_calibration c = sampleCalibration(803);
    std::string err = stderrOf([&] { EXPECT_EQ(zeq_send_calibration(&device_, &c), 0); });
    // The warning appears although the sample's gain is 0 here, so it depends on the version and
    // not on the value.
    EXPECT_EQ(err, "Warning: Outdated ZEQ firmware does not support eq on gain (not sent).\n");

    // A gain beyond 12 dB is limited on this firmware, not refused.
    c.channel[4].gain_dB = 12.5f;
    err = stderrOf([&] { EXPECT_EQ(zeq_send_calibration(&device_, &c), 0); });
    // Position 0 means that the output starts with this warning; the text after it, such as the
    // EQ-on warning, is not compared.
    EXPECT_EQ(err.find("Warning: Outdated ZEQ firmware does not support gain beyond [-10, 10] dB (gain limited).\n"),
              0u);
    // 12.5 dB is limited to 10 dB, which encodes to 10 * 20 + 1920 = 2120 = 0x0848, low byte
    // first.
    EXPECT_EQ(params().get(4, 0, {4}), (bytes{0x48, 0x08}));
}

TEST_F(ExchangeTest, CountsBeyondTheRecords)
{
    open(1001);
    // The device reports 17 inputs where the record has room for 16. The reader must stop after
    // this one request and leave a count of 0, so that a caller looping over the inputs does
    // nothing.
    store(3, 7, {}, {17});
    zeq_inputs in;
    EXPECT_EQ(zeq_read_inputs(&device_, &in), 1);
    EXPECT_EQ(in.num_inputs, 0u);
    EXPECT_EQ(takeRequests().size(), 1u);

    // A count of zero is valid: the read succeeds with an empty record.
    store(3, 7, {}, {0});
    EXPECT_EQ(zeq_read_inputs(&device_, &in), 0);
    EXPECT_EQ(in.num_inputs, 0u);

    store(2, 13, {}, {6});
    zeq_presets ps;
    EXPECT_EQ(zeq_read_presets(&device_, &ps), 1);
    EXPECT_EQ(ps.num_presets, 0u);

    // Seven cells exceed the six per channel. The channel count is cleared along with the cell
    // count, so no part of the record looks filled.
    store(6, 2, {}, {7});
    zeq_calibration c;
    EXPECT_EQ(zeq_read_calibration(&device_, &c), 1);
    EXPECT_EQ(c.num_channels, 0u);
    EXPECT_EQ(c.num_eq, 0u);

    // The senders check the count as well, since 17 inputs or 6 presets would index past the
    // arrays in the records.
    in.num_inputs = 17;
    EXPECT_EQ(zeq_send_inputs(&device_, &in), 1);
    ps.num_presets = 6;
    EXPECT_EQ(zeq_send_presets(&device_, &ps), 1);
}

TEST_F(ExchangeTest, WideStereoPresetOnTenHundred)
{
    open(1000);
    // On version 1000 the value 1 for preset 2 marks its level as width. The stored 13 then gives
    // width 13 / 26 = 0.5, and the centre is reported as 1.0.
    store(2, 5, {2}, {1});
    store(2, 4, {2}, {13});
    zeq_preset p;
    ASSERT_EQ(zeq_read_preset(&device_, &p, 2), 0);
    EXPECT_FLOAT_EQ(p.width, 0.5f);
    EXPECT_EQ(p.center, 1.0f);
}

TEST_F(ExchangeTest, PresetsApplyOnlyTheActiveInputsPreset)
{
    open(1001);
    zeq_presets ps = samplePresets(1001);
    // Input 4 is active and uses preset 3, so among the five presets sent preset 3 alone may be
    // applied.
    store(1, 1, {}, {4});
    store(3, 6, {4}, {3});
    ASSERT_EQ(zeq_send_presets(&device_, &ps), 0);
    std::vector<bytes> sent = takeRequests();
    int applies = 0;
    for (size_t k = 0; k < sent.size(); k++) {
        // The apply request comes after the preset's last write, so the device takes over the
        // complete new settings. Counting the requests catches an apply for one of the other four
        // presets.
        if (sent[k] == bytes{0x42, 14}) {
            applies++;
            // It follows the name of preset 3 and the two reads of the active preset.
            EXPECT_EQ(sent[k - 3][1], 11);
            EXPECT_EQ(sent[k - 3][2], 3);
        }
    }
    EXPECT_EQ(applies, 1);
    EXPECT_EQ(sent.back()[1], 6); // the last preset ends with the reads, no apply
}

TEST_F(ExchangeTest, SetupBestEffortSteps)
{
    open(1001);
    zeq_setup s = sampleSetup(1001);
    // The on-screen display and the clarity tables fail; the exchange does not.
    sim_.onApplication(0, 2, [](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        out = zeqSimRefusal(rq);
        return true;
    });
    sim_.onApplication(2, 19, [](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        out = zeqSimRefusal(rq);
        return true;
    });
    EXPECT_EQ(zeq_send_setup(&device_, &s), 0);
    zeq_setup back;
    EXPECT_EQ(zeq_read_setup(&device_, &back), 0);
    // The sample had sent 1 for both switches; a refused read must leave 0 instead. The lock and
    // speaker values further down prove that the exchange carried on after the failures.
    EXPECT_EQ(back.display_osd, 0);
    EXPECT_EQ(back.clarity_tuning, 0);
    EXPECT_EQ(back.clarity_er_ms[0], 0.0f);
    EXPECT_EQ(back.lock_settings, 1);
    EXPECT_EQ(back.speaker.speaker_fmt, 13);
}

TEST_F(ExchangeTest, SequencesStopAtTheFirstFailure)
{
    open(1001);
    // The control reader stops at a bad active input; later fields stay cleared.
    store(1, 1, {}, {20});
    // 0x0708 is 1800, or -6 dB. Had the reader gone on after the invalid input 20, the volume
    // would be -6 and not 0.
    store(1, 2, {}, {0x08, 0x07});
    zeq_control c;
    stderrOf([&] { EXPECT_EQ(zeq_read_control(&device_, &c), 1); });
    EXPECT_EQ(c.volume_dB, 0.0f);
    EXPECT_EQ(takeRequests().size(), 1u);

    // The control sender stops at the first refused write with its link code.
    zeq_control bad = {3, 20.0f, 1}; // the device refuses a volume above +10 dB
    EXPECT_EQ(zeq_send_control(&device_, &bad), ZEQ_LINK_ERR_MISMATCH);
    // The input selection is accepted and the volume is refused, which makes two requests. The
    // third field must not be sent any more.
    EXPECT_EQ(takeRequests().size(), 2u);
}
