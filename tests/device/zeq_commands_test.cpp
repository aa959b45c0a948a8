// The command set against the simulated device: the exact request bytes of
// every setter, the firmware gates at ten versions, getters of stored
// values, refusals, and the edge cases of the command set.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "device/zeq_commands.h"
#include "device/zeq_status.h"
#include "device_fixture.h"

using namespace zeqtest;

namespace {

using Call = std::function<int(zeq_device *)>;

// One setter call and the traffic it must cause. The label is added to failure messages, since the
// calls sit in a table and the test loop has no other way to tell which row failed.
struct Sent {
    const char *what;
    // Returns the setter's own status, which must be 0 for a row to pass. Arguments are bound
    // inside the lambda, so setters with different signatures fit in one table.
    Call call;
    // Usually one request, but a setter may send several. zeq_set_xover sends the order and then
    // the frequency, and zeq_set_output sends gain, delay, polarity and size as four writes.
    std::vector<bytes> requests; // exactly these, in order
};

// Takes its arguments in the order of the struct: type, frequency, gain, Q. The wire order differs
// (frequency, Q, gain, type), so the bytes in the tables can't be read off a cell from left to
// right.
zeq_eq_cell cell(int type, float f, float g, float q)
{
    zeq_eq_cell c = {type, f, g, q};
    return c;
}

// Appends a fixed field of length bytes to head: the characters of the name, then NULs. With "TV"
// and 13 this gives two letters and eleven NULs. A name of length characters or more would get no
// NUL at all, so callers pass at least one more than the text needs.
bytes named(bytes head, const char *name, size_t length)
{
    bytes b = head;
    for (size_t i = 0; i < length; i++)
        b.push_back(i < std::strlen(name) ? (uint8_t)name[i] : 0);
    return b;
}

// Requests follow the frame payload layout: byte 0 the group (bit 6 for a
// write), byte 1 the id, then index bytes and the value low byte first.
// Every wire value below is worked out by hand from the encodings.
const zeq_preset_switches switches = {1, 0, 1, 0, 1, 1};
// The fraction in 80.4 is deliberate: the frequency goes out in whole hertz, so the expected bytes
// are 80, 0. The order field is 1, and together with the flags it packs into the single code 46.
const zeq_xover order2_inverted = {1, 80.4f, 1, 0, 0, 1};
// Order 0 gives code 0, yet the 120 Hz still goes out in the second request. Switching the
// crossover off therefore doesn't suppress its frequency.
const zeq_xover xover_off = {0, 120.0f, 0, 0, 0, 0};
// Type 1 is accepted at every firmware tested here, so this cell serves both the exact-bytes table
// and the ungated setters. Its Q of 1.41 is sent in hundredths, as 141.
const zeq_eq_cell bell = cell(1, 1000.0f, -3.0f, 1.41f);

// Gains are 16-bit words of 20 steps per dB around 1920. So -6 dB is 1920 - 120 = 1800 = 0x0708,
// sent as 0x08, 0x07, and +0.025 dB is 1920.5, rounded up to 0x0781. The -96 dB that stands for
// OFF lands exactly on 0. Levels from 0 to 1 are in steps of 1/26, so 0.5 is 13. Balance is offset
// by 100, so -10 is 90. Output delays are signed hundredths of a millisecond: -50 ms is -5000, or
// 0xEC78 in two's complement. Input delays are whole milliseconds.
std::vector<Sent> sentAt1001()
{
    // The clarity tuning rows share id 19 and are told apart by the third byte: 0 is the on/off
    // switch, er band 2 is 3, reverb gain band 0 is 5 and reverb time band 3 is 12. Each kind has
    // its own unit: 20 ms is sent as 4, -3 dB as 30 and 800 ms as 16. The connector map is a
    // 16-bit word, so 0x18000 goes out as 0x8000.
    return {
        {"brightness 0.5", [](zeq_device *d) { return zeq_set_brightness(d, 0.5f); }, {{0x40, 0, 50}}},
        {"input 3", [](zeq_device *d) { return zeq_set_input(d, 3); }, {{0x41, 1, 3}}},
        {"volume -6 dB", [](zeq_device *d) { return zeq_set_volume(d, -6.0f); }, {{0x41, 2, 0x08, 0x07}}},
        {"mute", [](zeq_device *d) { return zeq_set_mute(d, 7); }, {{0x41, 5, 1}}},
        {"live centre +0.025 dB", [](zeq_device *d) { return zeq_set_adhoc_center_gain(d, 0.025f); },
         {{0x41, 6, 0x81, 0x07}}},
        {"live sub +12 dB", [](zeq_device *d) { return zeq_set_adhoc_sub_gain(d, 12.0f); }, {{0x41, 7, 0x70, 0x08}}},
        {"live balance -10", [](zeq_device *d) { return zeq_set_adhoc_balance(d, -10.0f); }, {{0x41, 8, 90}}},
        {"save off", [](zeq_device *d) { return zeq_set_save_off(d, 1); }, {{0x40, 17, 1}}},
        {"immersion 1.0", [](zeq_device *d) { return zeq_set_preset_immersion(d, 1.0f, 2); }, {{0x42, 0, 2, 26}}},
        {"depth 0.5", [](zeq_device *d) { return zeq_set_preset_depth(d, 0.5f, 0); }, {{0x42, 1, 0, 13}}},
        {"centre 23/26", [](zeq_device *d) { return zeq_set_preset_center(d, 23 / 26.0f, 4); }, {{0x42, 4, 4, 23}}},
        {"bass gain -6 dB", [](zeq_device *d) { return zeq_set_preset_bass_gain(d, -6.0f, 1); },
         {{0x42, 6, 1, 0x08, 0x07}}},
        {"bass 100 Hz", [](zeq_device *d) { return zeq_set_preset_bass_freq(d, 100.0f, 1); }, {{0x42, 7, 1, 100, 0}}},
        {"treble gain +6 dB", [](zeq_device *d) { return zeq_set_preset_treble_gain(d, 6.0f, 3); },
         {{0x42, 8, 3, 0xF8, 0x07}}},
        {"treble 8000 Hz", [](zeq_device *d) { return zeq_set_preset_treble_freq(d, 8000.0f, 3); },
         {{0x42, 9, 3, 0x40, 0x1F}}},
        {"switches", [](zeq_device *d) { return zeq_set_preset_flags(d, &switches, 0); }, {{0x42, 10, 0, 0x95}}},
        {"preset name", [](zeq_device *d) { return zeq_set_preset_name(d, "STRAIGHT", 0); },
         {named({0x42, 11, 0}, "STRAIGHT", 13)}},
        {"broadcast", [](zeq_device *d) { return zeq_set_preset_broadcast(d, 1, 2); }, {{0x42, 12, 2, 1}}},
        {"mode 3", [](zeq_device *d) { return zeq_set_preset_mode(d, 3, 1); }, {{0x42, 16, 1, 3}}},
        {"mode 7 is sent as 0", [](zeq_device *d) { return zeq_set_preset_mode(d, 7, 1); }, {{0x42, 16, 1, 0}}},
        {"mode 300 is sent as 0", [](zeq_device *d) { return zeq_set_preset_mode(d, 300, 1); }, {{0x42, 16, 1, 0}}},
        {"clarity 0.5", [](zeq_device *d) { return zeq_set_preset_clarity(d, 0.5f, 0); }, {{0x42, 17, 0, 13}}},
        {"dynamic range 1", [](zeq_device *d) { return zeq_set_preset_dynamic_range(d, 1.0f, 0); },
         {{0x42, 18, 0, 26}}},
        {"clarity tuning on", [](zeq_device *d) { return zeq_set_clarity_tuning(d, 1); }, {{0x42, 19, 0, 1}}},
        {"clarity er band 2 20 ms", [](zeq_device *d) { return zeq_set_clarity_er(d, 20.0f, 2); },
         {{0x42, 19, 3, 4}}},
        {"clarity reverb gain band 0 -3 dB", [](zeq_device *d) { return zeq_set_clarity_r_gain(d, -3.0f, 0); },
         {{0x42, 19, 5, 30}}},
        {"clarity reverb time band 3 800 ms", [](zeq_device *d) { return zeq_set_clarity_rt60(d, 800.0f, 3); },
         {{0x42, 19, 12, 16}}},
        {"calibration mode 1", [](zeq_device *d) { return zeq_set_calibration_mode(d, 1); }, {{0x42, 20, 1}}},
        {"calibration mode 2 is off", [](zeq_device *d) { return zeq_set_calibration_mode(d, 2); }, {{0x42, 20, 0}}},
        {"preset gain -6 dB", [](zeq_device *d) { return zeq_set_preset_gain(d, -6.0f, 0); },
         {{0x42, 21, 0, 0x08, 0x07}}},
        {"low cut 80 Hz", [](zeq_device *d) { return zeq_set_preset_lowcut(d, 80.0f, 0); }, {{0x42, 22, 0, 80, 0}}},
        {"centre gain +6 dB", [](zeq_device *d) { return zeq_set_preset_center_gain(d, 6.0f, 0); },
         {{0x42, 23, 0, 0xF8, 0x07}}},
        {"width 0.5", [](zeq_device *d) { return zeq_set_preset_width(d, 0.5f, 0); }, {{0x42, 24, 0, 13}}},
        {"apply presets", [](zeq_device *d) { return zeq_apply_presets(d); }, {{0x42, 14}}},
        {"input name", [](zeq_device *d) { char n[16] = "TV"; return zeq_set_input_name(d, n, 3); },
         {named({0x43, 0, 3}, "TV", 13)}},
        {"input delay 12.4 ms", [](zeq_device *d) { return zeq_set_input_delay(d, 12.4f, 3); }, {{0x43, 1, 3, 12}}},
        {"input gain +3 dB", [](zeq_device *d) { return zeq_set_input_gain(d, 3.0f, 3); },
         {{0x43, 2, 3, 0xBC, 0x07}}},
        {"input hidden", [](zeq_device *d) { return zeq_set_input_hide(d, 1, 3); }, {{0x43, 3, 3, 1}}},
        {"input HDMI 4", [](zeq_device *d) { return zeq_set_input_hdmi_show(d, 4, 3); }, {{0x43, 4, 3, 4}}},
        {"input physical 23", [](zeq_device *d) { return zeq_set_input_physical(d, 23, 3); }, {{0x43, 5, 3, 23}}},
        {"input preset 4", [](zeq_device *d) { return zeq_set_input_preset(d, 4, 3); }, {{0x43, 6, 3, 4}}},
        {"output gain -12.1 dB", [](zeq_device *d) { return zeq_set_output_gain(d, -12.1f, 2); },
         {{0x44, 0, 2, 0x8E, 0x06}}},
        {"output delay 1.234 ms", [](zeq_device *d) { return zeq_set_output_delay(d, 1.234f, 2); },
         {{0x44, 1, 2, 123, 0}}},
        {"output delay -50 ms", [](zeq_device *d) { return zeq_set_output_delay(d, -50.0f, 2); },
         {{0x44, 1, 2, 0x78, 0xEC}}},
        {"polarity", [](zeq_device *d) { return zeq_set_polarity(d, 1, 2); }, {{0x44, 5, 2, 1}}},
        {"limiter", [](zeq_device *d) { return zeq_set_limiter(d, 1); }, {{0x44, 2, 1}}},
        {"subsonic 30.4 Hz", [](zeq_device *d) { return zeq_set_subsonic(d, 30.4f); }, {{0x44, 6, 30, 0}}},
        {"output", [](zeq_device *d) { return zeq_set_output(d, -6.0f, 1.0f, 1, 2, 5); },
         {{0x44, 0, 5, 0x08, 0x07}, {0x44, 1, 5, 100, 0}, {0x44, 5, 5, 1}, {0x45, 0, 5, 2}}},
        {"size SMALL 2", [](zeq_device *d) { return zeq_set_spk_size(d, 2, 3); }, {{0x45, 0, 3, 2}}},
        {"crossover order code 46", [](zeq_device *d) { return zeq_set_xover_order(d, &order2_inverted, 1); },
         {{0x45, 1, 1, 46}}},
        {"crossover", [](zeq_device *d) { return zeq_set_xover(d, &order2_inverted, 0); },
         {{0x45, 1, 0, 46}, {0x45, 2, 0, 80, 0}}},
        {"crossover OFF is code 0", [](zeq_device *d) { return zeq_set_xover(d, &xover_off, 1); },
         {{0x45, 1, 1, 0}, {0x45, 2, 1, 120, 0}}},
        {"sub overhead -15 dB", [](zeq_device *d) { return zeq_set_sub_overhead(d, -15.0f); },
         {{0x45, 4, 0x54, 0x06}}},
        {"LFE OFF", [](zeq_device *d) { return zeq_set_lfe_gain(d, -96.0f); }, {{0x45, 5, 0, 0}}},
        {"bass trim +2.5 dB", [](zeq_device *d) { return zeq_set_bass_trim(d, 2.5f); }, {{0x45, 6, 0xB2, 0x07}}},
        {"EQ cell", [](zeq_device *d) { return zeq_set_eq(d, &bell, 4, 5); },
         {{0x46, 0, 4, 5, 0xE8, 0x03, 141, 0, 0x44, 0x07, 1}}},
        {"EQ-on gain +1 dB", [](zeq_device *d) { return zeq_set_eq_on_gain(d, 1.0f); }, {{0x46, 3, 0x94, 0x07}}},
        {"format 13 with sub", [](zeq_device *d) { return zeq_set_speaker_fmt(d, 13, 1, 0); }, {{0x47, 0, 13, 1}}},
        {"SUB map", [](zeq_device *d) { return zeq_set_connector_map(d, 0x18000, 15); },
         {{0x47, 2, 15, 0x00, 0x80}}},
    };
}

// A setter that older firmware doesn't know. Below the gate it must still return 0, send nothing
// and print its warning, so callers see an unsupported setting as success.
struct Gated {
    const char *what;
    // Written as the version number times 100, so 902 is 9.02. The gate is inclusive: at exactly
    // this version the request is sent and nothing is printed.
    int from; // first firmware that knows it
    // Compared as a whole, including the newline. The wording varies between setters, some ending
    // in "(not sent)" and some not, so it can't be built from the label.
    const char *warning;
    Call call;
};

// The type alone makes this cell depend on the firmware. Its other values are plain ones (1000 Hz,
// 0 dB, Q 1.0), so no range check can be what stops it.
const zeq_eq_cell new_type = cell(30, 1000.0f, 0.0f, 1.0f);

// The arguments are all within range, so below the gate only the version can hold a request back.
// Each row must also be a setter that sends exactly one request, because the matrix test counts
// one per row once the gate is reached.
std::vector<Gated> gatedSetters()
{
    return {
        {"save off", 902, "Warning: Outdated ZEQ firmware does not support save off (not sent).\n",
         [](zeq_device *d) { return zeq_set_save_off(d, 1); }},
        {"live centre", 902, "Warning: Outdated ZEQ firmware does not support adhoc center gain.\n",
         [](zeq_device *d) { return zeq_set_adhoc_center_gain(d, 1.0f); }},
        {"live sub", 902, "Warning: Outdated ZEQ firmware does not support adhoc sub gain.\n",
         [](zeq_device *d) { return zeq_set_adhoc_sub_gain(d, 1.0f); }},
        {"live balance", 902, "Warning: Outdated ZEQ firmware does not support adhoc balance.\n",
         [](zeq_device *d) { return zeq_set_adhoc_balance(d, 3.0f); }},
        {"mode", 804, "Warning: Outdated ZEQ firmware does not support orientation (not sent).\n",
         [](zeq_device *d) { return zeq_set_preset_mode(d, 2, 0); }},
        {"clarity", 805, "Warning: Outdated ZEQ firmware does not support clarity (not sent).\n",
         [](zeq_device *d) { return zeq_set_preset_clarity(d, 0.5f, 0); }},
        {"dynamic range", 807, "Warning: Outdated ZEQ firmware does not support dynamic range (not sent).\n",
         [](zeq_device *d) { return zeq_set_preset_dynamic_range(d, 0.5f, 0); }},
        {"clarity tuning", 900, "Warning: Outdated ZEQ firmware does not support clarity tuning on/off.\n",
         [](zeq_device *d) { return zeq_set_clarity_tuning(d, 1); }},
        {"clarity er", 900, "Warning: Outdated ZEQ firmware does not support clarity er.\n",
         [](zeq_device *d) { return zeq_set_clarity_er(d, 30.0f, 1); }},
        {"clarity rgain", 900, "Warning: Outdated ZEQ firmware does not support clarity rgain.\n",
         [](zeq_device *d) { return zeq_set_clarity_r_gain(d, -4.0f, 1); }},
        {"clarity rtime", 900, "Warning: Outdated ZEQ firmware does not support clarity rtime.\n",
         [](zeq_device *d) { return zeq_set_clarity_rt60(d, 600.0f, 1); }},
        {"preset gain", 902, "Warning: Outdated ZEQ firmware does not support preset gain (not sent).\n",
         [](zeq_device *d) { return zeq_set_preset_gain(d, 1.0f, 0); }},
        {"low cut", 1000, "Warning: Outdated ZEQ firmware does not support lowcut in presets (not sent).\n",
         [](zeq_device *d) { return zeq_set_preset_lowcut(d, 50.0f, 0); }},
        {"centre gain", 1000,
         "Warning: Outdated ZEQ firmware does not support center gain in presets (not sent).\n",
         [](zeq_device *d) { return zeq_set_preset_center_gain(d, 1.0f, 0); }},
        {"width", 1001, "Warning: Outdated ZEQ firmware does not support width (not sent).\n",
         [](zeq_device *d) { return zeq_set_preset_width(d, 0.5f, 0); }},
        {"EQ-on gain", 804, "Warning: Outdated ZEQ firmware does not support eq on gain (not sent).\n",
         [](zeq_device *d) { return zeq_set_eq_on_gain(d, 1.0f); }},
        {"EQ type 30", 900, "Warning: new eq type not sent to ZEQ!\n",
         [](zeq_device *d) { return zeq_set_eq(d, &new_type, 0, 0); }},
    };
}

// Setters every firmware knows, with values every firmware accepts.
std::vector<Call> ungatedSetters()
{
    // Values stay inside the limits of the oldest firmware: output gain 3 dB and input gain 5 dB
    // are below the 10 dB cap, and a sub overhead of -5 dB is above the -10 dB floor. Size is set
    // on output 1 because output 15 is forced to LARGE with a warning. Setters that send several
    // requests, such as zeq_set_output and zeq_set_xover, would break the count of one per call.
    return {
        [](zeq_device *d) { return zeq_set_brightness(d, 0.3f); },
        [](zeq_device *d) { return zeq_set_input(d, 2); },
        [](zeq_device *d) { return zeq_set_volume(d, -20.0f); },
        [](zeq_device *d) { return zeq_set_mute(d, 1); },
        [](zeq_device *d) { return zeq_set_preset_immersion(d, 0.5f, 1); },
        [](zeq_device *d) { return zeq_set_preset_depth(d, 0.5f, 1); },
        [](zeq_device *d) { return zeq_set_preset_center(d, 0.5f, 1); },
        [](zeq_device *d) { return zeq_set_preset_bass_gain(d, 2.0f, 1); },
        [](zeq_device *d) { return zeq_set_preset_bass_freq(d, 120.0f, 1); },
        [](zeq_device *d) { return zeq_set_preset_treble_gain(d, -2.0f, 1); },
        [](zeq_device *d) { return zeq_set_preset_treble_freq(d, 6000.0f, 1); },
        [](zeq_device *d) { return zeq_set_preset_flags(d, &switches, 1); },
        [](zeq_device *d) { return zeq_set_preset_name(d, "NIGHT", 1); },
        [](zeq_device *d) { return zeq_set_preset_broadcast(d, 1, 1); },
        [](zeq_device *d) { return zeq_set_calibration_mode(d, 1); },
        [](zeq_device *d) { return zeq_apply_presets(d); },
        [](zeq_device *d) { char n[16] = "DVD"; return zeq_set_input_name(d, n, 1); },
        [](zeq_device *d) { return zeq_set_input_delay(d, 20.0f, 1); },
        [](zeq_device *d) { return zeq_set_input_gain(d, 5.0f, 1); },
        [](zeq_device *d) { return zeq_set_input_hide(d, 1, 1); },
        [](zeq_device *d) { return zeq_set_input_hdmi_show(d, 2, 1); },
        [](zeq_device *d) { return zeq_set_input_physical(d, 13, 1); },
        [](zeq_device *d) { return zeq_set_input_preset(d, 2, 1); },
        [](zeq_device *d) { return zeq_set_output_gain(d, 3.0f, 1); },
        [](zeq_device *d) { return zeq_set_output_delay(d, 2.5f, 1); },
        [](zeq_device *d) { return zeq_set_polarity(d, 1, 1); },
        [](zeq_device *d) { return zeq_set_limiter(d, 2); },
        [](zeq_device *d) { return zeq_set_subsonic(d, 40.0f); },
        [](zeq_device *d) { return zeq_set_spk_size(d, 1, 1); },
        [](zeq_device *d) { return zeq_set_xover_order(d, &order2_inverted, 0); },
        [](zeq_device *d) { return zeq_set_xover_freq(d, 90.0f, 0); },
        [](zeq_device *d) { return zeq_set_sub_overhead(d, -5.0f); },
        [](zeq_device *d) { return zeq_set_lfe_gain(d, -5.0f); },
        [](zeq_device *d) { return zeq_set_bass_trim(d, 1.0f); },
        [](zeq_device *d) { return zeq_set_eq(d, &bell, 1, 1); },
        [](zeq_device *d) { return zeq_set_speaker_fmt(d, 11, 1, 0); },
        [](zeq_device *d) { return zeq_set_connector_map(d, 0x0001, 0); },
    };
}

// Adds nothing to DeviceSimTest; it only gives these tests a suite name of their own while they
// use its device, simulator and helpers.
class CommandTest : public DeviceSimTest
{
};

} // namespace

// All rows run against one open device, in table order. takeRequests() hands over what arrived
// since it was last called, so each comparison covers just its own setter, and a stray extra
// request fails as surely as a wrong byte.
TEST_F(CommandTest, EverySetterSendsItsExactBytes)
{
    open(1001);
    for (const Sent &s : sentAt1001()) {
        EXPECT_EQ(s.call(&device_), 0) << s.what;
        EXPECT_EQ(takeRequests(), s.requests) << s.what;
    }
}

// Runs every setter at every listed version. Gated setters must switch from warning to sending
// exactly at their gate, while the ungated ones must send one request throughout.
TEST_F(CommandTest, FirmwareGateMatrix)
{
    open(1001);
    // The values sit on both sides of the gates: 803 and 804, 806 and 807, 899 and 900, 901 and
    // 902, 1000 and 1001. The gate at 805 falls between 804 and 806, and the one at 1000 between
    // 902 and 1000. A new gate needs a version on each side here, or a shift of its limit would
    // pass unnoticed.
    const int versions[] = {803, 804, 806, 807, 899, 900, 901, 902, 1000, 1001};
    for (int v : versions) {
        // Changes the version on the device that is already open, so the whole matrix needs a
        // single open().
        setFirmware(v);
        for (const Gated &g : gatedSetters()) {
            // A value no setter is expected to return, so a call that never ran can't pass for a
            // success.
            int rc = -99;
            std::string err = stderrOf([&] { rc = g.call(&device_); });
            // Taken before the branch, whether or not a request is expected, so that one sent by
            // mistake is charged to this row and not to the next.
            std::vector<bytes> sent = takeRequests();
            EXPECT_EQ(rc, 0) << g.what << " at " << v;
            if (v >= g.from) {
                EXPECT_EQ(sent.size(), 1u) << g.what << " at " << v;
                EXPECT_EQ(err, "") << g.what << " at " << v;
            } else {
                EXPECT_TRUE(sent.empty()) << g.what << " at " << v;
                EXPECT_EQ(err, g.warning) << g.what << " at " << v;
            }
        }
        std::vector<Call> plain = ungatedSetters();
        // These calls carry no label, so failures give the position in ungatedSetters(), counted
        // from 0. Inserting a call in the middle renumbers the ones after it.
        for (size_t k = 0; k < plain.size(); k++) {
            EXPECT_EQ(plain[k](&device_), 0) << "setter " << k << " at " << v;
            EXPECT_EQ(takeRequests().size(), 1u) << "setter " << k << " at " << v;
        }
    }
}

// At 8.03 none of these getters may ask the device: each fills in a fixed default and returns 0.
// Some print a warning and others stay silent, and both behaviours are pinned here.
TEST_F(CommandTest, GatedGettersDeliverTheirDefaultsUnasked)
{
    open(1001);
    setFirmware(803);
    // Covers the getters that deliver a float; those with an integer result are checked after the
    // loop. An empty warning means the default is delivered silently.
    struct Row {
        const char *what;
        std::function<int(float *)> get;
        float expected;
        const char *warning;
    };
    zeq_device *d = &device_;
    const Row rows[] = {
        {"preset gain", [d](float *v) { return zeq_get_preset_gain(d, v, 0); }, 0.0f,
         "Warning: Outdated ZEQ firmware does not support preset gain (set to default).\n"},
        {"low cut", [d](float *v) { return zeq_get_preset_lowcut(d, v, 0); }, 0.0f,
         "Warning: Outdated ZEQ firmware does not support lowcut in presets (set to default).\n"},
        {"centre gain", [d](float *v) { return zeq_get_preset_center_gain(d, v, 0); }, 0.0f,
         "Warning: Outdated ZEQ firmware does not support center gain in presets (set to default).\n"},
        {"clarity", [d](float *v) { return zeq_get_preset_clarity(d, v, 0); }, 0.0f, ""},
        {"dynamic range", [d](float *v) { return zeq_get_preset_dynamic_range(d, v, 0); }, 1.0f, ""},
        {"width", [d](float *v) { return zeq_get_preset_width(d, v, 0); }, 0.0f, ""},
        {"EQ-on gain", [d](float *v) { return zeq_get_eq_on_gain(d, v); }, 0.0f, ""},
        {"clarity er", [d](float *v) { return zeq_get_clarity_er(d, v, 0); }, 20.0f,
         "Warning: Outdated ZEQ firmware does not support clarity er.\n"},
        {"clarity rgain", [d](float *v) { return zeq_get_clarity_r_gain(d, v, 0); }, -3.0f,
         "Warning: Outdated ZEQ firmware does not support clarity rgain.\n"},
        {"clarity rtime", [d](float *v) { return zeq_get_clarity_rt60(d, v, 0); }, 600.0f,
         "Warning: Outdated ZEQ firmware does not support clarity rtime.\n"},
        {"live balance", [d](float *v) { return zeq_get_adhoc_balance(d, v); }, 0.0f,
         "Warning: Outdated ZEQ firmware does not support adhoc balance.\n"},
        {"live centre", [d](float *v) { return zeq_get_adhoc_center_gain(d, v); }, 0.0f,
         "Warning: Outdated ZEQ firmware does not support adhoc center gain.\n"},
        {"live sub", [d](float *v) { return zeq_get_adhoc_sub_gain(d, v); }, 0.0f,
         "Warning: Outdated ZEQ firmware does not support adhoc sub gain.\n"},
    };
    for (const Row &r : rows) {
        // None of the defaults is 99, so a getter that returns 0 without writing its result is
        // caught. This matters most for the many defaults of 0.
        float v = 99.0f;
        int rc = -99;
        std::string err = stderrOf([&] { rc = r.get(&v); });
        EXPECT_EQ(rc, 0) << r.what;
        // Exact comparison is right here, because the defaults are constants handed over as they
        // are and not decoded from wire units. Not all of them are zero: dynamic range is 1,
        // clarity er 20, reverb gain -3 and reverb time 600.
        EXPECT_EQ(v, r.expected) << r.what;
        EXPECT_EQ(err, r.warning) << r.what;
        EXPECT_TRUE(takeRequests().empty()) << r.what;
    }
    int32_t flag = 9;
    // The inner check runs while stderr is being captured. It doesn't disturb the text compared
    // outside, since GoogleTest reports failures on stdout.
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(zeq_get_save_off(d, &flag), 0); }),
              "Warning: Outdated ZEQ firmware does not support save off (set to default).\n");
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(zeq_get_clarity_tuning(d, &flag), 0); }),
              "Warning: Outdated ZEQ firmware does not support clarity tuning on/off.\n");
    // Set away from 0 again, so the 0 expected below must have been written by
    // zeq_get_preset_mode.
    flag = 9;
    EXPECT_EQ(zeq_get_preset_mode(d, &flag, 0), 0);
    EXPECT_EQ(flag, 0);
    // Covers the three integer getters above together; the float getters were checked row by row.
    EXPECT_TRUE(takeRequests().empty());
}

// Runs at 10.01, where every gate is open, so a row that sends nothing was stopped by its argument
// and not by the firmware version.
TEST_F(CommandTest, OutOfRangeArgumentsSendNothing)
{
    open(1001);
    zeq_device *d = &device_;
    // Half a dB above a round figure and with an otherwise ordinary type, frequency and Q, so the
    // gain is the only reason for the refusal. The same idea holds for the type in the next cell
    // and the order in the crossover after it.
    const zeq_eq_cell loud = cell(1, 1000.0f, 6.5f, 1.0f);
    const zeq_eq_cell unknown = cell(33, 1000.0f, 0.0f, 1.0f);
    const zeq_xover order6 = {6, 80.0f, 0, 0, 0, 0};
    // Several rows lie just past a value accepted elsewhere in these tests: physical input 24
    // after 23, output delay -50.01 ms after -50, input 16 after 15. The output gain range is
    // lopsided: -12.1 dB is sent, while +12.1 dB is refused.
    struct Row {
        const char *what;
        Call call;
        // The code isn't the same for every refusal: most give 4, but the active input, the
        // physical input and a badly spelled preset name give 1. Callers that compare codes depend
        // on this difference.
        int rc;
        // Empty where the setter refuses without a word. These rows would fail if a message were
        // added.
        const char *message;
    } rows[] = {
        {"brightness 1.5", [](zeq_device *d) { return zeq_set_brightness(d, 1.5f); }, 4,
         "Error: invalid screen brightness (1.5).\n"},
        {"level 1.2", [](zeq_device *d) { return zeq_set_preset_center(d, 1.2f, 0); }, 4, ""},
        {"level -0.1", [](zeq_device *d) { return zeq_set_preset_depth(d, -0.1f, 0); }, 4, ""},
        {"clarity level 10", [](zeq_device *d) { return zeq_set_preset_clarity(d, 10.0f, 0); }, 4, ""},
        {"balance 200", [](zeq_device *d) { return zeq_set_adhoc_balance(d, 200.0f); }, 4, ""},
        {"input delay 300 ms", [](zeq_device *d) { return zeq_set_input_delay(d, 300.0f, 0); }, 4, ""},
        {"input delay negative", [](zeq_device *d) { return zeq_set_input_delay(d, -1.0f, 2); }, 4,
         "Error: negative delay (-1.0 ms) on virtual input (2).\n"},
        {"preset 5", [](zeq_device *d) { return zeq_set_preset_depth(d, 0.5f, 5); }, 4, ""},
        {"input 16", [](zeq_device *d) { return zeq_set_input_hide(d, 1, 16); }, 4, ""},
        {"output 16", [](zeq_device *d) { return zeq_set_polarity(d, 1, 16); }, 4, ""},
        {"crossover 2", [](zeq_device *d) { return zeq_set_xover_freq(d, 80.0f, 2); }, 4, ""},
        {"band 4", [](zeq_device *d) { return zeq_set_clarity_er(d, 20.0f, 4); }, 4, ""},
        {"active input 16", [](zeq_device *d) { return zeq_set_input(d, 16); }, 1,
         "Error: Invalid input index (16).\n"},
        {"output gain 12.1 dB", [](zeq_device *d) { return zeq_set_output_gain(d, 12.1f, 3); }, 4,
         "Error: invalid gain (12.10) for output 3.\n"},
        {"output delay -50.01 ms", [](zeq_device *d) { return zeq_set_output_delay(d, -50.01f, 3); }, 4,
         "Error: invalid delay (-50.01) for output 3.\n"},
        {"physical 24", [](zeq_device *d) { return zeq_set_input_physical(d, 24, 1); }, 1,
         "Error: invalid input map (1 -> 24).\n"},
        {"input preset 5", [](zeq_device *d) { return zeq_set_input_preset(d, 5, 1); }, 4,
         "Error: invalid preset index (1 -> 5).\n"},
        {"preset name of 13", [](zeq_device *d) { return zeq_set_preset_name(d, "ABCDEFGHIJKLM", 0); }, 4, ""},
        {"preset name lower case", [](zeq_device *d) { return zeq_set_preset_name(d, "Night", 3); }, 1,
         "Error: invalid preset name (3) 'Night'.\n"},
        {"EQ gain 6.5 dB", [loud](zeq_device *d) { return zeq_set_eq(d, &loud, 0, 0); }, 4, ""},
        {"EQ type 33", [unknown](zeq_device *d) { return zeq_set_eq(d, &unknown, 0, 0); }, 4, ""},
        {"EQ cell 6", [](zeq_device *d) { return zeq_set_eq(d, &bell, 0, 6); }, 4, ""},
        {"crossover order 6", [order6](zeq_device *d) { return zeq_set_xover(d, &order6, 0); }, 4,
         "Error: invalid xover order (0: 6).\n"},
        {"format 84", [](zeq_device *d) { return zeq_set_speaker_fmt(d, 84, 0, 0); }, 4, ""},
        {"map of output 5", [](zeq_device *d) { return zeq_set_connector_map(d, 1, 5); }, 4, ""},
        {"mode -1", [](zeq_device *d) { return zeq_set_preset_mode(d, -1, 0); }, 4, ""},
    };
    for (const Row &r : rows) {
        int rc = -99;
        std::string err = stderrOf([&] { rc = r.call(d); });
        EXPECT_EQ(rc, r.rc) << r.what;
        EXPECT_EQ(err, r.message) << r.what;
        EXPECT_TRUE(takeRequests().empty()) << r.what;
    }
}

// Some values are corrected and sent instead of refused. The first half runs at 8.03, where
// narrower limits apply, and the second repeats two of the calls at 10.01 to show that the limits
// are gone.
TEST_F(CommandTest, ForcedValues)
{
    open(803);
    // Output gain limited to 10 dB with a warning below 8.04.
    const std::string limited =
        "Warning: Outdated ZEQ firmware does not support gain beyond [-10, 10] dB (gain limited).\n";
    std::string err = stderrOf([&] { EXPECT_EQ(zeq_set_output_gain(&device_, 11.0f, 0), 0); });
    EXPECT_EQ(err, limited);
    // 11 dB is cut to 10 dB, which is 1920 + 200 = 2120 = 0x0848.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x44, 0, 0, 0x48, 0x08}}));
    // The limit comes before the -12.1..12 dB refusal.
    err = stderrOf([&] {
        // Current firmware would refuse both 13 dB and -20 dB. Here they are first brought to 10
        // and -10 dB and so pass the range check; with the steps swapped they would return an
        // error and send nothing.
        EXPECT_EQ(zeq_set_output_gain(&device_, 13.0f, 1), 0);
        EXPECT_EQ(zeq_set_output_gain(&device_, -20.0f, 1), 0);
    });
    EXPECT_EQ(err, limited + limited);
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x44, 0, 1, 0x48, 0x08}, {0x44, 0, 1, 0xB8, 0x06}}));
    // Input gain limited to 10 dB below 8.07, silently.
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(zeq_set_input_gain(&device_, 15.0f, 0), 0); }), "");
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x43, 2, 0, 0x48, 0x08}}));
    // Sub overhead no lower than -10 dB below 9.00.
    EXPECT_EQ(zeq_set_sub_overhead(&device_, -15.0f), 0);
    // -15 dB is raised to -10 dB, sent as 1720 = 0x06B8. Newer firmware gets the -15 dB itself, as
    // 0x0654.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x45, 4, 0xB8, 0x06}}));

    setFirmware(1001);
    EXPECT_EQ(zeq_set_output_gain(&device_, 11.0f, 0), 0);
    EXPECT_EQ(zeq_set_input_gain(&device_, 15.0f, 0), 0);
    // Both values now go out uncut: 11 dB is 2140 = 0x085C and 15 dB is 2220 = 0x08AC.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x44, 0, 0, 0x5C, 0x08}, {0x43, 2, 0, 0xAC, 0x08}}));

    // The SUB output is always LARGE.
    err = stderrOf([&] { EXPECT_EQ(zeq_set_spk_size(&device_, 1, 15), 0); });
    EXPECT_EQ(err, "Warning:    SUB output must be LARGE, overwriting (1).\n");
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x45, 0, 15, 0}}));
    // Puts a size the setter would never send for this output straight into the device, so that
    // the getter's own correction is exercised.
    store(5, 0, {15}, {2});
    // Neither the stored 2 nor the forced 0, so the check below proves that the getter wrote its
    // result.
    int32_t size = 9;
    err = stderrOf([&] { EXPECT_EQ(zeq_get_spk_size(&device_, &size, 15), 0); });
    EXPECT_EQ(size, 0);
    EXPECT_EQ(err, "Warning:    SUB output not set to LARGE, overwriting (2).\n");
}

// The length limit shrinks from 14 characters to 13 at 8.04 and to 12 at 9.00. The setter cuts the
// name in the caller's buffer as well, so the caller can see what the device really holds.
TEST_F(CommandTest, InputNameIsCutToTheFirmwareLength)
{
    struct Row {
        int version;
        size_t chars;
    } rows[] = {{803, 14}, {804, 13}, {899, 13}, {900, 12}, {1001, 12}};
    open(1001);
    for (const Row &r : rows) {
        setFirmware(r.version);
        // Has to be a writable array, since the setter shortens it in place, and is filled afresh
        // for each row because the previous call may have cut it.
        char name[ZEQ_NAME_SIZE] = "ABCDEFGHIJKLMN"; // 14 characters
        ASSERT_EQ(zeq_set_input_name(&device_, name, 7), 0) << r.version;
        EXPECT_EQ(std::strlen(name), r.chars) << r.version;
        std::vector<bytes> sent = takeRequests();
        // Must stop the test on failure, because the next check indexes sent[0], which doesn't
        // exist when nothing was sent.
        ASSERT_EQ(sent.size(), 1u);
        // The field is one byte longer than the limit, so a name at full length still ends in a
        // NUL: 15 value bytes at 8.03, 14 from 8.04 and 13 from 9.00.
        EXPECT_EQ(sent[0], named({0x43, 0, 7}, std::string("ABCDEFGHIJKLMN").substr(0, r.chars).c_str(), r.chars + 1))
            << r.version;
        char back[ZEQ_NAME_SIZE];
        ASSERT_EQ(zeq_get_input_name(&device_, back, 7), 0);
        EXPECT_STREQ(back, name);
        // Discards the getter's read request, which would otherwise count against the single
        // request expected of the next row.
        takeRequests();
    }
    char bad[ZEQ_NAME_SIZE] = "DVD player";
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(zeq_set_input_name(&device_, bad, 0), 1); }),
              "Warning:    invalid input name: 'DVD player'.\n");
    // A refused name stays as the caller wrote it; only an accepted one may be shortened.
    EXPECT_STREQ(bad, "DVD player");
    EXPECT_TRUE(takeRequests().empty());
}

// The raw bytes are placed in the device directly, not through the setters, so an error shared by
// an encoder and its decoder can't cancel out.
TEST_F(CommandTest, GettersReadWhatTheDeviceHolds)
{
    open(1001);
    zeq_device *d = &device_;
    store(4, 0, {3}, {0x08, 0x07});
    store(4, 1, {3}, {0x78, 0xEC});
    store(5, 1, {1}, {46});
    store(5, 2, {1}, {120, 0});
    store(6, 0, {2, 4}, {0xE8, 0x03, 141, 0, 0x44, 0x07, 31});
    // The second byte packs two flags: 3 has bits 0 and 1 set, which come back as sub 1 and multi
    // 1. The setter's table shows bit 0 alone for a format with sub.
    store(7, 0, {}, {13, 3});
    store(7, 2, {15}, {0x00, 0x80});
    store(4, 6, {}, {15, 0});
    store(5, 5, {}, {0x9C, 0x06}); // -13 dB

    float f = 0;
    ASSERT_EQ(zeq_get_output_gain(d, &f, 3), 0);
    // Results divided down from wire steps are compared with a few units of rounding allowed.
    // Whole hertz and the OFF values are compared exactly.
    EXPECT_FLOAT_EQ(f, -6.0f);
    ASSERT_EQ(zeq_get_output_delay(d, &f, 3), 0);
    // The word 0xEC78 has to be read as signed: it is -5000 hundredths, where an unsigned reading
    // would give 605.36 ms.
    EXPECT_FLOAT_EQ(f, -50.0f);
    zeq_xover x = {};
    ASSERT_EQ(zeq_get_xover_order(d, &x, 1), 0);
    // Code 46 unpacks to order 1 with both flags below set, the reverse of what the setters send
    // for order2_inverted.
    EXPECT_EQ(x.order, 1);
    EXPECT_EQ(x.lp_inv, 1);
    EXPECT_EQ(x.hp_off, 1);
    ASSERT_EQ(zeq_get_xover_freq(d, &f, 1), 0);
    EXPECT_EQ(f, 120.0f);
    zeq_eq_cell c = {};
    ASSERT_EQ(zeq_get_eq(d, &c, 2, 4), 0);
    EXPECT_EQ(c.type, 31);
    EXPECT_EQ(c.freq_Hz, 1000.0f);
    EXPECT_FLOAT_EQ(c.gain_dB, -3.0f);
    EXPECT_FLOAT_EQ(c.Q, 1.41f);
    int32_t fmt, sub, multi, map;
    ASSERT_EQ(zeq_get_speaker_fmt(d, &fmt, &sub, &multi), 0);
    EXPECT_EQ(fmt, 13);
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(multi, 1);
    ASSERT_EQ(zeq_get_connector_map(d, &map, 15), 0);
    // Unlike the delay, this word is unsigned: bit 15 is an ordinary map bit, and sign extension
    // would turn the result negative.
    EXPECT_EQ(map, 0x8000);
    ASSERT_EQ(zeq_get_subsonic(d, &f), 0);
    EXPECT_EQ(f, 0.0f); // below 20 Hz reads as OFF
    ASSERT_EQ(zeq_get_lfe_gain(d, &f), 0);
    // The stored word 0x069C is 1692, which lies 228 steps under 1920, or -11.4 dB. That is below
    // the -10 dB floor, so the getter reports OFF instead of the decoded figure.
    EXPECT_EQ(f, -96.0f); // below -10 dB reads as OFF
    // A read carries the group without bit 6, the id and the index bytes, and no value. Parameters
    // held once per device, such as the format and the subsonic filter, have no index byte.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x04, 0, 3}, {0x04, 1, 3}, {0x05, 1, 1}, {0x05, 2, 1},
                                                  {0x06, 0, 2, 4}, {0x07, 0}, {0x07, 2, 15}, {0x04, 6}, {0x05, 5}}));
}

// Leftover text after the first NUL must not reach the caller. The whole buffer is compared, so
// the getters also have to clear everything behind the name: neither the stored "CD" nor the 'Z'
// filling may show through.
TEST_F(CommandTest, NamesReadUpToTheFirstNul)
{
    open(1001);
    store(2, 11, {1}, {'A', 'B', 0, 'C', 'D', 0, 0, 0, 0, 0, 0, 0, 0});
    store(3, 0, {2}, {'T', 'V', 0, 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0});
    char name[ZEQ_NAME_SIZE];
    std::memset(name, 'Z', sizeof name);
    ASSERT_EQ(zeq_get_preset_name(&device_, name, 1), 0);
    EXPECT_EQ(std::string(name, sizeof name), std::string("AB") + std::string(sizeof name - 2, '\0'));
    std::memset(name, 'Z', sizeof name);
    ASSERT_EQ(zeq_get_input_name(&device_, name, 2), 0);
    EXPECT_EQ(std::string(name, sizeof name), std::string("TV") + std::string(sizeof name - 2, '\0'));
}

// Values the device holds are checked as strictly as arguments. Each getter names the bad value in
// its message and returns 1, even where the matching setter returns 4 for the same fault.
TEST_F(CommandTest, ValuesReadBackOutOfRangeFail)
{
    open(1001);
    zeq_device *d = &device_;
    // Most stored values are the first one past the accepted range: input 16, HDMI 5, physical 24,
    // preset 5 and size 3. They are set at different indexes so that the messages also prove which
    // index was read.
    store(1, 1, {}, {16});
    store(3, 4, {2}, {5});
    store(3, 5, {2}, {24});
    store(3, 6, {2}, {5});
    store(5, 0, {4}, {3});
    store(5, 1, {0}, {81});
    store(6, 0, {1, 2}, {0xE8, 0x03, 100, 0, 0x80, 0x07, 33});
    // The measurement mode is a field of the simulated device itself, so it is set through
    // withDevice() instead of store().
    sim_.withDevice([](ZeqSimDevice &dev) { dev.measurement_mode = 18; });
    // Shared targets for all rows. Only the return code and the message are checked, so their
    // contents after a failed read don't matter.
    int32_t v;
    zeq_xover x;
    zeq_eq_cell c;
    struct Row {
        const char *what;
        std::function<int()> get;
        const char *message;
    } rows[] = {
        {"active input", [&] { return zeq_get_input(d, &v); }, "Error: Invalid input index (16).\n"},
        {"HDMI", [&] { return zeq_get_input_hdmi_show(d, &v, 2); }, "Error: invalid default hdmi (2 -> 5).\n"},
        {"physical", [&] { return zeq_get_input_physical(d, &v, 2); }, "Error: invalid input map (2 -> 24).\n"},
        {"preset", [&] { return zeq_get_input_preset(d, &v, 2); }, "Error: invalid preset index (2 -> 5).\n"},
        {"size", [&] { return zeq_get_spk_size(d, &v, 4); }, "Error: invalid loudspeaker size (3) for speaker 4.\n"},
        {"order code 81", [&] { return zeq_get_xover_order(d, &x, 0); }, "Error: invalid xover order (0: 81).\n"},
        {"EQ type 33", [&] { return zeq_get_eq(d, &c, 1, 2); }, "Error: invalid EQ type (33) at chan 1, cell 2.\n"},
        {"measurement mode", [&] { return zeq_get_measurement_mode(d, &v, &v); },
         "Error: invalid measurement mode (18).\n"},
    };
    for (const Row &r : rows) {
        int rc = -99;
        std::string err = stderrOf([&] { rc = r.get(); });
        EXPECT_EQ(rc, 1) << r.what;
        EXPECT_EQ(err, r.message) << r.what;
    }
}

// Setters pass the link's own error code on, while getters turn any failure into 1. Code that
// needs to know why a request failed can learn it only from a setter.
TEST_F(CommandTest, FailedRequests)
{
    open(1001);
    // A parameter the device refuses comes back as the link's mismatch code.
    EXPECT_EQ(zeq_set_sub_overhead(&device_, 30.0f), ZEQ_LINK_ERR_MISMATCH);
    // No answer at all: the link's code from the setter, 1 from the getter.
    sim_.inject(ZeqSimFault::drop_reply, 8);
    // The dropped replies have to cover this setter and the getter after it, since the fault is
    // injected only once for both.
    EXPECT_EQ(zeq_set_mute(&device_, 1), ZEQ_LINK_ERR_IO);
    float f;
    EXPECT_EQ(zeq_get_volume(&device_, &f), 1);
    // No device: nothing to talk to.
    EXPECT_EQ(zeq_set_mute(nullptr, 1), ZEQ_LINK_ERR_MODE);
    EXPECT_EQ(zeq_get_volume(nullptr, &f), 1);
}

TEST_F(CommandTest, NewEqTypesFromNineHundred)
{
    open(899);
    std::string err = stderrOf([&] { EXPECT_EQ(zeq_set_eq(&device_, &new_type, 0, 0), 0); });
    EXPECT_EQ(err, "Warning: new eq type not sent to ZEQ!\n");
    EXPECT_TRUE(takeRequests().empty());
    setFirmware(900);
    EXPECT_EQ(zeq_set_eq(&device_, &new_type, 0, 0), 0);
    // The same cell now goes out whole: 1000 Hz as 0x03E8, Q 1.0 as 100, 0 dB as 0x0780 and the
    // type last.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x46, 0, 0, 0, 0xE8, 0x03, 100, 0, 0x80, 0x07, 30}}));
}

// The width has three sources: its own parameter from 10.01, an older switch with id 5 at 10.00,
// and a fixed 0 at 9.02. Both parameters are stored at the start, so the result and the request
// together show which one was used.
TEST_F(CommandTest, PresetWidthByFirmware)
{
    open(1000);
    store(2, 5, {1}, {1});
    store(2, 24, {1}, {13});
    float w = 9;
    ASSERT_EQ(zeq_get_preset_width(&device_, &w, 1), 0);
    // The older switch being on is reported as -1, a value outside the 0 to 1 range of a real
    // width, so callers have to expect it.
    EXPECT_EQ(w, -1.0f);
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x02, 5, 1}}));
    setFirmware(1001);
    ASSERT_EQ(zeq_get_preset_width(&device_, &w, 1), 0);
    // 13 steps of 1/26 make 0.5.
    EXPECT_FLOAT_EQ(w, 0.5f);
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x02, 24, 1}}));
    setFirmware(902);
    ASSERT_EQ(zeq_get_preset_width(&device_, &w, 1), 0);
    EXPECT_EQ(w, 0.0f);
    EXPECT_TRUE(takeRequests().empty());
}

// These two treat old firmware differently. The mode is read and then filtered by value, while the
// broadcast flag is read and its answer ignored below 9.02.
TEST_F(CommandTest, PresetModeAndBroadcastByFirmware)
{
    open(900);
    store(2, 16, {0}, {7});
    store(2, 12, {0}, {1});
    int32_t v = 9;
    ASSERT_EQ(zeq_get_preset_mode(&device_, &v, 0), 0);
    EXPECT_EQ(v, 0); // up to 9.00 a mode above 4 reads as 0
    ASSERT_EQ(zeq_get_preset_broadcast(&device_, &v, 0), 0);
    EXPECT_EQ(v, 0); // asked, but 0 below 9.02
    // Shows that both getters really asked, so the zeros above came from handling the answers and
    // not from skipping the requests.
    EXPECT_EQ(takeRequests().size(), 2u);
    EXPECT_EQ(zeq_set_preset_mode(&device_, 7, 0), 0); // up to 9.00 sent as it is
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x42, 16, 0, 7}}));
    // The mode travels in one byte, and 256 modulo 256 is 0, a valid mode. Firmware 10.01 doesn't
    // meet this case, because larger modes are replaced by 0 before sending.
    EXPECT_EQ(zeq_set_preset_mode(&device_, 256, 0), ZEQ_ERR_ARGUMENT); // would wrap to 0 on the wire
    EXPECT_TRUE(takeRequests().empty());
    setFirmware(902);
    ASSERT_EQ(zeq_get_preset_broadcast(&device_, &v, 0), 0);
    EXPECT_EQ(v, 1);
}

// The decision takes two reads: the active input, then the preset that input uses. Only when that
// preset equals the argument does the apply request follow.
TEST_F(CommandTest, ApplyPresetOnlyWhenActive)
{
    open(1001);
    store(1, 1, {}, {4});  // active input 4
    store(3, 6, {4}, {2}); // uses preset 2
    EXPECT_EQ(zeq_apply_preset_if_active(&device_, 1), 0);
    // Preset 1 isn't the one in use, so both reads happen but no write follows, and the call still
    // returns 0.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x01, 1}, {0x03, 6, 4}}));
    EXPECT_EQ(zeq_apply_preset_if_active(&device_, 2), 0);
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{{0x01, 1}, {0x03, 6, 4}, {0x42, 14}}));
    // Counted by the device over the whole test, so it also confirms that the first call applied
    // nothing.
    EXPECT_EQ(params().applies, 1);
}

// The setter raises the link's timeout for its own exchange and must put the old one back
// afterwards. Otherwise every later request would wait just as long for a missing answer.
TEST_F(CommandTest, SaveOffWaitsLongerForItsAnswer)
{
    open(1001);
    // Picks the timeout changes out of all control messages the simulator has logged and reads
    // each one's first 32-bit value, in order of arrival.
    auto told = [&] {
        std::vector<uint32_t> ms;
        for (const ZeqSimControl &c : sim_.controls()) {
            if (c.type == ZEQ_WIRE_TIMEOUTS)
                ms.push_back(zeq_wire_get_u32(c.bytes.data()));
        }
        return ms;
    };
    ASSERT_EQ(zeq_set_save_off(&device_, 1), 0);
    // The setter can return before the simulator has logged the second change, so the log is
    // polled. Comparing at once would fail now and then.
    EXPECT_TRUE(eventually([&] { return told().size() >= 2; }));
    // 3000 ms for the save, then back to 100 ms. The order matters as much as the values.
    EXPECT_EQ(told(), (std::vector<uint32_t>{3000, 100}));
    // An empty stack means the temporary timeout was removed from the link's own records too, not
    // just undone on the driver.
    EXPECT_EQ(device_.link->timeout_stack, nullptr);
}
