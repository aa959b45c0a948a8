// The controller online against the simulated device through the stand-in
// driver, PortAudio on the test JACK server with the simulated room as its
// sound card, the room following the device's routing and processing. Every
// loudspeaker-to-microphone path has a bell; microphones 0 and 1 are the
// positions, 2 is too loud and 3 too quiet.
#pragma once

#include "transfer_support.h"

#include "common/calib_api.h"
#include "common/playrec.h"
#include "roomwright/controller/CommandIDs.h"
#include "room_devices.h"
#include "sim_room.h"
#include "sim_room_bridge.h"
#include "support/PythonOracle.h"

#include <climits>
#include <cmath>

namespace roomtest
{
using namespace transfertest;

constexpr int kRoomSpeakers = 16;
constexpr int kRoomMics = 4;
constexpr double kFs = 48000.0;
constexpr double kMicGain[kRoomMics] = {1.0, 0.7, 8.0, 0.002};
constexpr double kBellHz[kRoomMics] = {1000.0, 2500.0, 1000.0, 1000.0};
constexpr double kBellDb = 6.0;
constexpr double kBellQ = 2.0;
constexpr double kSpeakerGain[8] = {0.25, 0.18, 0.3, 0.12, 0.22, 0.15, 0.2, 0.1};
const char* const kOracle = "tests/roomwright/controller/measurement_oracle.py";
const juce::String kPositionPrompt = "Measuring";
constexpr int kContinue = 1;
constexpr int kRepeat = 2;
constexpr int kCancel = 0;
constexpr int kGoOffline = 0;

// The room's delay from device output o to microphone m, in samples.
inline int roomDelay(int output, int mic)
{
    return 180 + 97 * output + 53 * mic;
}

inline bytes modeWrite(int mode)
{
    return {0x40, 4, (uint8_t)mode, 0};
}

inline bytes switchesWrite(int bits)
{
    return {0x42, 10, 0, (uint8_t)bits};
}

class RoomControllerTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        // A store left by an earlier test would count as a measurement.
        std::free(measurementRecording);
        measurementRecording = nullptr;
        measurementLoaded = 0;

        room = std::make_unique<zeqtest::SimRoom>(kRoomSpeakers, kRoomMics, "zeq-measure-room");
        ASSERT_TRUE(room->ok()) << room->error();
        for (int o = 0; o < 8; ++o)
            for (int m = 0; m < kRoomMics; ++m)
                ASSERT_TRUE(room->setPath(o, m,
                                          zeqtest::bellPath(roomDelay(o, m), kSpeakerGain[o] * kMicGain[m], kBellHz[m],
                                                            kBellDb, kBellQ, kFs)));
        room->setNoise(1e-5);
        zeqtest::followMeasurementMode(sim, *room);
        ASSERT_TRUE(room->start()) << room->error();

        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        goOnline();
        chooseRoomAsSoundCard();
    }

    void TearDown() override
    {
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

    // The loudspeakers on these device outputs, measured at `positions` positions.
    void configure(const std::vector<int>& outputs, int positions)
    {
        MeasurementSettings& w = delegate->project.measurement;
        w.mic_pos_preset = 0;
        w.nchan_mic = positions;
        w.nchan_spk = (int)outputs.size();
        for (size_t j = 0; j < outputs.size(); ++j)
            w.chmap_spk[j] = outputs[j];
        w.subs = 0;
        w.sfreq_Hz = (float)kFs;
        w.sweep_len_s = 1.0f;
        w.sweep_pad_s = 0.6f;
        w.wait = 0.2f;
        w.input_offset = 0;
        w.nrooms = 1;
        w.room = 0;
        w.rooms[0] = kAllBits;
        for (int k = 0; k < positions; ++k)
            std::snprintf(w.names_mic[k], kNameSize, "P%d", k + 1);
    }

    int restoredSwitches() const
    {
        return (currentMixer.apply_bm != 0 ? 1 : 0) | (currentMixer.apply_eq != 0 ? 2 : 0)
             | (currentMixer.apply_trim != 0 ? 4 : 0) | (currentMixer.apply_corvastic != 0 ? 8 : 0)
             | (currentMixer.apply_tc != 0 ? 16 : 0);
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
} // namespace roomtest
