/*
 * Turns calibration text into rows and samples those rows onto a logarithmic frequency grid. The
 * parser fills a table in text order, and the curve function searches that whole table for each
 * grid point, so rows need no sorting.
 */
#include "roomwright/controller/MicCalibration.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float kGridLow_Hz = 10.0f;
constexpr float kGridRatio = 2000.0f; // 20000 Hz / 10 Hz

bool isComment(const std::string& line)
{
    return !line.empty() && (line[0] == '"' || line[0] == '#' || line[0] == ';');
}
} // namespace

MicCalibrationTable parseMicCalibration(const std::string& text)
{
    MicCalibrationTable table;
    int lineIndex = 0; // non-comment lines so far
    size_t begin = 0;
    while (begin < text.size() && (int)table.rows.size() < kMicCalMaxRows) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, std::min<size_t>(end - begin, kMicCalLineMax));
        // Continues after the full line, so characters cut off by kMicCalLineMax are not taken for
        // a new row.
        begin = end + 1;
        if (isComment(line))
            continue;
        MicCalibrationRow row {};
        // Values are used in single precision: beyond its range they are unreadable too.
        if (std::sscanf(line.c_str(), "%lf %lf", &row.hz, &row.dB) == 2 && std::isfinite((float)row.hz)
            && std::isfinite((float)row.dB))
            table.rows.push_back(row);
        else
            table.unreadable.push_back(lineIndex);
        // Counts good and unreadable lines alike; an empty line counts too and is reported as
        // unreadable.
        ++lineIndex;
    }
    return table;
}

void micCalibrationCurve(const MicCalibrationTable& table, float* hz, float* dB, int count)
{
    for (int k = 0; k < count; ++k) {
        // With count 3 the points are 10, about 447 and 20000 Hz; a count of 1 gives 10 Hz without
        // dividing by zero.
        const float grid = kGridLow_Hz * std::pow(kGridRatio, count > 1 ? (float)k / (float)(count - 1) : 0.0f);
        hz[k] = grid;
        dB[k] = 0.0f;
        float best = INFINITY;
        for (const MicCalibrationRow& row : table.rows) {
            const float distance = std::fabs((float)(row.hz - grid));
            if (distance < best) {
                best = distance;
                dB[k] = (float)row.dB;
            }
        }
    }
}
