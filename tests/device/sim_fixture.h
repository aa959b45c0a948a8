// Test fixture: a simulated device in a thread, reached through the stand-in
// driver library over a real socket, with every wait shortened.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "device/zeq_link.h"
#include "device/zeq_sleep.h"
#include "zeq_sim.h"

namespace zeqtest {

// Polls `done` for up to two seconds: for what the simulator receives
// after the call that sent it has returned.
template <class F> bool eventually(F done)
{
    for (int i = 0; i < 2000; i++) {
        if (done())
            return true;
        usleep(1000);
    }
    return done();
}

// Points the device library at the stand-in driver and a fresh socket path.
inline std::string prepareDriverEnvironment()
{
    setenv("ZEQ_D2XX_LIBRARY", ZEQ_TEST_D2XX_LIBRARY, 1);
    zeq_usleep_set_scale(0.0); // the link's own waits; the device marks its time-outs
    char dir[] = "/tmp/zeq-sim-XXXXXX";
    if (!mkdtemp(dir))
        return std::string();
    std::string path = std::string(dir) + "/device.sock";
    setenv("ZEQ_SIM_SOCKET", path.c_str(), 1);
    return path;
}

inline void removeSocketDirectory(const std::string &path)
{
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

class SimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        socket_ = prepareDriverEnvironment();
        ASSERT_FALSE(socket_.empty());
    }

    void TearDown() override
    {
        sim_.stop();
        removeSocketDirectory(socket_);
    }

    // Starts the simulator with `config` (before any link is opened).
    void startSim(const ZeqSimConfig &config = ZeqSimConfig())
    {
        sim_.withDevice([&](ZeqSimDevice &d) {
            d.config = config;
            d.power = d.running_power();
        });
        ASSERT_TRUE(sim_.start(socket_)) << sim_.error();
    }

    // One exchange on an open link, so that everything sent before it has
    // arrived, then an empty log.
    void settle(zeq_link *link)
    {
        uint8_t v[32];
        ASSERT_GT(zeq_link_read(link, zeq_cmd(0, 6), v, sizeof v), 0);
        sim_.clearLog();
    }

    std::string socket_;
    ZeqSim sim_;
};

// A link opened on the simulator at 115200 baud, closed after each test.
class LinkTest : public SimTest
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        startSim();
        ASSERT_EQ(zeq_link_init(&link_), 0);
        ASSERT_EQ(zeq_link_open(&link_, 115200), 0);
        settle(&link_);
    }

    void TearDown() override
    {
        zeq_link_close(&link_);
        SimTest::TearDown();
    }

    zeq_link link_ = {};
};

} // namespace zeqtest
