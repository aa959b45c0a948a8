// The four firmware images Setwright uploads, read from a firmware folder.
// The images are the device's own firmware and are not shipped with the
// program: the user puts them into the folder (ZEQ_FIRMWARE_DIR when set,
// else the preference, else "firmware" under Setwright's data folder).
//
// Every image must be there, have exactly the size its upload expects and
// pass the check its upload can make; flashing a missing or partial set
// would ruin the device, so nothing is uploaded unless all asked for pass.
//
// The DSP image carries a check header in its first 16 bytes, the same layout
// as the header the device verifies in its DSP flash (device/zeq_firmware.h):
//   offset 0   "CORV"
//   offset 4   length of the body that follows the header (little-endian)
//   offset 8   16
//   offset 12  CRC-32 of the body (zeq_crc32_update from 0)
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

class ZEQPreferences;

class FirmwareImages
{
public:
    enum Image { microcontroller, dsp, hdmiPart, hdmiMicrocontroller, imageCount };

    // The folder the images are read from.
    static juce::File folder(const ZEQPreferences* preferences);
    static juce::File defaultFolder();
    static const char* fileName(Image image);
    // Bytes the upload of `image` expects.
    static size_t expectedSize(Image image);
    // Whether a DSP image of the expected size carries a valid check header.
    static bool dspHeaderValid(const std::vector<uint8_t>& image);

    // Reads `images` from `folder`, each checked. An empty text when all are
    // good, else what is wrong with the first bad one, naming the file and the
    // folder; the images read so far are then dropped.
    juce::String load(const juce::File& folder, std::initializer_list<int> images);
    const std::vector<uint8_t>& get(Image image) const { return bytes[image]; }

private:
    juce::String read(const juce::File& folder, Image image);

    std::vector<uint8_t> bytes[imageCount];
};
