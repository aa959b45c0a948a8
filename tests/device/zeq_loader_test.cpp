// Boot-loader requests: their bytes on the wire, their length limits and
// how replies are judged, against the simulated device's loader.
#include <gtest/gtest.h>

#include "device/zeq_loader.h"
#include "firmware_fixture.h"

using namespace zeqtest;

namespace {

// Each test calls the zeq_loader functions on the link of a device opened against the simulator,
// then compares return codes and the simulator's request log with what is expected. SetUp opens
// the device and reads its loader info before it copies the link and clears the log, so a test
// starts with none of that traffic logged. Tests that make further preparatory calls clear the log
// again before they count requests.
class LoaderRequests : public FirmwareTest
{
protected:
    void SetUp() override
    {
        FirmwareTest::SetUp();
        open();
        ASSERT_EQ(zeq_read_loader_info(&device_), 0);
        link_ = device_.link;
        sim_.clearLog();
    }

    // Empty when nothing was logged, so a comparison with expected bytes fails instead of calling
    // back() on an empty vector.
    bytes lastRequest() const
    {
        std::vector<ZeqSimRequest> r = sim_.requests();
        return r.empty() ? bytes() : r.back().payload;
    }

    zeq_link *link_ = nullptr;
};

bytes with(bytes head, const bytes &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(LoaderRequests, BytesOnTheWire)
{
    const bytes data = testImage(48, 9);
    // The MCU address goes out with 0x800 added, low byte first: 96 is 0x60, sent as 0x000860.
    ASSERT_EQ(zeq_loader_erase_mcu(link_, 96, 1), 0);
    EXPECT_EQ(lastRequest(), (bytes{0x03, 1, 0x60, 0x08, 0x00}));
    ASSERT_EQ(zeq_loader_write_mcu(link_, 96, data.data(), 48), 0);
    // An MCU write counts rows of 8 bytes, so 48 bytes give 6; the read below counts bytes.
    EXPECT_EQ(lastRequest(), with({0x02, 6, 0x60, 0x08, 0x00}, data));
    bytes back(48);
    ASSERT_EQ(zeq_loader_read_mcu(link_, 96, back.data(), 48), 0);
    EXPECT_EQ(lastRequest(), (bytes{0x01, 48, 0x60, 0x08, 0x00}));
    EXPECT_EQ(back, data);

    ASSERT_EQ(zeq_loader_erase_dsp(link_), 0);
    EXPECT_EQ(lastRequest(), (bytes{0x08, 0x02}));
    // DSP addresses are sent without an offset, low byte first, and the length in bytes.
    ASSERT_EQ(zeq_loader_write_dsp(link_, 0x012345, data.data(), 40), 0);
    EXPECT_EQ(lastRequest(), with({0x07, 40, 0x45, 0x23, 0x01}, bytes(data.begin(), data.begin() + 40)));
    ASSERT_EQ(zeq_loader_read_dsp(link_, 0x012345, back.data(), 40), 0);
    EXPECT_EQ(lastRequest(), (bytes{0x06, 40, 0x45, 0x23, 0x01}));
    EXPECT_EQ(bytes(back.begin(), back.begin() + 40), bytes(data.begin(), data.begin() + 40));
    for (const ZeqSimRequest &r : sim_.requests())
        EXPECT_EQ(r.run, ZeqSimRun::loader);
}

TEST_F(LoaderRequests, SwitchesToLoaderModeFirst)
{
    ASSERT_EQ(zeq_read_version_app(&device_), 0);
    sim_.clearLog();
    bytes back(8);
    ASSERT_EQ(zeq_loader_read_dsp(link_, 0, back.data(), 8), 0);
    EXPECT_EQ(link_->mode, ZEQ_MODE_LOADER);
    // One entry means the mode switch itself adds no request to the log.
    ASSERT_EQ(sim_.requests().size(), 1u);
    EXPECT_EQ(sim_.requests()[0].run, ZeqSimRun::loader);
}

TEST_F(LoaderRequests, LengthsOutOfRangeSendNothing)
{
    uint8_t buf[64] = {0};
    EXPECT_EQ(zeq_loader_write_mcu(link_, 0, buf, 56), 0); // the longest row count
    sim_.clearLog();
    // The calls run while this table is built, so all have been made before the log is checked.
    // With 0x800 added, 0xFFF800 becomes 0x1000000; nine bytes from 0xFFFFF8 would put the last
    // one there too.
    const struct {
        const char *what;
        int rc;
    } cases[] = {
        {"mcu write 64", zeq_loader_write_mcu(link_, 0, buf, 64)},
        {"mcu write 50, not whole rows", zeq_loader_write_mcu(link_, 0, buf, 50)},
        {"mcu read 60", zeq_loader_read_mcu(link_, 0, buf, 60)},
        {"dsp write 60", zeq_loader_write_dsp(link_, 0, buf, 60)},
        {"dsp read 60", zeq_loader_read_dsp(link_, 0, buf, 60)},
        {"dsp read -1", zeq_loader_read_dsp(link_, 0, buf, -1)},
        {"mcu erase count 256", zeq_loader_erase_mcu(link_, 0, 256)},
        {"mcu address beyond 24 bits", zeq_loader_write_mcu(link_, 0xFFF800, buf, 8)},
        {"dsp address beyond 24 bits", zeq_loader_write_dsp(link_, 0xFFFFF8, buf, 9)},
        {"no data", zeq_loader_write_dsp(link_, 0, nullptr, 8)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rc, ZEQ_LINK_ERR_LENGTH) << c.what;
    EXPECT_TRUE(sim_.requests().empty());
    // A null link is reported as a mode error, not a length error.
    EXPECT_EQ(zeq_loader_erase_dsp(nullptr), ZEQ_LINK_ERR_MODE);
}

TEST_F(LoaderRequests, RepliesOtherThanExpected)
{
    uint8_t buf[48] = {0};
    // Refusals: the command byte and an error byte, also for a read.
    flash_.refuse(ZeqSimFlashOp::mcu_write, 0, 1);
    EXPECT_EQ(zeq_loader_write_mcu(link_, 0, buf, 48), ZEQ_LINK_ERR_MISMATCH);
    flash_.refuse(ZeqSimFlashOp::dsp_read, 0, 1);
    EXPECT_EQ(zeq_loader_read_dsp(link_, 0, buf, 48), ZEQ_LINK_ERR_MISMATCH);
    flash_.refuse(ZeqSimFlashOp::dsp_erase, 0, 1);
    EXPECT_EQ(zeq_loader_erase_dsp(link_), ZEQ_LINK_ERR_MISMATCH);
    // A read answered with the wrong address echo.
    sim_.onLoader(ZEQ_LOADER_READ_MCU, [](ZeqSimDevice &, const bytes &rq, bytes &out) {
        // Flips the low address bit but keeps the full length, 5 + 48 = 53 bytes, so only the echo
        // is wrong.
        out = rq;
        out[2] ^= 1;
        out.resize(5 + rq[1], 0);
        return true;
    });
    EXPECT_EQ(zeq_loader_read_mcu(link_, 0, buf, 48), ZEQ_LINK_ERR_MISMATCH);
    // No answer: four sends, then -1.
    sim_.clearLog();
    flash_.refuse(ZeqSimFlashOp::dsp_write, 0, 4, ZeqSimRefusal::silent);
    EXPECT_EQ(zeq_loader_write_dsp(link_, 0, buf, 48), ZEQ_LINK_ERR_IO);
    // Unanswered requests are logged too, which lets the resends be counted.
    EXPECT_EQ(requestsStarting(ZEQ_LOADER_WRITE_DSP).size(), 4u);
}

} // namespace
