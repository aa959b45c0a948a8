// Image helpers and the uploads through the boot loader, against the
// simulated device's loader and flash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
        // The function does no inversion of its own. Started from 0xFFFFFFFF it therefore returns
        // 0x340BC6D9 for "123456789", the complement of the usual check value 0xCBF43926.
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
    // The result of one call serves directly as the initial value of the next: 333 bytes and then
    // the other 667 must equal all 1000 at once.
    EXPECT_EQ(zeq_crc32_update(zeq_crc32_update(0, image.data(), 333), image.data() + 333, 667), once);
}

TEST(BitReverse, Bytes)
{
    // 0x12 is 00010010 and turns into 01001000, or 0x48. 0xA5 reads the same both ways and stays
    // as it is.
    bytes b = {0x01, 0x0F, 0xA5, 0x00, 0xFF, 0x12};
    zeq_bit_reverse(b.data(), b.size());
    EXPECT_EQ(b, (bytes{0x80, 0xF0, 0xA5, 0x00, 0xFF, 0x48}));
    // Reversing twice must give back each of the 256 byte values.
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
    // 16 header bytes and the 3 of the image.
    uint8_t buffer[19];
    ASSERT_EQ(zeq_dsp_buffer(buffer, (const uint8_t *)"abc", 3), 0);
    // The header holds the letters CORV, then the length 3, the value 16 and the CRC, each as four
    // bytes with the lowest first. The CRC is the one of the plain image, 0xCA6598D0, while the
    // image itself follows bit-reversed: 'a' is 0x61, 01100001, and becomes 10000110, or 0x86.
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
    // The image has 63456 + 31 = 63487 bytes, which need 1323 blocks of 48. Erasing goes block by
    // block just as writing and verifying do, so the three passes send equal numbers of requests.
    EXPECT_EQ(requestsStarting(ZEQ_LOADER_ERASE_MCU).size(), blocks);
    std::vector<bytes> writes = requestsStarting(ZEQ_LOADER_WRITE_MCU);
    ASSERT_EQ(writes.size(), blocks);
    // Command, number of rows, then the address in three bytes with the lowest first: 00 08 00 is
    // 0x800. Six rows make up the 48 data bytes, so a row has 8.
    EXPECT_EQ(bytes(writes[0].begin(), writes[0].begin() + 5), (bytes{0x02, 6, 0x00, 0x08, 0x00}));
    EXPECT_EQ(writes[0].size(), 5u + 48u);
    bytes last(image.end() - 31, image.end());
    last.insert(last.end(), 17, 0xFF);
    // 63456 + 2048 = 65504, or 0xFFE0, sent lowest byte first.
    EXPECT_EQ(bytes(writes.back().begin() + 2, writes.back().begin() + 5), (bytes{0xE0, 0xFF, 0x00}));
    EXPECT_EQ(bytes(writes.back().begin() + 5, writes.back().end()), last);
    EXPECT_EQ(requestsStarting(ZEQ_LOADER_READ_MCU).size(), blocks);

    // The order of the lines matters: the whole flash range is erased before the first write, and
    // verifying begins only after the last one.
    std::string expected = everyPercentLine("Info: erasing PIC flash memory          ") +
                           everyPercentLine("Info: writing PIC flash memory          ") +
                           everyPercentLine("Info: verifying PIC flash memory        ");
    EXPECT_EQ(out, expected);

    // Back in the new application, its version read again.
    EXPECT_EQ(device_.link->mode, ZEQ_MODE_APPLICATION);
    // The link's idea of the mode and the simulated device's real state are separate, so both are
    // checked.
    EXPECT_EQ(sim_.device().run, ZeqSimRun::application);
    EXPECT_EQ(device_.fw_major, 10);
    EXPECT_EQ(device_.model, ZEQ_MODEL_16);
    EXPECT_EQ(device_.num_outputs, 16);
    EXPECT_EQ(device_.loader_info[0], 0);
}

// The link's upload observer hears each upload once per whole percent of
// the bytes of all its passes: 3 passes of the microcontroller image, 2 of
// the DSP upload buffer (image and its 16-byte header).
TEST_F(LoaderUpload, ObserverHearsTheBytesOfAllPasses)
{
    open();
    struct Heard
    {
        std::vector<std::pair<uint64_t, uint64_t>> calls;
        // The observer is a plain function pointer with a user pointer, so this is static and gets
        // its object back through user.
        static void changed(void *user, uint64_t done, uint64_t total)
        {
            static_cast<Heard *>(user)->calls.emplace_back(done, total);
        }
    };
    const struct
    {
        size_t size;
        // The microcontroller counts erase, write and verify, 3 * 63487 = 190461 bytes. The DSP is
        // erased by a single request that adds no bytes, which leaves write and verify of the
        // 223412-byte buffer, 446824 in all.
        uint64_t all;
        int (*upload)(zeq_device *, const uint8_t *, size_t);
    } rows[] = {
        {ZEQ_MCU_IMAGE_BYTES, 3ull * ZEQ_MCU_IMAGE_BYTES, zeq_update_mcu},
        {ZEQ_DSP_IMAGE_BYTES, 2ull * (ZEQ_DSP_IMAGE_BYTES + ZEQ_DSP_HEADER_BYTES), zeq_update_dsp},
    };
    for (const auto &row : rows) {
        Heard heard;
        // The link keeps a pointer to this row's local object, so the observer must be replaced or
        // removed before anything else uploads.
        device_.link->upload_observer = {Heard::changed, &heard};
        const bytes image = testImage(row.size, 3);
        testing::internal::CaptureStdout();
        const int rc = row.upload(&device_, image.data(), image.size());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        // One call for each percent from 0 to 100, both ends included.
        ASSERT_EQ(heard.calls.size(), 101u);
        for (size_t p = 0; p < heard.calls.size(); ++p) {
            EXPECT_EQ(heard.calls[p].second, row.all);
            // Integer division drops the fraction, so call p must carry a byte count that lies
            // within percent p. A skipped or repeated percent would shift all later calls and
            // fail.
            EXPECT_EQ(heard.calls[p].first * 100 / row.all, p); // the first byte count of each percent
        }
        EXPECT_EQ(heard.calls.back().first, row.all);
    }
    // The last row's object is gone by now, so the link must not keep pointing at it.
    device_.link->upload_observer = {nullptr, nullptr};
}

} // namespace

namespace {

// ---- DSP upload ----

TEST_F(LoaderUpload, DspImagePassesTheDevicesOwnCheck)
{
    open();
    const bytes image = testImage(ZEQ_DSP_IMAGE_BYTES, 11);
    // Fills the flash with a different image first, so the upload passes only if its erase really
    // takes effect.
    flash_.write(ZeqSimMemory::dsp, 0, testImage(ZEQ_DSP_IMAGE_BYTES, 12));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = zeq_update_dsp(&device_, image.data(), image.size());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(err, "");

    // The simulated device parses the header from its flash and checks the image by itself, so a
    // mistake shared by the upload's write and verify passes would still show here.
    ZeqSimDspCheck check = flash_.dspCheck();
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.length, image.size());
    EXPECT_EQ(check.crc_stored, zeq_crc32_update(0, image.data(), image.size()));
    // The flash holds the image bit-reversed, yet the check's copy equals the original, so the
    // device's side undoes the reversal.
    EXPECT_TRUE(check.image == image);
    EXPECT_EQ(flash_.erases(ZeqSimFlashOp::dsp_erase), 1);

    // 223412 buffer bytes in 4655 blocks; the last holds 20 of them and 28 bytes 0xFF.
    std::vector<bytes> writes = requestsStarting(ZEQ_LOADER_WRITE_DSP);
    // 4654 full blocks hold 223392 bytes and the remaining 20 need one more. DSP addresses start
    // at 0, without the 0x800 added for the microcontroller, so the last block's address is 223392
    // itself, 0x0368A0.
    ASSERT_EQ(writes.size(), 4655u);
    EXPECT_EQ(requestsStarting(ZEQ_LOADER_READ_DSP).size(), 4655u);
    const bytes &last = writes.back();
    ASSERT_EQ(last.size(), 5u + 48u);
    EXPECT_EQ(bytes(last.begin() + 2, last.begin() + 5), (bytes{0xA0, 0x68, 0x03})); // 4654 * 48
    // 5 bytes of command and address plus 20 of data put the filling at index 25.
    EXPECT_EQ(bytes(last.begin() + 25, last.end()), bytes(28, 0xFF));

    EXPECT_EQ(out, "Info: erasing DSP flash memory\n" + everyPercentLine("Info: writing DSP flash memory          ") +
                       everyPercentLine("Info: verifying DSP flash memory        "));
    EXPECT_EQ(device_.link->mode, ZEQ_MODE_APPLICATION);
    EXPECT_EQ(device_.fw_major, 10);
}

TEST_F(LoaderUpload, DspImageAbc)
{
    open();
    testing::internal::CaptureStdout();
    ASSERT_EQ(zeq_update_dsp(&device_, (const uint8_t *)"abc", 3), 0);
    testing::internal::GetCapturedStdout();
    bytes expected = {'C', 'O', 'R', 'V', 3, 0, 0, 0, 16, 0, 0, 0, 0xD0, 0x98, 0x65, 0xCA, 0x86, 0x46, 0xC6};
    // The 19 bytes of header and image fit one 48-byte block, and the other 29 are filled with
    // 0xFF.
    expected.resize(48, 0xFF);
    EXPECT_EQ(flash_.read(ZeqSimMemory::dsp, 0, 48), expected);
    EXPECT_TRUE(flash_.dspCheck().ok());
    // 1000 ms for the loader information, 500 ms for erase, write and
    // verify, 1000 ms for the version read afterwards; each restored. Each
    // mode switch applies the current time-out again.
    EXPECT_EQ(timeoutsTold(8), (std::vector<uint32_t>{1000, 1000, 100, 500, 100, 1000, 1000, 100}));
}

// ---- Failures ----

struct LoaderFault {
    ZeqSimFlashOp op;
    bool dsp;
    ZeqSimRefusal how;
    // How many requests in a row meet the fault before the device behaves normally again.
    int times;
    int rc;              // the upload's result
    const char *message; // on standard error
};

// A silent loader costs one transaction attempt each time: three are
// absorbed, the fourth ends the upload. A refusal ends it at once.
const LoaderFault loader_faults[] = {
    {ZeqSimFlashOp::mcu_erase, false, ZeqSimRefusal::silent, 3, 0, ""},
    {ZeqSimFlashOp::mcu_erase, false, ZeqSimRefusal::silent, 4, -1, "Error: failed to erase PIC flash memory (-1).\n"},
    {ZeqSimFlashOp::mcu_erase, false, ZeqSimRefusal::nak, 1, -7, "Error: failed to erase PIC flash memory (-7).\n"},
    {ZeqSimFlashOp::mcu_write, false, ZeqSimRefusal::silent, 3, 0, ""},
    {ZeqSimFlashOp::mcu_write, false, ZeqSimRefusal::silent, 4, -1, "Error: failed to write to PIC flash memory (-1).\n"},
    {ZeqSimFlashOp::mcu_write, false, ZeqSimRefusal::nak, 1, -7, "Error: failed to write to PIC flash memory (-7).\n"},
    {ZeqSimFlashOp::mcu_write, false, ZeqSimRefusal::unprogrammed, 1, 1, "Error: difference found at offset 144.\n"},
    {ZeqSimFlashOp::mcu_read, false, ZeqSimRefusal::silent, 4, -1, "Error: failed to read from PIC flash memory (-1).\n"},
    {ZeqSimFlashOp::mcu_read, false, ZeqSimRefusal::nak, 1, -7, "Error: failed to read from PIC flash memory (-7).\n"},
    {ZeqSimFlashOp::dsp_erase, true, ZeqSimRefusal::silent, 3, 0, ""},
    {ZeqSimFlashOp::dsp_erase, true, ZeqSimRefusal::nak, 1, -7, "Error: failed to erase DSP flash memory\n"},
    {ZeqSimFlashOp::dsp_write, true, ZeqSimRefusal::silent, 3, 0, ""},
    {ZeqSimFlashOp::dsp_write, true, ZeqSimRefusal::silent, 4, -1, "Error: failed to write DSP flash memory.\n"},
    {ZeqSimFlashOp::dsp_write, true, ZeqSimRefusal::unprogrammed, 1, 1, "Error: difference found at offset 144.\n"},
    {ZeqSimFlashOp::dsp_read, true, ZeqSimRefusal::nak, 1, -7, "Error: failed to read from DSP flash memory.\n"},
};

TEST_F(LoaderUpload, FailuresStopAndLeaveTheLoaderRunning)
{
    open();
    // 470 bytes are nine blocks of 48 and 38 more. For the DSP the 16-byte header makes it 486,
    // ten blocks and 6 bytes, hence eleven writes there and ten for the microcontroller.
    const bytes image = testImage(470, 3); // ten blocks, the last one short
    for (const LoaderFault &f : loader_faults) {
        SCOPED_TRACE(::testing::Message() << "op " << (int)f.op << ", how " << (int)f.how << ", " << f.times << "x");
        // A failed row leaves the device in its boot loader. Reading the version brings it back to
        // the application, and this has to come before the log is cleared so that its requests are
        // not counted.
        ASSERT_EQ(zeq_read_version_app(&device_), 0);
        sim_.clearLog();
        // Block 3, counted from 0, starts at 3 * 48 = 144, the offset named in the difference
        // messages. The DSP erase is a single request, so its fault sits at 0.
        flash_.refuse(f.op, f.op == ZeqSimFlashOp::dsp_erase ? 0 : 3, f.times, f.how);

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int rc = f.dsp ? zeq_update_dsp(&device_, image.data(), image.size())
                       : zeq_update_mcu(&device_, image.data(), image.size());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.message);
        EXPECT_EQ(rc, f.rc);
        // The read time-out is back at its default, whatever happened.
        EXPECT_EQ(device_.link->timeout_ms, 100);
        EXPECT_EQ(device_.link->timeout_stack, nullptr);
        if (f.rc == 0) {
            EXPECT_EQ(device_.link->mode, ZEQ_MODE_APPLICATION);
            // The DSP flash holds header and reversed image, so it is judged through the device's
            // own check, while the microcontroller flash can be compared directly.
            if (f.dsp)
                EXPECT_TRUE(flash_.dspCheck().ok() && flash_.dspCheck().image == image);
            else
                EXPECT_EQ(flash_.read(ZeqSimMemory::mcu, 0, image.size()), image);
            continue;
        }
        // Stopped where it failed, the device still in its boot loader.
        EXPECT_EQ(device_.link->mode, ZEQ_MODE_LOADER);
        EXPECT_EQ(sim_.device().run, ZeqSimRun::loader);
        // The model is known only from the application's version, which a failed upload never gets
        // to read again.
        EXPECT_EQ(device_.model, 0);
        if (f.op == ZeqSimFlashOp::mcu_erase || f.op == ZeqSimFlashOp::dsp_erase)
            EXPECT_TRUE(requestsStarting(f.dsp ? ZEQ_LOADER_WRITE_DSP : ZEQ_LOADER_WRITE_MCU).empty());
        if (f.op == ZeqSimFlashOp::mcu_write || f.op == ZeqSimFlashOp::dsp_write) {
            size_t sent = requestsStarting(f.dsp ? ZEQ_LOADER_WRITE_DSP : ZEQ_LOADER_WRITE_MCU).size();
            // Blocks 0 to 2 take one write each and block 3 takes one per fault: four silences
            // make 7 requests, one refusal makes 4. An unprogrammed block is acknowledged like the
            // others, so all blocks go out and only the verify pass finds the difference.
            EXPECT_EQ(sent, f.how == ZeqSimRefusal::unprogrammed ? (f.dsp ? 11u : 10u) : 3u + (size_t)f.times);
        }
    }
}

TEST_F(LoaderUpload, SilentLoaderSendsNothingFurther)
{
    open();
    // Returning false leaves the request for loader information unanswered. Both uploads need that
    // answer first, so they give up with 1 before any erase or write.
    sim_.onLoader(ZEQ_LOADER_INFO, [](ZeqSimDevice &, const bytes &, bytes &) { return false; });
    const bytes image = testImage(100, 4);
    EXPECT_EQ(zeq_update_mcu(&device_, image.data(), image.size()), 1);
    EXPECT_EQ(zeq_update_dsp(&device_, image.data(), image.size()), 1);
    for (uint8_t op : {ZEQ_LOADER_ERASE_MCU, ZEQ_LOADER_WRITE_MCU, ZEQ_LOADER_ERASE_DSP, ZEQ_LOADER_WRITE_DSP})
        EXPECT_TRUE(requestsStarting(op).empty());
    // The time-out raised for the loader information must be taken back on this early exit too.
    EXPECT_EQ(device_.link->timeout_ms, 100);
    EXPECT_EQ(device_.link->timeout_stack, nullptr);
}

TEST_F(LoaderUpload, FailedUploadCanBeRepeated)
{
    open();
    const bytes image = testImage(1000, 5);
    // Refuses block 7 of 21 once. The first upload has by then erased the flash and written seven
    // blocks, and as the fault is used up the second run meets none.
    flash_.refuse(ZeqSimFlashOp::mcu_write, 7, 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zeq_update_mcu(&device_, image.data(), image.size()), -7);
    // The repeat is meant to start from the boot loader, where the failure left the device, so the
    // test stops if that does not hold.
    ASSERT_EQ(device_.link->mode, ZEQ_MODE_LOADER);
    EXPECT_EQ(zeq_update_mcu(&device_, image.data(), image.size()), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(flash_.read(ZeqSimMemory::mcu, 0, image.size()), image);
    EXPECT_EQ(device_.fw_major, 10);
}

TEST_F(LoaderUpload, MissingImageSendsNothing)
{
    open();
    const uint8_t one = 0;
    // A null image and a length of 0 are argument errors, found before the device is taken out of
    // its application.
    EXPECT_EQ(zeq_update_mcu(&device_, nullptr, 10), ZEQ_ERR_ARGUMENT);
    EXPECT_EQ(zeq_update_mcu(&device_, &one, 0), ZEQ_ERR_ARGUMENT);
    EXPECT_EQ(zeq_update_dsp(&device_, nullptr, 10), ZEQ_ERR_ARGUMENT);
    // A null device gives 1 instead of the argument error, even with a valid image.
    EXPECT_EQ(zeq_update_mcu(nullptr, &one, 1), 1);
    EXPECT_EQ(zeq_update_dsp(nullptr, &one, 1), 1);
    EXPECT_TRUE(sim_.requests().empty());
    EXPECT_EQ(device_.link->mode, ZEQ_MODE_APPLICATION);
}

} // namespace
