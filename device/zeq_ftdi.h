// Binding of the USB-serial chip's driver (the D2XX library), loaded by name
// at run time. The fifteen entry points and the module handle are shared by
// the whole process; only one link exists per program.
//
// The library's name is "libftd2xx.so" unless the environment variable
// ZEQ_D2XX_LIBRARY names another file.
#pragma once

#include <stdint.h>

struct zeq_link;

// The driver library the link loads: the file ZEQ_D2XX_LIBRARY names when it
// is set and not empty, else "libftd2xx.so" (found on the library path).
const char *zeq_ftdi_library_name(void);

// Calling convention of the driver: every call returns 0 on success.
// Values passed by value are widened to unsigned long, so they reach the
// driver whole whatever width it declares; counts written back are 32-bit.
typedef uint32_t zeq_ft_status;
typedef void *zeq_ft_handle;

typedef zeq_ft_status (*zeq_ft_open_fn)(int index, zeq_ft_handle *handle);
typedef zeq_ft_status (*zeq_ft_list_devices_fn)(void *arg1, void *arg2, uint32_t flags);
typedef zeq_ft_status (*zeq_ft_close_fn)(zeq_ft_handle handle);
typedef zeq_ft_status (*zeq_ft_read_fn)(zeq_ft_handle handle, void *buffer, uint32_t count, uint32_t *done);
typedef zeq_ft_status (*zeq_ft_write_fn)(zeq_ft_handle handle, void *buffer, uint32_t count, uint32_t *done);
typedef zeq_ft_status (*zeq_ft_set_baud_rate_fn)(zeq_ft_handle handle, unsigned long baud);
typedef zeq_ft_status (*zeq_ft_set_data_characteristics_fn)(zeq_ft_handle handle, unsigned char bits,
                                                            unsigned char stop_bits, unsigned char parity);
typedef zeq_ft_status (*zeq_ft_set_flow_control_fn)(zeq_ft_handle handle, unsigned short flow,
                                                    unsigned char xon, unsigned char xoff);
typedef zeq_ft_status (*zeq_ft_reset_device_fn)(zeq_ft_handle handle);
typedef zeq_ft_status (*zeq_ft_purge_fn)(zeq_ft_handle handle, unsigned long mask);
typedef zeq_ft_status (*zeq_ft_set_timeouts_fn)(zeq_ft_handle handle, unsigned long read_ms,
                                                unsigned long write_ms);
typedef zeq_ft_status (*zeq_ft_get_queue_status_fn)(zeq_ft_handle handle, uint32_t *queued);
typedef zeq_ft_status (*zeq_ft_set_latency_timer_fn)(zeq_ft_handle handle, unsigned char ms);
typedef zeq_ft_status (*zeq_ft_set_bit_mode_fn)(zeq_ft_handle handle, unsigned char mask, unsigned char mode);
typedef zeq_ft_status (*zeq_ft_get_bit_mode_fn)(zeq_ft_handle handle, unsigned char *mode);

// Flags and arguments the link uses.
static const uint32_t ZEQ_FT_LIST_NUMBER_ONLY = 0x80000000u; // FT_ListDevices: arg1 gets the chip count
enum {
    ZEQ_FT_BITMODE_CBUS = 0x20, // FT_SetBitMode: CBUS bit-bang, mask = pin byte
    ZEQ_FT_PURGE_RX = 1,
    ZEQ_FT_PURGE_TX = 2,
    ZEQ_FT_LATENCY_MS = 2
};

// The bound entry points, in binding order.
struct zeq_ftdi_calls {
    zeq_ft_open_fn open;
    zeq_ft_list_devices_fn list_devices;
    zeq_ft_close_fn close;
    zeq_ft_read_fn read;
    zeq_ft_write_fn write;
    zeq_ft_set_baud_rate_fn set_baud_rate;
    zeq_ft_set_data_characteristics_fn set_data_characteristics;
    zeq_ft_set_flow_control_fn set_flow_control;
    zeq_ft_reset_device_fn reset_device;
    zeq_ft_purge_fn purge;
    zeq_ft_set_timeouts_fn set_timeouts;
    zeq_ft_get_queue_status_fn get_queue_status;
    zeq_ft_set_latency_timer_fn set_latency_timer;
    zeq_ft_set_bit_mode_fn set_bit_mode;
    zeq_ft_get_bit_mode_fn get_bit_mode; // bound, never called
};

// Loads the driver and resolves all fifteen calls; clears the link's handle
// and is_open. 0 on success; 1 for a null link, a missing library
// ("<name> not found!" on standard error only when diagnostics are asked
// for: the programs' box tells it) or a missing call ("Some function not
// found in <name>", one line on standard error).
int zeq_ftdi_bind(struct zeq_link *link);

// Closes the link's handle if one is held, unloads the driver and clears the
// process-wide binding. A null link only unloads.
void zeq_ftdi_unbind(struct zeq_link *link);

// The bound calls, or null while no driver is bound.
const struct zeq_ftdi_calls *zeq_ftdi(void);
