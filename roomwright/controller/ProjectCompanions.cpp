/*
 * Ties a project file to its two WAV recordings, by name and by content. The names are derived
 * from the project's own; the content is a file's frame count, channel count and checksum,
 * compared with what the project file states. A companion whose content doesn't match is listed as
 * foreign, so that a save can tell it from the project's own.
 */
#include "roomwright/controller/ProjectCompanions.h"

#include "common/wav_io.h"
#include "roomwright/controller/ProjectFile.h"
#include "ui/SaveFileExtension.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

const char* const kProjectExtension = ".zeqc";

namespace
{
constexpr int kReadChunkFrames = 1 << 16;
}

CompanionNames companionsOf(const juce::File& project)
{
    const juce::String name = project.getFileName();
    // "hall.v2.zeqc" keeps its inner dot and gives "hall.v2_excitation.wav", while a plain
    // "hall.v2" gives "hall_excitation.wav".
    const juce::String stem = endsInExtension(project, kProjectExtension)
                                  ? name.dropLastCharacters((int)std::strlen(kProjectExtension))
                                  : project.getFileNameWithoutExtension();
    const juce::File folder = project.getParentDirectory();
    return {folder.getChildFile(stem + "_excitation.wav"), folder.getChildFile(stem + "_measurement.wav")};
}

std::optional<CompanionFacts> companionFactsOf(const juce::File& wav)
{
    if (!wav.existsAsFile())
        return std::nullopt;
    wav_info info {};
    std::unique_ptr<wav_file, decltype(&wav_close)> file(wav_open(wav.getFullPathName().toRawUTF8(), WAV_READ, &info),
                                                         &wav_close);
    if (file == nullptr || info.channels <= 0)
        return std::nullopt;
    std::vector<float> scratch((size_t)kReadChunkFrames * (size_t)info.channels);
    // The samples are thrown away; reading in chunks keeps the buffer small however long the file
    // is. 150000 frames are read as 65536, 65536 and 18928. A short read gives no facts at all,
    // and a file of zero frames skips the loop.
    int64_t left = info.frames;
    while (left > 0) {
        const int want = (int)std::min<int64_t>(left, kReadChunkFrames);
        if (wav_read_frames(file.get(), scratch.data(), want) != want)
            return std::nullopt;
        left -= want;
    }
    return CompanionFacts {(uint64_t)info.frames, (uint64_t)info.channels, wav_data_crc(file.get())};
}

std::optional<RecordingFacts> recordingsStatedIn(const juce::File& project)
{
    if (!project.existsAsFile())
        return std::nullopt;
    std::string problem;
    const std::unique_ptr<dictionary, decltype(&iniparser_freedict)> d(
        iniLoadFileOnce(project.getFullPathName().toRawUTF8(), problem), &iniparser_freedict);
    if (d == nullptr)
        return std::nullopt;
    return readRecordingSection(d.get());
}

juce::Array<juce::File> companionsNotOwned(const juce::File& project)
{
    const CompanionNames names = companionsOf(project);
    const std::optional<RecordingFacts> stated = recordingsStatedIn(project);
    juce::Array<juce::File> foreign;
    // Pairs each file with the member of RecordingFacts that describes it, so one loop serves
    // both.
    const std::pair<const juce::File*, CompanionFacts RecordingFacts::*> companions[] = {
        {&names.excitation, &RecordingFacts::excitation}, {&names.measurement, &RecordingFacts::measurement}};
    for (const auto& [file, field] : companions) {
        // A folder there stops the save by itself, before anything is replaced.
        if (!file->existsAsFile() || (stated && !stated->stated))
            continue;
        // With no readable project file, stated is empty: the WAV isn't read and counts as
        // foreign, as does one that can't be read. The test of facts comes first, so stated is
        // dereferenced only when it holds a value.
        const std::optional<CompanionFacts> facts = stated ? companionFactsOf(*file) : std::nullopt;
        if (!facts || *facts != (*stated).*field)
            foreign.add(*file);
    }
    return foreign;
}

juce::File keptNameFor(const juce::File& file, const juce::String& tag)
{
    const juce::String stem = file.getFileNameWithoutExtension(), extension = file.getFileExtension();
    const juce::File folder = file.getParentDirectory();
    juce::File kept = folder.getChildFile(stem + " (" + tag + ")" + extension);
    // Numbering starts at 2, giving "x (tag).wav", then "x (tag 2).wav". The link test also
    // rejects a name held by a dangling symbolic link, which exists() reports as free.
    for (int n = 2; kept.exists() || kept.isSymbolicLink(); ++n)
        kept = folder.getChildFile(stem + " (" + tag + " " + juce::String(n) + ")" + extension);
    return kept;
}
