// HDMI flash commands of the device's application: their bytes on the wire
// and how the flash block's reply is judged.
#include <gtest/gtest.h>

#include "device/zeq_hdmi_flash.h"
#include "firmware_fixture.h"

using namespace zeqtest;

namespace {

class HdmiFlashCommands : public FirmwareTest
{
protected:
    void SetUp() override
    {
        FirmwareTest::SetUp();
        open();
        link_ = device_.link;
    }

    bytes lastRequest() const
    {
        std::vector<ZeqSimRequest> r = sim_.requests();
        return r.empty() ? bytes() : r.back().payload;
    }

    zeq_link *link_ = nullptr;
};

TEST_F(HdmiFlashCommands, WriterCommands)
{
    const struct {
        int rc;
        bytes request;
    } cases[] = {
        {zeq_hdmi_part_select(link_, 1), {0x40, 12, 1}},
        {zeq_hdmi_part_finish(link_), {0x40, 13}},
        {zeq_hdmi_writer_enter(link_), {0x40, 7, 0}},
        {zeq_hdmi_writer_leave(link_, 1), {0x40, 7, 1}},
        {zeq_hdmi_writer_leave(link_, 0), {0x40, 7, 2}},
    };
    std::vector<ZeqSimRequest> sent = sim_.requests();
    ASSERT_EQ(sent.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(cases[i].rc, 0) << i;
        EXPECT_EQ(sent[i].payload, cases[i].request) << i;
    }
    EXPECT_EQ(zeq_hdmi_part_select(link_, 2), ZEQ_LINK_ERR_LENGTH);
    EXPECT_EQ(sim_.requests().size(), 5u);
}

TEST_F(HdmiFlashCommands, BlockBytesAndChecksum)
{
    // Data bytes that need escapes on the wire; checksum 0x100 - 0x1B = 0xE5.
    const bytes data = {0x04, 0x05, 0x0F, 0x01, 0x02};
    ASSERT_EQ(zeq_hdmi_part_select(link_, 0), 0);
    ASSERT_EQ(zeq_link_flash_block(link_, 0x12340, data.data(), 5, 1), 0);
    EXPECT_EQ(lastRequest(), (bytes{0x40, 0x08, 6, 0x40, 0x23, 0x01, 0x00, 0x04, 0x05, 0x0F, 0x01, 0x02, 0xE5}));
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_part0, 0x12340, 5), data);

    // The HDMI microcontroller is addressed 0x3000 higher.
    ASSERT_EQ(zeq_hdmi_writer_enter(link_), 0);
    ASSERT_EQ(zeq_link_flash_block(link_, 0x10, data.data(), 5, 0), 0);
    const bytes sent = lastRequest();
    ASSERT_GE(sent.size(), 7u);
    EXPECT_EQ(bytes(sent.begin() + 3, sent.begin() + 7), (bytes{0x10, 0x30, 0x00, 0x00}));
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_mcu, 0x10, 5), data);
    EXPECT_EQ(flash_.hdmiLog().blocks, 2);
}

TEST_F(HdmiFlashCommands, BlockLimitsAndRefusals)
{
    uint8_t buf[64] = {0};
    sim_.clearLog();
    EXPECT_EQ(zeq_link_flash_block(link_, 0, buf, 57, 1), ZEQ_LINK_ERR_LENGTH);
    EXPECT_EQ(zeq_link_flash_block(link_, 0, nullptr, 4, 1), ZEQ_LINK_ERR_LENGTH);
    EXPECT_EQ(zeq_link_flash_block(link_, 0xFFFFF000u, buf, 4, 0), ZEQ_LINK_ERR_LENGTH);
    EXPECT_EQ(zeq_link_flash_block(nullptr, 0, buf, 4, 1), ZEQ_LINK_ERR_MODE);
    EXPECT_TRUE(sim_.requests().empty());

    // No writer open: the device refuses (its header with bit 7 set).
    EXPECT_EQ(zeq_link_flash_block(link_, 0, buf, 56, 1), ZEQ_LINK_ERR_MISMATCH);
    ASSERT_EQ(zeq_hdmi_part_select(link_, 1), 0);
    EXPECT_EQ(zeq_link_flash_block(link_, 0, buf, 56, 1), 0);
    // Not answered: the transaction's four sends, then -1.
    flash_.refuse(ZeqSimFlashOp::hdmi_block, 0, 4, ZeqSimRefusal::silent);
    EXPECT_EQ(zeq_link_flash_block(link_, 0, buf, 16, 1), ZEQ_LINK_ERR_IO);
}

} // namespace
