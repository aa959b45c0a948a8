// Deconvolution against recordings that numpy makes from our excitation
// (calib_oracle.py): a known room response comes back, and a square term
// shows up as a second-harmonic response where the sweep's maths puts it.
#include "calib_support.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes raw 32-bit floats without header or count, so the reader works out the length from the
// file size. It returns void because ASSERT_TRUE can only be used in such a function.
void write_floats(const std::string& path, const float* values, size_t count)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(values), std::streamsize(count * sizeof(float)));
    ASSERT_TRUE(file.good()) << path;
}

std::vector<float> read_floats(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg the byte count: 384000 bytes give 96000 floats.
    std::vector<float> values(static_cast<size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
    return values;
}

TEST(CalibOracle, DeconvolutionOfNumpyRecordings)
{
    const char* python = std::getenv("ZEQ_PYTHON");
    const char* source = std::getenv("ZEQ_SOURCE_DIR");
    // Must come before the strings below, which cannot be built from a null pointer.
    ASSERT_TRUE(python && source) << "ZEQ_PYTHON and ZEQ_SOURCE_DIR must be set";
    const std::string script = std::string(source) + "/tests/common/calib_oracle.py";
    const std::string dir = "calib_oracle_files";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);

    // Two speakers and one microphone give each recording its own response slot, resp[0][0] and
    // resp[0][1], so the second submission does not replace the first.
    const mez_params p = calib_params(48000.0f, 1, 2);
    calib_pair pair(p);
    ASSERT_EQ(pair.status, MEZ_OK);
    write_floats(dir + "/excitation.f32", pair.meas->excitation, size_t(p.buf_len));
    // The script needs the excitation on disk first, and std::system waits for it, so the
    // recordings can be read straight afterwards.
    ASSERT_EQ(std::system((std::string(python) + " " + script + " make " + dir).c_str()), 0);

    const char* names[] = {"reflections", "square"};
    for (int spk = 0; spk < 2; ++spk) {
        const std::vector<float> rec = read_floats(dir + "/" + names[spk] + ".f32");
        ASSERT_EQ(rec.size(), size_t(p.buf_len));
        ASSERT_EQ(mez_submit_responses(pair.state.get(), pair.meas.get(), pair.meas->excitation,
                                       nullptr, rec.data(), p.buf_len, 0, spk, 0.0f, 0), MEZ_OK);
        write_floats(dir + "/" + names[spk] + ".resp", pair.meas->resp[0][spk], size_t(pair.n()));
    }
    // The literal 48000 repeats the rate given to calib_params above; change both together.
    const std::string check = std::string(python) + " " + script + " check " + dir + " 48000 960 " +
                              std::to_string(pair.n()) + " " + std::to_string(p.wait_len) + " " +
                              std::to_string(pair.meas->harm_pos[0]);
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    // A failed ASSERT returns before this line, so the directory survives then too.
    if (!testing::Test::HasFailure()) std::system(("rm -rf " + dir).c_str());  // kept only to look into a failure
}

}  // namespace
