// Device connection: open (application, loader fall-back, no device), the
// version record, close, offline records and the whole-device commands,
// against the simulated device through the stand-in driver.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "device/zeq_device.h"
#include "device/zeq_status.h"
#include "platform/ftd2xx/zeq_ft_wire.h"
#include "sim_fixture.h"

using namespace zeqtest;
using bytes = std::vector<uint8_t>;

namespace {

class DeviceTest : public SimTest
{
protected:
    void TearDown() override
    {
        zeq_close(&device_);
        SimTest::TearDown();
    }

    // Read time-outs the driver was told, in order.
    std::vector<uint32_t> timeoutsTold() const
    {
        std::vector<uint32_t> told;
        for (const ZeqSimControl &c : sim_.controls()) {
            if (c.type == ZEQ_WIRE_TIMEOUTS)
                told.push_back(zeq_wire_get_u32(c.bytes.data()));
        }
        return told;
    }

    zeq_device device_ = {};
};

} // namespace

TEST_F(DeviceTest, OpensInApplicationMode)
{
    ZeqSimConfig config;
    config.fw_major = 10;
    config.fw_minor = 1;
    config.fw_patch = 3;
    startSim(config);
    ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
    ASSERT_NE(device_.link, nullptr);
    EXPECT_EQ(device_.link->mode, ZEQ_MODE_APPLICATION);
    EXPECT_EQ(device_.fw_major, 10);
    EXPECT_EQ(device_.fw_minor, 1);
    EXPECT_EQ(device_.fw_patch, 3);
    EXPECT_EQ(device_.dsp_major, config.dsp_major);
    EXPECT_EQ(device_.dsp_minor, config.dsp_minor);
    EXPECT_EQ(device_.hdmi_hw, 0x38);
    EXPECT_EQ(device_.hdmi_major, config.hdmi_major);
    EXPECT_EQ(device_.hdmi_minor, config.hdmi_minor);
    EXPECT_EQ(device_.model, ZEQ_MODEL_16);
    EXPECT_EQ(device_.num_outputs, 16);
    EXPECT_EQ(zeq_firmware_version(&device_), 1001);
    EXPECT_EQ(device_.loader_info[0], 0);

    // One version request, the pins made outputs and left low, 1000 ms
    // around the version read and 100 ms again afterwards.
    std::vector<ZeqSimRequest> requests = sim_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, (bytes{0x00, 0x06}));
    EXPECT_EQ(requests[0].run, ZeqSimRun::application);
    EXPECT_EQ(sim_.pinBytes(), (bytes{0x20, 0x60}));
    EXPECT_TRUE(eventually([&] { return timeoutsTold().size() >= 3; }));
    EXPECT_EQ(timeoutsTold(), (std::vector<uint32_t>{100, 1000, 100}));
}

// Version records of several lengths and firmware versions.
TEST_F(DeviceTest, VersionRecords)
{
    startSim();
    ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
    struct Case {
        int major, minor, length;
        int patch;    // expected fw_patch
        bool extra;   // version_extra filled
        int result;
    };
    const Case cases[] = {
        {10, 1, 7, 0, false, 0},
        {10, 1, 12, 0, false, 0},
        {10, 1, 13, 0, true, 0},
        {8, 99, 14, 0, true, 0},  // patch numbers start at 9.00
        {9, 0, 14, 7, true, 0},
        {10, 1, 32, 7, true, 0},
        {10, 1, 6, 0, false, ZEQ_ERR_REPLY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        sim_.withDevice([&](ZeqSimDevice &d) {
            d.config.fw_major = c.major;
            d.config.fw_minor = c.minor;
            d.config.version_length = c.length;
            d.config.fw_patch = 7;
        });
        zeq_device other;
        std::memset(&other, 0xAA, sizeof other);
        other.link = nullptr;
        other.num_outputs = 3;
        ASSERT_EQ(zeq_read_version(&device_, &other), c.result);
        EXPECT_EQ(other.num_outputs, 3); // never touched
        EXPECT_EQ(other.link, nullptr);
        if (c.result != 0)
            continue;
        EXPECT_EQ(other.fw_major, c.major);
        EXPECT_EQ(other.fw_minor, c.minor);
        EXPECT_EQ(other.fw_patch, c.patch);
        EXPECT_EQ(other.model, ZEQ_MODEL_16);
        bytes record = sim_.device().version_record();
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(other.version_extra[i], c.extra ? record[7 + i] : 0);
    }
}

// A device whose application stays silent but whose loader answers is
// opened in loader mode: firmware 0.0, model 0, the loader's information.
// Closing restarts it into its application.
TEST_F(DeviceTest, SilentApplicationFallsBackToLoader)
{
    ZeqSimConfig config;
    config.silent_application = true;
    startSim(config);
    zeq_usleep_reset_requested();
    ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
    ASSERT_NE(device_.link, nullptr);
    EXPECT_EQ(device_.link->mode, ZEQ_MODE_LOADER);
    EXPECT_EQ(zeq_firmware_version(&device_), 0);
    EXPECT_EQ(device_.model, 0);
    EXPECT_EQ(device_.num_outputs, 0);
    EXPECT_EQ(device_.loader_info[0], config.loader_reply[1]);
    EXPECT_EQ(device_.loader_info[1], config.loader_reply[0]);
    EXPECT_EQ(sim_.device().run, ZeqSimRun::loader);

    // Four version requests, then the loader information at 62500 baud.
    std::vector<ZeqSimRequest> requests = sim_.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(requests[i].payload, (bytes{0x00, 0x06}));
    EXPECT_EQ(requests[4].payload, (bytes{0x00, 0x02}));
    EXPECT_EQ(requests[4].run, ZeqSimRun::loader);
    EXPECT_EQ(sim_.pinBytes(), (bytes{0x20, 0x60, 0x62, 0x66, 0x64}));

    zeq_close(&device_);
    EXPECT_EQ(device_.link, nullptr);
    ASSERT_TRUE(eventually([&] { return sim_.pinBytes().size() == 8; }));
    EXPECT_EQ(sim_.pinBytes(), (bytes{0x20, 0x60, 0x62, 0x66, 0x64, 0x66, 0x62, 0x60}));
    EXPECT_EQ(sim_.device().run, ZeqSimRun::application);
}

// The application understands only its own baud rate: a device opened at
// another rate is not heard, and only its loader answers.
TEST_F(DeviceTest, WrongBaudRateReachesOnlyTheLoader)
{
    startSim();
    ASSERT_EQ(zeq_open(&device_, 57600), 0);
    EXPECT_EQ(device_.link->mode, ZEQ_MODE_LOADER);
    EXPECT_EQ(device_.model, 0);
}

TEST_F(DeviceTest, NoDevice)
{
    // Nothing listens on the socket: no chip, and nothing stays allocated.
    std::memset(&device_, 0x55, sizeof device_);
    EXPECT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), ZEQ_ERR_REPLY);
    zeq_device zero = {};
    EXPECT_EQ(std::memcmp(&device_, &zero, sizeof zero), 0);
    EXPECT_EQ(zeq_open(nullptr, ZEQ_OPEN_BAUD), ZEQ_ERR_ARGUMENT);

    // A device that answers neither in its application nor in its loader.
    ZeqSimConfig config;
    config.silent_application = true;
    startSim(config);
    sim_.onLoader(0x00, [](ZeqSimDevice &, const bytes &, bytes &) { return false; });
    EXPECT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), ZEQ_ERR_REPLY);
    EXPECT_EQ(device_.link, nullptr);
    EXPECT_EQ(sim_.requests().size(), 8u); // four attempts in each mode
}

TEST(DeviceOffline, InitKeepsLinkAndOutputs)
{
    zeq_device d;
    std::memset(&d, 0x77, sizeof d);
    zeq_link *marker = reinterpret_cast<zeq_link *>(&d);
    d.link = marker;
    d.num_outputs = 5;
    zeq_device_init_offline(&d);
    EXPECT_EQ(d.link, marker);
    EXPECT_EQ(d.num_outputs, 5);
    EXPECT_EQ(d.model, ZEQ_MODEL_16);
    EXPECT_EQ(zeq_firmware_version(&d), 0);
    EXPECT_EQ(d.fw_patch | d.dsp_major | d.dsp_minor | d.hdmi_hw | d.hdmi_major | d.hdmi_minor, 0);
    EXPECT_EQ(d.loader_info[0] | d.loader_info[1], 0);
    for (uint8_t b : d.version_extra)
        EXPECT_EQ(b, 0);

    // Closing a record without link only clears it.
    d.link = nullptr;
    zeq_close(&d);
    zeq_device zero = {};
    EXPECT_EQ(std::memcmp(&d, &zero, sizeof zero), 0);
    zeq_close(nullptr);
}

TEST_F(DeviceTest, PowerState)
{
    struct Case {
        int major, minor;
        int running; // power state reported while running
    };
    const Case cases[] = {{8, 6, 1}, {8, 7, 2}, {10, 1, 2}};
    ZeqSimConfig config;
    config.power_on_polls = 2;
    startSim(config);
    ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minor);
        sim_.withDevice([&](ZeqSimDevice &d) {
            d.config.fw_major = c.major;
            d.config.fw_minor = c.minor;
            d.power = d.running_power();
        });
        int state = -1;
        ASSERT_EQ(zeq_get_power_state(&device_, &state), 0);
        EXPECT_EQ(state, c.running);
        ASSERT_EQ(zeq_set_power_state(&device_, 0), 0);
        ASSERT_EQ(zeq_get_power_state(&device_, &state), 0);
        EXPECT_EQ(state, 0);
        // Power on: standby is still reported for two polls.
        ASSERT_EQ(zeq_set_power_state(&device_, 1), 0);
        for (int expected : {0, 0, c.running}) {
            ASSERT_EQ(zeq_get_power_state(&device_, &state), 0);
            EXPECT_EQ(state, expected);
        }
    }
    // Writes run under 5100 ms, restored to 100 ms.
    settle(device_.link);
    ASSERT_EQ(zeq_set_power_state(&device_, 1), 0);
    EXPECT_EQ(sim_.requests().back().payload, (bytes{0x41, 0x00, 0x01}));
    EXPECT_TRUE(eventually([&] { return timeoutsTold().size() >= 2; }));
    EXPECT_EQ(timeoutsTold(), (std::vector<uint32_t>{5100, 100}));
    EXPECT_EQ(zeq_get_power_state(&device_, nullptr), ZEQ_ERR_REPLY);
}

TEST_F(DeviceTest, MaintenanceCommands)
{
    startSim();
    ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
    settle(device_.link);

    ASSERT_EQ(zeq_store_settings(&device_), 0);
    ASSERT_EQ(zeq_send_reset(&device_), 0);
    ASSERT_EQ(zeq_set_measurement_mode(&device_, 17, 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zeq_set_measurement_mode(&device_, 18, 1), ZEQ_ERR_REPLY);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: invalid measurement mode (18).\n");

    std::vector<ZeqSimRequest> requests = sim_.requests();
    ASSERT_EQ(requests.size(), 3u); // mode 18 was not sent
    EXPECT_EQ(requests[0].payload, (bytes{0x40, 0x12, 0x00}));
    EXPECT_EQ(requests[1].payload, (bytes{0x40, 0x05}));
    EXPECT_EQ(requests[2].payload, (bytes{0x40, 0x04, 17, 1}));
    ZeqSimDevice d = sim_.device();
    EXPECT_EQ(d.stores, 1);
    EXPECT_EQ(d.resets, 1);
    EXPECT_EQ(d.measurement_mode, 17);
    EXPECT_EQ(d.measurement_on, 1);
    EXPECT_TRUE(eventually([&] { return timeoutsTold().size() >= 2; }));
    EXPECT_EQ(timeoutsTold(), (std::vector<uint32_t>{3000, 100})); // around the store only

    // The write's failure is passed on, and the time-out still restored.
    sim_.inject(ZeqSimFault::drop_reply, 4);
    EXPECT_EQ(zeq_store_settings(&device_), ZEQ_LINK_ERR_IO);
    EXPECT_EQ(device_.link->timeout_ms, 100);
    EXPECT_EQ(device_.link->timeout_stack, nullptr);
}

// Closing a device held in reset restarts its application first.
TEST_F(DeviceTest, CloseReturnsToApplication)
{
    startSim();
    ASSERT_EQ(zeq_open(&device_, ZEQ_OPEN_BAUD), 0);
    ASSERT_EQ(zeq_link_set_mode(device_.link, ZEQ_MODE_HOLD), 0);
    ASSERT_TRUE(eventually([&] { return sim_.device().run == ZeqSimRun::held; }));
    zeq_close(&device_);
    ASSERT_TRUE(eventually([&] { return sim_.device().run == ZeqSimRun::application; }));
    bytes pins = sim_.pinBytes();
    ASSERT_GE(pins.size(), 3u);
    EXPECT_EQ(bytes(pins.end() - 3, pins.end()), (bytes{0x62, 0x62, 0x60}));
}

// The zeq-sim program serves the same device as the library.
TEST(DeviceProgram, OpensTheSimulatorProgram)
{
    std::string socket = prepareDriverEnvironment();
    ASSERT_FALSE(socket.empty());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(ZEQ_TEST_SIM_PROGRAM, "zeq-sim", "--socket", socket.c_str(), "--firmware", "8.4",
              "--version-length", "7", (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    // The program says so once it listens.
    std::string said;
    pollfd p = {out[0], POLLIN, 0};
    char c;
    while (said.find('\n') == std::string::npos && poll(&p, 1, 5000) == 1 && read(out[0], &c, 1) == 1)
        said += c;
    close(out[0]);
    bool listening = said.rfind("zeq-sim: firmware 8.04 on ", 0) == 0;
    zeq_device device = {};
    int opened = listening ? zeq_open(&device, ZEQ_OPEN_BAUD) : -100;
    int version = zeq_firmware_version(&device);
    zeq_close(&device);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    removeSocketDirectory(socket);

    ASSERT_TRUE(listening);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(version, 804);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
