// Boot loader and flash memories of the simulated device.
//
// The boot loader answers, at 62500 baud, the erase, write and read requests
// of the microcontroller flash (addresses from 0x800; the loader's own first
// 0x800 bytes refuse writes) and of the DSP flash. The application answers
// the HDMI flash commands: a part's flash writer (0.12 chooses part 0 or 1
// and erases it, 0.13 finishes it, 0.11 ends the parts), the HDMI
// microcontroller's writer (0.7: 0 enters and erases, 1 or 2 leaves) and
// flash blocks (0.8) into the writer in use, checking the count and checksum.
//
// Flash starts erased (0xFF). Loader writes program flash as flash does:
// bits only go from 1 to 0, so a write over old content without an erase
// leaves a mixture; erases set whole 64-byte pages (microcontroller) or the
// whole memory (DSP) to 0xFF. The DSP check reads the header of the DSP
// flash back and tests it with a CRC of its own.
//
// A complete upload changes the version the device reports (ZeqSimConfig
// upload_*).
//
// Faults target a block by its image offset (48-byte blocks for the loader,
// 16-byte blocks for HDMI flash), for a number of requests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zeq_sim.h"

namespace zeqtest {

// A flash memory, addressed by image offset.
enum class ZeqSimMemory { mcu, dsp, hdmi_part0, hdmi_part1, hdmi_mcu };

// The requests a fault can target.
enum class ZeqSimFlashOp { mcu_erase, mcu_write, mcu_read, dsp_erase, dsp_write, dsp_read, hdmi_block };

// How a targeted request fails.
enum class ZeqSimRefusal {
    nak,         // answered with a refusal: the loader's command byte and an error byte,
                 // the application's header with bit 7 set
    silent,      // not answered at all
    unprogrammed // acknowledged, but the flash keeps what it held
};

// What the HDMI writers were told.
struct ZeqSimHdmiLog {
    int selects[2] = {0, 0};   // part writer chosen
    int finishes[2] = {0, 0};  // part written (0.13)
    int parts_done = 0;        // 0.11
    int writer_enters = 0;     // 0.7 = 0
    std::vector<int> leaves;   // 0.7 values 1 and 2, in order
    int blocks = 0;            // blocks accepted
    int refusals = 0;          // blocks refused
};

// The DSP flash header as the device reads it.
struct ZeqSimDspCheck {
    bool magic = false;          // "CORV"
    uint32_t length = 0;         // image length
    uint32_t header_length = 0;  // 16
    uint32_t crc_stored = 0;
    uint32_t crc_computed = 0;   // of the image bytes, their bit order restored
    std::vector<uint8_t> image;  // the image, bit order restored
    bool ok() const { return magic && header_length == 16 && crc_stored == crc_computed; }
};

struct ZeqSimFlashState;

class ZeqSimFlash
{
public:
    // Adds the boot loader's requests and the HDMI flash commands to `sim`.
    explicit ZeqSimFlash(ZeqSim &sim);

    // Flash content at image offsets; `write` stores bytes as they are (old
    // firmware, say), without the rules of programming.
    std::vector<uint8_t> read(ZeqSimMemory memory, size_t offset, size_t count) const;
    void write(ZeqSimMemory memory, size_t offset, const std::vector<uint8_t> &bytes);

    // The next `times` requests of `op` at the block holding image offset
    // `block` * block size fail as `how` says.
    void refuse(ZeqSimFlashOp op, int block, int times, ZeqSimRefusal how = ZeqSimRefusal::nak);

    ZeqSimHdmiLog hdmiLog() const;
    int erases(ZeqSimFlashOp op) const; // erase requests accepted (mcu_erase, dsp_erase)
    ZeqSimDspCheck dspCheck() const;

private:
    ZeqSim &sim_;
    std::shared_ptr<ZeqSimFlashState> state_;
};

} // namespace zeqtest
