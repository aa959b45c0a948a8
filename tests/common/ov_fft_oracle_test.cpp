// The real FFT against numpy's rfft/irfft in double precision (fft_oracle.py).
#include "ov_fft_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Writes raw floats in the machine's byte order with no header, so the reader must take the count
// from the file size or name. The fatal assertion needs a void function and leaves only this
// helper when it fails.
void write_floats(const std::string &path, const std::vector<float> &values)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char *>(values.data()), std::streamsize(values.size() * sizeof(float)));
    ASSERT_TRUE(file.good()) << path;
}

TEST(OvFftOracle, ForwardAndInverseMatchNumpyForEverySize)
{
    const char *python = std::getenv("ZEQ_PYTHON");
    const char *source = std::getenv("ZEQ_SOURCE_DIR");
    ASSERT_TRUE(python && source) << "ZEQ_PYTHON and ZEQ_SOURCE_DIR must be set";
    const std::string dir = "ov_fft_oracle_files";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);

    std::string sizes;
    // Nineteen sizes, 4 to 2^20, each under two names, give 38 sets of four files.
    for (int n = 4; n <= (1 << 20); n *= 2) {
        owned_fft t(0, n, 0, 0);
        // Different seeds keep the forward and inverse inputs independent; noise serves as a
        // spectrum because the packed form has exactly n free floats.
        const std::vector<float> signal = uniform_noise(n, unsigned(n));
        const std::vector<float> spectrum = uniform_noise(n, unsigned(n) + 1);
        std::vector<float> forward(static_cast<size_t>(n)), inverse(static_cast<size_t>(n));
        // The table-free transforms as size N, those with the object's tables as -N.
        for (const std::string name : {std::to_string(n), "-" + std::to_string(n)}) {
            if (name[0] == '-') {
                ov_fft_transform_forward(&t.fft, signal.data(), forward.data());
                ov_fft_transform_inverse(&t.fft, spectrum.data(), inverse.data());
            } else {
                ov_fft_forward(signal.data(), forward.data(), n, t.fft.cos_table, t.fft.bitrev);
                ov_fft_inverse(spectrum.data(), inverse.data(), n, t.fft.cos_table, t.fft.bitrev);
            }
            const std::string base = dir + "/" + name;
            write_floats(base + ".signal", signal);
            write_floats(base + ".forward", forward);
            write_floats(base + ".spectrum", spectrum);
            write_floats(base + ".inverse", inverse);
            sizes += " " + name;
        }
    }
    // Each name was appended with a leading space, so the sizes follow the directory as separate
    // arguments, and Python starts once for the whole set.
    const std::string command = std::string(python) + " " + source + "/tests/common/fft_oracle.py " + dir + sizes;
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command;
    // After a mismatch the files stay in the working directory, where the printed command can be
    // run again.
    if (status == 0)
        std::system(("rm -rf " + dir).c_str());
}

} // namespace
