// Device connection: open and close, version record, loader information,
// power, store, reset and measurement routing.
#include "device/zeq_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/zeq_status.h"

// Keeps one device record in step with the hardware behind its link. Opening allocates the link
// and then fills the record by a version read in application mode or, failing that, by the
// loader's information; closing gives both up. The mode-switching reads clear the old version
// fields before asking, so a failed query does not leave stale numbers behind. The whole-device
// commands then go out over the same link, slow ones under a longer time-out. On 64-bit targets
// the assert pins the layout: 16 single bytes, two 4-byte integers and the 8-byte pointer.
static_assert(sizeof(void *) != 8 || sizeof(zeq_device) == 32, "zeq_device is a 32-byte record");

namespace {

const int version_timeout_ms = 1000;
const int power_timeout_ms = 5100;
const int store_timeout_ms = 3000;
const int patch_from_version = 900;

enum {
    LOADER_INFO_CMD = 0x00,
    LOADER_INFO_ARG = 0x02,
    LOADER_INFO_REPLY = 4
};

// Leaves num_outputs and link alone, so it can run in the middle of a conversation with the
// device.
void clear_version(zeq_device *device)
{
    device->loader_info[0] = device->loader_info[1] = 0;
    device->fw_major = device->fw_minor = device->fw_patch = 0;
    device->dsp_major = device->dsp_minor = 0;
    device->hdmi_hw = device->hdmi_major = device->hdmi_minor = 0;
    std::memset(device->version_extra, 0, sizeof device->version_extra);
    device->model = 0;
}

// Runs a write under a longer read time-out, restored whatever the outcome.
int write_byte_slow(zeq_device *device, uint16_t cmd, int value, int timeout_ms)
{
    zeq_link_push_timeout(device->link, timeout_ms);
    int rc = zeq_link_write_byte(device->link, cmd, value);
    zeq_link_pop_timeout(device->link);
    return rc;
}

} // namespace

int zeq_firmware_version(const zeq_device *device)
{
    // Firmware 9.02 gives 902. A null device gives 0, which falls below any version gate.
    return device ? device->fw_major * 100 + device->fw_minor : 0;
}

// ---- Life cycle ----

int zeq_open(zeq_device *device, int baud)
{
    if (!device)
        return ZEQ_ERR_ARGUMENT;
    // The old contents are wiped unread, so a record that still owns a link must go through
    // zeq_close first or that link is lost.
    std::memset(device, 0, sizeof *device);
    zeq_link *link = (zeq_link *)std::calloc(1, sizeof *link);
    if (!link)
        return ZEQ_ERR_MEMORY;
    // The open is tried only after a successful init; either failure ends in the same clean-up.
    if (zeq_link_init(link) != 0 || zeq_link_open(link, baud) != 0) {
        zeq_link_close(link);
        std::free(link);
        return ZEQ_ERR_REPLY;
    }
    // From here the record owns the link, so later failures go through zeq_close instead of
    // freeing it by hand.
    device->link = link;
    // The mode the link reports after opening decides which side is asked first.
    int rc = link->mode == ZEQ_MODE_LOADER ? zeq_read_loader_info(device) : zeq_read_version_app(device);
    if (rc == 0)
        return 0;
    // A silent application with a live boot loader is still opened, so that
    // new firmware can be uploaded.
    if (zeq_read_loader_info(device) == 0)
        return 0;
    zeq_close(device);
    return ZEQ_ERR_REPLY;
}

void zeq_device_init_offline(zeq_device *device)
{
    if (!device)
        return;
    clear_version(device);
    device->model = ZEQ_MODEL_16;
}

void zeq_close(zeq_device *device)
{
    if (!device)
        return;
    if (device->link) {
        // Must come before the link is closed, as the switch needs it. The result is ignored so
        // that the memory is released even when the device no longer answers.
        zeq_link_set_mode(device->link, ZEQ_MODE_APPLICATION);
        zeq_link_close(device->link);
        std::free(device->link);
    }
    // Also nulls the link, so a second close finds nothing to free.
    std::memset(device, 0, sizeof *device);
}

// ---- Version and loader ----

int zeq_read_version_app(zeq_device *device)
{
    if (!device || !device->link)
        return ZEQ_ERR_REPLY;
    // The time-out covers the mode switch as well as the read; the pop below is reached on success
    // and failure alike.
    zeq_link_push_timeout(device->link, version_timeout_ms);
    int rc = zeq_link_set_mode(device->link, ZEQ_MODE_APPLICATION);
    if (rc == 0) {
        // Done only after the switch succeeded: a failed switch keeps the earlier version fields,
        // a failed read leaves them at 0.
        clear_version(device);
        rc = zeq_read_version(device, device);
        // Runs after a failed read too; the model is then still 0 from the clearing, so the
        // outputs become 0.
        device->num_outputs = device->model == ZEQ_MODEL_16 ? 16 : 0;
    }
    zeq_link_pop_timeout(device->link);
    return rc != 0 ? ZEQ_ERR_REPLY : 0;
}

int zeq_read_loader_info(zeq_device *device)
{
    if (!device || !device->link)
        return ZEQ_ERR_REPLY;
    zeq_link_push_timeout(device->link, version_timeout_ms);
    int rc = zeq_link_set_mode(device->link, ZEQ_MODE_LOADER);
    if (rc == 0) {
        clear_version(device);
        rc = zeq_loader_info(device);
    }
    zeq_link_pop_timeout(device->link);
    return rc != 0 ? ZEQ_ERR_REPLY : 0;
}

int zeq_loader_info(zeq_device *device)
{
    if (!device || !device->link)
        return ZEQ_LINK_ERR_MODE;
    zeq_link *link = device->link;
    // Switches the mode itself, so it can also be called without zeq_read_loader_info, which folds
    // the link codes returned here into 1.
    int rc = zeq_link_set_mode(link, ZEQ_MODE_LOADER);
    if (rc != 0)
        return rc;
    std::memset(link->request, 0, sizeof link->request);
    link->request[0] = LOADER_INFO_CMD;
    link->request[1] = LOADER_INFO_ARG;
    int n = zeq_link_transact(link, 2);
    if (n < 0)
        return ZEQ_LINK_ERR_IO;
    // The first two reply bytes must echo the request, which tells this answer from one to another
    // command.
    if (n != LOADER_INFO_REPLY || link->reply[0] != LOADER_INFO_CMD || link->reply[1] != LOADER_INFO_ARG)
        return ZEQ_LINK_ERR_MISMATCH;
    // The two data bytes are stored swapped: a reply of 00 02 05 01 gives loader_info {1, 5}.
    device->loader_info[0] = link->reply[3];
    device->loader_info[1] = link->reply[2];
    return 0;
}

int zeq_read_version(zeq_device *device, zeq_device *destination)
{
    if (!device || !destination)
        return ZEQ_ERR_REPLY;
    uint8_t v[ZEQ_VERSION_MAX_BYTES];
    int n = zeq_link_read(device->link, zeq_cmd(0, 6), v, (int)sizeof v);
    // A negative count is caught here too, and the destination is still untouched at this point.
    if (n < ZEQ_VERSION_MIN_BYTES)
        return ZEQ_ERR_REPLY;
    destination->fw_major = v[0];
    destination->fw_minor = v[1];
    destination->dsp_major = v[2];
    destination->dsp_minor = v[3];
    destination->hdmi_hw = v[4];
    destination->hdmi_major = v[5];
    destination->hdmi_minor = v[6];
    // 13 is the 7 leading bytes plus the 6 extra ones; a shorter record would leave part of the
    // copy unread from the device.
    if (n >= 13)
        std::memcpy(destination->version_extra, v + 7, sizeof destination->version_extra);
    else
        std::memset(destination->version_extra, 0, sizeof destination->version_extra);
    destination->model = ZEQ_MODEL_16;
    // Needs fw_major and fw_minor already stored, since the version is computed from the
    // destination. Firmware 9.02 with 14 bytes takes v[13]; the same firmware with 13 bytes, or
    // 8.07 with 14, gives 0.
    destination->fw_patch = (zeq_firmware_version(destination) >= patch_from_version && n >= 14) ? v[13] : 0;
    return 0;
}

// ---- Whole-device commands ----

int zeq_get_power_state(zeq_device *device, int *state)
{
    if (!device || !state)
        return ZEQ_ERR_REPLY;
    uint8_t v[ZEQ_LINK_BUFFER];
    int n = zeq_link_read(device->link, zeq_cmd(1, 0), v, (int)sizeof v);
    if (n < 1)
        return ZEQ_ERR_REPLY;
    *state = v[0];
    return 0;
}

int zeq_set_power_state(zeq_device *device, int on)
{
    if (!device)
        return ZEQ_LINK_ERR_MODE;
    return write_byte_slow(device, zeq_cmd(1, 0), on ? 1 : 0, power_timeout_ms);
}

int zeq_store_settings(zeq_device *device)
{
    if (!device)
        return ZEQ_LINK_ERR_MODE;
    return write_byte_slow(device, zeq_cmd(0, 18), 0, store_timeout_ms);
}

int zeq_send_reset(zeq_device *device)
{
    if (!device)
        return ZEQ_LINK_ERR_MODE;
    return zeq_link_write_cmd(device->link, zeq_cmd(0, 5));
}

int zeq_set_measurement_mode(zeq_device *device, int32_t mode, int32_t on)
{
    // Checked before the device, so a bad mode is reported even when working offline.
    if (mode < 0 || mode >= ZEQ_MEASUREMENT_MODES) {
        std::fprintf(stderr, "Error: invalid measurement mode (%d).\n", (int)mode);
        return ZEQ_ERR_REPLY;
    }
    if (!device)
        return ZEQ_LINK_ERR_MODE;
    return zeq_link_write_idx_byte(device->link, zeq_cmd(0, 4), mode, on != 0 ? 1 : 0);
}
