/*
 * Works out which two WAV files belong to a measurement project, tells whether they are the ones
 * it was saved with, and renames files that are not. Paths come from the project's name; a
 * recording is reduced to frames, channels and a checksum, which are compared with what the
 * project file states. Mismatches become text for the user, with missing files and differing files
 * handled by separate functions. To keep a file apart, a free name is chosen first and then handed
 * to one move routine. Nothing is remembered between calls: each answer is read from the disk when
 * asked.
 */
#include "roomwright/project/ProjectCompanions.h"

#include "common/wav_io.h"
#include "device/zeq_fit_name.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"
#include "roomwright/project/ProjectFile.h"
#include "roomwright/project/ReadProgress.h"
#include "ui/NamedFile.h"
#include "ui/SaveFileExtension.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

const char* const kProjectExtension = ".zeqc";
// Index 0 is the excitation and 1 the measurement, the same order as CompanionNames::operator[].
const char* const kCompanionEndings[2] = {"_excitation.wav", "_measurement.wav"};

// Pointers to members let a loop over k read `stated.*kCompanionFields[k]` beside `names[k]`. If
// the two orders parted, each file would be checked against the other's facts.
CompanionFacts RecordingFacts::* const kCompanionFields[2] = {&RecordingFacts::excitation,
                                                              &RecordingFacts::measurement};

namespace
{
// 65536 frames at a time keep the buffer small however long the recording is, and let a cancel
// take effect between chunks.
constexpr int kReadChunkFrames = 1 << 16;
// Whole numbers a float holds exactly, so the plain equality search in companionsUnusable finds
// them.
constexpr float kCompanionRates[] = {44100.0f, 48000.0f, 96000.0f};
const char* const kExcitationEnding = kCompanionEndings[0];
const char* const kMeasurementEnding = kCompanionEndings[1]; // the longer one

size_t bytesOf(const juce::String& text)
{
    // Folder limits count bytes, not characters: a "ü" takes two in UTF-8.
    return text.getNumBytesAsUTF8();
}

// `stem` followed by `tail`, fitted to `limit` bytes as the save's own names
// are (zeq_fit_name.h): whole where it fits, or where it cannot be fitted.
juce::String fittedName(const juce::String& stem, const juce::String& tail, size_t limit)
{
    if (bytesOf(stem) + bytesOf(tail) <= limit)
        return stem + tail;
    // The C helper's string is released with std::free. On null the name comes back whole and too
    // long, which canMoveApart notices by measuring the result.
    const std::unique_ptr<char, decltype(&std::free)> fitted(zeq_fit_name(stem.toRawUTF8(), tail.toRawUTF8(), limit),
                                                             &std::free);
    return fitted != nullptr ? juce::String::fromUTF8(fitted.get()) : stem + tail;
}

// A kept name for `file` (see keptNameFor) within `limit` bytes.
juce::File keptNameWithin(const juce::File& file, const juce::String& tag, size_t limit)
{
    const juce::String stem = file.getFileNameWithoutExtension(), extension = file.getFileExtension();
    const juce::File folder = file.getParentDirectory();
    juce::File kept = fileNamed(folder, fittedName(stem, " (" + tag + ")" + extension, limit));
    // "hall.zeqc" tagged "old" becomes "hall (old).zeqc", then "hall (old 2).zeqc" and so on. A
    // link whose target is gone does not count as existing but still occupies the name, hence the
    // second test.
    for (int n = 2; kept.exists() || kept.isSymbolicLink(); ++n)
        kept = fileNamed(folder, fittedName(stem, " (" + tag + " " + juce::String(n) + ")" + extension, limit));
    return kept;
}
} // namespace

size_t fileNameLimitIn(const juce::File& folder)
{
    // The limit is asked for with a path inside the folder; "x" is just a placeholder for an entry
    // there.
    return zeq_name_limit(fileNamed(folder, "x").getFullPathName().toRawUTF8());
}

bool companionNamesFit(const juce::File& project)
{
    const size_t limit = fileNameLimitIn(project.getParentDirectory());
    const CompanionNames names = companionsOf(project);
    // With a limit of 255 bytes a stem of 239 still fits, as "_measurement.wav" adds 16; one of
    // 240 does not.
    return bytesOf(names.excitation.getFileName()) <= limit && bytesOf(names.measurement.getFileName()) <= limit;
}

CompanionNames companionsOf(const juce::File& project)
{
    const juce::String name = project.getFileName();
    // "hall.v2.zeqc" gives the stem "hall.v2", while a plain "hall.v2" gives "hall".
    const juce::String stem = endsInExtension(project, kProjectExtension)
                                  ? name.dropLastCharacters((int)std::strlen(kProjectExtension))
                                  : project.getFileNameWithoutExtension();
    const juce::File folder = project.getParentDirectory();
    // Built from the name as it stands: a project "~x.zeqc" keeps its
    // recordings beside it, not in the working folder.
    return {fileNamed(folder, stem + kExcitationEnding), fileNamed(folder, stem + kMeasurementEnding)};
}

std::optional<CompanionFacts> companionFactsOf(const juce::File& wav, ReadProgress& progress)
{
    if (!wav.existsAsFile())
        return std::nullopt;
    wav_info info {};
    // wav_open fills `info`, so nothing may be read from it before the null check. The deleter
    // closes the file on every return below.
    std::unique_ptr<wav_file, decltype(&wav_close)> file(wav_open(wav.getFullPathName().toRawUTF8(), WAV_READ, &info),
                                                         &wav_close);
    if (file == nullptr || info.channels <= 0)
        return std::nullopt;
    // At least one byte is counted per sample, so that progress moves even for an odd bit depth. A
    // 24-bit stereo frame counts 2 * 3 = 6 bytes.
    const int64_t frameBytes = (int64_t)info.channels * std::max(1, info.bits / 8);
    std::vector<float> scratch((size_t)kReadChunkFrames * (size_t)info.channels);
    int64_t left = info.frames;
    while (left > 0) {
        const int want = (int)std::min<int64_t>(left, kReadChunkFrames);
        // A short read means the data ends before the header says it does, so no facts are given
        // rather than facts about a part. The same empty result stands for a cancel.
        if (wav_read_frames(file.get(), scratch.data(), want) != want || !progress.advance(want * frameBytes))
            return std::nullopt;
        left -= want;
    }
    // The checksum is fetched last, once every frame has gone through this handle. A file with no
    // frames skips the loop and still gets its facts.
    return CompanionFacts {(uint64_t)info.frames, (uint64_t)info.channels, wav_data_crc(file.get())};
}

std::optional<RecordingFacts> recordingsStatedIn(const juce::File& project)
{
    if (!project.existsAsFile())
        return std::nullopt;
    // The reason for a failed load is dropped here; callers learn just that nothing is stated.
    std::string problem;
    const std::unique_ptr<dictionary, decltype(&iniparser_freedict)> d(
        iniLoadFileOnce(project.getFullPathName().toRawUTF8(), problem), &iniparser_freedict);
    if (d == nullptr)
        return std::nullopt;
    return readRecordingSection(d.get());
}

juce::Array<juce::File> regularFilesBeside(const juce::File& file,
                                           const std::function<bool(const juce::File&)>& wanted)
{
    juce::Array<juce::File> found;
    for (const juce::File& f : file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*")) {
        struct stat st;
        // The name is tested first, so that unrelated files cost no lstat. lstat looks at the
        // entry itself, where stat would follow a link to its target.
        if (wanted(f) && lstat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode))
            found.add(f);
    }
    return found;
}

bool namedAsSaveOf(const juce::File& f, const juce::File& target)
{
    return zeq_safe_is_temp_name(f.getFileName().toRawUTF8(), target.getFileName().toRawUTF8()) != 0;
}

bool saveFilesMayBeBeside(const juce::File& project)
{
    const CompanionNames names = companionsOf(project);
    const juce::File files[] = {project, names.excitation, names.measurement};
    // Three lookups of lock files come before the listing of the whole folder, which is needed
    // when none is found.
    for (const juce::File& f : files)
        if (zeq_save_lock_file_exists(f.getFullPathName().toRawUTF8()) != 0)
            return true;
    return !regularFilesBeside(project, [&files](const juce::File& f) {
                return namedAsSaveOf(f, files[0]) || namedAsSaveOf(f, files[1]) || namedAsSaveOf(f, files[2]);
            }).isEmpty();
}

std::vector<NamedRecordings> recordingsNamedBesides(const juce::File& project)
{
    std::vector<NamedRecordings> named;
    const auto projectFile = [&project](const juce::File& f) {
        // The project itself is left out, but temporary files of its saves are taken whatever
        // their extension.
        return (endsInExtension(f, kProjectExtension) && f != project) || namedAsSaveOf(f, project);
    };
    // Files that cannot be read, or that name no recording, are passed over without a word.
    for (const juce::File& f : regularFilesBeside(project, projectFile))
        if (const std::optional<RecordingFacts> facts = recordingsStatedIn(f); facts && facts->namesSome())
            named.push_back({f, *facts});
    return named;
}

bool recordingFoundAt(const juce::File& companion, const CompanionFacts& facts, int64_t bytes, ReadProgress& progress)
{
    const auto candidate = [&companion](const juce::File& f) { return f == companion || namedAsSaveOf(f, companion); };
    // The size is compared first because the facts cost a read of the whole file. A cancelled read
    // also ends as false, so the caller has to ask `progress` before taking that as "not there".
    for (const juce::File& f : regularFilesBeside(companion, candidate))
        if (f.getSize() == bytes && companionFactsOf(f, progress) == std::optional<CompanionFacts>(facts))
            return true;
    return false;
}

juce::String companionsUnusable(const wav_info& excitation, const wav_info& measurement, int speakers, int mics)
{
    const bool rateKnown = std::find(std::begin(kCompanionRates), std::end(kCompanionRates), excitation.sample_rate)
                           != std::end(kCompanionRates);
    // The excitation sets the length of one sweep; the measurement must hold one such stretch for
    // each pair of loudspeaker and position.
    const int64_t length = excitation.frames;
    // Only the file that is not mono is named.
    if (excitation.channels != 1 && measurement.channels != 1)
        return "they must be mono.";
    if (excitation.channels != 1)
        return "the excitation file must be mono.";
    if (measurement.channels != 1)
        return "the measurement file must be mono.";
    if (!rateKnown)
        return "their sample rate must be 44100, 48000 or 96000 Hz.";
    if (measurement.sample_rate != excitation.sample_rate)
        return "their sample rates differ.";
    if (length <= 0 || length > INT32_MAX)
        return "the excitation is empty or too long.";
    // An excitation of 48000 frames with 5 loudspeakers at 3 positions needs 720000 frames; more
    // is accepted. The length was limited above, so with 16 loudspeakers and 32 positions the
    // 64-bit product stays below 2^40.
    if (measurement.frames < length * (int64_t)speakers * (int64_t)mics)
        return "the measurement file is shorter than the project needs.";
    return {};
}

juce::String companionsMissing(const CompanionNames& names)
{
    juce::StringArray missing;
    for (int k = 0; k < 2; ++k)
        if (!names[k].existsAsFile())
            missing.add(names[k].getFullPathName());
    // Any count but one falls through to the text naming both files, so call this only when at
    // least one is missing.
    if (missing.size() == 1)
        return "The measurement data (" + missing[0] + " file) is missing!";
    return "The measurement data (" + names.excitation.getFullPathName() + " and "
           + names.measurement.getFullPathName() + " files) are missing!";
}

namespace
{
juce::String channels(uint64_t n)
{
    return juce::String((juce::int64)n) + (n == 1 ? " channel" : " channels");
}

// How the file that holds `found` differs from the recording `wanted`.
juce::String differenceFrom(const std::optional<CompanionFacts>& found, const CompanionFacts& wanted)
{
    // The tests go from coarse to fine, and the last answer is reached by elimination: it holds
    // only if the caller already knows the two differ.
    if (!found)
        return "cannot be read";
    if (found->channels != wanted.channels)
        return "has " + channels(found->channels) + ", not " + juce::String((juce::int64)wanted.channels);
    if (found->frames != wanted.frames)
        return "has " + juce::String((juce::int64)found->frames) + " frames, not "
               + juce::String((juce::int64)wanted.frames);
    return "holds other samples of the same length";
}
} // namespace

juce::String companionsUnlike(const CompanionNames& names, const RecordingFacts& stated,
                              const std::optional<CompanionFacts> (&found)[2])
{
    juce::StringArray paths, differences;
    int last = 0;
    for (int k = 0; k < 2; ++k) {
        const CompanionFacts& wanted = stated.*kCompanionFields[k];
        // A file that is not there is left to companionsMissing. One that is there but could not
        // be read has no facts and counts as different.
        if (!names[k].existsAsFile() || (found[k] && *found[k] == wanted))
            continue;
        paths.add(names[k].getFullPathName());
        differences.add(names[k].getFileName() + " " + differenceFrom(found[k], wanted));
        // Used only when a single file differs, and then it is that file's index.
        last = k;
    }
    if (paths.isEmpty())
        return {};
    const bool one = paths.size() == 1;
    const juce::String head = "The measurement data (" + paths.joinIntoString(" and ") + (one ? " file" : " files")
                              + ") cannot be used: ";
    if (stated.namesNone())
        return head + "this project was saved without a recording.";
    if (one)
        return head + "it is not the recording this project was saved with: it "
               + differenceFrom(found[last], stated.*kCompanionFields[last]) + ".";
    return head + "they are not the recordings this project was saved with: " + differences.joinIntoString("; ") + ".";
}

juce::File keptNameFor(const juce::File& file, const juce::String& tag)
{
    return keptNameWithin(file, tag, fileNameLimitIn(file.getParentDirectory()));
}

juce::File keptProjectNameFor(const juce::File& project, const juce::String& tag,
                              const std::function<bool(const juce::File&)>& locksFree)
{
    // Its recordings' names, which end in more than its extension, must fit too.
    const size_t limit = fileNameLimitIn(project.getParentDirectory());
    const size_t ending = std::strlen(kMeasurementEnding), extension = bytesOf(project.getFileExtension());
    // Takes off the bytes by which the longer recording ending exceeds the extension. With a limit
    // of 255, 16 - 5 = 11 gives 244: a stem of 239 plus ".zeqc", and 239 + 16 is 255 again. The
    // test on `limit` keeps the unsigned subtraction from wrapping.
    const size_t within = ending > extension && limit > ending - extension ? limit - (ending - extension) : limit;
    const auto taken = [](const juce::File& f) { return f.exists() || f.isSymbolicLink(); };
    const auto locked = [](const juce::File& f) {
        return zeq_save_lock_file_exists(f.getFullPathName().toRawUTF8()) != 0;
    };
    for (int n = 1;; ++n) {
        // keptNameWithin has already found the project name itself free. The tag has to change
        // each round, since the same tag would give the same name again and the loop would not
        // end.
        const juce::File kept = keptNameWithin(project, n == 1 ? tag : tag + " " + juce::String(n), within);
        const CompanionNames names = companionsOf(kept);
        if (taken(names.excitation) || taken(names.measurement))
            continue;
        const bool anyLock = locked(kept) || locked(names.excitation) || locked(names.measurement);
        // `locksFree` is asked only when a lock file is there; without it, any lock file rules the
        // name out.
        if (!anyLock || (locksFree && locksFree(kept)))
            return kept;
    }
}

bool canMoveApart(const juce::File& file, const juce::String& tag)
{
    const std::string folder = file.getParentDirectory().getFullPathName().toStdString();
    // The names as the save makes them, cut short where they must be.
    const size_t longest = fileNameLimitIn(file.getParentDirectory());
    const std::unique_ptr<char, decltype(&std::free)> temp(
        zeq_safe_temp_template(file.getFullPathName().toRawUTF8()), &std::free);
    // keptNameFor hands back an overlong name when it cannot shorten it, so its length is measured
    // here.
    if (bytesOf(keptNameFor(file, tag).getFileName()) > longest || temp == nullptr)
        return false;
    struct stat in, st;
    const uid_t me = geteuid();
    // In a sticky folder such as /tmp, a file can be renamed by its owner, the folder's owner or
    // root. A folder that cannot be examined counts as movable, leaving it to the move itself to
    // fail.
    if (stat(folder.c_str(), &in) != 0 || (in.st_mode & S_ISVTX) == 0 || me == 0 || in.st_uid == me)
        return true;
    // A file that is not there blocks nothing; one that is must belong to the effective user.
    return lstat(file.getFullPathName().toRawUTF8(), &st) != 0 || st.st_uid == me;
}

bool tookName(int status, bool& unsynced)
{
    // Once set, the flag stays set, so one variable can be carried through several moves.
    unsynced = unsynced || status == ZEQ_ERR_SYNC;
    return status == 0 || status == ZEQ_ERR_SYNC;
}

// A move whose folder could not be flushed to disk is made all the same; a
// later sync of the folder, the save's or the open's, tells.
juce::File moveApart(const juce::File& file, const juce::File& kept)
{
    bool unsynced = false;
    if (!tookName(zeq_safe_move(file.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()), unsynced))
        return {};
    return kept;
}

juce::File keepProjectApart(const juce::File& project, const juce::String& tag)
{
    // No `locksFree` is passed, so a name with any save lock beside it is skipped.
    return moveApart(project, keptProjectNameFor(project, tag));
}

juce::File keepApart(const juce::File& file, const juce::String& tag)
{
    return moveApart(file, keptNameFor(file, tag));
}

juce::File keepRecordingApart(const juce::File& file)
{
    return keepApart(file, "unmatched recording");
}

juce::String renamedLine(const juce::File& from, const juce::File& to)
{
    return from.getFileName() + " -> " + to.getFileName();
}

juce::String renamedNote(const juce::StringArray& renamed)
{
    if (renamed.isEmpty())
        return {};
    return "So that nothing is lost, the files there were renamed:\n" + renamed.joinIntoString("\n");
}
