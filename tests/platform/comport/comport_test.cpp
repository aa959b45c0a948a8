/*
 * Runs the serial port functions against a simulated IMU, and checks device naming and refused
 * opens without one. Bytes from the IMU are collected by a reader thread, so the tests wait on the
 * port's counters before calling ReadCOMDevice, which returns 0 when nothing is there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/comport/comport.h"
#include "simulated_imu.h"

namespace {

const int kPort = 9;

// Waits until the reader thread has collected `unread` bytes and dropped `dropped`.
bool waitForRing(int port, size_t unread, size_t dropped = 0)
{
    // Gives up after 1000 polls 5 ms apart, about five seconds. A failed stats call counts as not
    // ready yet, and both counts are lower bounds, so callers check the exact number themselves.
    for (int i = 0; i < 1000; i++) {
        size_t u = 0, d = 0;
        if (comport_stats(port, &u, &d) == 0 && u >= unread && d >= dropped)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Attaches the simulated IMU before opening, so the port has a device behind it. If the open
// fails, the test body is skipped but TearDown still closes the ports, before imu is destroyed.
class ComportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        imu.attach(kPort);
        ASSERT_EQ(OpenCOMDevice(kPort), 0);
    }
    void TearDown() override { CloseCOMDevices(); }

    SimulatedImu imu;
};

}  // namespace

TEST(ComportPath, EnvironmentOverridesTheDefaultName)
{
    char path[64];
    // A value inherited from the environment would hide the default name, whose number is one
    // below the port's: port 6 gives ttyUSB5.
    unsetenv("ZEQ_COM6");
    ASSERT_EQ(comport_device_path(6, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/ttyUSB5");
    setenv("ZEQ_COM6", "/dev/pts/42", 1);
    ASSERT_EQ(comport_device_path(6, path, sizeof path), 0);
    EXPECT_STREQ(path, "/dev/pts/42");
    unsetenv("ZEQ_COM6");
    EXPECT_EQ(comport_device_path(0, path, sizeof path), 255);
    EXPECT_EQ(comport_device_path(65, path, sizeof path), 255);
    EXPECT_EQ(comport_device_path(6, path, 5), 255);  // too short for the name
}

TEST(ComportOpen, RefusesBadPortsAndMissingDevices)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenCOMDevice(65), 255);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nerror: exceed the max com port num\n");
    EXPECT_EQ(OpenCOMDevice(0), 255);
    setenv("ZEQ_COM3", "/nonexistent/tty", 1);
    EXPECT_EQ(OpenCOMDevice(3), 255);
    setenv("ZEQ_COM3", "/dev/null", 1);  // exists, but is no serial port
    EXPECT_EQ(OpenCOMDevice(3), 255);
    unsetenv("ZEQ_COM3");
    uint8_t buf[8];
    // A port that failed to open reads as empty, while a write to it reports an error.
    EXPECT_EQ(ReadCOMDevice(3, buf, sizeof buf), 0);
    EXPECT_EQ(WriteCOMDevice(3, buf), 255);
}

TEST_F(ComportTest, OpensOncePassesBytesBothWaysAndClosesPromptly)
{
    EXPECT_EQ(OpenCOMDevice(kPort), 255) << "the port is held exclusively";

    const uint8_t command[5] = {0xFF, 0xAA, 0x03, 0x08, 0x00};
    EXPECT_EQ(WriteCOMDevice(kPort, command), 0);
    // The simulated IMU receives on its own time, so the write's success alone does not mean the
    // bytes have arrived.
    ASSERT_TRUE(imu.waitForCommands(1));
    EXPECT_EQ(imu.received(), std::vector<uint8_t>(command, command + 5));

    const std::vector<uint8_t> sent = {1, 2, 3, 4, 5, 6, 7};
    imu.send(sent);
    ASSERT_TRUE(waitForRing(kPort, sent.size()));
    uint8_t buf[2048];
    ASSERT_EQ(ReadCOMDevice(kPort, buf, sizeof buf), sent.size());
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + sent.size()), sent);
    EXPECT_EQ(ReadCOMDevice(kPort, buf, sizeof buf), 0);

    // The reader thread blocks in a read; closing must not wait for bytes.
    CloseCOMDevices();
    EXPECT_EQ(ReadCOMDevice(kPort, buf, sizeof buf), 0);
    EXPECT_EQ(OpenCOMDevice(kPort), 0) << "a closed port opens again";
}

TEST_F(ComportTest, FullRingDropsNewBytesWithoutCorruptingUnreadOnes)
{
    std::vector<uint8_t> sent(5000);
    // The i / 256 term shifts each run of 256 bytes: i = 0 gives 0 and i = 256 gives 1. Without it
    // the pattern would repeat every 256 bytes and hide a displacement of that size.
    for (size_t i = 0; i < sent.size(); i++)
        sent[i] = (uint8_t)(i * 7 + i / 256);
    testing::internal::CaptureStderr();
    imu.send(sent);
    // Waiting for 1999 unread and 3001 dropped means all 5000 bytes have been handled. Reading
    // sooner would free room and let later bytes in.
    ASSERT_TRUE(waitForRing(kPort, 1999, 5000 - 1999));
    const std::string out = testing::internal::GetCapturedStderr();
    // Each refused read prints the bare word, no line end of its own.
    ASSERT_FALSE(out.empty());
    // The number of refusals depends on how the reader thread's reads split the stream, so the
    // expected text grows to the captured length instead of being fixed.
    std::string repeated;
    while (repeated.size() < out.size())
        repeated += "Error!";
    EXPECT_EQ(out, repeated);

    uint8_t buf[2048];
    ASSERT_EQ(ReadCOMDevice(kPort, buf, sizeof buf), 1999);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 1999), std::vector<uint8_t>(sent.begin(), sent.begin() + 1999));

    // After the overflow the ring works on as before.
    imu.send({9, 8, 7});
    // The read above emptied the ring, so three unread bytes can only be the new ones.
    ASSERT_TRUE(waitForRing(kPort, 3));
    ASSERT_EQ(ReadCOMDevice(kPort, buf, sizeof buf), 3);
    EXPECT_EQ(buf[0], 9);
}
