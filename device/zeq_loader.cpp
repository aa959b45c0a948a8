// Boot-loader requests: erase, write and read of the two flash memories.
#include "device/zeq_loader.h"

#include <cstring>

#include "device/zeq_status.h"

namespace {

// Builds boot-loader requests in the link's shared request buffer and checks the replies. A public
// call first checks its lengths and addresses, so a rejected one never touches the link. A shared
// step then switches to loader mode and fills the header, and the transaction runs. Erases and
// writes expect a bare command echo, while reads expect the whole header back, followed by the
// data.
const int header_bytes = 5; // command, count, 24-bit address
const uint8_t erase_dsp_arg = 0x02;

// Sums in 64 bits, so an offset near 0xFFFFFFFF cannot wrap round to a small address. The end is
// exclusive: a block whose last byte is at 0xFFFFFF still passes.
bool address_ok(uint32_t offset, uint32_t base, int n)
{
    uint64_t end = (uint64_t)offset + base + (uint64_t)(n > 0 ? n : 0);
    return end <= ZEQ_LOADER_ADDRESS_END;
}

// The limit comes from the request buffer: 5 header bytes plus 59 data bytes fill its 64. Null
// data is accepted only with n = 0.
bool length_ok(const void *data, int n)
{
    return n >= 0 && n <= ZEQ_LOADER_DATA_MAX && (data || n == 0);
}

// Switches to loader mode and writes the request header: command, count and
// address. Returns the mode switch's failure or 0.
int begin(zeq_link *link, int command, int count, uint32_t address)
{
    if (!link)
        return ZEQ_LINK_ERR_MODE;
    int rc = zeq_link_set_mode(link, ZEQ_MODE_LOADER);
    if (rc != 0)
        return rc;
    std::memset(link->request, 0, sizeof link->request);
    link->request[0] = (uint8_t)command;
    link->request[1] = (uint8_t)count;
    // Low byte first: image offset 0x1234 in microcontroller flash becomes address 0x1A34, sent as
    // 34 1A 00.
    link->request[2] = (uint8_t)(address & 0xFF);
    link->request[3] = (uint8_t)((address >> 8) & 0xFF);
    link->request[4] = (uint8_t)((address >> 16) & 0xFF);
    return 0;
}

// Runs the request; the reply must be the command byte alone.
int acknowledged(zeq_link *link, int length)
{
    int n = zeq_link_transact(link, length);
    if (n < 0)
        return ZEQ_LINK_ERR_IO;
    if (n != 1 || link->reply[0] != link->request[0])
        return ZEQ_LINK_ERR_MISMATCH;
    return 0;
}

int write_block(zeq_link *link, int command, int count, uint32_t address, const uint8_t *data, int n)
{
    int rc = begin(link, command, count, address);
    if (rc != 0)
        return rc;
    // The guard keeps a null pointer, legal when n is 0, away from memcpy.
    if (n > 0)
        std::memcpy(link->request + header_bytes, data, (size_t)n);
    return acknowledged(link, header_bytes + n);
}

int read_block(zeq_link *link, int command, uint32_t address, uint8_t *destination, int n)
{
    int rc = begin(link, command, n, address);
    if (rc != 0)
        return rc;
    int got = zeq_link_transact(link, header_bytes);
    if (got < 0)
        return ZEQ_LINK_ERR_IO;
    // Comparing count and address as well as the command rejects a late reply to a read of another
    // block.
    if (got != header_bytes + n || std::memcmp(link->reply, link->request, header_bytes) != 0)
        return ZEQ_LINK_ERR_MISMATCH;
    if (n > 0)
        std::memcpy(destination, link->reply + header_bytes, (size_t)n);
    return 0;
}

} // namespace

// ---- Microcontroller flash ----

int zeq_loader_erase_mcu(zeq_link *link, uint32_t offset, int count)
{
    // The count must fit its single request byte. Length 1 checks the start address only.
    if (count < 0 || count > 0xFF || !address_ok(offset, ZEQ_LOADER_MCU_BASE, 1))
        return ZEQ_LINK_ERR_LENGTH;
    return write_block(link, ZEQ_LOADER_ERASE_MCU, count, offset + ZEQ_LOADER_MCU_BASE, nullptr, 0);
}

int zeq_loader_write_mcu(zeq_link *link, uint32_t offset, const uint8_t *data, int n)
{
    // The row count must describe the data exactly.
    if (!length_ok(data, n) || n % ZEQ_LOADER_ROW != 0 || !address_ok(offset, ZEQ_LOADER_MCU_BASE, n))
        return ZEQ_LINK_ERR_LENGTH;
    // With 59 bytes at most and whole rows only, the largest write is 56 bytes, sent as count 7.
    return write_block(link, ZEQ_LOADER_WRITE_MCU, n / ZEQ_LOADER_ROW, offset + ZEQ_LOADER_MCU_BASE, data, n);
}

int zeq_loader_read_mcu(zeq_link *link, uint32_t offset, uint8_t *destination, int n)
{
    if (!length_ok(destination, n) || !address_ok(offset, ZEQ_LOADER_MCU_BASE, n))
        return ZEQ_LINK_ERR_LENGTH;
    return read_block(link, ZEQ_LOADER_READ_MCU, offset + ZEQ_LOADER_MCU_BASE, destination, n);
}

// ---- DSP flash ----

int zeq_loader_erase_dsp(zeq_link *link)
{
    // The argument travels in the count byte. Only two bytes are sent, so the zero address never
    // leaves the buffer.
    int rc = begin(link, ZEQ_LOADER_ERASE_DSP, erase_dsp_arg, 0);
    if (rc != 0)
        return rc;
    return acknowledged(link, 2);
}

int zeq_loader_write_dsp(zeq_link *link, uint32_t offset, const uint8_t *data, int n)
{
    if (!length_ok(data, n) || !address_ok(offset, 0, n))
        return ZEQ_LINK_ERR_LENGTH;
    // Unlike the microcontroller write, the count here is in bytes, so n need not be a multiple of
    // 8.
    return write_block(link, ZEQ_LOADER_WRITE_DSP, n, offset, data, n);
}

int zeq_loader_read_dsp(zeq_link *link, uint32_t offset, uint8_t *destination, int n)
{
    if (!length_ok(destination, n) || !address_ok(offset, 0, n))
        return ZEQ_LINK_ERR_LENGTH;
    return read_block(link, ZEQ_LOADER_READ_DSP, offset, destination, n);
}
