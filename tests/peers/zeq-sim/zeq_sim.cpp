// Simulated ZEQ device: socket server, pins and baud rates, framing, faults.
#include "zeq_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "platform/ftd2xx/zeq_ft_wire.h"
#include "zeq_sim_commands.h"
#include "zeq_sim_settings.h"

namespace zeqtest {

namespace {

const uint8_t start_byte = 0x0F, end_byte = 0x04, escape_byte = 0x05;
const uint32_t loader_baud = 62500;
const uint8_t cbus_mode = 0x20;
const uint8_t reset_level = 0x02, reset_output = 0x20;
const uint8_t loader_level = 0x04, loader_output = 0x40;
const int overlong_length = 70;
const int default_split_ms = 10, default_late_ms = 10;
const char stop_signal = 's', send_signal = 'w';
// A held reply is due at or after this: never, until released.
const int64_t held_due_ms = std::numeric_limits<int64_t>::max() / 4;

// Uses the steady clock, so a change of the wall clock cannot move due times.
int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Unique only while b fits in 8 bits, which callers ensure by masking: key(4, 1) is 1025.
int key(int a, int b) { return (a << 8) | b; }

} // namespace

std::vector<uint8_t> ZeqSimDevice::version_record() const
{
    std::vector<uint8_t> v = {(uint8_t)config.fw_major, (uint8_t)config.fw_minor, (uint8_t)config.dsp_major,
                              (uint8_t)config.dsp_minor, (uint8_t)config.hdmi_hw,  (uint8_t)config.hdmi_major,
                              (uint8_t)config.hdmi_minor};
    // Bytes past the seven known ones are filler that shows its own position (byte 8 is 0xE8),
    // except byte 13. The resize below then cuts the record when version_length is under 7; a
    // negative length gives an empty record.
    for (int i = 7; i < config.version_length; i++)
        v.push_back(i == 13 ? (uint8_t)config.fw_patch : (uint8_t)(0xE0 + i));
    v.resize((size_t)std::max(0, config.version_length));
    return v;
}

// Builds two start bytes, the escaped payload, an escaped checksum that brings the byte sum to 0
// modulo 256, and an end byte. Payload 04 01 sums to 05, so the check is FB and the frame is 0F 0F
// 05 04 01 FB 04.
std::vector<uint8_t> zeqSimFrame(const std::vector<uint8_t> &payload, bool corrupt)
{
    std::vector<uint8_t> out = {start_byte, start_byte};
    unsigned sum = 0;
    auto add = [&](uint8_t b) {
        if (b == start_byte || b == end_byte || b == escape_byte)
            out.push_back(escape_byte);
        out.push_back(b);
    };
    for (uint8_t b : payload) {
        sum += b;
        add(b);
    }
    uint8_t check = (uint8_t)(256 - (sum & 0xFF));
    // The wrong checksum is still escaped where needed, so the framing stays valid and only the
    // sum fails.
    add(corrupt ? (uint8_t)(check + 1) : check);
    out.push_back(end_byte);
    return out;
}

// Replaces the whole device state, while handlers, logs and injected faults live outside device_
// and survive. Once the server may be in use, the caller must hold mutex_.
void ZeqSim::switchOn(const ZeqSimConfig &config)
{
    device_ = ZeqSimDevice();
    device_.config = config;
    device_.power = device_.running_power();
    if (config.speaker_fmt != 0 || config.speaker_flags != 0)
        device_.params.set(7, 0, {}, {(uint8_t)config.speaker_fmt, (uint8_t)config.speaker_flags});
}

ZeqSim::ZeqSim(const ZeqSimConfig &config)
{
    switchOn(config);
    // Every command set of the device; a new set adds its call here.
    zeqSimAddConnectionCommands(*this);
    zeqSimAddSettingsCommands(*this);
}

ZeqSim::~ZeqSim()
{
    stop();
}

bool ZeqSim::start(const std::string &socket_path)
{
    stop();
    sockaddr_un addr;
    // The path needs room for its terminating zero, so a length equal to the array size is refused
    // as well.
    if (socket_path.size() >= sizeof addr.sun_path) {
        error_ = "socket path too long: " + socket_path;
        return false;
    }
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket_path.c_str());
    // A socket file left over from an earlier run would make bind fail.
    unlink(socket_path.c_str());
    listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || bind(listen_, (const sockaddr *)&addr, sizeof addr) != 0 || listen(listen_, 4) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        // The message is built before stop(), whose own system calls could overwrite errno.
        error_ = "cannot listen on " + socket_path + ": " + std::strerror(errno);
        stop();
        return false;
    }
    // Set only on success, so stop() after a failed start has no path to remove. last_path_
    // outlives stop() and tells restart() where to listen.
    path_ = socket_path;
    last_path_ = socket_path;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void ZeqSim::stop()
{
    // The server thread uses the descriptors below, so it has to be joined before they are closed.
    // Setting them to -1 makes a second stop() harmless.
    if (thread_.joinable()) {
        wake(stop_signal);
        thread_.join();
    }
    for (int *fd : {&listen_, &client_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (!path_.empty())
        unlink(path_.c_str());
    path_.clear();
}

bool ZeqSim::restart(const ZeqSimConfig &config)
{
    const std::string path = last_path_;
    stop();
    {
        // Besides the device, the reply schedule is cleared: a held reply left in busy_until_ms_
        // would delay every answer after the restart.
        std::lock_guard<std::mutex> lock(mutex_);
        switchOn(config);
        outgoing_.clear();
        busy_until_ms_ = 0;
        release_after_ = 0;
    }
    return start(path);
}

void ZeqSim::onApplication(int group, int id, ZeqSimHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    application_[key(group & 0x3F, id & 0xFF)] = std::move(handler);
}

void ZeqSim::onLoader(int command, ZeqSimHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loader_[command & 0xFF] = std::move(handler);
}

// Queues the fault once per affected reply, so times = 3 spoils the next three replies after any
// faults already queued. nextFault() uses this list up before it draws random faults.
void ZeqSim::inject(ZeqSimFault fault, int times, int arg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < times; i++)
        faults_.emplace_back(fault, arg);
}

// Releases held replies now when after_requests is 0 or less, otherwise when that many further
// frames with a valid checksum have arrived; onFrame() does the counting.
void ZeqSim::releaseHeld(int after_requests)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        release_after_ = std::max(0, after_requests);
        if (release_after_ == 0)
            releaseHeldLocked();
    }
    // Held replies do not count in nextDueMs(), so without this the server could stay asleep in
    // poll().
    wake(send_signal);
}

void ZeqSim::setHung(bool hung)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hung_ = hung;
}

void ZeqSim::randomFaults(double rate, const std::vector<std::pair<ZeqSimFault, int>> &kinds, uint32_t seed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With no kinds the rate must be 0, or nextFault() would pick from an empty list.
    random_rate_ = kinds.empty() ? 0.0 : rate;
    random_kinds_ = kinds;
    random_.seed(seed);
}

// Uses queue() and not queueInOrder(), so these bytes can overtake a held reply and do not delay
// later ones.
void ZeqSim::sendRaw(const std::vector<uint8_t> &bytes, int silences)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!bytes.empty())
            queue(bytes, 0, ZEQ_WIRE_DATA);
        for (int i = 0; i < silences; i++)
            queue({}, 0, ZEQ_WIRE_SILENCE);
    }
    wake(send_signal);
}

// Writes one byte to the pipe that serve() polls, so a sleeping server notices a stop or newly due
// data.
void ZeqSim::wake(char why)
{
    if (wake_[1] >= 0 && write(wake_[1], &why, 1) < 0) {
        // the server is gone; nothing to wake
    }
}

// The observer is called under the same mutex, so once this returns the previous one is no longer
// running and will not be called again. An observer must not call this itself.
void ZeqSim::setWriteObserver(ZeqSimWriteObserver observer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    write_observer_ = std::move(observer);
}

// The change runs under the non-recursive mutex, so it must not call back into methods that lock
// it.
void ZeqSim::withDevice(const std::function<void(ZeqSimDevice &)> &change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    change(device_);
}

ZeqSimDevice ZeqSim::device() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return device_;
}

std::vector<ZeqSimRequest> ZeqSim::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<ZeqSimControl> ZeqSim::controls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
}

std::vector<uint8_t> ZeqSim::pinBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> pins;
    for (const ZeqSimControl &c : controls_) {
        if (c.type == ZEQ_WIRE_BIT_MODE && !c.bytes.empty())
            pins.push_back(c.bytes[0]);
    }
    return pins;
}

int ZeqSim::droppedFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

int ZeqSim::connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

// Counts everything unsent, including held replies and silences.
size_t ZeqSim::pendingReplies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outgoing_.size();
}

void ZeqSim::clearLog()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    controls_.clear();
    dropped_ = 0;
}

// Body of the server thread: sleeps until a wake byte, host traffic or the next due time, handles
// it, then sends what is due. Sockets are read and written here only.
void ZeqSim::serve()
{
    std::unique_ptr<zeq_wire_reader> reader(new zeq_wire_reader);
    for (;;) {
        // While a host is connected the listening socket is not polled, so a second host waits
        // until the first one closes.
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {client_ >= 0 ? client_ : listen_, POLLIN, 0}};
        int rc = poll(fds, 2, (int)nextDueMs());
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            // Starting from the stop signal, a failed read ends the loop just like a real stop. A
            // send signal only has to reach sendDue() below.
            char why = stop_signal;
            if (read(wake_[0], &why, 1) != 1 || why == stop_signal)
                break;
        }
        if (fds[1].revents && client_ < 0)
            acceptHost(reader.get());
        else if (fds[1].revents)
            readHost(reader.get());
        sendDue();
    }
}

// Gives poll() its timeout: entries due in 10 and 25 ms give 10, an overdue one gives 0, and held
// ones are skipped.
int64_t ZeqSim::nextDueMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t wait = -1; // without end while nothing is due
    if (client_ < 0)
        return wait;
    int64_t t = now_ms();
    for (const Outgoing &o : outgoing_) {
        if (o.due_ms >= held_due_ms)
            continue;
        int64_t left = std::max<int64_t>(0, o.due_ms - t);
        wait = wait < 0 ? left : std::min(wait, left);
    }
    return wait;
}

void ZeqSim::acceptHost(zeq_wire_reader *reader)
{
    int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    zeq_wire_send(fd, ZEQ_WIRE_HELLO, nullptr, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    client_ = fd;
    connections_++;
    // A new host starts with empty buffers, so bytes from the previous connection cannot complete
    // one of its frames.
    reader->fill = reader->consumed = 0;
    frame_.clear();
    in_frame_ = escaped_ = start_seen_ = false;
}

void ZeqSim::readHost(zeq_wire_reader *reader)
{
    // Receives until there is nothing more for now (-2), which keeps the connection, or until it
    // ends. The lock is taken after each receive and covers handling the messages, so the on...
    // methods run with it held.
    for (;;) {
        int n = zeq_wire_receive(client_, reader);
        if (n == -2)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) { // the host closed the driver
            close(client_);
            client_ = -1;
            // Replies meant for the old host must not reach the next one, nor may a held one keep
            // blocking through busy_until_ms_. The device state and the logs stay.
            outgoing_.clear();
            busy_until_ms_ = 0;
            release_after_ = 0;
            return;
        }
        int type;
        const uint8_t *payload;
        size_t length;
        while (zeq_wire_next(reader, &type, &payload, &length))
            onMessage(type, payload, length);
    }
}

// Sends what is due, in order of due time, under the lock: once
// pendingReplies() says 0, the host can read it all.
void ZeqSim::sendDue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_ < 0)
        return;
    int64_t t = now_ms();
    // The sort is stable, so entries due in the same millisecond leave in the order they were
    // queued.
    std::stable_sort(outgoing_.begin(), outgoing_.end(),
                     [](const Outgoing &a, const Outgoing &b) { return a.due_ms < b.due_ms; });
    while (!outgoing_.empty() && outgoing_.front().due_ms <= t) {
        const Outgoing &o = outgoing_.front();
        zeq_wire_send(client_, o.type, o.bytes.data(), o.bytes.size());
        outgoing_.erase(outgoing_.begin());
    }
}

void ZeqSim::onMessage(int type, const uint8_t *payload, size_t length)
{
    if (type != ZEQ_WIRE_DATA) {
        controls_.push_back({(char)type, std::vector<uint8_t>(payload, payload + length)});
        trimLog(controls_);
    }
    switch (type) {
    case ZEQ_WIRE_DATA: {
        // A hung device does not even send a silence, unlike one that merely gives no answer.
        if (hung_)
            return;
        // What is answered for these bytes at once leaves together, behind
        // any reply still held back. With no answer in time the host's read
        // times out now: a silence ahead of whatever is held back, even a
        // reply due 1 ms on when handling the request took longer than that.
        const int64_t arrived = now_ms();
        answer_.clear();
        answered_ = false;
        if (device_.run != ZeqSimRun::held) {
            // At the wrong baud rate each byte arrives garbled: the start byte 0x0F turns into
            // 0x55, so a normal frame is not recognised and the host gets a silence.
            for (size_t i = 0; i < length; i++)
                onByte(baudUnderstood() ? payload[i] : (uint8_t)(payload[i] ^ 0x5A));
        }
        flushAnswer();
        if (!answered_)
            outgoing_.push_back({arrived, ZEQ_WIRE_SILENCE, {}});
        return;
    }
    case ZEQ_WIRE_BIT_MODE:
        if (length >= 2 && payload[1] == cbus_mode)
            setPins(payload[0]);
        return;
    case ZEQ_WIRE_BAUD:
        if (length >= 4)
            baud_ = zeq_wire_get_u32(payload);
        return;
    case ZEQ_WIRE_RESET:
    case ZEQ_WIRE_PURGE:
        // The chip's buffers: a half-received frame is lost.
        frame_.clear();
        in_frame_ = escaped_ = start_seen_ = false;
        return;
    default:
        return;
    }
}

bool ZeqSim::baudUnderstood() const
{
    uint32_t expected = device_.run == ZeqSimRun::loader ? loader_baud : (uint32_t)device_.config.app_baud;
    return baud_ == expected;
}

// The high four bits say which pins are driven and the low four give their levels; a line counts
// as active only when both bits are set. 0x22 holds the device in reset, then 0x20 boots the
// application or 0x64 the loader.
void ZeqSim::setPins(uint8_t pins)
{
    bool reset = (pins & reset_output) && (pins & reset_level);
    if (reset) {
        device_.run = ZeqSimRun::held;
        return;
    }
    // The loader line is looked at only on leaving reset; while the device runs, changing it has
    // no effect.
    if (device_.run != ZeqSimRun::held)
        return;
    bool loader = (pins & loader_output) && (pins & loader_level);
    device_.run = loader ? ZeqSimRun::loader : ZeqSimRun::application;
    device_.boots++;
    frame_.clear();
    in_frame_ = escaped_ = start_seen_ = false;
}

// Decodes the format zeqSimFrame() builds, one byte at a time, with state kept between calls so
// that a frame may arrive in several messages. Two start bytes in a row open a frame; anything
// else outside one is ignored.
void ZeqSim::onByte(uint8_t b)
{
    if (!in_frame_) {
        if (b == start_byte && start_seen_) {
            in_frame_ = true;
            escaped_ = false;
            frame_.clear();
            start_seen_ = false;
        } else {
            start_seen_ = b == start_byte;
        }
        return;
    }
    // Checked first, because the byte after an escape is data even when it equals a start, end or
    // escape byte.
    if (escaped_) {
        frame_.push_back(b);
        escaped_ = false;
    } else if (b == escape_byte) {
        escaped_ = true;
    } else if (b == start_byte) {
        in_frame_ = false; // a start byte inside a frame abandons it, two restart it
        start_seen_ = true;
    } else if (b == end_byte) {
        in_frame_ = false;
        unsigned sum = 0;
        for (uint8_t x : frame_)
            sum += x;
        // The sum includes the checksum, so a good frame gives 0: 04 + 01 + FB = 0x100. Refusing
        // an empty frame also guarantees that there is a checksum byte to remove below.
        if (frame_.empty() || (sum & 0xFF) != 0) {
            dropped_++;
            return;
        }
        frame_.pop_back();
        onFrame(frame_);
    } else {
        frame_.push_back(b);
    }
}

// Logs the request, finds its handler by running mode, and passes the answer to reply(). Returning
// without reply() leaves answered_ alone, so the host gets a silence unless another frame of the
// message was answered.
void ZeqSim::onFrame(const std::vector<uint8_t> &payload)
{
    ZeqSimRun run = device_.run;
    requests_.push_back({run, payload, std::nullopt, {}});
    trimLog(requests_); // keeps the newest, which reply() fills in
    // Comes before this request is answered, so released replies leave ahead of its own reply.
    if (release_after_ > 0 && --release_after_ == 0)
        releaseHeldLocked();
    if (payload.empty())
        return;
    const ZeqSimHandler *handler = nullptr;
    if (run == ZeqSimRun::application) {
        if (device_.config.silent_application || payload.size() < 2)
            return;
        // The top two bits of the group byte are ignored in the lookup, as they are in
        // onApplication().
        auto it = application_.find(key(payload[0] & 0x3F, payload[1]));
        if (it != application_.end())
            handler = &it->second;
    } else if (run == ZeqSimRun::loader) {
        auto it = loader_.find(payload[0]);
        if (it != loader_.end())
            handler = &it->second;
    }
    std::vector<uint8_t> answer;
    if (handler) {
        if (!(*handler)(device_, payload, answer))
            return;
    } else if (run == ZeqSimRun::application) {
        answer = zeqSimRefusal(payload); // unknown command
    } else {
        return;
    }
    // A first answer byte with its top bit clear marks an accepted write. The observer sees the
    // device after the handler changed it and before the reply is sent, so the host cannot learn
    // of the write before the observer has run.
    if (write_observer_ && zeqSimIsWrite(payload) && !answer.empty() && (answer[0] & 0x80) == 0)
        write_observer_(device_, payload);
    reply(answer);
}

std::optional<std::pair<ZeqSimFault, int>> ZeqSim::nextFault()
{
    if (!faults_.empty()) {
        auto f = faults_.front();
        faults_.pop_front();
        return f;
    }
    if (random_rate_ <= 0.0 || std::uniform_real_distribution<double>(0.0, 1.0)(random_) >= random_rate_)
        return std::nullopt;
    return random_kinds_[std::uniform_int_distribution<size_t>(0, random_kinds_.size() - 1)(random_)];
}

// Adds the framed answer to answer_, which onMessage() sends as one block, or first applies at
// most one fault. The log keeps the intended payload, not the spoiled bytes.
void ZeqSim::reply(const std::vector<uint8_t> &payload)
{
    // onFrame logged the request just before.
    ZeqSimRequest &logged = requests_.back();
    logged.reply = payload;
    std::vector<uint8_t> frame = zeqSimFrame(payload);
    auto chosen = nextFault();
    if (!chosen) {
        answer_.insert(answer_.end(), frame.begin(), frame.end());
        answered_ = true;
        return;
    }
    auto [fault, arg] = *chosen;
    logged.fault = fault;
    std::vector<uint8_t> before;
    switch (fault) {
    case ZeqSimFault::drop_reply:
        // Leaving answered_ false is what turns the lost reply into a silence for the host.
        return;
    case ZeqSimFault::corrupt_checksum:
        frame = zeqSimFrame(payload, true);
        break;
    case ZeqSimFault::noise_before:
        before = {0x00, 0x0F, 0x33, 0x04, 0xFF, 0x05, 0x0F, 0x22};
        break;
    case ZeqSimFault::foreign_frame_before: {
        std::vector<uint8_t> other = payload;
        // arg picks the byte to alter, with 0 meaning byte 1. The frame gets a correct checksum,
        // so only its content shows that it belongs to another request.
        size_t at = arg > 0 ? (size_t)arg : 1;
        if (other.size() <= at)
            other.resize(at + 1);
        other[at] = (uint8_t)(other[at] + 1);
        before = zeqSimFrame(other);
        break;
    }
    case ZeqSimFault::split_reply: {
        size_t half = frame.size() / 2;
        answer_.insert(answer_.end(), frame.begin(), frame.begin() + (long)half);
        answered_ = true;
        // Sends the first half at once; the rest follows after the delay, and later replies queue
        // behind it.
        flushAnswer();
        queueInOrder(std::vector<uint8_t>(frame.begin() + (long)half, frame.end()), arg > 0 ? arg : default_split_ms);
        return;
    }
    case ZeqSimFault::late_reply:
        // Earlier answers of this message go out now instead of waiting behind the late one.
        // answered_ is not set here, so a late reply on its own is preceded by a silence.
        flushAnswer();
        queueInOrder(frame, arg > 0 ? arg : default_late_ms);
        return;
    case ZeqSimFault::held_reply:
        flushAnswer();
        // This also pushes busy_until_ms_ to the held time, so later replies stay held until the
        // release.
        queueInOrder(frame, held_due_ms);
        return;
    case ZeqSimFault::overlong_frame: {
        std::vector<uint8_t> longer = payload;
        longer.resize(overlong_length, 0x11);
        frame = zeqSimFrame(longer);
        break;
    }
    case ZeqSimFault::duplicate_reply:
        before = frame;
        break;
    case ZeqSimFault::short_frame_before:
        before = zeqSimFrame(std::vector<uint8_t>(payload.begin(), payload.begin() + (payload.empty() ? 0 : 1)));
        break;
    }
    answer_.insert(answer_.end(), before.begin(), before.end());
    answer_.insert(answer_.end(), frame.begin(), frame.end());
    answered_ = true;
}

// serve() sends what is due after the message that caused it is handled.
void ZeqSim::queue(std::vector<uint8_t> bytes, int64_t delay_ms, int type)
{
    outgoing_.push_back({now_ms() + delay_ms, type, std::move(bytes)});
}

// Replies leave in the order the device made them: none before one held back.
void ZeqSim::queueInOrder(std::vector<uint8_t> bytes, int64_t delay_ms)
{
    // Never earlier than the reply before it: with that one due in 10 ms, an immediate reply also
    // waits 10 ms. held_due_ms is a quarter of the range, so adding the current time does not
    // overflow.
    int64_t due = std::max(now_ms() + delay_ms, busy_until_ms_);
    busy_until_ms_ = due;
    outgoing_.push_back({due, ZEQ_WIRE_DATA, std::move(bytes)});
}

// Needs mutex_ held. Goes through the queue in order: a held reply behind one due in 40 ms also
// becomes due in 40 ms, not now.
void ZeqSim::releaseHeldLocked()
{
    // Each held reply leaves no earlier than what was queued ahead of it.
    int64_t floor = now_ms();
    for (Outgoing &o : outgoing_) {
        if (o.due_ms >= held_due_ms)
            o.due_ms = floor;
        else if (o.type == ZEQ_WIRE_DATA)
            floor = std::max(floor, o.due_ms);
    }
    // Without this, replies made after the release would still be scheduled at the held time.
    if (busy_until_ms_ >= held_due_ms)
        busy_until_ms_ = floor;
}

void ZeqSim::flushAnswer()
{
    if (!answer_.empty())
        queueInOrder(std::move(answer_), 0);
    // A moved-from vector has unspecified content, so it is emptied before it collects the next
    // answer.
    answer_.clear();
}

} // namespace zeqtest
