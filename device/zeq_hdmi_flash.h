// The device application's HDMI flash commands: choosing an HDMI part's
// flash writer and finishing it, entering and leaving the HDMI
// microcontroller's flash writer, and sending one flash block.
//
// Flash block (command 0.8, a write): [0x40, 0x08, n + 1, address as 32 bits
// little-endian, n data bytes, checksum], n <= 56, the checksum being the
// two's complement of the 8-bit sum of the data bytes. A part is addressed
// at the image offset, the HDMI microcontroller at the offset plus 0x3000.
//
// Results: 0; the link's negative code of the write (the mode switch's
// failure unchanged); -4 for a length or part out of range.
#pragma once

#include <stdint.h>

#include "device/zeq_link.h"

enum {
    ZEQ_HDMI_BLOCK_DATA_MAX = 56,  // data bytes of one flash block
    ZEQ_HDMI_MCU_BASE = 0x3000,    // HDMI microcontroller address of image offset 0
    ZEQ_HDMI_PARTS = 2             // parts 0 and 1
};

// Commands of group 0 used by the HDMI uploads.
enum {
    ZEQ_HDMI_CMD_WRITER = 7,       // HDMI microcontroller flash writer: 0 enter, 1 / 2 leave
    ZEQ_HDMI_CMD_BLOCK = 8,        // one flash block
    ZEQ_HDMI_CMD_PARTS_DONE = 11,  // all parts written
    ZEQ_HDMI_CMD_PART = 12,        // part flash writer: part 0 or 1
    ZEQ_HDMI_CMD_PART_DONE = 13    // part written
};

// Values of the HDMI microcontroller writer command.
enum {
    ZEQ_HDMI_WRITER_ENTER = 0,
    ZEQ_HDMI_WRITER_SUCCESS = 1,
    ZEQ_HDMI_WRITER_FAILURE = 2
};

// ---- Part flash writer (application mode) ----

// Chooses the flash writer of HDMI part `part` (0 or 1): writes 0.12 = part.
int zeq_hdmi_part_select(zeq_link *link, int part);

// Tells the device the chosen part is written: 0.13 without data.
int zeq_hdmi_part_finish(zeq_link *link);

// ---- HDMI microcontroller flash writer (application mode) ----

// Enters the writer: 0.7 = 0.
int zeq_hdmi_writer_enter(zeq_link *link);

// Leaves the writer: 0.7 = 1 when `success` is non-zero, else 2.
int zeq_hdmi_writer_leave(zeq_link *link, int success);

// ---- Blocks ----

// Sends `n` (0..56) bytes of `data` as one flash block at image offset
// `offset`: addressed at the offset when `part` is non-zero, else at the
// offset plus 0x3000. Does not switch the link's mode. 0 when the reply is
// exactly 0x40 0x08; -1 when the transaction failed; -7 for another reply;
// -4 for n out of range or an address beyond 32 bits; -2 without a link.
int zeq_link_flash_block(zeq_link *link, uint32_t offset, const uint8_t *data, int n, int part);
