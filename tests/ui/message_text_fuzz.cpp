// Fuzzes past the file readers into the text the programs show: a settings
// file through the loaders with a report, its reason and replacement list,
// and a project file through Roomwright's readers and their problem text,
// each made into the message string as the programs make it. Every message
// must be valid UTF-8 of bounded length, whatever the file's bytes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "device/zeq_file_report.h"
#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/project/ProjectFile.h"
#include "roomwright/controller/ProjectState.h"
#include "ui/ExternalText.h"

static char g_path[] = "/tmp/message_text_fuzz.XXXXXX";
static ProjectState g_project;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int fd = mkstemp(g_path);
    if (fd < 0)
        abort();
    close(fd);
    return 0;
}

// Valid text, ending at its terminator, at most `limit` bytes.
static void check(const juce::String& message, size_t limit)
{
    // A copy: converting the string again may move the bytes toRawUTF8 gave.
    const std::string raw = message.toStdString();
    const size_t bytes = strlen(raw.c_str());
    if (bytes > limit || !juce::CharPointer_UTF8::isValidString(raw.c_str(), (int)bytes + 1))
        abort();
    // Decoding and encoding again gives the same bytes.
    if (juce::String(message.toUTF32()).toStdString() != raw.substr(0, bytes))
        abort();
}

// Setwright's open and Roomwright's import: the reason, then the list.
static void settingsMessages()
{
    zeq_file_report report;
    zeq_file_report_init(&report);
    int format = 0, model = 0;
    zeq_read_file_version_report(&format, &model, g_path, &report);
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_calibration calibration;
    zeq_control_load_report(&control, g_path, &report);
    zeq_setup_load_report(&setup, g_path, ZEQ_MODEL_4096, &report);
    zeq_inputs_load_report(&inputs, g_path, ZEQ_MODEL_4096, &report);
    zeq_presets_load_report(&presets, g_path, &report);
    zeq_calibration_load_report(&calibration, g_path, ZEQ_MODEL_4096, &report);

    char reason[ZEQ_FILE_REASON_SIZE + ZEQ_FILE_KEY_SIZE + 32];
    if (zeq_file_report_describe(&report, reason, sizeof reason) == 0)
        check("Unable to load the file.\n\n" + externalText(reason, sizeof reason), 4096);
    juce::String list;
    for (int i = 0; i < report.replaced_count; ++i) {
        const zeq_file_replacement& r = report.replaced[i];
        list << externalText(r.key, sizeof r.key) << ": \""
             << externalText(r.file_value, sizeof r.file_value, kExternalTextQuoteChars) << "\" -> "
             << externalText(r.used_value, sizeof r.used_value) << "\n";
    }
    check("These values of the file are out of range or no numbers:\n\n" + list, 16384);
}

// Roomwright's open: the first problem of the readers.
static void projectMessage()
{
    std::string problem;
    std::unique_ptr<dictionary, decltype(&iniparser_freedict)> d(iniLoadFileOnce(g_path, problem),
                                                                 &iniparser_freedict);
    if (d != nullptr) {
        initProjectState(g_project, 16000);
        if (readProjectSections(g_project, d.get(), &problem) == 0)
            readMixerSections(g_project, d.get(), &problem);
    }
    if (!problem.empty())
        check("Could not open measurement project.\n" + externalText(problem.data(), problem.size()), 8192);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fopen(g_path, "wb");
    if (f == NULL)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    settingsMessages();
    projectMessage();
    return 0;
}
