// Device link: port, pins and modes, frames, transactions, requests.
#include "device/zeq_link.h"

#include <cstdlib>
#include <cstring>

#include "device/zeq_sleep.h"
#include "device/zeq_status.h"

namespace {

const long mode_pin_settle_us = 2000;   // after asserting reset
const long start_settle_us = 15000;     // after entering hold or the loader
// By far the longest wait, 1.75 seconds, spent on each switch into application mode.
const long application_start_us = 1750000;
const long open_settle_us = 100000;
const long send_pause_us = 1000;

// The driver calls when the link has an open chip, else null.
const zeq_ftdi_calls *open_calls(const zeq_link *link)
{
    const zeq_ftdi_calls *calls = zeq_ftdi();
    return (calls && link->is_open) ? calls : nullptr;
}

// Sends the whole of link->pins in CBUS bit-bang mode: the high four bits choose which pins are
// outputs, the low four give their levels. Both halves go out together, so link->pins must be kept
// up to date as the record of the state wanted.
int send_pins(zeq_link *link)
{
    const zeq_ftdi_calls *ft = open_calls(link);
    if (!ft)
        return 1;
    return ft->set_bit_mode(link->handle, (unsigned char)(link->pins & 0xFF), ZEQ_FT_BITMODE_CBUS) ? 1 : 0;
}

// The four fields must agree: ring_fill plus ring_free is ZEQ_LINK_RING, and ring_write is
// ring_fill places ahead of ring_read, modulo the ring size.
void ring_reset(zeq_link *link)
{
    link->ring_write = 0;
    link->ring_read = 0;
    link->ring_free = ZEQ_LINK_RING;
    link->ring_fill = 0;
}

// Has no check for an empty ring; the caller must have seen ring_fill above zero, or the unsigned
// counter would wrap.
uint8_t ring_take(zeq_link *link)
{
    uint8_t b = link->ring[link->ring_read];
    link->ring_read = (link->ring_read + 1) % ZEQ_LINK_RING;
    link->ring_fill--;
    link->ring_free++;
    return b;
}

bool needs_escape(uint8_t b)
{
    return b == ZEQ_FRAME_END || b == ZEQ_FRAME_ESCAPE || b == ZEQ_FRAME_START;
}

// SYNC means one start byte has been seen and a second must follow; ESCAPE means the next byte is
// data whatever its value.
enum parse_state { IDLE, SYNC, BODY, ESCAPE };

// Whether the frame in `reply` (n bytes) answers the request: byte 0 (in
// application mode its low seven bits and byte 1, which the frame must hold)
// and request bytes 2 .. echo-1 as far as the frame holds them.
bool answers(const zeq_link *link, int n, int echo)
{
    bool application = link->mode == ZEQ_MODE_APPLICATION;
    if (application && n < 2)
        return false;
    // Only bit 7 is ignored, so 0xC0 answers a request of 0x40. The write bit 0x40 still counts,
    // and a read's reply cannot pass for a write's.
    int mask = application ? 0x7F : 0xFF;
    if ((link->reply[0] & mask) != (link->request[0] & mask))
        return false;
    // A frame shorter than echo passes if the bytes it has agree. The request functions then
    // reject it by its length, which ends the request instead of waiting for another frame.
    for (int i = 1; i < echo && i < n; i++) {
        if (link->reply[i] != link->request[i])
            return false;
    }
    return true;
}

// Switches to application mode and fills the request: header (bit 6 of
// byte 0 for a write), then `count` index bytes. Returns the request length
// so far, or the mode switch's failure.
int begin_request(zeq_link *link, uint16_t cmd, bool write, const uint8_t *index, int count)
{
    if (!link)
        return ZEQ_LINK_ERR_MODE;
    int rc = zeq_link_set_mode(link, ZEQ_MODE_APPLICATION);
    if (rc != 0)
        return rc;
    // Runs after the mode switch and clears the bytes of the previous request, so the buffer holds
    // nothing but this one.
    std::memset(link->request, 0, sizeof link->request);
    // The low six bits of cmd are the group and the high byte the id: a write of group 0, id 12
    // (cmd 0x0C00) starts with 0x40 0x0C.
    link->request[0] = (uint8_t)((cmd & 0x3F) | (write ? 0x40 : 0));
    link->request[1] = (uint8_t)(cmd >> 8);
    if (count > 0)
        std::memcpy(link->request + 2, index, (size_t)count);
    return 2 + count;
}

// A read whose reply must echo the header and index bytes; copies what
// follows the two header bytes (the echoed index first).
int read_request(zeq_link *link, uint16_t cmd, const uint8_t *index, int count, uint8_t *destination,
                 int capacity)
{
    int length = begin_request(link, cmd, false, index, count);
    if (length < 0)
        return length;
    // All request bytes are asked for as echo, so a late reply for another index or cell is passed
    // over while waiting for the right one.
    int n = zeq_link_transact_echo(link, length, length);
    if (n < 0)
        return ZEQ_LINK_ERR_IO;
    // Stricter than the match in the transaction: the frame must hold the whole echo, and bit 7 of
    // the first byte must agree too.
    if (n < length || std::memcmp(link->reply, link->request, (size_t)length) != 0)
        return ZEQ_LINK_ERR_MISMATCH;
    // The echoed index counts as part of the result, so capacity must allow for it. For a cell
    // read with four data bytes the reply has 8 bytes and 6 are copied: channel, cell, then the
    // data.
    int values = n - 2;
    if (values > capacity || (values > 0 && !destination))
        return ZEQ_LINK_ERR_LENGTH;
    if (values > 0)
        std::memcpy(destination, link->reply + 2, (size_t)values);
    return values;
}

// A write of `length` data bytes behind the header and index bytes; the
// reply must echo the header.
int write_request(zeq_link *link, uint16_t cmd, const uint8_t *index, int count, const uint8_t *data,
                  int length)
{
    int used = begin_request(link, cmd, true, index, count);
    if (used < 0)
        return used;
    // Checked after begin_request because the room depends on the index bytes already placed; the
    // mode may therefore have been switched even when the length is refused.
    if (length < 0 || length > ZEQ_LINK_BUFFER - used || (length > 0 && !data))
        return ZEQ_LINK_ERR_LENGTH;
    if (length > 0)
        std::memcpy(link->request + used, data, (size_t)length);
    // Only the two header bytes need to come back; an index in the reply is not compared.
    int n = zeq_link_transact_echo(link, used + length, 2);
    if (n < 0)
        return ZEQ_LINK_ERR_IO;
    if (n < 2 || link->reply[0] != link->request[0] || link->reply[1] != link->request[1])
        return ZEQ_LINK_ERR_MISMATCH;
    return 0;
}

} // namespace

// ---- Life cycle ----

int zeq_link_init(zeq_link *link)
{
    if (!link)
        return ZEQ_LINK_ERR_MODE;
    // Sets the fields that later calls rely on. The empty time-out stack matters most, since
    // zeq_link_close walks and frees it.
    link->retries = ZEQ_LINK_RETRIES;
    link->mode = ZEQ_MODE_NONE;
    link->baud = 0;
    link->timeout_stack = nullptr;
    link->timeout_ms = ZEQ_LINK_TIMEOUT_MS;
    link->quiet_ms = 0;
    link->upload_observer = zeq_upload_observer{nullptr, nullptr};
    if (zeq_ftdi_bind(link) != 0)
        return ZEQ_LINK_ERR_IO;
    return 0;
}

int zeq_link_open(zeq_link *link, int baud)
{
    if (!link)
        return ZEQ_LINK_ERR_MODE;
    if (zeq_link_open_first(link) != 0)
        return ZEQ_LINK_ERR_IO;
    // Clears the level bits before the pins become outputs, so neither reset nor the loader pin is
    // raised at the moment it starts to drive.
    link->pins &= ~(ZEQ_PIN_RESET | ZEQ_PIN_LOADER);
    if (zeq_link_pin_output(link, ZEQ_PIN_RESET, 1) != 0 || zeq_link_pin_output(link, ZEQ_PIN_LOADER, 1) != 0 ||
        zeq_link_configure(link, baud) != 0 || zeq_link_set_timeouts(link, link->timeout_ms) != 0) {
        // The device is already open at this point, so each failure of the set-up must give the
        // handle back.
        zeq_link_close_device(link);
        return ZEQ_LINK_ERR_IO;
    }
    // With reset and loader low the device is taken to be running its application. A following
    // zeq_link_set_mode for that mode returns at once, without a reset and its 1.75 second wait.
    link->mode = ZEQ_MODE_APPLICATION;
    link->baud = baud;
    ring_reset(link);
    zeq_usleep(open_settle_us);
    return 0;
}

void zeq_link_close(zeq_link *link)
{
    if (!link)
        return;
    // The device is closed before the driver is unbound, because closing goes through the driver
    // calls.
    zeq_link_close_device(link);
    zeq_ftdi_unbind(link);
    while (link->timeout_stack) {
        // The successor is read before the entry is freed.
        zeq_timeout_entry *next = link->timeout_stack->next;
        std::free(link->timeout_stack);
        link->timeout_stack = next;
    }
    link->mode = ZEQ_MODE_NONE;
}

// ---- Modes ----

int zeq_link_set_mode(zeq_link *link, int mode)
{
    if (!link || mode == ZEQ_MODE_NONE)
        return ZEQ_LINK_ERR_MODE;
    // The recorded mode is trusted, so asking for the current one costs nothing and does not reset
    // the device.
    if (mode == link->mode)
        return 0;
    if (mode != ZEQ_MODE_HOLD && mode != ZEQ_MODE_LOADER && mode != ZEQ_MODE_APPLICATION)
        return ZEQ_LINK_ERR_MODE;

    // A failed switch leaves the device in an unknown state: record none, so
    // that the next request switches again instead of trusting this one.
    link->mode = ZEQ_MODE_NONE;
    // The device is held in reset while the loader pin and the baud rate change, and released
    // last. It then starts with the pin already at its new level and the port already at the
    // matching rate.
    int failed = zeq_link_set_pins(link, ZEQ_PIN_RESET);
    zeq_usleep(mode_pin_settle_us);
    if (failed)
        return ZEQ_LINK_ERR_IO;
    // Hold is simply reset left asserted, so no baud rate is set.
    if (mode == ZEQ_MODE_HOLD) {
        zeq_usleep(start_settle_us);
        link->mode = mode;
        return 0;
    }

    int baud;
    if (mode == ZEQ_MODE_LOADER) {
        failed = zeq_link_set_pins(link, ZEQ_PIN_LOADER);
        baud = ZEQ_LINK_LOADER_BAUD;
    } else {
        failed = zeq_link_clear_pins(link, ZEQ_PIN_LOADER);
        // The rate given to zeq_link_open, which the loader's fixed rate has replaced on the port
        // in the meantime.
        baud = link->baud;
    }
    if (failed || zeq_link_configure(link, baud) != 0 || zeq_link_set_timeouts(link, link->timeout_ms) != 0)
        return ZEQ_LINK_ERR_IO;
    // The loader pin must be settled before this point, since releasing reset is what lets the
    // device start.
    if (zeq_link_clear_pins(link, ZEQ_PIN_RESET) != 0)
        return ZEQ_LINK_ERR_IO;
    zeq_usleep(mode == ZEQ_MODE_LOADER ? start_settle_us : application_start_us);
    link->mode = mode;
    return 0;
}

// ---- Frames and transactions ----

int zeq_frame_encode(const uint8_t *payload, size_t length, uint8_t *out, size_t capacity)
{
    size_t o = 0;
    uint8_t sum = 0;
    auto put = [&](uint8_t b) {
        if (o < capacity)
            out[o] = b;
        // Counts on past the capacity without writing, so the final comparison can tell that the
        // frame did not fit.
        o++;
    };
    auto put_escaped = [&](uint8_t b) {
        if (needs_escape(b))
            put(ZEQ_FRAME_ESCAPE);
        put(b);
    };
    put(ZEQ_FRAME_START);
    put(ZEQ_FRAME_START);
    for (size_t i = 0; i < length; i++) {
        sum = (uint8_t)(sum + payload[i]);
        put_escaped(payload[i]);
    }
    // For a payload of 0x40 0x08 the sum is 0x48 and the checksum 0xB8. It is escaped as well,
    // since it may happen to equal a framing byte.
    put_escaped((uint8_t)(0x100 - sum));
    put(ZEQ_FRAME_END);
    return o <= capacity ? (int)o : ZEQ_LINK_ERR_LENGTH;
}

int zeq_link_send_frame(zeq_link *link, int length)
{
    if (!link)
        return ZEQ_LINK_ERR_MODE;
    if (length < 0 || length > ZEQ_LINK_BUFFER)
        return ZEQ_LINK_ERR_LENGTH;
    // Encoded into a local buffer, so link->request stays unchanged for a retry and for comparing
    // the reply.
    uint8_t frame[ZEQ_LINK_FRAME_MAX];
    int n = zeq_frame_encode(link->request, (size_t)length, frame, sizeof frame);
    if (n < 0)
        return 1;
    return zeq_link_write_bytes(link, frame, n);
}

// Takes bytes from the ring through a small state machine and reads more from the port when the
// ring is empty. It returns at the first good frame and leaves later bytes in the ring for the
// next call. After a bad frame it goes on as long as another has begun, so a good frame right
// behind it is still delivered.
int zeq_link_recv_frame(zeq_link *link)
{
    if (!link)
        return ZEQ_LINK_ERR_MODE;
    parse_state state = IDLE;
    int stored = 0;
    uint8_t sum = 0;
    bool overflow = false;
    int error = 0;

    auto store = [&](uint8_t b) {
        // The checksum byte is added too, so a sound frame ends with a sum of zero: 0x40 + 0x08 +
        // 0xB8 = 0x100, which is 0 in eight bits.
        sum = (uint8_t)(sum + b);
        if (stored < ZEQ_LINK_BUFFER)
            link->reply[stored++] = b;
        else
            overflow = true;
    };

    for (;;) {
        while (link->ring_fill > 0) {
            uint8_t b = ring_take(link);
            switch (state) {
            case IDLE:
                if (b == ZEQ_FRAME_START)
                    state = SYNC;
                break;
            case SYNC:
                // The counters restart with each pair of start bytes, so nothing of a broken frame
                // carries over into the next.
                if (b == ZEQ_FRAME_START) {
                    state = BODY;
                    stored = 0;
                    sum = 0;
                    overflow = false;
                } else {
                    state = IDLE;
                }
                break;
            case BODY:
                if (b == ZEQ_FRAME_END) {
                    state = IDLE;
                    // A frame that did not fit is discarded whole, never
                    // delivered cut short.
                    if (overflow)
                        error = ZEQ_LINK_ERR_LENGTH;
                    else if (sum == 0 && stored > 0)
                        return stored - 1;
                    else
                        error = ZEQ_LINK_ERR_CHECKSUM;
                } else if (b == ZEQ_FRAME_ESCAPE) {
                    state = ESCAPE;
                } else if (b == ZEQ_FRAME_START) {
                    state = SYNC;
                } else {
                    store(b);
                }
                break;
            case ESCAPE:
                store(b);
                state = BODY;
                break;
            }
        }
        // The error is held back while a further frame is under way; it is returned once the ring
        // is empty and no frame is open.
        if (error != 0 && state == IDLE)
            return error;

        // The ring is empty here, so room is never zero. It is limited to the stretch before the
        // end of the buffer because one read fills one contiguous piece; the next read starts
        // again at the front.
        unsigned int room = link->ring_free;
        if (room > ZEQ_LINK_RING - link->ring_write)
            room = ZEQ_LINK_RING - link->ring_write;
        int n = zeq_link_read_bytes(link, link->ring + link->ring_write, (int)room);
        if (n == 0)
            return error != 0 ? error : ZEQ_LINK_ERR_NO_REPLY;
        if (n < 0)
            return ZEQ_LINK_ERR_IO;
        link->ring_write = (link->ring_write + (unsigned int)n) % ZEQ_LINK_RING;
        link->ring_fill += (unsigned int)n;
        link->ring_free -= (unsigned int)n;
    }
}

int zeq_link_transact(zeq_link *link, int length)
{
    return zeq_link_transact_echo(link, length, 0);
}

int zeq_link_transact_echo(zeq_link *link, int length, int echo)
{
    if (!link)
        return ZEQ_LINK_ERR_MODE;
    if (length < 0 || length > ZEQ_LINK_BUFFER)
        return ZEQ_LINK_ERR_LENGTH;
    // The default compares the command header: two bytes in application mode, one in the others.
    if (echo <= 0)
        echo = link->mode == ZEQ_MODE_APPLICATION ? 2 : 1;

    // Whatever is still queued belongs to an earlier request; after an
    // unanswered attempt its answer may still be on the way.
    if (link->quiet_ms > 0) {
        int ms = link->quiet_ms;
        // Cleared before the wait, so one missed reply causes one wait; a further time-out sets it
        // again.
        link->quiet_ms = 0;
        zeq_link_wait_quiet(link, ms);
    }
    zeq_link_purge_receive(link);

    int attempts = link->retries + 1;
    for (int attempt = 0; attempt < attempts; attempt++) {
        int sent = zeq_link_send_frame(link, length);
        zeq_usleep(send_pause_us);
        if (sent != 0)
            continue;
        // Frames that answer something else are skipped without sending again. A receive error
        // ends the attempt, and the request goes out anew.
        for (;;) {
            int n = zeq_link_recv_frame(link);
            // Remembered for the next transaction, which first lets a late answer arrive and
            // throws it away.
            if (n == ZEQ_LINK_ERR_NO_REPLY)
                link->quiet_ms = link->timeout_ms;
            if (n < 0)
                break;
            // A frame with no payload, only a checksum, ends the transaction without being
            // matched; the request functions then see a reply that is too short.
            if (n == 0)
                return 0;
            if (link->mode != ZEQ_MODE_LOADER && link->mode != ZEQ_MODE_APPLICATION)
                return ZEQ_LINK_ERR_IO;
            if (answers(link, n, echo))
                return n;
        }
    }
    return ZEQ_LINK_ERR_NO_REPLY;
}

// ---- Read time-outs ----

int zeq_link_push_timeout(zeq_link *link, int ms)
{
    if (!link)
        return 1;
    zeq_timeout_entry *entry = (zeq_timeout_entry *)std::calloc(1, sizeof *entry);
    if (entry) {
        entry->value = link->timeout_ms;
        entry->next = link->timeout_stack;
        link->timeout_stack = entry;
    }
    link->timeout_ms = ms;
    return zeq_link_set_timeouts(link, ms);
}

int zeq_link_pop_timeout(zeq_link *link)
{
    if (!link)
        return 1;
    // Used when the stack is empty, so a pop without a push returns to the default.
    int ms = ZEQ_LINK_TIMEOUT_MS;
    zeq_timeout_entry *top = link->timeout_stack;
    if (top) {
        ms = top->value;
        link->timeout_stack = top->next;
        std::free(top);
    }
    link->timeout_ms = ms;
    return zeq_link_set_timeouts(link, ms);
}

// ---- Request layer ----

uint16_t zeq_cmd(int group, int id)
{
    // Group 0 with id 8 gives 0x0800. Larger values are cut to six and eight bits and not refused.
    return (uint16_t)((group & 0x3F) | ((id & 0xFF) << 8));
}

int zeq_link_read(zeq_link *link, uint16_t cmd, uint8_t *destination, int capacity)
{
    return read_request(link, cmd, nullptr, 0, destination, capacity);
}

int zeq_link_read_idx(zeq_link *link, uint16_t cmd, int index, uint8_t *destination, int capacity)
{
    const uint8_t at[1] = {(uint8_t)index};
    return read_request(link, cmd, at, 1, destination, capacity);
}

// The two index bytes come back at the front of destination, so the cell's data starts at
// destination[2].
int zeq_link_read_cell(zeq_link *link, uint16_t cmd, int channel, int cell, uint8_t *destination, int capacity)
{
    const uint8_t at[2] = {(uint8_t)channel, (uint8_t)cell};
    return read_request(link, cmd, at, 2, destination, capacity);
}

int zeq_link_write_cmd(zeq_link *link, uint16_t cmd)
{
    return write_request(link, cmd, nullptr, 0, nullptr, 0);
}

int zeq_link_write(zeq_link *link, uint16_t cmd, const uint8_t *data, int length)
{
    return write_request(link, cmd, nullptr, 0, data, length);
}

int zeq_link_write_byte(zeq_link *link, uint16_t cmd, int value)
{
    // Only the low eight bits are sent, so a caller with a wider value must check its range first.
    const uint8_t b = (uint8_t)value;
    return write_request(link, cmd, nullptr, 0, &b, 1);
}

int zeq_link_write_idx(zeq_link *link, uint16_t cmd, int index, const uint8_t *data, int length)
{
    const uint8_t at[1] = {(uint8_t)index};
    return write_request(link, cmd, at, 1, data, length);
}

int zeq_link_write_idx_byte(zeq_link *link, uint16_t cmd, int index, int value)
{
    const uint8_t at[1] = {(uint8_t)index};
    const uint8_t b = (uint8_t)value;
    return write_request(link, cmd, at, 1, &b, 1);
}

// ---- Port and pins ----

int zeq_link_configure(zeq_link *link, int baud)
{
    const zeq_ftdi_calls *ft = open_calls(link);
    if (!ft)
        return 1;
    zeq_ft_handle h = link->handle;
    // The purge comes last, so bytes received at the old settings are gone before the first frame.
    // The data format is 8 data bits, one stop bit and no parity, without flow control.
    if (ft->reset_device(h) || ft->set_latency_timer(h, ZEQ_FT_LATENCY_MS) ||
        ft->set_baud_rate(h, (unsigned long)baud) || ft->set_data_characteristics(h, 8, 0, 0) ||
        ft->set_flow_control(h, 0, 0, 0) || ft->purge(h, ZEQ_FT_PURGE_RX | ZEQ_FT_PURGE_TX))
        return 1;
    return 0;
}

int zeq_link_set_timeouts(zeq_link *link, int ms)
{
    const zeq_ftdi_calls *ft = open_calls(link);
    if (!ft)
        return 1;
    return ft->set_timeouts(link->handle, (unsigned long)ms, (unsigned long)ms) ? 1 : 0;
}

int zeq_link_set_pins(zeq_link *link, int bits)
{
    // The mask keeps callers away from the direction bits in the upper half; those are changed by
    // zeq_link_pin_output.
    link->pins |= bits & 0x0F;
    return send_pins(link);
}

int zeq_link_clear_pins(zeq_link *link, int bits)
{
    link->pins &= ~(bits & 0x0F);
    return send_pins(link);
}

int zeq_link_pin_output(zeq_link *link, int pin, int output)
{
    if (pin != 1 && pin != 2 && pin != 4 && pin != 8)
        return 1;
    // The direction bit sits four places above the level bit: pin 2 has level 0x02 and direction
    // 0x20.
    int direction = pin << 4;
    if (output)
        link->pins |= direction;
    else
        link->pins &= ~direction;
    return send_pins(link);
}

int zeq_link_open_first(zeq_link *link)
{
    const zeq_ftdi_calls *ft = zeq_ftdi();
    if (!ft)
        return 1;
    uint32_t count = 0;
    if (ft->list_devices(&count, nullptr, ZEQ_FT_LIST_NUMBER_ONLY) != 0 || count == 0) {
        zeq_link_close_device(link);
        return 1;
    }
    // Tries each device in turn, so one that is in use elsewhere does not keep the next from being
    // opened.
    for (uint32_t i = 0; i < count; i++) {
        zeq_ft_handle h = nullptr;
        if (ft->open((int)i, &h) == 0) {
            link->handle = h;
            link->is_open = 1;
            return 0;
        }
    }
    return 1;
}

int zeq_link_close_device(zeq_link *link)
{
    const zeq_ftdi_calls *ft = zeq_ftdi();
    int rc = 0;
    if (ft && link->handle)
        rc = ft->close(link->handle) ? 1 : 0;
    // The link counts as closed even when the driver reports an error, so a second call does not
    // close the same handle again.
    link->handle = nullptr;
    link->is_open = 0;
    return rc;
}

int zeq_link_purge_receive(zeq_link *link)
{
    // The ring is emptied even without an open device. Clearing only the driver's queue would
    // leave old bytes here to be parsed as the next reply.
    ring_reset(link);
    const zeq_ftdi_calls *ft = open_calls(link);
    if (!ft)
        return 1;
    return ft->purge(link->handle, ZEQ_FT_PURGE_RX) ? 1 : 0;
}

// Waits one interval at a time until nothing has arrived during it, discarding what did. The
// number of rounds is limited so that a device that keeps sending cannot hold the caller forever.
int zeq_link_wait_quiet(zeq_link *link, int ms)
{
    const zeq_ftdi_calls *ft = open_calls(link);
    if (!ft)
        return 0;
    for (int round = 0; round < ZEQ_LINK_QUIET_ROUNDS; round++) {
        zeq_usleep((long)ms * 1000);
        uint32_t queued = 0;
        if (ft->get_queue_status(link->handle, &queued) != 0)
            return 0;
        if (queued == 0)
            return 1;
        zeq_link_purge_receive(link);
    }
    return 0;
}

int zeq_link_read_bytes(zeq_link *link, uint8_t *destination, int room)
{
    const zeq_ftdi_calls *ft = open_calls(link);
    if (!ft || room < 1)
        return -1;
    uint32_t queued = 0;
    if (ft->get_queue_status(link->handle, &queued) != 0)
        return -1;
    // Asks for no more than is already queued, because a read for more would wait out the
    // time-out. With an empty queue it asks for one byte, so the driver does the waiting and a
    // result of 0 means the time-out passed.
    uint32_t ask = queued < (uint32_t)room ? queued : (uint32_t)room;
    if (ask < 1)
        ask = 1;
    uint32_t got = 0;
    if (ft->read(link->handle, destination, ask, &got) != 0)
        return -1;
    return (int)got;
}

int zeq_link_write_bytes(zeq_link *link, const uint8_t *bytes, int count)
{
    const zeq_ftdi_calls *ft = open_calls(link);
    if (!ft)
        return -1;
    uint32_t done = 0;
    // A partial write counts as a failure, since the device would see a frame without its end. The
    // cast is there because the driver call takes a pointer to non-const data.
    if (ft->write(link->handle, (void *)bytes, (uint32_t)count, &done) != 0 || done != (uint32_t)count)
        return -1;
    return 0;
}
