// What the stand-in driver and a simulated device say to each other over
// their Unix-domain socket: messages of a type byte, a 16-bit little-endian
// payload length and the payload. Data bytes travel both ways; everything
// else is a control message from the driver to the device.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum zeq_wire_type {
    ZEQ_WIRE_DATA = 'D',      // serial bytes, either direction
    ZEQ_WIRE_BIT_MODE = 'B',  // [pin byte, bit mode]
    ZEQ_WIRE_BAUD = 'R',      // baud rate, uint32
    ZEQ_WIRE_DATA_CHAR = 'C', // [data bits, stop bits, parity] as the driver was given them
    ZEQ_WIRE_FLOW = 'F',      // flow control uint16, xon, xoff
    ZEQ_WIRE_PURGE = 'P',     // [purge mask]: 1 receive, 2 transmit
    ZEQ_WIRE_RESET = 'Z',     // chip reset, no payload
    ZEQ_WIRE_LATENCY = 'L',   // [latency timer ms]
    ZEQ_WIRE_TIMEOUTS = 'T',  // read ms, write ms, uint32 each
    // From the device only:
    ZEQ_WIRE_HELLO = 'H',     // first message: the device announces its silences
    ZEQ_WIRE_SILENCE = 'S'    // nothing more will come for what the driver sent
};

enum {
    ZEQ_WIRE_HEADER = 3,
    ZEQ_WIRE_MAX_PAYLOAD = 0xFFFF
};

// Time-outs: a device that announced itself with HELLO says SILENCE where
// it will not answer, and a read waiting for bytes times out exactly there
// instead of after the read time-out. So a test need not wait for time-outs.
// A read otherwise gives up after the read time-out, as the chip does, so a
// device that stops (a simulator paused or hung) is a lost link as soon as
// with the real chip. Tests on a loaded machine, where the simulator may
// answer late, set ZEQ_SIM_PATIENCE_MS: a read then waits that long (or the
// read time-out, if longer) for a device that marks its silences.
#define ZEQ_SIM_SOCKET_ENV "ZEQ_SIM_SOCKET"
#define ZEQ_SIM_PATIENCE_ENV "ZEQ_SIM_PATIENCE_MS"

static inline void zeq_wire_put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static inline uint32_t zeq_wire_get_u32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void zeq_wire_header(uint8_t *out, int type, size_t length)
{
    out[0] = (uint8_t)type;
    out[1] = (uint8_t)length;
    out[2] = (uint8_t)(length >> 8);
}

// Receive side: collects bytes from the socket and hands out whole messages.
typedef struct zeq_wire_reader {
    uint8_t buffer[ZEQ_WIRE_HEADER + ZEQ_WIRE_MAX_PAYLOAD];
    size_t fill;     // bytes held
    size_t consumed; // bytes of messages already handed out
} zeq_wire_reader;

// Sends one message whole. 0, or -1 when the peer is gone.
int zeq_wire_send(int fd, int type, const uint8_t *payload, size_t length);

// Reads what the socket holds without waiting. Bytes read (> 0), 0 when the
// peer closed, -1 on error, -2 when nothing was waiting.
int zeq_wire_receive(int fd, zeq_wire_reader *reader);

// The next whole message: 1 with its type, payload and length (valid until
// the next call), else 0.
int zeq_wire_next(zeq_wire_reader *reader, int *type, const uint8_t **payload, size_t *length);
