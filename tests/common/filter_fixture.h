// Reading the scipy reference responses (filters_fixture.txt, written by
// filters_oracle.py) and evaluating designed sections in double precision.
#pragma once

#include "common/ov_biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

struct fixture_row {
    std::vector<std::string> key;            // words of the key
    std::vector<std::vector<double>> values;  // the ';'-separated value lists
};

// Rows whose key starts with the given word. Fails the test when the
// fixture cannot be read or holds no such row.
inline std::vector<fixture_row> load_fixture(const std::string& kind)
{
    std::vector<fixture_row> rows;
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/tests/common/filters_fixture.txt";
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::string line;
    while (std::getline(file, line)) {
        std::stringstream fields(line);
        std::string field;
        fixture_row row;
        bool first = true;
        while (std::getline(fields, field, ';')) {
            std::istringstream words(field);
            if (first) {
                for (std::string w; words >> w;) row.key.push_back(w);
                first = false;
            } else {
                row.values.emplace_back();
                for (double v; words >> v;) row.values.back().push_back(v);
            }
        }
        if (!row.key.empty() && row.key[0] == kind) rows.push_back(row);
    }
    EXPECT_FALSE(rows.empty()) << "no '" << kind << "' rows in " << path;
    return rows;
}

// H(e^jw) of one stored section at f Hz, in double precision.
inline std::complex<double> section_response(const ov_biquad& s, double f, double fs)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs);
    const std::complex<double> z2 = z1 * z1;
    return ((double)s.b0 + (double)s.b1 * z1 + (double)s.b2 * z2) /
           (1.0 + (double)s.a1 * z1 + (double)s.a2 * z2);
}

inline double db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

// Largest error of a response against its reference, relative to the
// reference's magnitude (but never to less than floor, where stop bands make
// relative errors meaningless).
inline double response_error(const std::vector<std::complex<double>>& h, const fixture_row& ref,
                             double floor = 1e-3)
{
    double worst = 0.0;
    for (size_t i = 0; i < h.size(); ++i) {
        const std::complex<double> r(ref.values[1][i], ref.values[2][i]);
        worst = std::max(worst, std::abs(h[i] - r) / std::max(std::abs(r), floor));
    }
    return worst;
}

// count samples of uniform noise in -1..1, the same for the same seed.
inline std::vector<float> noise(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(count);
    for (float& v : x) v = u(rng);
    return x;
}
