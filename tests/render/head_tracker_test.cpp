#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "render/head_tracker.h"
#include "simulated_imu.h"

namespace {

using Bytes = std::vector<uint8_t>;

const int kPort = 7;
const float kRate = 48000.0f;
const int kBlock = 480;  // 100 blocks a second

ImuConnectParams params(int external)
{
    ImuConnectParams p;
    ht_default_settings(&p, nullptr);
    p.sample_rate = kRate;
    p.block_size = kBlock;
    p.external = external;
    p.port = kPort;
    return p;
}

ImuTrackerSettings defaults()
{
    ImuTrackerSettings s;
    ht_default_settings(nullptr, &s);
    return s;
}

float yaw()
{
    float e[4];
    ht_get_orientation(e);
    return e[0];
}

// One tracker connected to a simulated IMU for the whole suite: connecting
// takes over a second, as the real IMU needs.
class SerialTracker : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        imu = new SimulatedImu;
        imu->attach(kPort);
        imu->startStreaming(0, 0, 0);
        const ImuConnectParams p = params(0);
        const ImuTrackerSettings s = defaults();
        connected = ht_connect(&p, &s);
        imu->stopStreaming();
        // The IMU reads what was written on its own thread: wait for the
        // unlock and rate commands, however loaded the machine.
        imu->waitForCommands(2);
        commands_after_connect = imu->commands();
    }
    static void TearDownTestSuite()
    {
        ht_close();
        serialHeadTracker = nullptr;
        delete imu;
    }
    void SetUp() override
    {
        ASSERT_EQ(connected, 0);
        uint8_t drain[2048];
        while (ReadCOMDevice(kPort, drain, sizeof drain) > 0) {
        }
        ht_parse_packets_clear();
        ImuTrackerState *s = serialHeadTracker;
        s->orientation = {1.0, 0.0f, 0.0f, 0.0f};
        memset(s->slots, 0, sizeof s->slots);
        settings = defaults();
        ht_apply_settings(s, &settings);
        ht_reset(s);
    }
    void apply() { ht_apply_settings(serialHeadTracker, &settings); }

    // One audio block in which the IMU sent `bytes`.
    static void block(const Bytes &bytes = {})
    {
        if (!bytes.empty()) {
            imu->send(bytes);
            size_t unread = 0;
            for (int i = 0; i < 2000 && unread < bytes.size(); i++) {
                comport_stats(kPort, &unread, nullptr);
                if (unread < bytes.size())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_GE(unread, bytes.size()) << "the bytes never reached the ring";
        }
        ht_update();
    }
    static void turn(double deg_per_sec, int blocks)
    {
        for (int i = 0; i < blocks; i++)
            block(SimulatedImu::gyroPacket(0, 0, SimulatedImu::countsForDegPerSec(deg_per_sec)));
    }

    static SimulatedImu *imu;
    static int connected;
    static std::vector<Bytes> commands_after_connect;
    ImuTrackerSettings settings;
};

SimulatedImu *SerialTracker::imu;
int SerialTracker::connected = -1;
std::vector<Bytes> SerialTracker::commands_after_connect;

}  // namespace

TEST_F(SerialTracker, ConnectUnlocksTheImuThenSetsItsRate)
{
    const std::vector<Bytes> expected = {SimulatedImu::kUnlock, {0xFF, 0xAA, 0x03, 0x08, 0x00}};
    EXPECT_EQ(commands_after_connect, expected);
    EXPECT_EQ(imu->badCommands(), 0);
    EXPECT_EQ(serialHeadTracker.load()->rate, 50);
}

TEST_F(SerialTracker, UnsupportedRateFallsBackToTenHertz)
{
    const size_t before = imu->commands().size();
    int rate = 30;
    EXPECT_EQ(ht_set_rate(serialHeadTracker, &rate), 0);
    EXPECT_EQ(rate, 10);
    ASSERT_TRUE(imu->waitForCommands(before + 2));
    const auto c = imu->commands();
    EXPECT_EQ(c[before], SimulatedImu::kUnlock);
    EXPECT_EQ(c[before + 1], (Bytes{0xFF, 0xAA, 0x03, 0x06, 0x00}));
    EXPECT_EQ(imu->rateHz(), 10);
    EXPECT_EQ(imu->badCommands(), 0);
}

TEST_F(SerialTracker, SteadyYawIntegratesOverOneSecond)
{
    turn(90.0, 100);
    EXPECT_NEAR(yaw(), 90.0f, 0.5f);
}

TEST_F(SerialTracker, RateLimitsAndDeadZone)
{
    // Readings below the dead zone count as still; above the maximum as 180 deg/s.
    const struct {
        double deg_per_sec;
        int blocks;
        float expected_yaw;
    } cases[] = {
        {1.4, 100, 0.0f},
        {-1.4, 100, 0.0f},
        {1500.0, 50, 90.0f},
        {-1500.0, 50, -90.0f},
        {10.0, 100, 10.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deg_per_sec);
        SetUp();
        turn(c.deg_per_sec, c.blocks);
        EXPECT_NEAR(yaw(), c.expected_yaw, 0.5f);
    }
}

TEST_F(SerialTracker, SilentLinkStopsTheTurn)
{
    // At 50 packets a second the last rate holds for at most 40 ms (4 blocks).
    turn(90.0, 1);
    EXPECT_NEAR(yaw(), 0.9f, 0.01f);
    for (int i = 0; i < 50; i++)
        block();
    EXPECT_NEAR(yaw(), 0.9f * 4, 0.01f);
    for (int i = 0; i < 50; i++)
        block();
    EXPECT_NEAR(yaw(), 0.9f * 4, 0.01f);
}

TEST_F(SerialTracker, PacketsSlowerThanBlocksIntegrateTheWholeTurn)
{
    // 50 packets a second against 100 blocks a second: every other block has none.
    const Bytes g = SimulatedImu::gyroPacket(0, 0, SimulatedImu::countsForDegPerSec(90.0));
    for (int i = 0; i < 50; i++) {
        block(g);
        block();
    }
    EXPECT_NEAR(yaw(), 90.0f, 0.5f);
}

TEST_F(SerialTracker, MaximumAngleDragsTheReference)
{
    settings.max_angle = 60.0f;
    apply();
    turn(90.0, 100);
    EXPECT_NEAR(yaw(), 60.0f, 0.5f);
    turn(-90.0, 30);  // turning back moves away from the limit at once
    EXPECT_NEAR(yaw(), 33.0f, 0.5f);
}

TEST_F(SerialTracker, CentringPullsTheReferenceTowardTheHead)
{
    turn(90.0, 30);  // 27 degrees, inside the window
    settings.centring_speed = 20.0f;  // 0.2 degree per block
    apply();
    turn(0.0, 10);  // the head holds still
    EXPECT_NEAR(yaw(), 27.0f - 10 * 0.2f, 0.1f);
}

TEST_F(SerialTracker, GarbledStreamStillTracks)
{
    const Bytes g = SimulatedImu::gyroPacket(0, 0, SimulatedImu::countsForDegPerSec(90.0));
    const Bytes bad = SimulatedImu::gyroPacket(0, 0, SimulatedImu::countsForDegPerSec(-900.0), true);
    block(Bytes{0x01, 0x02, 0x03});                  // junk: skipped
    block(bad);                                      // dropped: no rate packet, no turn
    block(Bytes(g.begin(), g.begin() + 6));           // half a packet: no turn yet
    block(Bytes(g.begin() + 6, g.end()));            // completed: one block at 90 deg/s
    EXPECT_NEAR(yaw(), 0.9f, 0.01f);
}

TEST_F(SerialTracker, TrackingOffFollowsTheOrientation)
{
    turn(90.0, 20);
    settings.enabled = 0;
    apply();
    block();
    // Relative is the integrated orientation itself then, not the identity.
    EXPECT_NEAR(yaw(), 18.0f, 0.1f);
    ImuTrackerState *s = serialHeadTracker;
    EXPECT_NEAR(s->reference.z, s->orientation.z, 1e-6f);
}

TEST_F(SerialTracker, PacketRateIsCountedOverOneSecond)
{
    turn(0.0, 100);
    float o[4];
    ht_get_orientation(o);
    EXPECT_EQ(o[3], 100.0f);
}

namespace {

// The settings a block ran with: the state's copy in force after ht_update.
bool inForce(const ImuTrackerState *s, const ImuTrackerSettings &t)
{
    return s->enabled == t.enabled && s->invert == t.invert && s->rate == t.rate && s->gyro_scale == t.gyro_scale &&
           s->max_rate == t.max_rate && s->dead_zone == t.dead_zone && s->max_angle == t.max_angle &&
           s->centring_step == kBlock * t.centring_speed / kRate && s->centring_low == t.centring_low &&
           s->centring_high == t.centring_high && s->invert_yaw == t.invert_yaw &&
           s->invert_pitch == t.invert_pitch;
}

// One direction turned by a relative orientation with a settings record's
// inversions, by the quaternion maths on its own.
void turned(Quaternion relative, const ImuTrackerSettings &t, float az, float el, float *out_az, float *out_el)
{
    const double deg = 180.0 / 3.14159265358979323846;
    Quaternion r = t.invert ? quat_inverse(relative) : relative;
    quat_normalise(&r);
    const double sy = t.invert_yaw ? -1 : 1, sp = t.invert_pitch ? -1 : 1;
    const double a = sy * az / deg, e = sp * el / deg;
    const Vec3 v = quat_rotate_point(r, vec3_make((float)(std::cos(a) * std::cos(e)),
                                                  (float)(std::sin(a) * std::cos(e)), (float)std::sin(e)));
    *out_az = (float)(sy * std::atan2(v.y, v.x) * deg);
    *out_el = (float)(sp * std::asin(std::max(-1.0f, std::min(1.0f, v.z))) * deg);
}

}  // namespace

TEST_F(SerialTracker, SettingsFromAnotherThreadReachEveryBlockWhole)
{
    // The message thread flips between two settings that differ in every
    // field a block reads; each block, and the directions it turns, must run
    // with one of them whole.
    ImuTrackerSettings a = defaults(), b = defaults();
    b.invert = 0;
    b.gyro_scale = 1.5f;
    b.max_rate = 500.0f;
    b.dead_zone = 0.5f;
    b.max_angle = 60.0f;
    b.centring_speed = 20.0f;
    b.centring_low = 5.0f;
    b.centring_high = 40.0f;
    b.invert_yaw = 1;
    b.invert_pitch = 1;
    std::atomic<bool> stop{false};
    std::thread message([&] {
        for (int i = 0; !stop; i++)
            ht_apply_settings(serialHeadTracker, i % 2 ? &b : &a);
    });
    const Bytes g = SimulatedImu::gyroPacket(SimulatedImu::countsForDegPerSec(20.0), SimulatedImu::countsForDegPerSec(-30.0),
                                             SimulatedImu::countsForDegPerSec(90.0));
    int seen_a = 0, seen_b = 0, mixed = 0, misturned = 0;
    // At least 300 blocks, and on until each set has been seen in force: a
    // busy machine may leave the other thread unscheduled for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 300 || ((seen_a == 0 || seen_b == 0) && std::chrono::steady_clock::now() < deadline); i++) {
        if (i >= 300)
            std::this_thread::yield();
        block(g);
        const ImuTrackerState *s = serialHeadTracker;
        const bool is_a = inForce(s, a), is_b = inForce(s, b);
        seen_a += is_a;
        seen_b += is_b;
        mixed += !(is_a || is_b);
        const float az[] = {30.0f}, el[] = {20.0f};
        float oaz[1], oel[1], want_az = 0, want_el = 0;
        ht_rotate_directions(az, el, 1, oaz, oel);
        turned(s->relative, is_b ? b : a, az[0], el[0], &want_az, &want_el);
        misturned += std::fabs(oaz[0] - want_az) > 1e-3f || std::fabs(oel[0] - want_el) > 1e-3f;
    }
    stop = true;
    message.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(misturned, 0);
    EXPECT_GT(seen_a, 0);
    EXPECT_GT(seen_b, 0);
}

TEST_F(SerialTracker, ResetIsTakenByTheNextBlock)
{
    turn(90.0, 20);
    ht_reset(serialHeadTracker);
    EXPECT_NEAR(yaw(), 18.0f, 0.1f) << "a reset waits for the audio thread";
    turn(90.0, 1);
    EXPECT_NEAR(yaw(), 0.9f, 0.01f);
    EXPECT_EQ(serialHeadTracker.load()->update_count, 1);
}

TEST_F(SerialTracker, ResetFromAnotherThreadWhileBlocksRun)
{
    std::atomic<bool> stop{false};
    std::atomic<int> resets{0};
    std::thread message([&] {
        while (!stop) {
            ht_reset(serialHeadTracker);
            resets++;
            std::this_thread::yield();
        }
    });
    // On a loaded machine the blocks could all run before the other thread starts.
    while (resets.load() == 0)
        std::this_thread::yield();
    turn(90.0, 100);
    stop = true;
    message.join();
    EXPECT_GT(resets.load(), 0);
    // The last request still reaches the next block: only that block's turn is left.
    ht_reset(serialHeadTracker);
    turn(90.0, 1);
    EXPECT_NEAR(yaw(), 0.9f, 0.01f);
}

namespace {

// A tracker driven from outside (no port), as the MIDI tracker drives it.
class ExternalTracker : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ImuConnectParams p = params(1);
        settings = defaults();
        ASSERT_EQ(ht_connect(&p, &settings), 0);
    }
    void TearDown() override
    {
        ht_close();
        serialHeadTracker = nullptr;
    }
    ImuTrackerSettings settings;
};

}  // namespace

TEST_F(ExternalTracker, SetOrientationReachesTheEulerAngles)
{
    // Yaw comes back mirrored (the caller passes it negated), pitch and roll as given.
    const struct {
        float yaw, pitch, roll;
        float e_yaw, e_pitch, e_roll;
    } cases[] = {
        {30, 0, 0, -30, 0, 0},
        {0, 20, 0, 0, 20, 0},
        {0, 0, -40, 0, 0, -40},
        {-100, 15, 25, 100, 15, 25},
    };
    for (const auto &c : cases) {
        ht_set_orientation(c.yaw, c.pitch, c.roll);
        ht_update();
        float e[3];
        ht_get_euler(serialHeadTracker, e);
        EXPECT_NEAR(e[0], c.e_yaw, 1e-3f);
        EXPECT_NEAR(e[1], c.e_pitch, 1e-3f);
        EXPECT_NEAR(e[2], c.e_roll, 1e-3f);
    }
}

TEST_F(ExternalTracker, RotatesSourceDirectionsAgainstTheHead)
{
    ht_set_orientation(-30, 0, 0);  // relative yaw +30
    ht_update();
    const float az[] = {0, 90, -45}, el[] = {0, 0, 30};
    const struct {
        int invert, invert_yaw;
        float shift;  // expected azimuth change
    } cases[] = {{1, 0, -30}, {0, 0, 30}, {1, 1, 30}};
    for (const auto &c : cases) {
        settings.invert = c.invert;
        settings.invert_yaw = c.invert_yaw;
        ht_apply_settings(serialHeadTracker, &settings);
        ht_update();  // the next block takes them
        float oaz[3], oel[3];
        ht_rotate_directions(az, el, 3, oaz, oel);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(oaz[i], az[i] + c.shift, 1e-3f);
            EXPECT_NEAR(oel[i], el[i], 1e-3f);
        }
    }
}

TEST_F(ExternalTracker, OrientationFromAnotherThreadNeverTears)
{
    // A writer flips between two orientations; every block must see one of them whole.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; i++)
            ht_set_orientation(i % 2 ? 170.0f : -20.0f, i % 2 ? -60.0f : 45.0f, i % 2 ? 80.0f : -10.0f);
    });
    int bad = 0;
    for (int i = 0; i < 20000; i++) {
        ht_update();
        float e[3];
        ht_get_euler(serialHeadTracker, e);
        const bool first = std::fabs(e[0] + 170.0f) < 0.01f && std::fabs(e[1] + 60.0f) < 0.01f;
        const bool second = std::fabs(e[0] - 20.0f) < 0.01f && std::fabs(e[1] - 45.0f) < 0.01f;
        const bool start = std::fabs(e[0]) < 0.01f && std::fabs(e[1]) < 0.01f;
        bad += !(first || second || start);
    }
    stop = true;
    writer.join();
    EXPECT_EQ(bad, 0);
}

TEST_F(ExternalTracker, TrackingOffIgnoresOutsideOrientation)
{
    settings.enabled = 0;
    ht_apply_settings(serialHeadTracker, &settings);
    ht_set_orientation(50, 0, 0);
    ht_update();
    float e[3];
    ht_get_euler(serialHeadTracker, e);
    EXPECT_EQ(e[0], 0.0f);
}

TEST(HeadTrackerWithout, NothingConnectedYieldsZerosAndIdentity)
{
    serialHeadTracker = nullptr;
    float o[4] = {1, 2, 3, 4};
    ht_get_orientation(o);
    EXPECT_EQ(std::vector<float>(o, o + 4), std::vector<float>(4, 0.0f));
    ht_update();
    ht_close();
    ht_set_orientation(10, 10, 10);
    const float az[] = {33}, el[] = {-12};
    float oaz[1], oel[1];
    ht_rotate_directions(az, el, 1, oaz, oel);
    EXPECT_NEAR(oaz[0], 33.0f, 1e-4f);
    EXPECT_NEAR(oel[0], -12.0f, 1e-4f);
}

TEST(HeadTrackerConnect, RefusesBadArgumentsPortsAndSilentImus)
{
    ImuConnectParams p = params(0);
    const ImuTrackerSettings s = defaults();
    p.block_size = 0;
    EXPECT_EQ(ht_connect(&p, &s), -1);
    p = params(0);
    p.port = 65;
    EXPECT_EQ(ht_connect(&p, &s), -1);
    EXPECT_EQ(serialHeadTracker.load(), nullptr);

    SimulatedImu silent;  // never sends a byte
    silent.attach(kPort);
    p = params(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ht_connect(&p, &s), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unable to connect to device on port 7"), std::string::npos);
    EXPECT_EQ(serialHeadTracker.load(), nullptr);
    EXPECT_EQ(OpenCOMDevice(kPort), 0) << "the failed connect closed the port";
    CloseCOMDevices();
}
