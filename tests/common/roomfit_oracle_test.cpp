// Band energies against scipy's Linkwitz-Riley pair.
#include "common/roomfit.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(RoomfitOracle, BandEnergiesMatchScipy)
{
    struct Case {
        float fs;
        int band;
    };
    // Band 3 at 32000 Hz puts the low-pass corner at half the rate.
    const Case cases[] = {{48000.0f, 0}, {48000.0f, 1}, {44100.0f, 2}, {96000.0f, 3}, {32000.0f, 3}};
    // The 300 samples after the twentieth block fall outside the energies compared.
    const int n = 20 * ROOMFIT_BLOCK + 300, nblocks = n / ROOMFIT_BLOCK;
    const scratch_dir scratch;
    std::vector<std::vector<float>> responses;
    std::string args;
    for (const Case& c : cases) {
        std::vector<float> x(n);
        // A decaying mix of tones across all bands.
        for (int i = 0; i < n; ++i) {
            const double t = i / c.fs;
            // The decay is mild: after the 10540 samples at 48 kHz, about 0.22 s, the amplitude is
            // still near 0.17, so the late blocks keep energy for the comparison in dB.
            x[i] = (float)(std::exp(-t * 8.0) * (std::sin(2 * M_PI * 50 * t) + std::sin(2 * M_PI * 300 * t) +
                                                 std::sin(2 * M_PI * 2000 * t) + std::sin(2 * M_PI * 9000 * t)));
        }
        // The number is taken before the push_back below, so file, case and response share one
        // index, which the energies read back use too.
        const std::string name = scratch.path + "/response_" + std::to_string(responses.size()) + ".f32";
        ASSERT_TRUE(zeqtest::writeFloats(name, x.data(), x.size()));
        // Three arguments per case: rate, band and block count. The script runs once for all
        // cases, after the last file is written.
        args += " " + std::to_string(c.fs) + " " + std::to_string(c.band) + " " + std::to_string(nblocks);
        responses.push_back(x);
    }
    ASSERT_TRUE(zeqtest::runPython(zeqtest::sourcePath("tests/common/roomfit_oracle.py"), scratch.path + args));
    for (size_t i = 0; i < responses.size(); ++i) {
        const Case& c = cases[i];
        const std::vector<float> want = zeqtest::readFloats(scratch.path + "/energies_" + std::to_string(i) + ".f32");
        ASSERT_EQ(want.size(), (size_t)nblocks);
        std::vector<float> e(nblocks);
        roomfit_band_energy(c.fs, responses[i].data(), n, c.band, e.data(), nblocks);
        // Energies are power, hence 10 log10. The tolerance of 0.05 dB allows about 1.2 %
        // difference.
        for (int k = 0; k < nblocks; ++k)
            EXPECT_NEAR(10 * std::log10(e[k]), 10 * std::log10(want[k]), 0.05)
                << "fs " << c.fs << " band " << c.band << " block " << k;
    }
}
