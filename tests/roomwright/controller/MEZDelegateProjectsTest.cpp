// Measurement projects: save and load round trips with a synthetic recording,
// the companions read back by Python's wave module, the load's rejections and
// warnings, and saves that fail without harming the old files.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_api.h"
#include "common/wav_io.h"
#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_settings.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "ui/ExternalText.h"
#include "ui/SaveLock.h"
#include "support/FatalExitTrap.h"
#include "support/LockTries.h"
#include "support/TextLines.h"
#include "support/PythonOracle.h"
#include "support/SaveLeftovers.h"
#include "support/WithoutPermissionOverride.h"
#include "projects_fixture.h"
#include "zeq_sim.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
const char* const kWaveOracle = "tests/roomwright/controller/wave_info.py";
const char* const kCrcOracle = "tests/roomwright/controller/wave_crc.py";

// Equal word by word, floats up to the six significant digits the project
// file keeps.
template <class Record> bool same(const Record& a, const Record& b)
{
    static_assert(sizeof(Record) % 4 == 0, "records of 32-bit words");
    const auto* x = reinterpret_cast<const uint32_t*>(&a);
    const auto* y = reinterpret_cast<const uint32_t*>(&b);
    for (size_t k = 0; k < sizeof a / 4; ++k) {
        if (x[k] == y[k])
            continue;
        float fx, fy;
        std::memcpy(&fx, x + k, 4);
        std::memcpy(&fy, y + k, 4);
        if (!(std::fabs(fx - fy) <= 5e-6f * std::max(std::fabs(fx), std::fabs(fy))))
            return false;
    }
    return true;
}
} // namespace

namespace
{
// One key of a section of a project file's text set to a value, or removed
// (null); a missing key is added at the head of its section.
juce::String withKey(const juce::String& text, const juce::String& section, const juce::String& key, const char* value)
{
    juce::StringArray lines;
    lines.addLines(text);
    juce::String current;
    int header = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const juce::String line = lines[i].trim();
        if (line.startsWith("[")) {
            current = line.substring(1, line.indexOf("]"));
            if (current.equalsIgnoreCase(section) && header < 0)
                header = i;
        } else if (current.equalsIgnoreCase(section)
                   && line.upToFirstOccurrenceOf("=", false, false).trim().equalsIgnoreCase(key)) {
            if (value == nullptr)
                lines.remove(i);
            else
                lines.set(i, key + " = " + value);
            return lines.joinIntoString("\n");
        }
    }
    if (value != nullptr && header >= 0)
        lines.insert(header + 1, key + " = " + value);
    return lines.joinIntoString("\n");
}

// A project file's text without the keys that name its companions, as the
// program wrote it before it named them.
juce::String withoutRecordingFacts(juce::String text)
{
    for (const char* companion : {"excitation", "measurement"})
        for (const char* fact : {"_frames", "_channels", "_crc32"})
            text = withKey(text, "recordings", juce::String(companion) + fact, nullptr);
    return text;
}

// A mono 16-bit file at 48 kHz opened for writing in the file `f` itself,
// as a save writes its recordings.
wav_file* openMono16(const juce::File& f)
{
    wav_info info {};
    info.channels = 1;
    info.sample_rate = 48000.0f;
    info.sample_type = WAV_S16;
    return wav_open(f.getFullPathName().toRawUTF8(), WAV_WRITE_IN_PLACE, &info);
}

// A 16-bit file of `frames` silent frames of `channels` channels at `rate`.
void writeZeros(const juce::File& f, int channels, float rate, int64_t frames)
{
    wav_info info {};
    info.channels = channels;
    info.sample_rate = rate;
    info.sample_type = WAV_S16;
    wav_file* w = wav_open(f.getFullPathName().toRawUTF8(), WAV_WRITE, &info);
    ASSERT_NE(w, nullptr);
    const std::vector<float> zeros((size_t)frames * (size_t)channels, 0.0f);
    ASSERT_EQ(wav_write_frames(w, zeros.data(), (int)frames), (int)frames);
    ASSERT_EQ(wav_close(w), 0);
}

void writeSilence(const juce::File& f, int64_t frames)
{
    writeZeros(f, 1, 48000.0f, frames);
}
} // namespace

TEST_F(ProjectsTest, RoundTripKeepsTheProjectAndItsRecording)
{
    makeProject();
    const std::unique_ptr<ProjectState> before = std::make_unique<ProjectState>(currentProject);
    const std::vector<float> store = recordingCopy();
    const int length = mezState.buf_len;
    int32_t delays[2][2];
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 2; ++i)
            delays[p][i] = mezMeasurement.delay[p][i];

    ASSERT_TRUE(saveAs(file("room1.zeqc")));
    EXPECT_TRUE(delegate.hasSavedProject);
    EXPECT_FALSE(delegate.hasUnsavedChanges());
    EXPECT_EQ(currentProject.measurement.measurement_wav, 1);

    // A second reader: mono, 16 bits, one block and every block of the store.
    const std::vector<double> info = oracleNumbers(runPythonOracle(
        kWaveOracle, (file("room1_excitation.wav").getFullPathName() + " "
                      + file("room1_measurement.wav").getFullPathName()).toStdString()));
    ASSERT_EQ(info.size(), 8u);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[1], 2);
    EXPECT_EQ(info[2], 48000);
    EXPECT_EQ(info[3], length);
    EXPECT_EQ(info[4], 1);
    EXPECT_EQ(info[5], 2);
    EXPECT_EQ(info[7], length * 2 * 2);

    ASSERT_TRUE(loadFresh(file("room1.zeqc")));
    EXPECT_TRUE(delegate.hasSavedProject);
    EXPECT_FALSE(delegate.hasUnsavedChanges());
    EXPECT_TRUE(same(currentProject.display, before->display));
    EXPECT_TRUE(same(currentProject.noise, before->noise));
    EXPECT_TRUE(same(currentMixer, before->mixer));
    EXPECT_TRUE(same(dspPresets[3], before->dsp_presets[3]));
    EXPECT_EQ(delegate.projectFile, file("room1.zeqc").getFullPathName());
    ASSERT_TRUE(delegate.hasMeasurement());
    ASSERT_EQ(mezState.buf_len, length);
    const std::vector<float> loaded = recordingCopy();
    ASSERT_EQ(loaded.size(), store.size());
    for (size_t k = 0; k < store.size(); ++k)
        ASSERT_NEAR(loaded[k], store[k], 1.0f / 32768.0f + 1e-6f) << k;
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(mezMeasurement.delay[p][i], delays[p][i]) << p << " " << i;
}

TEST_F(ProjectsTest, ASelectedPresetReopensActiveWithTheMainConfigurationBehindIt)
{
    makeProject();
    const MixerState main = currentMixer;
    delegate.selectDspPreset(3);
    ASSERT_EQ(currentProject.display.preset, 3);
    const MixerState preset = currentMixer;
    ASSERT_TRUE(saveAs(file("preset.zeqc")));

    ASSERT_TRUE(loadFresh(file("preset.zeqc")));
    EXPECT_EQ(currentProject.display.preset, 3);
    EXPECT_TRUE(same(currentMixer, preset));
    EXPECT_TRUE(same(mainConfigBackup, main));
    EXPECT_FALSE(delegate.hasUnsavedChanges());
}

TEST_F(ProjectsTest, AProjectWithoutPresetSectionsGetsTheMixerInEveryPresetSwitchedOff)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("nopresets.zeqc")));
    // The file without its preset sections.
    juce::StringArray lines;
    lines.addLines(file("nopresets.zeqc").loadFileAsString());
    juce::StringArray kept;
    bool inPreset = false;
    for (const juce::String& line : lines) {
        if (line.startsWith("["))
            inPreset = line.startsWith("[preset_");
        if (!inPreset)
            kept.add(line);
    }
    ASSERT_TRUE(file("nopresets.zeqc").replaceWithText(kept.joinIntoString("\n")));

    dialogs.expectAlert("Warning!", 1);
    ASSERT_TRUE(loadFresh(file("nopresets.zeqc")));
    EXPECT_EQ(dialogs.last().message, "Could not open presets and reset presets.");
    EXPECT_EQ(currentProject.display.preset, -1);
    for (int p = 0; p < kDspPresets; ++p) {
        EXPECT_TRUE(same(dspPresets[p], currentMixer)) << p;
        EXPECT_EQ(currentProject.display.preset_on[p], 0) << p;
    }
}

TEST_F(ProjectsTest, MoreLoudspeakersThanTheVariantHasIsRejectedAndChangesNothing)
{
    currentProject.measurement.nchan_spk = 6;
    for (int i = 0; i < 6; ++i)
        currentProject.measurement.chmap_spk[i] = i;
    delegate.project = currentProject;
    ASSERT_TRUE(saveAs(file("six.zeqc")));

    // The 4-output variant with a project of its own, saved.
    softwareType = 4000;
    initProjectState(currentProject, softwareType);
    currentProject.measurement.nchan_spk = 3;
    currentMixer.gain_trim[0] = -7.0f;
    delegate.project = currentProject;
    ASSERT_TRUE(saveAs(file("own.zeqc")));
    const std::unique_ptr<ProjectState> before = std::make_unique<ProjectState>(currentProject);

    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("six.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().message, "Measurement data is from an ZEQ with more channels.");
    EXPECT_EQ(std::memcmp(&currentProject, before.get(), sizeof currentProject), 0);
    // The open project keeps its file: the next save goes there without asking.
    EXPECT_EQ(delegate.projectFile, file("own.zeqc").getFullPathName());
    EXPECT_TRUE(delegate.hasSavedProject);
    EXPECT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.last().message, "Measurement data is from an ZEQ with more channels.");
}

TEST_F(ProjectsTest, AFileFromAnotherModelWarnsAndMustBeSavedUnderANewName)
{
    ASSERT_TRUE(saveAs(file("other.zeqc")));
    softwareType = 8000;
    currentProject.software_type = 8000;
    dialogs.expectAlert("Opened file originates from a different ZEQ model.\n", 1);
    ASSERT_TRUE(delegate.loadMeasurement(file("other.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(currentProject.software_type, 8000);
    EXPECT_FALSE(delegate.hasSavedProject);
}

namespace
{
// The bytes of every file below `dir` but the project files, folders included.
std::vector<juce::MemoryBlock> recordingsBelow(const juce::File& dir)
{
    std::vector<juce::MemoryBlock> found;
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, true))
        if (!f.hasFileExtension(".zeqc"))
            found.push_back(fileBytes(f));
    return found;
}

// Every file of the folder, by name, with its bytes.
std::map<juce::String, juce::MemoryBlock> folderBytes(const juce::File& dir)
{
    std::map<juce::String, juce::MemoryBlock> found;
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false))
        if (!f.getFileName().endsWith(".saving-lock")) // the saves' locks, and the temporary files they list
            found[f.getFileName()] = fileBytes(f);
    return found;
}

// Every file of `before` is still below `dir`, byte for byte, under any name.
void expectAllKept(const std::vector<juce::MemoryBlock>& before, const juce::File& dir)
{
    std::vector<juce::MemoryBlock> after = recordingsBelow(dir);
    for (size_t k = 0; k < before.size(); ++k) {
        const auto same = std::find(after.begin(), after.end(), before[k]);
        EXPECT_NE(same, after.end()) << "a file of " << before[k].getSize() << " bytes is gone";
        if (same != after.end())
            after.erase(same);
    }
}

// A WAV file's bytes with the 16-bit word `offset` bytes into its chunk `id` replaced.
void patchChunk(const juce::File& f, const char* id, int offset, uint16_t value)
{
    juce::MemoryBlock data = fileBytes(f);
    const auto* bytes = static_cast<const char*>(data.getData());
    const std::string text(bytes, data.getSize());
    const size_t at = text.find(id);
    ASSERT_NE(at, std::string::npos) << id;
    data[at + (size_t)offset] = (char)(value & 0xff);
    data[at + (size_t)offset + 1] = (char)(value >> 8);
    ASSERT_TRUE(f.replaceWithData(data.getData(), data.getSize()));
}
} // namespace

// Recordings a project cannot use, opened and then saved, as a file from
// before projects named their recordings (which takes the files it finds)
// and as one that names them. The open warns and leaves the recording out;
// the save leaves every file at the recordings' names as it is, where the
// next open finds it again: the older file is saved as one that names no
// recordings, so that it still takes them once they are whole. Before, the
// save deleted both recordings of the older file, or the one left beside a
// missing one, and later renamed them.
TEST_F(ProjectsTest, CompanionsThatCannotBeUsedGiveAWarningAndNoRecordingAndASaveKeepsThem)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("c.zeqc")));
    const juce::String named = file("c.zeqc").loadFileAsString();
    const juce::File excitation = file("c_excitation.wav"), measurement = file("c_measurement.wav");
    const juce::File goodExcitation = file("keep_e.wav"), goodMeasurement = file("keep_m.wav");
    ASSERT_TRUE(excitation.copyFileTo(goodExcitation) && measurement.copyFileTo(goodMeasurement));
    const int length = mezState.buf_len;

    auto truncate = [](const juce::File& f) {
        const juce::MemoryBlock data = fileBytes(f);
        ASSERT_TRUE(f.replaceWithData(data.getData(), data.getSize() - 1000));
    };
    auto folderAt = [](const juce::File& f) {
        ASSERT_TRUE(f.deleteFile() && f.createDirectory());
        ASSERT_TRUE(f.getChildFile("notes.txt").replaceWithText("the user's"));
    };
    const char* const unreadable = "they cannot be read.";
    // The "missing" warning names the one file that is not there.
    const juce::String measurementMissing = "(" + measurement.getFullPathName() + " file) is missing!";
    const juce::String excitationMissing = "(" + excitation.getFullPathName() + " file) is missing!";
    struct Case
    {
        const char* name;
        std::function<void()> damage;
        juce::String warning; // how the warning ends
    };
    const Case cases[] = {
        {"stereo measurement", [&] { writeZeros(measurement, 2, 48000.0f, (int64_t)length * 4); },
         "cannot be used: the measurement file must be mono."},
        {"stereo excitation", [&] { writeZeros(excitation, 2, 48000.0f, length); },
         "cannot be used: the excitation file must be mono."},
        {"both stereo",
         [&] {
             writeZeros(excitation, 2, 48000.0f, length);
             writeZeros(measurement, 2, 48000.0f, (int64_t)length * 4);
         },
         "cannot be used: they must be mono."},
        {"short", [&] { writeZeros(measurement, 1, 48000.0f, (int64_t)length * 4 - 1); },
         "the measurement file is shorter than the project needs."},
        {"12345 Hz",
         [&] {
             writeZeros(excitation, 1, 12345.0f, length);
             writeZeros(measurement, 1, 12345.0f, (int64_t)length * 4);
         },
         "their sample rate must be 44100, 48000 or 96000 Hz."},
        {"another rate", [&] { writeZeros(measurement, 1, 44100.0f, (int64_t)length * 4); }, "their sample rates differ."},
        {"truncated", [&] { truncate(measurement); }, unreadable},
        {"broken header", [&] { patchChunk(excitation, "RIFF", 0, 0x4f4e); }, unreadable},
        {"unknown format tag", [&] { patchChunk(measurement, "fmt ", 8, 0x55); }, unreadable},
        {"measurement deleted", [&] { measurement.deleteFile(); }, measurementMissing},
        {"excitation deleted", [&] { excitation.deleteFile(); }, excitationMissing},
        {"a folder at the measurement's name", [&] { folderAt(measurement); }, measurementMissing},
        {"a folder at the excitation's name", [&] { folderAt(excitation); }, excitationMissing},
    };
    for (const bool namesThem : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(juce::String(c.name) + (namesThem ? ", a file that names its recordings" : ", an older file"));
            ASSERT_TRUE(file("c.zeqc").replaceWithText(namesThem ? named : withoutRecordingFacts(named)));
            for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFilesAndDirectories, false))
                if (f != goodExcitation && f != goodMeasurement && f != file("c.zeqc"))
                    ASSERT_TRUE(f.deleteRecursively());
            ASSERT_TRUE(goodExcitation.copyFileTo(excitation) && goodMeasurement.copyFileTo(measurement));
            c.damage();
            const std::vector<juce::MemoryBlock> before = recordingsBelow(folder.getFile());

            dialogs.expectAlert("Warning", 1);
            ASSERT_TRUE(loadFresh(file("c.zeqc")));
            const juce::String text = dialogs.last().message;
            if (!namesThem)
                EXPECT_TRUE(text.startsWith("The measurement data (") && text.endsWith(c.warning)) << text;
            EXPECT_FALSE(delegate.hasMeasurement());

            // Saved into the same file, without a word: every file stands
            // where it stood, as it was.
            std::map<juce::String, juce::MemoryBlock> standing;
            for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, true))
                if (f != file("c.zeqc"))
                    standing[f.getFullPathName()] = fileBytes(f);
            currentMixer.gain_trim[0] = -6.0f;
            const size_t asked = dialogs.requests().size();
            ASSERT_TRUE(delegate.saveMeasurement());
            EXPECT_FALSE(delegate.hasUnsavedChanges());
            EXPECT_EQ(dialogs.requests().size(), asked);
            expectAllKept(before, folder.getFile());
            for (const auto& [path, bytes] : standing)
                EXPECT_TRUE(fileBytes(juce::File(path)) == bytes) << path;
            EXPECT_EQ(folder.getFile().findChildFiles(juce::File::findFiles, true).size(), (int)standing.size() + 1);
            EXPECT_EQ(file("c.zeqc").loadFileAsString().contains("[recordings]"), namesThem);
            EXPECT_EQ(dialogs.pending(), 0);
        }
    }

    // Both deleted: the warning names both.
    makeProject();
    ASSERT_TRUE(saveAs(file("both.zeqc")));
    ASSERT_TRUE(file("both_excitation.wav").deleteFile() && file("both_measurement.wav").deleteFile());
    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(file("both.zeqc")));
    EXPECT_EQ(dialogs.last().message, "The measurement data (" + file("both_excitation.wav").getFullPathName() + " and "
                                          + file("both_measurement.wav").getFullPathName() + " files) are missing!");
    EXPECT_FALSE(delegate.hasMeasurement());

    // Deleted companions of a project that never had any: no warning.
    makeProject();
    delegate.initCalibrationLibrary(nullptr, 0, true);
    ASSERT_TRUE(saveAs(file("none.zeqc")));
    EXPECT_EQ(currentProject.measurement.measurement_wav, 0);
    ASSERT_TRUE(loadFresh(file("none.zeqc")));
    EXPECT_FALSE(delegate.hasMeasurement());
}

TEST_F(ProjectsTest, SavesWriteCompanionsWhenNeededAndDropStaleOnes)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("s.zeqc")));
    const juce::Time written = file("s_measurement.wav").getLastModificationTime();

    // Saved again without a new recording: the companions stay as they are.
    juce::Thread::sleep(1100);
    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(file("s_measurement.wav").getLastModificationTime(), written);
    // Save as: both written again under the new name.
    ASSERT_TRUE(saveAs(file("t.zeqc")));
    EXPECT_TRUE(file("t_excitation.wav").existsAsFile());
    EXPECT_TRUE(file("t_measurement.wav").existsAsFile());

    // A cancelled save-as leaves the flag as it was.
    dialogs.expectFile("Save measurement data as...", juce::File());
    EXPECT_FALSE(delegate.saveMeasurementAs());
    EXPECT_TRUE(delegate.hasSavedProject);

    // Without a recording, the companions of that name go.
    delegate.initCalibrationLibrary(nullptr, 0, true);
    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_FALSE(file("t_excitation.wav").exists());
    EXPECT_FALSE(file("t_measurement.wav").exists());
    EXPECT_FALSE(delegate.recordingSaved);
}

// The recordings a save wrote, changed on disk before the next save: it
// writes them again unless they stand as it saved them. Before, it trusted
// that they did, and wrote a project file naming recordings that were gone.
TEST_F(ProjectsTest, ASaveWritesTheRecordingsAgainWhenTheyAreNotThereAsSaved)
{
    const juce::File excitation = file("s_excitation.wav"), measurement = file("s_measurement.wav");
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool written;      // the save writes the recordings again
        bool another;      // another project's recording stood there: asked, then kept under a new name
    };
    const Case cases[] = {
        {"both removed",
         [&] {
             ASSERT_TRUE(excitation.deleteFile());
             ASSERT_TRUE(measurement.deleteFile());
         },
         true, false},
        {"the excitation removed", [&] { ASSERT_TRUE(excitation.deleteFile()); }, true, false},
        {"the measurement removed", [&] { ASSERT_TRUE(measurement.deleteFile()); }, true, false},
        {"the measurement replaced by another project's",
         [&] { ASSERT_TRUE(file("other_measurement.wav").copyFileTo(measurement)); }, true, true},
        {"the measurement rewritten as it was",
         [&] {
             const juce::MemoryBlock same = fileBytes(measurement);
             ASSERT_TRUE(measurement.deleteFile());
             ASSERT_TRUE(measurement.replaceWithData(same.getData(), same.getSize()));
         },
         false, false},
    };
    const std::vector<float> other = ownProject(0.5f, -2.0f);
    ASSERT_TRUE(saveAs(file("other.zeqc")));
    const juce::MemoryBlock othersRecording = fileBytes(file("other_measurement.wav"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> recording = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("s.zeqc")));
        const juce::Time written = excitation.getLastModificationTime();
        juce::Thread::sleep(1100); // a second file time
        c.change();

        currentMixer.gain_trim[1] = -5.0f;
        if (c.another) {
            dialogs.expectAlert("Recordings of another project", 1);
            dialogs.expectAlert("Warning", 1);
        }
        ASSERT_TRUE(delegate.saveMeasurement());
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(excitation.getLastModificationTime() != written, c.written);
        if (c.another) {
            const juce::File kept = file("s_measurement (unmatched recording).wav");
            EXPECT_TRUE(dialogs.last().message.contains(kept.getFileName())) << dialogs.last().message;
            EXPECT_TRUE(fileBytes(kept) == othersRecording);
            ASSERT_TRUE(kept.deleteFile());
        }

        const size_t asked = dialogs.requests().size();
        ASSERT_TRUE(loadFresh(file("s.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(recording));
        EXPECT_EQ(currentMixer.gain_trim[1], -5.0f);
        EXPECT_EQ(dialogs.requests().size(), asked);
    }
    ASSERT_TRUE(loadFresh(file("other.zeqc")));
    EXPECT_TRUE(loadedRecordingIs(other));
}

TEST_F(ProjectsTest, ANameWithoutExtensionIsSavedAsAProjectThatOpenLists)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("proj1")));
    EXPECT_EQ(delegate.projectFile, file("proj1.zeqc").getFullPathName());
    EXPECT_FALSE(file("proj1").exists());
    EXPECT_TRUE(file("proj1.zeqc").existsAsFile());
    EXPECT_TRUE(file("proj1_excitation.wav").existsAsFile());
    EXPECT_TRUE(file("proj1_measurement.wav").existsAsFile());

    // Open lists what its filter matches, and the project opens with its recording.
    const juce::Array<juce::File> listed = folder.getFile().findChildFiles(juce::File::findFiles, false, "*.zeqc");
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0], file("proj1.zeqc"));
    const std::vector<float> recording = recordingCopy();
    delegate.initCalibrationLibrary(nullptr, 0, true);
    // The recording just dropped is a change the open offers to save first.
    dialogs.expectAlert("Do you want to save the changes you made?", 2); // "Don't Save"
    dialogs.expectFile("Please select measurement data...", listed[0]);
    ASSERT_TRUE(delegate.openMeasurement());
    ASSERT_TRUE(delegate.hasMeasurement());
    EXPECT_EQ(recordingCopy().size(), recording.size());

    // The name typed again: the chooser warned about "proj1", so the user is
    // asked about "proj1.zeqc"; Cancel keeps the file.
    const juce::Time written = file("proj1.zeqc").getLastModificationTime();
    juce::Thread::sleep(1100);
    dialogs.expectFile("Save measurement data as...", file("proj1"));
    dialogs.expectAlert("File already exists", 0);
    EXPECT_FALSE(delegate.saveMeasurementAs());
    EXPECT_EQ(file("proj1.zeqc").getLastModificationTime(), written);
    dialogs.expectFile("Save measurement data as...", file("proj1"));
    dialogs.expectAlert("File already exists", 1);
    EXPECT_TRUE(delegate.saveMeasurementAs());
    EXPECT_NE(file("proj1.zeqc").getLastModificationTime(), written);
    EXPECT_EQ(dialogs.pending(), 0);
    // A name with a dot of its own gets the extension too, and its
    // recordings are named from the whole name.
    ASSERT_TRUE(saveAs(file("proj2.room")));
    EXPECT_TRUE(file("proj2.room.zeqc").existsAsFile());
    EXPECT_TRUE(file("proj2.room_measurement.wav").existsAsFile());
    EXPECT_FALSE(file("proj2.room").exists());
}

TEST_F(ProjectsTest, AFailedSaveKeepsTheOldThreeFiles)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("old.zeqc")));
    const juce::String names[] = {"old.zeqc", "old_excitation.wav", "old_measurement.wav"};
    juce::MemoryBlock before[3];
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(file(names[k]).loadFileAsData(before[k]));
    auto unchanged = [&] {
        for (int k = 0; k < 3; ++k) {
            juce::MemoryBlock after;
            ASSERT_TRUE(file(names[k]).loadFileAsData(after));
            EXPECT_TRUE(after == before[k]) << names[k];
        }
    };

    // A new recording and a changed mixer each time; saving as root, so
    // the failures come from a blocked companion and a file-size limit.
    struct Case
    {
        const char* name;
        std::function<void()> block, unblock;
    };
    std::optional<WithoutPermissionOverride> asUser;
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const Case cases[] = {
        {"companion cannot be written",
         [&] {
             folder.getFile().setReadOnly(true, false);
             asUser.emplace();
         },
         [&] {
             asUser.reset();
             folder.getFile().setReadOnly(false, false);
         }},
        {"writes beyond 4 KiB fail",
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = limit;
             small.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &limit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeProject();
        currentMixer.gain_trim[0] = -9.0f;
        delegate.recordingSaved = false;
        c.block();
        dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
        const bool result = delegate.saveMeasurement();
        c.unblock();
        EXPECT_TRUE(result);
        EXPECT_EQ(dialogs.last().message, "Please try to save again in a different directory.");
        EXPECT_TRUE(delegate.hasUnsavedChanges());
        unchanged();
        EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
    }
}

TEST_F(ProjectsTest, ARejectedSpeakerSetupPutsTheDeviceRecordsBack)
{
    // A project whose file carries device sections of its own and a selected
    // preset, so the load has replaced the device records and the main
    // configuration's backup before the device refuses.
    makeProject();
    delegate.selectDspPreset(3);
    deviceSettingsSource = 2;
    deviceControl.volume_dB = -30.0f;
    ASSERT_TRUE(saveAs(file("dev.zeqc")));

    const std::string socket = zeqtest::prepareDriverEnvironment();
    zeqtest::ZeqSim sim;
    sim.withDevice([](zeqtest::ZeqSimDevice& d) { d.power = d.running_power(); });
    ASSERT_TRUE(sim.start(socket)) << sim.error();
    ASSERT_EQ(zeq_open(&deviceRecord, ZEQ_OPEN_BAUD), 0);
    attachConnectedDevice();
    // The device never answers the loudspeaker format.
    sim.onApplication(7, 0, [](zeqtest::ZeqSimDevice&, const std::vector<uint8_t>&, std::vector<uint8_t>&) {
        return false;
    });

    deviceSettingsSource = 0;
    zeq_control_init(&deviceControl);
    const zeq_control control = deviceControl;
    mainConfigBackup.gain_trim[3] = 4.0f;
    const MixerState backup = mainConfigBackup;
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("dev.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().message, "Could not set ZEQ to loudspeaker format of measurement data.");
    EXPECT_EQ(deviceSettingsSource, 0);
    EXPECT_EQ(std::memcmp(&deviceControl, &control, sizeof control), 0);
    EXPECT_TRUE(same(mainConfigBackup, backup));

    closeConnectedDevice();
    sim.stop();
    zeqtest::removeSocketDirectory(socket);
}

// A file whose values the calibration library would refuse (which ends the
// program) is refused with a box that says why, and the open project stays
// exactly as it was: its state, its recording, its file and its save target.
// A file just inside each limit loads.
TEST_F(ProjectsTest, FilesTheProcessingCannotTakeAreRefusedAndChangeNothing)
{
    FatalExitTrap trap;
    makeProject();
    ASSERT_TRUE(saveAs(file("good.zeqc")));
    const juce::String good = file("good.zeqc").loadFileAsString();
    const int length = mezState.buf_len;
    const float* recording = measurementRecording;
    const std::unique_ptr<ProjectState> before = std::make_unique<ProjectState>(currentProject);

    struct Case
    {
        const char* what;
        std::vector<std::tuple<const char*, const char*, const char*>> edits; // section, key, value (null: removed)
        int64_t excitation; // frames of a new one; 0 keeps it, -1 leaves the project without companions
        const char* reason;                                                   // null: the file loads
    };
    const char* const sweepRule = "it must be longer than 0 s and at most 60 s.";
    const char* const irRule = "the longest response must last longer than 0 ms.";
    const Case cases[] = {
        {"21 equalisers", {{"mixer", "neq", "21"}}, 0, "In [mixer], neq = 21: a loudspeaker has at most 20 equalisers."},
        {"22 equalisers", {{"mixer", "neq", "22"}}, 0, "In [mixer], neq = 22: a loudspeaker has at most 20 equalisers."},
        {"sweep of 0 s", {{"measurement", "sweep_len_s", "0"}}, 0, sweepRule},
        {"negative sweep", {{"measurement", "sweep_len_s", "-1"}}, 0, sweepRule},
        {"sweep NaN", {{"measurement", "sweep_len_s", "nan"}}, 0, sweepRule},
        {"infinite sweep", {{"measurement", "sweep_len_s", "inf"}}, 0, sweepRule},
        {"huge sweep", {{"measurement", "sweep_len_s", "1e12"}}, 0, sweepRule},
        {"pause of 0 s", {{"measurement", "sweep_pad_s", "0"}}, 0, sweepRule},
        {"negative pause", {{"measurement", "sweep_pad_s", "-0.5"}}, 0, sweepRule},
        {"pause NaN", {{"measurement", "sweep_pad_s", "nan"}}, 0, sweepRule},
        {"infinite pause", {{"measurement", "sweep_pad_s", "inf"}}, 0, sweepRule},
        {"huge pause", {{"measurement", "sweep_pad_s", "1e12"}}, 0, sweepRule},
        {"responses of 0 ms", {{"main", "ir_len_max_ms", "0"}}, 0, irRule},
        {"negative responses", {{"main", "ir_len_max_ms", "-3"}}, 0, irRule},
        {"responses NaN", {{"main", "ir_len_max_ms", "nan"}}, 0, irRule},
        {"an excitation of 4096 samples", {{"measurement", "sweep_pad_s", "0.01"}}, 4096,
         "The excitation holds 4096 samples, too few for a sweep and the pause after it (sweep_pad_s = 0.01 s, 480 "
         "samples)."},
        // The library's transform is the next power of two: 8192 cannot hold
        // the calibration windows, 8193 samples (16384) can.
        {"an excitation of 8192 samples", {{"measurement", "sweep_pad_s", "0.01"}}, 8192,
         "The excitation holds 8192 samples, too few for a sweep and the pause after it (sweep_pad_s = 0.01 s, 480 "
         "samples)."},
        {"an excitation one sample shorter than the pause", {{"measurement", "sweep_pad_s", "0.5"}}, 23999,
         "The excitation holds 23999 samples, too few for a sweep and the pause after it (sweep_pad_s = 0.5 s, 24000 "
         "samples)."},
        // The pause the file holds, or that it holds none or no number: before,
        // these said "sweep_pad_s = 1 s", a value the file does not hold.
        {"the default pause longer than the excitation", {{"measurement", "sweep_pad_s", nullptr}}, 30000,
         "The excitation holds 30000 samples, too few for a sweep and the pause after it (no sweep_pad_s in the file, "
         "so 1 s, 48000 samples)."},
        {"a pause that is no number", {{"measurement", "sweep_pad_s", "0,5"}}, 30000,
         "The excitation holds 30000 samples, too few for a sweep and the pause after it (sweep_pad_s = 0,5, no "
         "number, so 1 s, 48000 samples)."},
        {"a pause written otherwise", {{"measurement", "sweep_pad_s", "5e-1"}}, 23999,
         "The excitation holds 23999 samples, too few for a sweep and the pause after it (sweep_pad_s = 5e-1 s, 24000 "
         "samples)."},
        // Just inside each limit: these load.
        {"20 equalisers", {{"mixer", "neq", "20"}}, 0, nullptr},
        {"a pause of 60 s, responses of 1 ms, no recording",
         {{"measurement", "sweep_pad_s", "60"}, {"main", "ir_len_max_ms", "1"}, {"measurement", "measurement_wav", "0"}},
         -1, nullptr},
        {"an excitation of 8193 samples", {{"measurement", "sweep_pad_s", "0.01"}}, 8193, nullptr},
        {"an excitation as long as its pause", {{"measurement", "sweep_pad_s", "0.5"}}, 24000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        juce::String text = good;
        for (const auto& e : c.edits)
            text = withKey(text, std::get<0>(e), std::get<1>(e), std::get<2>(e));
        ASSERT_TRUE(file("bad.zeqc").replaceWithText(text));
        ASSERT_TRUE(file("good_excitation.wav").copyFileTo(file("bad_excitation.wav")));
        ASSERT_TRUE(file("good_measurement.wav").copyFileTo(file("bad_measurement.wav")));
        if (c.excitation > 0) {
            writeSilence(file("bad_excitation.wav"), c.excitation);
            writeSilence(file("bad_measurement.wav"), c.excitation * 4);
            // As a file from before its companions were named: it takes any.
            ASSERT_TRUE(file("bad.zeqc").replaceWithText(withoutRecordingFacts(text)));
        } else if (c.excitation < 0) {
            ASSERT_TRUE(file("bad_excitation.wav").deleteFile() && file("bad_measurement.wav").deleteFile());
        }

        if (c.reason == nullptr) {
            EXPECT_TRUE(loadFresh(file("bad.zeqc")));
            EXPECT_EQ(delegate.projectFile, file("bad.zeqc").getFullPathName());
            // Back to the good project for the next case.
            ASSERT_TRUE(loadFresh(file("good.zeqc")));
            continue;
        }
        dialogs.expectAlert("ERROR!", 1);
        EXPECT_FALSE(delegate.loadMeasurement(file("bad.zeqc").getFullPathName()));
        EXPECT_TRUE(dialogs.last().message.startsWith("Could not open measurement project.\n"))
            << dialogs.last().message;
        EXPECT_TRUE(dialogs.last().message.endsWith(c.reason)) << dialogs.last().message;
        EXPECT_EQ(std::memcmp(&currentProject, before.get(), sizeof currentProject), 0);
        EXPECT_EQ(delegate.projectFile, file("good.zeqc").getFullPathName());
        EXPECT_TRUE(delegate.hasSavedProject);
        EXPECT_EQ(measurementRecording, recording);
        EXPECT_EQ(mezState.buf_len, length);
    }
}

// A mixer value that is not wholly a number is replaced as one out of range
// is, and listed before anything of the project is used or sent; Cancel keeps
// the open project. Before, "abc" and "-3,500000" read as 0 dB without a word.
TEST_F(ProjectsTest, ValuesThatAreNoNumbersAreListedBeforeTheProjectIsUsed)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("good.zeqc")));
    const juce::String good = file("good.zeqc").loadFileAsString();
    for (const char* value : {"abc", "-3,500000", "-3.5\x80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}) {
        SCOPED_TRACE(value);
        const std::string text = withKey(good, "mixer", "gain_trim_ch2", "@").toStdString();
        std::string bytes = text;
        bytes.replace(bytes.find("gain_trim_ch2 = @"), 17, std::string("gain_trim_ch2 = ") + value);
        for (const char* companion : {"_excitation.wav", "_measurement.wav"})
            ASSERT_TRUE(file((std::string("good") + companion).c_str())
                            .copyFileTo(file((std::string("odd") + companion).c_str())));
        ASSERT_TRUE(file("odd.zeqc").replaceWithData(bytes.data(), bytes.size()));

        const std::unique_ptr<ProjectState> before = std::make_unique<ProjectState>(currentProject);
        dialogs.expectAlert("Invalid settings found", 0); // Cancel
        EXPECT_FALSE(delegate.loadMeasurement(file("odd.zeqc").getFullPathName()));
        const juce::String message = dialogs.last().message;
        EXPECT_TRUE(message.contains("\nmixer:gain_trim_ch2: \"" + externalText(value) + "\" -> 0.000000\n")) << message;
        EXPECT_EQ(std::memcmp(&currentProject, before.get(), sizeof currentProject), 0);
        EXPECT_EQ(delegate.projectFile, file("good.zeqc").getFullPathName());

        dialogs.expectAlert("Invalid settings found", 1); // Continue
        EXPECT_TRUE(loadFresh(file("odd.zeqc")));
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(currentMixer.gain_trim[1], 0.0f);
        EXPECT_EQ(delegate.projectFile, file("odd.zeqc").getFullPathName());
        ASSERT_TRUE(loadFresh(file("good.zeqc")));
        EXPECT_EQ(currentMixer.gain_trim[1], -3.5f);
    }
}

// Why an open was refused, for files that are not there or not projects.
TEST_F(ProjectsTest, RefusedOpensNameTheFileAndTheReason)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("good.zeqc")));
    const juce::String good = file("good.zeqc").loadFileAsString();

    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("gone.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().message, "Could not open measurement project.\n" + file("gone.zeqc").getFullPathName()
                                          + ": The file can not be opened (No such file or directory).");

    // A line the parser cannot read, and a NUL byte, are named with their line.
    const juce::String stray = good.replace("[gui]", "speakers: all of them\n[gui]");
    ASSERT_TRUE(file("stray.zeqc").replaceWithText(stray));
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("stray.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().message, "Could not open measurement project.\n" + file("stray.zeqc").getFullPathName()
                                          + ": Line " + juce::String(textlines::lineOf(stray.toStdString(), "speakers:"))
                                          + ": \"speakers: all of them\" is neither a section, a setting nor a comment.");
    std::string withNul = good.toStdString();
    withNul.insert(withNul.find("\nsfreq_Hz ") + 5, 1, '\0');
    ASSERT_TRUE(file("nul.zeqc").replaceWithData(withNul.data(), withNul.size()));
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("nul.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().message, "Could not open measurement project.\n" + file("nul.zeqc").getFullPathName()
                                          + ": Line " + juce::String(textlines::lineOf(good.toStdString(), "sfreq_Hz "))
                                          + ": The line holds a NUL byte.");

    ASSERT_TRUE(file("nameless.zeqc").replaceWithText(withKey(good, "measurement", "names_spk_2", nullptr)));
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("nameless.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().message,
              "Could not open measurement project.\nIn [measurement], the key names_spk_2 is missing.");

    ASSERT_TRUE(file("many.zeqc").replaceWithText(withKey(good, "measurement", "nchan_spk", "20")));
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("many.zeqc").getFullPathName()));
    EXPECT_EQ(dialogs.last().message,
              "Could not open measurement project.\nIn [measurement], nchan_spk = 20: there are 1 to 16 loudspeakers.");
    EXPECT_EQ(delegate.projectFile, file("good.zeqc").getFullPathName());
}

// A file far larger than any project (here 200000 extra keys, 3.4 MB) is
// refused before it is parsed, which would freeze the window for minutes.
TEST_F(ProjectsTest, AFileFarLargerThanAnyProjectIsRefusedUnparsed)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("good.zeqc")));
    const std::unique_ptr<ProjectState> before = std::make_unique<ProjectState>(currentProject);
    juce::String text = file("good.zeqc").loadFileAsString() + "\n[extra]\n";
    juce::MemoryOutputStream keys;
    for (int k = 0; k < 200000; ++k)
        keys << "key_" << k << " = " << k << "\n";
    text += keys.toString();
    ASSERT_TRUE(file("large.zeqc").replaceWithText(text));

    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate.loadMeasurement(file("large.zeqc").getFullPathName()));
    EXPECT_TRUE(dialogs.last().message.contains("is far larger than any file the program writes"))
        << dialogs.last().message;
    EXPECT_EQ(std::memcmp(&currentProject, before.get(), sizeof currentProject), 0);
    EXPECT_EQ(delegate.projectFile, file("good.zeqc").getFullPathName());
}

// A companion's name taken by a folder stops the save before any of the
// three files is replaced: the old project keeps its file and recordings.
TEST_F(ProjectsTest, AFolderAtACompanionsNameStopsTheSaveBeforeAnyRename)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("old.zeqc")));
    juce::MemoryBlock project, excitation;
    ASSERT_TRUE(file("old.zeqc").loadFileAsData(project));
    ASSERT_TRUE(file("old_excitation.wav").loadFileAsData(excitation));
    // The user put a folder where the recordings were.
    ASSERT_TRUE(file("old_measurement.wav").deleteFile());
    ASSERT_TRUE(file("old_measurement.wav").getChildFile("notes.txt").create());

    makeProject();
    currentMixer.gain_trim[0] = -9.0f;
    delegate.recordingSaved = false;
    dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
    EXPECT_TRUE(delegate.saveMeasurement());
    EXPECT_TRUE(delegate.hasUnsavedChanges());
    juce::MemoryBlock projectAfter, excitationAfter;
    ASSERT_TRUE(file("old.zeqc").loadFileAsData(projectAfter));
    EXPECT_TRUE(projectAfter == project);
    ASSERT_TRUE(file("old_excitation.wav").loadFileAsData(excitationAfter));
    EXPECT_TRUE(excitationAfter == excitation);
    EXPECT_TRUE(file("old_measurement.wav").getChildFile("notes.txt").existsAsFile());
    // Nothing left behind.
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
}

// Replaced files keep the permissions the user gave the old ones.
TEST_F(ProjectsTest, ASaveKeepsThePermissionsOfTheFilesItReplaces)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("modes.zeqc")));
    const char* const names[] = {"modes.zeqc", "modes_excitation.wav", "modes_measurement.wav"};
    for (const char* name : names)
        ASSERT_EQ(chmod(file(name).getFullPathName().toRawUTF8(), 0640), 0) << name;
    makeProject();
    delegate.recordingSaved = false;
    ASSERT_TRUE(delegate.saveMeasurement());
    for (const char* name : names) {
        struct stat st {};
        ASSERT_EQ(stat(file(name).getFullPathName().toRawUTF8(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
    }
}

namespace
{
// The value of one key of a project file's text, as written; empty when absent.
juce::String valueIn(const juce::String& text, const juce::String& section, const juce::String& key)
{
    juce::StringArray lines;
    lines.addLines(text);
    juce::String current;
    for (const juce::String& raw : lines) {
        const juce::String line = raw.trim();
        if (line.startsWith("["))
            current = line.substring(1, line.indexOf("]"));
        else if (current.equalsIgnoreCase(section)
                 && line.upToFirstOccurrenceOf("=", false, false).trim().equalsIgnoreCase(key))
            return line.fromFirstOccurrenceOf("=", false, false).trim();
    }
    return {};
}
} // namespace

// A save cut short between its renames leaves a project file beside the
// recordings of a later save of the same layout. The file names its own
// recordings (as a second reader sees them), so the load says so in a box
// and opens the project without them.
TEST_F(ProjectsTest, RecordingsOfAnotherSaveAreNoticedAndLeftOut)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("a.zeqc")));
    const juce::File excitation = file("a_excitation.wav"), measurement = file("a_measurement.wav");
    const std::vector<double> seen = oracleNumbers(runPythonOracle(
        kCrcOracle, (excitation.getFullPathName() + " " + measurement.getFullPathName()).toStdString()));
    ASSERT_EQ(seen.size(), 6u);
    const juce::String text = file("a.zeqc").loadFileAsString();
    const char* const keys[] = {"excitation_frames",  "excitation_channels",  "excitation_crc32",
                                "measurement_frames", "measurement_channels", "measurement_crc32"};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(valueIn(text, "recordings", keys[k]).getLargeIntValue(), (juce::int64)seen[k]) << keys[k];
    ASSERT_TRUE(excitation.copyFileTo(file("keep_e.wav")) && measurement.copyFileTo(file("keep_m.wav")));
    auto ownRecordingsBack = [&] {
        ASSERT_TRUE(file("keep_e.wav").copyFileTo(excitation) && file("keep_m.wav").copyFileTo(measurement));
    };
    // The box names the files that are not the project's, and says why,
    // and where they are kept: renamed, byte for byte, never deleted. (A
    // null block: that file is the project's own, stays, and is not named.)
    auto noticedAndKept = [&](const juce::String& notTheirs, const juce::MemoryBlock* wasExcitation,
                              const juce::MemoryBlock* wasMeasurement) {
        const juce::String text = dialogs.last().message;
        EXPECT_TRUE(text.startsWith(notTheirs + "\nSo that nothing is lost, the files there were renamed:\n")) << text;
        for (const auto& [companion, was] : {std::pair<juce::File, const juce::MemoryBlock*>(excitation, wasExcitation),
                                             std::pair<juce::File, const juce::MemoryBlock*>(measurement, wasMeasurement)}) {
            const juce::String name = companion.getFileName() + " -> ";
            EXPECT_EQ(companion.exists(), was == nullptr) << name;
            EXPECT_EQ(text.contains(name), was != nullptr) << name;
            if (was == nullptr)
                continue;
            const juce::String keptAs = text.fromFirstOccurrenceOf(name, false, false).upToFirstOccurrenceOf("\n", false, false);
            EXPECT_TRUE(keptAs.startsWith(companion.getFileNameWithoutExtension() + " (unmatched recording")) << keptAs;
            juce::MemoryBlock kept;
            EXPECT_TRUE(file(keptAs).loadFileAsData(kept)) << keptAs;
            EXPECT_TRUE(kept == *was) << keptAs;
        }
    };
    auto bytesOf = [&](const juce::File& f) {
        juce::MemoryBlock data;
        EXPECT_TRUE(f.loadFileAsData(data));
        return data;
    };

    // Project b: the same layout, its recording at half the level.
    makeProject();
    const size_t n = (size_t)mezState.buf_len * mezState.num_spks * mezState.num_mics;
    for (size_t k = 0; k < n; ++k)
        measurementRecording[k] *= 0.5f;
    ASSERT_TRUE(saveAs(file("b.zeqc")));
    ASSERT_TRUE(file("b_excitation.wav").copyFileTo(excitation) && file("b_measurement.wav").copyFileTo(measurement));
    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(file("a.zeqc")));
    // The same sweep: only the recording is another.
    const juce::MemoryBlock recordingB = bytesOf(file("b_measurement.wav"));
    noticedAndKept("The measurement data (" + measurement.getFullPathName()
                       + " file) cannot be used: it is not the recording this project was saved with: it holds "
                         "other samples of the same length.",
                   nullptr, &recordingB);
    EXPECT_FALSE(delegate.hasMeasurement());

    // Its own recordings load without a word, also after a save that keeps them.
    ownRecordingsBack();
    const size_t asked = dialogs.requests().size();
    ASSERT_TRUE(loadFresh(file("a.zeqc")));
    ASSERT_TRUE(delegate.hasMeasurement());
    const juce::Time written = measurement.getLastModificationTime();
    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(measurement.getLastModificationTime(), written);
    ASSERT_TRUE(loadFresh(file("a.zeqc")));
    EXPECT_TRUE(delegate.hasMeasurement());
    EXPECT_EQ(dialogs.requests().size(), asked);

    // Saved without a recording, the file says it has none: companions that
    // a save cut short did not remove are not taken for its own.
    delegate.initCalibrationLibrary(nullptr, 0, true);
    ASSERT_TRUE(delegate.saveMeasurement());
    ownRecordingsBack();
    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(file("a.zeqc")));
    const juce::MemoryBlock ownExcitation = bytesOf(file("keep_e.wav")), ownRecording = bytesOf(file("keep_m.wav"));
    noticedAndKept("The measurement data (" + excitation.getFullPathName() + " and " + measurement.getFullPathName()
                       + " files) cannot be used: this project was saved without a recording.",
                   &ownExcitation, &ownRecording);
    EXPECT_FALSE(delegate.hasMeasurement());
}

// A project that names its recordings, beside files at their names that are
// not all those: the box names only the files that differ, with what differs
// (channels, length or samples), and keeps them under new names; the file
// that is the project's stays where it is. Before, the box named both files
// as unusable, the untouched one too, and did not say what was wrong.
TEST_F(ProjectsTest, TheBoxNamesOnlyTheRecordingThatIsNotTheProjectsAndWhatDiffers)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("n.zeqc")));
    const juce::File excitation = file("n_excitation.wav"), measurement = file("n_measurement.wav");
    const juce::MemoryBlock ownExcitation = fileBytes(excitation), ownMeasurement = fileBytes(measurement);
    const int64_t length = mezState.buf_len, total = length * 4;
    const juce::String e = excitation.getFullPathName(), m = measurement.getFullPathName();
    const juce::String notIt = " file) cannot be used: it is not the recording this project was saved with: it ";
    struct Case
    {
        const char* name;
        std::function<void()> damage;
        juce::String box; // up to the note of the files kept apart
        bool excitationKept, measurementKept;
    };
    const Case cases[] = {
        {"a stereo copy of the excitation", [&] { writeZeros(excitation, 2, 48000.0f, length); },
         "The measurement data (" + e + notIt + "has 2 channels, not 1.", true, false},
        {"a longer measurement", [&] { writeZeros(measurement, 1, 48000.0f, total + 480); },
         "The measurement data (" + m + notIt + "has " + juce::String(total + 480) + " frames, not "
             + juce::String(total) + ".",
         false, true},
        {"another measurement of the same length", [&] { writeZeros(measurement, 1, 48000.0f, total); },
         "The measurement data (" + m + notIt + "holds other samples of the same length.", false, true},
        {"both",
         [&] {
             writeZeros(excitation, 2, 48000.0f, length);
             writeZeros(measurement, 1, 48000.0f, total);
         },
         "The measurement data (" + e + " and " + m
             + " files) cannot be used: they are not the recordings this project was saved with: n_excitation.wav "
               "has 2 channels, not 1; n_measurement.wav holds other samples of the same length.",
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            if (f != file("n.zeqc"))
                ASSERT_TRUE(f.deleteFile());
        ASSERT_TRUE(excitation.replaceWithData(ownExcitation.getData(), ownExcitation.getSize()));
        ASSERT_TRUE(measurement.replaceWithData(ownMeasurement.getData(), ownMeasurement.getSize()));
        c.damage();
        const juce::MemoryBlock wasExcitation = fileBytes(excitation), wasMeasurement = fileBytes(measurement);

        dialogs.expectAlert("Warning", 1);
        ASSERT_TRUE(loadFresh(file("n.zeqc")));
        EXPECT_FALSE(delegate.hasMeasurement());
        const juce::String text = dialogs.last().message;
        EXPECT_TRUE(text.startsWith(c.box + "\nSo that nothing is lost, the files there were renamed:\n")) << text;
        const std::pair<juce::File, std::pair<bool, const juce::MemoryBlock*>> files[] = {
            {excitation, {c.excitationKept, &wasExcitation}}, {measurement, {c.measurementKept, &wasMeasurement}}};
        for (const auto& [companion, kept] : files) {
            const juce::File apart = file(companion.getFileNameWithoutExtension() + " (unmatched recording).wav");
            EXPECT_EQ(text.contains(companion.getFileName() + " -> " + apart.getFileName()), kept.first);
            EXPECT_TRUE(fileBytes(kept.first ? apart : companion) == *kept.second) << companion.getFileName();
        }
    }
}

// A file written before projects named their recordings takes the
// companions it finds, as it always did; its next save names them.
TEST_F(ProjectsTest, AFileThatDoesNotNameItsRecordingsLoadsThemAsBefore)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("old.zeqc")));
    const std::vector<float> recording = recordingCopy();
    const juce::String text = withoutRecordingFacts(file("old.zeqc").loadFileAsString());
    ASSERT_TRUE(valueIn(text, "recordings", "measurement_crc32").isEmpty());
    ASSERT_TRUE(file("old.zeqc").replaceWithText(text));
    const size_t asked = dialogs.requests().size(); // the save-as chooser

    ASSERT_TRUE(loadFresh(file("old.zeqc")));
    ASSERT_TRUE(delegate.hasMeasurement());
    EXPECT_EQ(recordingCopy().size(), recording.size());
    EXPECT_EQ(dialogs.requests().size(), asked);

    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_TRUE(valueIn(file("old.zeqc").loadFileAsString(), "recordings", "measurement_crc32").isNotEmpty());
    ASSERT_TRUE(loadFresh(file("old.zeqc")));
    EXPECT_TRUE(delegate.hasMeasurement());
    EXPECT_EQ(dialogs.requests().size(), asked);
}

// A save killed half-way leaves its temporary files in the project folder.
// The next save of that project removes those of its own three files, found
// by the writers' exact names and listed by the saves that made them, and
// keeps everything else, files merely named as temporary files are among
// them. Before, a file named like one was removed.
TEST_F(ProjectsTest, ASaveRemovesWhatSavesCutShortLeftAndNothingElse)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("p.zeqc")));

    // Leftovers made by the writers themselves, as saves make them: the safe
    // writer's temporary file of each of the three, and a WAV writer's file
    // still being written in another one.
    std::vector<juce::File> leftovers;
    auto tempOf = [&](const juce::String& name) {
        leftovers.push_back(saveLeftoverOf(file(name)));
        return leftovers.back();
    };
    for (const char* name : {"p.zeqc", "p_excitation.wav", "p_measurement.wav"})
        tempOf(name);
    const juce::File inner = tempOf("p_measurement.wav");
    wav_file* writing = openMono16(inner);
    ASSERT_NE(writing, nullptr);
    const std::vector<float> zeros(1000, 0.0f);
    ASSERT_EQ(wav_write_frames(writing, zeros.data(), 1000), 1000);
    ASSERT_EQ(leftovers.size(), 4u);

    // Names alike that are no leftover of this project's saves.
    const char* const others[] = {"p.zeqc.backup",         "p.zeqc.saving-abc12",        "p.zeqc.saving-abc1234",
                                  "p.zeqc.saving-abc123.txt", "q.zeqc.saving-abc123",     "xp.zeqc.saving-abc123",
                                  "p_measurement.wav.saving-abc123.tmp", "p_measurement.wav.12-0.tmp",
                                  "p_excitation.wav.saving-ab_123", "notes.txt",
                                  // named as temporary files are, but made by the user
                                  "p_measurement.wav.saving-backup", "p.zeqc.saving-before"};
    for (const char* name : others)
        ASSERT_TRUE(file(name).replaceWithText("the user's"));
    ASSERT_TRUE(file("p.zeqc.saving-dir123").createDirectory());

    currentMixer.gain_trim[0] = -6.0f;
    ASSERT_TRUE(delegate.saveMeasurement());
    for (const juce::File& f : leftovers)
        EXPECT_FALSE(f.exists()) << f.getFileName();
    for (const char* name : others)
        EXPECT_EQ(file(name).loadFileAsString(), "the user's") << name;
    EXPECT_TRUE(file("p.zeqc.saving-dir123").isDirectory());
    for (const char* name : {"p.zeqc", "p_excitation.wav", "p_measurement.wav"})
        EXPECT_TRUE(file(name).existsAsFile()) << name;
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3 + 12 + 1);
    wav_close(writing); // its file is gone: the close leaves nothing
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3 + 12 + 1);
}


// A name with a dot is a project of its own: ".zeqc" is added unless the name
// ends in it, and the recordings are named from the whole name before it, so
// "measured.v2" beside "measured" replaces none of its files.
TEST_F(ProjectsTest, ADottedNameIsAProjectOfItsOwnWithItsOwnRecordings)
{
    struct Case
    {
        const char* typed;
        const char* project;
        float level, trim_dB;
    };
    const Case cases[] = {
        {"measured", "measured.zeqc", 1.0f, -1.0f},
        {"measured.v2", "measured.v2.zeqc", 0.5f, -2.0f},
        {"measured.v2.zeqc", "measured.v2.zeqc", 0.25f, -3.0f}, // the same project again
    };
    std::map<juce::String, std::pair<std::vector<float>, float>> saved;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::vector<float> recording = ownProject(c.level, c.trim_dB);
        ASSERT_TRUE(saveAs(file(c.typed)));
        EXPECT_EQ(delegate.projectFile, file(c.project).getFullPathName());
        saved[c.project] = {recording, c.trim_dB};
    }
    const juce::Array<juce::File> listed = folder.getFile().findChildFiles(juce::File::findFiles, false, "*.zeqc");
    EXPECT_EQ(listed.size(), 2);
    for (const char* name : {"measured_excitation.wav", "measured_measurement.wav", "measured.v2_excitation.wav",
                             "measured.v2_measurement.wav"})
        EXPECT_TRUE(file(name).existsAsFile()) << name;
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 6);

    // Each opens with its own recordings, without a word.
    const size_t asked = dialogs.requests().size();
    for (const auto& [project, expected] : saved) {
        SCOPED_TRACE(project);
        ASSERT_TRUE(loadFresh(file(project)));
        EXPECT_TRUE(loadedRecordingIs(expected.first));
        EXPECT_EQ(currentMixer.gain_trim[0], expected.second);
    }
    EXPECT_EQ(dialogs.requests().size(), asked);
}

// Recordings at the names a save would write that the project file there was
// not saved with (here those of a project saved before every project got its
// extension, "measured.v2", whose recordings are "measured_*.wav"): the save
// names them and takes their names only when the user says so; they are then
// kept under new names, byte for byte, and the user is told which.
TEST_F(ProjectsTest, RecordingsOfAnotherProjectGiveWayOnlyWhenTheUserSays)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("measured.zeqc")));
    ASSERT_TRUE(file("measured.zeqc").moveFileTo(file("measured.v2")));
    const juce::MemoryBlock excitation = fileBytes(file("measured_excitation.wav"));
    const juce::MemoryBlock recording = fileBytes(file("measured_measurement.wav"));

    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    delegate.hasSavedProject = true; // the open project, saved elsewhere before
    delegate.projectFile = file("elsewhere.zeqc").getFullPathName();
    dialogs.expectFile("Save measurement data as...", file("measured"));
    dialogs.expectAlert("Recordings of another project", 0);
    EXPECT_FALSE(delegate.saveMeasurementAs());
    const juce::String asked = dialogs.last().message;
    EXPECT_TRUE(asked.contains(file("measured_excitation.wav").getFullPathName())) << asked;
    EXPECT_TRUE(asked.contains(file("measured_measurement.wav").getFullPathName())) << asked;
    EXPECT_TRUE(asked.contains("measured.zeqc")) << asked;
    // Cancelled: nothing written, the open project as it was.
    EXPECT_FALSE(file("measured.zeqc").exists());
    EXPECT_TRUE(fileBytes(file("measured_excitation.wav")) == excitation);
    EXPECT_TRUE(fileBytes(file("measured_measurement.wav")) == recording);
    EXPECT_TRUE(delegate.hasSavedProject);
    EXPECT_EQ(delegate.projectFile, file("elsewhere.zeqc").getFullPathName());
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);

    dialogs.expectFile("Save measurement data as...", file("measured"));
    dialogs.expectAlert("Recordings of another project", 1);
    dialogs.expectAlert("Warning", 1, [&](const ScriptedDialogs::Request&) {
        // The save is over: another save of the project need not wait for the box.
        const SaveLock other(file("measured.zeqc"), 0);
        EXPECT_TRUE(other.isHeld());
    });
    EXPECT_TRUE(delegate.saveMeasurementAs());
    const juce::String told = dialogs.last().message;
    for (const auto& [name, bytes] : {std::pair<const char*, const juce::MemoryBlock*>("measured_excitation", &excitation),
                                      std::pair<const char*, const juce::MemoryBlock*>("measured_measurement", &recording)}) {
        const juce::File kept = file(juce::String(name) + " (unmatched recording).wav");
        EXPECT_TRUE(told.contains(juce::String(name) + ".wav -> " + kept.getFileName())) << told;
        EXPECT_TRUE(fileBytes(kept) == *bytes) << name;
    }
    ASSERT_TRUE(loadFresh(file("measured.zeqc")));
    EXPECT_TRUE(loadedRecordingIs(newer));

    // Its own recordings it replaces without asking.
    const std::vector<float> again = ownProject(0.25f, -3.0f);
    delegate.recordingSaved = false;
    const size_t before = dialogs.requests().size();
    EXPECT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(dialogs.requests().size(), before);
    ASSERT_TRUE(loadFresh(file("measured.zeqc")));
    EXPECT_TRUE(loadedRecordingIs(again));
}

class CutShortTest : public ProjectsTest
{
};

// The state a save of the last round left when it was cut short between the
// recordings' renames and the project file's: the old project file beside
// the new recordings, and the new project file, complete, under its
// temporary name. Opening the project offers the newer save; whatever the
// answer, the next save loses no recording and the newer save can be opened.
TEST_F(CutShortTest, ASaveCutShortBetweenItsRenamesIsFoundAndLosesNothing)
{
    enum Answer
    {
        kCancel = 0,
        kNewer = 1,
        kOlder = 2
    };
    for (const Answer answer : {kNewer, kOlder, kCancel}) {
        SCOPED_TRACE(answer);
        const juce::String name = "a" + juce::String((int)answer);
        const CutShortSave cut = cutShortSave(name);
        const juce::File& project = cut.project;
        const juce::File& leftover = cut.leftover;
        const std::vector<float>&older = cut.older, &newer = cut.newer;
        const juce::MemoryBlock &olderExcitation = cut.olderExcitation, &olderRecording = cut.olderRecording;
        const juce::MemoryBlock &olderFile = cut.olderFile, &newerRecording = cut.newerRecording;

        const juce::String openBefore = delegate.projectFile;
        dialogs.expectAlert("Newer save found", answer);
        if (answer == kOlder)
            dialogs.expectAlert("Warning", 1);
        const bool opened = loadFresh(project);
        const juce::String question = dialogs.requests()[dialogs.requests().size() - (answer == kOlder ? 2 : 1)].message;
        EXPECT_TRUE(question.contains(leftover.getFileName())) << question;

        if (answer == kCancel) {
            // Nothing changed, on disk or in the program.
            EXPECT_FALSE(opened);
            EXPECT_EQ(delegate.projectFile, openBefore);
            EXPECT_TRUE(fileBytes(project) == olderFile);
            EXPECT_TRUE(leftover.existsAsFile());
            EXPECT_TRUE(fileBytes(file(name + "_measurement.wav")) == newerRecording);
            continue;
        }
        ASSERT_TRUE(opened);
        if (answer == kNewer) {
            // The newer save took the older one's place, and opened whole.
            EXPECT_TRUE(loadedRecordingIs(newer));
            EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
            EXPECT_FALSE(leftover.exists());
            ASSERT_TRUE(delegate.saveMeasurement());
            ASSERT_TRUE(loadFresh(project));
            EXPECT_TRUE(loadedRecordingIs(newer));
            EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
            continue;
        }
        // The older save opens without recordings (the cut-short save had
        // replaced them); the newer one is kept whole as a project of its own.
        const juce::File kept = file(name + " (interrupted save).zeqc");
        EXPECT_TRUE(dialogs.last().message.contains(kept.getFullPathName())) << dialogs.last().message;
        EXPECT_FALSE(delegate.hasMeasurement());
        EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
        EXPECT_FALSE(leftover.exists());
        // Saved now, it removes none of them.
        currentMixer.gain_trim[1] = -4.5f;
        const size_t asked = dialogs.requests().size();
        ASSERT_TRUE(delegate.saveMeasurement());
        EXPECT_EQ(dialogs.requests().size(), asked);
        EXPECT_TRUE(fileBytes(file(name + " (interrupted save)_measurement.wav")) == newerRecording);
        // Both saves played the same sweep: the older project keeps it too.
        EXPECT_TRUE(fileBytes(file(name + "_excitation.wav")) == olderExcitation);
        EXPECT_TRUE(fileBytes(file(name + " (interrupted save)_excitation.wav")) == olderExcitation);
        ASSERT_TRUE(loadFresh(kept));
        EXPECT_TRUE(loadedRecordingIs(newer));
        EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
        EXPECT_EQ(dialogs.requests().size(), asked);
        // The older project still names its own recordings: put back, they load.
        ASSERT_TRUE(file(name + "_excitation.wav").replaceWithData(olderExcitation.getData(), olderExcitation.getSize()));
        ASSERT_TRUE(file(name + "_measurement.wav").replaceWithData(olderRecording.getData(), olderRecording.getSize()));
        ASSERT_TRUE(loadFresh(project));
        EXPECT_TRUE(loadedRecordingIs(older));
        EXPECT_EQ(currentMixer.gain_trim[1], -4.5f);
        EXPECT_EQ(dialogs.requests().size(), asked);
    }
}

// A long name's newer save declined is kept under a name cut short so that
// its recordings' names fit too, and opens whole there. Before, the kept
// project's recordings could not take their names and the open failed.
TEST_F(CutShortTest, ALongNamesNewerSaveDeclinedIsKeptWhereItsRecordingsNamesFit)
{
    const juce::String name = juce::String::repeatedString("l", 225);
    const CutShortSave cut = cutShortSave(name);
    dialogs.expectAlert("Newer save found", 2);
    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(cut.project));
    EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
    const juce::Array<juce::File> kept = folder.getFile().findChildFiles(juce::File::findFiles, false,
                                                                         "*(interrupted save).zeqc");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(dialogs.last().message.contains(kept[0].getFullPathName())) << dialogs.last().message;
    const CompanionNames keptNames = companionsOf(kept[0]);
    EXPECT_LE(keptNames.measurement.getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE(fileBytes(keptNames.measurement) == cut.newerRecording);
    ASSERT_TRUE(loadFresh(kept[0]));
    EXPECT_TRUE(loadedRecordingIs(cut.newer));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    EXPECT_EQ(dialogs.pending(), 0);
}

// "Open Newer Save" looks at the project file again before the newer one
// replaces it: one edited while the question was up stays as it is, and the
// open stops with a box that says so; the newer save stays where it was.
// Before, the edited file was replaced.
// A newer save cut short beside the project, and the user's copy of an
// earlier version of the project file named like a save's temporary file:
// "Cancel" at "Newer save found" leaves every file as it was, the open asks
// before it moves anything. Before, the copy had already been renamed when
// the question came, and no box said so.
TEST_F(CutShortTest, CancelAtANewerSaveLeavesEveryFileAsItWas)
{
    const CutShortSave cut = cutShortSave("a");
    const juce::String older = juce::String::fromUTF8((const char*)cut.olderFile.getData(), (int)cut.olderFile.getSize());
    ASSERT_TRUE(older.contains("-1.000000"));
    ASSERT_TRUE(file("a.zeqc.saving-before").replaceWithText(older.replace("-1.000000", "-1.250000")));
    const std::map<juce::String, juce::MemoryBlock> before = folderBytes(folder.getFile());
    const juce::String openBefore = delegate.projectFile;

    dialogs.expectAlert("Newer save found", 0);
    EXPECT_FALSE(loadFresh(cut.project));
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_TRUE(folderBytes(folder.getFile()) == before);
    EXPECT_EQ(delegate.projectFile, openBefore);
}

TEST_F(CutShortTest, OpenNewerSaveReplacesNoProjectFileThatChangedWhileTheQuestionWasUp)
{
    const CutShortSave cut = cutShortSave("a");
    const juce::File edited = file("edited.tmp");
    dialogs.expectAlert("Newer save found", 1, [&](const ScriptedDialogs::Request&) {
        ASSERT_TRUE(edited.replaceWithText(cut.project.loadFileAsString() + "\n; a note of the user's\n"));
        ASSERT_EQ(std::rename(edited.getFullPathName().toRawUTF8(), cut.project.getFullPathName().toRawUTF8()), 0);
    });
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(loadFresh(cut.project));
    const juce::String message = dialogs.last().message;
    EXPECT_TRUE(message.contains("not replaced, as it changed meanwhile: a.zeqc")) << message;
    EXPECT_TRUE(cut.project.loadFileAsString().contains("; a note of the user's"));
    EXPECT_TRUE(cut.leftover.existsAsFile());
    EXPECT_TRUE(fileBytes(file("a_measurement.wav")) == cut.newerRecording);
}

// "Open Newer Save" proves the newer project file whole again just before it
// moves: one another program put at its temporary name while the question
// was up replaces nothing, and the open stops with a box that says so; the
// older project file stays as it was. Before, that file replaced it.
TEST_F(CutShortTest, OpenNewerSaveTakesNoFilePutAtItsNameWhileTheQuestionWasUp)
{
    const CutShortSave cut = cutShortSave("a");
    const juce::File other = file("other.tmp");
    dialogs.expectAlert("Newer save found", 1, [&](const ScriptedDialogs::Request&) {
        ASSERT_TRUE(other.replaceWithText(cut.leftover.loadFileAsString().replace("-2.000000", "-9.000000")));
        ASSERT_EQ(std::rename(other.getFullPathName().toRawUTF8(), cut.leftover.getFullPathName().toRawUTF8()), 0);
    });
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(loadFresh(cut.project));
    const juce::String message = dialogs.last().message;
    EXPECT_TRUE(message.contains("not taken, as it changed meanwhile: " + cut.leftover.getFileName())) << message;
    EXPECT_TRUE(fileBytes(cut.project) == cut.olderFile);
    EXPECT_TRUE(cut.leftover.loadFileAsString().contains("-9.000000"));
}

// "Open Older Save" moves the newer save's files to a project of their own.
// A move that fails half-way (here a file of the user's took the name one of
// them was to get while the question was up) is undone, and the open stops
// with a box that says what could not be moved; every file stands as it did,
// so the next open asks again, and its answer then holds. Before, the open
// went on without a word and left the newer project file where the next save
// removed it.
TEST_F(CutShortTest, AMoveThatFailsHalfWayInOpenOlderSaveIsReportedAndLosesNothing)
{
    const CutShortSave cut = cutShortSave("a");
    const std::map<juce::String, juce::MemoryBlock> before = folderBytes(folder.getFile());
    const juce::File blocker = file("a (interrupted save)_measurement.wav");
    const juce::String openBefore = delegate.projectFile;

    dialogs.expectAlert("Newer save found", 2, [&](const ScriptedDialogs::Request&) {
        ASSERT_TRUE(blocker.replaceWithText("the user's"));
    });
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(loadFresh(cut.project));
    const juce::String message = dialogs.last().message;
    EXPECT_TRUE(message.startsWith("Could not open measurement project.\nThe newer save could not be kept as "
                                   + file("a (interrupted save).zeqc").getFullPathName() + ":\n"))
        << message;
    EXPECT_TRUE(message.contains("could not be moved: a_measurement.wav -> " + blocker.getFileName())) << message;
    EXPECT_EQ(delegate.projectFile, openBefore);
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(fileBytes(file(name)) == bytes) << name;
    EXPECT_EQ(folderBytes(folder.getFile()).size(), before.size() + 1);

    dialogs.expectAlert("Newer save found", 2);
    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(cut.project));
    const juce::File kept = file("a (interrupted save 2).zeqc");
    EXPECT_TRUE(dialogs.last().message.contains(kept.getFullPathName())) << dialogs.last().message;
    currentMixer.gain_trim[1] = -4.5f;
    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(dialogs.pending(), 0);
    ASSERT_TRUE(loadFresh(kept));
    EXPECT_TRUE(loadedRecordingIs(cut.newer));
    EXPECT_EQ(blocker.loadFileAsString(), "the user's");
}

// Another window saving the same project holds its lock and has its new
// project file written beside the target: this window's save waits for it
// instead of removing that file as a leftover, and both saves complete. The
// other window ends its save once this one has found the lock held and tried
// again.
TEST_F(ProjectsTest, ASaveWaitsForAnotherWindowsSaveOfTheSameProject)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("shared.zeqc")));
    const std::string path = file("shared.zeqc").getFullPathName().toStdString();
    zeq_save_lock* otherWindow = nullptr;
    ASSERT_EQ(zeq_save_lock_take(path.c_str(), 0, &otherWindow), 0);
    const juce::File othersFile = saveLeftoverOf(file("shared.zeqc"));
    ASSERT_TRUE(othersFile.replaceWithText(withKey(file("shared.zeqc").loadFileAsString(), "mixer", "gain_trim_ch1", "-5")));
    LockTries tries(path);
    ASSERT_TRUE(tries.ok());
    int othersCommit = -1;
    bool waited = false;
    std::thread other([&] {
        waited = tries.waitFor(2);
        othersCommit = zeq_safe_commit(othersFile.getFullPathName().toRawUTF8(), path.c_str());
        zeq_save_lock_release(otherWindow);
    });

    currentMixer.gain_trim[0] = -7.0f;
    // The other window's file is there by the time this Save looks: it asks first.
    dialogs.expectAlert("Project file changed", 1);
    EXPECT_TRUE(delegate.saveMeasurement());
    other.join();
    EXPECT_TRUE(waited) << "this window's save did not try again while the other held the lock";
    EXPECT_EQ(othersCommit, 0);
    EXPECT_FALSE(delegate.hasUnsavedChanges());
    // This window saved after the other one: its file is the one left.
    ASSERT_TRUE(loadFresh(file("shared.zeqc")));
    EXPECT_EQ(currentMixer.gain_trim[0], -7.0f);
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
}

namespace
{
// The size a box shows after "<name>, a recording (" or "<name> (": its
// number and unit, as bytes; -1 when the box does not list the file.
double sizeShownFor(const juce::String& message, const juce::String& listed)
{
    const int at = message.indexOf(listed + " (");
    if (at < 0)
        return -1;
    const juce::String shown = message.substring(at + listed.length() + 2).upToFirstOccurrenceOf(")", false, false);
    const juce::String unit = shown.fromLastOccurrenceOf(" ", false, false);
    const double value = shown.upToLastOccurrenceOf(" ", false, false).getDoubleValue();
    const std::map<juce::String, double> units = {{"bytes", 1.0}, {"KB", 1024.0}, {"MB", 1024.0 * 1024.0},
                                                  {"GB", 1024.0 * 1024.0 * 1024.0}};
    const auto found = units.find(unit);
    return found == units.end() ? -1 : value * found->second;
}

// The size is shown to within the rounding of its last digit.
void expectSizeShown(const juce::String& message, const juce::String& listed, const juce::File& f)
{
    const double shown = sizeShownFor(message, listed), size = (double)f.getSize();
    EXPECT_NEAR(shown, size, std::max(1.0, size * 0.06)) << listed << "\n" << message;
}
} // namespace

// A project from before projects named their recordings, opened while its
// recordings could not be read (away, as on a drive not yet mounted, or one
// cut short by a copy that stopped), then put back as they were: a save
// keeps them at their names without a word, and the project opens with them
// again. Before, the save deleted both, because their layout fitted the file.
TEST_F(ProjectsTest, RecordingsPutBackAfterAnOpenWithoutThemAreKeptBySave)
{
    const std::vector<float> recording = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("old.zeqc")));
    asOlderFile(file("old.zeqc"));
    const juce::String older = file("old.zeqc").loadFileAsString();
    const juce::File excitation = file("old_excitation.wav"), measurement = file("old_measurement.wav");
    const juce::MemoryBlock excitationBytes = fileBytes(excitation), measurementBytes = fileBytes(measurement);
    auto putBack = [&] {
        ASSERT_TRUE(excitation.replaceWithData(excitationBytes.getData(), excitationBytes.getSize()));
        ASSERT_TRUE(measurement.replaceWithData(measurementBytes.getData(), measurementBytes.getSize()));
    };
    struct Case
    {
        const char* name;
        std::function<void()> away;
    };
    const Case cases[] = {
        {"both away", [&] { ASSERT_TRUE(excitation.deleteFile() && measurement.deleteFile()); }},
        {"the measurement away", [&] { ASSERT_TRUE(measurement.deleteFile()); }},
        {"the measurement cut short",
         [&] { ASSERT_TRUE(measurement.replaceWithData(measurementBytes.getData(), measurementBytes.getSize() / 2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file("old.zeqc").replaceWithText(older));
        putBack();
        c.away();
        dialogs.expectAlert("Warning", 1);
        ASSERT_TRUE(loadFresh(file("old.zeqc")));
        ASSERT_FALSE(delegate.hasMeasurement());

        putBack();
        currentMixer.gain_trim[1] = -4.0f;
        const size_t asked = dialogs.requests().size();
        ASSERT_TRUE(delegate.saveMeasurement());
        EXPECT_EQ(dialogs.requests().size(), asked);
        EXPECT_TRUE(fileBytes(excitation) == excitationBytes);
        EXPECT_TRUE(fileBytes(measurement) == measurementBytes);
        EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);

        ASSERT_TRUE(loadFresh(file("old.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(recording));
        EXPECT_EQ(currentMixer.gain_trim[1], -4.0f);
        EXPECT_EQ(dialogs.requests().size(), asked);
    }
}

// Save As onto the open project's own file keeps its recordings as they
// are, as Save does: here recordings another program wrote, in 24 bits, or
// a measurement longer than the project needs, of a project from before
// projects named their recordings. The question before overwriting says
// they stay. Before, Save As wrote them anew: in 16 bits, and only the
// blocks the project uses.
TEST_F(ProjectsTest, SaveAsOntoTheProjectsOwnFileKeepsItsRecordings)
{
    struct Case
    {
        const char* name;
        wav_sample_type type;
        int64_t extraFrames;
    };
    const Case cases[] = {{"24-bit recordings", WAV_S24, 0}, {"a longer measurement", WAV_S16, 48000}};
    const juce::File project = file("own.zeqc");
    const juce::File excitation = file("own_excitation.wav"), measurement = file("own_measurement.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> recording = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(project));
        rewriteRecordings(project, c.type, c.extraFrames);
        asOlderFile(project);
        const juce::MemoryBlock excitationBytes = fileBytes(excitation), measurementBytes = fileBytes(measurement);
        ASSERT_TRUE(loadFresh(project));
        ASSERT_TRUE(loadedRecordingIs(recording));

        currentMixer.gain_trim[1] = -4.0f;
        dialogs.expectFile("Save measurement data as...", project);
        dialogs.expectAlert("File already exists", 1);
        ASSERT_TRUE(delegate.saveMeasurementAs());
        const juce::String question = dialogs.last().message;
        EXPECT_TRUE(question.contains("Saving over it replaces or removes:\nown.zeqc (")) << question;
        EXPECT_TRUE(question.contains("These stay as they are:\nown_excitation.wav, a recording (")) << question;
        EXPECT_TRUE(question.contains("\nown_measurement.wav, a recording (")) << question;
        expectSizeShown(question, "own_measurement.wav, a recording", measurement);
        EXPECT_TRUE(fileBytes(excitation) == excitationBytes);
        EXPECT_TRUE(fileBytes(measurement) == measurementBytes);

        ASSERT_TRUE(loadFresh(project));
        EXPECT_TRUE(loadedRecordingIs(recording));
        EXPECT_EQ(currentMixer.gain_trim[1], -4.0f);
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// Save As over another project: the one question before overwriting names
// every file the save replaces or removes, that project's recordings with
// their sizes, and Cancel changes nothing. Overwrite then does what it
// said. Before, the chooser named only the project file, and its
// recordings went without a word.
TEST_F(ProjectsTest, SaveAsOverAnotherProjectNamesItsRecordingsWithTheirSizes)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("room1.zeqc")));
    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    ASSERT_TRUE(saveAs(file("room2.zeqc")));
    const std::map<juce::String, juce::MemoryBlock> before = folderBytes(folder.getFile());

    dialogs.expectFile("Save measurement data as...", file("room1")); // typed without its extension
    dialogs.expectAlert("File already exists", 0);
    EXPECT_FALSE(delegate.saveMeasurementAs());
    const std::vector<ScriptedDialogs::Request> requests = dialogs.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_FALSE(requests[requests.size() - 2].file.warnAboutOverwriting) << "asked twice";
    const juce::String question = dialogs.last().message;
    EXPECT_TRUE(question.startsWith("There's already a file called: " + file("room1.zeqc").getFullPathName()
                                    + "\n\nSaving over it replaces or removes:\nroom1.zeqc ("))
        << question;
    EXPECT_TRUE(question.endsWith("\n\nAre you sure you want to overwrite it?")) << question;
    expectSizeShown(question, "room1.zeqc", file("room1.zeqc"));
    expectSizeShown(question, "room1_excitation.wav, a recording", file("room1_excitation.wav"));
    expectSizeShown(question, "room1_measurement.wav, a recording", file("room1_measurement.wav"));
    EXPECT_FALSE(question.contains("room2")) << question;
    // Cancelled: nothing changed, on disk or in the program.
    EXPECT_TRUE(folderBytes(folder.getFile()) == before);
    EXPECT_EQ(delegate.projectFile, file("room2.zeqc").getFullPathName());
    EXPECT_TRUE(delegate.hasSavedProject);

    dialogs.expectFile("Save measurement data as...", file("room1"));
    dialogs.expectAlert("File already exists", 1);
    EXPECT_TRUE(delegate.saveMeasurementAs());
    EXPECT_EQ(delegate.projectFile, file("room1.zeqc").getFullPathName());
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 6);
    for (const char* name : {"room1.zeqc", "room2.zeqc"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(loadFresh(file(name)));
        EXPECT_TRUE(loadedRecordingIs(newer));
        EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    }
    EXPECT_EQ(dialogs.pending(), 0);
}

// A Save As that fails (a folder the user cannot write, a full disk) leaves
// the project with the file it had: the next Save writes there without
// asking and keeps its recordings. Before, the project pointed at the file
// it never wrote, and the next Save asked for a name.
TEST_F(ProjectsTest, AFailedSaveAsLeavesTheProjectWithTheFileItHad)
{
    const juce::File locked = file("locked");
    ASSERT_TRUE(locked.createDirectory());
    std::optional<WithoutPermissionOverride> asUser;
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct Case
    {
        const char* name;
        juce::File target;
        std::function<void()> block, unblock;
    };
    const Case cases[] = {
        {"a folder that cannot be written", locked.getChildFile("new.zeqc"),
         [&] {
             locked.setReadOnly(true, false);
             asUser.emplace();
         },
         [&] {
             asUser.reset();
             locked.setReadOnly(false, false);
         }},
        {"writes beyond 4 KiB fail", file("new.zeqc"),
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small = limit;
             small.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &small);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &limit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> recording = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("own.zeqc")));
        const juce::MemoryBlock measurement = fileBytes(file("own_measurement.wav"));
        currentMixer.gain_trim[1] = -4.0f;

        dialogs.expectFile("Save measurement data as...", c.target);
        dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
        c.block();
        const bool result = delegate.saveMeasurementAs();
        c.unblock();
        EXPECT_TRUE(result);
        EXPECT_FALSE(c.target.exists());
        EXPECT_EQ(delegate.projectFile, file("own.zeqc").getFullPathName());
        EXPECT_TRUE(delegate.hasSavedProject);
        EXPECT_TRUE(delegate.hasUnsavedChanges());

        const size_t asked = dialogs.requests().size();
        ASSERT_TRUE(delegate.saveMeasurement());
        EXPECT_EQ(dialogs.requests().size(), asked);
        EXPECT_FALSE(delegate.hasUnsavedChanges());
        EXPECT_TRUE(fileBytes(file("own_measurement.wav")) == measurement);
        ASSERT_TRUE(loadFresh(file("own.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(recording));
        EXPECT_EQ(currentMixer.gain_trim[1], -4.0f);
    }
    EXPECT_EQ(dialogs.pending(), 0);
}

// A save cut short between its renames: the project file in place names
// recordings that are only under their temporary names. A Save As aimed at
// it lists them among what it would remove, and Cancel keeps every one: the
// project then opens whole. Before, the save removed them before asking.
TEST_F(CutShortTest, ACancelledSaveRemovesNothingThatASaveCutShortLeft)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    const juce::File project = file("a.zeqc");
    ASSERT_TRUE(saveAs(project));
    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    ASSERT_TRUE(saveAs(file("b.zeqc")));
    cutShortAfterItsFile(project, file("b.zeqc"));
    const std::map<juce::String, juce::MemoryBlock> before = folderBytes(folder.getFile());

    ownProject(0.25f, -3.0f);
    dialogs.expectFile("Save measurement data as...", project);
    dialogs.expectAlert("File already exists", 0);
    EXPECT_FALSE(delegate.saveMeasurementAs());
    const juce::String question = dialogs.last().message;
    EXPECT_EQ(question.upToFirstOccurrenceOf("\n\nAre you sure", false, false).fromFirstOccurrenceOf("\n\n", false, false)
                  .retainCharacters("\n").length(),
              5)
        << "the project file and four recordings a save cut short left:\n" << question;
    for (const auto& [name, bytes] : before)
        if (name != "a.zeqc")
            expectSizeShown(question, name + ", left by a save that was cut short", file(name));
    EXPECT_TRUE(folderBytes(folder.getFile()) == before);

    const size_t asked = dialogs.requests().size();
    ASSERT_TRUE(loadFresh(project));
    EXPECT_TRUE(loadedRecordingIs(newer));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    EXPECT_EQ(dialogs.requests().size(), asked);
}

// A newer project file that a save of an earlier version left, complete, but
// which its lock lists by name alone: nothing proves it whole, so the open
// does not offer it, and neither the open nor the next save removes it.
// Before, it was offered as complete.
TEST_F(CutShortTest, ANewerSaveOnlyAnEarlierVersionsLockListsIsKeptButNeverOffered)
{
    const CutShortSave cut = cutShortSave("a");
    ASSERT_TRUE(file("a.zeqc.saving-lock").replaceWithText(cut.leftover.getFileName() + "\n", false, false, "\n"));
    const juce::MemoryBlock newerFile = fileBytes(cut.leftover);

    dialogs.expectAlert("Warning", 1); // the recording at its name is not its own
    ASSERT_TRUE(loadFresh(cut.project));
    EXPECT_NE(dialogs.last().title, "Newer save found");
    EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
    EXPECT_TRUE(fileBytes(cut.leftover) == newerFile);

    currentMixer.gain_trim[1] = -4.5f;
    const size_t asked = dialogs.requests().size();
    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(dialogs.requests().size(), asked);
    EXPECT_TRUE(fileBytes(cut.leftover) == newerFile);
    EXPECT_EQ(dialogs.pending(), 0);
}

// "Open Newer Save" where the cut-short save had yet to keep a file of
// another project apart: that file is kept under a new name, byte for byte,
// and the user told, before the newer recording takes its name. Before, the
// newer recording was renamed over it.
TEST_F(CutShortTest, OpenNewerSaveKeepsAFileAtTheRecordingsNamesUnderANewName)
{
    const CutShortSave cut = cutShortSave("a");
    const juce::File measurement = file("a_measurement.wav");
    ASSERT_TRUE(moveToSaveLeftover(measurement, measurement).existsAsFile());
    writeSilence(measurement, 5000);
    const juce::MemoryBlock stranger = fileBytes(measurement);

    dialogs.expectAlert("Newer save found", 1);
    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(cut.project));
    const juce::File kept = file("a_measurement (unmatched recording).wav");
    EXPECT_TRUE(dialogs.last().message.contains("a_measurement.wav -> " + kept.getFileName())) << dialogs.last().message;
    EXPECT_TRUE(fileBytes(kept) == stranger);
    EXPECT_TRUE(loadedRecordingIs(cut.newer));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    EXPECT_FALSE(cut.leftover.exists());
    EXPECT_EQ(dialogs.pending(), 0);
}

// Files that change while the "File already exists" question is up (another
// program writes at a name, or a name the check found free is taken): the
// save looks again before it moves or removes a file, and what is not as
// it was is kept under a new name, byte for byte, and named in the box that
// follows; the project is saved all the same. Before, a changed recording
// was removed with the old ones, and a file put at a free name or at the
// project file's was replaced.
TEST_F(ProjectsTest, FilesThatChangeWhileTheQuestionIsUpAreKeptUnderNewNames)
{
    struct Case
    {
        const char* name;
        const char* changed;     // the file that changes while the question is up
        bool freeAtFirst;        // it is not there when the save looks
        const char* keptAs;      // where it is kept
    };
    const Case cases[] = {
        {"another recording written at the measurement's name", "room1_measurement.wav", false,
         "room1_measurement (unmatched recording).wav"},
        {"a file put at the excitation's name, free before", "room1_excitation.wav", true,
         "room1_excitation (unmatched recording).wav"},
        {"the project file edited", "room1.zeqc", false, "room1 (changed during save).zeqc"},
        // A stray recording of the kept name is not taken for the kept project's.
        {"the project file edited, a stray recording of its kept name", "room1.zeqc", false,
         "room1 (changed during save 2).zeqc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.deleteFile());
        if (juce::String(c.keptAs).contains(" 2)"))
            ASSERT_TRUE(file("room1 (changed during save)_measurement.wav").replaceWithText("a stray file"));
        ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("room1.zeqc")));
        const std::vector<float> newer = ownProject(0.5f, -2.0f);
        ASSERT_TRUE(saveAs(file("room2.zeqc")));
        if (c.freeAtFirst)
            ASSERT_TRUE(file(c.changed).deleteFile());

        juce::MemoryBlock written;
        dialogs.expectFile("Save measurement data as...", file("room1.zeqc"));
        dialogs.expectAlert("File already exists", 1, [&](const ScriptedDialogs::Request&) {
            const juce::String bytes = "written while the question was up";
            written = juce::MemoryBlock(bytes.toRawUTF8(), bytes.getNumBytesAsUTF8());
            // Another file at the name, as a copy or a save of another program makes it.
            const juce::File beside = file("beside.tmp");
            ASSERT_TRUE(beside.replaceWithData(written.getData(), written.getSize()));
            ASSERT_EQ(std::rename(beside.getFullPathName().toRawUTF8(), file(c.changed).getFullPathName().toRawUTF8()), 0);
        });
        dialogs.expectAlert("Warning", 1);
        EXPECT_TRUE(delegate.saveMeasurementAs());
        EXPECT_EQ(delegate.projectFile, file("room1.zeqc").getFullPathName());
        const juce::String told = dialogs.last().message;
        EXPECT_TRUE(told.contains(juce::String(c.changed) + " -> " + c.keptAs)) << told;
        EXPECT_TRUE(fileBytes(file(c.keptAs)) == written);

        ASSERT_TRUE(loadFresh(file("room1.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(newer));
        EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

namespace
{
// The file `f` given `bytes` in a way that keeps its size and time, as a
// copy that keeps the time (cp -p, rsync -t, tar, touch -r) does: in place
// (the same inode), or as a new file renamed over it. In place, it returns
// once the file's change time, which no program can set back, has moved
// on, as it does whenever a file is written a tick after its stamp.
void replaceKeepingTime(const juce::File& f, const juce::MemoryBlock& bytes, bool inPlace)
{
    const std::string path = f.getFullPathName().toStdString();
    struct stat was;
    ASSERT_EQ(stat(path.c_str(), &was), 0);
    ASSERT_EQ((size_t)was.st_size, bytes.getSize());
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    if (inPlace) {
        juce::FileOutputStream out(f);
        ASSERT_TRUE(out.openedOk() && out.setPosition(0) && out.write(bytes.getData(), bytes.getSize()));
        out.flush();
    } else {
        const juce::File beside = f.getSiblingFile("copy.tmp");
        ASSERT_TRUE(beside.replaceWithData(bytes.getData(), bytes.getSize()));
        ASSERT_EQ(std::rename(beside.getFullPathName().toRawUTF8(), path.c_str()), 0);
    }
    struct stat now;
    do {
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ASSERT_EQ(stat(path.c_str(), &now), 0);
        if (now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec == was.st_ctim.tv_nsec);
    ASSERT_EQ(now.st_size, was.st_size);
    ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
    ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}
} // namespace

// Another project's measurement of the same layout put at the open project's
// measurement name by a copy that keeps the size and time of the file it
// replaces: the next save reads it before it trusts it, asks before it takes
// its name, and keeps it under a new name. Before, size and time alone made
// it the project's own, and a save of a new recording removed it.
TEST_F(ProjectsTest, ACopyThatKeepsTheTimeIsReadBeforeItIsTrusted)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written over in place" : "a new file renamed over it");
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.deleteFile());
        ownProject(0.5f, -2.0f);
        ASSERT_TRUE(saveAs(file("q.zeqc")));
        ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        const juce::MemoryBlock others = fileBytes(file("q_measurement.wav"));
        replaceKeepingTime(file("p_measurement.wav"), others, inPlace);

        const std::vector<float> again = ownProject(0.25f, -3.0f);
        dialogs.expectAlert("Recordings of another project", 1);
        dialogs.expectAlert("Warning", 1);
        EXPECT_TRUE(delegate.saveMeasurement());
        EXPECT_TRUE(dialogs.last().message.contains("p_measurement.wav -> p_measurement (unmatched recording).wav"))
            << dialogs.last().message;
        EXPECT_TRUE(fileBytes(file("p_measurement (unmatched recording).wav")) == others);
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(again));
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// A file of another project at the measurement's name whose kept name, whole,
// would be too long for the file system: it is kept under a name cut short
// to fit, and the project saved. Before, kept names were never cut short, and
// the save stopped (before it replaced anything) with the failure box.
TEST_F(ProjectsTest, AFileKeptApartFromALongNameTakesANameCutShortToFit)
{
    const juce::String stem = juce::String::repeatedString("r", 220);
    const juce::File project = file(stem + ".zeqc"), measurement = file(stem + "_measurement.wav");
    ownProject(1.0f, -1.0f);
    delegate.initCalibrationLibrary(nullptr, 0, true); // saved without a recording
    ASSERT_TRUE(saveAs(project));
    ASSERT_TRUE(measurement.replaceWithText("another program's file"));

    currentMixer.gain_trim[0] = -2.0f;
    dialogs.expectAlert("Warning", 1);
    EXPECT_TRUE(delegate.saveMeasurement());
    EXPECT_TRUE(dialogs.last().message.contains(" (unmatched recording).wav")) << dialogs.last().message;
    EXPECT_FALSE(measurement.exists());
    const juce::Array<juce::File> kept = folder.getFile().findChildFiles(juce::File::findFiles, false,
                                                                         "*(unmatched recording).wav");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_LE(kept[0].getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_TRUE(dialogs.last().message.contains(kept[0].getFileName())) << dialogs.last().message;
    EXPECT_EQ(kept[0].loadFileAsString(), "another program's file");
    ASSERT_TRUE(loadFresh(project));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    EXPECT_EQ(dialogs.pending(), 0);
}

// A link to nothing at the name a project is first saved under is kept
// under a name that says so, and the project saved. Before, the note said it
// had changed during the save.
TEST_F(ProjectsTest, ALinkToNothingAtANewNameIsKeptAsSuch)
{
    ASSERT_TRUE(file("gone.zeqc").createSymbolicLink(file("new.zeqc"), true));
    const std::vector<float> recording = ownProject(1.0f, -1.0f);
    dialogs.expectFile("Save measurement data as...", file("new.zeqc"));
    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(delegate.saveMeasurementAs());
    EXPECT_TRUE(dialogs.last().message.contains("new.zeqc -> new (link to nothing).zeqc")) << dialogs.last().message;
    EXPECT_TRUE(file("new (link to nothing).zeqc").isSymbolicLink());
    ASSERT_TRUE(loadFresh(file("new.zeqc")));
    EXPECT_TRUE(loadedRecordingIs(recording));
}

// Save As onto the project's own file, a recording deleted, written over in
// place or replaced by another file (its size and time kept) while "File
// already exists" is up: the save writes the recording it holds and keeps
// the changed file under a new name, as it names in its note. Before, a save
// that kept the recordings named the held recording in the project file
// while another file, or none, stood at its name, and said nothing.
TEST_F(ProjectsTest, RecordingsThatChangeWhileTheQuestionIsUpGiveWayToTheHeldOne)
{
    enum class Change
    {
        deleted,
        writtenInPlace,
        replaced
    };
    struct Case
    {
        const char* name;
        bool older;      // a project file from before projects named their recordings
        bool newerTake;  // a new recording, written anyway
        Change change;
    };
    const Case cases[] = {
        {"kept, deleted", false, false, Change::deleted},
        {"kept, written in place", false, false, Change::writtenInPlace},
        {"kept, replaced", false, false, Change::replaced},
        {"kept by an older project, replaced", true, false, Change::replaced},
        {"kept by an older project, deleted", true, false, Change::deleted},
        {"a new recording, written in place", false, true, Change::writtenInPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.deleteFile());
        ownProject(0.5f, -2.0f);
        ASSERT_TRUE(saveAs(file("q.zeqc")));
        std::vector<float> held = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        if (c.older)
            asOlderFile(file("p.zeqc"));
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        if (c.newerTake) {
            held = ownProject(0.25f, -3.0f);
            delegate.recordingSaved = false;
        }
        currentMixer.gain_trim[1] = -4.0f;
        const juce::MemoryBlock others = fileBytes(file("q_measurement.wav"));
        const juce::File changed = file("p_measurement.wav");

        dialogs.expectFile("Save measurement data as...", file("p.zeqc"));
        dialogs.expectAlert("File already exists", 1, [&](const ScriptedDialogs::Request&) {
            if (c.change == Change::deleted)
                ASSERT_TRUE(changed.deleteFile());
            else
                replaceKeepingTime(changed, others, c.change == Change::writtenInPlace);
        });
        if (c.change != Change::deleted)
            dialogs.expectAlert("Warning", 1);
        EXPECT_TRUE(delegate.saveMeasurementAs());
        if (c.change != Change::deleted) {
            const juce::String told = dialogs.last().message;
            EXPECT_TRUE(told.contains("p_measurement.wav -> p_measurement (unmatched recording).wav")) << told;
            EXPECT_TRUE(fileBytes(file("p_measurement (unmatched recording).wav")) == others);
        }
        EXPECT_EQ(dialogs.pending(), 0);

        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(held));
        EXPECT_EQ(currentMixer.gain_trim[1], -4.0f);
        // The next Save trusts only what it wrote.
        currentMixer.gain_trim[1] = -5.0f;
        ASSERT_TRUE(delegate.saveMeasurement());
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(held));
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// The project file changed by another window or program between the open
// and Save: Save asks first, and each answer does what it says; Overwrite
// keeps the recordings the changed file names under new names. Before, Save
// replaced it without a word and removed those recordings.
TEST_F(ProjectsTest, SaveAsksBeforeReplacingAProjectFileChangedSinceTheOpen)
{
    struct Case
    {
        const char* name;
        int answer;          // 0 cancel, 1 overwrite, 2 save as
        bool anotherSave;    // another window saved another project there, recordings and all
    };
    const Case cases[] = {
        {"edited, cancelled", 0, false},
        {"another save, overwritten", 1, true},
        {"replaced by a link, saved under another name", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.deleteFile());
        ownProject(0.5f, -2.0f);
        ASSERT_TRUE(saveAs(file("q.zeqc")));
        const std::vector<float> held = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        currentMixer.gain_trim[1] = -4.0f;

        const juce::MemoryBlock others = fileBytes(file("q_measurement.wav"));
        if (c.anotherSave) {
            for (const char* name : {"_excitation.wav", "_measurement.wav", ".zeqc"})
                ASSERT_TRUE(file(juce::String("q") + name).copyFileTo(file(juce::String("p") + name)));
        } else if (c.answer == 2) {
            ASSERT_TRUE(file("p.zeqc").deleteFile());
            ASSERT_TRUE(file("q.zeqc").createSymbolicLink(file("p.zeqc"), true));
        } else {
            ASSERT_TRUE(file("p.zeqc").appendText("; edited\n"));
        }
        const juce::MemoryBlock changed = fileBytes(file("p.zeqc"));

        dialogs.expectAlert("Project file changed", c.answer);
        if (c.anotherSave) {
            dialogs.expectAlert("Recordings of another project", 1);
            dialogs.expectAlert("Warning", 1);
        }
        if (c.answer == 2)
            dialogs.expectFile("Save measurement data as...", file("r.zeqc"));
        EXPECT_EQ(delegate.saveMeasurement(), c.answer != 0);
        EXPECT_EQ(dialogs.pending(), 0);
        const juce::File saved = file(c.answer == 2 ? "r.zeqc" : "p.zeqc");
        EXPECT_EQ(delegate.projectFile, saved.getFullPathName());
        if (c.answer != 1)
            EXPECT_TRUE(fileBytes(file("p.zeqc")) == changed);
        if (c.anotherSave)
            EXPECT_TRUE(fileBytes(file("p_measurement (unmatched recording).wav")) == others);
        if (c.answer == 2)
            EXPECT_TRUE(file("p.zeqc").isSymbolicLink());
        if (c.answer == 0)
            continue;
        // Saved, the file is as this program knows it: the next Save asks nothing.
        const size_t asked = dialogs.requests().size();
        ASSERT_TRUE(delegate.saveMeasurement());
        EXPECT_EQ(dialogs.requests().size(), asked);
        ASSERT_TRUE(loadFresh(saved));
        EXPECT_TRUE(loadedRecordingIs(held));
        EXPECT_EQ(currentMixer.gain_trim[1], -4.0f);
    }
}

// A project from before projects named their recordings, whose recordings a
// save cut short (as saves did before) left under temporary names: it opens
// without them, and its next save, which cannot tell whether those files are
// its recordings, keeps them where they are. Before, it removed them as
// leftovers of that save, without a word: the only copy of the measurement.
TEST_F(ProjectsTest, ASaveKeepsWhatACutShortSaveMovedAsideWhileTheProjectMayNeedIt)
{
    ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    asOlderFile(file("p.zeqc"));
    std::map<juce::String, juce::MemoryBlock> movedAside;
    for (const char* name : {"p_excitation.wav", "p_measurement.wav"}) {
        const juce::File aside = moveToSaveLeftover(file(name), file(name));
        ASSERT_TRUE(aside.existsAsFile());
        movedAside[aside.getFileName()] = fileBytes(aside);
    }
    dialogs.expectAlert("Warning", 1); // they are missing
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    EXPECT_FALSE(delegate.hasMeasurement());

    currentMixer.gain_trim[0] = -2.0f;
    const size_t asked = dialogs.requests().size();
    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(dialogs.requests().size(), asked);
    for (const auto& [name, bytes] : movedAside)
        EXPECT_TRUE(fileBytes(file(name)) == bytes) << name;
}

// Names whose recordings' names fit within the folder's 255 bytes, the
// longest one filling them: the project is saved with its recording, saved
// again with a new one, and opens whole, with nothing else left beside it.
// Before, the save's own temporary and lock names did not fit, and every
// save of such a name failed with the box.
TEST_F(ProjectsTest, ALongProjectNameIsSavedWithItsRecordingAndOpensWhole)
{
    for (int letters : {230, 239}) {
        SCOPED_TRACE(letters);
        const juce::String stem = juce::String::repeatedString("n", letters);
        const juce::File project = file(stem + ".zeqc");
        const std::vector<float> first = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(project));
        EXPECT_EQ(dialogs.pending(), 0);
        const std::vector<float> second = ownProject(0.5f, -2.0f);
        delegate.recordingSaved = false;
        ASSERT_TRUE(delegate.saveMeasurement()); // the old recordings leave, the new take their names
        currentMixer.gain_trim[0] = -3.0f;
        ASSERT_TRUE(delegate.saveMeasurement()); // the recordings kept
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
        ASSERT_TRUE(loadFresh(project));
        EXPECT_TRUE(loadedRecordingIs(second));
        EXPECT_EQ(currentMixer.gain_trim[0], -3.0f);
        EXPECT_EQ(dialogs.pending(), 0);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            f.deleteFile();
    }
}

// A name whose recordings' names would not fit the folder is refused before
// anything is written there, lock files included, with a box that says why;
// the project stays unsaved. Before, the box asked to save elsewhere.
TEST_F(ProjectsTest, ANameWhoseRecordingsNamesCannotFitIsRefusedBeforeAnythingIsWritten)
{
    ownProject(1.0f, -1.0f);
    const juce::File project = file(juce::String::repeatedString("n", 240) + ".zeqc");
    dialogs.expectFile("Save measurement data as...", project);
    dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
    ASSERT_TRUE(delegate.saveMeasurementAs());
    EXPECT_TRUE(dialogs.last().message.contains("_measurement.wav would be 256 bytes long, and a file name in that "
                                                "folder may have at most 255 bytes."))
        << dialogs.last().message;
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE(delegate.hasUnsavedChanges());
    EXPECT_EQ(dialogs.pending(), 0);
}

namespace
{
// Bytes this process has read through the system so far.
int64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}
} // namespace

// A file far larger than any project, named as one, is refused without being
// read: less than 1 MiB read in all. Before, it was read whole for its digest.
TEST_F(ProjectsTest, AFileTooLargeToBeAProjectIsRefusedUnread)
{
    const juce::File big = file("big.zeqc");
    ASSERT_TRUE(big.replaceWithText("[format]\nsoftware_type = 16000\n"));
    ASSERT_EQ(truncate(big.getFullPathName().toRawUTF8(), (off_t)64 << 20), 0);
    ASSERT_GE(bytesReadSoFar(), 0);
    dialogs.expectAlert("ERROR!", 1);
    const int64_t before = bytesReadSoFar();
    EXPECT_FALSE(loadFresh(big));
    const int64_t read = bytesReadSoFar() - before;
    EXPECT_LT(read, 1 << 20);
    EXPECT_TRUE(dialogs.last().message.contains("far larger than any file the program writes"))
        << dialogs.last().message;
}

// Save As onto the open project's own file, which another program changed
// since the open: the box that asks before overwriting it says that it
// changed, as Save's does. Before, it said only that the file was there.
TEST_F(ProjectsTest, SaveAsOntoTheOpenFileSaysThatItChanged)
{
    makeProject();
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    ASSERT_TRUE(file("p.zeqc").appendText("; edited\n"));
    const juce::MemoryBlock changed = fileBytes(file("p.zeqc"));

    dialogs.expectFile("Save measurement data as...", file("p.zeqc"));
    dialogs.expectAlert("File already exists", 0);
    EXPECT_FALSE(delegate.saveMeasurementAs());
    EXPECT_TRUE(dialogs.last().message.contains("It was changed by another window or program since it was opened or "
                                                "last saved here"))
        << dialogs.last().message;
    EXPECT_TRUE(fileBytes(file("p.zeqc")) == changed);
}

// A file of the user's at a name a save's lock lists, which is not the file
// that save left there (put there after the leftover went, or over it), or
// which only a lock of an earlier version lists: the next save keeps it,
// byte for byte, under a name that says it was named like a temporary file,
// and says no more of it than that. Before, it was removed with no word,
// and then kept as left by an interrupted save, which nothing proved.
TEST_F(ProjectsTest, AFileOfTheUsersAtANameASaveListsIsKeptWhole)
{
    struct Case
    {
        const char* what;
        const char* of;       // the file whose save lock lists the name
        bool putOver;         // put over the leftover, not where it went
        bool earlierVersion;  // the lock lists the bare name, as an earlier version's did
        const char* keptAs;
    };
    const Case cases[] = {
        {"at a name of the project file's, once its leftover went", "p.zeqc", false, false,
         "p (named like a temporary file).zeqc"},
        {"over a leftover of a recording", "p_measurement.wav", true, false,
         "p_measurement (named like a temporary file).wav"},
        {"listed by a lock of an earlier version", "p.zeqc", false, true, "p (named like a temporary file).zeqc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dialogs.dropPending(), 0);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.deleteFile());
        makeProject();
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        const juce::File named = saveLeftoverOf(file(c.of));
        if (!c.putOver)
            ASSERT_TRUE(named.deleteFile());
        ASSERT_TRUE(named.replaceWithText("the user's"));
        if (c.earlierVersion)
            ASSERT_TRUE(file(juce::String(c.of) + ".saving-lock")
                            .replaceWithText(named.getFileName() + "\n", false, false, "\n"));

        currentMixer.gain_trim[0] = -6.0f;
        dialogs.expectAlert("Warning", 1);
        ASSERT_TRUE(delegate.saveMeasurement());
        const juce::String told = dialogs.last().message;
        EXPECT_TRUE(told.contains(named.getFileName() + " -> " + c.keptAs + " (named like a save's temporary file)"))
            << told;
        EXPECT_FALSE(told.contains("interrupted") || told.contains("cut short")) << told;
        EXPECT_EQ(file(c.keptAs).loadFileAsString(), "the user's");
        EXPECT_FALSE(named.exists());
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        EXPECT_EQ(currentMixer.gain_trim[0], -6.0f);
        EXPECT_TRUE(delegate.hasMeasurement());
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// The user's copies named like a save's temporary files, that no save lock
// lists: the recording copied as "p_measurement.wav.saving-backup", or the
// project file as it was before a later save, copied as
// "p.zeqc.saving-before". An open of p, or a save of p with a new
// recording, loses none of their bytes: a recording keeps its name (its
// bytes stand nowhere else once the new recording takes its place), and a
// file that moves is told as named like a save's temporary file, never as
// left by a save that was cut short, and opens where it went. Before, the
// save removed the recording copy, the only one left of the earlier
// measurement, without a word; and the project file's copy was said to be
// left by a save that was cut short.
TEST_F(ProjectsTest, FilesOfTheUsersNamedLikeTemporaryFilesKeepTheirBytes)
{
    roomSpeakers = roomPositions = 1;
    const struct
    {
        const char* copy;
        const char* of;
    } copies[] = {{"p_measurement.wav.saving-backup", "p_measurement.wav"}, {"p.zeqc.saving-before", "p.zeqc"}};
    for (const auto& c : copies)
        for (const bool bySave : {false, true}) {
            SCOPED_TRACE(std::string(c.copy) + (bySave ? ", met by a save with a new recording" : ", met by an open"));
            EXPECT_EQ(dialogs.dropPending(), 0);
            for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
                ASSERT_TRUE(f.deleteFile());
            ownProject(1.0f, -1.0f);
            ASSERT_TRUE(saveAs(file("p.zeqc")));
            ASSERT_TRUE(file(c.of).copyFileTo(file(c.copy)));
            const juce::MemoryBlock copied = fileBytes(file(c.copy));
            // The project saved on since, so that its file is no longer the copy.
            currentMixer.gain_trim[0] = -1.5f;
            ASSERT_TRUE(delegate.saveMeasurement());
            if (bySave) {
                ownProject(0.5f, -2.0f);
                delegate.recordingSaved = false;
            }

            const size_t asked = dialogs.requests().size();
            dialogs.expectAlertIfAsked("Warning", 1);
            ASSERT_TRUE(bySave ? delegate.saveMeasurement() : loadFresh(file("p.zeqc")));
            dialogs.dropPending();
            juce::StringArray told;
            for (size_t i = asked; i < dialogs.requests().size(); ++i)
                told.add(dialogs.requests()[i].message);
            const juce::String said = told.joinIntoString("\n");
            EXPECT_FALSE(said.contains("interrupted") || said.contains("cut short")) << said;
            // Where its bytes are now: under its own name, else under one an open finds.
            juce::File holder = file(c.copy).existsAsFile() && fileBytes(file(c.copy)) == copied ? file(c.copy)
                                                                                                 : juce::File();
            for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
                if (holder == juce::File() && f.getFileName().endsWith(juce::File(c.of).getFileExtension())
                    && fileBytes(f) == copied)
                    holder = f;
            if (holder == juce::File()) {
                ADD_FAILURE() << "the copy's bytes are gone";
                continue;
            }
            if (holder != file(c.copy))
                EXPECT_TRUE(said.contains(juce::String(c.copy) + " -> " + holder.getFileName())
                            && said.contains("named like a save's temporary file"))
                    << said;
            // A project file kept so opens, as the project it was.
            if (holder.hasFileExtension(".zeqc")) {
                const size_t before = dialogs.requests().size();
                ASSERT_TRUE(loadFresh(holder));
                EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
                EXPECT_TRUE(delegate.hasMeasurement());
                EXPECT_EQ(dialogs.requests().size(), before) << dialogs.last().message;
            }
        }
}

// A file of the user's hard-linked at the name of a lock file of the project
// or of a recording: an open leaves it as it is, and a save does not take it
// as its lock, says so, and changes nothing. Before, an open cut it to the
// one line naming a file there, and a save appended its temporary files'
// names to it.
TEST_F(ProjectsTest, AFileOfTheUsersLinkedAtALockFilesNameIsLeftAsItIs)
{
    const juce::String notes = "p.zeqc\nnotes of the user's\n";
    for (const char* of : {"p.zeqc", "p_measurement.wav"}) {
        SCOPED_TRACE(of);
        EXPECT_EQ(dialogs.dropPending(), 0);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.deleteFile());
        const std::vector<float> recording = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        const juce::MemoryBlock saved = fileBytes(file("p.zeqc"));
        const juce::File user = file("notes.txt"), lockName = file(juce::String(of) + ".saving-lock");
        ASSERT_TRUE(user.replaceWithText(notes, false, false, "\n"));
        ASSERT_EQ(link(user.getFullPathName().toRawUTF8(), lockName.getFullPathName().toRawUTF8()), 0);

        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(recording));
        EXPECT_EQ(user.loadFileAsString(), notes);

        currentMixer.gain_trim[0] = -6.0f;
        dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
        EXPECT_TRUE(delegate.saveMeasurement());
        EXPECT_TRUE(dialogs.last().message.contains(lockName.getFullPathName() + " is not a save lock"))
            << dialogs.last().message;
        EXPECT_EQ(user.loadFileAsString(), notes);
        EXPECT_TRUE(lockName.existsAsFile());
        EXPECT_TRUE(fileBytes(file("p.zeqc")) == saved);
        EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFiles), 5);
        EXPECT_EQ(dialogs.pending(), 0);
    }
}
