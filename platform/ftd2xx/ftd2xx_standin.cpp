// Stand-in for the USB-serial chip's D2XX driver on machines without the
// chip: the same fifteen calls, carried over a Unix-domain socket to a
// simulated device (its path in ZEQ_SIM_SOCKET). With no device listening,
// the chip count is 0, as on a machine without one. Read time-outs pass where
// the device says it stays silent (see zeq_ft_wire.h).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <type_traits>

#include "device/zeq_ftdi.h"
#include "platform/ftd2xx/zeq_ft_wire.h"

// C linkage keeps the names unmangled, and default visibility exports them even when the library
// is built with hidden symbols.
#define FT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum ft_result : zeq_ft_status {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INVALID_PARAMETER = 6
};

// Received bytes, or a silence of the device.
const int silence = -1;

// The connection behind the opaque handle: FT_Open allocates it and FT_Close frees it. The queue
// holds int rather than bytes so that the silence mark, -1, can stand in order between byte values
// 0 to 255.
struct chip {
    int fd = -1;
    bool gone = false;       // the device closed its end
    bool announced = false;  // the device marks its silences
    std::deque<int> received;
    zeq_wire_reader reader;
    long read_timeout_ms = 100;
    long patience_ms = 0;    // how long a read waits for a device that marks its silences
    unsigned char pins = 0;
};

// ZEQ_SIM_PATIENCE_MS as a number of milliseconds; 0 when unset or not one.
long patience_from_environment()
{
    // The whole text must be a positive decimal number: "250" gives 250, while "250ms" and "-5"
    // give 0, which adds no patience to a read.
    const char *text = std::getenv(ZEQ_SIM_PATIENCE_ENV);
    if (!text || !*text)
        return 0;
    char *end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    return (*end == '\0' && ms > 0) ? ms : 0;
}

int connect_device()
{
    const char *path = std::getenv(ZEQ_SIM_SOCKET_ENV);
    // A path as long as sun_path is refused too, since the strcpy below also needs room for the
    // terminating NUL.
    if (!path || !*path || std::strlen(path) >= sizeof(sockaddr_un::sun_path))
        return -1;
    // Close-on-exec keeps a program started by this process from inheriting the socket and holding
    // the connection open after FT_Close.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    if (connect(fd, (const sockaddr *)&addr, sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Moves what the device sent into the receive queue, waiting up to wait_ms
// for the first of it.
void pump(chip *c, long wait_ms)
{
    if (c->gone)
        return;
    // A negative wait is turned into 0, because poll takes a negative time-out as waiting forever.
    // A poll that times out or is interrupted leaves the queue as it was; FT_Read then works out
    // the time left and tries again.
    pollfd p = {c->fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms < 0 ? 0 : (int)wait_ms) <= 0)
        return;
    // Drains the socket until nothing is waiting (-2). End of stream or an error sets gone, but
    // what was queued before stays readable.
    for (;;) {
        int n = zeq_wire_receive(c->fd, &c->reader);
        if (n == -2)
            break;
        if (n <= 0) {
            c->gone = true;
            break;
        }
        int type;
        const uint8_t *payload;
        size_t length;
        // The payload points into the reader's buffer, which the next receive shifts, so the bytes
        // are copied into the queue at once. An incomplete message stays in the reader until a
        // later pass brings the rest.
        while (zeq_wire_next(&c->reader, &type, &payload, &length)) {
            if (type == ZEQ_WIRE_DATA)
                c->received.insert(c->received.end(), payload, payload + length);
            else if (type == ZEQ_WIRE_SILENCE)
                c->received.push_back(silence);
            else if (type == ZEQ_WIRE_HELLO)
                c->announced = true;
        }
    }
}

// Bytes waiting ahead of the first silence.
uint32_t bytes_waiting(const chip *c)
{
    // With A, B, silence, C queued the answer is 2: C belongs after a time-out that a read has yet
    // to report.
    uint32_t n = 0;
    for (int b : c->received) {
        if (b == silence)
            break;
        n++;
    }
    return n;
}

zeq_ft_status control(zeq_ft_handle handle, int type, const uint8_t *payload, size_t length)
{
    // Common path of the calls that just pass a setting on. It rejects a null handle, so callers
    // may leave that check to it, and success means the message was sent, not that the device
    // acted on it.
    chip *c = (chip *)handle;
    if (!c)
        return FT_INVALID_HANDLE;
    return zeq_wire_send(c->fd, type, payload, length) == 0 ? FT_OK : FT_IO_ERROR;
}

} // namespace

FT_EXPORT zeq_ft_status FT_ListDevices(void *arg1, void *arg2, uint32_t flags)
{
    (void)arg2;
    if (!(flags & ZEQ_FT_LIST_NUMBER_ONLY) || !arg1)
        return FT_INVALID_PARAMETER;
    // Presence is tested by really connecting, so the device sees a connection that opens and
    // closes again without a message. No device still counts as success, with a count of 0.
    int fd = connect_device();
    *(uint32_t *)arg1 = fd >= 0 ? 1 : 0;
    if (fd >= 0)
        close(fd);
    return FT_OK;
}

FT_EXPORT zeq_ft_status FT_Open(int index, zeq_ft_handle *handle)
{
    if (!handle)
        return FT_INVALID_PARAMETER;
    *handle = nullptr;
    // There is a single simulated chip, so index 0 is the one that can be opened.
    if (index != 0)
        return FT_DEVICE_NOT_FOUND;
    int fd = connect_device();
    if (fd < 0)
        return FT_DEVICE_NOT_OPENED;
    chip *c = new chip;
    c->fd = fd;
    c->patience_ms = patience_from_environment();
    // The reader has no initial values of its own, so both counters must be zeroed before the
    // first pump. The buffer needs no clearing, as just the bytes below fill are read.
    c->reader.fill = c->reader.consumed = 0;
    *handle = c;
    return FT_OK;
}

FT_EXPORT zeq_ft_status FT_Close(zeq_ft_handle handle)
{
    chip *c = (chip *)handle;
    if (!c)
        return FT_INVALID_HANDLE;
    close(c->fd);
    delete c;
    return FT_OK;
}

FT_EXPORT zeq_ft_status FT_Read(zeq_ft_handle handle, void *buffer, uint32_t count, uint32_t *done)
{
    chip *c = (chip *)handle;
    if (!c)
        return FT_INVALID_HANDLE;
    if (!done || (count > 0 && !buffer))
        return FT_INVALID_PARAMETER;
    using clock = std::chrono::steady_clock;
    // The time limit covers the whole call and does not restart with each byte: with a limit of
    // 100 ms and the first bytes after 60 ms, about 40 ms remain for the rest. The steady clock
    // keeps changes of the system time out of it.
    auto start = clock::now();
    uint32_t n = 0;
    uint8_t *out = (uint8_t *)buffer;
    pump(c, 0);
    for (;;) {
        while (n < count && !c->received.empty() && c->received.front() != silence) {
            out[n++] = (uint8_t)c->received.front();
            c->received.pop_front();
        }
        // Tested before the silence, so a full read leaves the mark queued: with A, B, silence and
        // a count of 2, this call returns both bytes and the next one ends at once with none.
        if (n == count)
            break;
        // The loop above stopped short of count, so a non-empty queue has a silence at its front.
        // It is consumed here, so one mark ends one read.
        if (!c->received.empty()) { // the device stays silent: the time-out has passed
            c->received.pop_front();
            break;
        }
        // Patience can lengthen the wait but not shorten it, and applies once HELLO has arrived:
        // time-out 100 and patience 5000 wait 5000 ms for such a device, 100 ms for another.
        // Worked out on each pass, because pump may have just received the HELLO.
        long limit = c->announced ? std::max(c->read_timeout_ms, c->patience_ms) : c->read_timeout_ms;
        long left = limit - (long)std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        if (left <= 0 || c->gone)
            break;
        pump(c, left);
    }
    *done = n;
    // A time-out is reported as success with fewer bytes than asked for, so callers must compare
    // done with count. Bytes that came before the link was lost are delivered as success as well;
    // the error follows once a read gets none.
    return (n == 0 && c->gone) ? FT_IO_ERROR : FT_OK;
}

FT_EXPORT zeq_ft_status FT_Write(zeq_ft_handle handle, void *buffer, uint32_t count, uint32_t *done)
{
    chip *c = (chip *)handle;
    if (!c)
        return FT_INVALID_HANDLE;
    if (!done || (count > 0 && !buffer))
        return FT_INVALID_PARAMETER;
    *done = 0;
    const uint8_t *bytes = (const uint8_t *)buffer;
    for (uint32_t sent = 0; sent < count;) {
        // Splits the data to fit the 16-bit length field: 100000 bytes go as 65535 and then 34465.
        // The count in done grows after each part, so on an error it tells how much was sent
        // before.
        uint32_t part = count - sent < (uint32_t)ZEQ_WIRE_MAX_PAYLOAD ? count - sent : (uint32_t)ZEQ_WIRE_MAX_PAYLOAD;
        if (zeq_wire_send(c->fd, ZEQ_WIRE_DATA, bytes + sent, part) != 0)
            return FT_IO_ERROR;
        sent += part;
        *done = sent;
    }
    return FT_OK;
}

FT_EXPORT zeq_ft_status FT_SetBaudRate(zeq_ft_handle handle, unsigned long baud)
{
    uint8_t p[4];
    // Sent low byte first whatever the host's byte order: 115200 (0x0001C200) becomes 00 C2 01 00.
    zeq_wire_put_u32(p, (uint32_t)baud);
    return control(handle, ZEQ_WIRE_BAUD, p, sizeof p);
}

FT_EXPORT zeq_ft_status FT_SetDataCharacteristics(zeq_ft_handle handle, unsigned char bits, unsigned char stop_bits,
                                                  unsigned char parity)
{
    const uint8_t p[3] = {bits, stop_bits, parity};
    return control(handle, ZEQ_WIRE_DATA_CHAR, p, sizeof p);
}

FT_EXPORT zeq_ft_status FT_SetFlowControl(zeq_ft_handle handle, unsigned short flow, unsigned char xon,
                                          unsigned char xoff)
{
    // The flow value is split by hand, low byte first, so 0x0100 travels as 00 01.
    const uint8_t p[4] = {(uint8_t)flow, (uint8_t)(flow >> 8), xon, xoff};
    return control(handle, ZEQ_WIRE_FLOW, p, sizeof p);
}

FT_EXPORT zeq_ft_status FT_ResetDevice(zeq_ft_handle handle)
{
    return control(handle, ZEQ_WIRE_RESET, nullptr, 0);
}

FT_EXPORT zeq_ft_status FT_Purge(zeq_ft_handle handle, unsigned long mask)
{
    chip *c = (chip *)handle;
    if (c && (mask & ZEQ_FT_PURGE_RX)) {
        // Pumps first so that bytes still in the socket are discarded with those already queued;
        // otherwise they would turn up in the next read. Queued silences go too. A null handle
        // skips this step and is refused by control.
        pump(c, 0);
        c->received.clear();
    }
    const uint8_t p[1] = {(uint8_t)mask};
    return control(handle, ZEQ_WIRE_PURGE, p, sizeof p);
}

FT_EXPORT zeq_ft_status FT_SetTimeouts(zeq_ft_handle handle, unsigned long read_ms, unsigned long write_ms)
{
    chip *c = (chip *)handle;
    // The read time-out is kept here because FT_Read does the waiting itself; the write time-out
    // is just passed on to the device.
    if (c)
        c->read_timeout_ms = (long)read_ms;
    uint8_t p[8];
    zeq_wire_put_u32(p, (uint32_t)read_ms);
    zeq_wire_put_u32(p + 4, (uint32_t)write_ms);
    return control(handle, ZEQ_WIRE_TIMEOUTS, p, sizeof p);
}

FT_EXPORT zeq_ft_status FT_GetQueueStatus(zeq_ft_handle handle, uint32_t *queued)
{
    chip *c = (chip *)handle;
    if (!c)
        return FT_INVALID_HANDLE;
    if (!queued)
        return FT_INVALID_PARAMETER;
    pump(c, 0);
    *queued = bytes_waiting(c);
    // A lost link is reported once the queue is empty, so the caller can still fetch what came
    // before. A silence left in the queue also counts as content, giving success with 0 bytes.
    return (c->gone && c->received.empty()) ? FT_IO_ERROR : FT_OK;
}

FT_EXPORT zeq_ft_status FT_SetLatencyTimer(zeq_ft_handle handle, unsigned char ms)
{
    const uint8_t p[1] = {ms};
    return control(handle, ZEQ_WIRE_LATENCY, p, sizeof p);
}

FT_EXPORT zeq_ft_status FT_SetBitMode(zeq_ft_handle handle, unsigned char mask, unsigned char mode)
{
    chip *c = (chip *)handle;
    // Remembered for FT_GetBitMode, which answers from this copy without asking the device.
    if (c)
        c->pins = mask;
    const uint8_t p[2] = {mask, mode};
    return control(handle, ZEQ_WIRE_BIT_MODE, p, sizeof p);
}

FT_EXPORT zeq_ft_status FT_GetBitMode(zeq_ft_handle handle, unsigned char *mode)
{
    chip *c = (chip *)handle;
    if (!c)
        return FT_INVALID_HANDLE;
    // The result is the low four bits of the last mask set, so 0xF5 reads back as 0x05, and 0
    // before the first FT_SetBitMode.
    if (!mode)
        return FT_INVALID_PARAMETER;
    *mode = (unsigned char)(c->pins & 0x0F);
    return FT_OK;
}

// The exported calls must keep the signatures the device library binds.
static_assert(std::is_same<decltype(&FT_Open), zeq_ft_open_fn>::value, "FT_Open");
static_assert(std::is_same<decltype(&FT_ListDevices), zeq_ft_list_devices_fn>::value, "FT_ListDevices");
static_assert(std::is_same<decltype(&FT_Close), zeq_ft_close_fn>::value, "FT_Close");
static_assert(std::is_same<decltype(&FT_Read), zeq_ft_read_fn>::value, "FT_Read");
static_assert(std::is_same<decltype(&FT_Write), zeq_ft_write_fn>::value, "FT_Write");
static_assert(std::is_same<decltype(&FT_SetBaudRate), zeq_ft_set_baud_rate_fn>::value, "FT_SetBaudRate");
static_assert(std::is_same<decltype(&FT_SetDataCharacteristics), zeq_ft_set_data_characteristics_fn>::value,
              "FT_SetDataCharacteristics");
static_assert(std::is_same<decltype(&FT_SetFlowControl), zeq_ft_set_flow_control_fn>::value, "FT_SetFlowControl");
static_assert(std::is_same<decltype(&FT_ResetDevice), zeq_ft_reset_device_fn>::value, "FT_ResetDevice");
static_assert(std::is_same<decltype(&FT_Purge), zeq_ft_purge_fn>::value, "FT_Purge");
static_assert(std::is_same<decltype(&FT_SetTimeouts), zeq_ft_set_timeouts_fn>::value, "FT_SetTimeouts");
static_assert(std::is_same<decltype(&FT_GetQueueStatus), zeq_ft_get_queue_status_fn>::value, "FT_GetQueueStatus");
static_assert(std::is_same<decltype(&FT_SetLatencyTimer), zeq_ft_set_latency_timer_fn>::value, "FT_SetLatencyTimer");
static_assert(std::is_same<decltype(&FT_SetBitMode), zeq_ft_set_bit_mode_fn>::value, "FT_SetBitMode");
static_assert(std::is_same<decltype(&FT_GetBitMode), zeq_ft_get_bit_mode_fn>::value, "FT_GetBitMode");
