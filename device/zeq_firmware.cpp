// Firmware images and the uploads through the device's boot loader.
#include "device/zeq_firmware.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/zeq_loader.h"
#include "device/zeq_progress.h"
#include "device/zeq_status.h"

namespace {

// ---- CRC-32 table of the reflected polynomial ----

const uint32_t crc_polynomial = 0xEDB88320u;

struct crc_table {
    uint32_t entry[256];
};

// Each entry is what remains of its index after eight shifts towards the low end, with the
// polynomial folded in whenever a 1 falls out. Index 128 needs seven plain shifts to reach 1, and
// the eighth gives entry 0xEDB88320; index 0 stays 0.
constexpr crc_table make_crc_table()
{
    crc_table t = {};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++)
            c = (c & 1) ? (c >> 1) ^ crc_polynomial : c >> 1;
        t.entry[i] = c;
    }
    return t;
}

// Built at compile time, so the table is ready before any code runs and needs no start-up order or
// locking.
constexpr crc_table crc = make_crc_table();

const char dsp_magic[4] = {'C', 'O', 'R', 'V'};

// Stores the value low byte first whatever the host's byte order: 223396 is 0x000368A4 and becomes
// A4 68 03 00.
void put_u32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)((v >> (8 * i)) & 0xFF);
}

// ---- One flash memory of the boot loader ----

typedef int (*block_write_fn)(zeq_link *, uint32_t, const uint8_t *, int);
typedef int (*block_read_fn)(zeq_link *, uint32_t, uint8_t *, int);

// What differs between the two memories during writing and verifying, so that write_pass and
// verify_pass can serve both. Erasing works differently for each and stays outside.
struct loader_flash {
    block_write_fn write;
    block_read_fn read;
    const char *write_title;
    const char *verify_title;
    const char *write_failed; // printf formats given the code
    const char *read_failed;
};

// The fields are filled by position. The four strings share one type, so a swapped pair would
// still compile and print the wrong message.
const loader_flash mcu_flash = {
    zeq_loader_write_mcu,
    zeq_loader_read_mcu,
    "Info: writing PIC flash memory          [%3d %%]",
    "Info: verifying PIC flash memory        [%3d %%]",
    "Error: failed to write to PIC flash memory (%d).\n",
    "Error: failed to read from PIC flash memory (%d).\n",
};

// The failure texts here hold no conversion, so the code that report() passes along is ignored by
// printf.
const loader_flash dsp_flash = {
    zeq_loader_write_dsp,
    zeq_loader_read_dsp,
    "Info: writing DSP flash memory          [%3d %%]",
    "Info: verifying DSP flash memory        [%3d %%]",
    "Error: failed to write DSP flash memory.\n",
    "Error: failed to read from DSP flash memory.\n",
};

const char *const mcu_erase_title = "Info: erasing PIC flash memory          [%3d %%]";
const char *const mcu_erase_failed = "Error: failed to erase PIC flash memory (%d).\n";
const char *const dsp_erase_info = "Info: erasing DSP flash memory\n";
const char *const dsp_erase_failed = "Error: failed to erase DSP flash memory\n";
const char *const difference_found = "Error: difference found at offset %u.\n";

// Needs offset < size, since the unsigned subtraction would wrap otherwise. A size of 100 gives
// 48, 48 and then 4.
size_t block_bytes(size_t offset, size_t size)
{
    size_t left = size - offset;
    return left < (size_t)ZEQ_LOADER_BLOCK ? left : (size_t)ZEQ_LOADER_BLOCK;
}

void report(const char *format, int code)
{
    std::fprintf(stderr, format, code);
}

// Sends one erase per 48-byte step, so 100 bytes take erases at 0, 48 and 96. The first failing
// code ends the loop and is returned.
int erase_mcu(zeq_link *link, size_t size, zeq_upload_meter *meter)
{
    zeq_progress progress;
    zeq_progress_begin(&progress, mcu_erase_title, 0);
    progress.meter = meter;
    int rc = 0;
    for (size_t offset = 0; offset < size && rc == 0; offset += ZEQ_LOADER_BLOCK) {
        rc = zeq_loader_erase_mcu(link, (uint32_t)offset, 1);
        if (rc == 0)
            zeq_progress_show(&progress, offset + ZEQ_LOADER_BLOCK, size);
    }
    zeq_progress_end(&progress);
    if (rc != 0)
        report(mcu_erase_failed, rc);
    return rc;
}

// Writes `data` in 48-byte blocks, the last one padded with 0xFF.
int write_pass(zeq_link *link, const loader_flash &flash, const uint8_t *data, size_t size,
               zeq_upload_meter *meter)
{
    zeq_progress progress;
    zeq_progress_begin(&progress, flash.write_title, 0);
    progress.meter = meter;
    int rc = 0;
    for (size_t offset = 0; offset < size && rc == 0; offset += ZEQ_LOADER_BLOCK) {
        uint8_t block[ZEQ_LOADER_BLOCK];
        size_t n = block_bytes(offset, size);
        // Refilled in every round, so a short last block carries 0xFF after its data and not stale
        // bytes. With 100 bytes, the third block holds 4 data bytes and 44 of padding.
        std::memset(block, 0xFF, sizeof block);
        std::memcpy(block, data + offset, n);
        rc = flash.write(link, (uint32_t)offset, block, ZEQ_LOADER_BLOCK);
        // Progress counts the n image bytes without the padding, so a complete pass ends at
        // exactly `size`, which is what the meter totals of the callers are built on.
        if (rc == 0)
            zeq_progress_show(&progress, offset + n, size);
    }
    zeq_progress_end(&progress);
    if (rc != 0)
        report(flash.write_failed, rc);
    return rc;
}

// Reads the flash back in 48-byte blocks and compares the bytes of `data`.
int verify_pass(zeq_link *link, const loader_flash &flash, const uint8_t *data, size_t size,
                zeq_upload_meter *meter)
{
    zeq_progress progress;
    zeq_progress_begin(&progress, flash.verify_title, 0);
    progress.meter = meter;
    int rc = 0;
    // `size` stands for "no difference", which works because a block's offset is always below it.
    size_t differs = size;
    for (size_t offset = 0; offset < size && rc == 0 && differs == size; offset += ZEQ_LOADER_BLOCK) {
        uint8_t block[ZEQ_LOADER_BLOCK];
        size_t n = block_bytes(offset, size);
        std::memset(block, 0xFF, sizeof block);
        rc = flash.read(link, (uint32_t)offset, block, ZEQ_LOADER_BLOCK);
        if (rc != 0)
            break;
        // Only the n image bytes are compared; whatever the flash holds in the padding of the last
        // block does not matter.
        if (std::memcmp(block, data + offset, n) != 0)
            differs = offset;
        else
            zeq_progress_show(&progress, offset + n, size);
    }
    zeq_progress_end(&progress);
    if (rc != 0) {
        report(flash.read_failed, rc);
        return rc;
    }
    // The printed offset is the start of the differing block, not the byte itself: a wrong byte at
    // 100 is reported as 96.
    if (differs != size) {
        std::fprintf(stderr, difference_found, (unsigned)differs);
        return ZEQ_ERR_REPLY;
    }
    return 0;
}

// Enters the boot loader and makes the loader's read time-out current.
// 0, or 1 (time-out restored) when the loader does not answer.
int enter_loader(zeq_device *device)
{
    int rc = zeq_read_loader_info(device);
    if (!device || !device->link)
        return ZEQ_ERR_REPLY;
    // Pushed only after the loader information was read, so that read still runs under the
    // time-out in force before.
    zeq_link_push_timeout(device->link, ZEQ_LOADER_TIMEOUT_MS);
    // The pop keeps pushes and pops balanced: a caller that gets an error must not call
    // leave_loader, and one that gets 0 must call it exactly once.
    if (rc != 0) {
        zeq_link_pop_timeout(device->link);
        return ZEQ_ERR_REPLY;
    }
    return 0;
}

// After an upload: restores the time-out and, when all went well, restarts
// the device into its new application and reads its version (1 on failure).
int leave_loader(zeq_device *device, int rc)
{
    // Popped before the outcome is looked at, so failed uploads restore the time-out too, and the
    // version read below runs under the caller's own time-out.
    zeq_link_pop_timeout(device->link);
    if (rc != 0)
        return rc;
    return zeq_read_version_app(device) != 0 ? ZEQ_ERR_REPLY : 0;
}

} // namespace

// ---- Image helpers ----

uint32_t zeq_crc32_update(uint32_t value, const uint8_t *bytes, size_t count)
{
    // The state is the plain running value, so a long input can be fed in pieces by passing each
    // result on to the next call. Starting from 0, the single byte 0x80 gives 0xEDB88320, while
    // leading zero bytes leave the value at 0.
    for (size_t i = 0; i < count; i++)
        value = (value >> 8) ^ crc.entry[(value ^ bytes[i]) & 0xFF];
    return value;
}

void zeq_bit_reverse(uint8_t *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        uint8_t b = bytes[i];
        // Swaps the nibbles, then the bit pairs within each nibble, then neighbouring bits: 0x01
        // becomes 0x10, 0x40 and finally 0x80. A second call restores the original bytes.
        b = (uint8_t)(((b & 0xF0) >> 4) | ((b & 0x0F) << 4));
        b = (uint8_t)(((b & 0xCC) >> 2) | ((b & 0x33) << 2));
        b = (uint8_t)(((b & 0xAA) >> 1) | ((b & 0x55) << 1));
        bytes[i] = b;
    }
}

int zeq_dsp_buffer(uint8_t *buffer, const uint8_t *image, size_t size)
{
    // The upper bound keeps header plus image within 32 bits. A null image is accepted only with
    // size 0, which yields a bare header with length and CRC 0.
    if (!buffer || (!image && size > 0) || size > 0xFFFFFFFFu - ZEQ_DSP_HEADER_BYTES)
        return ZEQ_ERR_ARGUMENT;
    std::memcpy(buffer, dsp_magic, sizeof dsp_magic);
    put_u32(buffer + 4, (uint32_t)size);
    put_u32(buffer + 8, ZEQ_DSP_HEADER_BYTES);
    // Taken from the untouched image; the reversal below works on the copy in `buffer`, so the
    // caller's bytes never change.
    put_u32(buffer + 12, zeq_crc32_update(0, image, size));
    // A null image can reach this point when size is 0, and memcpy must not be given a null
    // pointer even for no bytes.
    if (size > 0)
        std::memcpy(buffer + ZEQ_DSP_HEADER_BYTES, image, size);
    zeq_bit_reverse(buffer + ZEQ_DSP_HEADER_BYTES, size);
    return 0;
}

// ---- Uploads through the boot loader ----

int zeq_update_mcu(zeq_device *device, const uint8_t *image, size_t size)
{
    // Besides the base address, one whole block is held back, so that a padded last block still
    // ends within the loader's addresses.
    if (!image || size == 0 || size > ZEQ_LOADER_ADDRESS_END - ZEQ_LOADER_MCU_BASE - ZEQ_LOADER_BLOCK)
        return ZEQ_ERR_ARGUMENT;
    if (enter_loader(device) != 0)
        return ZEQ_ERR_REPLY;
    zeq_link *link = device->link;
    zeq_upload_meter meter;
    // Widened before multiplying, so three times the size cannot overflow where size_t has 32
    // bits. The one meter is shared by all three passes.
    zeq_upload_meter_init(&meter, &link->upload_observer, 3 * (uint64_t)size); // erase, write, verify
    int rc = erase_mcu(link, size, &meter);
    // Each pass runs only if the one before returned 0, so rc ends up as the code of the first
    // failure.
    if (rc == 0)
        rc = write_pass(link, mcu_flash, image, size, &meter);
    if (rc == 0)
        rc = verify_pass(link, mcu_flash, image, size, &meter);
    return leave_loader(device, rc);
}

int zeq_update_dsp(zeq_device *device, const uint8_t *image, size_t size)
{
    if (!image || size == 0 || size > ZEQ_LOADER_ADDRESS_END - ZEQ_DSP_HEADER_BYTES - ZEQ_LOADER_BLOCK)
        return ZEQ_ERR_ARGUMENT;
    size_t total = size + ZEQ_DSP_HEADER_BYTES;
    // Allocated and filled before the loader is entered, so running out of memory leaves the
    // device untouched in its application.
    uint8_t *buffer = (uint8_t *)std::malloc(total);
    if (!buffer)
        return ZEQ_ERR_REPLY;
    zeq_dsp_buffer(buffer, image, size);
    if (enter_loader(device) != 0) {
        std::free(buffer);
        return ZEQ_ERR_REPLY;
    }
    zeq_link *link = device->link;
    zeq_upload_meter meter;
    // The DSP erase is a single command without progress and is not counted. For a 223396-byte
    // image the total is 2 * 223412 = 446824.
    zeq_upload_meter_init(&meter, &link->upload_observer, 2 * (uint64_t)total); // write, verify
    zeq_progress_note("%s", dsp_erase_info);
    int rc = zeq_loader_erase_dsp(link);
    if (rc != 0)
        std::fprintf(stderr, "%s", dsp_erase_failed);
    if (rc == 0)
        rc = write_pass(link, dsp_flash, buffer, total, &meter);
    if (rc == 0)
        rc = verify_pass(link, dsp_flash, buffer, total, &meter);
    // Called after failures as well, because it takes back the time-out pushed by enter_loader.
    rc = leave_loader(device, rc);
    std::free(buffer);
    return rc;
}
