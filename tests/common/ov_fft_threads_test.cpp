// One FFT object shared by several threads at once, as the measurement
// processing shares it: every thread gets the results one thread gets.
#include "ov_fft_support.h"

#include <thread>

namespace {

TEST(OvFftThreads, OneObjectServesSeveralThreadsAtOnce)
{
    const int n = 1 << 14, threads = 4, rounds = 20;
    owned_fft t(0, n, 0, 0);
    std::vector<std::vector<float>> signals, expected;
    for (int k = 0; k < threads; ++k) {
        signals.push_back(uniform_noise(n, unsigned(k + 1)));
        std::vector<float> spectrum(static_cast<size_t>(n));
        // The reference spectra come from this one thread, before any worker exists, through the
        // same object the workers will share.
        ov_fft_transform_forward(&t.fft, signals.back().data(), spectrum.data());
        expected.push_back(spectrum);
    }
    // A worker adds to its own element alone, so the counts need neither a lock nor an atomic;
    // they are read after the joins.
    std::vector<int> mismatches(size_t(threads), 0);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k)
        pool.emplace_back([&, k] {
            // Outputs are local to the thread and the signals are only read, which leaves the FFT
            // object as the one thing a transform could disturb.
            std::vector<float> spectrum(static_cast<size_t>(n)), back(static_cast<size_t>(n));
            for (int r = 0; r < rounds; ++r) {
                ov_fft_transform_forward(&t.fft, signals[size_t(k)].data(), spectrum.data());
                ov_fft_transform_inverse(&t.fft, spectrum.data(), back.data());
                // The comparison is exact, with no tolerance: the same input through the same
                // object must give the same bits.
                if (spectrum != expected[size_t(k)])
                    ++mismatches[size_t(k)];
            }
        });
    for (std::thread &p : pool)
        p.join();
    for (int k = 0; k < threads; ++k)
        EXPECT_EQ(mismatches[size_t(k)], 0) << "thread " << k;
}

} // namespace
