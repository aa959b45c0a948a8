// Fuzzes the microphone calibration parser: any text gives at most 1024
// rows, each finite in single precision, and the curve built from them is
// finite.
#include "roomwright/controller/MicCalibration.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MicCalibrationTable table = parseMicCalibration(std::string(reinterpret_cast<const char*>(data), size));
    if (table.rows.size() > (size_t)kMicCalMaxRows)
        std::abort();
    for (const MicCalibrationRow& row : table.rows)
        if (!std::isfinite((float)row.hz) || !std::isfinite((float)row.dB))
            std::abort();
    float hz[60], dB[60];
    micCalibrationCurve(table, hz, dB, 60);
    for (int k = 0; k < 60; ++k)
        if (!std::isfinite(hz[k]) || !std::isfinite(dB[k]))
            std::abort();
    return 0;
}
