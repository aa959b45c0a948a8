// Boot loader, flash memories and HDMI flash writers of the simulated device.
#include "zeq_sim_flash.h"

#include <algorithm>

#include "zeq_sim_commands.h"
#include "zeq_sim_images.h"

namespace zeqtest {

namespace {

// Keeps the simulated flash memories and lets the host erase, program and read them through loader
// commands, or fill the HDMI memories through application commands. All handlers share one
// ZeqSimFlashState with the ZeqSimFlash object that tests hold. A request is checked for form and
// range first, then against the injected faults, and only then changes bytes. Upload records
// follow each image from erase or writer entry to completion, when the versions in the device's
// configuration change. Test access goes through withDevice, and so runs under the simulator's
// lock.
const uint32_t mcu_base = 0x800;             // the loader's own flash lies below
// Indexed by wire address, so the 0x800 bytes below mcu_base exist in the vector although requests
// for them are refused.
const size_t mcu_flash_bytes = 0x800 + 0x10000;
const size_t dsp_flash_bytes = 0x40000;
const size_t hdmi_flash_bytes = 0x80000;
const uint32_t hdmi_mcu_base = 0x3000;
// Must stay a power of two: the erase handler rounds addresses down with a mask.
const uint32_t mcu_page = 64;                 // erase unit
// Used only to number blocks for fault matching; they do not limit the size of a request.
const size_t loader_block = 48, hdmi_block = 16;
const uint8_t loader_error = 0xEE;
const uint8_t erase_dsp_arg = 0x02;

enum : uint8_t { READ_MCU = 0x01, WRITE_MCU = 0x02, ERASE_MCU = 0x03, READ_DSP = 0x06, WRITE_DSP = 0x07, ERASE_DSP = 0x08 };
// Ids within application group 0, whereas the loader commands above are the first byte of the
// request.
enum : int { WRITER = 7, BLOCK = 8, PARTS_DONE = 11, PART = 12, PART_DONE = 13 };

// Little-endian from bytes 2 to 4: 00 08 00 gives 0x800. The caller must have checked that the
// request has at least five bytes.
uint32_t address24(const std::vector<uint8_t> &rq)
{
    return (uint32_t)rq[2] | ((uint32_t)rq[3] << 8) | ((uint32_t)rq[4] << 16);
}

uint32_t get_u32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Mirrors the bit order: 0x01 becomes 0x80 and 0x06 becomes 0x60.
uint8_t reversed(uint8_t b)
{
    uint8_t r = 0;
    for (int k = 0; k < 8; k++)
        r = (uint8_t)(r | (((b >> k) & 1) << (7 - k)));
    return r;
}

// Programming flash only clears bits.
void program(std::vector<uint8_t> &flash, size_t at, const uint8_t *data, size_t n)
{
    // Writing 0x0F over 0xF0 leaves 0x00, so a block must be erased before it can take new data.
    // There is no bounds check here; callers check the range first.
    for (size_t i = 0; i < n; i++)
        flash[at + i] &= data[i];
}

// What the fault check decided: carry on, send the refusal already built, send nothing, or
// acknowledge without changing the flash.
enum class Outcome { normal, answered, silent, no_effect };

} // namespace

struct ZeqSimFlashState {
    struct Fault {
        ZeqSimFlashOp op;
        int block;
        // Counts down with each use; a spent entry stays in the list and is skipped.
        int times;
        ZeqSimRefusal how;
    };

    std::vector<uint8_t> memories[5]; // by ZeqSimMemory; allocated when first used
    // At most one writer is open: selecting a part closes the microcontroller writer, and entering
    // that one deselects the part.
    int selected = -1;                // part whose writer is open
    bool writer = false;              // HDMI microcontroller writer open
    ZeqSimHdmiLog log;
    int mcu_erases = 0, dsp_erases = 0;
    std::vector<Fault> faults;

    // An upload into a loader memory since its erase (0 microcontroller,
    // 1 DSP), or into the HDMI microcontroller's writer since it was entered:
    // complete once read back to its end with no fault (the writer: once
    // left with success).
    struct Upload {
        // One past the highest byte written, as a wire address for the microcontroller and an
        // offset for the others; 0 means nothing was written.
        size_t written_end = 0;
        bool spoiled = false;
        // Keeps further reads of the finished image from applying the new versions again.
        bool done = false;
    };
    Upload uploads[3];

    static int uploadOf(ZeqSimFlashOp op)
    {
        switch (op) {
        case ZeqSimFlashOp::mcu_erase:
        case ZeqSimFlashOp::mcu_write:
        case ZeqSimFlashOp::mcu_read: return 0;
        case ZeqSimFlashOp::dsp_erase:
        case ZeqSimFlashOp::dsp_write:
        case ZeqSimFlashOp::dsp_read: return 1;
        case ZeqSimFlashOp::hdmi_block: return 2;
        }
        return 0;
    }

    std::vector<uint8_t> &memory(ZeqSimMemory m)
    {
        std::vector<uint8_t> &v = memories[(int)m];
        // A memory starts out erased, and its size never changes afterwards, so references to it
        // stay valid.
        if (v.empty()) {
            size_t bytes = m == ZeqSimMemory::mcu ? mcu_flash_bytes
                           : m == ZeqSimMemory::dsp ? dsp_flash_bytes : hdmi_flash_bytes;
            v.assign(bytes, 0xFF);
        }
        return v;
    }

    // Microcontroller flash is kept by wire address; the others by offset.
    static size_t base(ZeqSimMemory m) { return m == ZeqSimMemory::mcu ? mcu_base : 0; }

    // Applies the first fault aimed at this request. For a refusal, `out`
    // holds the answer.
    Outcome fault(ZeqSimFlashOp op, int block, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out,
                  bool loader)
    {
        // Faults for the same operation and block are used up in the order added: silent once,
        // then nak twice gives one silence, two refusals, then normal service.
        for (Fault &f : faults) {
            if (f.op != op || f.block != block || f.times <= 0)
                continue;
            f.times--;
            if (loader)
                uploads[uploadOf(op)].spoiled = true; // the loader never repeats a request
            switch (f.how) {
            case ZeqSimRefusal::nak:
                // The loader refuses with its command byte and an error byte; the application
                // refuses with bit 7 set in the echoed header.
                out = loader ? std::vector<uint8_t>{rq[0], loader_error} : zeqSimRefusal(rq);
                if (op == ZeqSimFlashOp::hdmi_block)
                    log.refusals++;
                return Outcome::answered;
            case ZeqSimRefusal::silent:
                return Outcome::silent;
            case ZeqSimRefusal::unprogrammed:
                return Outcome::no_effect;
            }
        }
        return Outcome::normal;
    }
};

namespace {

using State = std::shared_ptr<ZeqSimFlashState>;

bool refuse_loader(const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    out = {rq[0], loader_error};
    return true;
}

// Runs a fault check for a request: false when the answer is settled
// (`reply` then tells whether one goes back).
bool proceed(ZeqSimFlashState &s, ZeqSimFlashOp op, int block, const std::vector<uint8_t> &rq,
             std::vector<uint8_t> &out, bool loader, bool &reply, bool &effect)
{
    // An unprogrammed fault returns true with `effect` false: the caller must still acknowledge,
    // but leave the flash alone.
    Outcome o = s.fault(op, block, rq, out, loader);
    effect = o == Outcome::normal;
    if (o == Outcome::answered || o == Outcome::silent) {
        reply = o == Outcome::answered;
        return false;
    }
    return true;
}

// A write or erase of loader flash: the address range is checked, then the
// fault, then `apply` changes the flash; the answer is the command byte.
template <class Apply>
bool loader_change(ZeqSimFlashState &s, ZeqSimFlashOp op, int block, const std::vector<uint8_t> &rq,
                   std::vector<uint8_t> &out, Apply apply)
{
    bool reply = true, effect = true;
    if (!proceed(s, op, block, rq, out, true, reply, effect))
        return reply;
    // The acknowledgement is the same either way, so the host can notice a skipped change only by
    // reading back.
    if (effect)
        apply();
    out = {rq[0]};
    return true;
}

// The device takes on what a complete upload brings (ZeqSimConfig).
void uploaded(ZeqSimDevice &d, int upload)
{
    ZeqSimConfig &c = d.config;
    if (upload == 0) {
        if (c.upload_fw_major >= 0) {
            c.fw_major = c.upload_fw_major;
            c.fw_minor = c.upload_fw_minor;
            c.fw_patch = c.upload_fw_patch;
        }
        // Must follow the version change, because running_power() depends on it: firmware 8.06
        // reports 1, 8.07 reports 2. A device in standby stays at 0.
        if (d.power != 0)
            d.power = d.running_power(); // as the new firmware reports running
        c.silent_application = false;
    } else if (upload == 1 && c.upload_dsp_major >= 0) {
        c.dsp_major = c.upload_dsp_major;
        c.dsp_minor = c.upload_dsp_minor;
    } else if (upload == 2 && c.upload_hdmi_major >= 0) {
        c.hdmi_major = c.upload_hdmi_major;
        c.hdmi_minor = c.upload_hdmi_minor;
    }
}

bool loader_read(ZeqSimFlashState &s, ZeqSimDevice &d, ZeqSimMemory m, ZeqSimFlashOp op,
                 const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    std::vector<uint8_t> &flash = s.memory(m);
    if (rq.size() != 5)
        return refuse_loader(rq, out);
    uint32_t a = address24(rq);
    size_t n = rq[1];
    // A 24-bit address plus at most 255 bytes cannot wrap, so the sum can be compared directly.
    if (a + n > flash.size() || a < ZeqSimFlashState::base(m))
        return refuse_loader(rq, out);
    // Blocks count from the start of the usable area: microcontroller address 0x830 is 48 bytes
    // past 0x800, hence block 1.
    int block = (int)((a - ZeqSimFlashState::base(m)) / loader_block);
    bool reply = true, effect = true;
    if (!proceed(s, op, block, rq, out, true, reply, effect))
        return reply;
    out = zeqSimEcho(rq, 5);
    out.insert(out.end(), flash.begin() + a, flash.begin() + a + n);
    ZeqSimFlashState::Upload &u = s.uploads[ZeqSimFlashState::uploadOf(op)];
    // The read that reaches the end of the written range completes the upload. With data written
    // from 0x800 up to 0x860, that is a read of 48 bytes at 0x830. Any fault since the erase
    // prevents it.
    if (u.written_end > 0 && a + n >= u.written_end && !u.spoiled && !u.done) {
        u.done = true;
        uploaded(d, ZeqSimFlashState::uploadOf(op));
    }
    return true;
}

// The caller passes `n` in bytes because the two write commands count in different units.
bool loader_write(ZeqSimFlashState &s, ZeqSimMemory m, ZeqSimFlashOp op, size_t n,
                  const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    std::vector<uint8_t> &flash = s.memory(m);
    if (rq.size() < 5 || rq.size() != 5 + n)
        return refuse_loader(rq, out);
    uint32_t a = address24(rq);
    if (a < ZeqSimFlashState::base(m) || a + n > flash.size())
        return refuse_loader(rq, out);
    int block = (int)((a - ZeqSimFlashState::base(m)) / loader_block);
    return loader_change(s, op, block, rq, out, [&] {
        program(flash, a, rq.data() + 5, n);
        size_t &end = s.uploads[ZeqSimFlashState::uploadOf(op)].written_end;
        // Taking the maximum lets blocks arrive in any order.
        end = std::max(end, (size_t)a + n);
    });
}

// Each handler captures its own copy of the shared pointer, so the state lives as long as any
// handler does.
void add_loader(ZeqSim &sim, const State &state)
{
    sim.onLoader(ERASE_MCU, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        std::vector<uint8_t> &flash = state->memory(ZeqSimMemory::mcu);
        if (rq.size() != 5)
            return refuse_loader(rq, out);
        uint32_t a = address24(rq);
        if (a < mcu_base || a >= flash.size())
            return refuse_loader(rq, out);
        // Fault blocks are 48 bytes even for erases, although pages are 64: an erase at 0x840
        // matches block 1.
        return loader_change(*state, ZeqSimFlashOp::mcu_erase, (int)((a - mcu_base) / loader_block), rq, out, [&] {
            // Rounds down to the page start, so 0x850 erases from 0x840. Byte 1 is the number of
            // pages, and the loop stops at the end of flash instead of refusing.
            size_t page = a & ~(mcu_page - 1);
            for (int k = 0; k < rq[1] && page + mcu_page <= flash.size(); k++, page += mcu_page)
                std::fill(flash.begin() + (long)page, flash.begin() + (long)(page + mcu_page), 0xFF);
            state->mcu_erases++;
            // One request erases at most 255 pages, so clearing the whole area takes several. Only
            // the one at the base starts a new upload record; it has to come before the writes.
            if (a == mcu_base)
                state->uploads[0] = {};
        });
    });
    sim.onLoader(WRITE_MCU, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        // A count of 6 means 48 data bytes and a request of 53. A request too short to hold the
        // count gives 0 here and is refused by loader_write.
        size_t rows = rq.size() > 1 ? rq[1] : 0;
        return loader_write(*state, ZeqSimMemory::mcu, ZeqSimFlashOp::mcu_write, rows * 8, rq, out);
    });
    sim.onLoader(READ_MCU, [state](ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        return loader_read(*state, d, ZeqSimMemory::mcu, ZeqSimFlashOp::mcu_read, rq, out);
    });
    sim.onLoader(ERASE_DSP, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        if (rq.size() != 2 || rq[1] != erase_dsp_arg)
            return refuse_loader(rq, out);
        // The whole memory goes at once, so a fault on this erase must be set for block 0.
        return loader_change(*state, ZeqSimFlashOp::dsp_erase, 0, rq, out, [&] {
            std::vector<uint8_t> &flash = state->memory(ZeqSimMemory::dsp);
            std::fill(flash.begin(), flash.end(), 0xFF);
            state->dsp_erases++;
            state->uploads[1] = {};
        });
    });
    sim.onLoader(WRITE_DSP, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        size_t n = rq.size() > 1 ? rq[1] : 0;
        return loader_write(*state, ZeqSimMemory::dsp, ZeqSimFlashOp::dsp_write, n, rq, out);
    });
    sim.onLoader(READ_DSP, [state](ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        return loader_read(*state, d, ZeqSimMemory::dsp, ZeqSimFlashOp::dsp_read, rq, out);
    });
}

// One flash block: [0x40, 0x08, n + 1, address (32 bits), n bytes, checksum]
// into the writer that is open.
bool flash_block(ZeqSimFlashState &s, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    // The refusal is the default answer; only the success path at the end replaces it.
    out = zeqSimRefusal(rq);
    // Byte 2 counts the data and the checksum: 16 data bytes give 17 there and 24 bytes in all.
    // Requiring at least 1 keeps n from wrapping below.
    if (!zeqSimIsWrite(rq) || rq.size() < 8 || rq[2] < 1 || rq.size() != 7 + (size_t)rq[2]) {
        s.log.refusals++;
        return true;
    }
    size_t n = rq[2] - 1u;
    // Data and checksum must add up to 0 modulo 256: 10 20 needs D0. The header and address are
    // not covered.
    unsigned sum = 0;
    for (size_t i = 7; i < rq.size(); i++)
        sum += rq[i];
    uint32_t address = get_u32(rq.data() + 3);
    ZeqSimMemory m = ZeqSimMemory::hdmi_mcu;
    // UINT64_MAX marks a block with nowhere to go: no writer is open, or the address lies below
    // the microcontroller's base.
    uint64_t at = address;
    if (s.writer && address >= hdmi_mcu_base)
        at = address - hdmi_mcu_base;
    else if (!s.writer && s.selected >= 0)
        m = s.selected == 0 ? ZeqSimMemory::hdmi_part0 : ZeqSimMemory::hdmi_part1;
    else
        at = UINT64_MAX;
    // The marker is tested before at + n, which would wrap around to a small value.
    if ((sum & 0xFF) != 0 || at == UINT64_MAX || at + n > hdmi_flash_bytes) {
        s.log.refusals++;
        return true;
    }
    bool reply = true, effect = true;
    // The block number comes from the offset alone, so a fault for block 1 hits whichever HDMI
    // writer is open. Blocks refused above do not use up a fault.
    if (!proceed(s, ZeqSimFlashOp::hdmi_block, (int)(at / hdmi_block), rq, out, false, reply, effect))
        return reply;
    if (effect)
        program(s.memory(m), (size_t)at, rq.data() + 7, n);
    // Counts every acknowledged block, even one an unprogrammed fault kept out of the flash.
    if (m == ZeqSimMemory::hdmi_mcu)
        s.uploads[2].written_end = std::max(s.uploads[2].written_end, (size_t)(at + n));
    s.log.blocks++;
    out = zeqSimEcho(rq, 2);
    return true;
}

// A part is selected, filled with blocks and finished; the microcontroller writer is entered,
// filled and left. Both use the same block command, which goes by whichever writer is open.
void add_hdmi(ZeqSim &sim, const State &state)
{
    sim.onApplication(0, PART, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        out = zeqSimRefusal(rq);
        if (!zeqSimIsWrite(rq) || rq.size() != 3 || rq[2] > 1)
            return true;
        state->selected = rq[2];
        state->writer = false;
        ZeqSimMemory m = rq[2] == 0 ? ZeqSimMemory::hdmi_part0 : ZeqSimMemory::hdmi_part1;
        std::vector<uint8_t> &flash = state->memory(m);
        // Selecting a part erases it, so selecting it again discards what was written.
        std::fill(flash.begin(), flash.end(), 0xFF);
        state->log.selects[rq[2]]++;
        out = zeqSimEcho(rq, 2);
        return true;
    });
    sim.onApplication(0, PART_DONE, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq,
                                            std::vector<uint8_t> &out) {
        out = zeqSimRefusal(rq);
        if (!zeqSimIsWrite(rq) || rq.size() != 2 || state->selected < 0)
            return true;
        // Has to come before the reset below, since `selected` is the index.
        state->log.finishes[state->selected]++;
        state->selected = -1;
        out = zeqSimEcho(rq, 2);
        return true;
    });
    sim.onApplication(0, PARTS_DONE, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq,
                                             std::vector<uint8_t> &out) {
        out = zeqSimRefusal(rq);
        if (!zeqSimIsWrite(rq) || rq.size() != 2)
            return true;
        state->log.parts_done++;
        out = zeqSimEcho(rq, 2);
        return true;
    });
    sim.onApplication(0, WRITER, [state](ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        out = zeqSimRefusal(rq);
        if (!zeqSimIsWrite(rq) || rq.size() != 3 || rq[2] > 2)
            return true;
        // 0 enters the writer, 1 leaves it with success, and 2 leaves it without completing the
        // upload.
        if (rq[2] == 0) {
            state->writer = true;
            state->selected = -1;
            std::vector<uint8_t> &flash = state->memory(ZeqSimMemory::hdmi_mcu);
            std::fill(flash.begin(), flash.end(), 0xFF);
            state->log.writer_enters++;
            state->uploads[2] = {};
        } else {
            ZeqSimFlashState::Upload &u = state->uploads[2];
            // Leaving with success counts only if the writer is open and has acknowledged a block;
            // the leave is logged in either case.
            if (state->writer && rq[2] == 1 && u.written_end > 0 && !u.spoiled && !u.done) {
                u.done = true;
                uploaded(d, 2);
            }
            state->writer = false;
            state->log.leaves.push_back(rq[2]);
        }
        out = zeqSimEcho(rq, 2);
        return true;
    });
    sim.onApplication(0, BLOCK, [state](ZeqSimDevice &, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out) {
        return flash_block(*state, rq, out);
    });
}

} // namespace

// The simulator must outlive this object, whose other methods reach the state through it.
ZeqSimFlash::ZeqSimFlash(ZeqSim &sim) : sim_(sim), state_(std::make_shared<ZeqSimFlashState>())
{
    add_loader(sim, state_);
    add_hdmi(sim, state_);
}

std::vector<uint8_t> ZeqSimFlash::read(ZeqSimMemory memory, size_t offset, size_t count) const
{
    std::vector<uint8_t> out;
    sim_.withDevice([&](ZeqSimDevice &) {
        const std::vector<uint8_t> &flash = state_->memory(memory);
        // Offsets are relative to the usable area: microcontroller offset 0 is wire address 0x800.
        // A range past the end is cut short, and one starting there gives an empty result.
        size_t at = ZeqSimFlashState::base(memory) + offset;
        if (at < flash.size())
            out.assign(flash.begin() + (long)at, flash.begin() + (long)std::min(flash.size(), at + count));
    });
    return out;
}

// Stores bytes outright, so it can set bits that programming cannot, and leaves the upload records
// alone. Bytes past the end are dropped.
void ZeqSimFlash::write(ZeqSimMemory memory, size_t offset, const std::vector<uint8_t> &bytes)
{
    sim_.withDevice([&](ZeqSimDevice &) {
        std::vector<uint8_t> &flash = state_->memory(memory);
        size_t at = ZeqSimFlashState::base(memory) + offset;
        for (size_t i = 0; i < bytes.size() && at + i < flash.size(); i++)
            flash[at + i] = bytes[i];
    });
}

void ZeqSimFlash::refuse(ZeqSimFlashOp op, int block, int times, ZeqSimRefusal how)
{
    sim_.withDevice([&](ZeqSimDevice &) { state_->faults.push_back({op, block, times, how}); });
}

ZeqSimHdmiLog ZeqSimFlash::hdmiLog() const
{
    // Copied under the lock, so the test can examine it while the device goes on serving.
    ZeqSimHdmiLog log;
    sim_.withDevice([&](ZeqSimDevice &) { log = state_->log; });
    return log;
}

int ZeqSimFlash::erases(ZeqSimFlashOp op) const
{
    int n = 0;
    sim_.withDevice([&](ZeqSimDevice &) {
        // Counts erase requests carried out, not pages; other operations give 0.
        n = op == ZeqSimFlashOp::mcu_erase ? state_->mcu_erases : op == ZeqSimFlashOp::dsp_erase ? state_->dsp_erases : 0;
    });
    return n;
}

ZeqSimDspCheck ZeqSimFlash::dspCheck() const
{
    // Reading the full size guarantees that the 16 header bytes indexed below exist.
    std::vector<uint8_t> flash = read(ZeqSimMemory::dsp, 0, dsp_flash_bytes);
    ZeqSimDspCheck c;
    c.magic = flash[0] == 'C' && flash[1] == 'O' && flash[2] == 'R' && flash[3] == 'V';
    c.length = get_u32(&flash[4]);
    c.header_length = get_u32(&flash[8]);
    c.crc_stored = get_u32(&flash[12]);
    // Erased flash gives a length of 0xFFFFFFFF; returning here leaves the image empty and the
    // checksum uncomputed.
    if (c.length > flash.size() - 16)
        return c;
    // The header is taken as stored, but the image bytes are bit-reversed before the checksum is
    // computed over them.
    for (uint32_t i = 0; i < c.length; i++)
        c.image.push_back(reversed(flash[16 + i]));
    c.crc_computed = zeqSimCrc32(c.image);
    return c;
}

} // namespace zeqtest
