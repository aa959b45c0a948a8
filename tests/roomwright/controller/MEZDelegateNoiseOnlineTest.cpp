// The test-signal stream online: one loudspeaker through the simulated device
// and the simulated room as the sound card. The device's routing request
// (output + 2) is the truth, read from the simulator's log, and the room's
// live loudspeaker follows it.
#include "transfer_support.h"

#include "common/playrec.h"
#include "roomwright/audio/AudioState.h"
#include "room_devices.h"
#include "sim_room.h"
#include "sim_room_bridge.h"

using namespace transfertest;

namespace
{
constexpr int kRoomSpeakers = 16;
constexpr int kRoomMics = 1;

bytes noiseModeWrite(int mode)
{
    return {0x40, 4, (uint8_t)mode, 0};
}

class NoiseOnlineTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        room = std::make_unique<zeqtest::SimRoom>(kRoomSpeakers, kRoomMics, "zeq-noise-room");
        ASSERT_TRUE(room->ok()) << room->error();
        zeqtest::followMeasurementMode(sim, *room);
        ASSERT_TRUE(room->start()) << room->error();
        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        goOnline();
        chooseRoomAsSoundCard();
        currentProject.measurement.sfreq_Hz = 48000.0f;
        mezState.fs = 48000.0f;
        currentProject.noise.type = 1;
        currentProject.noise.tracking = currentProject.noise.rotation = 0;
    }

    void TearDown() override
    {
        delegate->stopNoise();
        sim.setWriteObserver({});
        ControllerTest::TearDown();
        room.reset();
    }

    void chooseRoomAsSoundCard()
    {
        DeviceNameLists& names = delegate->project.device_names;
        int in = -1, out = -1;
        ASSERT_TRUE(zeqtest::findRoomDevices(*delegate, names, room->clientName(), in, out))
            << "the room " << room->clientName() << " is not among the sound cards";
        MeasurementSettings& w = delegate->project.measurement;
        w.input_device_index = in;
        w.output_device_index = out;
        w.hp_output_device_index = out;
        delegate->setAudioDevices(w);
    }

    std::vector<bytes> modeWrites() const
    {
        std::vector<bytes> out;
        for (const bytes& b : writes())
            if (b.size() >= 2 && b[0] == 0x40 && b[1] == 4)
                out.push_back(b);
        return out;
    }

    std::unique_ptr<zeqtest::SimRoom> room;
};
} // namespace

TEST_F(NoiseOnlineTest, OneLoudspeakerRoutesTheDeviceAndStopRestoresIt)
{
    // Loudspeaker 3 sits on device output 9: the request names the output.
    MeasurementSettings& m = currentProject.measurement;
    m.nchan_spk = 6;
    m.chmap_spk[3] = 9;
    currentProject.display.spk_select = 3;
    currentProject.noise.mode = 0;
    delegate->startNoiseFadeIn();
    ASSERT_TRUE(delegate->startNoise());
    EXPECT_TRUE(delegate->noiseRunning);
    EXPECT_EQ(noiseContext.output_channels, 1);
    EXPECT_EQ(modeWrites(), std::vector<bytes>({noiseModeWrite(9 + 2)}));
    EXPECT_EQ(sim.device().measurement_mode, 9 + 2);
    EXPECT_EQ(room->live(), 9);

    // Another strip becomes current while it plays: the routing follows.
    NoiseSettings noise = currentProject.noise;
    currentProject.display.spk_select = 1;
    delegate->setNoiseSettings(noise);
    EXPECT_EQ(room->live(), m.chmap_spk[1]);

    // The stream runs on the room: its callback ramps the fade down.
    delegate->fadeOutNoise();
    EXPECT_EQ(noiseFade.gain.load(), 0.0f);
    delegate->stopNoise();
    EXPECT_FALSE(delegate->noiseRunning);
    EXPECT_EQ(modeWrites(), std::vector<bytes>({noiseModeWrite(9 + 2), noiseModeWrite(m.chmap_spk[1] + 2), noiseModeWrite(0)}));
    EXPECT_EQ(sim.device().measurement_mode, 0);
    EXPECT_EQ(room->live(), -1);
    EXPECT_TRUE(dialogs.requests().empty());
}
