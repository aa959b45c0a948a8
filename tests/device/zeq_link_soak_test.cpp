// Soak of the device link against the simulated device with faults: a few
// hundred random set-then-get transactions over eleven kinds of parameter,
// and presets records sent and read back, with a fault on about one reply
// in ten. What the device holds comes from its own request log: a write that
// reached it in any attempt changed the value. Each result is ok, an error,
// or silent (success with a value the device does not hold). Silent results
// must not occur; an error only where all four attempts lost their answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "device/zeq_commands.h"
#include "device/zeq_exchange.h"
#include "device/zeq_settings.h"
#include "device_fixture.h"
#include "same_record.h"

using namespace zeqtest;

namespace {

// One kind of parameter: its value for a step k, its setter and getter, and
// its requests on the wire (the read; a write starts with the read's bytes,
// bit 6 set in byte 0).
struct Kind {
    const char *what;
    bytes read;
    std::function<double(int k)> value;
    std::function<int(zeq_device *, double)> set;
    std::function<int(zeq_device *, double *)> get;
};

template <class T, class G> std::function<int(zeq_device *, double *)> getter(G g)
{
    return [g](zeq_device *d, double *out) {
        T v{};
        int rc = g(d, &v);
        *out = (double)v;
        return rc;
    };
}

std::vector<Kind> kinds()
{
    return {
        {"volume", {1, 2}, [](int k) { return -0.5 * (k % 101); },
         [](zeq_device *d, double v) { return zeq_set_volume(d, (float)v); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_volume(d, v); })},
        {"mute", {1, 5}, [](int k) { return (double)(k % 2); },
         [](zeq_device *d, double v) { return zeq_set_mute(d, (int32_t)v); },
         getter<int32_t>([](zeq_device *d, int32_t *v) { return zeq_get_mute(d, v); })},
        {"active input", {1, 1}, [](int k) { return (double)(k % 16); },
         [](zeq_device *d, double v) { return zeq_set_input(d, (int32_t)v); },
         getter<int32_t>([](zeq_device *d, int32_t *v) { return zeq_get_input(d, v); })},
        {"output gain 5", {4, 0, 5}, [](int k) { return -12.0 + 0.5 * (k % 48); },
         [](zeq_device *d, double v) { return zeq_set_output_gain(d, (float)v, 5); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_output_gain(d, v, 5); })},
        {"output delay 3", {4, 1, 3}, [](int k) { return -50.0 + 0.25 * (k % 401); },
         [](zeq_device *d, double v) { return zeq_set_output_delay(d, (float)v, 3); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_output_delay(d, v, 3); })},
        {"polarity 7", {4, 5, 7}, [](int k) { return (double)(k % 2); },
         [](zeq_device *d, double v) { return zeq_set_polarity(d, (int32_t)v, 7); },
         getter<int32_t>([](zeq_device *d, int32_t *v) { return zeq_get_polarity(d, v, 7); })},
        {"input delay 2", {3, 1, 2}, [](int k) { return (double)(k % 251); },
         [](zeq_device *d, double v) { return zeq_set_input_delay(d, (float)v, 2); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_input_delay(d, v, 2); })},
        {"input gain 9", {3, 2, 9}, [](int k) { return -10.0 + 0.5 * (k % 61); },
         [](zeq_device *d, double v) { return zeq_set_input_gain(d, (float)v, 9); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_input_gain(d, v, 9); })},
        {"preset 1 bass gain", {2, 6, 1}, [](int k) { return -12.0 + 0.5 * (k % 49); },
         [](zeq_device *d, double v) { return zeq_set_preset_bass_gain(d, (float)v, 1); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_preset_bass_gain(d, v, 1); })},
        {"preset 3 centre", {2, 4, 3}, [](int k) { return (k % 27) / 26.0; },
         [](zeq_device *d, double v) { return zeq_set_preset_center(d, (float)v, 3); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_preset_center(d, v, 3); })},
        {"crossover 0", {5, 2, 0}, [](int k) { return 20.0 + (k % 231); },
         [](zeq_device *d, double v) { return zeq_set_xover_freq(d, (float)v, 0); },
         getter<float>([](zeq_device *d, float *v) { return zeq_get_xover_freq(d, v, 0); })},
    };
}

// Every fault a line and a device can show, but a well-formed answer with
// another value (see zeq_sim.h): foreign frames change the id only.
const std::vector<std::pair<ZeqSimFault, int>> realistic_faults = {
    {ZeqSimFault::drop_reply, 0},      {ZeqSimFault::corrupt_checksum, 0},     {ZeqSimFault::noise_before, 0},
    {ZeqSimFault::foreign_frame_before, 1}, {ZeqSimFault::split_reply, 3},     {ZeqSimFault::late_reply, 5},
    {ZeqSimFault::overlong_frame, 0},  {ZeqSimFault::duplicate_reply, 0},      {ZeqSimFault::short_frame_before, 0},
};

// Faults after which the attempt cannot be answered.
bool losesTheAnswer(const std::optional<ZeqSimFault> &f)
{
    return f && (*f == ZeqSimFault::drop_reply || *f == ZeqSimFault::corrupt_checksum ||
                 *f == ZeqSimFault::late_reply || *f == ZeqSimFault::overlong_frame);
}

zeq_presets randomPresets(std::mt19937 &random)
{
    auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
    zeq_presets ps;
    std::memset(&ps, 0, sizeof ps);
    zeq_presets_init(&ps);
    for (unsigned p = 0; p < ZEQ_NUM_PRESETS; p++) {
        zeq_preset &q = ps.preset[p];
        q.bmgt = pick(2);
        q.eq = pick(2);
        q.tone_control = pick(2);
        q.center = (float)pick(27) / 26.0f;
        q.width = (float)pick(27) / 26.0f;
        q.depth_3d = (float)pick(27) / 26.0f;
        q.immersion_gain = (float)pick(27) / 26.0f;
        q.clarity = (float)pick(27) / 26.0f;
        q.dynamic_range = (float)pick(27) / 26.0f;
        q.lowcut_Hz = (float)(20 + pick(81));
        q.center_dB = -10.0f + 0.5f * (float)pick(41);
        q.broadcast = pick(2);
        q.gain_dB = -10.0f + 0.5f * (float)pick(41);
        q.bass_gain_dB = -12.0f + 0.5f * (float)pick(49);
        q.bass_freq_Hz = (float)(40 + pick(961));
        q.treble_gain_dB = -12.0f + 0.5f * (float)pick(49);
        q.treble_freq_Hz = (float)(1000 + pick(19001));
        q.mode = pick(5);
        std::snprintf(q.name, sizeof q.name, "SOAK %u-%d", p, pick(1000));
    }
    return ps;
}

class LinkSoakTest : public DeviceSimTest
{
protected:
    struct Tally {
        int ok = 0, error = 0, silent = 0;
        int requests = 0, faulted = 0;
    };

    // The requests since the last call, counted into the tally.
    std::vector<ZeqSimRequest> take()
    {
        std::vector<ZeqSimRequest> log = sim_.requests();
        sim_.clearLog();
        for (const ZeqSimRequest &r : log) {
            tally_.requests++;
            tally_.faulted += r.fault ? 1 : 0;
        }
        return log;
    }

    // An error is allowed only when the request it failed on was sent four
    // times and each answer was lost.
    void expectAllAttemptsLost(const std::vector<ZeqSimRequest> &log, const std::string &what)
    {
        ASSERT_GE(log.size(), 4u) << what;
        const bytes &last = log.back().payload;
        for (size_t i = log.size() - 4; i < log.size(); i++) {
            EXPECT_EQ(log[i].payload, last) << what;
            EXPECT_TRUE(losesTheAnswer(log[i].fault)) << what;
        }
    }

    Tally tally_;
};

} // namespace

TEST_F(LinkSoakTest, NoSilentResultsUnderFaults)
{
    open(1001);
    const std::vector<Kind> all = kinds();
    std::mt19937 random(20261213);

    // Known values first, without faults.
    std::vector<double> held;
    for (const Kind &k : all) {
        ASSERT_EQ(k.set(&device_, k.value(0)), 0) << k.what;
        held.push_back(k.value(0));
    }
    take();
    tally_ = Tally();
    // Real waits: a late answer comes 5 ms after its request, and after an
    // unanswered attempt the line must be quiet for 100 ms.
    zeq_usleep_set_scale(1.0);
    sim_.randomFaults(0.1, realistic_faults, 7);

    const int pairs = 300;
    for (int t = 0; t < pairs; t++) {
        size_t which = random() % all.size();
        const Kind &k = all[which];
        std::string what = std::string(k.what) + " #" + std::to_string(t);
        double v = k.value((int)(random() % 1000));

        int rc = k.set(&device_, v);
        std::vector<ZeqSimRequest> log = take();
        bytes write = k.read;
        write[0] |= 0x40;
        bool reached = false;
        for (const ZeqSimRequest &r : log)
            reached |= r.payload.size() > write.size() && std::equal(write.begin(), write.end(), r.payload.begin());
        if (reached)
            held[which] = v;
        if (rc == 0 && !reached)
            tally_.silent++;
        else if (rc == 0)
            tally_.ok++;
        else {
            tally_.error++;
            expectAllAttemptsLost(log, what + " set");
        }

        double got = 0.0;
        rc = k.get(&device_, &got);
        log = take();
        if (rc != 0) {
            tally_.error++;
            expectAllAttemptsLost(log, what + " get");
        } else if (std::fabs(got - held[which]) > 1e-3) {
            tally_.silent++;
            ADD_FAILURE() << what << ": read " << got << " while the device holds " << held[which];
        } else {
            tally_.ok++;
        }
    }

    // Whole records: sent, then read back; what was sent is what the device
    // holds when the send succeeded.
    for (int round = 0; round < 3; round++) {
        std::string what = "presets #" + std::to_string(round);
        zeq_presets sent = randomPresets(random), back;
        int rc = zeq_send_presets(&device_, &sent);
        std::vector<ZeqSimRequest> log = take();
        if (rc != 0) {
            tally_.error++;
            expectAllAttemptsLost(log, what + " send");
            continue;
        }
        tally_.ok++;
        rc = zeq_read_presets(&device_, &back);
        log = take();
        if (rc != 0) {
            tally_.error++;
            expectAllAttemptsLost(log, what + " read");
        } else if (!sameRecord(sent, back)) {
            tally_.silent++;
            ADD_FAILURE() << what << ": " << sameRecord(sent, back).message();
        } else {
            tally_.ok++;
        }
    }
    sim_.randomFaults(0.0, {}, 0);
    zeq_usleep_set_scale(0.0);

    std::printf("soak: %d ok, %d errors, %d silent; %d of %d replies faulted\n", tally_.ok, tally_.error,
                tally_.silent, tally_.faulted, tally_.requests);
    EXPECT_EQ(tally_.silent, 0);
    EXPECT_GT(tally_.ok, pairs);
    // About one reply in ten carried a fault.
    EXPECT_GT(tally_.faulted * 20, tally_.requests);
    EXPECT_LT(tally_.faulted * 20, tally_.requests * 3);
}
