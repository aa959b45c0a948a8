// Fuzz target: what the device answers, above the frame layer. One input is
// a script (script_driver.cpp) that answers every request: the version
// record while the device opens (the loader information when that fails),
// then a byte picking the firmware to work at, then pairs of an operation
// byte and an index byte (reply_operations.h), each operation's answers
// following its pair. Every call must end, and what a reader accepts must
// fit its record.
#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include "device/zeq_device.h"
#include "device/zeq_sleep.h"
#include "reply_operations.h"

namespace {

struct Script {
    void (*load)(const uint8_t *, size_t) = nullptr;
    int (*next)() = nullptr;

    Script()
    {
        setenv("ZEQ_D2XX_LIBRARY", ZEQ_SCRIPT_DRIVER, 1);
        zeq_usleep_set_scale(0.0);
        // Held open, so the driver and its script outlive every close.
        void *lib = dlopen(ZEQ_SCRIPT_DRIVER, RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            std::abort();
        load = (void (*)(const uint8_t *, size_t))dlsym(lib, "zeq_script_driver_load");
        next = (int (*)())dlsym(lib, "zeq_script_driver_next");
        if (!load || !next)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Script script;
    static const std::vector<zeqtest::replies::Op> ops = zeqtest::replies::operations();
    script.load(data, size);

    zeq_device device;
    if (zeq_open(&device, ZEQ_OPEN_BAUD) != 0)
        return 0;
    zeqtest::replies::pickFirmware(&device, script.next());
    for (;;) {
        int op = script.next();
        int index = script.next();
        if (op < 0 || index < 0)
            break;
        ops[(size_t)op % ops.size()](&device, (unsigned)index);
    }
    zeq_close(&device);
    return 0;
}
