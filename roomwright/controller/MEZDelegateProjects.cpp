// Measurement projects: a ".zeqc" file with two mono WAV companions beside it,
// the excitation and the recording store. A load replaces the applied project
// as a whole or restores everything it touched; a save writes all three files
// beside their targets first and replaces them only when everything was
// written, so a failed save keeps the old project and its recordings
// (ProjectSaveSet, which also holds what a save may remove). An open whose
// recordings are not the ones its file names looks for what a save cut short
// left (InterruptedSave).
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/ErrorBox.h"

#include "common/large_alloc.h"
#include "common/roomfit.h"
#include "common/wav_io.h"
#include "device/zeq_exchange.h"
#include "device/zeq_file.h"
#include "device/zeq_formats.h"
#include "device/zeq_settings_read.h"
#include "device/zeq_status.h"
#include "roomwright/controller/CalibrationSetup.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DataFileChooser.h"
#include "roomwright/project/InterruptedSave.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/project/ProjectCompanions.h"
#include "roomwright/project/ProjectFile.h"
#include "roomwright/project/ProjectSaveSet.h"
#include "roomwright/project/ReadProgress.h"
#include "roomwright/project/RecordingFacts.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"
#include "ui/ReplacedValuesBox.h"
#include "ui/UnsyncedSave.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace
{
constexpr int kVariant2 = 2000, kVariant4 = 4000, kVariant8 = 8000, kVariant16 = 16000;
constexpr float kMixerSubOverheadAbsent = 100.0f; // above: the file had no value
constexpr float kSubOverheadNone = 96.0f;         // above: no sub overhead chosen
constexpr int kReadChunkFrames = 1 << 16;

juce::String applicationName()
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    return app != nullptr ? app->getApplicationName() : juce::String("Roomwright");
}

void setTitleFor(const juce::String& projectPath)
{
    RoomwrightApplication::setProjectTitle(juce::File(projectPath).getFileNameWithoutExtension());
}

// A box about what went wrong or needs care.
void warn(const juce::String& title, const juce::String& text)
{
    Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon, title, text, {{"OK", 1, {}}}});
}

// The last output of a variant in the subwoofer map; none for 2000.
uint32_t lastOutputBit(int variant)
{
    switch (variant) {
    case kVariant4: return 1u << 3;
    case kVariant8: return 1u << 7;
    case kVariant16: return 1u << 15;
    default: return 0;
    }
}

// Everything a rejected load puts back.
struct LoadBackup
{
    std::unique_ptr<ProjectState> project = std::make_unique<ProjectState>(currentProject);
    zeq_control control = deviceControl;
    zeq_setup setup = deviceSetup;
    zeq_inputs inputs = deviceInputs;
    zeq_presets presets = devicePresets;
    int32_t source = deviceSettingsSource;
    MixerState mainConfig = mainConfigBackup;

    void restore() const
    {
        currentProject = *project;
        deviceControl = control;
        deviceSetup = setup;
        deviceInputs = inputs;
        devicePresets = presets;
        deviceSettingsSource = source;
        mainConfigBackup = mainConfig;
    }
};

// The companions of a project, read whole; empty when they cannot be used,
// with the reason.
struct Companions
{
    float rate = 0.0f;
    int length = 0;
    std::unique_ptr<float, decltype(&std::free)> excitation {nullptr, &std::free};
    std::unique_ptr<float, decltype(&std::free)> recording {nullptr, &std::free};
    juce::String problem;
    bool missing = false;
    RecordingFacts facts;   // what was read, for the next save that keeps these files
    FileStamp stamps[2];    // how they stood before they were read
    bool cancelled = false; // the user stopped the read
};

constexpr const char* kNotTheseRecordings = "they are not the recordings this project was saved with.";

// The file's facts as it stands, once its data has been read through `file`.
CompanionFacts factsOf(const wav_file* file, const wav_info& info)
{
    return {(uint64_t)info.frames, (uint64_t)info.channels, wav_data_crc(file)};
}

// False on a short read; a cancel stops it with `cancelled` set.
bool readFrames(wav_file* file, float* into, int64_t frames, ReadProgress& progress, bool& cancelled)
{
    while (frames > 0) {
        const int want = (int)std::min<int64_t>(frames, kReadChunkFrames);
        const int got = wav_read_frames(file, into, want);
        if (got != want)
            return false;
        into += got;
        frames -= got;
        if (!progress.advance(got)) {
            cancelled = true;
            return false;
        }
    }
    return true;
}

// Reads the rest of a data chunk only for its checksum.
bool skipFrames(wav_file* file, int64_t frames, ReadProgress& progress, bool& cancelled)
{
    std::unique_ptr<float[]> scratch(new float[kReadChunkFrames]);
    while (frames > 0) {
        const int64_t count = std::min<int64_t>(frames, kReadChunkFrames);
        if (!readFrames(file, scratch.get(), count, progress, cancelled))
            return false;
        frames -= count;
    }
    return true;
}

// The files are checked before they are trusted: a stereo file would
// overflow the store and a rate the library refuses would end the program.
// A project file that names its companions takes only those.
Companions readCompanions(const CompanionNames& names, int speakers, int mics, const RecordingFacts& stated,
                          ReadProgress& progress)
{
    Companions c;
    wav_info excitationInfo {}, measurementInfo {};
    const std::string excitationPath = names.excitation.getFullPathName().toStdString();
    const std::string measurementPath = names.measurement.getFullPathName().toStdString();
    if (!names.excitation.existsAsFile() || !names.measurement.existsAsFile()) {
        c.missing = true;
        return c;
    }
    for (int k = 0; k < 2; ++k)
        c.stamps[k] = stampOf(names[k]);
    std::unique_ptr<wav_file, decltype(&wav_close)> excitation(wav_open(excitationPath.c_str(), WAV_READ, &excitationInfo),
                                                                &wav_close);
    std::unique_ptr<wav_file, decltype(&wav_close)> measurement(wav_open(measurementPath.c_str(), WAV_READ, &measurementInfo),
                                                                 &wav_close);
    if (excitation == nullptr || measurement == nullptr) {
        c.problem = "they cannot be read.";
        return c;
    }
    const int64_t length = excitationInfo.frames;
    const int64_t needed = length * (int64_t)speakers * (int64_t)mics;
    // Files of another save are told as such, whatever else is wrong with
    // them: they are for the next open to sort out, not to be repaired.
    if (stated.stated
        && (stated.excitation.frames != (uint64_t)length || stated.excitation.channels != (uint64_t)excitationInfo.channels
            || stated.measurement.frames != (uint64_t)measurementInfo.frames
            || stated.measurement.channels != (uint64_t)measurementInfo.channels))
        c.problem = kNotTheseRecordings;
    else
        c.problem = companionsUnusable(excitationInfo, measurementInfo, speakers, mics);
    if (c.problem.isNotEmpty())
        return c;

    c.excitation.reset(static_cast<float*>(std::calloc((size_t)length, sizeof(float))));
    // Every sample of the store is read below: nothing to clear first.
    c.recording.reset(large_alloc_floats((size_t)needed));
    if (c.excitation == nullptr || c.recording == nullptr) {
        c.problem = "there is not enough memory to read them.";
        return c;
    }
    progress.expect(length + measurementInfo.frames);
    if (!readFrames(excitation.get(), c.excitation.get(), length, progress, c.cancelled)
        || !readFrames(measurement.get(), c.recording.get(), needed, progress, c.cancelled)
        || !skipFrames(measurement.get(), measurementInfo.frames - needed, progress, c.cancelled)) {
        c.problem = "they cannot be read.";
        return c;
    }
    c.facts = {true, factsOf(excitation.get(), excitationInfo), factsOf(measurement.get(), measurementInfo)};
    if (stated.stated && (stated.excitation != c.facts.excitation || stated.measurement != c.facts.measurement)) {
        c.problem = kNotTheseRecordings;
        return c;
    }
    c.rate = excitationInfo.sample_rate;
    c.length = (int)length;
    return c;
}

// Large companions are read behind a progress window with a cancel button.
Companions readCompanionsOfLoad(const CompanionNames& names, int speakers, int mics, const RecordingFacts& stated)
{
    Companions read;
    if (!ReadProgress::run("Reading measurement data...", names.excitation.getSize() + names.measurement.getSize(),
                           [&](ReadProgress& progress) {
                               read = readCompanions(names, speakers, mics, stated, progress);
                               return !read.cancelled;
                           }))
        read.cancelled = true;
    return read;
}

const char* const kSaveFailedTitle = "An error occurred while saving the measurement.\n";

// Asks before a save takes the names of recordings that the project file at
// its target was not saved with; they are kept under new names.
bool confirmReplacing(const juce::File& target, const juce::Array<juce::File>& files)
{
    juce::String list;
    for (const juce::File& f : files)
        list << f.getFullPathName() << "\n";
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::WarningIcon;
    request.title = "Recordings of another project";
    request.message = "These files have the names of the recordings of " + target.getFileName()
                      + ", but it was not saved with them; they may belong to another project:\n\n" + list
                      + "\nSave, and keep them under new names?";
    request.buttons = {{"Save", 1, {}}, {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}};
    return Dialogs::get().alert(request) == 1;
}

// A file of a list in a box: its name, what it is, and its size.
juce::String listed(const juce::File& f, const juce::String& what)
{
    return f.getFileName() + (what.isEmpty() ? juce::String() : ", " + what) + " ("
           + juce::File::descriptionOfSizeInBytes(f.getSize()) + ")";
}

// Asks before a save replaces a project file that is there already, naming
// all that goes with it: the recordings it replaces or removes, with their
// sizes, what saves cut short left, and the files it keeps.
bool confirmOverwriting(const juce::File& target, const ProjectSaveSet& save, bool changed)
{
    auto section = [](const juce::String& heading, const juce::StringArray& lines) {
        return lines.isEmpty() ? juce::String() : "\n\n" + heading + "\n" + lines.joinIntoString("\n");
    };
    juce::StringArray replaced, apart, cutShort, staying;
    for (const juce::File& f : save.replacing())
        replaced.add(listed(f, f == target ? juce::String() : juce::String("a recording")));
    for (const juce::File& f : save.leftovers())
        replaced.add(listed(f, "left by a save that was cut short"));
    for (const juce::File& f : save.foreign())
        apart.add(listed(f, "a recording"));
    for (const juce::File& f : save.cutShortSaves())
        cutShort.add(listed(f, "a complete save that was cut short, kept as a project of its own"));
    for (const juce::File& f : save.unproven())
        cutShort.add(listed(f, "left by a save that was cut short"));
    for (const juce::File& f : save.staying())
        staying.add(listed(f, "a recording"));
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::WarningIcon;
    request.title = "File already exists";
    request.message = "There's already a file called: " + target.getFullPathName()
                      + (changed ? "\n\nIt was changed by another window or program since it was opened or last "
                                   "saved here; saving over it removes none of the recordings it names."
                                 : juce::String())
                      + section("Saving over it replaces or removes:", replaced)
                      + section("These have the names of its recordings, but it was not saved with them; they "
                                "are kept under new names:",
                                apart)
                      + section("These, left by saves that were cut short, are kept under new names:", cutShort)
                      + section("These stay as they are:", staying) + "\n\nAre you sure you want to overwrite it?";
    request.buttons = {{"Overwrite", 1, {}}, {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}};
    return Dialogs::get().alert(request) == 1;
}

// Where a failed save left the files: the new recordings, when it wrote
// them, under temporary names beside the project file in place.
juce::String failedSaveText(const juce::File& target, bool projectFileInPlace, bool wroteRecordings, bool unsynced)
{
    if (!projectFileInPlace)
        return "Please try to save again in a different directory.";
    if (unsynced)
        return unsyncedSaveText("The new project file " + target.getFullPathName() + " is in place", "the save")
               + " Nothing was removed; the next open of " + target.getFileName()
               + " finishes the save.\nPlease try to save again in a different directory.";
    return "The new project file " + target.getFullPathName() + " is in place, but "
           + (wroteRecordings ? "not all of its recordings could take their names: they wait beside it under "
                                "temporary names"
                              : "not all files at its recordings' names could be moved aside")
           + ", and nothing was removed. The next open of " + target.getFileName() + " finishes the save.";
}

// Why a project cannot be saved as `target`: its recordings' names would
// not fit the folder; empty when they do.
juce::String projectNameRefusal(const juce::File& target)
{
    if (companionNamesFit(target))
        return {};
    const juce::File longest = companionsOf(target).measurement;
    return "The measurement cannot be saved as " + target.getFullPathName() + ": the name of its recording "
           + longest.getFileName() + " would be " + juce::String((int)longest.getFileName().getNumBytesAsUTF8())
           + " bytes long, and a file name in that folder may have at most "
           + juce::String((juce::int64)fileNameLimitIn(target.getParentDirectory()))
           + " bytes.\nPlease save it under a shorter name.";
}

// Asks before Save replaces a project file that another window or program
// changed since this program opened or saved it.
enum ChangedFileChoice
{
    kCancelSave = 0,
    kOverwriteChanged = 1,
    kSaveElsewhere = 2
};

int askAboutChangedFile(const juce::File& target)
{
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::WarningIcon;
    request.title = "Project file changed";
    request.message = target.getFullPathName() + " was changed by another window or program since it was opened or "
                      "last saved here.\n\nOverwrite it, save the project under another name, or cancel? "
                      "Overwriting it removes none of the recordings it names.";
    request.buttons = {{"Overwrite", kOverwriteChanged, {}},
                       {"Save As...", kSaveElsewhere, {}},
                       {"Cancel", kCancelSave, juce::KeyPress(juce::KeyPress::escapeKey)}};
    return Dialogs::get().alert(request);
}

// A load that looked for what an interrupted save left reads the files
// again, once, and tells what it kept apart.
struct Reload
{
    bool active = false;
    juce::String kept;   // what it renamed, and to what
    juce::String unlike; // the files it found at the recordings' names that are not the project's
    std::optional<CompanionNames> readFrom; // where the recordings wait, in a folder that cannot be written
};
Reload reload;
} // namespace

bool MEZDelegate::openMeasurement()
{
    if (!offerToSaveChanges())
        return false;
    const juce::File chosen = chooseDataFile("Please select measurement data...", "*.zeqc", FileRequest::Kind::open);
    if (chosen == juce::File())
        return false;
    RoomwrightApplication::getPreferences().setLastDataFileDirectory(chosen.getParentDirectory());
    return loadMeasurement(chosen.getFullPathName());
}

bool MEZDelegate::loadMeasurement(const juce::String& path)
{
    // The read's progress windows and boxes run the message loop while the
    // project is half replaced: whatever arrives meanwhile waits for the end.
    const ProjectGate::Hold reading(projectGate);
    stopNoise(false);
    const CompanionNames companions = companionsOf(juce::File(path));

    // Nothing of the open project changes until every check has passed: not
    // its state, file, title or save target.
    const LoadBackup backup;
    const int32_t programVariant = backup.project->software_type;
    auto reject = [&](const juce::String& text) {
        showErrorBox(text);
        backup.restore();
        return false;
    };
    std::string problem;
    auto refuse = [&] { return reject("Could not open measurement project.\n" + externalText(problem.data(), problem.size())); };

    // One parse serves every reader; a change after this look is one a Save asks about.
    const FileStamp fileStamp = stampOf(juce::File(path));
    const uint64_t fileDigest = contentDigestOf(juce::File(path));
    const std::unique_ptr<dictionary, decltype(&iniparser_freedict)> file(iniLoadFileOnce(path.toRawUTF8(), problem),
                                                                          &iniparser_freedict);
    if (file == nullptr)
        return refuse();
    // Values that are not wholly numbers and were replaced, for the box below.
    const auto replaced = std::make_unique<zeq_file_report>();
    zeq_file_report_init(replaced.get());
    if (readProjectSections(currentProject, file.get(), &problem, replaced.get()) != 0
        || readMixerSections(currentProject, file.get(), &problem, replaced.get()) != 0)
        return refuse();

    MeasurementSettings& m = currentProject.measurement;
    applyLoudspeakerLayout(currentProject);
    // What the second read takes is what the project uses (angles of the
    // layout, say, for ones that are no number): the box names that.
    const auto used = std::make_unique<zeq_file_report>();
    zeq_file_report_init(used.get());
    const bool secondReadFailed = readProjectSections(currentProject, file.get(), nullptr, used.get()) != 0;
    zeq_file_report_update_used(replaced.get(), used.get());
    detectEqLinks(0);

    if (currentMixer.sub_overhead_dB > kMixerSubOverheadAbsent)
        currentMixer.sub_overhead_dB = m.sub_overhead_dB;

    DisplayState& d = currentProject.display;
    if (std::none_of(std::begin(d.spk_group_on), std::end(d.spk_group_on), [](int32_t on) { return on != 0; }))
        setDefaultGroups(d);

    const int speakers = m.nchan_spk;
    if (secondReadFailed || (programVariant == kVariant2 && speakers > 2)
        || (programVariant == kVariant4 && speakers > 4) || (programVariant == kVariant8 && speakers > 8))
        return reject("Measurement data is from an ZEQ with more channels.");

    zeq_speaker_config normalised {};
    zeq_check_speaker_config(&normalised, &currentProject.speaker_config, modelCode);
    currentProject.speaker_config = normalised;

    // The device sections, read as a settings file is: taken when all four are there and whole.
    const auto device = std::make_unique<zeq_settings_read>();
    bool deviceTaken = false;
    if (deviceSettingsSource != 1) {
        device->control = deviceControl;
        device->setup = deviceSetup;
        device->inputs = deviceInputs;
        device->presets = devicePresets;
        zeq_settings_read_ini(device.get(), file.get(), path.toRawUTF8(), modelCode);
        deviceTaken = !device->refused;
        for (int section : {ZEQ_SECTION_CONTROL, ZEQ_SECTION_SETUP, ZEQ_SECTION_INPUTS, ZEQ_SECTION_PRESETS})
            deviceTaken = deviceTaken && device->state[section] == ZEQ_SECTION_READ;
        if (!deviceTaken)
            *device = zeq_settings_read {}; // records not taken: nothing of theirs to list
        if (deviceTaken) {
            deviceControl = device->control;
            deviceSetup = device->setup;
            deviceInputs = device->inputs;
            devicePresets = device->presets;
            deviceSettingsSource = 2;
        }
    }

    m.center_channel = findCenterChannel(m);

    const int32_t fileVariant = currentProject.software_type;
    const int nchan = std::clamp(speakers, 0, kMixerChannels);
    for (int i = 0; i < nchan; ++i) {
        bool copiedMember = false;
        for (int g = 0; g < kCopyGroups; ++g)
            copiedMember |= ((m.ch_cp[g] >> i) & 1) != 0 && m.ch_cp_src[g] != i;
        if (((m.subs >> i) & 1) != 0 || copiedMember || fileVariant == kVariant2)
            currentMixer.spk_size[i] = 0;
    }

    if (currentProject.noise.mode == 2)
        currentProject.noise.mode = 0;
    if (m.measurement_wav == 0) {
        m.mic_each_position = 0;
        m.spk_each_position = 1;
    }

    if (connectedDevice != nullptr) {
        if (m.sub_overhead_dB > kSubOverheadNone)
            m.sub_overhead_dB = deviceCalibration.sub_overhead_dB;
        if (currentMixer.sub_overhead_dB > kSubOverheadNone)
            currentMixer.sub_overhead_dB = m.sub_overhead_dB;
    }

    for (MixerState& preset : dspPresets)
        preset = currentMixer;
    const int presetsRead = readPresetSections(currentProject, file.get(), replaced.get());
    const bool presetsReset = presetsRead < kDspPresets;
    if (presetsReset) {
        for (int p = std::max(presetsRead, 0); p < kDspPresets; ++p) {
            dspPresets[p] = currentMixer;
            d.preset_on[p] = 0;
        }
        d.preset = -1;
    }
    for (int p = 1; p <= kDspPresets; ++p)
        detectEqLinks(p);

    if (d.preset >= 0 && d.preset < kDspPresets) {
        mainConfigBackup = currentMixer;
        currentMixer = dspPresets[d.preset];
    }

    uint32_t subMap = static_cast<uint32_t>(currentProject.speaker_config.sub_map);
    const bool hadSubs = subMap != 0;
    subMap &= ~lastOutputBit(fileVariant);
    if (hadSubs)
        subMap |= lastOutputBit(softwareType);
    currentProject.speaker_config.sub_map = static_cast<int32_t>(subMap);
    zeq_check_speaker_config(&normalised, &currentProject.speaker_config, modelCode);
    currentProject.speaker_config = normalised;
    if (fileVariant != softwareType)
        applyLoudspeakerLayout(currentProject);

    // The calibration library must take what the file holds before anything
    // reaches the device or the library: it would end the program.
    const RecordingFacts stated = readRecordingSection(file.get());
    const bool readWhereTheyWait = reload.readFrom.has_value();
    Companions read = readCompanionsOfLoad(readWhereTheyWait ? *reload.readFrom : companions, m.nchan_spk, m.nchan_mic,
                                           stated);
    if (read.cancelled) {
        backup.restore();
        return false;
    }
    // Recordings missing or another save's, or a file at a recording's name
    // of a project saved without any, or a newer project file: what a save
    // cut short left. It is
    // looked for with the open project put back whole (the question it may
    // ask runs a modal loop), and the files are read again afterwards.
    // A temporary file of a save of the project file may be a newer save,
    // complete but for its last rename.
    const bool anyAtTheirNames = companions.excitation.existsAsFile() || companions.measurement.existsAsFile();
    const bool recordingsCutShort = stated.stated && (read.problem == kNotTheseRecordings
                                                      || (read.missing && (!stated.namesNone() || anyAtTheirNames)));
    if (!reload.active && (recordingsCutShort || saveFilesMayBeBeside(juce::File(path)))) {
        backup.restore();
        InterruptedSave interrupted(juce::File(path), stated);
        if (!interrupted.recover()) {
            if (interrupted.failed())
                showErrorBox("Could not open measurement project.\n" + interrupted.note());
            return false;
        }
        reload = {true, interrupted.note(), interrupted.unlike(), interrupted.readFrom()};
        const bool loaded = loadMeasurement(path);
        reload = {};
        return loaded;
    }
    const juce::String kept = reload.kept, unlike = reload.unlike;
    if (read.length > 0)
        m.sfreq_Hz = read.rate;
    problem = calibrationSetupProblem(currentProject, read.length > 0 ? read.length : sweepBlockLength(m),
                                      read.length > 0, file.get());
    if (!problem.empty())
        return refuse();

    // Nothing reaches ZEQ before the user has seen the values that were replaced.
    const zeq_file_report* sections = device->section;
    if (!acceptReplacedValues({replaced.get(), &sections[ZEQ_SECTION_CONTROL], &sections[ZEQ_SECTION_SETUP],
                               &sections[ZEQ_SECTION_INPUTS], &sections[ZEQ_SECTION_PRESETS]})) {
        backup.restore();
        return false;
    }
    if (connectedDevice != nullptr
        && connectedDevice->exchange([](zeq_device& d) { return zeq_set_speaker_config(&d, &currentProject.speaker_config); }) != 0)
        return reject("Could not set ZEQ to loudspeaker format of measurement data.");

    if (presetsReset)
        warn("Warning!", presetsRead > 0 ? "Less presets were in the file, reset additional presets."
                                            : "Could not open presets and reset presets.");
    sendToZEQ(true);

    // Past every check: the recording, excitation and library are replaced now.
    projectFile = path;
    projectFileStamp = fileStamp;
    projectFileDigest = fileDigest;
    setTitleFor(path);
    // The head's orientation is no part of a project: another project starts facing ahead.
    setHeadOrientation(0.0f, 0.0f, 0.0f);
    if (read.length > 0) {
        std::free(measurementRecording);
        measurementRecording = read.recording.release();
        measurementLoaded = 1;
        ++measurementGeneration;
        std::free(measurementExcitation);
        measurementExcitation = read.excitation.release();
        updateLowCutSections();
        initCalibrationLibrary(measurementExcitation, read.length, false);
        m.sweep_len_s = read.length / read.rate - m.sweep_pad_s;
        recordingSaved = true;
        recordingFacts = read.facts;
        for (int k = 0; k < 2; ++k)
            recordingStamps[k] = read.stamps[k];
        absentRecordings = {};
        if (kept.isNotEmpty())
            warn("Warning", kept);
    } else {
        // Only the files that are wrong are named, with what is wrong.
        const juce::String both = companions.excitation.getFullPathName() + " and "
                                  + companions.measurement.getFullPathName();
        juce::String why = unlike;
        if (why.isEmpty() && read.problem.isNotEmpty())
            why = "The measurement data (" + both + " files) cannot be used: " + read.problem;
        else if (why.isEmpty() && (m.measurement_wav != 0 || (kept.isNotEmpty() && !stated.namesNone())))
            why = companionsMissing(companions); // a project saved without recordings misses none
        if (why.isNotEmpty() || kept.isNotEmpty())
            warn("Warning", why.isEmpty() ? kept : why + (kept.isNotEmpty() ? "\n" + kept : juce::String()));
        // The project keeps the recordings it was saved with, so that they
        // can be put back beside it: a file that names them names them
        // again, and one from before takes, as it always did, whatever
        // stands at their names, which a save leaves as it is.
        recordingSaved = false;
        recordingFacts = {};
        absentRecordings = {};
        if (stated.namesSome())
            absentRecordings.named = stated;
        absentRecordings.unnamed = !stated.stated
                                   && (m.measurement_wav != 0 || companions.excitation.exists()
                                       || companions.measurement.exists());
        updateLowCutSections();
        initCalibrationLibrary(nullptr, 0, true);
    }
    repairSelections();

    for (int b = 0; b < kClarityBands; ++b)
        clarityBandLevels[b] = roomfit_model_level(m.sfreq_Hz, ROOMFIT_BLOCK, currentMixer.er_ms[b],
                                                   currentMixer.r_gain_dB[b], currentMixer.r_rt60_ms[b]);

    project = currentProject;
    recomputeOverview = recomputeWaterfall = recomputeDetail = true;
    recomputeDistortion = recomputeTimeDomain = recomputeClarity = true;
    // Read from where a save cut short left the recordings: a Save asks for
    // a name, so that it replaces none of what that save left unasked.
    hasSavedProject = !readWhereTheyWait;
    markProjectSaved();

    if (fileVariant != softwareType) {
        currentProject.software_type = softwareType;
        project.software_type = softwareType;
        hasSavedProject = false;
        warn("Opened file originates from a different ZEQ model.\n",
                "Save under a new name and carefully check the data.");
    }
    if (d.lock != 0)
        mixerLocked = true;

    callListeners(ChangeChannelLayout);
    callListeners(ChangeMixer);
    callListeners(ChangeDisplay);
    callListeners(ChangeProjectLoaded);
    return true;
}

bool MEZDelegate::saveMeasurement()
{
    // The check's progress window and the boxes run the message loop while
    // the save holds the recording: whatever arrives meanwhile waits for the end.
    const ProjectGate::Hold saving(projectGate);
    storeTabSelection();

    // The project's file changes only once the project is written to the new one.
    const juce::File current(projectFile);
    juce::File target = current;
    const bool chosenNow = !hasSavedProject; // a first save or a save-as
    if (chosenNow) {
        // Asked below, once the save knows all it would replace.
        target = chooseDataFileToSaveUnasked("Save measurement data as...", kProjectExtension);
        if (target == juce::File())
            return false;
        RoomwrightApplication::getPreferences().setLastDataFileDirectory(target.getParentDirectory());
    }

    // Before anything is written there, lock files included.
    if (const juce::String refusal = projectNameRefusal(target); refusal.isNotEmpty()) {
        warn(kSaveFailedTitle, refusal);
        return true;
    }

    // What the project wrote or read beside its own file counts only there:
    // a save under another name writes the recording anew.
    const bool ownFile = projectFile.isNotEmpty() && isSameFile(target, current);
    ProjectRecordings recordings;
    if (measurementRecording != nullptr && measurementExcitation != nullptr)
        recordings.held = {measurementExcitation, measurementRecording, mezState.buf_len,
                           (int64_t)mezState.buf_len * mezState.num_spks * mezState.num_mics, mezState.fs};
    if (ownFile) {
        recordings.saved = recordingSaved;
        recordings.known = recordingFacts;
        for (int k = 0; k < 2; ++k)
            recordings.stamps[k] = recordingStamps[k];
        // Opened without its recordings, the project still has them, so that
        // they can be put back beside it; not beside another name.
        if (recordings.held.excitation == nullptr)
            recordings.absent = absentRecordings;
        recordings.file = projectFileStamp;
        recordings.fileDigest = projectFileDigest;
    }

    // One save of a project at a time, across windows and programs: a second
    // one would take this one's temporary files for leftovers, and the two
    // would mix their files.
    auto save = std::make_unique<ProjectSaveSet>(target, recordings);
    if (save->lockStatus() != 0) {
        const int status = save->lockStatus();
        const juce::String refused = save->lockRefusal();
        save.reset();
        const juce::String busy = "Another window or program is saving " + target.getFullPathName()
                                  + ".\nPlease try to save again in a moment.";
        const juce::String elsewhere = "Please try to save again in a different directory.";
        warn(kSaveFailedTitle, status == ZEQ_ERR_BUSY ? busy : refused.isNotEmpty() ? refused : elsewhere);
        return true;
    }
    // Another window or program changed the file since: not replaced unasked.
    if (!chosenNow && save->targetChanged()) {
        switch (askAboutChangedFile(target)) {
        case kOverwriteChanged: break;
        case kSaveElsewhere: save.reset(); return saveMeasurementAs();
        default: return false;
        }
    }
    if (!ReadProgress::run("Checking measurement data...", save->surveyBytes(),
                           [&save](ReadProgress& progress) { return save->survey(progress); }))
        return false;
    // A file chosen now that is there already is replaced only when the user
    // says so, knowing all that goes with it. Recordings of that name that
    // the project file there was not saved with are another project's, or an
    // interrupted save's: their names are not taken without asking either.
    if (chosenNow && target.existsAsFile()) {
        if (!confirmOverwriting(target, *save, save->targetChanged()))
            return false;
    } else if (save->recordings() == ProjectSaveSet::Recordings::write && !save->foreign().isEmpty()
               && !confirmReplacing(target, save->foreign())) {
        return false;
    }

    // The file always holds the main configuration in its mixer sections.
    auto copy = std::make_unique<ProjectState>(currentProject);
    const int preset = activeDspPreset();
    if (preset >= 0) {
        copy->dsp_presets[preset] = currentMixer;
        copy->mixer = mainConfigBackup;
    }
    const int32_t wavFlag = save->measurementWav(copy->measurement.measurement_wav);
    copy->measurement.measurement_wav = wavFlag;
    const bool ok = save->write({copy.get(), deviceSettingsSource != 0, applicationName(), {}});
    if (save->cancelledByUser())
        return false;
    const juce::String kept = save->note();
    const juce::String notKept = save->keepingFailure();
    const bool placed = save->projectFileInPlace();
    const bool unsynced = save->folderUnsynced();
    const bool wroteRecordings = save->recordings() == ProjectSaveSet::Recordings::write;
    // A lock that could not list a file the save made stopped it before it replaced anything.
    const juce::String lockRefused = !ok && !placed ? save->lockRefusal() : juce::String();
    if (ok) {
        projectFile = target.getFullPathName();
        projectFileStamp = save->targetStamp();
        projectFileDigest = save->targetDigest();
        currentProject.measurement.measurement_wav = wavFlag;
        project.measurement.measurement_wav = wavFlag;
        switch (save->recordings()) {
        case ProjectSaveSet::Recordings::write:
        case ProjectSaveSet::Recordings::keep:
            recordingSaved = true;
            recordingFacts = save->named();
            for (int k = 0; k < 2; ++k)
                recordingStamps[k] = save->stamp(k);
            break;
        case ProjectSaveSet::Recordings::none:
            recordingSaved = false;
            recordingFacts = {};
            absentRecordings = {};
            break;
        case ProjectSaveSet::Recordings::name: break;
        }
    }
    // A failed save that put its project file in place wrote that file: it
    // is this program's, not another's change. A Save As to another file
    // leaves the open project's own file as this program knew it.
    if (!ok && placed && ownFile) {
        projectFileStamp = save->targetStamp();
        projectFileDigest = save->targetDigest();
    }
    // Another save of the project need not wait for the boxes.
    save.reset();

    if (!ok) {
        warn(kSaveFailedTitle,
             (lockRefused.isNotEmpty() ? lockRefused
              : notKept.isNotEmpty()   ? notKept + "\nNothing of the project was written or replaced."
                                       : failedSaveText(target, placed, wroteRecordings, unsynced))
                 + (kept.isEmpty() ? juce::String() : "\n\n" + kept));
        return true;
    }
    hasSavedProject = true;
    markProjectSaved();
    setTitleFor(projectFile);
    if (kept.isNotEmpty())
        warn("Warning", kept);
    return true;
}

bool MEZDelegate::saveMeasurementAs()
{
    const bool had = hasSavedProject;
    hasSavedProject = false;
    const bool saved = saveMeasurement();
    // Cancelled or failed, the project keeps the file it had, and a Save
    // goes there as before.
    if (!hasSavedProject)
        hasSavedProject = had;
    return saved;
}
