// Run-time binding of the USB-serial driver.
#include "device/zeq_ftdi.h"

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/zeq_debug.h"
#include "device/zeq_link.h"

namespace {

// Loads the USB-serial driver at run time and publishes its entry points through one process-wide
// table. zeq_ftdi_bind fills the table only once every symbol is found, zeq_ftdi hands it out
// while the binding lasts, and zeq_ftdi_unbind closes the link's handle before unloading. The
// shared state has no lock, so calls from several threads need outside ordering.
const char default_library[] = "libftd2xx.so";

void *module = nullptr;
zeq_ftdi_calls calls;
bool bound = false;

// Entry points in binding order, with their slots in `calls`.
struct entry {
    const char *name;
    void **slot;
};

} // namespace

const char *zeq_ftdi_library_name(void)
{
    const char *env = std::getenv("ZEQ_D2XX_LIBRARY");
    return (env && *env) ? env : default_library;
}

int zeq_ftdi_bind(zeq_link *link)
{
    if (!link)
        return 1;
    // A repeated bind skips loading and only resets the link below. It overwrites the handle
    // without closing it, so bind before opening the device.
    if (!bound) {
        const char *name = zeq_ftdi_library_name();
        // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
        void *lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            // Without the driver the program runs offline, and its box names
            // the library among the reasons; the line is a diagnostic.
            zeq_debug_printf("%s not found!\n", name);
            return 1;
        }
        // Symbols are collected in a local table, so a failed bind leaves the shared one
        // untouched.
        zeq_ftdi_calls found;
        std::memset(&found, 0, sizeof found);
        const entry entries[] = {
            {"FT_Open", (void **)&found.open},
            {"FT_ListDevices", (void **)&found.list_devices},
            {"FT_Close", (void **)&found.close},
            {"FT_Read", (void **)&found.read},
            {"FT_Write", (void **)&found.write},
            {"FT_SetBaudRate", (void **)&found.set_baud_rate},
            {"FT_SetDataCharacteristics", (void **)&found.set_data_characteristics},
            {"FT_SetFlowControl", (void **)&found.set_flow_control},
            {"FT_ResetDevice", (void **)&found.reset_device},
            {"FT_Purge", (void **)&found.purge},
            {"FT_SetTimeouts", (void **)&found.set_timeouts},
            {"FT_GetQueueStatus", (void **)&found.get_queue_status},
            {"FT_SetLatencyTimer", (void **)&found.set_latency_timer},
            {"FT_SetBitMode", (void **)&found.set_bit_mode},
            {"FT_GetBitMode", (void **)&found.get_bit_mode},
        };
        for (const entry &e : entries) {
            *e.slot = dlsym(lib, e.name);
            if (!*e.slot) {
                std::fprintf(stderr, "Some function not found in %s\n", name);
                dlclose(lib);
                return 1;
            }
        }
        module = lib;
        calls = found;
        bound = true;
    }
    link->handle = nullptr;
    link->is_open = 0;
    return 0;
}

void zeq_ftdi_unbind(zeq_link *link)
{
    // The close call lives in the library, so it must run before dlclose.
    if (link && link->handle && bound)
        calls.close(link->handle);
    if (link) {
        link->handle = nullptr;
        link->is_open = 0;
    }
    if (module)
        dlclose(module);
    module = nullptr;
    // The old addresses are invalid after unloading; clearing them also affects pointers callers
    // still hold to this table.
    std::memset(&calls, 0, sizeof calls);
    bound = false;
}

const zeq_ftdi_calls *zeq_ftdi(void)
{
    return bound ? &calls : nullptr;
}
