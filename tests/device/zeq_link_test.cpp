// Device link: frame bytes, frame parsing, transactions and their faults,
// pins and modes, time-outs, driver binding. Every test but the encoder's
// goes through the stand-in driver and a socket to the simulated device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstring>
#include <functional>
#include <vector>

#include "device/zeq_commands.h"
#include "device/zeq_link.h"
#include "device/zeq_sleep.h"
#include "device/zeq_status.h"
#include "platform/ftd2xx/zeq_ft_wire.h"
#include "device_fixture.h"
#include "zeq_sim_commands.h"

using namespace zeqtest;
using bytes = std::vector<uint8_t>;

namespace {

bytes encode(const bytes &payload)
{
    uint8_t out[ZEQ_LINK_FRAME_MAX];
    int n = zeq_frame_encode(payload.data(), payload.size(), out, sizeof out);
    return n < 0 ? bytes() : bytes(out, out + n);
}

// A readable parameter with an index byte, answering [index, 10 * index].
void addIndexedParameter(ZeqSim &sim)
{
    sim.onApplication(3, 2, [](ZeqSimDevice &, const bytes &rq, bytes &out) {
        out = zeqSimEcho(rq, 3);
        out.push_back((uint8_t)(rq.size() > 2 ? rq[2] * 10 : 0));
        return true;
    });
}

} // namespace

// Frame bytes: the examples of the frame format, and each byte that must be
// escaped as payload and as checksum (checksum = -(sum of payload) mod 256).
TEST(Frame, EncodesExamples)
{
    struct Case {
        bytes payload, frame;
    };
    const Case cases[] = {
        {{0x01, 0x02, 0x03}, {0x0F, 0x0F, 0x01, 0x02, 0x03, 0xFA, 0x04}},
        {{}, {0x0F, 0x0F, 0x00, 0x04}},
        {{0x04}, {0x0F, 0x0F, 0x05, 0x04, 0xFC, 0x04}},
        {{0x05}, {0x0F, 0x0F, 0x05, 0x05, 0xFB, 0x04}},
        {{0x0F}, {0x0F, 0x0F, 0x05, 0x0F, 0xF1, 0x04}},
        {{0xFC}, {0x0F, 0x0F, 0xFC, 0x05, 0x04, 0x04}}, // checksum 0x04
        {{0xFB}, {0x0F, 0x0F, 0xFB, 0x05, 0x05, 0x04}}, // checksum 0x05
        {{0xF1}, {0x0F, 0x0F, 0xF1, 0x05, 0x0F, 0x04}}, // checksum 0x0F
        {{0x40, 0x12, 0x00}, {0x0F, 0x0F, 0x40, 0x12, 0x00, 0xAE, 0x04}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encode(c.payload), c.frame);
        EXPECT_EQ(zeqSimFrame(c.payload), c.frame); // the device's own encoder agrees
    }
    uint8_t small[6];
    const uint8_t three[] = {1, 2, 3};
    EXPECT_EQ(zeq_frame_encode(three, 3, small, sizeof small), ZEQ_LINK_ERR_LENGTH);
}

TEST(Frame, CommandWord)
{
    EXPECT_EQ(zeq_cmd(0, 6), 0x0600);
    EXPECT_EQ(zeq_cmd(5, 1), 0x0105);
    EXPECT_EQ(zeq_cmd(0, 18), 0x1200);
    EXPECT_EQ(zeq_cmd(0x7F, 2), 0x023F); // groups keep six bits
}

// Raw bytes from the device and what one receive call makes of them.
TEST_F(LinkTest, ParsesReceivedBytes)
{
    bytes overlong(70, 0x11);
    bytes good = {0x0F, 0x0F, 0x07, 0xF9, 0x04};
    bytes overlong_then_good = zeqSimFrame(overlong);
    overlong_then_good.insert(overlong_then_good.end(), good.begin(), good.end());
    bytes longest(63, 0x22);

    struct Case {
        const char *what;
        bytes raw;
        int result;
        bytes payload;
    };
    const Case cases[] = {
        {"plain frame", {0x0F, 0x0F, 0x01, 0x02, 0x03, 0xFA, 0x04}, 3, {0x01, 0x02, 0x03}},
        {"noise first", {0x00, 0x33, 0x04, 0x0F, 0x0F, 0x01, 0x02, 0x03, 0xFA, 0x04}, 3, {0x01, 0x02, 0x03}},
        {"escaped end byte", {0x0F, 0x0F, 0x05, 0x04, 0xFC, 0x04}, 1, {0x04}},
        {"escaped checksum", {0x0F, 0x0F, 0xFC, 0x05, 0x04, 0x04}, 1, {0xFC}},
        {"start bytes restart", {0x0F, 0x0F, 0x01, 0x02, 0x0F, 0x0F, 0x01, 0x02, 0x03, 0xFA, 0x04}, 3, {1, 2, 3}},
        {"lone start abandons", {0x0F, 0x0F, 0x01, 0x0F, 0x33, 0x04, 0x0F, 0x0F, 0x07, 0xF9, 0x04}, 1, {0x07}},
        {"empty payload", {0x0F, 0x0F, 0x00, 0x04}, 0, {}},
        {"bad checksum", {0x0F, 0x0F, 0x01, 0x02, 0x03, 0xFB, 0x04}, ZEQ_LINK_ERR_CHECKSUM, {}},
        {"no checksum byte", {0x0F, 0x0F, 0x04}, ZEQ_LINK_ERR_CHECKSUM, {}},
        {"bad frame, then good", {0x0F, 0x0F, 0x01, 0x04, 0x0F, 0x0F, 0x07, 0xF9, 0x04}, 1, {0x07}},
        {"longest frame", zeqSimFrame(longest), 63, longest},
        {"overlong frame", zeqSimFrame(overlong), ZEQ_LINK_ERR_LENGTH, {}},
        {"overlong, then good", overlong_then_good, 1, {0x07}},
        {"nothing", {}, ZEQ_LINK_ERR_NO_REPLY, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(eventually([&] { return sim_.pendingReplies() == 0; }));
        zeq_link_purge_receive(&link_); // also what the last case left over
        sim_.sendRaw(c.raw);
        int n = zeq_link_recv_frame(&link_);
        ASSERT_EQ(n, c.result);
        if (n >= 0)
            EXPECT_EQ(bytes(link_.reply, link_.reply + n), c.payload);
    }
}

// A frame split across driver reads is put together again.
TEST_F(LinkTest, ParsesFrameAcrossReads)
{
    zeq_link_purge_receive(&link_);
    sim_.sendRaw({0x0F, 0x0F, 0x01}, 0);
    usleep(20000);
    sim_.sendRaw({0x02, 0x03, 0xFA, 0x04});
    ASSERT_EQ(zeq_link_recv_frame(&link_), 3);
    EXPECT_EQ(bytes(link_.reply, link_.reply + 3), (bytes{1, 2, 3}));
}

// Each fault the device can show, and how many sends the read needed.
TEST_F(LinkTest, TransactionsRecoverFromFaults)
{
    struct Case {
        const char *what;
        ZeqSimFault fault;
        int times, arg;
        int result;   // of zeq_link_read
        size_t sends; // requests the device received
    };
    const int record = (int)sim_.device().version_record().size();
    const Case cases[] = {
        {"dropped reply", ZeqSimFault::drop_reply, 1, 0, record, 2},
        {"corrupt checksum", ZeqSimFault::corrupt_checksum, 1, 0, record, 2},
        {"noise before start", ZeqSimFault::noise_before, 1, 0, record, 1},
        {"foreign frame first", ZeqSimFault::foreign_frame_before, 1, 1, record, 1},
        {"split reply", ZeqSimFault::split_reply, 1, 20, record, 1},
        {"late reply", ZeqSimFault::late_reply, 1, 1, record, 2},
        {"overlong frame", ZeqSimFault::overlong_frame, 1, 0, record, 2},
        {"duplicate reply", ZeqSimFault::duplicate_reply, 1, 0, record, 1},
        {"one-byte frame first", ZeqSimFault::short_frame_before, 1, 0, record, 1},
        {"three dropped", ZeqSimFault::drop_reply, 3, 0, record, 4},
        {"every reply dropped", ZeqSimFault::drop_reply, 4, 0, ZEQ_LINK_ERR_IO, 4},
        {"every checksum wrong", ZeqSimFault::corrupt_checksum, 4, 0, ZEQ_LINK_ERR_IO, 4},
    };
    const bytes expected = sim_.device().version_record();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim_.clearLog();
        sim_.inject(c.fault, c.times, c.arg);
        uint8_t v[32] = {};
        ASSERT_EQ(zeq_link_read(&link_, zeq_cmd(0, 6), v, sizeof v), c.result);
        // The late answer to the first send can end the read before the
        // device has taken the retry off the line.
        EXPECT_TRUE(eventually([&] { return sim_.requests().size() >= c.sends; }));
        EXPECT_EQ(sim_.requests().size(), c.sends);
        if (c.result > 0)
            EXPECT_EQ(bytes(v, v + c.result), expected);
        // A late answer would answer the next case's identical request.
        ASSERT_TRUE(eventually([&] { return sim_.pendingReplies() == 0; }));
    }
}

// With nobody answering, the transaction sends four times and gives -6.
TEST_F(SimTest, TransactionGivesUpAfterFourAttempts)
{
    ZeqSimConfig silent;
    silent.silent_application = true;
    startSim(silent);
    zeq_link link = {};
    ASSERT_EQ(zeq_link_init(&link), 0);
    ASSERT_EQ(zeq_link_open(&link, 115200), 0);
    link.request[0] = 0x00;
    link.request[1] = 0x06;
    zeq_usleep_reset_requested();
    EXPECT_EQ(zeq_link_transact(&link, 2), ZEQ_LINK_ERR_NO_REPLY);
    EXPECT_EQ(sim_.requests().size(), 4u);
    EXPECT_EQ(zeq_usleep_requested_us(), 4 * 1000); // a 1 ms pause after each send
    EXPECT_EQ(zeq_link_read(&link, zeq_cmd(0, 6), link.reply, 32), ZEQ_LINK_ERR_IO);
    zeq_link_close(&link);
}

// An answer must echo the index it was asked for: a frame of the same
// command for another index, early or late, is not taken.
TEST_F(LinkTest, IndexedReadsMatchTheirIndex)
{
    addIndexedParameter(sim_);
    uint8_t v[4];

    sim_.inject(ZeqSimFault::foreign_frame_before, 1, 2);
    ASSERT_EQ(zeq_link_read_idx(&link_, zeq_cmd(3, 2), 4, v, sizeof v), 2);
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[1], 40);
    EXPECT_EQ(sim_.requests().size(), 1u);

    // Every answer to index 1 comes late, after the read gave up: the device
    // answers the first read of index 2 only behind them.
    sim_.inject(ZeqSimFault::held_reply, 4);
    EXPECT_EQ(zeq_link_read_idx(&link_, zeq_cmd(3, 2), 1, v, sizeof v), ZEQ_LINK_ERR_IO);
    sim_.releaseHeld(1);
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(zeq_link_read_idx(&link_, zeq_cmd(3, 2), 2, v, sizeof v), 2);
        EXPECT_EQ(v[0], 2);
        EXPECT_EQ(v[1], 20);
    }
    EXPECT_EQ(sim_.pendingReplies(), 0u);
    EXPECT_EQ(sim_.requests().size(), 9u); // no read of index 2 was sent twice

    // A reply without the index is not the value of that index.
    sim_.onApplication(3, 2, [](ZeqSimDevice &, const bytes &rq, bytes &out) {
        out = zeqSimEcho(rq, 2);
        return true;
    });
    EXPECT_EQ(zeq_link_read_idx(&link_, zeq_cmd(3, 2), 2, v, sizeof v), ZEQ_LINK_ERR_MISMATCH);
}

// Bytes left over from one request never answer the next one.
TEST_F(LinkTest, StaleRepliesAreDiscarded)
{
    // A write answered twice, then a write the device never answers: the
    // second must fail, not succeed on the first one's spare answer.
    sim_.inject(ZeqSimFault::duplicate_reply);
    ASSERT_EQ(zeq_link_write_cmd(&link_, zeq_cmd(0, 5)), 0);
    sim_.inject(ZeqSimFault::drop_reply, 4);
    EXPECT_EQ(zeq_link_write_cmd(&link_, zeq_cmd(0, 5)), ZEQ_LINK_ERR_IO);

    // A read answered twice, then the value changes: the next read sees it.
    uint8_t v[4];
    sim_.inject(ZeqSimFault::duplicate_reply);
    ASSERT_EQ(zeq_link_read(&link_, zeq_cmd(1, 0), v, sizeof v), 1);
    EXPECT_EQ(v[0], 2);
    sim_.withDevice([](ZeqSimDevice &d) { d.power = 0; });
    ASSERT_EQ(zeq_link_read(&link_, zeq_cmd(1, 0), v, sizeof v), 1);
    EXPECT_EQ(v[0], 0);
}

// After an attempt that went unanswered, the next request waits until the
// line has been quiet for that transaction's read time-out; a transaction
// whose first attempt was answered leaves no wait behind.
TEST_F(LinkTest, UnansweredAttemptMakesTheNextRequestWaitForQuiet)
{
    uint8_t v[32];
    struct Case {
        int timeout_ms;       // read time-out of the transaction that lost a reply
        int64_t next_wait_us; // waits the next transaction asks for
    };
    const Case cases[] = {{100, 100000 + 1000}, {1000, 1000000 + 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timeout_ms);
        zeq_link_push_timeout(&link_, c.timeout_ms);
        sim_.inject(ZeqSimFault::drop_reply);
        ASSERT_GT(zeq_link_read(&link_, zeq_cmd(0, 6), v, sizeof v), 0);
        zeq_link_pop_timeout(&link_);
        EXPECT_EQ(link_.quiet_ms, c.timeout_ms);
        zeq_usleep_reset_requested();
        ASSERT_GT(zeq_link_read(&link_, zeq_cmd(0, 6), v, sizeof v), 0);
        EXPECT_EQ(zeq_usleep_requested_us(), c.next_wait_us);
        EXPECT_EQ(link_.quiet_ms, 0);
        zeq_usleep_reset_requested();
        ASSERT_GT(zeq_link_read(&link_, zeq_cmd(0, 6), v, sizeof v), 0);
        EXPECT_EQ(zeq_usleep_requested_us(), 1000); // the pause after sending alone
    }
}

// Header checks of the request operations.
TEST_F(LinkTest, RequestOperationsCheckReplies)
{
    uint8_t v[64];
    // Unknown command: the device sets bit 7 of the header.
    EXPECT_EQ(zeq_link_read(&link_, zeq_cmd(9, 9), v, sizeof v), ZEQ_LINK_ERR_MISMATCH);
    EXPECT_EQ(zeq_link_write_byte(&link_, zeq_cmd(9, 9), 1), ZEQ_LINK_ERR_MISMATCH);
    // The value must fit the caller's buffer.
    EXPECT_EQ(zeq_link_read(&link_, zeq_cmd(0, 6), v, 5), ZEQ_LINK_ERR_LENGTH);
    // Data lengths: 62 behind the header, 61 behind an index.
    size_t before = sim_.requests().size();
    EXPECT_EQ(zeq_link_write(&link_, zeq_cmd(0, 5), v, 63), ZEQ_LINK_ERR_LENGTH);
    EXPECT_EQ(zeq_link_write_idx(&link_, zeq_cmd(0, 4), 1, v, 62), ZEQ_LINK_ERR_LENGTH);
    EXPECT_EQ(sim_.requests().size(), before);
    // Exact request bytes.
    sim_.clearLog();
    ASSERT_EQ(zeq_link_write_idx_byte(&link_, zeq_cmd(0, 4), 17, 1), 0);
    ASSERT_EQ(sim_.requests().size(), 1u);
    EXPECT_EQ(sim_.requests()[0].payload, (bytes{0x40, 0x04, 17, 1}));
    EXPECT_EQ(sim_.device().measurement_mode, 17);
}

// Pin bytes and port settings of each mode change, as the device saw them,
// and the waits each change asked for.
TEST_F(SimTest, ModeChangesDriveThePins)
{
    startSim();
    zeq_link link = {};
    ASSERT_EQ(zeq_link_init(&link), 0);
    zeq_usleep_reset_requested();
    ASSERT_EQ(zeq_link_open(&link, 115200), 0);
    EXPECT_EQ(zeq_usleep_requested_us(), 100000); // the open settles for 100 ms
    uint8_t v[32];
    ASSERT_GT(zeq_link_read(&link, zeq_cmd(0, 6), v, sizeof v), 0); // all of the open has arrived
    EXPECT_EQ(sim_.pinBytes(), (bytes{0x20, 0x60}));                 // CBUS1 and CBUS2 outputs, low
    EXPECT_EQ(link.mode, ZEQ_MODE_APPLICATION);

    struct Step {
        int mode;
        bytes pins;
        ZeqSimRun run;
        uint32_t baud;    // 0: no port change
        int64_t wait_us;  // waits asked for
    };
    const Step steps[] = {
        {ZEQ_MODE_LOADER, {0x62, 0x66, 0x64}, ZeqSimRun::loader, 62500, 2000 + 15000},
        {ZEQ_MODE_LOADER, {}, ZeqSimRun::loader, 0, 0},
        {ZEQ_MODE_APPLICATION, {0x66, 0x62, 0x60}, ZeqSimRun::application, 115200, 2000 + 1750000},
        {ZEQ_MODE_HOLD, {0x62}, ZeqSimRun::held, 0, 2000 + 15000},
        {ZEQ_MODE_APPLICATION, {0x62, 0x62, 0x60}, ZeqSimRun::application, 115200, 2000 + 1750000},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.mode);
        sim_.clearLog();
        zeq_usleep_reset_requested();
        ASSERT_EQ(zeq_link_set_mode(&link, s.mode), 0);
        EXPECT_EQ(link.mode, s.mode);
        EXPECT_EQ(zeq_usleep_requested_us(), s.wait_us);
        const size_t messages = s.pins.size() + (s.baud ? 7 : 0); // pins, port set-up, time-out
        ASSERT_TRUE(eventually([&] { return sim_.controls().size() >= messages; }));
        EXPECT_EQ(sim_.pinBytes(), s.pins);
        EXPECT_EQ(sim_.device().run, s.run);
        if (s.baud) {
            // The port is set up again: reset, latency, baud, 8N1, no flow
            // control, purge both ways, then the current time-out.
            std::vector<char> types;
            uint32_t baud = 0;
            for (const ZeqSimControl &c : sim_.controls()) {
                if (c.type == ZEQ_WIRE_BIT_MODE)
                    continue;
                types.push_back(c.type);
                if (c.type == ZEQ_WIRE_BAUD)
                    baud = zeq_wire_get_u32(c.bytes.data());
                if (c.type == ZEQ_WIRE_DATA_CHAR)
                    EXPECT_EQ(c.bytes, (bytes{8, 0, 0}));
                if (c.type == ZEQ_WIRE_LATENCY)
                    EXPECT_EQ(c.bytes, (bytes{2}));
            }
            ASSERT_GE(types.size(), 7u);
            EXPECT_EQ(std::string(types.begin(), types.begin() + 7), "ZLRCFPT");
            EXPECT_EQ(baud, s.baud);
        }
    }
    EXPECT_EQ(zeq_link_set_mode(&link, ZEQ_MODE_NONE), ZEQ_LINK_ERR_MODE);
    EXPECT_EQ(zeq_link_set_mode(&link, 4), ZEQ_LINK_ERR_MODE);
    EXPECT_EQ(zeq_link_pin_output(&link, 3, 1), 1);
    zeq_link_close(&link);
}

// A mode change that fails leaves the mode unknown, so the next request
// tries the change again instead of trusting a device it never reached.
TEST_F(SimTest, FailedModeChangeRecordsNoMode)
{
    startSim();
    zeq_link link = {};
    ASSERT_EQ(zeq_link_init(&link), 0);
    ASSERT_EQ(zeq_link_open(&link, 115200), 0);
    sim_.stop(); // the device goes away
    EXPECT_EQ(zeq_link_set_mode(&link, ZEQ_MODE_LOADER), ZEQ_LINK_ERR_IO);
    EXPECT_EQ(link.mode, ZEQ_MODE_NONE);
    EXPECT_EQ(zeq_link_set_mode(&link, ZEQ_MODE_LOADER), ZEQ_LINK_ERR_IO);
    uint8_t v[32];
    EXPECT_EQ(zeq_link_read(&link, zeq_cmd(0, 6), v, sizeof v), ZEQ_LINK_ERR_IO);
    zeq_link_close(&link);
}

// The read time-out stack, as the driver was told.
TEST_F(LinkTest, TimeoutStack)
{
    sim_.clearLog();
    EXPECT_EQ(zeq_link_push_timeout(&link_, 1000), 0);
    EXPECT_EQ(zeq_link_push_timeout(&link_, 5100), 0);
    EXPECT_EQ(link_.timeout_ms, 5100);
    EXPECT_EQ(zeq_link_pop_timeout(&link_), 0);
    EXPECT_EQ(link_.timeout_ms, 1000);
    EXPECT_EQ(zeq_link_pop_timeout(&link_), 0);
    EXPECT_EQ(link_.timeout_ms, 100);
    EXPECT_EQ(zeq_link_pop_timeout(&link_), 0); // empty: the default
    EXPECT_EQ(link_.timeout_ms, 100);
    EXPECT_EQ(link_.timeout_stack, nullptr);
    zeq_link_push_timeout(&link_, 3000); // left for close to free

    uint8_t v[32];
    zeq_link_read(&link_, zeq_cmd(0, 6), v, sizeof v); // all controls have arrived
    std::vector<uint32_t> told;
    for (const ZeqSimControl &c : sim_.controls()) {
        if (c.type == ZEQ_WIRE_TIMEOUTS) {
            told.push_back(zeq_wire_get_u32(c.bytes.data()));
            EXPECT_EQ(zeq_wire_get_u32(c.bytes.data() + 4), told.back()); // read and write alike
        }
    }
    EXPECT_EQ(told, (std::vector<uint32_t>{1000, 5100, 1000, 100, 100, 3000}));
}

// Without the driver library, or with one that lacks a call, the link
// cannot start; without a listening device no chip is found. A missing
// library is the programs' box to tell (a diagnostic when asked for); a
// broken one goes to standard error.
TEST(LinkDriver, MissingDriverOrDevice)
{
    std::string socket = prepareDriverEnvironment();
    const char *debugBefore = getenv("ZEQ_DEBUG");
    const std::string debugKept = debugBefore != nullptr ? debugBefore : "";
    struct Case {
        const char *library;
        const char *debug;
        int init;
        std::string message;
    };
    const Case cases[] = {
        {"/nonexistent/libftd2xx.so", "0", ZEQ_LINK_ERR_IO, ""},
        {"/nonexistent/libftd2xx.so", "1", ZEQ_LINK_ERR_IO, "/nonexistent/libftd2xx.so not found!\n"},
        {"libm.so.6", "0", ZEQ_LINK_ERR_IO, "Some function not found in libm.so.6\n"},
        {ZEQ_TEST_D2XX_LIBRARY, "0", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.library) + ", ZEQ_DEBUG=" + c.debug);
        setenv("ZEQ_D2XX_LIBRARY", c.library, 1);
        setenv("ZEQ_DEBUG", c.debug, 1);
        zeq_link link = {};
        testing::internal::CaptureStderr();
        EXPECT_EQ(zeq_link_init(&link), c.init);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        if (c.init == 0) // the library is there, but no device listens
            EXPECT_EQ(zeq_link_open(&link, 115200), ZEQ_LINK_ERR_IO);
        EXPECT_EQ(link.is_open, 0);
        zeq_link_close(&link);
    }
    if (debugBefore != nullptr)
        setenv("ZEQ_DEBUG", debugKept.c_str(), 1);
    else
        unsetenv("ZEQ_DEBUG");
    EXPECT_EQ(zeq_link_init(nullptr), ZEQ_LINK_ERR_MODE);
    removeSocketDirectory(socket);
}

// Late answers against the command set: a set, a read, a set, a read of one
// parameter, each read giving the device's value or an error, never an
// earlier value.
class LateReplyTest : public DeviceSimTest
{
protected:
    void TearDown() override
    {
        zeq_usleep_set_scale(0.0);
        DeviceSimTest::TearDown();
    }

    struct Parameter {
        const char *what;
        std::function<int(zeq_device *, float)> set;
        std::function<int(zeq_device *, float *)> get;
        float first, second;
    };

    static std::vector<Parameter> parameters()
    {
        return {
            {"volume", zeq_set_volume, zeq_get_volume, -10.0f, -20.0f},
            {"output delay 3", [](zeq_device *d, float ms) { return zeq_set_output_delay(d, ms, 3); },
             [](zeq_device *d, float *ms) { return zeq_get_output_delay(d, ms, 3); }, 1.25f, 7.5f},
        };
    }
};

// One answer late: the retry is answered behind it, in order.
TEST_F(LateReplyTest, OneLateAnswer)
{
    open();
    for (const Parameter &p : parameters()) {
        SCOPED_TRACE(p.what);
        ASSERT_EQ(p.set(&device_, p.first), 0);
        sim_.inject(ZeqSimFault::late_reply, 1, 3);
        float v = 0.0f;
        ASSERT_EQ(p.get(&device_, &v), 0);
        EXPECT_FLOAT_EQ(v, p.first);
        ASSERT_EQ(p.set(&device_, p.second), 0);
        ASSERT_EQ(p.get(&device_, &v), 0);
        EXPECT_FLOAT_EQ(v, p.second);
    }
}

// Every answer to a read and to the next set comes after the link gave up
// on it; the device took the set all the same. The late answers are on the
// line before the next read: among them are four of the old value for the
// very request that read sends, and none may be taken for its answer.
TEST_F(LateReplyTest, AnswersAfterGivingUpAreNeverTaken)
{
    open();
    for (const Parameter &p : parameters()) {
        SCOPED_TRACE(p.what);
        ASSERT_EQ(p.set(&device_, p.first), 0);
        sim_.inject(ZeqSimFault::held_reply, 8);
        float v = 0.0f;
        EXPECT_EQ(p.get(&device_, &v), 1);
        EXPECT_EQ(p.set(&device_, p.second), ZEQ_LINK_ERR_IO);
        sim_.releaseHeld();
        ASSERT_TRUE(eventually([&] { return sim_.pendingReplies() == 0; }));
        ASSERT_EQ(p.get(&device_, &v), 0);
        EXPECT_FLOAT_EQ(v, p.second);
    }
}

// Three answers late, the fourth behind them: the read takes the first late
// answer, and the set after it needs one request, not a retry after a stall
// of the driver waiting for a silence.
TEST_F(LateReplyTest, LateAnswersBehindEachOther)
{
    open();
    sim_.inject(ZeqSimFault::held_reply, 3);
    sim_.releaseHeld(4);
    float v = 0.0f;
    ASSERT_EQ(zeq_get_volume(&device_, &v), 0);
    ASSERT_EQ(zeq_set_volume(&device_, -20.0f), 0);
    const bytes read = {0x01, 0x02};
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{read, read, read, read, {0x41, 0x02, 0xF0, 0x05}}));
}

// A device that stops answering without a word (hung, or a simulator
// paused) is a lost link after the chip's own read time-outs, as with the
// real chip, not after the patience kept for simulators that answer late on
// a loaded machine (ZEQ_SIM_PATIENCE_MS, 5 s, which the other tests ask for):
// the read gives up long before the device answers again.
TEST_F(LateReplyTest, AHungDeviceIsALostLinkAfterTheReadTimeOuts)
{
    unsetenv("ZEQ_SIM_PATIENCE_MS");
    open();
    setenv("ZEQ_SIM_PATIENCE_MS", "5000", 1);
    sim_.setHung(true);
    std::atomic<bool> answering {false};
    std::thread answerLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        answering = true;
        sim_.setHung(false);
    });
    float v = 0.0f;
    EXPECT_NE(zeq_get_volume(&device_, &v), 0);
    EXPECT_FALSE(answering.load()) << "the read waited for the device to answer again";
    answerLater.join();
}

// A simulator with a log limit keeps the newest entries of its logs and no
// more than twice the limit, so a fuzzing run that sends millions of
// messages does not grow without end.
TEST_F(SimTest, ALogLimitKeepsOnlyTheNewestEntries)
{
    ZeqSimConfig config;
    config.log_limit = 8;
    startSim(config);
    zeq_link link = {};
    ASSERT_EQ(zeq_link_init(&link), 0);
    ASSERT_EQ(zeq_link_open(&link, 115200), 0);
    uint8_t v[32];
    for (int i = 0; i < 50; ++i) {
        ASSERT_GT(zeq_link_read(&link, zeq_cmd(0, 6), v, sizeof v), 0);
        ASSERT_LT(sim_.requests().size(), 16u);
        ASSERT_LT(sim_.controls().size(), 16u);
    }
    zeq_link_read(&link, zeq_cmd(0, 0x3D), v, sizeof v); // a command it does not know, last
    const std::vector<ZeqSimRequest> requests = sim_.requests();
    ASSERT_GE(requests.size(), 8u);
    ASSERT_GE(requests.back().payload.size(), 2u);
    EXPECT_EQ(requests.back().payload[1], 0x3D);
    EXPECT_FALSE(requests.back().reply.empty());
    EXPECT_EQ(requests[requests.size() - 2].payload[1], 6);
    zeq_link_close(&link);
}
