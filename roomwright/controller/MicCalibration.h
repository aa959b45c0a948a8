// A measurement microphone's calibration table: text in, rows out, and the
// curve on the calibration library's 60-point grid. Pure: no files, no output.
//
// The text holds one row per line, a frequency in Hz and a level in dB
// separated by white space. Lines starting with a double quote, a number sign
// or a semicolon are comments. A line whose two numbers cannot be read, or
// are not finite in single precision, is reported and skipped.
#pragma once

#include <string>
#include <vector>

constexpr int kMicCalMaxRows = 1024;  // rows read; the rest of the text is ignored
constexpr int kMicCalLineMax = 999;   // characters of a line that are looked at

struct MicCalibrationRow
{
    double hz;
    double dB;
};

struct MicCalibrationTable
{
    std::vector<MicCalibrationRow> rows; // at most kMicCalMaxRows, in text order
    // Each unreadable line by the number of non-comment lines before it.
    std::vector<int> unreadable;
};

MicCalibrationTable parseMicCalibration(const std::string& text);

// Grid point k (0..count-1) runs logarithmically from 10 Hz to 20000 Hz; each
// takes the level of the row nearest in frequency (the earlier on a tie),
// 0 dB without rows. hz and dB hold count floats.
void micCalibrationCurve(const MicCalibrationTable& table, float* hz, float* dB, int count);
