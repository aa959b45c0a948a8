// HDMI part and HDMI microcontroller uploads through the device's
// application, against the simulated device's HDMI flash writers.
#include <gtest/gtest.h>

#include <string>

#include "device/zeq_firmware.h"
#include "device/zeq_hdmi_flash.h"
#include "firmware_fixture.h"
#include "zeq_sim_commands.h"

using namespace zeqtest;

namespace {

class HdmiUpload : public FirmwareTest
{
protected:
    // The base fixture is set up before the device is opened, so the tests below start with an
    // open device and do not call open() themselves.
    void SetUp() override
    {
        FirmwareTest::SetUp();
        open();
    }

    // Sets the parameter inside the simulated device instead of sending a request. Clearing the
    // log afterwards means that muteWrites() sees only what the upload itself writes.
    void setMute(int mute)
    {
        sim_.withDevice([&](ZeqSimDevice &d) { d.params.set(1, 5, {}, {(uint8_t)mute}); });
        sim_.clearLog();
    }

    // Reads the simulated device's own parameter, not the link. A missing value gives -1, which
    // cannot be mistaken for muted (1) or unmuted (0).
    int mute() const
    {
        bytes v = sim_.device().params.get(1, 5);
        return v.empty() ? -1 : v[0];
    }

    // Values written to the mute flag, in order.
    std::vector<int> muteWrites() const
    {
        std::vector<int> out;
        for (const bytes &r : requestsStarting(0x41)) {
            // Only a three-byte request with 5 as its second byte counts, and its last byte is the
            // value: 0x41, 5, 1 adds a 1 to the list.
            if (r.size() == 3 && r[1] == 5)
                out.push_back(r[2]);
        }
        return out;
    }

    // Runs an upload with both outputs captured.
    template <class F> int capture(F upload)
    {
        // Both streams are released before returning, whatever the upload's result. out_ and err_
        // are overwritten by each call, so they must be checked before the next one.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int rc = upload();
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return rc;
    }

    std::string out_, err_;
};

TEST_F(HdmiUpload, PartImageLandsInPartFlash)
{
    setMute(0);
    const bytes image = testImage(ZEQ_HDMI_PART_IMAGE_BYTES, 21);
    // The requested sleep time adds up across calls, so it is reset here to make the 4,000,000
    // microseconds checked below belong to this upload.
    zeq_usleep_reset_requested();
    int rc = capture([&] { return zeq_update_hdmi_parts(&device_, image.data(), image.size(), nullptr, 0); });
    ASSERT_EQ(rc, 0) << err_;
    EXPECT_EQ(err_, "");
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_part0, 0, image.size()), image);

    ZeqSimHdmiLog log = flash_.hdmiLog();
    // Only the first image was given, the second being null with length 0, so position 0 is
    // selected once and position 1 not at all.
    EXPECT_EQ(log.selects[0], 1);
    EXPECT_EQ(log.selects[1], 0);
    EXPECT_EQ(log.finishes[0], 1);
    EXPECT_EQ(log.parts_done, 1);
    EXPECT_EQ(log.blocks, 17920);
    EXPECT_EQ(log.refusals, 0);
    // Two pauses of 2 s (one per part position) among the link's own waits.
    EXPECT_GE(zeq_usleep_requested_us(), 4000000);

    std::vector<bytes> blocks = requestsStarting(0x40);
    ASSERT_FALSE(blocks.empty());
    // The upload mutes first and then writes back the state it found, here 0. The order matters,
    // so the list is compared as a whole.
    EXPECT_EQ(muteWrites(), (std::vector<int>{1, 0}));
    EXPECT_EQ(mute(), 0);
    // The printed part numbers start at 2: position 0 is called part 2 and position 1 part 3, as
    // the test with both parts shows.
    EXPECT_EQ(out_, "Info: enter HDMI part 2 flash writer\n" +
                        everyPercentLine("Info: writing HDMI part 2 flash memory  "));
}

TEST_F(HdmiUpload, McuImageLandsInItsFlash)
{
    setMute(0);
    const bytes image = testImage(ZEQ_HDMI_MCU_IMAGE_BYTES, 22);
    int rc = capture([&] { return zeq_update_hdmi_mcu(&device_, image.data(), image.size()); });
    ASSERT_EQ(rc, 0) << err_;
    EXPECT_EQ(err_, "");
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_mcu, 0, image.size()), image);
    ZeqSimHdmiLog log = flash_.hdmiLog();
    EXPECT_EQ(log.writer_enters, 1);
    // The writer is left once with 1 after a success. The failing uploads further down leave it
    // with 2.
    EXPECT_EQ(log.leaves, (std::vector<int>{1}));
    EXPECT_EQ(log.blocks, 32000);
    EXPECT_EQ(muteWrites(), (std::vector<int>{1, 0}));
    EXPECT_EQ(mute(), 0);
    EXPECT_EQ(out_, "Info: enter HDMI flash writer\n" + everyPercentLine("Info: writing HDMI flash memory         "));
}

TEST_F(HdmiUpload, BothPartsAndShortLastBlock)
{
    setMute(1);
    const bytes part0 = testImage(100, 23), part1 = testImage(37, 24);
    int rc = capture([&] { return zeq_update_hdmi_parts(&device_, part0.data(), 100, part1.data(), 37); });
    ASSERT_EQ(rc, 0) << err_;
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_part0, 0, 100), part0);
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_part1, 0, 37), part1);
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_part1, 37, 11), bytes(11, 0xFF)); // nothing past the image
    // The last block of part 1 carries its 5 remaining bytes at offset 32.
    std::vector<bytes> blocks = requestsStarting(0x40);
    bytes last;
    // Other requests also begin with 0x40, so the second byte picks out the blocks. Each match
    // replaces the one before, which leaves the final block of part 1, as that part is written
    // after part 0.
    for (const bytes &b : blocks) {
        if (b[1] == ZEQ_HDMI_CMD_BLOCK)
            last = b;
    }
    // 7 + 5 + 1 gives 13 bytes: a short final block is sent at its true length and not filled up.
    ASSERT_EQ(last.size(), 7u + 5u + 1u);
    EXPECT_EQ(last[2], 6);
    EXPECT_EQ(last[3], 32);
    EXPECT_NE(out_.find("Info: enter HDMI part 3 flash writer\nInfo: writing HDMI part 3 flash memory  [  0 %]"),
              std::string::npos);
    // The output was muted beforehand, so the second write must be 1 as well. An upload that
    // simply unmuted at the end would give 1, 0 and fail here.
    EXPECT_EQ(muteWrites(), (std::vector<int>{1, 1}));
    EXPECT_EQ(mute(), 1);
}

// Refusals of block 2: up to four are absorbed by sending it again, the
// fifth ends the upload. Silence costs one send of the block only after the
// transaction's own four attempts.
struct BlockFault {
    bool mcu;
    ZeqSimRefusal how;
    // How often in a row the block is refused before the device accepts it again.
    int times;
    int rc;
};

// A block is sent at most five times, and each send makes four attempts when nothing answers, so 5
// * 4 = 20 silences end the upload with -1. With 19, four sends use up 16 and the fifth loses
// three, so its last attempt gets through. Refusals are not repeated inside a transaction: four
// leave the fifth send to succeed, five give -7.
const BlockFault block_faults[] = {
    {false, ZeqSimRefusal::nak, 2, 0},       {false, ZeqSimRefusal::nak, 4, 0},
    {false, ZeqSimRefusal::nak, 5, -7},      {false, ZeqSimRefusal::silent, 19, 0},
    {false, ZeqSimRefusal::silent, 20, -1},  {true, ZeqSimRefusal::nak, 2, 0},
    {true, ZeqSimRefusal::nak, 4, 0},        {true, ZeqSimRefusal::nak, 5, -7},
};

TEST_F(HdmiUpload, BlockRetriesAndMuteRestored)
{
    const bytes image = testImage(160, 25);
    for (const BlockFault &f : block_faults) {
        // Both earlier states are tried because a restore that always wrote the same value would
        // pass with one of them.
        for (int before : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << (f.mcu ? "mcu" : "part") << ", how " << (int)f.how << ", "
                                              << f.times << "x, mute " << before);
            setMute(before);
            // The device is shared by all rows and its counters keep running, so the failure
            // checks compare with this snapshot and not with zero.
            ZeqSimHdmiLog was = flash_.hdmiLog();
            // Blocks count from 0 here, so refusing block 2 lets exactly two blocks through, which
            // is the difference of 2 expected on failure.
            flash_.refuse(ZeqSimFlashOp::hdmi_block, 2, f.times, f.how);
            int rc = capture([&] {
                return f.mcu ? zeq_update_hdmi_mcu(&device_, image.data(), image.size())
                             : zeq_update_hdmi_parts(&device_, image.data(), image.size(), nullptr, 0);
            });
            EXPECT_EQ(rc, f.rc);
            EXPECT_EQ(muteWrites(), (std::vector<int>{1, before}));
            EXPECT_EQ(mute(), before);
            ZeqSimHdmiLog log = flash_.hdmiLog();
            ZeqSimMemory memory = f.mcu ? ZeqSimMemory::hdmi_mcu : ZeqSimMemory::hdmi_part0;
            if (rc == 0) {
                EXPECT_EQ(flash_.read(memory, 0, image.size()), image);
                EXPECT_EQ(err_, "");
                continue;
            }
            // Stopped at block 2; the writer told of the failure.
            EXPECT_EQ(log.blocks - was.blocks, 2);
            // The one failing microcontroller row is the one with five refusals, so the expected
            // text can name -7 outright.
            if (f.mcu) {
                EXPECT_EQ(err_, "Error: failed to write to HDMI flash memory (-7).\n"
                                "Error: an error occurred while flashing the HDMI firmware\n");
                EXPECT_EQ(log.leaves.back(), 2);
            } else {
                // A failed part upload must not send its finish, so neither counter moves. The
                // microcontroller's writer is instead left with 2.
                EXPECT_EQ(log.finishes[0], was.finishes[0]);
                EXPECT_EQ(log.parts_done, was.parts_done);
            }
        }
    }
}

TEST_F(HdmiUpload, NotReadyWritesNothing)
{
    const bytes image = testImage(64, 26);
    // Standby: the power state is read, nothing else.
    sim_.withDevice([](ZeqSimDevice &d) { d.power = 0; });
    sim_.clearLog();
    EXPECT_EQ(zeq_update_hdmi_parts(&device_, image.data(), image.size(), nullptr, 0), 1);
    EXPECT_EQ(zeq_update_hdmi_mcu(&device_, image.data(), image.size()), 1);
    for (const ZeqSimRequest &r : sim_.requests())
        EXPECT_EQ(r.payload, (bytes{0x01, 0x00}));
    // Power is restored before the second half, so that the loader mode alone is what stops the
    // uploads there.
    sim_.withDevice([](ZeqSimDevice &d) { d.power = 2; });

    // The link in loader mode: nothing at all.
    ASSERT_EQ(zeq_read_loader_info(&device_), 0);
    // Reading the loader information sends requests of its own, so the log is cleared after it and
    // must then stay empty.
    sim_.clearLog();
    EXPECT_EQ(zeq_update_hdmi_parts(&device_, image.data(), image.size(), nullptr, 0), 1);
    EXPECT_EQ(zeq_update_hdmi_mcu(&device_, image.data(), image.size()), 1);
    EXPECT_TRUE(sim_.requests().empty());
    // A null device gives the same result 1 as a device that is not ready.
    EXPECT_EQ(zeq_update_hdmi_mcu(nullptr, image.data(), image.size()), 1);
}

TEST_F(HdmiUpload, UnreadableMute)
{
    const bytes image = testImage(64, 27);
    // Answers the mute read, a request starting 1, 5, with a refusal. Writes start with 0x41 and
    // are not touched, so the empty write list below shows that none was sent.
    sim_.onApplication(1, 5, [](ZeqSimDevice &, const bytes &rq, bytes &out) {
        out = zeqSimRefusal(rq);
        return true;
    });
    sim_.clearLog();
    EXPECT_EQ(zeq_update_hdmi_parts(&device_, image.data(), image.size(), nullptr, 0), 1);
    // The part is not selected when the old mute state is unknown, because there would be nothing
    // to restore afterwards.
    EXPECT_EQ(flash_.hdmiLog().selects[0], 0);

    // The microcontroller upload does not start its writer, says so, tells
    // the writer of the failure and leaves the mute state alone.
    int rc = capture([&] { return zeq_update_hdmi_mcu(&device_, image.data(), image.size()); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err_, "Error: could not start the HDMI flash writer (1)\n"
                    "Error: an error occurred while flashing the HDMI firmware\n");
    ZeqSimHdmiLog log = flash_.hdmiLog();
    EXPECT_EQ(log.writer_enters, 0);
    EXPECT_EQ(log.leaves, (std::vector<int>{2}));
    EXPECT_TRUE(muteWrites().empty());
}

// Without a progress stream (the programs' normal use) an upload prints nothing.
TEST_F(HdmiUpload, PrintsNothingUnlessAskedTo)
{
    // With no stream set, the progress lines and the "enter" line both vanish, while the image
    // must still arrive complete.
    zeq_set_progress_stream(nullptr);
    const bytes image = testImage(ZEQ_HDMI_PART_IMAGE_BYTES, 29);
    ASSERT_EQ(capture([&] { return zeq_update_hdmi_parts(&device_, image.data(), image.size(), nullptr, 0); }), 0);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, "");
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_part0, 0, image.size()), image);
}

TEST_F(HdmiUpload, TimeoutsRestored)
{
    const bytes image = testImage(64, 28);
    capture([&] { return zeq_update_hdmi_parts(&device_, image.data(), image.size(), nullptr, 0); });
    capture([&] { return zeq_update_hdmi_mcu(&device_, image.data(), image.size()); });
    // The default of 100 ms with an empty stack means that each time-out pushed during the uploads
    // was also taken off again.
    EXPECT_EQ(device_.link->timeout_ms, 100);
    EXPECT_EQ(device_.link->timeout_stack, nullptr);
    // Part: 1000 around the choice, 10000 around the blocks, 3000 around the
    // finish; microcontroller: 1000, 1000, 3000; each restored to 100.
    std::vector<uint32_t> told = timeoutsTold(12);
    EXPECT_EQ(told, (std::vector<uint32_t>{1000, 100, 10000, 100, 3000, 100, 1000, 100, 1000, 100, 3000, 100}));
}

} // namespace
