// Test fixture: a simulated device in a thread, reached through the stand-in
// driver library over a real socket, with every wait shortened.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "device/zeq_link.h"
#include "sim_env.h"
#include "zeq_sim.h"

namespace zeqtest {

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
