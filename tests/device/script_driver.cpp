// A stand-in driver for fuzzing what the device answers: the fifteen driver
// calls in the process itself, every request answered from a script of
// bytes instead of a device. Per request the script gives one control byte,
// then the bytes it names:
//   0xFF             no answer (the read times out at once);
//   0x80 | n         n raw bytes on the line, no frame (n < 64);
//   0x40 | n         a frame of n script bytes alone;
//   n (below 0x40)   a frame of the request's echo (the header of a write,
//                    all of a read) and n script bytes of value.
// An exhausted script answers nothing. The fuzz target hands the script over
// and takes its own bytes from it (zeq_script_driver_*).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "device/zeq_ftdi.h"
#include "device/zeq_link.h"

#define FT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const uint8_t *script = nullptr;
size_t script_size = 0, script_at = 0;
std::deque<uint8_t> line;          // bytes on their way to the host
std::vector<uint8_t> incoming;     // a request frame being received
bool in_frame = false, escaped = false, start_seen = false;
int chip = 0;                      // what a handle points to

int next_byte()
{
    return script_at < script_size ? script[script_at++] : -1;
}

void take(std::vector<uint8_t> &out, int n)
{
    for (int i = 0; i < n; i++) {
        int b = next_byte();
        if (b < 0)
            return;
        out.push_back((uint8_t)b);
    }
}

void answer(const std::vector<uint8_t> &request)
{
    int control = next_byte();
    if (control < 0 || control == 0xFF)
        return;
    std::vector<uint8_t> payload;
    if (control & 0x80) {
        take(payload, control & 0x3F);
        line.insert(line.end(), payload.begin(), payload.end());
        return;
    }
    if (!(control & 0x40)) {
        bool write = !request.empty() && (request[0] & 0x40);
        size_t echo = write ? (request.size() < 2 ? request.size() : 2) : request.size();
        payload.assign(request.begin(), request.begin() + (long)echo);
    }
    take(payload, control & 0x3F);
    uint8_t frame[ZEQ_LINK_FRAME_MAX];
    int n = zeq_frame_encode(payload.data(), payload.size(), frame, sizeof frame);
    if (n > 0)
        line.insert(line.end(), frame, frame + n);
}

// The host's frames: start bytes, escapes, end; the checksum byte dropped.
void receive(uint8_t b)
{
    if (!in_frame) {
        in_frame = start_seen && b == ZEQ_FRAME_START;
        start_seen = !in_frame && b == ZEQ_FRAME_START;
        incoming.clear();
        escaped = false;
        return;
    }
    if (escaped) {
        incoming.push_back(b);
        escaped = false;
    } else if (b == ZEQ_FRAME_ESCAPE) {
        escaped = true;
    } else if (b == ZEQ_FRAME_END) {
        in_frame = false;
        if (!incoming.empty())
            incoming.pop_back();
        answer(incoming);
    } else {
        incoming.push_back(b);
    }
}

} // namespace

// ---- The fuzz target's side ----

FT_EXPORT void zeq_script_driver_load(const uint8_t *data, size_t size)
{
    script = data;
    script_size = size;
    script_at = 0;
    line.clear();
    in_frame = escaped = start_seen = false;
}

// The next script byte, or -1 when none is left.
FT_EXPORT int zeq_script_driver_next(void)
{
    return next_byte();
}

// ---- The driver calls ----

FT_EXPORT zeq_ft_status FT_ListDevices(void *count, void *, uint32_t)
{
    *(uint32_t *)count = 1;
    return 0;
}

FT_EXPORT zeq_ft_status FT_Open(int, zeq_ft_handle *handle)
{
    *handle = &chip;
    return 0;
}

FT_EXPORT zeq_ft_status FT_Close(zeq_ft_handle) { return 0; }

FT_EXPORT zeq_ft_status FT_Read(zeq_ft_handle, void *buffer, uint32_t count, uint32_t *done)
{
    uint32_t n = 0;
    for (; n < count && !line.empty(); n++) {
        ((uint8_t *)buffer)[n] = line.front();
        line.pop_front();
    }
    *done = n;
    return 0;
}

FT_EXPORT zeq_ft_status FT_Write(zeq_ft_handle, void *buffer, uint32_t count, uint32_t *done)
{
    for (uint32_t i = 0; i < count; i++)
        receive(((const uint8_t *)buffer)[i]);
    *done = count;
    return 0;
}

FT_EXPORT zeq_ft_status FT_SetBaudRate(zeq_ft_handle, unsigned long) { return 0; }
FT_EXPORT zeq_ft_status FT_SetDataCharacteristics(zeq_ft_handle, unsigned char, unsigned char, unsigned char)
{
    return 0;
}
FT_EXPORT zeq_ft_status FT_SetFlowControl(zeq_ft_handle, unsigned short, unsigned char, unsigned char) { return 0; }
FT_EXPORT zeq_ft_status FT_ResetDevice(zeq_ft_handle) { return 0; }

FT_EXPORT zeq_ft_status FT_Purge(zeq_ft_handle, unsigned long mask)
{
    if (mask & ZEQ_FT_PURGE_RX)
        line.clear();
    return 0;
}

FT_EXPORT zeq_ft_status FT_SetTimeouts(zeq_ft_handle, unsigned long, unsigned long) { return 0; }

FT_EXPORT zeq_ft_status FT_GetQueueStatus(zeq_ft_handle, uint32_t *queued)
{
    *queued = (uint32_t)line.size();
    return 0;
}

FT_EXPORT zeq_ft_status FT_SetLatencyTimer(zeq_ft_handle, unsigned char) { return 0; }
FT_EXPORT zeq_ft_status FT_SetBitMode(zeq_ft_handle, unsigned char, unsigned char) { return 0; }
FT_EXPORT zeq_ft_status FT_GetBitMode(zeq_ft_handle, unsigned char *mode)
{
    *mode = 0;
    return 0;
}
