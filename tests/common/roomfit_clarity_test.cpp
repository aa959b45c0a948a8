// The clarity view's fit as the calibration controller runs it: band energies
// of each selected response, trimmed at 6 dB, optionally sorted, added up,
// scaled to a maximum of 1 and searched. The test keeps its own work arrays.
#include "common/roomfit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const float kClarityFs = 48000.0f;

// The clarity parameters of the mixer, per band.
struct ClarityParams {
    float er_ms[ROOMFIT_BANDS] = {};      // early-reflection time: input of the fit
    float r_gain_dB[ROOMFIT_BANDS] = {};  // reverb gain: fitted
    float r_rt60_ms[ROOMFIT_BANDS] = {};  // reverb time: fitted
};

// The work arrays and results of the clarity curves.
struct ClarityWork {
    static constexpr int curveLength = 375;
    enum Curve { accumulated, decay, model, convolved, negated, curveCount };

    int band = 0;              // selected clarity band
    bool sort = false;         // sort each response's trimmed energies, largest first
    std::vector<float> response;
    std::vector<float> energies;
    float curves[curveCount][curveLength] = {};
    bool fitRequested = false;
    float modelLevelDb[ROOMFIT_BANDS] = {};
};

ClarityParams params;
ClarityWork clarityWork;

// A response with a direct impulse in block 0 and a white-noise tail from
// block 1 whose block energies are a r^k (a power ratio, r per block).
std::vector<float> synthetic_response(std::mt19937& rng, int n, double level_db, double rt60_ms)
{
    const double a = std::pow(10.0, level_db / 10.0);
    const double r = std::pow(10.0, -6.0 * ROOMFIT_BLOCK / (kClarityFs * rt60_ms * 1e-3));
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<float> x(n, 0.0f);
    x[100] = 1.0f;
    for (int i = ROOMFIT_BLOCK; i < n; ++i) {
        const double k = (double)i / ROOMFIT_BLOCK;  // block position, continuous
        x[i] = (float)(g(rng) * std::sqrt(a * std::pow(r, k - 0.5) / ROOMFIT_BLOCK));
    }
    return x;
}

// What the controller does for the selected band over several responses.
void fit_selected_band(const std::vector<std::vector<float>>& responses)
{
    ClarityWork& w = clarityWork;
    const int n = (int)responses[0].size(), nblocks = n / ROOMFIT_BLOCK;
    std::vector<float> sum(nblocks, 0.0f);
    for (const std::vector<float>& r : responses) {
        w.response = r;
        w.energies.assign(nblocks, 0.0f);
        roomfit_band_energy(kClarityFs, w.response.data(), n, clarityWork.band, w.energies.data(), nblocks);
        roomfit_trim(w.energies.data(), nblocks, 6.0f);
        if (w.sort) roomfit_smooth(w.energies.data(), nblocks, 0);
        for (int k = 0; k < nblocks; ++k) sum[k] += w.energies[k];
    }
    const float mx = *std::max_element(sum.begin(), sum.end());
    float* curve = w.curves[ClarityWork::accumulated];
    for (int k = 0; k < ClarityWork::curveLength; ++k) curve[k] = k < nblocks ? sum[k] / mx : 0.0f;
    if (w.fitRequested) {
        const int b = clarityWork.band;
        roomfit_search(kClarityFs, ROOMFIT_BLOCK, nblocks, curve, params.er_ms[b],
                       &params.r_gain_dB[b], &params.r_rt60_ms[b]);
        w.fitRequested = false;
    }
    for (int b = 0; b < ROOMFIT_BANDS; ++b)
        clarityWork.modelLevelDb[b] = roomfit_model_level(kClarityFs, ROOMFIT_BLOCK, params.er_ms[b],
                                                           params.r_gain_dB[b], params.r_rt60_ms[b]);
}

}  // namespace

TEST(RoomfitClarity, FitsNoisyDecaysOfTheSelectedBand)
{
    struct Case {
        int band;
        double level_db, rt60_ms;
    };
    const Case cases[] = {{2, -8.0, 700.0}, {1, -14.0, 300.0}, {3, -3.0, 1500.0}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::vector<std::vector<float>> responses;
        for (int i = 0; i < 6; ++i) responses.push_back(synthetic_response(rng, 160 * ROOMFIT_BLOCK, c.level_db, c.rt60_ms));
        clarityWork.band = c.band;
        clarityWork.sort = false;
        params.er_ms[c.band] = 20.0f;
        params.r_gain_dB[c.band] = 99.0f;
        params.r_rt60_ms[c.band] = 99.0f;
        clarityWork.fitRequested = true;
        fit_selected_band(responses);
        EXPECT_FALSE(clarityWork.fitRequested);
        EXPECT_NEAR(params.r_gain_dB[c.band], c.level_db, 1.0) << "band " << c.band;
        EXPECT_NEAR(params.r_rt60_ms[c.band], c.rt60_ms, 0.15 * c.rt60_ms) << "band " << c.band;
        EXPECT_NEAR(clarityWork.modelLevelDb[c.band],
                    roomfit_model_level(kClarityFs, ROOMFIT_BLOCK, 20.0f, params.r_gain_dB[c.band],
                                        params.r_rt60_ms[c.band]),
                    1e-6);
    }
}
