// Image helpers and the uploads through the boot loader, against the
// simulated device's loader and flash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device/zeq_firmware.h"
#include "device/zeq_loader.h"
#include "firmware_fixture.h"

using namespace zeqtest;

namespace {

// ---- Image helpers ----

TEST(Crc32, KnownValues)
{
    // 0xCA6598D0 for "abc" from initial value 0; Python's zlib agrees
    // (zeq_firmware_crc_test); the empty input keeps the initial value.
    const struct {
        const char *text;
        uint32_t initial, crc;
    } cases[] = {
        {"abc", 0, 0xCA6598D0u},
        {"", 0, 0},
        {"", 0x12345678u, 0x12345678u},
        {"123456789", 0xFFFFFFFFu, ~0xCBF43926u}, // the usual check value, before its final inversion
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zeq_crc32_update(c.initial, (const uint8_t *)c.text, std::strlen(c.text)), c.crc);
    }
    // In pieces as at once.
    bytes image = testImage(1000, 1);
    uint32_t once = zeq_crc32_update(0, image.data(), image.size());
    EXPECT_EQ(zeq_crc32_update(zeq_crc32_update(0, image.data(), 333), image.data() + 333, 667), once);
}

TEST(BitReverse, Bytes)
{
    bytes b = {0x01, 0x0F, 0xA5, 0x00, 0xFF, 0x12};
    zeq_bit_reverse(b.data(), b.size());
    EXPECT_EQ(b, (bytes{0x80, 0xF0, 0xA5, 0x00, 0xFF, 0x48}));
    bytes all(256);
    for (int i = 0; i < 256; i++)
        all[(size_t)i] = (uint8_t)i;
    bytes twice = all;
    zeq_bit_reverse(twice.data(), twice.size());
    zeq_bit_reverse(twice.data(), twice.size());
    EXPECT_EQ(twice, all);
}

TEST(DspBuffer, HeaderOfAbc)
{
    uint8_t buffer[19];
    ASSERT_EQ(zeq_dsp_buffer(buffer, (const uint8_t *)"abc", 3), 0);
    EXPECT_EQ(bytes(buffer, buffer + 19), (bytes{'C', 'O', 'R', 'V', 3, 0, 0, 0, 16, 0, 0, 0, 0xD0, 0x98, 0x65, 0xCA,
                                                 0x86, 0x46, 0xC6})); // a, b, c bit-reversed
}

// ---- Microcontroller upload ----

class LoaderUpload : public FirmwareTest
{
};

TEST_F(LoaderUpload, McuImageLandsInFlash)
{
    open();
    const bytes image = testImage(ZEQ_MCU_IMAGE_BYTES, 7);
    // Older firmware in the flash: only an erase makes room for the new one.
    flash_.write(ZeqSimMemory::mcu, 0, testImage(ZEQ_MCU_IMAGE_BYTES + 100, 8));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = zeq_update_mcu(&device_, image.data(), image.size());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");

    EXPECT_EQ(flash_.read(ZeqSimMemory::mcu, 0, image.size()), image);

    // 1323 blocks per pass; the first write at 0x800 with 6 rows, the last
    // at 63456 + 0x800 with 31 image bytes and 17 bytes 0xFF.
    const size_t blocks = 1323;
    EXPECT_EQ(requestsStarting(ZEQ_LOADER_ERASE_MCU).size(), blocks);
    std::vector<bytes> writes = requestsStarting(ZEQ_LOADER_WRITE_MCU);
    ASSERT_EQ(writes.size(), blocks);
    EXPECT_EQ(bytes(writes[0].begin(), writes[0].begin() + 5), (bytes{0x02, 6, 0x00, 0x08, 0x00}));
    EXPECT_EQ(writes[0].size(), 5u + 48u);
    bytes last(image.end() - 31, image.end());
    last.insert(last.end(), 17, 0xFF);
    EXPECT_EQ(bytes(writes.back().begin() + 2, writes.back().begin() + 5), (bytes{0xE0, 0xFF, 0x00}));
    EXPECT_EQ(bytes(writes.back().begin() + 5, writes.back().end()), last);
    EXPECT_EQ(requestsStarting(ZEQ_LOADER_READ_MCU).size(), blocks);

    std::string expected = everyPercentLine("Info: erasing PIC flash memory          ") +
                           everyPercentLine("Info: writing PIC flash memory          ") +
                           everyPercentLine("Info: verifying PIC flash memory        ");
    EXPECT_EQ(out, expected);

    // Back in the new application, its version read again.
    EXPECT_EQ(device_.link->mode, ZEQ_MODE_APPLICATION);
    EXPECT_EQ(sim_.device().run, ZeqSimRun::application);
    EXPECT_EQ(device_.fw_major, 10);
    EXPECT_EQ(device_.model, ZEQ_MODEL_16);
    EXPECT_EQ(device_.num_outputs, 16);
    EXPECT_EQ(device_.loader_info[0], 0);
}

} // namespace
