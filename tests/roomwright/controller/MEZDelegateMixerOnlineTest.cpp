// Applying a mixer against the simulated device: only what changed is
// written, as its request log shows.
#include "mixer_support.h"

#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "zeq_sim.h"

#include <string>

using mixertest::MixerFixture;

namespace
{
constexpr int kOutputGroup = 4, kOutputGainId = 0;
constexpr size_t kOutputRecordWrites = 4; // gain, delay, polarity, size
constexpr size_t kChannelByte = 2;

class MixerOnline : public MixerFixture
{
protected:
    void SetUp() override
    {
        MixerFixture::SetUp();
        socket = zeqtest::prepareDriverEnvironment();
        ASSERT_FALSE(socket.empty());
        ASSERT_TRUE(sim.start(socket)) << sim.error();
        ASSERT_EQ(zeq_open(&deviceRecord, 115200), 0);
        attachConnectedDevice();
        sentMixer = currentMixer; // the device holds the applied mixer
        sim.clearLog();
    }

    void TearDown() override
    {
        closeConnectedDevice();
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
        MixerFixture::TearDown();
    }

    std::string socket;
    zeqtest::ZeqSim sim;
};
} // namespace

TEST_F(MixerOnline, SetMixerStateWritesExactlyTheChangedValues)
{
    const int output = currentProject.measurement.chmap_spk[1];
    MixerState m = currentMixer;
    m.gain_trim[1] = -4.0f;

    for (bool full : {false, true}) {
        sim.clearLog();
        delegate.setMixerState(m, full);
        const auto requests = sim.requests();
        // The light path writes the output's record (gain, delay, polarity,
        // size), all to that output; the full path finds nothing left.
        ASSERT_EQ(requests.size(), full ? 0u : kOutputRecordWrites) << "full " << full;
        for (const auto& r : requests)
            EXPECT_EQ(r.payload.at(kChannelByte), output);
    }
    // -4 dB in 0.05 dB steps above 1920 for 0 dB.
    const std::vector<uint8_t> code = sim.device().params.get(kOutputGroup, kOutputGainId, {uint8_t(output)});
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0] | (code[1] << 8), 1920 - 80);
    EXPECT_EQ(sentMixer.gain_trim[1], -4.0f);
}

TEST_F(MixerOnline, SelectingTheActivePresetWritesNothing)
{
    dspPresets[2].gain_trim[0] = 2.0f;
    delegate.selectDspPreset(-1);
    EXPECT_TRUE(sim.requests().empty());

    delegate.selectDspPreset(2);
    EXPECT_EQ(sim.requests().size(), kOutputRecordWrites);
    sim.clearLog();
    delegate.selectDspPreset(2);
    EXPECT_TRUE(sim.requests().empty());
}
