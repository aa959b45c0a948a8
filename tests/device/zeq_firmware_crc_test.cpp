// The DSP image uploaded to the simulated device, read back from its flash
// by Python and checked with zlib's CRC-32.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "device/zeq_firmware.h"
#include "firmware_fixture.h"

using namespace zeqtest;

namespace {

void writeFile(const std::string &path, const bytes &data)
{
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)data.data(), (std::streamsize)data.size());
}

// Returns whatever the command prints on standard output, up to its end. A pipe that cannot be
// opened gives an empty string, and the exit status is dropped, so a script that fails shows only
// through its text.
std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

class DspCrcOracle : public FirmwareTest
{
};

TEST_F(DspCrcOracle, FlashReadBackByPython)
{
    const char *python = std::getenv("ZEQ_PYTHON");
    const char *source = std::getenv("ZEQ_SOURCE_DIR");
    ASSERT_TRUE(python && source) << "ZEQ_PYTHON and ZEQ_SOURCE_DIR must be set";
    open();
    const bytes image = testImage(ZEQ_DSP_IMAGE_BYTES, 31);
    testing::internal::CaptureStdout();
    int rc = zeq_update_dsp(&device_, image.data(), image.size());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(rc, 0);

    // The two files go into the directory that holds the simulated device's socket.
    std::string dir = socket_.substr(0, socket_.rfind('/'));
    writeFile(dir + "/image.bin", image);
    // Header and image are read back together from offset 0, since the upload puts the header in
    // front of the image.
    writeFile(dir + "/flash.bin", flash_.read(ZeqSimMemory::dsp, 0, image.size() + ZEQ_DSP_HEADER_BYTES));
    std::string said = run(std::string(python) + " '" + source + "/tests/device/dsp_flash_check.py' '" + dir +
                           "/image.bin' '" + dir + "/flash.bin'");
    std::remove((dir + "/image.bin").c_str());
    std::remove((dir + "/flash.bin").c_str());

    char ours[16];
    std::snprintf(ours, sizeof ours, "%08x", (unsigned)zeq_crc32_update(0, image.data(), image.size()));
    // The script must print the CRC as eight lower-case hex digits on one line and "ok" on the
    // next. Comparing the whole text also catches extra output.
    EXPECT_EQ(said, std::string(ours) + "\nok\n");
    EXPECT_TRUE(flash_.dspCheck().ok());
}

} // namespace
