// The device application's HDMI flash commands.
#include "device/zeq_hdmi_flash.h"

#include <cstring>

#include "device/zeq_status.h"

namespace {

const uint8_t write_flag = 0x40;
const int block_header = 7; // request, command, count, 32-bit address

uint16_t cmd0(int id)
{
    return zeq_cmd(0, id);
}

} // namespace

// ---- Part flash writer ----

int zeq_hdmi_part_select(zeq_link *link, int part)
{
    // Rejected here because zeq_link_write_byte would cut the value to eight bits and turn 256
    // into part 0.
    if (part < 0 || part >= ZEQ_HDMI_PARTS)
        return ZEQ_LINK_ERR_LENGTH;
    return zeq_link_write_byte(link, cmd0(ZEQ_HDMI_CMD_PART), part);
}

int zeq_hdmi_part_finish(zeq_link *link)
{
    return zeq_link_write_cmd(link, cmd0(ZEQ_HDMI_CMD_PART_DONE));
}

// ---- HDMI microcontroller flash writer ----

int zeq_hdmi_writer_enter(zeq_link *link)
{
    return zeq_link_write_byte(link, cmd0(ZEQ_HDMI_CMD_WRITER), ZEQ_HDMI_WRITER_ENTER);
}

int zeq_hdmi_writer_leave(zeq_link *link, int success)
{
    return zeq_link_write_byte(link, cmd0(ZEQ_HDMI_CMD_WRITER),
                               success ? ZEQ_HDMI_WRITER_SUCCESS : ZEQ_HDMI_WRITER_FAILURE);
}

// ---- Blocks ----

int zeq_link_flash_block(zeq_link *link, uint32_t offset, const uint8_t *data, int n, int part)
{
    if (n < 0 || n > ZEQ_HDMI_BLOCK_DATA_MAX || (!data && n > 0))
        return ZEQ_LINK_ERR_LENGTH;
    // Added in 64 bits so that a carry stays visible: 0xFFFFF000 plus 0x3000 gives 0x100002000,
    // which 32 bits would wrap to 0x2000.
    uint64_t address = (uint64_t)offset + (part ? 0 : ZEQ_HDMI_MCU_BASE);
    if (address > 0xFFFFFFFFu)
        return ZEQ_LINK_ERR_LENGTH;
    if (!link)
        return ZEQ_LINK_ERR_MODE;

    uint8_t *rq = link->request;
    std::memset(rq, 0, sizeof link->request);
    rq[0] = write_flag;
    rq[1] = ZEQ_HDMI_CMD_BLOCK;
    rq[2] = (uint8_t)(n + 1); // data and checksum
    // Low byte first: address 0x3100 goes out as 00 31 00 00.
    for (int i = 0; i < 4; i++)
        rq[3 + i] = (uint8_t)((address >> (8 * i)) & 0xFF);
    unsigned sum = 0;
    for (int i = 0; i < n; i++) {
        rq[block_header + i] = data[i];
        sum += data[i];
    }
    // A data sum of 0x1FF gives 0x01, so data and checksum add up to zero modulo 256. A sum of
    // zero gives 0x100, which the cast turns into 0.
    rq[block_header + n] = (uint8_t)(0x100 - (sum & 0xFF));

    int got = zeq_link_transact(link, block_header + n + 1);
    if (got < 0)
        return ZEQ_LINK_ERR_IO;
    // In application mode the transaction lets bit 7 of the first reply byte differ, so the exact
    // bytes are compared again here.
    if (got != 2 || link->reply[0] != write_flag || link->reply[1] != ZEQ_HDMI_CMD_BLOCK)
        return ZEQ_LINK_ERR_MISMATCH;
    return 0;
}
