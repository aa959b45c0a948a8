// A simulated serial IMU behind a pseudo-terminal. The tracker opens the
// terminal's device path (attach() points a COM port number at it); the IMU
// answers with 11-byte packets, checks the 5-byte commands it is sent and
// follows the output-rate command like the real unit.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SimulatedImu {
public:
    SimulatedImu();   // opens the pseudo-terminal and starts listening
    ~SimulatedImu();

    const std::string &path() const { return path_; }
    // Points COM port `port` at this IMU (environment variable ZEQ_COM<port>).
    void attach(int port) const;

    // A packet of `type` with data bytes `data`; a bad checksum when `corrupt`.
    static std::vector<uint8_t> packet(uint8_t type, const uint8_t data[8], bool corrupt = false);
    // A gyroscope packet (type 0x52) with raw rates x, y, z (2000 deg/s full scale).
    static std::vector<uint8_t> gyroPacket(int16_t x, int16_t y, int16_t z, bool corrupt = false);
    // Raw counts for a rate in deg/s, rounded.
    static int16_t countsForDegPerSec(double deg_per_sec);

    // Sends bytes now (whole packets, parts of them or junk).
    void send(const std::vector<uint8_t> &bytes);
    // Streams gyroscope packets with the given rates at the IMU's output rate
    // (10 Hz until a rate command arrives) on a thread of its own.
    void startStreaming(int16_t x, int16_t y, int16_t z);
    void stopStreaming();

    // Every byte received, and the commands made of them, five bytes each.
    std::vector<uint8_t> received() const;
    std::vector<std::vector<uint8_t>> commands() const;
    // Commands that were not the unlock or a known rate command.
    int badCommands() const;
    // The output rate the commands set, Hz (10 before any).
    int rateHz() const;
    // Waits (at most 10 s) until n commands came; false when they did not.
    bool waitForCommands(size_t n) const;

    static const std::vector<uint8_t> kUnlock;

private:
    void listen();
    void stream();
    void take(uint8_t byte);

    int master_ = -1;
    int slave_ = -1;   // kept open so the terminal never hangs up between users
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<int16_t> rates_[3];
    std::thread listener_;
    std::thread streamer_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<uint8_t> received_;
    std::vector<std::vector<uint8_t>> commands_;
    int bad_ = 0;
    int rate_hz_ = 10;
};
