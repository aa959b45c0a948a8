#include "roomwright/project/ProjectSaveSet.h"

#include "common/wav_io.h"
#include "device/zeq_file.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/project/KeptSave.h"
#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/project/ProjectFile.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include <unistd.h>

namespace
{
constexpr int kWriteChunkFrames = 1 << 16;

// A mono 16-bit file written through `fd` into the temporary file `file`
// beside its target (renamed later), with what it holds in `facts`; false
// when any step failed. Written in place, it stays the file its save lock
// lists, with the mode it was made with.
bool writeCompanion(int fd, const juce::File& file, const float* samples, int64_t frames, float rate,
                    CompanionFacts& facts)
{
    wav_info info {};
    info.channels = 1;
    info.sample_rate = rate;
    info.sample_type = WAV_S16;
    wav_file* f = wav_open_fd(fd, file.getFullPathName().toRawUTF8(), &info);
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

// Moves the recording `file` where an open of the project file `project`
// finds it, as its recording `k`: at that name when it is free, else under a
// temporary name of it, listed in that name's save lock. Returns where it
// went, or no file when neither could be done.
juce::File moveForProject(const juce::File& file, const juce::File& project, int k)
{
    const juce::File companion = companionsOf(project)[k];
    if (!companion.exists() && !companion.isSymbolicLink())
        if (const juce::File moved = moveApart(file, companion); moved != juce::File())
            return moved;
    const SaveLock lock(companion, 0, project);
    if (lock.saveStatus() != 0)
        return {};
    const std::unique_ptr<char, decltype(&std::free)> temp(
        zeq_safe_move_to_temp(file.getFullPathName().toRawUTF8(), companion.getFullPathName().toRawUTF8()), &std::free);
    return temp != nullptr ? juce::File(juce::String::fromUTF8(temp.get())) : juce::File();
}
} // namespace

// Named, as ProjectSaveSet::PendingFiles holds them.
namespace project_save
{
// One file of a project being saved: written beside its target, moved over
// it only when every file of the set has been written; removed otherwise.
struct PendingFile
{
    juce::File target;
    std::unique_ptr<char, decltype(&std::free)> temp {nullptr, &std::free};
    int fd = -1; // the reserved file, open for its writer

    ~PendingFile()
    {
        if (fd >= 0)
            close(fd);
        if (temp != nullptr)
            std::remove(temp.get());
    }

    // An empty temporary file beside the target, made with the mode of the
    // file `like`, for a writer that writes through `fd`.
    bool reserve(const juce::File& like)
    {
        char* made = nullptr;
        fd = zeq_safe_temp_open(target.getFullPathName().toRawUTF8(), like.getFullPathName().toRawUTF8(), &made);
        temp.reset(made);
        return fd >= 0;
    }

    // The reserved file's descriptor, handed to its writer, which closes it.
    int handOver() { return std::exchange(fd, -1); }

    // The reserved file, its path's bytes as they are: a name that is not
    // ASCII (UTF-8 or not) must name this file, not one read as Latin-1.
    juce::File tempFile() const { return juce::File(juce::String::fromUTF8(temp.get())); }

    // The reserved file, written whole and on disk, listed as it now stands;
    // false when its lock could not list it.
    bool noteWritten() const
    {
        return zeq_save_lock_note_file(target.getFullPathName().toRawUTF8(), temp.get(), nullptr, 0) == 0;
    }

    // Moves the written file over its target (see tookName for `unsynced`).
    bool commit(bool& unsynced)
    {
        const std::string path = target.getFullPathName().toStdString();
        if (!tookName(zeq_safe_commit(temp.get(), path.c_str()), unsynced))
            return false;
        temp.reset();
        return true;
    }

    // Gives the written file its target's name where nothing stands, with
    // the mode of the file `like`; one whose old file is stashed in
    // `replaced` takes that file's mode.
    bool commitNew(bool& unsynced, const juce::File& like, const PendingFile* replaced = nullptr)
    {
        const std::string path = target.getFullPathName().toStdString(), of = like.getFullPathName().toStdString();
        const bool stashed = replaced != nullptr && replaced->temp != nullptr;
        const int status = zeq_safe_commit_new(temp.get(), path.c_str(), stashed ? replaced->temp.get() : of.c_str());
        if (!tookName(status, unsynced))
            return false;
        temp.reset();
        return true;
    }

    // Leaves the temporary file where it is: the project file names what it holds.
    void keep() { temp.reset(); }

    // Removes the temporary file, to be written again.
    void discard()
    {
        if (temp != nullptr)
            std::remove(temp.get());
        temp.reset();
    }

    // Moves the target itself to a temporary name, from which it is removed
    // at the end, or put back by unstash().
    bool stash()
    {
        const std::string path = target.getFullPathName().toStdString();
        temp.reset(zeq_safe_move_to_temp(path.c_str(), path.c_str()));
        return temp != nullptr;
    }

    // Puts the target back, over nothing: should another file have taken
    // its name meanwhile, it stays under the temporary name rather than
    // replace that file.
    void unstash()
    {
        if (temp != nullptr)
            zeq_safe_move(temp.get(), target.getFullPathName().toRawUTF8());
        temp.reset();
    }
};
} // namespace project_save

using project_save::PendingFile;

// The three files of a save, written beside their targets.
struct ProjectSaveSet::PendingFiles
{
    PendingFile excitation, measurement, file;
};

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
    : target(t), names(companionsOf(t)), have(r), locks(t), replaced(recordingsStatedIn(t))
{
    if (lockStatus() != 0)
        return;
    // Files that stand as this program last wrote or read them are known by
    // their stamps; the others are read when their checksums decide: whether
    // they are the project's, or the replaced file's, or another's.
    const bool held = have.held.excitation != nullptr;
    const bool known = have.known.stated;
    targetSeen = stampOf(target);
    if (!targetSeen.exists())
        danglingSeen = linkStampOf(target);
    // Read only when its stamp moved: a change of its mode alone is none,
    // and a file removed leaves nothing to overwrite.
    changed = have.file && *have.file != targetSeen
              && (target.isSymbolicLink() || (target.existsAsFile() && contentDigestOf(target) != have.fileDigest));
    if (changed)
        replaced.reset();
    for (int k = 0; k < 2; ++k) {
        seen[k] = stampOf(names[k]);
        exists[k] = seen[k].exists();
        knownByStamp[k] = known && exists[k] && seen[k] == have.stamps[k];
    }
    const bool keptAsSaved = held && have.saved && knownByStamp[0] && knownByStamp[1];
    const bool mayLeave = held ? !keptAsSaved : !have.absent.any();
    const bool replacedNames = replaced && replaced->namesSome();
    for (int k = 0; k < 2; ++k)
        toRead[k] = exists[k] && !knownByStamp[k] && mayLeave && (known || replacedNames);
    // A file there that is none of the project's may be another project
    // file's recording (a project renamed away): read where one names such.
    for (int k = 0; k < 2; ++k)
        if (exists[k] && !knownByStamp[k] && mayLeave && !toRead[k]) {
            if (!namedBeside)
                namedBeside = recordingsNamedBesides(target);
            toRead[k] = std::any_of(namedBeside->begin(), namedBeside->end(), [k](const NamedRecordings& n) {
                return (n.facts.*kCompanionFields[k]).frames > 0;
            });
        }
    for (int k = 0; k < 2; ++k)
        if (toRead[k])
            bytesToRead += names[k].getSize();
    // What saves cut short left is read for what it holds, and the
    // recordings at their names with it (sortLeftovers).
    const RecordingsFolder folder(names);
    const bool anyLeftovers = !saveLeftoversOf(target).isEmpty() || !folder.leftoversOf(0).isEmpty()
                              || !folder.leftoversOf(1).isEmpty() || !unlistedSaveFilesOf(target).isEmpty();
    if (anyLeftovers && (held || !have.absent.any()))
        bytesToRead += folder.bytes();
}

int ProjectSaveSet::lockStatus() const
{
    return locks.status();
}

juce::String ProjectSaveSet::lockRefusal() const
{
    return locks.refusal();
}

bool ProjectSaveSet::survey(ReadProgress& progress)
{
    progress.expect(bytesToRead);
    for (int k = 0; k < 2; ++k) {
        if (knownByStamp[k])
            facts[k] = have.known.*kCompanionFields[k];
        else if (toRead[k])
            facts[k] = companionFactsOf(names[k], progress);
        if (progress.cancelled())
            return false;
    }

    if (have.held.excitation != nullptr) {
        bool asSaved = have.saved && have.known.stated;
        for (int k = 0; k < 2; ++k)
            asSaved = asSaved && facts[k] && *facts[k] == have.known.*kCompanionFields[k];
        mode = asSaved ? Recordings::keep : Recordings::write;
    } else {
        mode = have.absent.any() ? Recordings::name : Recordings::none;
    }

    leaving.clear();
    foreignFiles.clear();
    foreignNamers[0] = foreignNamers[1] = juce::File();
    replacedFiles.clear();
    leftoverFiles.clear();
    stayingFiles.clear();
    if (target.existsAsFile())
        replacedFiles.add(target);
    const bool leave = mode == Recordings::write || mode == Recordings::none;
    for (int k = 0; k < 2; ++k) {
        if (!exists[k])
            continue; // a folder there stops a write by itself, before anything is replaced
        if (!leave) {
            stayingFiles.add(names[k]);
            continue;
        }
        leaving.add(names[k]);
        (owned(k) ? replacedFiles : foreignFiles).add(names[k]);
        foreignNamers[k] = owned(k) || !facts[k] ? juce::File() : namerOf(k, *facts[k], names[k], progress);
        if (progress.cancelled())
            return false;
    }
    leftoversSeen.clear();
    unprovenFiles.clear();
    unprovenTargets.clear();
    unprovenNamers.clear();
    unprovenOwn.clear();
    unprovenSeen.clear();
    keptSaves.clear();
    return mode == Recordings::name || sortLeftovers(progress);
}

bool ProjectSaveSet::sortLeftovers(ReadProgress& progress)
{
    RecordingsFolder folder(names);
    bool read = false;
    // Newer saves are kept as projects of their own: those proven whole, and
    // project files no lock lists any longer (its lock moved away, say).
    if (!saveLeftoversOf(target).isEmpty() || !unlistedSaveFilesOf(target).isEmpty()) {
        folder.read(progress);
        read = true;
        if (!progress.cancelled())
            keptSaves = folder.newerSaves(target, progress);
        if (!progress.cancelled())
            for (const NewerSave& save : folder.unlistedSaves(target, progress))
                keptSaves.push_back(save);
        if (progress.cancelled())
            return false;
    }
    const auto ofAKeptSave = [this](const juce::File& f) {
        return std::any_of(keptSaves.begin(), keptSaves.end(), [&f](const NewerSave& kept) {
            return kept.file == f || kept.sources.of[0] == f || kept.sources.of[1] == f;
        });
    };
    const juce::File targets[] = {target, names.excitation, names.measurement};
    for (int i = 0; i < 3; ++i)
        for (const juce::File& leftover : saveLeftoversOf(targets[i])) {
            // A file no longer as this program left it is kept; so is what a
            // save cut short wrote whole and nothing in place names: a
            // project file it proved whole, and a recording that another
            // project file of the folder names (one a save left, or this
            // one renamed away), or that waited for a project file no longer
            // there. A kept save's own files go once it is kept.
            const bool own = saveLeftoverIsOwn(targets[i], leftover);
            bool keep = !own;
            juce::File namer; // a project file that names it, where its open is to find it
            if (!keep && !ofAKeptSave(leftover)) {
                if (i == 0) {
                    keep = saveLeftoverIsWhole(target, leftover) && !leftover.hasIdenticalContentTo(target);
                } else {
                    const std::optional<CompanionFacts>& facts = folder.factsOfLeftover(leftover, progress);
                    if (progress.cancelled())
                        return false;
                    const int k = i - 1;
                    keep = facts && facts->frames > 0;
                    if (keep) {
                        // Named by a project file whose own open would not find it already;
                        // without a project file in place, any waits for one.
                        const std::optional<juce::File> by = namingProject(k, *facts, leftover, progress);
                        keep = by.has_value() || !targetSeen.exists();
                        if (by && !namedAsSaveOf(*by, target))
                            namer = *by;
                    }
                    // The same recording at its name (the sweep every save plays) is whole there.
                    if (keep && !read) {
                        folder.read(progress);
                        read = true;
                    }
                    keep = keep && !progress.cancelled() && folder.factsOf(k) != facts;
                }
                if (progress.cancelled())
                    return false;
            }
            sortLeftover(leftover, targets[i], keep, namer, own);
        }
    // Recordings under temporary names no lock lists (their lock moved away,
    // or files of the user's merely named alike, a backup say): nothing
    // proves them a save's. One another project file names goes where its
    // open finds it; any other keeps its name, whatever stands beside it.
    for (int k = 0; k < 2; ++k)
        for (const juce::File& leftover : folder.unlistedOf(k)) {
            const std::optional<CompanionFacts>& facts = folder.factsOfLeftover(leftover, progress);
            if (progress.cancelled())
                return false;
            if (!facts)
                continue;
            const juce::File namer = namerOf(k, *facts, leftover, progress);
            if (progress.cancelled())
                return false;
            if (namer != juce::File())
                sortLeftover(leftover, names[k], true, namer, false);
        }
    return true;
}

void ProjectSaveSet::sortLeftover(const juce::File& leftover, const juce::File& of, bool keep, const juce::File& namer,
                                  bool own)
{
    if (keep) {
        unprovenFiles.add(leftover);
        unprovenTargets.add(of);
        unprovenNamers.add(namer);
        unprovenOwn.add(own);
        unprovenSeen.push_back(stampOf(leftover));
    } else {
        leftoverFiles.add(leftover);
        leftoversSeen.push_back(stampOf(leftover));
    }
}

std::optional<juce::File> ProjectSaveSet::namingProject(int k, const CompanionFacts& recording,
                                                         const juce::File& file, ReadProgress& progress)
{
    // Read only where a recording asks for it: most saves find none.
    if (!namedBeside)
        namedBeside = recordingsNamedBesides(target);
    // A project file of the folder's own before one a save left (the same
    // sweep may be the recording of both).
    std::optional<juce::File> found;
    for (const NamedRecordings& n : *namedBeside)
        if ((!found || namedAsSaveOf(*found, target)) && n.facts.*kCompanionFields[k] == recording
            && !recordingFoundAt(companionsOf(n.project)[k], recording, file.getSize(), progress))
            found = n.project;
    return found;
}

juce::File ProjectSaveSet::namerOf(int k, const CompanionFacts& recording, const juce::File& file,
                                   ReadProgress& progress)
{
    const std::optional<juce::File> by = namingProject(k, recording, file, progress);
    return by && !namedAsSaveOf(*by, target) ? *by : juce::File();
}

bool ProjectSaveSet::owned(int k) const
{
    if (!facts[k])
        return false;
    // Written or read there for this project, and still as it was.
    if (have.known.stated && *facts[k] == have.known.*kCompanionFields[k])
        return true;
    return namedByReplaced(k);
}

bool ProjectSaveSet::namedByReplaced(int k) const
{
    const bool named = replaced && replaced->namesSome();
    return named && facts[k] && *facts[k] == (*replaced).*kCompanionFields[k];
}

bool ProjectSaveSet::keepApart(const juce::File& file, const juce::String& tag)
{
    // A project file kept apart takes a name whose recordings' names are free.
    const juce::File kept = file == target ? keepProjectApart(file, tag) : ::keepApart(file, tag);
    if (kept == juce::File())
        return false;
    renamed.add(renamedLine(file, kept));
    return true;
}

bool ProjectSaveSet::moveAside(int k)
{
    // Another project file's recording, as the survey saw it, goes where its open finds it.
    if (foreignNamers[k] != juce::File() && asSeen(k))
        if (const juce::File moved = moveForProject(names[k], foreignNamers[k], k); moved != juce::File()) {
            renamed.add(renamedLine(names[k], moved) + " (a recording of " + foreignNamers[k].getFileName() + ")");
            return true;
        }
    return keepApart(names[k], "unmatched recording");
}

juce::Array<juce::File> ProjectSaveSet::cutShortSaves() const
{
    juce::Array<juce::File> files;
    for (const NewerSave& save : keptSaves)
        files.add(save.file);
    return files;
}

int32_t ProjectSaveSet::measurementWav(int32_t current) const
{
    switch (mode) {
    case Recordings::write: return 1;
    case Recordings::none: return 0;
    default: return current;
    }
}

bool ProjectSaveSet::prepare(ProjectWrite& content, PendingFiles& files)
{
    // The file names the recordings it goes with; without one, that there is
    // none, so that companions left from before are not taken for its own.
    namedFacts = {true, {}, {}};
    if (mode == Recordings::keep)
        namedFacts = have.known;
    else if (mode == Recordings::name)
        namedFacts = have.absent.named; // not stated for a file from before: it still takes what is there
    files.file.discard();
    if (mode == Recordings::write) {
        const HeldRecording& h = have.held;
        if (!(files.excitation.reserve(modeOf(0)) && files.measurement.reserve(modeOf(1))
              && writeCompanion(files.excitation.handOver(), files.excitation.tempFile(), h.excitation, h.length,
                                h.rate, namedFacts.excitation)
              && writeCompanion(files.measurement.handOver(), files.measurement.tempFile(), h.store, h.total, h.rate,
                                namedFacts.measurement)
              && files.excitation.noteWritten() && files.measurement.noteWritten()))
            return false;
    }
    content.recordings = namedFacts;
    char* temp = nullptr;
    const bool ok = zeq_safe_prepare(target.getFullPathName().toRawUTF8(), &ProjectWrite::write, &content, &temp) == 0;
    files.file.temp.reset(temp);
    return ok;
}

void ProjectSaveSet::writeInstead()
{
    mode = Recordings::write;
    for (int k = 0; k < 2; ++k) {
        stayingFiles.removeFirstMatchingValue(names[k]);
        if (names[k].exists() || names[k].isSymbolicLink())
            leaving.addIfNotAlreadyThere(names[k]);
    }
}

juce::File ProjectSaveSet::modeOf(int k) const
{
    return exists[k] && owned(k) ? names[k] : target;
}

bool ProjectSaveSet::keepCutShortSaves()
{
    for (const NewerSave& save : keptSaves) {
        const juce::File keptAs = keptSaveNameFor(target, save.proven ? kInterruptedSaveTag : kNamedLikeATemporaryFileTag);
        KeepingApart keeping;
        const bool whole = keepSaveApart(save, keptAs, target.existsAsFile() ? target : save.file, keeping);
        if (keeping.cancelled) {
            cancelled = true;
            return false;
        }
        if (!whole) {
            keepFailure = "A save of " + target.getFileName() + " that was cut short"
                          + (save.proven ? ", complete," : "") + " could not be kept as "
                          + keptAs.getFullPathName() + ":\n" + keeping.moves.joinIntoString("\n")
                          + (keeping.waiting ? "\nThe next open of " + keptAs.getFileName()
                                                   + " puts its recordings in place."
                                             : juce::String());
            return false;
        }
        renamed.add(keptSaveLine(save, keptAs));
    }
    return true;
}

bool ProjectSaveSet::write(ProjectWrite content)
{
    // Complete saves that were cut short are kept as projects of their own,
    // with their recordings, before any file of the project moves: a newer
    // one may name the recordings at their names.
    if (!keepCutShortSaves())
        return false;
    // All three files are written and on disk beside their targets before any
    // of them replaces its target.
    PendingFiles files {{names.excitation}, {names.measurement}, {target}};
    PendingFile &excitation = files.excitation, &measurement = files.measurement, &file = files.file;
    bool ok = prepare(content, files);
    // Recordings the save keeps are looked at again, as one that writes them
    // looks at what it replaces: should either no longer be as the survey
    // saw it, the file there is not the project's, and the held recording
    // is written.
    if (ok && mode == Recordings::keep && !(asSeen(0) && asSeen(1))) {
        writeInstead();
        ok = prepare(content, files);
    }
    // A folder standing at a target's name would stop a rename half-way.
    for (const PendingFile* f : {&excitation, &measurement, &file})
        ok = ok && (f->temp == nullptr || !f->target.isDirectory());
    // The written files' names are on disk before any old file leaves its
    // name; a folder that cannot be flushed to disk (a failing medium) fails
    // the save here, with the old project whole.
    ok = ok && zeq_safe_sync_folder(target.getFullPathName().toRawUTF8()) == 0;

    // The recordings the project file on disk names wait under temporary
    // names, where an open of it finds them, while the new file takes its
    // place; everything else stays at its name until then. A file that is
    // not as the survey saw it is not the one it judged: it is kept apart,
    // once the new file is in place.
    PendingFile stale[2] = {{names.excitation}, {names.measurement}};
    // Whatever must leave a name once the new project file is in place can
    // (found out now, while a failure leaves the old project whole).
    for (int k = 0; k < 2 && ok; ++k)
        if ((mode == Recordings::write || leaving.contains(names[k])) && (names[k].exists() || names[k].isSymbolicLink()))
            ok = canMoveApart(names[k], "unmatched recording");
    const bool replacedAsSeen = stampOf(target) == targetSeen;
    for (int k = 0; k < 2 && ok; ++k)
        if (leaving.contains(names[k]) && replacedAsSeen && namedByReplaced(k) && asSeen(k))
            ok = stale[k].stash();
    if (ok)
        writtenDigest = contentDigestOf(file.tempFile());
    // The project file replaces the one the survey saw; whatever else stands
    // there now is kept, never replaced.
    if (ok && targetSeen.exists() && stampOf(target) == targetSeen)
        ok = file.commit(unsynced);
    else if (ok) {
        // A link to nothing the survey saw is kept as what it is; anything
        // else there now was put there meanwhile.
        const bool dangling = danglingSeen.exists() && linkStampOf(target) == danglingSeen;
        ok = (!(target.exists() || target.isSymbolicLink())
              || keepApart(target, dangling ? "link to nothing" : "changed during save"))
             && file.commitNew(unsynced, target);
    }
    if (!ok) {
        for (PendingFile& f : stale)
            f.unstash();
        return false;
    }
    placed = true;
    written = stampOf(target);
    // Where the folder could not be flushed to disk, nothing more leaves its
    // name: the project file in place names its recordings where they wait.
    ok = !unsynced;

    // The new project file is in place: the other files leave the names,
    // the project's own to be removed, any other kept under a new name, and
    // the new recordings take the names without replacing what may have
    // been put there meanwhile.
    for (int k = 0; k < 2 && ok; ++k) {
        if (!leaving.contains(names[k]) || stale[k].temp != nullptr)
            continue;
        if (owned(k) && asSeen(k))
            ok = stale[k].stash();
        else if (names[k].exists() || names[k].isSymbolicLink())
            ok = moveAside(k);
    }
    PendingFile* const fresh[2] = {&excitation, &measurement};
    for (int k : {1, 0}) {
        if (!ok || mode != Recordings::write)
            break;
        if (names[k].exists() || names[k].isSymbolicLink())
            ok = moveAside(k);
        ok = ok && fresh[k]->commitNew(unsynced, target, &stale[k]) && !unsynced;
    }
    // Every name the save gave is on disk before anything of the old project goes.
    if (ok && zeq_safe_sync_folder(target.getFullPathName().toRawUTF8()) != 0)
        unsynced = true;
    ok = ok && !unsynced;
    if (!ok) {
        // The project file in place names them.
        measurement.keep();
        excitation.keep();
    }
    if (unsynced)
        for (PendingFile& f : stale)
            f.keep(); // the older recordings stay, until a save is known to last

    // Kept recordings stand as they were last looked at, just before the
    // project file took its place: a change after that is read next time.
    for (int k = 0; k < 2; ++k) {
        stamps[k] = {};
        if (ok && mode == Recordings::keep)
            stamps[k] = seen[k];
        else if (ok && mode == Recordings::write)
            stamps[k] = stampOf(names[k]);
    }
    // What earlier saves cut short left goes once the new project is whole:
    // until then the project file on disk may name what they hold. A file at
    // a listed name that is no longer as this program left it is kept under
    // a name that says what it is.
    if (ok)
        for (int i = 0; i < leftoverFiles.size(); ++i)
            if (stampOf(leftoverFiles[i]) == leftoversSeen[(size_t)i])
                leftoverFiles[i].deleteFile();
    for (int i = 0; ok && i < unprovenFiles.size(); ++i) {
        if (stampOf(unprovenFiles[i]) != unprovenSeen[(size_t)i])
            continue;
        const juce::File& of = unprovenTargets.getReference(i);
        const juce::File& namer = unprovenNamers.getReference(i);
        // A recording another project file names goes where that project's
        // open finds it; one whose bytes stand there already (the sweep
        // every save plays) is whole there.
        const int k = of == names.excitation ? 0 : 1;
        if (namer != juce::File() && companionsOf(namer)[k].hasIdenticalContentTo(unprovenFiles[i])) {
            unprovenFiles[i].deleteFile();
            continue;
        }
        // What nothing proves a save's own is said to be named like one, no more.
        const bool own = unprovenOwn[i];
        const juce::String unproven = own ? juce::String() : juce::String(", named like a save's temporary file");
        juce::File kept = namer != juce::File() ? moveForProject(unprovenFiles[i], namer, k) : juce::File();
        if (kept != juce::File()) {
            renamed.add(renamedLine(unprovenFiles[i], kept) + " (a recording of " + namer.getFileName() + unproven
                        + ")");
            continue;
        }
        const juce::String tag = own ? kLeftByASaveTag : kNamedLikeATemporaryFileTag;
        kept = moveApart(unprovenFiles[i], of == target ? keptProjectNameFor(of, tag) : keptNameFor(of, tag));
        if (kept != juce::File())
            renamed.add(renamedLine(unprovenFiles[i], kept) + (own ? juce::String() : " (" + unproven.substring(2) + ")"));
    }
    // What keeping a save apart, cut short, left is put in order too.
    bool tidiedUnsynced = false; // the save itself is on disk: this tells of the kept project's moves alone
    if (ok)
        if (const juce::String tidied = tidyKeptSaves(target, tidiedUnsynced); tidied.isNotEmpty())
            renamed.add(tidied);
    return ok;
}

