// The simulated device the Setwright benchmarks talk to: latest firmware, so
// the start-up asks nothing, and the link's own pauses kept at their real
// length.
#pragma once

#include <string>

#include "BenchDialogs.h"
#include "BenchRuns.h"
#include "device/sim_env.h"
#include "setwright/ZEQDelegate.h"
#include "support/InlineTaskRunner.h"
#include "zeq_sim.h"

struct SimDevice
{
    SimDevice()
    {
        socket = zeqtest::prepareDriverEnvironment();
        zeq_usleep_set_scale(benchruns::pauseScale(1.0));
        zeqtest::ZeqSimConfig config;
        config.dsp_major = 6;
        config.dsp_minor = 2;
        sim.withDevice([&](zeqtest::ZeqSimDevice& d) { d.config = config; });
        ok = sim.start(socket);
    }
    ~SimDevice()
    {
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    std::string socket;
    zeqtest::ZeqSim sim;
    bool ok = false;
};

// Setwright's delegate connected to it, its tasks run inline, its boxes
// answered as Escape would (so a failed send leaves it offline).
struct OnlineDelegate
{
    // False when the device or the connection failed.
    bool connect() { return device.ok && delegate.connect() && delegate.isOnline(); }

    // True, with the benchmark ended, when a send failed: the delegate said
    // so in a box or went offline.
    bool failed(benchmark::State& state)
    {
        if (dialogs.failed(state))
            return true;
        if (!delegate.isOnline())
            state.SkipWithError("the delegate went offline");
        return !delegate.isOnline();
    }

    SimDevice device;
    InlineTaskRunner tasks;
    BenchDialogs dialogs;
    ZEQDelegate delegate;
};
