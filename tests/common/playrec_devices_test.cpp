// Device lists over a PortAudio of 40 made-up devices: this executable's own
// definitions of the device queries take the place of PortAudio's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/playrec.h"

namespace {

// Runs playrec_list_devices against one global table instead of real sound hardware. A test fills
// the table with makeDevices, then sets the defaults or the count, and calls the lister, whose Pa_
// queries land in the extern "C" functions below and read the same table. The table outlives a
// test, so defaults set by one are still there for the next in the same run.
struct FakeAudio
{
    std::vector<PaDeviceInfo> devices;
    std::vector<std::string> names;
    PaHostApiInfo apis[2]{};
    int count = 0;
    int defaultInput = paNoDevice, defaultOutput = paNoDevice;
} fake;

// Device i: inputs when i % 3 != 1, outputs when i % 3 != 2; host API alternating ALSA and JACK.
void makeDevices(int n)
{
    // Both vectors get their full size before the loop: d.name points into a string held in names,
    // and growing names later could leave it dangling.
    fake.names.resize(size_t(n));
    fake.devices.assign(size_t(n), PaDeviceInfo{});
    for (int i = 0; i < n; ++i) {
        fake.names[size_t(i)] = "device " + std::to_string(i);
        PaDeviceInfo& d = fake.devices[size_t(i)];
        d.name = fake.names[size_t(i)].c_str();
        d.hostApi = i % 2;
        d.maxInputChannels = i % 3 != 1 ? 2 : 0;
        d.maxOutputChannels = i % 3 != 2 ? 8 : 0;
    }
    fake.apis[0].type = paALSA;
    fake.apis[1].type = paJACK;
    fake.count = n;
}

} // namespace

extern "C" {
PaDeviceIndex Pa_GetDeviceCount(void) { return fake.count; }
PaDeviceIndex Pa_GetDefaultInputDevice(void) { return fake.defaultInput; }
PaDeviceIndex Pa_GetDefaultOutputDevice(void) { return fake.defaultOutput; }
const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex i)
{
    return i >= 0 && i < fake.count ? &fake.devices[size_t(i)] : nullptr;
}
const PaHostApiInfo* Pa_GetHostApiInfo(PaHostApiIndex i) { return i >= 0 && i < 2 ? &fake.apis[i] : nullptr; }
}

TEST(PlayrecDevices, OnlyTheFirst32DevicesAreListed)
{
    makeDevices(40);
    // Device 35 does have inputs (35 % 3 is 2), so only its position rules it out as the default.
    fake.defaultInput = 35;   // beyond the listed devices
    fake.defaultOutput = 4;
    playrec_device_list in{}, out{};
    playrec_list_devices(&in, &out);

    // Of indices 0 to 31, 11 leave remainder 1 and 10 leave remainder 2, which makes 21 inputs and
    // 22 outputs.
    std::vector<int> wantIn, wantOut;
    for (int i = 0; i < 32; ++i) {
        if (i % 3 != 1)
            wantIn.push_back(i);
        if (i % 3 != 2)
            wantOut.push_back(i);
    }
    ASSERT_EQ(in.count, int(wantIn.size()));
    ASSERT_EQ(out.count, int(wantOut.size()));
    for (int k = 0; k < in.count; ++k) {
        EXPECT_EQ(in.devices[k].index, wantIn[size_t(k)]);
        EXPECT_EQ(in.devices[k].info, &fake.devices[size_t(wantIn[size_t(k)])]);
        EXPECT_EQ(in.devices[k].host_api_type, wantIn[size_t(k)] % 2 ? paJACK : paALSA);
    }
    for (int k = 0; k < out.count; ++k)
        EXPECT_EQ(out.devices[k].index, wantOut[size_t(k)]);
    for (int k = in.count; k < PLAYREC_MAX_DEVICES; ++k) {
        EXPECT_EQ(in.devices[k].index, -1);
        EXPECT_EQ(in.devices[k].info, nullptr);
        EXPECT_EQ(in.devices[k].host_api_type, -1);
    }
    EXPECT_EQ(in.default_device, -1);
    EXPECT_EQ(out.default_device, 4);
}

TEST(PlayrecDevices, ErrorCountListsNothing)
{
    makeDevices(3);
    // Must follow makeDevices, which sets the count to 3. The error code is negative, so
    // Pa_GetDeviceInfo answers null for every index.
    fake.count = paNotInitialized;
    playrec_device_list in{}, out{};
    // A stale count, which the call has to replace with 0.
    in.count = 5;
    playrec_list_devices(&in, &out);
    EXPECT_EQ(in.count, 0);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(in.default_device, -1);
    EXPECT_EQ(in.devices[0].index, -1);
}
