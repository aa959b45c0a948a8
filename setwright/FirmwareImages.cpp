/*
 * Finds the firmware folder and loads the images asked for into memory, all or nothing. load has
 * read check each file against its row in imageTable and gathers the problems as text; an empty
 * text means success. After a failure every image is empty, those from an earlier load too, so
 * callers must look at the text before they use get.
 */
#include "setwright/FirmwareImages.h"

#include "device/zeq_firmware.h"
#include "setwright/ZEQPreferences.h"

namespace {

const char* const folderVariable = "ZEQ_FIRMWARE_DIR";

struct ImageRow
{
    const char* file;
    size_t size;
};

// By FirmwareImages::Image.
const ImageRow imageTable[FirmwareImages::imageCount] = {
    { "mcu.bin", ZEQ_MCU_IMAGE_BYTES },
    { "dsp.bin", ZEQ_DSP_IMAGE_BYTES },
    { "hdmi_part.bin", ZEQ_HDMI_PART_IMAGE_BYTES },
    { "hdmi_mcu.bin", ZEQ_HDMI_MCU_IMAGE_BYTES },
};

} // namespace

juce::File FirmwareImages::defaultFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Corvastic")
        .getChildFile("Setwright")
        .getChildFile("firmware");
}

juce::File FirmwareImages::folder(const ZEQPreferences* preferences)
{
    const juce::String fromEnvironment = juce::SystemStats::getEnvironmentVariable(folderVariable, {});
    // An unset variable gives an empty text, which is no absolute path, so both it and a relative
    // path fall through to the preference.
    if (juce::File::isAbsolutePath(fromEnvironment))
        return juce::File(fromEnvironment);
    if (preferences != nullptr)
        return preferences->getFirmwareDirectory();
    return defaultFolder();
}

const char* FirmwareImages::fileName(Image image) { return imageTable[image].file; }

size_t FirmwareImages::expectedSize(Image image) { return imageTable[image].size; }

juce::String FirmwareImages::read(const juce::File& folder, Image image)
{
    const juce::File file = folder.getChildFile(fileName(image));
    const juce::String name = juce::String(fileName(image));
    if (!file.existsAsFile())
        return name + " is missing.";
    const juce::int64 size = file.getSize();
    // Checked before loading, so a file of the wrong size isn't read into memory.
    if (size != (juce::int64)expectedSize(image))
        return name + " has " + juce::String(size) + " bytes, not " + juce::String((juce::int64)expectedSize(image))
               + ".";
    juce::MemoryBlock data;
    // The length is checked again on the data itself, as the file can change between the two
    // steps.
    if (!file.loadFileAsData(data) || data.getSize() != expectedSize(image))
        return name + " can not be read.";
    std::vector<uint8_t>& out = bytes[image];
    out.assign((const uint8_t*)data.getData(), (const uint8_t*)data.getData() + data.getSize());
    return {};
}

juce::String FirmwareImages::load(const juce::File& folder, std::initializer_list<int> images)
{
    juce::StringArray problems;
    if (!folder.exists())
        problems.add("The firmware folder does not exist.");
    else if (!folder.isDirectory())
        problems.add("The firmware folder is not a folder.");
    else
        for (int image : images) {
            // A bad image doesn't stop the loop, so one message names them all. The number indexes
            // imageTable and bytes, so it must be below imageCount.
            const juce::String problem = read(folder, (Image)image);
            if (problem.isNotEmpty())
                problems.add(problem);
        }
    if (problems.isEmpty())
        return {};
    for (auto& b : bytes)
        b.clear();
    return problems.joinIntoString("\n") + "\nFirmware folder: " + folder.getFullPathName();
}
