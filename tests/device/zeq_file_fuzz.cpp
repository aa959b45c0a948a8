// Fuzzes the settings-file loaders: any file gives a clear failure or valid
// records that save again, with finite numbers only.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "device/zeq_file.h"
#include "device/zeq_validate.h"

// Every value the saver wrote is finite: no item of a line but a name's
// reads as "nan" or "inf".
static void require_finite(const char* text)
{
    char line[4096];
    for (const char* s = text; *s != '\0';) {
        size_t n = strcspn(s, "\n");
        snprintf(line, sizeof line, "%.*s", (int)(n < sizeof line ? n : sizeof line - 1), s);
        s += n + (s[n] == '\n');
        const char* eq = strchr(line, '=');
        if (line[0] == '#' || eq == NULL || strstr(line, "name") != NULL)
            continue;
        char* save = NULL;
        for (char* item = strtok_r((char*)eq + 1, " \t", &save); item != NULL; item = strtok_r(NULL, " \t", &save)) {
            char* end = NULL;
            double v = strtod(item, &end);
            if (end != item && *end == '\0' && !isfinite(v))
                abort();
        }
    }
}

// A loaded record must already be valid, and its saver must accept it and
// write only finite numbers.
template <typename Record, typename Validate, typename Save>
static void check(const Record& r, Validate validate, Save save)
{
    Record copy;
    if (validate(&copy, &r) != 0)
        abort();
    char* text = NULL;
    size_t length = 0;
    FILE* f = open_memstream(&text, &length);
    if (f == NULL)
        abort();
    if (save(&r, f) != 0)
        abort();
    fclose(f);
    require_finite(text);
    free(text);
}

// Every loader on the file at `path`.
static void load_all(const char* path)
{
    int format = 0, model = 0;
    zeq_read_file_version(&format, &model, path);
    zeq_control control;
    if (zeq_control_load(&control, path) == 0)
        check(control, zeq_control_validate, zeq_control_save);
    zeq_setup setup;
    if (zeq_setup_load(&setup, path, ZEQ_MODEL_4096) == 0)
        check(setup, [](zeq_setup* d, const zeq_setup* s) { return zeq_setup_validate(d, s, ZEQ_MODEL_4096); },
              [](const zeq_setup* s, FILE* out) { return zeq_setup_save(s, out, ZEQ_MODEL_4096); });
    zeq_inputs inputs;
    if (zeq_inputs_load(&inputs, path, ZEQ_MODEL_4096) == 0)
        check(inputs, [](zeq_inputs* d, const zeq_inputs* s) { return zeq_inputs_validate(d, s, 5); },
              [](const zeq_inputs* s, FILE* out) { return zeq_inputs_save(s, out, ZEQ_MODEL_4096); });
    zeq_presets presets;
    if (zeq_presets_load(&presets, path) == 0)
        check(presets, zeq_presets_validate, zeq_presets_save);
    zeq_calibration calibration;
    if (zeq_calibration_load(&calibration, path, ZEQ_MODEL_4096) == 0)
        check(calibration, zeq_calibration_validate, zeq_calibration_save);
}

// Each input in a file of its own, removed again: nothing is left behind in
// the temporary folder, whatever the number of jobs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* dir = getenv("TMPDIR");
    char path[4096];
    snprintf(path, sizeof path, "%s/zeq_file_fuzz.XXXXXX", dir && *dir ? dir : "/tmp");
    int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    FILE* f = fdopen(fd, "wb");
    if (f == NULL) {
        close(fd);
        unlink(path);
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    load_all(path);
    unlink(path);
    return 0;
}
