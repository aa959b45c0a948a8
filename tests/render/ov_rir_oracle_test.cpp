// The convolver's transform pair against numpy's rfft/irfft, through the
// packed-layout FFT's oracle (tests/common/fft_oracle.py): our N/2 + 1 bins
// are handed over in its layout, with X(N/2) in the imaginary slot of X0.
#include "render/ov_rir.h"

#include "common/oracle_files.h"
#include "rir_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Needs at least n + 1 floats in bins. Copying the first n stops just before X(N/2), whose real
// part sits at index n; slot 1 can take it because X0 of a real signal has no imaginary part.
std::vector<float> to_packed(const std::vector<float> &bins, int n)
{
    std::vector<float> packed(bins.begin(), bins.begin() + n);
    packed[1] = bins[size_t(n)];
    return packed;
}

std::vector<float> from_packed(const std::vector<float> &packed, int n)
{
    std::vector<float> bins(packed);
    // The two added floats are X(N/2): its real part is filled next and its imaginary part stays
    // zero.
    bins.resize(size_t(n + 2), 0.0f);
    bins[size_t(n)] = packed[1];
    bins[1] = 0.0f;
    return bins;
}

TEST(OvRirOracle, TransformsMatchNumpy)
{
    const std::string dir = zeqtest::oracleDir();
    ASSERT_FALSE(dir.empty());
    std::string sizes;
    // Runs 4, 32, 256, 2048, 16384 and 131072; the next step, 1048576, is past the limit.
    for (int n = 4; n <= (1 << 18); n *= 8) {
        std::vector<float> t(static_cast<size_t>(5 * n / 4));
        std::vector<int> rev(static_cast<size_t>(n));
        ov_rir_fft_tables(n, t.data(), rev.data());
        const std::vector<float> x = uniform_noise(size_t(n), unsigned(n));
        // Any n floats form a valid packed spectrum of a real signal, so noise can feed the
        // inverse directly, independently of the forward result.
        const std::vector<float> packed = uniform_noise(size_t(n), unsigned(n) + 1);
        std::vector<float> bins = from_packed(packed, n);
        std::vector<float> forward(static_cast<size_t>(n + 2)), inverse(static_cast<size_t>(n));
        ov_rir_fft_forward(x.data(), forward.data(), n, t.data(), rev.data());
        ov_rir_fft_inverse(bins.data(), inverse.data(), n, t.data(), rev.data());
        const std::vector<float> forward_packed = to_packed(forward, n);
        const std::string base = dir + "/" + std::to_string(n);
        ASSERT_TRUE(zeqtest::writeFloats(base + ".signal", x.data(), x.size()));
        ASSERT_TRUE(zeqtest::writeFloats(base + ".forward", forward_packed.data(), size_t(n)));
        ASSERT_TRUE(zeqtest::writeFloats(base + ".spectrum", packed.data(), size_t(n)));
        ASSERT_TRUE(zeqtest::writeFloats(base + ".inverse", inverse.data(), size_t(n)));
        // The leading space separates arguments: dir + sizes becomes "dir 4 32 256 ...", matching
        // the file name prefixes.
        sizes += " " + std::to_string(n);
    }
    EXPECT_TRUE(zeqtest::runPython(zeqtest::sourcePath("tests/common/fft_oracle.py"), dir + sizes));
}

} // namespace
