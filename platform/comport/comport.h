// Numbered serial (COM) ports on POSIX termios, standing in for the Windows
// COM-port layer. Port n is the device path in the environment variable
// ZEQ_COM<n> when set (tests point it at a pseudo-terminal), else
// /dev/ttyUSB<n-1>. Each open port runs a reader thread that collects the
// received bytes in a ring (platform/comport/comport_ring.h); the audio
// callback takes them with ReadCOMDevice. Status: 0 success, 255 failure.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    COMPORT_MAX_PORT = 64,     // highest port number
    COMPORT_COMMAND_SIZE = 5,  // bytes in one command written by WriteCOMDevice
};

// --- naming ------------------------------------------------------------------

// Writes the device path of port (1..COMPORT_MAX_PORT) into path (size bytes,
// NUL-terminated). Returns 0, or 255 for a bad port number or a short buffer.
uint8_t comport_device_path(int port, char *path, size_t size);

// --- life cycle ----------------------------------------------------------------

// Opens port for reading and writing, exclusively: 115200 baud, 8 data bits,
// no parity, one stop bit, raw; DTR on and RTS off where the device has them.
// Starts the port's reader thread and waits 200 ms for it. Ports above
// COMPORT_MAX_PORT print a message and fail; so does a port already open here.
// Returns 0 or 255.
uint8_t OpenCOMDevice(int port);

// Closes every open port: stops its reader thread (promptly), discards what
// the port and its ring still hold and releases the device.
void CloseCOMDevices(void);

// --- transfer ------------------------------------------------------------------

// Writes the COMPORT_COMMAND_SIZE bytes of command with DTR dropped for the
// write and raised 10 ms after it; waits at most 1000 ms for the device to
// take them. Returns 0 when all bytes went out, else 255.
uint8_t WriteCOMDevice(int port, const uint8_t *command);

// Moves the bytes the reader thread collected since the last call, oldest
// first, into buffer (capacity bytes; 1999 always suffice).
// Returns their number, 0 when none came or the port is not open.
// Real-time safe: no allocation, no lock, no output.
uint16_t ReadCOMDevice(int port, uint8_t *buffer, size_t capacity);

// --- diagnostics -------------------------------------------------------------

// Unread bytes in port's ring, and bytes dropped because the ring was full
// since the port was opened (either pointer may be null). Returns 0, or 255
// when the port is not open.
uint8_t comport_stats(int port, size_t *unread, size_t *dropped);
