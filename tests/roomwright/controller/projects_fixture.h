// The measurement-project tests' fixture: an offline controller with a
// synthetic recording, scripted dialogs and a folder of its own, and what the
// tests compare loaded recordings and files with.
#pragma once

#include "OfflineController.h"
#include "common/wav_io.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/project/ProjectCompanions.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/SaveLeftovers.h"
#include "support/ScriptedDialogs.h"
#include "support/SyntheticMeasurement.h"
#include "ui/SaveFileExtension.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
std::vector<float> recordingCopy()
{
    const size_t n = (size_t)mezState.buf_len * mezState.num_spks * mezState.num_mics;
    return std::vector<float>(measurementRecording, measurementRecording + n);
}

// The loaded recording is `expected`, as the 16-bit file keeps it.
bool loadedRecordingIs(const std::vector<float>& expected)
{
    if (measurementRecording == nullptr)
        return false;
    const std::vector<float> loaded = recordingCopy();
    if (loaded.size() != expected.size())
        return false;
    for (size_t k = 0; k < loaded.size(); ++k)
        if (std::fabs(loaded[k] - expected[k]) > 1.0f / 32768.0f + 1e-6f)
            return false;
    return true;
}

juce::MemoryBlock fileBytes(const juce::File& f)
{
    juce::MemoryBlock data;
    EXPECT_TRUE(f.loadFileAsData(data)) << f.getFullPathName();
    return data;
}

// A project saved twice, the second save cut short between the recordings'
// renames and the project file's: the older project file beside the newer
// recordings, and the newer project file, complete, under its temporary name.
struct CutShortSave
{
    juce::File project, leftover;
    std::vector<float> older, newer;
    juce::MemoryBlock olderExcitation, olderRecording, olderFile, newerRecording;
};

class ProjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetOfflineDevice();
        initProjectState(currentProject, softwareType);
        delegate.project = currentProject;
        mainConfigBackup = currentMixer;
        ASSERT_TRUE(folder.getFile().createDirectory());
    }

    void TearDown() override
    {
        delegate.initCalibrationLibrary(nullptr, 0, true); // drops the recording
        folder.getFile().deleteRecursively();
    }

    juce::File file(const juce::String& name) const { return folder.getFile().getChildFile(name); }

    // Two loudspeakers at two positions (or the room below), with mixer and preset edits.
    void makeProject()
    {
        SyntheticRoom room;
        room.speakers = roomSpeakers;
        room.positions = roomPositions;
        room.sweep_len_s = roomSweep_s;
        room.path = [](int position, int speaker) {
            SyntheticPath p;
            p.delay = 120 + 90 * speaker + 30 * position;
            p.gain = speaker == 0 ? 0.8f : 0.5f;
            return p;
        };
        synthetic::makeMeasurement(delegate, room);
        currentMixer.gain_trim[1] = -3.5f;
        currentMixer.eq[0][0] = {1, 1000.0f, -4.0f, 2.0f};
        for (MixerState& p : dspPresets)
            p = currentMixer;
        dspPresets[3].gain_trim[0] = 2.5f;
        currentProject.display.preset_on[3] = 1;
        delegate.project = currentProject;
    }

    // Saves as `target`, answering "Overwrite" when a project of that name is there.
    bool saveAs(const juce::File& target)
    {
        dialogs.expectFile("Save measurement data as...", target);
        if (savedNameFor(target, ".zeqc").existsAsFile())
            dialogs.expectAlert("File already exists", 1);
        return delegate.saveMeasurementAs();
    }

    // A fresh start-up state, then the file. The start drops the recording
    // and sets the library up afresh; here for the shortest sweep, one
    // loudspeaker at one position, so that an open costs what the open
    // itself does: the start-up state is replaced before the file is read.
    bool loadFresh(const juce::File& project)
    {
        MeasurementSettings& m = currentProject.measurement;
        m.sweep_len_s = m.sweep_pad_s = kFreshSweep_s;
        m.nchan_spk = m.nchan_mic = 1;
        delegate.initCalibrationLibrary(nullptr, 0, true);
        initProjectState(currentProject, softwareType);
        delegate.project = currentProject;
        deviceSettingsSource = 0;
        return delegate.loadMeasurement(project.getFullPathName());
    }

    // A project of its own: the recording at `level` of makeProject's, the
    // first loudspeaker's trim at `trim_dB`; what it recorded is returned.
    std::vector<float> ownProject(float level, float trim_dB)
    {
        makeProject();
        const size_t n = (size_t)mezState.buf_len * mezState.num_spks * mezState.num_mics;
        for (size_t k = 0; k < n; ++k)
            measurementRecording[k] *= level;
        currentMixer.gain_trim[0] = trim_dB;
        delegate.project = currentProject;
        return recordingCopy();
    }

    // The project file as the program wrote it before projects named their
    // recordings: without its section `recordings`.
    static void asOlderFile(const juce::File& project)
    {
        juce::StringArray lines, older;
        lines.addLines(project.loadFileAsString());
        bool inRecordings = false;
        for (const juce::String& line : lines) {
            if (line.startsWith("["))
                inRecordings = line == "[recordings]";
            if (!inRecordings)
                older.add(line);
        }
        ASSERT_TRUE(project.replaceWithText(older.joinIntoString("\n")));
    }

    // The open recording written again beside `project`, as another program
    // may have written it: samples of `type`, and `extra` silent frames after
    // the measurement's last block.
    static void rewriteRecordings(const juce::File& project, wav_sample_type type, int64_t extra)
    {
        const juce::String stem = project.getFileNameWithoutExtension();
        const juce::File folder = project.getParentDirectory();
        std::vector<float> measurement = recordingCopy();
        measurement.resize(measurement.size() + (size_t)extra, 0.0f);
        const std::vector<float> excitation(measurementExcitation, measurementExcitation + mezState.buf_len);
        const std::pair<const char*, const std::vector<float>*> files[] = {{"_excitation.wav", &excitation},
                                                                           {"_measurement.wav", &measurement}};
        for (const auto& [name, samples] : files)
            ASSERT_NO_FATAL_FAILURE(writeMono(folder.getChildFile(stem + name), *samples, type));
    }

    // `samples` as a mono file of `type` at the measurement's rate, as a
    // save writes a recording; the CRC-32 of its data into `crc`.
    static void writeMono(const juce::File& wav, const std::vector<float>& samples, wav_sample_type type,
                          uint32_t* crc = nullptr)
    {
        wav_info info {};
        info.channels = 1;
        info.sample_rate = mezState.fs;
        info.sample_type = type;
        wav_file* w = wav_open(wav.getFullPathName().toRawUTF8(), WAV_WRITE, &info);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(wav_write_frames(w, samples.data(), (int)samples.size()), (int)samples.size());
        if (crc != nullptr)
            *crc = wav_data_crc(w);
        ASSERT_EQ(wav_close(w), 0);
    }

    // The project laid out as a save of `other` (a saved project beside it)
    // over it left it, cut short once the project file had taken its place:
    // the old recordings and the new ones under temporary names.
    static void cutShortAfterItsFile(const juce::File& project, const juce::File& other)
    {
        const CompanionNames names = companionsOf(project), others = companionsOf(other);
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(moveToSaveLeftover(names[k], names[k]).existsAsFile());
            ASSERT_TRUE(moveToSaveLeftover(others[k], names[k]).existsAsFile());
        }
        ASSERT_TRUE(other.moveFileTo(project));
    }

    // "p.zeqc" saved with a recording, then cut short as above by a save of
    // "b.zeqc" with a new one (trim -2 dB), whose recording is `cutShort`.
    void projectCutShortAfterItsFile(std::vector<float>& cutShort)
    {
        ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        cutShort = ownProject(0.5f, -2.0f);
        ASSERT_TRUE(saveAs(file("b.zeqc")));
        cutShortAfterItsFile(file("p.zeqc"), file("b.zeqc"));
    }

    // "<name>.zeqc" laid out as CutShortSave says.
    CutShortSave cutShortSave(const juce::String& name)
    {
        CutShortSave cut;
        cut.project = file(name + ".zeqc");
        cut.older = ownProject(1.0f, -1.0f);
        EXPECT_TRUE(saveAs(cut.project));
        cut.olderExcitation = fileBytes(file(name + "_excitation.wav"));
        cut.olderRecording = fileBytes(file(name + "_measurement.wav"));
        cut.olderFile = fileBytes(cut.project);

        // The newer save, made aside, then laid out as the cut-short save left it.
        const juce::File aside = folder.getFile().getChildFile("aside");
        EXPECT_TRUE(aside.createDirectory());
        cut.newer = ownProject(0.5f, -2.0f);
        EXPECT_TRUE(saveAs(aside.getChildFile("b.zeqc")));
        EXPECT_TRUE(aside.getChildFile("b_excitation.wav").moveFileTo(file(name + "_excitation.wav")));
        EXPECT_TRUE(aside.getChildFile("b_measurement.wav").moveFileTo(file(name + "_measurement.wav")));
        cut.leftover = wholeSaveLeftoverOf(cut.project, fileBytes(aside.getChildFile("b.zeqc")));
        EXPECT_TRUE(aside.deleteRecursively());
        cut.newerRecording = fileBytes(file(name + "_measurement.wav"));
        return cut;
    }

    static constexpr float kFreshSweep_s = 0.1f;
    // The room makeProject measures; a test that makes many takes a smaller one.
    int roomSpeakers = 2, roomPositions = 2;
    float roomSweep_s = 0.25f;

    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    MEZDelegate delegate;
    const juce::TemporaryFile folder;
};
} // namespace
