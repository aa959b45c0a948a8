// The device link: byte-level connection to one ZEQ device through its
// USB-serial chip. Owns port set-up, the three link modes (held in reset,
// boot loader, application) chosen through the chip's CBUS pins, the frame
// format, the receive ring, the request/reply transaction with its retries,
// the stack of read time-outs and the request operations every parameter
// request of the library uses.
//
// Every operation blocks the calling thread until it completes or times out;
// a link is used by one thread at a time. Results: 0 or a count on success,
// else a negative link code of device/zeq_status.h.
//
// Frame (both directions): 0x0F 0x0F, payload, checksum, 0x04. Payload and
// checksum bytes equal to 0x04, 0x05 or 0x0F are preceded by the escape 0x05.
// The checksum makes payload plus checksum add up to 0 modulo 256.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "device/zeq_ftdi.h"
#include "device/zeq_progress.h"

enum {
    ZEQ_LINK_BUFFER = 64,        // request and reply payload capacity
    ZEQ_LINK_RING = 256,         // receive ring
    ZEQ_LINK_FRAME_MAX = 512,    // encoded frame buffer of one send
    ZEQ_LINK_RETRIES = 3,        // extra attempts of a transaction
    ZEQ_LINK_TIMEOUT_MS = 100,   // default read and write time-out
    ZEQ_LINK_LOADER_BAUD = 62500,
    ZEQ_LINK_QUIET_ROUNDS = 4    // longest wait for a quiet line, in read time-outs
};

// Link modes: what the device runs.
enum zeq_link_mode {
    ZEQ_MODE_NONE = 0,
    ZEQ_MODE_HOLD = 1,        // held in reset
    ZEQ_MODE_LOADER = 2,      // boot loader at 62500 baud
    ZEQ_MODE_APPLICATION = 3  // application at the open baud rate
};

// CBUS pin bits of the bit-bang byte: level bits 0..3, direction bits 4..7.
enum {
    ZEQ_PIN_CBUS0 = 0x01,
    ZEQ_PIN_RESET = 0x02,  // CBUS1: holds the device in reset while high
    ZEQ_PIN_LOADER = 0x04, // CBUS2: starts the boot loader when reset is released
    ZEQ_PIN_CBUS3 = 0x08
};

// Frame bytes.
enum {
    ZEQ_FRAME_START = 0x0F,
    ZEQ_FRAME_END = 0x04,
    ZEQ_FRAME_ESCAPE = 0x05
};

// A saved read time-out.
typedef struct zeq_timeout_entry {
    int value;                      // ms
    struct zeq_timeout_entry *next; // older entry, or null
} zeq_timeout_entry;

// One open link; zero-filled before zeq_link_init, owned by the zeq_device.
typedef struct zeq_link {
    zeq_ft_handle handle;             // driver handle of the open chip; null when closed
    int is_open;                      // 1 after the chip opened
    int pins;                         // CBUS byte: directions in bits 4..7, levels in bits 0..3
    int mode;                         // zeq_link_mode; 0 when unknown
    int baud;                         // baud rate of the application mode
    int retries;                      // extra attempts of a transaction (3)
    int timeout_ms;                   // current driver read/write time-out (100)
    zeq_timeout_entry *timeout_stack; // saved time-outs, newest first
    uint8_t request[ZEQ_LINK_BUFFER]; // payload of the next request
    uint8_t reply[ZEQ_LINK_BUFFER];   // payload of the last accepted reply
    uint8_t ring[ZEQ_LINK_RING];      // receive ring
    unsigned int ring_write;          // where the next driver read lands, 0..255
    unsigned int ring_read;           // next unparsed byte, 0..255
    unsigned int ring_free;           // free bytes (ring_free + ring_fill = 256)
    unsigned int ring_fill;           // unparsed bytes
    int quiet_ms;                     // after an unanswered attempt: how long the line must be
                                      // quiet before the next request (its read time-out); else 0
    zeq_upload_observer upload_observer; // told how far firmware uploads are; none after init
} zeq_link;

// ---- Life cycle ----

// Sets the defaults (3 retries, 100 ms, mode 0, empty time-out stack) and
// binds the driver. 0; -2 for a null link; -1 when the driver cannot be bound.
int zeq_link_init(zeq_link *link);

// Opens the first chip that opens, makes CBUS1 and CBUS2 outputs driven low,
// configures the port at `baud`, applies the time-out, enters application
// mode (3), empties the ring and waits 100 ms. 0, or -1 with the chip closed
// again on any failure.
int zeq_link_open(zeq_link *link, int baud);

// Closes the chip, unloads the driver and frees the time-out stack. The record
// itself belongs to its owner. A null link is ignored.
void zeq_link_close(zeq_link *link);

// ---- Modes ----

// Switches what the device runs: 1 hold, 2 loader (62500 baud), 3 application
// (the open baud rate). Switching to the current mode costs nothing.
// Waits: 2 ms after asserting reset, then 15 ms (hold, loader) or 1.75 s
// (application) after releasing it. 0; -2 for mode 0 or one outside 1..3;
// -1 when a pin, the port or the time-out cannot be set, and then the mode
// is recorded as 0 (unknown) so that the next request switches again.
int zeq_link_set_mode(zeq_link *link, int mode);

// ---- Frames and transactions ----

// Encodes `length` payload bytes into a frame in `out` (room `capacity`).
// Returns the frame length, or -4 when the frame would not fit.
int zeq_frame_encode(const uint8_t *payload, size_t length, uint8_t *out, size_t capacity);

// Sends the first `length` bytes of `request` as one frame. 0; 1 when the
// frame does not fit its buffer; -1 when the driver fails or writes short.
int zeq_link_send_frame(zeq_link *link, int length);

// Receives the next complete frame into `reply`: bytes already in the ring
// are parsed first, then the driver is read. Returns the payload length, or
// -6 on time-out, -1 on a driver error, -5 for a bad checksum or an empty
// frame, -4 for a frame longer than `reply` (discarded) when no good frame
// follows in the bytes received.
int zeq_link_recv_frame(zeq_link *link);

// Sends the first `length` bytes of `request` and waits for the reply that
// answers it, sending again up to `retries` times when an attempt fails.
// An answer echoes the request's byte 0 (application mode: its low seven
// bits) and, in application mode, byte 1. Replies carry nothing that ties
// them to one request, so a late reply to an earlier request is kept out by
// waiting: the receive queue is emptied before the first attempt, and after
// a transaction in which an attempt went unanswered, the next one first waits
// until the line has been quiet for that transaction's read time-out (at most
// ZEQ_LINK_QUIET_ROUNDS time-outs in all), discarding what arrives. The wait
// scales like every wait of the link (zeq_sleep.h). A reply later than that,
// or a well-formed frame the device sends unasked, can still be taken.
// Returns the reply length (0..63) in `reply`; -6 when every attempt failed;
// -1 when a frame arrives outside loader and application mode.
int zeq_link_transact(zeq_link *link, int length);

// As zeq_link_transact, but the answer must also echo request bytes
// 2 .. echo-1 (the index bytes of an indexed read). A frame that ends
// within the index bytes, all it holds matching, is still taken, for the
// caller to reject.
int zeq_link_transact_echo(zeq_link *link, int length, int echo);

// ---- Read time-outs ----

// Saves the current time-out and makes `ms` current (driver read and write
// time-out). 0, or 1 when the driver refuses.
int zeq_link_push_timeout(zeq_link *link, int ms);

// Restores the newest saved time-out, or 100 ms when none is saved. 0 or 1.
int zeq_link_pop_timeout(zeq_link *link);

// ---- Request layer (application mode) ----

// Command word of a parameter: (group & 0x3F) | (id << 8).
uint16_t zeq_cmd(int group, int id);

// Reads parameter `cmd` into `destination` (room `capacity`): everything
// behind the two echoed header bytes, so an indexed read starts with the
// echoed index bytes. Returns the number of bytes copied; -1 when the
// transaction failed; -7 when the reply does not echo the request;
// -4 when it does not fit. The mode switch's failure is returned unchanged.
int zeq_link_read(zeq_link *link, uint16_t cmd, uint8_t *destination, int capacity);
int zeq_link_read_idx(zeq_link *link, uint16_t cmd, int index, uint8_t *destination, int capacity);
int zeq_link_read_cell(zeq_link *link, uint16_t cmd, int channel, int cell, uint8_t *destination,
                       int capacity);

// Writes parameter `cmd` with no data, `length` data bytes (<= 62, or <= 61
// behind an index byte; else -4) or one byte. 0; -1 when the transaction
// failed; -7 when the reply does not echo the request header.
int zeq_link_write_cmd(zeq_link *link, uint16_t cmd);
int zeq_link_write(zeq_link *link, uint16_t cmd, const uint8_t *data, int length);
int zeq_link_write_byte(zeq_link *link, uint16_t cmd, int value);
int zeq_link_write_idx(zeq_link *link, uint16_t cmd, int index, const uint8_t *data, int length);
int zeq_link_write_idx_byte(zeq_link *link, uint16_t cmd, int index, int value);

// ---- Port and pin operations used above (0 success, 1 driver failure) ----

// Resets the chip, latency 2 ms, `baud`, 8N1, no flow control, purges both ways.
int zeq_link_configure(zeq_link *link, int baud);
int zeq_link_set_timeouts(zeq_link *link, int ms);
// Drive level bits high or low and send the pin byte.
int zeq_link_set_pins(zeq_link *link, int bits);
int zeq_link_clear_pins(zeq_link *link, int bits);
// Makes pin 1, 2, 4 or 8 (CBUS0..3) an output or an input; another pin: 1.
int zeq_link_pin_output(zeq_link *link, int pin, int output);
int zeq_link_open_first(zeq_link *link);
int zeq_link_close_device(zeq_link *link);
// Empties the driver's receive queue and the ring.
int zeq_link_purge_receive(zeq_link *link);
// Waits until the line has been quiet for `ms` (scaled like every wait),
// at most ZEQ_LINK_QUIET_ROUNDS times `ms`, emptying the receive queue of
// whatever arrives meanwhile. 1 when the line was quiet, else 0.
int zeq_link_wait_quiet(zeq_link *link, int ms);
// Bytes read (0 on time-out) or -1; waits for one byte when none is queued.
int zeq_link_read_bytes(zeq_link *link, uint8_t *destination, int room);
// 0, or -1 when the driver fails or writes fewer bytes.
int zeq_link_write_bytes(zeq_link *link, const uint8_t *bytes, int count);
