// The four firmware images Setwright uploads, read from a firmware folder.
// The images are the device's own firmware and are not shipped with the
// program: the user puts them into the folder (ZEQ_FIRMWARE_DIR when set,
// else the preference, else "firmware" under Setwright's data folder).
//
// The images are opaque data: every image must be there, be read whole and
// have exactly the size its upload expects; flashing a missing or partial set
// would ruin the device, so nothing is uploaded unless all asked for pass.
// The files hold the images alone: the DSP upload builds its check header
// (and the CRC the device verifies) itself (device/zeq_firmware.h).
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

    // Reads `images` from `folder`, each checked. An empty text when all are
    // good, else one line for each bad one (missing, wrong size, unreadable),
    // then the folder, or that the folder does not exist; no image is kept then.
    juce::String load(const juce::File& folder, std::initializer_list<int> images);
    const std::vector<uint8_t>& get(Image image) const { return bytes[image]; }

private:
    juce::String read(const juce::File& folder, Image image);

    std::vector<uint8_t> bytes[imageCount];
};
