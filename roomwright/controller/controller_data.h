// Data of the calibration controller that the calibration library works on:
// the primary context pair and the signal block of the test-signal generators
// (declared in common/calib_signals.h), the clarity parameters and view
// settings, and the work arrays of the clarity curves (common/roomfit.h).
#pragma once

#include "common/calib_signals.h"
#include "common/roomfit.h"

#include <vector>

// The mixer state; so far its clarity parameters, by clarity band (0 20-90 Hz,
// 1 90-600 Hz, 2 600-4000 Hz, 3 4000-16000 Hz).
struct MixerState {
    float clarityErMs[ROOMFIT_BANDS] = {};          // early-reflection time: input of the fit
    float clarityReverbGainDb[ROOMFIT_BANDS] = {};  // reverb gain: fitted
    float clarityReverbTimeMs[ROOMFIT_BANDS] = {};  // reverb time: fitted
};

// The clarity view's settings.
struct ClaritySettings {
    int band = 0;               // selected clarity band, 0..3
    bool sortEnergies = false;  // sort each response's trimmed energies, largest first
};

// The work arrays and results of the clarity curves.
struct ClarityWork {
    static constexpr int curveLength = 375;
    enum Curve { accumulated, decay, model, convolved, negated, curveCount };

    std::vector<float> response;  // one impulse response of n samples, band-limited in place
    std::vector<float> energies;  // n / 512 block energies of it
    float curves[curveCount][curveLength] = {};  // the five curves, linear, then in dB for display
    bool fitRequested = false;    // the user asked for a fit; cleared once it ran
    float modelLevelDb[ROOMFIT_BANDS] = {};  // roomfit_model_level of each band's three values
};

extern MixerState currentMixer;
extern ClaritySettings claritySettings;
extern ClarityWork clarityWork;
