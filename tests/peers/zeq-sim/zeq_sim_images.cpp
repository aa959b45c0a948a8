// Deterministic stand-in firmware images.
#include "zeq_sim_images.h"

#include <cstdio>

namespace zeqtest {

namespace {

// Creates or overwrites one file in binary mode. A failure at any stage sets `error` and returns
// false; on success `error` is left alone.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes, std::string &error)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression, so the file is closed even after a short write. Its
    // result counts because buffered bytes may only reach the disk here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace

uint32_t zeqSimCrc32(const std::vector<uint8_t> &bytes)
{
    uint32_t c = 0;
    for (uint8_t b : bytes) {
        c ^= b;
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c;
}

std::vector<uint8_t> zeqSimImage(size_t size, uint32_t seed)
{
    std::vector<uint8_t> image(size);
    // Seed 0 starts from 1: a xorshift state of zero would stay zero.
    uint32_t x = seed * 2654435761u + 1u;
    for (uint8_t &b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = (uint8_t)(x >> 24);
    }
    return image;
}

ZeqSimImageSet zeqSimImages()
{
    ZeqSimImageSet set;
    set.mcu = zeqSimImage(63487, 1);
    set.dsp = zeqSimImage(223396, 2);
    set.hdmi_part = zeqSimImage(286720, 3);
    set.hdmi_mcu = zeqSimImage(512000, 4);
    return set;
}

bool zeqSimWriteImages(const std::string &folder, const ZeqSimImageSet &images, std::string &error)
{
    // Stops at the first failure, leaving the files already written in place.
    return write_file(folder + "/mcu.bin", images.mcu, error) && write_file(folder + "/dsp.bin", images.dsp, error)
           && write_file(folder + "/hdmi_part.bin", images.hdmi_part, error)
           && write_file(folder + "/hdmi_mcu.bin", images.hdmi_mcu, error);
}

} // namespace zeqtest
