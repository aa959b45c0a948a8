// A whole settings file read once, with one verdict.
#include "device/zeq_settings_read.h"

#include <stdio.h>
#include <string.h>

#include "device/zeq_file.h"
#include "device/zeq_file_sections.h"

const char* zeq_section_name(int section)
{
    // Indexed by zeq_section, so the order must be the enum's. The strings are also the names
    // looked up in the file, so changing one would break the test for a lacking section.
    static const char* const names[ZEQ_SECTION_COUNT] = { "control", "setup", "inputs", "presets", "calibration" };
    return section >= 0 && section < ZEQ_SECTION_COUNT ? names[section] : "";
}

// Refuses the file with the failure of `from` (line, key, reason).
static void refuse_as(zeq_settings_read* read, const zeq_file_report* from)
{
    read->refused = 1;
    read->file.failed = 1;
    read->file.line = from->line;
    memcpy(read->file.key, from->key, sizeof read->file.key);
    memcpy(read->file.reason, from->reason, sizeof read->file.reason);
}

int zeq_settings_read_ini(zeq_settings_read* read, const dictionary* d, const char* path, int model)
{
    // Only the verdict and the reports are reset. The records are left alone, since a section that
    // is not read must keep what the caller put there.
    read->refused = 0;
    read->format = 0;
    read->model = 0;
    zeq_file_report_init(&read->file);
    for (int s = 0; s < ZEQ_SECTION_COUNT; ++s) {
        read->state[s] = ZEQ_SECTION_ABSENT;
        zeq_file_report_init(&read->section[s]);
    }
    if (zeq_read_file_version_ini_report(&read->format, &read->model, d, path, &read->file) != 0) {
        read->model = 0;
        read->refused = 1;
        return 1;
    }
    if (read->model != ZEQ_MODEL_4096) {
        char name[32];
        char reason[ZEQ_FILE_REASON_SIZE];
        zeq_model_name(name, sizeof name, read->model);
        snprintf(reason, sizeof reason, "The file is for the %s, a model this software does not support.", name);
        zeq_file_report_begin(&read->file);
        zeq_file_report_fail(&read->file, d, path, NULL, "version:model", reason);
        zeq_file_report_end();
        read->refused = 1;
        return 1;
    }

    zeq_file_report* r = read->section;
    // A braced list is evaluated left to right, so the loads run in enum order and failed[s]
    // belongs to section s. All five run even after one fails, so every section gets its report.
    const int failed[ZEQ_SECTION_COUNT] = {
        zeq_control_load_ini_report(&read->control, d, path, &r[ZEQ_SECTION_CONTROL]),
        zeq_setup_load_ini_report(&read->setup, d, path, model, &r[ZEQ_SECTION_SETUP]),
        zeq_inputs_load_ini_report(&read->inputs, d, path, model, &r[ZEQ_SECTION_INPUTS]),
        zeq_presets_load_ini_report(&read->presets, d, path, &r[ZEQ_SECTION_PRESETS]),
        zeq_calibration_load_ini_report(&read->calibration, d, path, model, &r[ZEQ_SECTION_CALIBRATION]),
    };
    for (int s = 0; s < ZEQ_SECTION_COUNT; ++s) {
        // From format 2 on each section has its own keys: one the file lacks
        // is absent. Older files keep keys of one record in several sections.
        const int lacking = read->format >= 2 && iniparser_find_entry(d, zeq_section_name(s)) == 0;
        // When presets fail to load from a format 3 file that has no such section, the state is
        // ABSENT and nothing is refused; in a format 1 file the same failure gives DAMAGED and
        // refuses the file.
        read->state[s] = !failed[s] ? ZEQ_SECTION_READ : lacking ? ZEQ_SECTION_ABSENT : ZEQ_SECTION_DAMAGED;
        // The first damaged section in enum order gives the reason: with inputs and calibration
        // both damaged, the file report tells of inputs.
        if (read->state[s] == ZEQ_SECTION_DAMAGED && !read->refused)
            refuse_as(read, &r[s]);
    }
    return read->refused;
}

int zeq_settings_file_read(zeq_settings_read* read, const char* path, int model)
{
    zeq_file_report_init(&read->file);
    dictionary* d = zeq_file_load_report(path, &read->file);
    // Leaves the same state as a refusal before the sections are reached, so a caller can look at
    // every state and report here too.
    if (d == NULL) {
        read->refused = 1;
        read->format = 0;
        read->model = 0;
        for (int s = 0; s < ZEQ_SECTION_COUNT; ++s) {
            read->state[s] = ZEQ_SECTION_ABSENT;
            zeq_file_report_init(&read->section[s]);
        }
        return 1;
    }
    const int rc = zeq_settings_read_ini(read, d, path, model);
    iniparser_freedict(d);
    return rc;
}
