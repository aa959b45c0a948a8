// Shared by the mixer and preset tests: a controller offline over fresh
// start-up state, and the calibration library set up for a few loudspeakers.
#pragma once

#include "OfflineController.h"
#include "common/calib_api.h"
#include "support/AppServices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mixertest
{
// Every byte of both records equal.
inline bool sameBytes(const MixerState& a, const MixerState& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A mixer told apart by its mark: every gain trim is `mark`, the tone
// control's bass frequency 1000 + mark.
inline MixerState markedMixer(float mark)
{
    MixerState m;
    initMixerState(m);
    for (int i = 0; i < kMixerChannels; ++i)
        m.gain_trim[i] = mark;
    m.bass_freq = 1000.0f + mark;
    return m;
}

class MixerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startOffline(delegate);
        mainConfigBackup = currentMixer;
        delegate.markProjectSaved();
    }

    void TearDown() override
    {
        delegate.releaseRenderers();
        mez_free(&mezState, &mezMeasurement);
        std::memset(&mezState, 0, sizeof mezState);
    }

    // The library as the processing set-up leaves it: `speakers`
    // loudspeakers, the mixer's slots and the two tone-control sections.
    void initLibrary(int speakers)
    {
        currentProject.measurement.nchan_spk = speakers;
        delegate.project.measurement.nchan_spk = speakers;
        mez_params params {};
        params.fs = 48000.0f;
        params.num_mics = 1;
        params.num_spks = speakers;
        params.buf_len = 16384;
        params.f_start = 20.0f;
        params.f_end = 20000.0f;
        params.ir_ms = 50.0f;
        params.smooth_width = 6.0f;
        params.smooth_spacing = 3.0f;
        params.num_eqs = currentMixer.neq + 2;
        ASSERT_EQ(mez_init(&mezState, &mezMeasurement, &params), 0);
    }

    AppServices services;
    MEZDelegate delegate;
};
} // namespace mixertest
