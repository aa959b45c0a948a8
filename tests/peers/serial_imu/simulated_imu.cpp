/*
 * Stands in for a serial device on a pseudo-terminal. The constructor opens both ends and starts a
 * listener thread, which reads the master end and feeds each byte to take(); there the stream is
 * cut into five-byte commands and rate codes are applied. An optional second thread sends
 * gyroscope packets at the rate last set. One mutex guards the received bytes, the commands, the
 * bad count and the rate, and a condition variable wakes callers waiting for commands.
 */
#include "simulated_imu.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

const std::vector<uint8_t> SimulatedImu::kUnlock = {0xFF, 0xAA, 0x69, 0x88, 0xB5};

namespace {

// The IMU's rate codes, as its protocol lists them.
struct RateCode {
    uint8_t code;
    int hz;
};
const RateCode kRates[] = {{0x03, 1}, {0x04, 2}, {0x05, 5}, {0x06, 10},
                           {0x07, 20}, {0x08, 50}, {0x09, 100}, {0x0B, 200}};

}  // namespace

SimulatedImu::SimulatedImu()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave end cannot be opened until the master has been granted and unlocked.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0)
        throw std::runtime_error("pseudo-terminal slave will not open");
    // Raw from the start: no echo of packets back to us, no line buffering.
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    for (auto &r : rates_)
        r = 0;
    // Started last, once the terminal is raw, so the thread finds everything it uses in place.
    listener_ = std::thread(&SimulatedImu::listen, this);
}

SimulatedImu::~SimulatedImu()
{
    // Both threads are joined before the descriptors close, so neither touches a closed one. The
    // listener notices stop_ within its 20 ms poll timeout.
    stopStreaming();
    stop_ = true;
    listener_.join();
    close(slave_);
    close(master_);
}

void SimulatedImu::attach(int port) const
{
    setenv(("ZEQ_COM" + std::to_string(port)).c_str(), path_.c_str(), 1);
}

std::vector<uint8_t> SimulatedImu::packet(uint8_t type, const uint8_t data[8], bool corrupt)
{
    std::vector<uint8_t> p(10);
    p[0] = 0x55;
    p[1] = type;
    std::copy(data, data + 8, p.begin() + 2);
    // The checksum is the low byte of the sum of the first ten bytes. Type 0x52 with all-zero data
    // gives 0x55 + 0x52 = 0xA7; the corrupt form is 0xA7 ^ 0x5A = 0xFD, and XOR with a non-zero
    // value always changes the byte.
    uint8_t sum = 0;
    for (uint8_t b : p)
        sum = (uint8_t)(sum + b);
    p.push_back((uint8_t)(corrupt ? sum ^ 0x5A : sum));
    return p;
}

std::vector<uint8_t> SimulatedImu::gyroPacket(int16_t x, int16_t y, int16_t z, bool corrupt)
{
    // Each rate goes low byte first: -2 becomes 0xFE, 0xFF.
    const uint8_t data[8] = {(uint8_t)x, (uint8_t)((uint16_t)x >> 8), (uint8_t)y, (uint8_t)((uint16_t)y >> 8),
                             (uint8_t)z, (uint8_t)((uint16_t)z >> 8), 0x10, 0x09};  // then a temperature word
    return packet(0x52, data, corrupt);
}

int16_t SimulatedImu::countsForDegPerSec(double deg_per_sec)
{
    // 100 deg/s gives 1638.4, rounded to 1638. Callers must stay below 2000, which would give
    // 32768, one more than int16_t holds.
    return (int16_t)std::lround(deg_per_sec * 32768.0 / 2000.0);
}

void SimulatedImu::send(const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped and
        // retries when interrupted or when the terminal is full.
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += (size_t)n;
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            throw std::runtime_error("pseudo-terminal write failed");
    }
}

void SimulatedImu::startStreaming(int16_t x, int16_t y, int16_t z)
{
    stopStreaming();
    rates_[0] = x;
    rates_[1] = y;
    rates_[2] = z;
    streaming_ = true;
    streamer_ = std::thread(&SimulatedImu::stream, this);
}

void SimulatedImu::stopStreaming()
{
    streaming_ = false;
    if (streamer_.joinable())
        streamer_.join();
}

void SimulatedImu::stream()
{
    while (streaming_) {
        send(gyroPacket(rates_[0], rates_[1], rates_[2]));
        // The rate is read again for each packet, so a rate command takes effect from the next
        // pause: 100000 microseconds at 10 Hz, 5000 at 200 Hz.
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / rateHz()));
    }
}

void SimulatedImu::listen()
{
    while (!stop_) {
        pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        uint8_t bytes[256];
        const ssize_t n = read(master_, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; i++)
            take(bytes[i]);
    }
}

void SimulatedImu::take(uint8_t byte)
{
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(byte);
    // Framing rests on the total byte count alone, so a stray byte shifts the bounds of the
    // commands after it.
    if (received_.size() % 5 != 0)
        return;
    const std::vector<uint8_t> c(received_.end() - 5, received_.end());
    commands_.push_back(c);
    bool known = c == kUnlock;
    // FF AA 03 09 00 sets 100 Hz. A code absent from kRates leaves the rate alone and counts as
    // bad.
    if (c[0] == 0xFF && c[1] == 0xAA && c[2] == 0x03 && c[4] == 0x00) {
        for (const RateCode &r : kRates)
            if (r.code == c[3]) {
                rate_hz_ = r.hz;
                known = true;
            }
    }
    if (!known)
        bad_++;
    changed_.notify_all();
}

std::vector<uint8_t> SimulatedImu::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::vector<uint8_t>> SimulatedImu::commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

int SimulatedImu::badCommands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bad_;
}

int SimulatedImu::rateHz() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return rate_hz_;
}

bool SimulatedImu::waitForCommands(size_t n) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Bad commands count towards n too, as take() stores each group of five before judging it.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return commands_.size() >= n; });
}
