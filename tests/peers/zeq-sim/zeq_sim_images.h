// Deterministic stand-in firmware images for the simulated device: never
// real firmware, the same bytes for the same sizes every time. Each image is
// plain data of its size, as a firmware folder holds it; the DSP upload adds
// its own header on the way. The CRC here is computed bit by bit, apart from
// the library's table, so the simulator checks the upload independently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeqtest {

// Reflected CRC-32 (polynomial 0xEDB88320), initial value 0, no final inversion.
uint32_t zeqSimCrc32(const std::vector<uint8_t> &bytes);

// `size` bytes from a xorshift generator seeded with `seed`.
std::vector<uint8_t> zeqSimImage(size_t size, uint32_t seed);

// The four images of a firmware folder, by file name.
struct ZeqSimImageSet {
    std::vector<uint8_t> mcu, dsp, hdmi_part, hdmi_mcu;
};

// The images at their full sizes (63487, 223396, 286720, 512000 bytes).
ZeqSimImageSet zeqSimImages();

// Writes the four images into `folder` (which must exist) as mcu.bin,
// dsp.bin, hdmi_part.bin and hdmi_mcu.bin. False with `error` set when a
// file cannot be written.
bool zeqSimWriteImages(const std::string &folder, const ZeqSimImageSet &images, std::string &error);

} // namespace zeqtest
