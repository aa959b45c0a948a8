// Fuzzes the settings-file loaders: any file gives a clear failure or valid
// records that save again.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "device/zeq_file.h"
#include "device/zeq_validate.h"

static char g_path[] = "/tmp/zeq_file_fuzz.XXXXXX";

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int fd = mkstemp(g_path);
    if (fd < 0)
        abort();
    close(fd);
    return 0;
}

// A loaded record must already be valid, and its saver must accept it.
template <typename Record, typename Validate, typename Save>
static void check(const Record& r, Validate validate, Save save)
{
    Record copy;
    if (validate(&copy, &r) != 0)
        abort();
    FILE* f = fopen("/dev/null", "w");
    if (save(&r, f) != 0)
        abort();
    fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(g_path, "wb");
    if (f == NULL)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    int format = 0, model = 0;
    zeq_read_file_version(&format, &model, g_path);
    zeq_control control;
    if (zeq_control_load(&control, g_path) == 0)
        check(control, zeq_control_validate, zeq_control_save);
    zeq_setup setup;
    if (zeq_setup_load(&setup, g_path, ZEQ_MODEL_4096) == 0)
        check(setup, [](zeq_setup* d, const zeq_setup* s) { return zeq_setup_validate(d, s, ZEQ_MODEL_4096); },
              [](const zeq_setup* s, FILE* out) { return zeq_setup_save(s, out, ZEQ_MODEL_4096); });
    zeq_inputs inputs;
    if (zeq_inputs_load(&inputs, g_path, ZEQ_MODEL_4096) == 0)
        check(inputs, [](zeq_inputs* d, const zeq_inputs* s) { return zeq_inputs_validate(d, s, 5); },
              [](const zeq_inputs* s, FILE* out) { return zeq_inputs_save(s, out, ZEQ_MODEL_4096); });
    zeq_presets presets;
    if (zeq_presets_load(&presets, g_path) == 0)
        check(presets, zeq_presets_validate, zeq_presets_save);
    zeq_calibration calibration;
    if (zeq_calibration_load(&calibration, g_path, ZEQ_MODEL_4096) == 0)
        check(calibration, zeq_calibration_validate, zeq_calibration_save);
    return 0;
}
