// Requests of the device's boot loader: erase, write and read of the
// microcontroller flash and of the DSP flash. The loader runs while the link
// is in loader mode (62500 baud); each request switches the link there first.
//
// Request: byte 0 the loader command, then its bytes; addresses are 24 bits,
// little-endian. The microcontroller's flash is addressed at the image offset
// plus 0x800 (the loader keeps the first 0x800 bytes), the DSP's at the image
// offset itself. Replies echo byte 0.
//
// Results: 0 (or a count) on success; the mode switch's failure unchanged;
// -1 when the transaction failed; -7 when the reply is not the one expected;
// -4 for a length, count or address the request cannot carry.
#pragma once

#include <stdint.h>

#include "device/zeq_link.h"

enum {
    ZEQ_LOADER_DATA_MAX = 59,        // data bytes of one request (n < 60)
    ZEQ_LOADER_ROW = 8,              // a microcontroller write counts rows of 8 bytes
    ZEQ_LOADER_MCU_BASE = 0x800,     // microcontroller flash address of image offset 0
    ZEQ_LOADER_ADDRESS_END = 0x1000000 // addresses are 24 bits
};

// Loader commands (request byte 0).
enum zeq_loader_command {
    ZEQ_LOADER_INFO = 0x00,      // 00 02: loader information (device/zeq_device.h)
    ZEQ_LOADER_READ_MCU = 0x01,
    ZEQ_LOADER_WRITE_MCU = 0x02,
    ZEQ_LOADER_ERASE_MCU = 0x03,
    ZEQ_LOADER_READ_DSP = 0x06,
    ZEQ_LOADER_WRITE_DSP = 0x07,
    ZEQ_LOADER_ERASE_DSP = 0x08
};

// ---- Microcontroller flash ----

// Erases `count` (0..255) units at image offset `offset`: request 03, count,
// address. The reply must be the one byte 03.
int zeq_loader_erase_mcu(zeq_link *link, uint32_t offset, int count);

// Writes `n` bytes (a multiple of 8, below 60) from `data` at image offset
// `offset`: request 02, n / 8, address, data. The reply must be the one byte 02.
int zeq_loader_write_mcu(zeq_link *link, uint32_t offset, const uint8_t *data, int n);

// Reads `n` bytes (below 60) at image offset `offset` into `destination`
// (room n): request 01, n, address. The reply must be exactly the five
// request bytes followed by the n data bytes. 0 on success.
int zeq_loader_read_mcu(zeq_link *link, uint32_t offset, uint8_t *destination, int n);

// ---- DSP flash ----

// Erases the whole DSP flash: request 08 02; the reply must be the one byte 08.
int zeq_loader_erase_dsp(zeq_link *link);

// Writes `n` bytes (below 60) at `offset`: request 07, n, address, data.
// The reply must be the one byte 07.
int zeq_loader_write_dsp(zeq_link *link, uint32_t offset, const uint8_t *data, int n);

// Reads `n` bytes (below 60) at `offset` into `destination`: request 06, n,
// address; the reply as for the microcontroller read.
int zeq_loader_read_dsp(zeq_link *link, uint32_t offset, uint8_t *destination, int n);
