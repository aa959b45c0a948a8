// The ranges the mixer's readers bring values read from files into: each as
// the program itself keeps the value (the page that edits it, the device's
// record and commands, the calibration library), so that its own files read
// unchanged. One table for the readers and for whatever checks what they
// promise.
#pragma once

#include <limits>

#include "roomwright/project/ValueRange.h"

namespace mixer_range {

constexpr int eqTypeCount = 37;   // mez_eq_type 0..36; any other type is off
constexpr int crossoverOrderMax = 5;
constexpr int speakerSizeMax = 2; // "Large", "Small 1", "Small 2"
constexpr int limiterMax = 2;     // off, subwoofers, all outputs
constexpr int centerXoMax = 4;    // the upmix renderer's crossover choices

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr ValueRange slotHz { 20, 24000 }; // the calibration library's
constexpr ValueRange slotGainDb { -20, 20 };
constexpr ValueRange slotQ { 0.1, 100 };
// The gain trim of the channel strip and the device: -12.1 (their "off", in
// single precision) to 12 dB. The strip keeps a muted channel as -120, which
// the device receives as its off; a trim read below the off is off too and
// reads as that.
constexpr float gainTrimOffDb = -12.1f;
constexpr float gainTrimMaxDb = 12.0f;
constexpr float mutedGainTrimDb = -120.0f;
constexpr ValueRange gainTrimDb { gainTrimOffDb, gainTrimMaxDb, infinity, mutedGainTrimDb };
constexpr ValueRange delayTrimMs { -50, 50 };
constexpr ValueRange crossoverHz { 20, 24000 };
constexpr ValueRange bassFreqHz { 40, 1000 }; // tone control, as the device takes it
constexpr ValueRange trebleFreqHz { 1000, 20000 };
constexpr ValueRange toneGainDb { -12, 12 };
constexpr ValueRange eqOnGainDb { -6, 6 };
constexpr ValueRange bassTrimDb { -10, 10 };
// Below 20 Hz the filter is off; a negative value leaves it to `bass_hp`,
// whose 1 stands for 35 Hz.
constexpr ValueRange subsonicHz { -infinity, 100 };
// Above 96 dB: no sub overhead chosen (1000 when the file had none).
constexpr ValueRange subOverheadDb { -20, 20, 96 };
// The clarity bands travel to the device as one byte each: ms / 5, dB * -10, ms / 50.
constexpr ValueRange clarityErMs { 0, 255 * 5 };
constexpr ValueRange clarityGainDb { -25.5, 0 };
constexpr ValueRange clarityRt60Ms { 0, 255 * 50 };
constexpr ValueRange upmixLevel { 0, 1 };
constexpr ValueRange centerGainDb { -10, 10 }; // the device's centre gain
constexpr ValueRange lfeGainDb { -96, 0 };     // the device's LFE gain; -96 is off
constexpr ValueRange centerXoHz { 20, 24000 };
constexpr ValueRange testingGainDb { -20, 20 }; // the Testing page's
constexpr ValueRange speakerGainDb { -20, 6 };

} // namespace mixer_range
