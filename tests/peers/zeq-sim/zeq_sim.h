// Simulated ZEQ device for tests: serves the stand-in D2XX driver over a
// Unix-domain socket (the path the driver finds in ZEQ_SIM_SOCKET).
//
// It models what the host relies on: the CBUS pins (CBUS1 high holds the
// device in reset; released with CBUS2 high it starts its boot loader, else
// its application), the baud rate each side understands (62500 in the loader,
// the configured rate in the application; any other rate garbles the bytes),
// framing with escapes and checksum both ways (frames with a bad checksum are
// dropped), a command table per mode, injectable faults, and a log of the
// requests and control messages it received. Where it will not answer, it
// says so (a silence), so the driver's time-outs pass at once and exactly.
//
// Run it in a thread of the test (start/stop) or as the zeq-sim program.
// Commands: each set of commands lives in its own file and is added by
// ZeqSim's constructor (see zeq_sim_commands.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ftd2xx/zeq_ft_wire.h"
#include "zeq_sim_params.h"

namespace zeqtest {

// What the simulated device runs.
enum class ZeqSimRun { held, loader, application };

struct ZeqSimConfig {
    int fw_major = 10, fw_minor = 1, fw_patch = 0;
    int dsp_major = 3, dsp_minor = 7;
    int hdmi_hw = 0x38, hdmi_major = 1, hdmi_minor = 5;
    int version_length = 14;          // bytes of the version record, 7..32
    int app_baud = 115200;            // the rate the application talks at
    uint8_t loader_reply[2] = {0x21, 0x43}; // loader information reply bytes 2 and 3
    bool silent_application = false;  // the application never answers (its loader does)
    int power_on_polls = 0;           // power reads that still give 0 after power on
    bool ignore_power = false;        // power commands are acknowledged but change nothing
    // The loudspeaker setup it starts with: format 0..83 and its flags (bit 0
    // subwoofer); format 0 without flags is the factory's.
    int speaker_fmt = 0, speaker_flags = 0;
    // Entries kept of each log (requests, control messages): at least the
    // newest log_limit and never twice as many. 0 keeps all, as tests of a
    // whole exchange need; a long fuzzing run needs a bound.
    size_t log_limit = 0;

    // What the device reports after a complete upload (ZeqSimFlash): the
    // firmware after the microcontroller image, the DSP version after the
    // DSP image, the HDMI version after the HDMI microcontroller image. -1
    // keeps what it reported before. A complete microcontroller upload also
    // ends silent_application.
    int upload_fw_major = -1, upload_fw_minor = -1, upload_fw_patch = 0;
    int upload_dsp_major = -1, upload_dsp_minor = -1;
    int upload_hdmi_major = -1, upload_hdmi_minor = -1;
};

// The device's own state; command handlers read and change it.
struct ZeqSimDevice {
    ZeqSimConfig config;
    ZeqSimRun run = ZeqSimRun::application;
    int power = 2;              // 0 standby; 2 running (1 below firmware 8.07)
    int power_polls_left = 0;   // reads of 0 still due after power on
    int measurement_mode = 0;
    int measurement_on = 0;
    int stores = 0;             // store-settings commands received
    int resets = 0;             // reset commands received
    int boots = 0;              // starts of application or loader
    ZeqSimParams params;        // the settings written to it (zeq_sim_settings.h)

    int firmware() const { return config.fw_major * 100 + config.fw_minor; }
    int running_power() const { return firmware() >= 807 ? 2 : 1; }
    std::vector<uint8_t> version_record() const;
};

// Replies a handler builds: false = no reply at all.
using ZeqSimHandler = std::function<bool(ZeqSimDevice &device, const std::vector<uint8_t> &request,
                                         std::vector<uint8_t> &reply)>;

// Faults, each applied to one reply: first those injected, in order; when
// none is waiting, one drawn at random (randomFaults). The device answers in
// order, like a serial device: a reply it holds back (late_reply, the second
// half of split_reply, held_reply) holds back every reply after it.
//
// What a link can be expected to reject: every fault here but one. A frame
// of the same request that carries another value cannot be told from the
// answer by any link without request tags; foreign_frame_before with arg 2
// on a parameter without an index makes exactly that (byte 2 is its value),
// so it lies outside any "no silent corruption" claim.
enum class ZeqSimFault {
    drop_reply,           // no answer
    corrupt_checksum,     // answer with a wrong checksum
    noise_before,         // noise bytes ahead of the start bytes
    foreign_frame_before, // a valid frame of another request first (arg: byte changed, 1 id or 2 index)
    split_reply,          // the answer in two pieces, arg ms apart (default 10)
    late_reply,           // a time-out (silence) now, and the answer arg ms later (default 10)
    overlong_frame,       // a 70-byte frame with a good checksum instead of the answer
    duplicate_reply,      // the answer twice in one piece
    short_frame_before,   // a valid frame of the answer's first byte alone first
    held_reply            // a time-out (silence) now, and the answer once releaseHeld() is called:
                          // late by as long as the test wants, whatever the machine's load
};

// Told of every write the device accepted (not refused), with the device
// state after it and the request; runs under the simulator's lock, so it
// must not call back into the simulator.
using ZeqSimWriteObserver = std::function<void(const ZeqSimDevice &device, const std::vector<uint8_t> &request)>;

// A frame the device accepted, the answer it made (before any fault; empty
// when it made none) and the fault applied to that answer if any.
struct ZeqSimRequest {
    ZeqSimRun run;
    std::vector<uint8_t> payload;
    std::optional<ZeqSimFault> fault;
    std::vector<uint8_t> reply;
};

// A control message from the driver, in order of arrival.
struct ZeqSimControl {
    char type;                  // a zeq_wire_type letter
    std::vector<uint8_t> bytes;
};

class ZeqSim
{
public:
    explicit ZeqSim(const ZeqSimConfig &config = ZeqSimConfig());
    ~ZeqSim();
    ZeqSim(const ZeqSim &) = delete;
    ZeqSim &operator=(const ZeqSim &) = delete;

    // Listens on `socket_path` (replacing a stale socket file) and serves in
    // a thread of its own. False, with error() saying why, when it cannot.
    bool start(const std::string &socket_path);
    // Stops serving and removes the socket file.
    void stop();
    // Stops (unless stopped already), then starts again on the socket it last
    // served, as a device just switched
    // on with `config`: the settings written before are gone (factory values
    // and config's loudspeaker setup), and so are its counters and unsent
    // replies; handlers, faults waiting and the logs stay. False as start().
    bool restart(const ZeqSimConfig &config);
    const std::string &error() const { return error_; }

    // Command handlers by request bytes: application mode by group (the low
    // six bits of byte 0) and id (byte 1), for reads and writes alike (bit 6
    // of byte 0 tells which); loader mode by byte 0. A later call replaces.
    void onApplication(int group, int id, ZeqSimHandler handler);
    void onLoader(int command, ZeqSimHandler handler);

    void inject(ZeqSimFault fault, int times = 1, int arg = 0);
    // Sends the replies held by held_reply, and those behind them, in order:
    // now, or (after_requests > 0) when that many more requests have arrived,
    // ahead of the last one's answer.
    void releaseHeld(int after_requests = 0);
    // From now on, a reply with no injected fault waiting gets a fault with
    // probability `rate`, drawn evenly from `kinds` (fault, arg) by a
    // generator seeded with `seed`. A rate of 0 ends it.
    void randomFaults(double rate, const std::vector<std::pair<ZeqSimFault, int>> &kinds, uint32_t seed);

    // Sends raw bytes to the host as they are (no framing), for tests of
    // the host's frame parser, then `silences` silences: each lets one read
    // of the host time out.
    void sendRaw(const std::vector<uint8_t> &bytes, int silences = 1);

    // The device stops answering while staying connected, as a hung device
    // or a paused simulator does: what the host sends is dropped, and
    // nothing comes back, not even a silence, so each read of the host lasts
    // its time-out. False answers again from the next request on.
    void setHung(bool hung);

    // Installs the write observer (an empty one removes it).
    void setWriteObserver(ZeqSimWriteObserver observer);

    // Runs `change` on the device state under the simulator's lock.
    void withDevice(const std::function<void(ZeqSimDevice &)> &change);
    ZeqSimDevice device() const;

    std::vector<ZeqSimRequest> requests() const;
    std::vector<ZeqSimControl> controls() const;
    std::vector<uint8_t> pinBytes() const; // pin bytes of every FT_SetBitMode
    int droppedFrames() const;             // frames refused for their checksum
    int connections() const;               // clients accepted
    size_t pendingReplies() const;         // replies not sent yet, held back ones too
    void clearLog();

private:
    struct Outgoing {
        int64_t due_ms;
        int type; // data or silence
        std::vector<uint8_t> bytes;
    };

    // The device as `config` switches it on (under the lock, or unshared).
    void switchOn(const ZeqSimConfig &config);
    void serve();
    int64_t nextDueMs() const;
    void acceptHost(zeq_wire_reader *reader);
    void readHost(zeq_wire_reader *reader);
    void sendDue();
    void onMessage(int type, const uint8_t *payload, size_t length);
    void onByte(uint8_t b);
    void onFrame(const std::vector<uint8_t> &payload);
    void setPins(uint8_t pins);
    void reply(const std::vector<uint8_t> &payload);
    std::optional<std::pair<ZeqSimFault, int>> nextFault();
    void queue(std::vector<uint8_t> bytes, int64_t delay_ms, int type);
    void queueInOrder(std::vector<uint8_t> bytes, int64_t delay_ms);
    void flushAnswer();
    void releaseHeldLocked();
    void wake(char why);
    bool baudUnderstood() const;
    template <class Entry> void trimLog(std::vector<Entry> &log)
    {
        const size_t limit = device_.config.log_limit;
        if (limit != 0 && log.size() >= 2 * limit)
            log.erase(log.begin(), log.end() - (std::ptrdiff_t)limit);
    }

    mutable std::mutex mutex_;
    ZeqSimDevice device_;
    std::map<int, ZeqSimHandler> application_;
    std::map<int, ZeqSimHandler> loader_;
    ZeqSimWriteObserver write_observer_;
    std::deque<std::pair<ZeqSimFault, int>> faults_;
    double random_rate_ = 0.0;
    bool hung_ = false;
    std::vector<std::pair<ZeqSimFault, int>> random_kinds_;
    std::mt19937 random_;
    std::vector<ZeqSimRequest> requests_;
    std::vector<ZeqSimControl> controls_;
    int dropped_ = 0;
    int connections_ = 0;

    // Line state of the current client.
    uint32_t baud_ = 0;
    std::vector<uint8_t> frame_;
    bool in_frame_ = false, escaped_ = false, start_seen_ = false;
    std::vector<Outgoing> outgoing_;
    std::vector<uint8_t> answer_; // what goes back at once for the host's current message
    bool answered_ = false;       // the current message gets an answer in time (no silence)
    int64_t busy_until_ms_ = 0;   // due time of the last reply queued: later ones follow it
    int release_after_ = 0;       // requests until the held replies go (0: none waits)
    int client_ = -1;

    std::string path_;
    std::string last_path_; // the socket of the last start, kept by stop
    std::string error_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

// Encodes a frame as the device sends it; `corrupt` spoils the checksum.
std::vector<uint8_t> zeqSimFrame(const std::vector<uint8_t> &payload, bool corrupt = false);

} // namespace zeqtest
