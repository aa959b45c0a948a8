#include "render/head_tracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <thread>

std::atomic<ImuTrackerState *> serialHeadTracker{nullptr};

namespace {

ImuTrackerState tracker;

const double PI = 3.14159265358979323846;
const double DEG = 57.295776;              // degrees per radian
const double GYRO_RAD = 0.0010652645;      // rad/s per count: 2000/32768 × π/180
const double RESCALED_RATE_DEG = 180.0;    // what a reading above max_rate counts as
const Quaternion IDENTITY = {1.0, 0.0f, 0.0f, 0.0f};

enum { READ_BUFFER = 2048, CONNECT_READS = 4 };

// The IMU's configuration-unlock command, as its own protocol defines it.
const uint8_t UNLOCK_COMMAND[COMPORT_COMMAND_SIZE] = {0xFF, 0xAA, 0x69, 0x88, 0xB5};

// Output rate command FF AA 03 <code> 00.
static const struct {
    int hz;
    uint8_t code;
} RATE_CODES[] = {
    //  Hz   code
    {    1,  0x03 },
    {    2,  0x04 },
    {    5,  0x05 },
    {   10,  0x06 },
    {   20,  0x07 },
    {   50,  0x08 },
    {  100,  0x09 },
    {  200,  0x0B },
};
const int FALLBACK_RATE_HZ = 10;

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int16_t le16(const uint8_t *p)
{
    return (int16_t)(uint16_t)(p[0] | (p[1] << 8));
}

// The gyroscope slot as a rate vector in rad/s, with the dead zone and the
// rate limit applied.
Vec3 gyro_rate(const ImuTrackerState *s)
{
    const uint8_t *g = s->slots[HT_PACKET_GYRO - HT_PACKET_FIRST_TYPE];
    const double k = s->gyro_scale * GYRO_RAD;
    Vec3 w = vec3_make((float)(le16(g) * k), (float)(le16(g + 2) * k), (float)(le16(g + 4) * k));
    const double m = std::sqrt((double)vec3_dot(w, w)) * DEG;
    if (m > s->max_rate)
        return vec3_scale(w, (float)(RESCALED_RATE_DEG / m));
    if (m < s->dead_zone)
        return vec3_make(0.0f, 0.0f, 0.0f);
    return w;
}

void integrate(ImuTrackerState *s, Vec3 w)
{
    const Quaternion dq = quat_scale(quat_multiply(s->orientation, Quaternion{0.0, w.x, w.y, w.z}), 0.5);
    s->orientation = quat_add(s->orientation, quat_scale(dq, s->block_time));
    quat_normalise(&s->orientation);
}

// Drags the reference along when the head turns past max_angle and moves it
// toward the head by centring_step while the offset lies in the window.
void recentre(ImuTrackerState *s)
{
    Quaternion d = quat_multiply(quat_inverse(s->orientation), s->reference);
    const double c = 1.0 - d.w * d.w;
    if (c <= 0.0001)
        return;
    double a = 2.0 * std::acos(d.w) * DEG;
    if (a > 180.0)
        a -= 360.0;
    double phi;
    if (a >= 0.0) {
        if (s->centring_low <= a && a <= s->centring_high)
            a -= s->centring_step;
        phi = std::max(0.0, std::min(a, (double)s->max_angle));
    } else {
        if (s->centring_low <= -a && -a <= s->centring_high)
            a += s->centring_step;
        phi = std::min(0.0, std::max(-(double)s->max_angle, a));
    }
    if (phi < 0.0)
        phi += 360.0;
    d.w = std::cos(phi / DEG / 2.0);
    const double f = std::sqrt((1.0 - d.w * d.w) / c);
    d.x = (float)(d.x * f);
    d.y = (float)(d.y * f);
    d.z = (float)(d.z * f);
    quat_normalise(&d);
    s->reference = quat_multiply(s->orientation, d);
}

// Only ht_update (and ht_connect before the state is published) writes here.
void publish_relative(ImuTrackerState *s)
{
    ht_box_publish(&s->relative_out, s->relative);
}

// Takes the settings last applied as the block's settings in force. When a
// write kept overlapping the read, the block keeps the previous ones.
void take_settings(ImuTrackerState *s)
{
    ImuTrackerSettings t;
    if (!ht_box_load(&s->settings_in, &t))
        return;
    s->enabled = t.enabled;
    s->invert = t.invert;
    s->rate = t.rate;
    s->gyro_scale = t.gyro_scale;
    s->max_rate = t.max_rate;
    s->dead_zone = t.dead_zone;
    s->max_angle = t.max_angle;
    s->centring_step = s->block_size * t.centring_speed / s->sample_rate;
    s->centring_low = t.centring_low;
    s->centring_high = t.centring_high;
    s->invert_yaw = t.invert_yaw;
    s->invert_pitch = t.invert_pitch;
}

void reset_counts(ImuTrackerState *s)
{
    s->update_count = 0;
    s->block_count = 0;
    s->gyro_packets = 0;
    s->since_packet = 1e9f;  // no packet yet: nothing to hold
}

// Waits for the IMU to send anything; true when it did. The caller has
// already given it a second, so only the retries wait.
bool imu_answers(int port)
{
    uint8_t bytes[READ_BUFFER];
    int n = 0;
    for (int i = 0; i < CONNECT_READS && n == 0; i++) {
        if (i > 0)
            sleep_ms(1000);
        n = ReadCOMDevice(port, bytes, sizeof bytes);
    }
    fprintf(stderr, "read %d bytes from device ...\n\n", n);
    return n > 0;
}

// The head orientation of yaw about z, then pitch about y, then roll about x (degrees).
Quaternion orientation_of(float yaw, float pitch, float roll)
{
    const double Y = -yaw / DEG / 2.0, P = -pitch / DEG / 2.0, R = roll / DEG / 2.0;
    const double cy = std::cos(Y), sy = std::sin(Y), cp = std::cos(P), sp = std::sin(P);
    const double cr = std::cos(R), sr = std::sin(R);
    return {cr * cp * cy + sr * sp * sy, (float)(sr * cp * cy - cr * sp * sy),
            (float)(cr * sp * cy + sr * cp * sy), (float)(cr * cp * sy - sr * sp * cy)};
}

// Turns directions (degrees) by the rotation r; sy, sp = -1 mirror azimuths
// or elevations around it.
void rotate_directions(Quaternion r, int sy, int sp, const float *azimuth, const float *elevation, int count,
                       float *out_azimuth, float *out_elevation)
{
    quat_normalise(&r);
    for (int i = 0; i < count; i++) {
        const double a = sy * azimuth[i] / DEG, e = sp * elevation[i] / DEG;
        const Vec3 v = vec3_make((float)(std::cos(a) * std::cos(e)), (float)(std::sin(a) * std::cos(e)),
                                 (float)std::sin(e));
        const Vec3 t = quat_rotate_point(r, v);
        out_azimuth[i] = (float)(sy * std::atan2(t.y, t.x) * DEG);
        out_elevation[i] = (float)(sp * std::asin(std::max(-1.0f, std::min(1.0f, t.z))) * DEG);
    }
}

}  // namespace

int ht_default_settings(ImuConnectParams *params, ImuTrackerSettings *settings)
{
    if (params != nullptr)
        *params = ImuConnectParams{48000.0f, 480, 0, 10, 6};
    if (settings != nullptr)
        *settings = ImuTrackerSettings{1, 1, 50, 1.0f, 1000.0f, 1.5f, 180.0f, 0.0f, 10.0f, 50.0f, 0, 0};
    return 0;
}

int ht_connect(const ImuConnectParams *params, const ImuTrackerSettings *settings)
{
    serialHeadTracker.store(nullptr, std::memory_order_release);
    if (params == nullptr || settings == nullptr || !(params->sample_rate > 0.0f) || params->block_size <= 0)
        return -1;
    ImuTrackerState *s = &tracker;
    s->~ImuTrackerState();
    new (s) ImuTrackerState{};
    ht_parse_packets_clear();
    if (!params->external) {
        s->port = params->port;
        fprintf(stderr, "\nconnecting to device on port %d ...\n\n", s->port);
        if (OpenCOMDevice(s->port) != 0) {
            fprintf(stderr, "\nOpenCOMDevice returned error, unable to connect to device on port %d ...\n\n",
                    s->port);
            return -1;
        }
        fprintf(stderr, "\nsuccessfully connected to bluetooth device on port %d ...\n\n", s->port);
        sleep_ms(1000);
        fprintf(stderr, "\ntesting connection for device on port %d ...\n\n", s->port);
        if (!imu_answers(s->port)) {
            CloseCOMDevices();
            sleep_ms(100);
            fprintf(stderr, "\nunable to connect to device on port %d ...\n\n", s->port);
            return -1;
        }
    }
    s->external = params->external;
    s->sample_rate = params->sample_rate;
    s->block_size = params->block_size;
    s->blocks_per_second = (int)std::lround(params->sample_rate / params->block_size);
    s->block_time = (float)params->block_size / params->sample_rate;
    s->orientation = s->relative = s->reference = IDENTITY;
    ht_box_store(&s->external_in, IDENTITY);
    publish_relative(s);
    ht_apply_settings(s, settings);
    take_settings(s);
    serialHeadTracker.store(s, std::memory_order_release);
    return 0;
}

void ht_apply_settings(ImuTrackerState *state, const ImuTrackerSettings *settings)
{
    if (state == nullptr || settings == nullptr)
        return;
    // The box holds the rate last sent (0 after connect); only this writer
    // reads it back, so the audio thread's copy is never touched here.
    ImuTrackerSettings last{};
    ht_box_load(&state->settings_in, &last);
    ImuTrackerSettings next = *settings;
    next.rate = last.rate;
    if (!state->external && settings->rate != last.rate) {
        int rate = settings->rate;
        ht_set_rate(state, &rate);
        next.rate = rate;
    }
    ht_box_store(&state->settings_in, next);
}

int ht_set_rate(ImuTrackerState *state, int *rate)
{
    if (state == nullptr || rate == nullptr)
        return 255;
    uint8_t code = 0;
    for (const auto &row : RATE_CODES)
        if (row.hz == *rate)
            code = row.code;
    if (code == 0) {
        *rate = FALLBACK_RATE_HZ;
        return ht_set_rate(state, rate);
    }
    const uint8_t command[COMPORT_COMMAND_SIZE] = {0xFF, 0xAA, 0x03, code, 0x00};
    WriteCOMDevice(state->port, UNLOCK_COMMAND);
    sleep_ms(10);
    const int status = WriteCOMDevice(state->port, command);
    sleep_ms(10);
    return status;
}

void ht_update(void)
{
    ImuTrackerState *s = serialHeadTracker.load(std::memory_order_acquire);
    if (s == nullptr)
        return;
    take_settings(s);
    if (s->reset_request.exchange(0, std::memory_order_acquire) != 0) {
        s->reference = s->relative = s->orientation;
        s->update_count = 0;
        s->gyro_packets = 0;
    }
    if (!s->enabled) {
        s->reference = s->relative = s->orientation;
        reset_counts(s);
        publish_relative(s);
        return;
    }
    if (!s->external) {
        uint8_t bytes[READ_BUFFER];
        const int n = ReadCOMDevice(s->port, bytes, sizeof bytes);
        const int fresh = n > 0 ? ht_parse_packets(s->slots, bytes, n) : 0;
        s->gyro_packets += fresh;
        if (++s->block_count >= s->blocks_per_second) {
            s->packet_rate.store(s->gyro_packets, std::memory_order_relaxed);
            s->block_count = 0;
            s->gyro_packets = 0;
        }
        // Blocks may come faster than packets, so the last rate holds between
        // packets; past two packet periods without one the head is taken to
        // be still, so a dropped link does not leave the scene turning.
        s->since_packet = fresh > 0 ? 0.0f : s->since_packet + s->block_time;
        const float hold = s->rate > 0 ? 2.0f / (float)s->rate : 0.0f;
        const bool live = fresh > 0 || s->since_packet < hold;
        integrate(s, live ? gyro_rate(s) : vec3_make(0.0f, 0.0f, 0.0f));
    } else {
        ht_box_load(&s->external_in, &s->orientation);
    }
    if (s->centring_step > 0.1f || s->max_angle < 180.0f)
        recentre(s);
    s->relative = quat_multiply(quat_inverse(s->reference), s->orientation);
    s->update_count++;
    publish_relative(s);
}

void ht_reset(ImuTrackerState *state)
{
    if (state == nullptr)
        return;
    state->reset_request.store(1, std::memory_order_release);
}

void ht_set_orientation(float yaw, float pitch, float roll)
{
    ImuTrackerState *s = serialHeadTracker.load(std::memory_order_acquire);
    if (s == nullptr || !s->external)
        return;
    // Tracking on or off as last applied (the audio thread's copy is its own).
    ImuTrackerSettings now;
    if (!ht_box_load(&s->settings_in, &now) || !now.enabled)
        return;
    ht_box_store(&s->external_in, orientation_of(yaw, pitch, roll));
}

void ht_get_euler(const ImuTrackerState *state, float out[3])
{
    if (state == nullptr || out == nullptr)
        return;
    Quaternion q = IDENTITY;
    ht_box_load(&state->relative_out, &q);
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    // Rounding can push e past ±0.5, where the square roots below fail.
    const double e = std::max(-0.5, std::min(0.5, w * y - x * z));
    out[0] = (float)(std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z)) * DEG);
    out[1] = (float)(-(2.0 * std::atan2(std::sqrt(1.0 + 2.0 * e), std::sqrt(1.0 - 2.0 * e)) - PI / 2.0) * DEG);
    out[2] = (float)(std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y)) * DEG);
}

void ht_get_orientation(float out[4])
{
    const ImuTrackerState *s = serialHeadTracker.load(std::memory_order_acquire);
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (s == nullptr)
        return;
    ht_get_euler(s, out);
    out[3] = (float)s->packet_rate.load(std::memory_order_relaxed);
}

void ht_rotate_directions(const float *azimuth, const float *elevation, int count,
                          float *out_azimuth, float *out_elevation)
{
    const ImuTrackerState *s = serialHeadTracker.load(std::memory_order_acquire);
    Quaternion r = IDENTITY;
    int sy = 1, sp = 1;
    if (s != nullptr) {
        r = s->invert ? quat_inverse(s->relative) : s->relative;
        sy = s->invert_yaw ? -1 : 1;
        sp = s->invert_pitch ? -1 : 1;
    }
    rotate_directions(r, sy, sp, azimuth, elevation, count, out_azimuth, out_elevation);
}

void ht_turn_directions(float yaw, float pitch, float roll, const float *azimuth, const float *elevation,
                        int count, float *out_azimuth, float *out_elevation)
{
    rotate_directions(quat_inverse(orientation_of(yaw, pitch, roll)), 1, 1, azimuth, elevation, count,
                      out_azimuth, out_elevation);
}

void ht_close(void)
{
    const ImuTrackerState *s = serialHeadTracker.load(std::memory_order_acquire);
    if (s == nullptr)
        return;
    if (!s->external)
        fprintf(stderr, "\nclose serial connection ...\n\n");
    CloseCOMDevices();
}
