#include "roomwright/controller/ProjectSaveSet.h"

#include "common/wav_io.h"
#include "device/zeq_file.h"
#include "device/zeq_safe_file.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MixerSerialisation.h"
#include "roomwright/controller/ProjectFile.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kWriteChunkFrames = 1 << 16;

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
        const int count = (int)std::min<int64_t>(frames, kWriteChunkFrames);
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

bool headerOf(const juce::File& wav, wav_info& info)
{
    wav_file* f = wav_open(wav.getFullPathName().toRawUTF8(), WAV_READ, &info);
    if (f == nullptr)
        return false;
    wav_close(f);
    return true;
}
} // namespace

int ProjectWrite::write(FILE* file, void* context)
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

ProjectSaveSet::ProjectSaveSet(const juce::File& t, const ProjectRecordings& r)
    : target(t), names(companionsOf(t)), have(r), projectLock(t), excitationLock(names.excitation),
      measurementLock(names.measurement), replaced(projectOnDisk(t))
{
    if (lockStatus() != 0)
        return;
    for (const SaveLock* lock : {&projectLock, &excitationLock, &measurementLock})
        lock->removeLeftovers(&wav_temp_target_length);

    // Files that stand as the held recording was saved are known by their
    // size and time; the others are read when their checksums decide: whether
    // they are the recording as saved, or whose they are.
    const bool held = have.held.excitation != nullptr;
    const bool savedBefore = held && have.saved && have.facts.stated;
    for (int k = 0; k < 2; ++k) {
        exists[k] = names[k].existsAsFile();
        knownBySavedStamp[k] = savedBefore && exists[k] && stampOf(names[k]) == have.stamps[k];
    }
    const bool mayLeave = (held && !(knownBySavedStamp[0] && knownBySavedStamp[1])) || (!held && !have.absent.stated);
    const bool ownerNeedsFacts = mayLeave && replaced && !replaced->stated.namesNone();
    for (int k = 0; k < 2; ++k) {
        toRead[k] = exists[k] && !knownBySavedStamp[k] && (savedBefore || ownerNeedsFacts);
        if (toRead[k])
            bytesToRead += names[k].getSize();
    }
}

int ProjectSaveSet::lockStatus() const
{
    for (const SaveLock* lock : {&projectLock, &excitationLock, &measurementLock})
        if (!lock->isHeld())
            return lock->status() != 0 ? lock->status() : -1;
    return 0;
}

bool ProjectSaveSet::survey(ReadProgress& progress)
{
    progress.expect(bytesToRead);
    for (int k = 0; k < 2; ++k) {
        if (knownBySavedStamp[k])
            facts[k] = have.facts.*kCompanionFields[k];
        else if (toRead[k])
            facts[k] = companionFactsOf(names[k], progress);
        if (progress.cancelled())
            return false;
    }

    if (have.held.excitation != nullptr) {
        bool asSaved = have.saved && have.facts.stated;
        for (int k = 0; k < 2; ++k)
            asSaved = asSaved && facts[k] && *facts[k] == have.facts.*kCompanionFields[k];
        mode = asSaved ? Recordings::keep : Recordings::write;
    } else {
        mode = have.absent.stated ? Recordings::name : Recordings::none;
    }

    leaving.clear();
    foreignFiles.clear();
    if (mode == Recordings::write || mode == Recordings::none)
        for (int k = 0; k < 2; ++k) {
            if (!exists[k])
                continue; // a folder there stops a write by itself, before anything is replaced
            leaving.add(names[k]);
            if (!ownedByReplacedFile(k))
                foreignFiles.add(names[k]);
        }
    return true;
}

bool ProjectSaveSet::ownedByReplacedFile(int k) const
{
    if (!replaced || !facts[k])
        return false;
    const RecordingFacts& stated = replaced->stated;
    if (stated.stated)
        return !stated.namesNone() && *facts[k] == stated.*kCompanionFields[k];
    // A file from before projects named their recordings goes with the pair
    // its open loads, or with neither.
    wav_info excitation {}, measurement {};
    return facts[0] && facts[1] && replaced->speakers > 0 && replaced->mics > 0 && headerOf(names.excitation, excitation)
           && headerOf(names.measurement, measurement)
           && companionsUnusable(excitation, measurement, replaced->speakers, replaced->mics).isEmpty();
}

int32_t ProjectSaveSet::measurementWav(int32_t current) const
{
    switch (mode) {
    case Recordings::write: return 1;
    case Recordings::none: return 0;
    default: return current;
    }
}

bool ProjectSaveSet::write(ProjectWrite content)
{
    // All three files are written and on disk beside their targets before any
    // of them replaces its target.
    PendingFile excitation {names.excitation}, measurement {names.measurement}, file {target};
    // The file names the recordings it goes with; without one, that there is
    // none, so that companions left from before are not taken for its own.
    namedFacts = {true, {}, {}};
    if (mode == Recordings::keep)
        namedFacts = have.facts;
    else if (mode == Recordings::name)
        namedFacts = have.absent;
    bool ok = true;
    if (mode == Recordings::write) {
        const HeldRecording& h = have.held;
        ok = excitation.reserve() && measurement.reserve()
             && writeCompanion(excitation.tempFile(), h.excitation, h.length, h.rate, namedFacts.excitation)
             && writeCompanion(measurement.tempFile(), h.store, h.total, h.rate, namedFacts.measurement);
    }
    if (ok) {
        content.recordings = namedFacts;
        char* temp = nullptr;
        ok = zeq_safe_prepare(target.getFullPathName().toRawUTF8(), &ProjectWrite::write, &content, &temp) == 0;
        file.temp.reset(temp);
    }
    // A folder standing at a target's name would stop a rename half-way.
    for (const PendingFile* f : {&excitation, &measurement, &file})
        ok = ok && (f->temp == nullptr || !f->target.isDirectory());

    // The files that must leave the names go before the new project file
    // takes its place. The replaced file's own are replaced by the new
    // recordings, or wait under temporary names until the new file is in
    // place (an open of the old one finds them there should the save stop);
    // any other file is kept under a new name.
    PendingFile stale[2] = {{names.excitation}, {names.measurement}};
    juce::File keptAs[2];
    for (int k = 0; k < 2 && ok; ++k) {
        if (foreignFiles.contains(names[k])) {
            keptAs[k] = keepRecordingApart(names[k]);
            ok = keptAs[k] != juce::File();
        } else if (mode == Recordings::none && leaving.contains(names[k])) {
            ok = stale[k].stash();
        }
    }
    ok = ok && file.commit();
    if (!ok) {
        for (int k = 0; k < 2; ++k) {
            stale[k].unstash();
            if (keptAs[k] != juce::File()
                && zeq_safe_move(keptAs[k].getFullPathName().toRawUTF8(), names[k].getFullPathName().toRawUTF8()) == 0)
                keptAs[k] = juce::File();
        }
    }
    if (ok && mode == Recordings::write && !(measurement.commit() && excitation.commit())) {
        ok = false;
        measurement.keep();
        excitation.keep();
    }

    for (int k = 0; k < 2; ++k) {
        if (keptAs[k] != juce::File())
            renamed.add(renamedLine(names[k], keptAs[k]));
        const bool onDisk = ok && (mode == Recordings::write || mode == Recordings::keep);
        stamps[k] = onDisk ? stampOf(names[k]) : CompanionStamp {};
    }
    return ok;
}
