// Measurement projects: a ".zeqc" file with two mono WAV companions beside it,
// the excitation and the recording store. A load replaces the applied project
// as a whole or restores everything it touched; a save writes all three files
// beside their targets first and replaces them only when everything was
// written, so a failed save keeps the old project and its recordings. The
// project file names its companions (frames, channels, checksum) and replaces
// its old self before they replace theirs, so after a save cut short at any
// point either the old project is whole, or the new project file is in place
// and its recordings are under their temporary names, where the next open
// finds them (InterruptedSave). Saves of one project take turns (SaveLock).
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/ErrorBox.h"

#include "common/large_alloc.h"
#include "common/roomfit.h"
#include "common/wav_io.h"
#include "device/zeq_exchange.h"
#include "device/zeq_file.h"
#include "device/zeq_formats.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_settings_read.h"
#include "device/zeq_status.h"
#include "roomwright/controller/CalibrationSetup.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DataFileChooser.h"
#include "roomwright/controller/InterruptedSave.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/MixerSerialisation.h"
#include "roomwright/controller/ProjectCompanions.h"
#include "roomwright/controller/ProjectFile.h"
#include "roomwright/controller/RecordingFacts.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"
#include "ui/ReplacedValuesBox.h"
#include "ui/SaveLock.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int kVariant2 = 2000, kVariant4 = 4000, kVariant8 = 8000, kVariant16 = 16000;
constexpr float kMixerSubOverheadAbsent = 100.0f; // above: the file had no value
constexpr float kSubOverheadNone = 96.0f;         // above: no sub overhead chosen
constexpr int kReadChunkFrames = 1 << 16;
constexpr float kCompanionRates[] = {44100.0f, 48000.0f, 96000.0f};
// Companions larger than this (bytes on disk) are read behind a progress
// window that can cancel the load: on a slow disk they take over half a second.
constexpr int64_t kBackgroundReadBytes = 32 << 20;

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
    RecordingFacts facts; // what was read, for the next save that keeps these files
    bool cancelled = false; // the user stopped the read
};

constexpr const char* kNotTheseRecordings = "they are not the recordings this project was saved with.";

// The file's facts as it stands, once its data has been read through `file`.
CompanionFacts factsOf(const wav_file* file, const wav_info& info)
{
    return {(uint64_t)info.frames, (uint64_t)info.channels, wav_data_crc(file)};
}

// Progress of a read over both files, and the user's cancel; without a task
// neither.
struct ReadProgress
{
    TaskContext* context = nullptr;
    int64_t done = 0, total = 1;

    // False when the user cancelled.
    bool advance(int64_t frames)
    {
        if (context == nullptr)
            return true;
        done += frames;
        context->setProgress((double)done / (double)total);
        return !context->threadShouldExit();
    }
};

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
                          TaskContext* context)
{
    Companions c;
    wav_info excitationInfo {}, measurementInfo {};
    const std::string excitationPath = names.excitation.getFullPathName().toStdString();
    const std::string measurementPath = names.measurement.getFullPathName().toStdString();
    if (!names.excitation.existsAsFile() || !names.measurement.existsAsFile()) {
        c.missing = true;
        return c;
    }
    std::unique_ptr<wav_file, decltype(&wav_close)> excitation(wav_open(excitationPath.c_str(), WAV_READ, &excitationInfo),
                                                                &wav_close);
    std::unique_ptr<wav_file, decltype(&wav_close)> measurement(wav_open(measurementPath.c_str(), WAV_READ, &measurementInfo),
                                                                 &wav_close);
    if (excitation == nullptr || measurement == nullptr) {
        c.problem = "they cannot be read.";
        return c;
    }
    const bool rateKnown = std::find(std::begin(kCompanionRates), std::end(kCompanionRates), excitationInfo.sample_rate)
                           != std::end(kCompanionRates);
    const int64_t length = excitationInfo.frames;
    const int64_t needed = length * (int64_t)speakers * (int64_t)mics;
    // Files of another save are told as such, whatever else is wrong with
    // them: they are for the next open to sort out, not to be repaired.
    if (stated.stated
        && (stated.excitation.frames != (uint64_t)length || stated.excitation.channels != (uint64_t)excitationInfo.channels
            || stated.measurement.frames != (uint64_t)measurementInfo.frames
            || stated.measurement.channels != (uint64_t)measurementInfo.channels))
        c.problem = kNotTheseRecordings;
    else if (excitationInfo.channels != 1 || measurementInfo.channels != 1)
        c.problem = "they must be mono.";
    else if (!rateKnown)
        c.problem = "their sample rate must be 44100, 48000 or 96000 Hz.";
    else if (measurementInfo.sample_rate != excitationInfo.sample_rate)
        c.problem = "their sample rates differ.";
    else if (length <= 0 || length > INT32_MAX)
        c.problem = "the excitation is empty or too long.";
    else if (measurementInfo.frames < needed)
        c.problem = "the measurement file is shorter than the project needs.";
    if (c.problem.isNotEmpty())
        return c;

    c.excitation.reset(static_cast<float*>(std::calloc((size_t)length, sizeof(float))));
    // Every sample of the store is read below: nothing to clear first.
    c.recording.reset(large_alloc_floats((size_t)needed));
    if (c.excitation == nullptr || c.recording == nullptr) {
        c.problem = "there is not enough memory to read them.";
        return c;
    }
    ReadProgress progress {context, 0, length + measurementInfo.frames};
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
    if (names.excitation.getSize() + names.measurement.getSize() <= kBackgroundReadBytes)
        return readCompanions(names, speakers, mics, stated, nullptr);
    struct MyTask : BackgroundTask
    {
        MyTask(const CompanionNames& n, int s, int m, const RecordingFacts& f) : names(n), speakers(s), mics(m), stated(f) {}
        void run(TaskContext& context) override { read = readCompanions(names, speakers, mics, stated, &context); }
        const CompanionNames& names;
        int speakers, mics;
        const RecordingFacts& stated;
        Companions read;
    };
    MyTask task(names, speakers, mics, stated);
    if (!TaskRunner::get().run({"Reading measurement data...", true, true}, task))
        task.read.cancelled = true;
    return std::move(task.read);
}

// The three writers and the device sections, into the project file's stream.
struct ProjectWrite
{
    const ProjectState* project;
    bool withDeviceSections;
    juce::String program;
    RecordingFacts recordings;

    static int write(FILE* file, void* context)
    {
        const auto* w = static_cast<const ProjectWrite*>(context);
        const char* name = w->program.toRawUTF8();
        int status = writeProjectSections(*w->project, file);
        if (status == 0)
            status = writeMixerSections(*w->project, file);
        if (status != 0) {
            std::fprintf(stderr, "%s: Could not save measurement parameters, %d\n", name, status);
            return status;
        }
        status = writePresetSections(*w->project, file);
        if (status != 0) {
            std::fprintf(stderr, "%s: Could not save presets, %d\n", name, status);
            return status;
        }
        status = writeRecordingSection(w->recordings, file);
        if (status != 0)
            return status;
        if (!w->withDeviceSections)
            return 0;
        status = zeq_version_save(file, modelCode);
        if (status == 0)
            status = zeq_control_save(&deviceControl, file);
        if (status == 0)
            status = zeq_setup_save(&deviceSetup, file, modelCode);
        if (status == 0)
            status = zeq_inputs_save(&deviceInputs, file, modelCode);
        if (status == 0)
            status = zeq_presets_save(&devicePresets, file);
        return status;
    }
};

// A mono 16-bit file written beside its target (renamed later), with what
// it holds in `facts`; false when any step failed.
bool writeCompanion(const juce::File& file, const float* samples, int64_t frames, float rate, CompanionFacts& facts)
{
    wav_info info {};
    info.channels = 1;
    info.sample_rate = rate;
    info.sample_type = WAV_S16;
    wav_file* f = wav_open(file.getFullPathName().toRawUTF8(), WAV_WRITE, &info);
    if (f == nullptr)
        return false;
    bool ok = true;
    facts = {(uint64_t)frames, 1, 0};
    while (ok && frames > 0) {
        const int count = (int)std::min<int64_t>(frames, kReadChunkFrames);
        ok = wav_write_frames(f, samples, count) == count;
        samples += count;
        frames -= count;
    }
    facts.crc = wav_data_crc(f);
    return wav_close(f) == 0 && ok;
}

// One file of a project being saved: written beside its target, moved over
// it only when every file of the set has been written; removed otherwise.
struct PendingFile
{
    juce::File target;
    std::unique_ptr<char, decltype(&std::free)> temp {nullptr, &std::free};

    ~PendingFile()
    {
        if (temp != nullptr)
            std::remove(temp.get());
    }

    // An empty temporary file beside the target for a writer that takes a name.
    bool reserve()
    {
        temp.reset(zeq_safe_temp_name(target.getFullPathName().toRawUTF8()));
        return temp != nullptr;
    }

    // The reserved file, its path's bytes as they are: a name that is not
    // ASCII (UTF-8 or not) must name this file, not one read as Latin-1.
    juce::File tempFile() const { return juce::File(juce::String::fromUTF8(temp.get())); }

    bool commit()
    {
        if (zeq_safe_commit(temp.get(), target.getFullPathName().toRawUTF8()) != 0)
            return false;
        temp.reset();
        return true;
    }

    // Leaves the temporary file where it is: the project file names what it holds.
    void keep() { temp.reset(); }

    // Moves the target itself to a temporary name, from which it is removed
    // at the end, or put back by unstash().
    bool stash()
    {
        if (!reserve())
            return false;
        if (std::rename(target.getFullPathName().toRawUTF8(), temp.get()) == 0)
            return true;
        std::remove(temp.get());
        temp.reset();
        return false;
    }

    void unstash()
    {
        if (temp != nullptr && std::rename(temp.get(), target.getFullPathName().toRawUTF8()) == 0)
            temp.reset();
    }
};

const char* const kSaveFailedTitle = "An error occurred while saving the measurement.\n";

// Asks before a save replaces recordings that the project file at its
// target was not saved with.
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
                      + "\nReplace them?";
    request.buttons = {{"Replace", 1, {}}, {"Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey)}};
    return Dialogs::get().alert(request) == 1;
}

// A load that looked for what an interrupted save left reads the files
// again, once, and tells what it kept apart.
struct Reload
{
    bool active = false;
    juce::String kept;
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

    // One parse serves every reader.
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
    const bool secondReadFailed = readProjectSections(currentProject, file.get(), nullptr) != 0;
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
    Companions read = readCompanionsOfLoad(companions, m.nchan_spk, m.nchan_mic, stated);
    if (read.cancelled) {
        backup.restore();
        return false;
    }
    // Recordings missing or another save's: what a save cut short left. It is
    // looked for with the open project put back whole (the question it may
    // ask runs a modal loop), and the files are read again afterwards.
    if (!reload.active && stated.stated
        && (read.problem == kNotTheseRecordings || (read.missing && !stated.namesNone()))) {
        backup.restore();
        InterruptedSave interrupted(juce::File(path), stated);
        if (!interrupted.recover())
            return false;
        reload = {true, interrupted.note()};
        const bool loaded = loadMeasurement(path);
        reload = {};
        return loaded;
    }
    const juce::String kept = reload.kept;
    if (read.length > 0)
        m.sfreq_Hz = read.rate;
    problem = calibrationSetupProblem(currentProject, read.length > 0 ? read.length : sweepBlockLength(m),
                                      read.length > 0);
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
        absentRecordings = {};
        if (kept.isNotEmpty())
            warn("Warning", kept);
    } else {
        const juce::String both = companions.excitation.getFullPathName() + " and "
                                  + companions.measurement.getFullPathName();
        if (read.problem.isNotEmpty() || kept.isNotEmpty())
            warn("Warning", "The measurement data (" + both + " files) cannot be used: "
                                   + (kept.isNotEmpty() ? juce::String(kNotTheseRecordings) : read.problem)
                                   + (kept.isNotEmpty() ? "\n" + kept : juce::String()));
        else if (m.measurement_wav != 0)
            warn("Warning", "The measurement data (" + both + " files) are missing!");
        // The project keeps naming the recordings it was saved with, so that
        // they can be put back beside it.
        recordingSaved = false;
        recordingFacts = {};
        absentRecordings = stated.stated && !stated.namesNone() ? stated : RecordingFacts {};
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
    hasSavedProject = true;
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
    storeTabSelection();

    const juce::String previousFile = projectFile;
    if (!hasSavedProject) {
        const juce::File chosen = chooseDataFileToSave("Save measurement data as...", kProjectExtension);
        if (chosen == juce::File())
            return false;
        projectFile = chosen.getFullPathName();
        RoomwrightApplication::getPreferences().setLastDataFileDirectory(chosen.getParentDirectory());
    }

    const juce::File target(projectFile);
    const CompanionNames companions = companionsOf(target);
    const bool recording = measurementRecording != nullptr && measurementExcitation != nullptr;
    const bool writeWavs = recording && (!hasSavedProject || !recordingSaved);
    // Opened without its recordings, the project still names them, so that
    // they can be put back; nothing of its name is removed then.
    const bool namesAbsent = !recording && absentRecordings.stated;

    // One save of a project at a time, across windows and programs: a second
    // one would take this one's temporary files for leftovers, and the two
    // would mix their files.
    const SaveLock projectLock(target), excitationLock(companions.excitation),
        measurementLock(companions.measurement);
    for (const SaveLock* lock : {&projectLock, &excitationLock, &measurementLock}) {
        if (lock->isHeld())
            continue;
        warn(kSaveFailedTitle, lock->status() == ZEQ_ERR_BUSY
                                      ? "Another window or program is saving " + target.getFullPathName()
                                            + ".\nPlease try to save again in a moment."
                                      : juce::String("Please try to save again in a different directory."));
        return true;
    }
    for (const SaveLock* lock : {&projectLock, &excitationLock, &measurementLock})
        lock->removeLeftovers(&wav_temp_target_length);

    // Recordings of that name that the project file there was not saved with
    // are another project's, or an interrupted save's: never replaced
    // without asking, never removed.
    juce::Array<juce::File> notOwned;
    if (writeWavs || (!recording && !namesAbsent))
        notOwned = companionsNotOwned(target);
    if (writeWavs && !notOwned.isEmpty() && !confirmReplacing(target, notOwned)) {
        projectFile = previousFile;
        return false;
    }

    // The file always holds the main configuration in its mixer sections.
    auto copy = std::make_unique<ProjectState>(currentProject);
    const int preset = activeDspPreset();
    if (preset >= 0) {
        copy->dsp_presets[preset] = currentMixer;
        copy->mixer = mainConfigBackup;
    }
    // Without a recording the companions go (below): the file must not claim them.
    const int32_t wavFlag = writeWavs ? 1
                                      : ((recording && recordingSaved) || namesAbsent ? copy->measurement.measurement_wav
                                                                                      : 0);
    copy->measurement.measurement_wav = wavFlag;

    // All three files are written and on disk beside their targets before any
    // of them replaces its target. The project file goes first: from then on
    // it names the new recordings, which an open finds under their temporary
    // names until they are in place; before, the old project is whole.
    PendingFile excitation {companions.excitation}, measurement {companions.measurement}, file {target};
    // The file names the recordings it goes with; without one, that there is
    // none, so that companions left from before are not taken for its own.
    RecordingFacts facts {true, {}, {}};
    if (recording && !writeWavs)
        facts = recordingFacts;
    else if (namesAbsent)
        facts = absentRecordings;
    bool ok = true;
    if (writeWavs) {
        const int64_t length = mezState.buf_len;
        const int64_t total = length * mezState.num_spks * mezState.num_mics;
        ok = excitation.reserve() && measurement.reserve()
             && writeCompanion(excitation.tempFile(), measurementExcitation, length, mezState.fs, facts.excitation)
             && writeCompanion(measurement.tempFile(), measurementRecording, total, mezState.fs, facts.measurement);
    }
    if (ok) {
        ProjectWrite write {copy.get(), deviceSettingsSource != 0, applicationName(), facts};
        char* temp = nullptr;
        ok = zeq_safe_prepare(projectFile.toRawUTF8(), &ProjectWrite::write, &write, &temp) == 0;
        file.temp.reset(temp);
    }
    // A folder standing at a target's name would stop a rename half-way.
    for (const PendingFile* f : {&excitation, &measurement, &file})
        ok = ok && (f->temp == nullptr || !f->target.isDirectory());
    // Stale companions (the old project file's own) go only once the new
    // project file is in place. Until then they wait under temporary names,
    // where an open of the old project finds them should the save stop.
    const bool dropStale = !recording && !namesAbsent;
    PendingFile staleExcitation {companions.excitation}, staleMeasurement {companions.measurement};
    for (PendingFile* stale : {&staleExcitation, &staleMeasurement})
        if (ok && dropStale && stale->target.existsAsFile() && !notOwned.contains(stale->target))
            ok = stale->stash();
    ok = ok && file.commit();
    if (!ok) {
        staleExcitation.unstash();
        staleMeasurement.unstash();
    }
    if (ok && writeWavs && !(measurement.commit() && excitation.commit())) {
        ok = false;
        measurement.keep();
        excitation.keep();
    }

    if (ok) {
        currentProject.measurement.measurement_wav = wavFlag;
        project.measurement.measurement_wav = wavFlag;
        if (writeWavs) {
            recordingSaved = true;
            recordingFacts = facts;
        }
    }
    if (ok && dropStale) {
        recordingSaved = false;
        recordingFacts = {};
    }

    if (!ok) {
        warn(kSaveFailedTitle, "Please try to save again in a different directory.");
        return true;
    }
    hasSavedProject = true;
    markProjectSaved();
    setTitleFor(projectFile);
    return true;
}

bool MEZDelegate::saveMeasurementAs()
{
    const bool had = hasSavedProject;
    hasSavedProject = false;
    const bool saved = saveMeasurement();
    if (!saved)
        hasSavedProject = had;
    return saved;
}
