// Firmware uploads of the ZEQ device: the microcontroller and DSP images
// through the device's boot loader (device/zeq_loader.h), the HDMI part and
// HDMI microcontroller images through its application
// (device/zeq_hdmi_flash.h), with their checks, retries and progress.
//
// Progress and information go to the progress stream (device/zeq_progress.h;
// none unless a program asks for it), and to the link's upload observer as
// bytes over all passes of one upload (the microcontroller's erase, write and
// verify; the DSP's write and verify; one HDMI part or the HDMI
// microcontroller's write); faults go to standard error. The uploads run on
// one thread that owns the device.
//
// DSP upload buffer: a 16-byte header, then the image with the bit order of
// every byte reversed:
//   offset 0   4 bytes  magic "CORV"
//   offset 4   4 bytes  image length in bytes (little-endian)
//   offset 8   4 bytes  header length, 16
//   offset 12  4 bytes  CRC-32 of the image before bit reversal (reflected
//                       polynomial 0xEDB88320, initial value 0, no final
//                       inversion)
//   offset 16  length   the image, each byte bit-reversed
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "device/zeq_device.h"

enum {
    ZEQ_MCU_IMAGE_BYTES = 63487,        // the microcontroller image Setwright carries
    ZEQ_DSP_IMAGE_BYTES = 223396,       // the DSP image
    ZEQ_HDMI_PART_IMAGE_BYTES = 286720, // the HDMI 2.0b part image
    ZEQ_HDMI_MCU_IMAGE_BYTES = 512000,  // the HDMI microcontroller image

    ZEQ_DSP_HEADER_BYTES = 16,
    ZEQ_LOADER_BLOCK = 48,              // bytes per loader write and read
    ZEQ_HDMI_BLOCK = 16,                // bytes per HDMI flash block
    ZEQ_HDMI_BLOCK_ATTEMPTS = 5,        // sends of one HDMI block before it fails

    ZEQ_LOADER_TIMEOUT_MS = 500,        // erase, write and verify
    ZEQ_LOADER_ENTER_TIMEOUT_MS = 1000, // back to the application after an upload
    ZEQ_HDMI_ENTER_TIMEOUT_MS = 1000,   // choosing a part's writer, entering the writer
    ZEQ_HDMI_PART_TIMEOUT_MS = 10000,   // blocks of a part
    ZEQ_HDMI_MCU_TIMEOUT_MS = 1000,     // blocks of the HDMI microcontroller
    ZEQ_HDMI_FINISH_TIMEOUT_MS = 3000   // finishing a part, leaving the writer
};

// ---- Image helpers ----

// One step of the reflected CRC-32 (polynomial 0xEDB88320, table-driven):
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF] for each of `count` bytes.
// No inversion on the way in or out; the DSP header starts from 0.
uint32_t zeq_crc32_update(uint32_t crc, const uint8_t *bytes, size_t count);

// Reverses the bit order of each of `count` bytes in place (bit 0 becomes bit 7).
void zeq_bit_reverse(uint8_t *bytes, size_t count);

// Fills `buffer` (room size + 16 bytes) with the DSP upload buffer of the
// `size`-byte image. 0; 4 when the image is missing or its length does not
// fit the header.
int zeq_dsp_buffer(uint8_t *buffer, const uint8_t *image, size_t size);

// ---- Uploads through the boot loader ----
// Each enters the loader (device/zeq_device.h zeq_read_loader_info), erases,
// writes and verifies in 48-byte blocks under a 500 ms read time-out, and on
// success returns the device to its application and reads its version again
// (1 when that fails). A failed upload prints its message, leaves the device
// in its boot loader and returns the failing step's code (1 when the loader
// does not answer or a block reads back different). 4 for a missing or empty
// image, or one too long for the loader's addresses, before anything is sent.

// Microcontroller image (Setwright: 63487 bytes), at flash offset + 0x800.
int zeq_update_mcu(zeq_device *device, const uint8_t *image, size_t size);

// DSP image (Setwright: 223396 bytes), sent as the DSP upload buffer; the
// last block is padded with 0xFF. 1 also when the buffer cannot be allocated
// (then nothing is sent).
int zeq_update_dsp(zeq_device *device, const uint8_t *image, size_t size);

// ---- Uploads through the application ----
// The device must be open in application mode and powered (power state not
// 0), else 1 before anything is written. The device is muted during the
// upload and given back the mute state it had, also after a failure. Blocks
// of 16 bytes; a refused block is sent again, 5 sends in all.

// Writes one HDMI part (0 or 1): chooses its writer, writes the image at its
// offsets (under 10000 ms) and finishes the part (under 3000 ms). 0 or the
// failing command's code; -4 for a missing image of non-zero size.
int zeq_hdmi_write_part(zeq_link *link, const uint8_t *image, size_t size, int part);

// Writes part 0, then part 1 (either image may be null: absent), waiting 2 s
// after each of the two, then tells the device the parts are done (0.11).
// Setwright passes the 286720-byte part image as part 0 and no part 1.
// 0, 1 (not ready, mute state unreadable) or the first failing command's
// code; 4 for a missing image of non-zero size, before anything is sent.
int zeq_update_hdmi_parts(zeq_device *device, const uint8_t *part0, size_t size0, const uint8_t *part1,
                          size_t size1);

// Writes the HDMI microcontroller image (Setwright: 512000 bytes) at offset +
// 0x3000 inside the device's HDMI flash writer, which it leaves with success
// or failure. 0, 1 (not ready, mute state unreadable) or the failing code;
// 4 for a missing or empty image, before anything is sent.
int zeq_update_hdmi_mcu(zeq_device *device, const uint8_t *image, size_t size);
