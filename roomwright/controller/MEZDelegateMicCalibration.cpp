#include "roomwright/controller/MEZDelegate.h"

#include "device/zeq_debug.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MicCalibration.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <cstdio>
#include <cstring>
#include <string>

void MEZDelegate::readMicCalibrationFile(const char* path)
{
    // Nothing changes unless the file opens and holds a row: a loaded curve
    // survives a bad choice.
    std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        zeq_debug_printf("Error opening mic data file.\n");
        return;
    }
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    std::fclose(file);

    const MicCalibrationTable table = parseMicCalibration(text);
    // Rows as read, on request only; never the file's own bytes.
    for (const MicCalibrationRow& row : table.rows)
        zeq_debug_printf("%lf Hz %lf dB\n", row.hz, row.dB);
    for (int line : table.unreadable)
        zeq_debug_printf("Could not read line %d in mic cal file!\n", line);
    // An empty, binary or foreign file would give a flat curve without a word.
    if (table.rows.empty()) {
        Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon, "Microphone calibration",
                              "No line of " + externalText(path)
                                  + " reads as a frequency in Hz and a level in dB.\n"
                                    "The microphone calibration stays as it was.",
                              {{"OK", 1, {}}}});
        return;
    }

    MeasurementSettings& applied = currentProject.measurement;
    micCalibrationCurve(table, applied.mic_cal_Hz, applied.mic_cal_dB, kMicCalPoints);
    applied.mic_cal_loaded = 1;
    std::memcpy(&project.measurement, &applied, sizeof project.measurement);
}
