// Firmware uploads through the device's application: the HDMI parts and the
// HDMI microcontroller.
#include <cstdio>
#include <cstring>

#include "device/zeq_commands.h"
#include "device/zeq_firmware.h"
#include "device/zeq_hdmi_flash.h"
#include "device/zeq_progress.h"
#include "device/zeq_sleep.h"
#include "device/zeq_status.h"

namespace {

const long part_pause_us = 2000000; // after each part position
// Leaves room for the base address, so that base plus offset stays within 32 bits.
const uint32_t max_image = 0xFFFFFFFFu - ZEQ_HDMI_MCU_BASE;

const char *const part_enter_info = "Info: enter HDMI part %d flash writer\n";
const char *const part_title = "Info: writing HDMI part %d flash memory  [%3u %%]";
const char *const mcu_enter_info = "Info: enter HDMI flash writer\n";
const char *const mcu_title = "Info: writing HDMI flash memory         [%3u %%]";
const char *const mcu_enter_failed = "Error: could not start the HDMI flash writer (%d)\n";
const char *const mcu_write_failed = "Error: failed to write to HDMI flash memory (%d).\n";
const char *const mcu_flash_failed = "Error: an error occurred while flashing the HDMI firmware\n";
const char *const mcu_leave_failed = "Error: failed to exit the HDMI flash writer\n";

// Shown part numbers start at 2.
int shown_part(int part)
{
    return part + 2;
}

// Sends the image in 16-byte blocks, each up to five times; `part` selects
// the part addressing. The progress line counts the blocks that succeeded.
int write_blocks(zeq_link *link, const uint8_t *image, size_t size, int part, zeq_progress *progress)
{
    // Stays 0 when size is 0: the loop never runs, a null image is never read and the call
    // succeeds.
    int rc = 0;
    for (size_t offset = 0; offset < size; offset += ZEQ_HDMI_BLOCK) {
        uint8_t block[ZEQ_HDMI_BLOCK] = {0};
        // The true length of the last block is sent along with it, so 40 bytes go out as 16, 16
        // and 8. The zero fill only keeps the rest of the block defined.
        size_t n = size - offset < (size_t)ZEQ_HDMI_BLOCK ? size - offset : (size_t)ZEQ_HDMI_BLOCK;
        std::memcpy(block, image + offset, n);
        // Any non-zero code leads to another send of the same bytes at the same offset. After the
        // fifth, rc holds the code of the last attempt and the upload stops.
        for (int attempt = 0; attempt < ZEQ_HDMI_BLOCK_ATTEMPTS; attempt++) {
            rc = zeq_link_flash_block(link, (uint32_t)offset, block, (int)n, part);
            if (rc == 0)
                break;
        }
        if (rc != 0)
            break;
        zeq_progress_show(progress, offset + n, size);
    }
    zeq_progress_end(progress);
    return rc;
}

// The device is open in application mode and not in standby.
bool ready(zeq_device *device)
{
    if (!device || !device->link || device->link->mode != ZEQ_MODE_APPLICATION)
        return false;
    int power = 0;
    // A power state that cannot be read counts as not ready.
    return zeq_get_power_state(device, &power) == 0 && power != 0;
}

// A null pointer passes with size 0, which is how an absent part is given; callers that need an
// image check for it themselves.
bool image_ok(const uint8_t *image, size_t size)
{
    return (image || size == 0) && size <= max_image;
}

} // namespace

int zeq_hdmi_write_part(zeq_link *link, const uint8_t *image, size_t size, int part)
{
    if (!image_ok(image, size))
        return ZEQ_LINK_ERR_LENGTH;
    // Each of the three phases has its own time-out. The push and pop pairs run even when rc has
    // already failed and only the work between them is skipped, so the time-outs stay balanced on
    // every path.
    zeq_link_push_timeout(link, ZEQ_HDMI_ENTER_TIMEOUT_MS);
    zeq_progress_note(part_enter_info, shown_part(part));
    int rc = zeq_hdmi_part_select(link, part);
    zeq_link_pop_timeout(link);

    zeq_link_push_timeout(link, ZEQ_HDMI_PART_TIMEOUT_MS);
    if (rc == 0) {
        zeq_upload_meter meter;
        zeq_upload_meter_init(&meter, &link->upload_observer, size);
        zeq_progress progress;
        zeq_progress_begin(&progress, part_title, shown_part(part), 0u);
        progress.meter = &meter;
        // The 1 switches on part addressing and is not the part number; zeq_hdmi_part_select has
        // already chosen the part.
        rc = write_blocks(link, image, size, 1, &progress);
    }
    zeq_link_pop_timeout(link);

    zeq_link_push_timeout(link, ZEQ_HDMI_FINISH_TIMEOUT_MS);
    if (rc == 0)
        rc = zeq_hdmi_part_finish(link);
    zeq_link_pop_timeout(link);
    return rc;
}

int zeq_update_hdmi_parts(zeq_device *device, const uint8_t *part0, size_t size0, const uint8_t *part1,
                          size_t size1)
{
    if (!image_ok(part0, size0) || !image_ok(part1, size1))
        return ZEQ_ERR_ARGUMENT;
    int32_t mute = 0;
    // Without a known mute state there would be nothing to restore afterwards, so the upload does
    // not start.
    if (!ready(device) || zeq_get_mute(device, &mute) != 0)
        return ZEQ_ERR_REPLY;

    int rc = zeq_set_mute(device, 1);
    if (rc == 0) {
        const uint8_t *images[ZEQ_HDMI_PARTS] = {part0, part1};
        const size_t sizes[ZEQ_HDMI_PARTS] = {size0, size1};
        for (int part = 0; part < ZEQ_HDMI_PARTS; part++) {
            // A null image skips the writing but not the pause after it, so a call without part 1
            // still waits twice, 4 seconds in all.
            if (images[part]) {
                int failed = zeq_hdmi_write_part(device->link, images[part], sizes[part], part);
                // Leaves at once, without the pause, the next part or the final command. The
                // result of restoring the mute state is dropped so that the caller sees the
                // write's code.
                if (failed != 0) {
                    zeq_set_mute(device, mute);
                    return failed;
                }
            }
            zeq_usleep(part_pause_us);
        }
        rc = zeq_link_write_cmd(device->link, zeq_cmd(0, ZEQ_HDMI_CMD_PARTS_DONE));
    }
    // Also reached when muting itself failed. The restore's own code is returned only if nothing
    // failed earlier.
    int restored = zeq_set_mute(device, mute);
    return rc != 0 ? rc : restored;
}

int zeq_update_hdmi_mcu(zeq_device *device, const uint8_t *image, size_t size)
{
    if (!image || size == 0 || !image_ok(image, size))
        return ZEQ_ERR_ARGUMENT;
    if (!ready(device))
        return ZEQ_ERR_REPLY;
    zeq_link *link = device->link;

    int32_t mute = 0;
    // Remembers whether `mute` holds a state read from the device; only then is it written back at
    // the end.
    bool muted = zeq_get_mute(device, &mute) == 0;
    int rc = muted ? zeq_set_mute(device, 1) : ZEQ_ERR_REPLY;

    zeq_link_push_timeout(link, ZEQ_HDMI_ENTER_TIMEOUT_MS);
    if (rc == 0) {
        zeq_progress_note("%s", mcu_enter_info);
        rc = zeq_hdmi_writer_enter(link);
    }
    if (rc != 0)
        std::fprintf(stderr, mcu_enter_failed, rc);
    zeq_link_pop_timeout(link);

    zeq_link_push_timeout(link, ZEQ_HDMI_MCU_TIMEOUT_MS);
    if (rc == 0) {
        zeq_upload_meter meter;
        zeq_upload_meter_init(&meter, &link->upload_observer, size);
        zeq_progress progress;
        zeq_progress_begin(&progress, mcu_title, 0u);
        progress.meter = &meter;
        rc = write_blocks(link, image, size, 0, &progress);
        if (rc != 0)
            std::fprintf(stderr, mcu_write_failed, rc);
    }
    zeq_link_pop_timeout(link);

    zeq_link_push_timeout(link, ZEQ_HDMI_FINISH_TIMEOUT_MS);
    // The writer is told of the failure, and the result of leaving is ignored so that rc keeps the
    // original cause.
    if (rc != 0) {
        std::fprintf(stderr, "%s", mcu_flash_failed);
        zeq_hdmi_writer_leave(link, 0);
    } else {
        // Leaving is part of a successful upload: if it fails, the whole call fails, although
        // every block was accepted.
        rc = zeq_hdmi_writer_leave(link, 1);
        if (rc != 0)
            std::fprintf(stderr, "%s", mcu_leave_failed);
    }
    zeq_link_pop_timeout(link);

    if (muted) {
        int restored = zeq_set_mute(device, mute);
        // A failed restore is reported only when the upload itself succeeded, so it never hides an
        // earlier code.
        if (rc == 0)
            rc = restored;
    }
    return rc;
}
