// A save stopped at any point, as a kill would stop it: the folder then holds
// the old project whole or the new one whole, and opening the project finds
// it, without a box. This program interposes the calls by which a save
// changes its folder (rename, renameat2, unlink, remove): before each one,
// the folder as it stands is copied aside, which is what a kill right there
// would leave. Each copy is then opened as a user would open the project; an
// open that puts what a save left in order is watched the same way, and its
// copies opened in turn.
// Built with ZEQ_TEST_PLAIN_RENAME, it also plays a file system that has
// neither a rename that refuses to replace (EINVAL) nor hard links (EPERM),
// as some shared-folder, network and FUSE file systems are. Built with
// ZEQ_TEST_REFUSED_MODES, one that refuses every mode change with the errno
// ZEQ_TEST_REFUSE_MODES names (FAT through FUSE: ENOSYS; a bind mount that
// denies them: EPERM).
// Where a kill inside a write would stop a save, no such call is made: just
// before the project file is synced, copies are made with that file cut at
// every block boundary and inside its lines, which is what such a kill
// leaves. The lists of the saves' locks, cut short by ftruncate (as a lock was
// let go of before), are copied just after each cut too.
#include "common/wav_io.h"
#include "device/zeq_safe_file.h"
#include "folder_steps.h"
#include "roomwright/controller/projects_fixture.h"
#include "support/RamTempFolder.h"
#include "support/SaveLeftovers.h"
#include "support/TestShard.h"
#include "support/UsualUmask.h"
#include "support/WithoutPermissionOverride.h"
#ifdef ZEQ_TEST_REFUSED_MODES
#define ZEQ_REFUSED_CALLS_OWN_FSYNC
#include "support/RefusedFileCalls.h"
#endif

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The project's folder and its copies live in memory: what a save leaves is
// decided here by the interposed calls (kills, failing disks), never by the
// disk's own behaviour, and a busy disk beside makes the many syncs slow.
static ::testing::Environment* const ramTemp = ::testing::AddGlobalTestEnvironment(new RamTempFolder);

namespace
{
// Copies of the folder whose project file is cut where a write stopped.
bool cutting = false;
// The folder is also copied just before each sync of a file in it (or of it),
// which is what a kill inside that sync leaves.
bool copyAtSyncs = false;
std::set<std::string> cutCopies;
// A name whose taking fails as on a failing disk (EIO); none while empty.
std::string failingName;
// The steps of the watched folder, each a change of it or a sync of it or
// of a file in it, counted from 1 while `countingSteps`: one whose number is
// in `failingSteps` fails with EIO, as on a failing disk. `atEachStep` runs
// just before each.
bool countingSteps = false;
int stepsTaken = 0;
std::set<int> failingSteps;
std::function<void()> atEachStep;

// Whether the step about to be taken fails.
bool stepFails()
{
    if (atEachStep)
        atEachStep();
    return countingSteps && failingSteps.count(++stepsTaken) > 0;
}

// Where a kill inside the writes of `bytes` leaves the file: at every block
// boundary of the writer's buffer (4 KiB), and from the recordings' section
// on, where a cut file still names its recordings, at every block boundary
// of a 1 KiB file system, inside each line of that section and the first
// line of each section after it (in its key, and just after its " = "), and
// before its last byte.
std::set<size_t> cutPoints(const std::string& bytes)
{
    std::set<size_t> at;
    auto insideLineAfter = [&](size_t from) {
        const size_t line = bytes.find('\n', from);
        const size_t end = line == std::string::npos ? line : bytes.find('\n', line + 1);
        if (end == std::string::npos)
            return;
        if (line + 4 < end)
            at.insert(line + 4);
        const size_t equals = bytes.find(" = ", line + 1);
        if (equals != std::string::npos && equals + 3 < end)
            at.insert(equals + 3);
    };
    for (size_t block = 4096; block < bytes.size(); block += 4096)
        at.insert(block);
    const size_t recordings = bytes.find("\n[recordings]");
    if (recordings == std::string::npos)
        return at;
    for (size_t block = (recordings / 1024 + 1) * 1024; block < bytes.size(); block += 1024)
        at.insert(block);
    const size_t after = bytes.find("\n[", recordings + 1);
    for (size_t line = recordings + 1; line != std::string::npos && line < after; line = bytes.find('\n', line + 1))
        insideLineAfter(line);
    for (size_t section = after; section != std::string::npos; section = bytes.find("\n[", section + 1))
        insideLineAfter(section + 1);
    at.insert(bytes.size() - 1);
    return at;
}

// The project file open as `fd`, written but not yet synced: a copy of the
// folder for each place a kill inside its writes would have stopped it.
void copyCuts(int fd)
{
    const std::string path = pathOf(fd);
    const size_t slash = path.rfind('/');
    static std::set<std::string> cut; // once each: the commit syncs it again, whole
    if (!cutting || copying || !inWatched(path.c_str()) || path.compare(slash + 1, 14, "p.zeqc.saving-") != 0
        || !cut.insert(path).second)
        return;
    juce::MemoryBlock block;
    juce::File(path).loadFileAsData(block); // the writer's own descriptor only writes
    const std::string bytes((const char*)block.getData(), block.getSize());
    for (size_t cut : cutPoints(bytes)) {
        copyFolder();
        cutCopies.insert(copies.back());
        if (truncate((copies.back() + path.substr(slash)).c_str(), (off_t)cut) != 0)
            ADD_FAILURE() << "could not cut " << path;
    }
}

// A take of the failing name fails.
bool failsAt(const char* to)
{
    if (failingName.empty() || to == nullptr || failingName != to)
        return false;
    errno = EIO;
    return true;
}
} // namespace

// Before each change of the watched folder, the copy a kill there would leave.
int folder_steps::before(const Step& step)
{
    const bool links = step.call == Call::link || step.call == Call::linkat;
#ifdef ZEQ_TEST_PLAIN_RENAME
    // Neither a rename that refuses to replace nor hard links.
    if (step.call == Call::renameat2 && step.flags != 0)
        return EINVAL;
    if (links)
        return EPERM;
#endif
    if (links)
        return 0;
    if (inWatched(step.from) || inWatched(step.to)) {
        copyFolder();
        if (stepFails())
            return EIO;
    }
    return failsAt(step.to) ? EIO : 0;
}

void folder_steps::after(const Step&, int) {}

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    copyCuts(fd);
    if (copyAtSyncs && !watched.empty() && inWatched(pathOf(fd).c_str()))
        copyFolder();
    if (!watched.empty() && inWatched(pathOf(fd).c_str()) && stepFails()) {
        errno = EIO;
        return -1;
    }
#ifdef ZEQ_TEST_REFUSED_MODES
    if (refused_calls::refuseSync(fd))
        return -1;
#endif
    return real(fd);
}

extern "C" int ftruncate(int fd, off_t length) noexcept
{
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    const int result = real(fd, length);
    if (inWatched(pathOf(fd).c_str()))
        copyFolder();
    return result;
}

namespace
{
// The kill points of one save, each opened; the projects found, counted.
struct Found
{
    int older = 0, newer = 0, none = 0;
    int keptApart = 0; // opens that kept files at the recordings' names under new names, and said so
    int offered = 0;   // opens that offered a newer save, its project file written but not in place
    int cutsOffered = 0; // of those, opens of a copy whose project file a kill inside its writes cut short
    int cutsOpened = 0;  // copies with a project file cut short, opened
};

// Device settings a project carries, told apart from the defaults.
struct DeviceMarks
{
    float volume_dB = -30.0f;
    float treble_dB = 3.5f;

    void set() const
    {
        deviceSettingsSource = 2;
        deviceControl.volume_dB = volume_dB;
        devicePresets.preset[0].treble_gain_dB = treble_dB;
    }

    // Before an open: the defaults, which an open that takes no device
    // settings leaves.
    static void clear()
    {
        zeq_control_init(&deviceControl);
        zeq_presets_init(&devicePresets);
    }

    void expectOpened(const char* when) const
    {
        EXPECT_EQ(deviceSettingsSource, 2) << when;
        EXPECT_EQ(deviceControl.volume_dB, volume_dB) << when;
        EXPECT_EQ(devicePresets.preset[0].treble_gain_dB, treble_dB) << when;
    }
};

// Names of temporary files of saves, and of save locks, in `dir`.
int saveFilesIn(const juce::File& dir)
{
    int n = 0;
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false))
        n += f.getFileName().contains(".saving-") ? 1 : 0;
    return n;
}

// Every file of the folder, by name, with its bytes; the locks of saves
// (empty, and gone with the save) aside.
std::map<std::string, juce::MemoryBlock> folderFiles(const juce::File& dir)
{
    std::map<std::string, juce::MemoryBlock> found;
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false))
        if (!f.getFileName().endsWith(".saving-lock"))
            found[f.getFileName().toStdString()] = fileBytes(f);
    return found;
}

// Every file of the folder, by name, with its bytes, mode and time.
std::map<std::string, std::string> folderState(const juce::File& dir)
{
    std::map<std::string, std::string> state;
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false)) {
        struct stat st;
        lstat(f.getFullPathName().toRawUTF8(), &st);
        const juce::MemoryBlock bytes = fileBytes(f);
        state[f.getFileName().toStdString()] = std::string((const char*)bytes.getData(), bytes.getSize()) + "|"
                                                + std::to_string(st.st_mode) + "|"
                                                + std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
    }
    return state;
}

// A digest of folderState, locks included: all an open goes by.
size_t stateOf(const juce::File& dir)
{
    std::string state;
    for (const auto& [name, file] : folderState(dir))
        state += name + '/' + file + '\n';
    return std::hash<std::string> {}(state);
}

// Every file of `before` is in `dir`, byte for byte, under any name.
bool allStillIn(const std::map<std::string, juce::MemoryBlock>& before, const juce::File& dir)
{
    std::map<std::string, juce::MemoryBlock> after = folderFiles(dir);
    for (const auto& file : before) {
        const auto same =
            std::find_if(after.begin(), after.end(), [&](const auto& f) { return f.second == file.second; });
        if (same == after.end()) {
            ADD_FAILURE() << file.first << " is gone";
            return false;
        }
        after.erase(same);
    }
    return true;
}

class SaveKillTest : public ProjectsTest
{
protected:
    // Runs `save` on the project "p.zeqc" of the fixture's folder, copying
    // the folder before each change it makes, and once at the end.
    void watchSave(const std::function<void()>& save)
    {
        copies.clear();
        copiesRoot = folder.getFile().getSiblingFile(folder.getFile().getFileName() + "-kills").getFullPathName().toStdString();
        juce::File(copiesRoot).deleteRecursively();
        mkdir(copiesRoot.c_str(), 0755);
        watched = folder.getFile().getFullPathName().toStdString();
        save();
        copyFolder();
        watched.clear();
    }

    void TearDown() override
    {
        juce::File(copiesRoot).deleteRecursively();
        cutting = false;
        copyAtSyncs = false;
        cutCopies.clear();
        failingName.clear();
        ProjectsTest::TearDown();
    }

    // In every copy, the recordings of "p.zeqc" are these, byte for byte.
    void expectRecordingsInEveryCopy(const juce::MemoryBlock& excitation, const juce::MemoryBlock& measurement)
    {
        for (const std::string& copy : copies) {
            SCOPED_TRACE(copy);
            EXPECT_TRUE(fileBytes(juce::File(copy).getChildFile("p_excitation.wav")) == excitation);
            EXPECT_TRUE(fileBytes(juce::File(copy).getChildFile("p_measurement.wav")) == measurement);
        }
    }

    // Opens the project in every copy (openCopy); the answers to a newer
    // save's offer alternate.
    Found openEveryCopy(const std::vector<float>* older, float olderTrim, const std::vector<float>* newer,
                        float newerTrim)
    {
        Found found;
        for (const std::string& copy : copies)
            openCopy(copy, (found.offered % 2) == 1, older, olderTrim, newer, newerTrim, found);
        return found;
    }

    // Opens the project in the copy `copy`: it is the older or the newer
    // one, whole (its recording and its mixer), and opens without a box; or,
    // where it never existed, there is no project file. Where the save
    // stopped with the newer project file written but not yet in place, the
    // open offers it, and `takeNewer` answers; the newer save declined is
    // kept whole under a name of its own. True when it was offered.
    bool openCopy(const std::string& copy, bool takeNewer, const std::vector<float>* older, float olderTrim,
                  const std::vector<float>* newer, float newerTrim, Found& found)
    {
        SCOPED_TRACE(copy);
        const juce::File project = juce::File(copy).getChildFile("p.zeqc");
        if (!project.exists()) {
            EXPECT_EQ(older, nullptr) << "the old project file is gone";
            ++found.none;
            return false;
        }
        // A newer save kept apart by an open stopped on its way.
        const juce::File keptNewer = juce::File(copy).getChildFile("p (interrupted save).zeqc");
        const bool keptBefore = keptNewer.exists();
        // The open removes nothing. Files it finds at the recordings'
        // names that the project was not saved with, it may keep under
        // new names, and then says so; it asks nothing else.
        auto before = folderFiles(juce::File(copy));
        // Copies an open stopped on its way made for a newer save it was
        // keeping apart are what that open left: they go.
        for (auto f = before.begin(); f != before.end();)
            f = f->first.rfind("p (interrupted save)", 0) == 0 && f->first.find(".saving-") != std::string::npos
                    ? before.erase(f)
                    : std::next(f);
        const bool cut = cutCopies.count(copy) > 0;
        const size_t asked = dialogs.requests().size();
        dialogs.expectAlertIfAsked("Newer save found", takeNewer ? 1 : 2);
        dialogs.expectAlert("Warning", 1);
        EXPECT_TRUE(open(project, "opened"));
        const bool offered = dialogs.requests().size() > asked && dialogs.requests()[asked].title == "Newer save found";
        EXPECT_FALSE(offered && cut) << "a project file cut short was offered";
        found.cutsOffered += offered && cut ? 1 : 0;
        if (dialogs.dropPending() == 0) {
            const juce::String told = dialogs.last().message;
            const bool keptApart = told.contains("So that nothing is lost, the files there were renamed");
            // A newer save an open stopped on its way had kept apart gets its recordings.
            const bool finishedKept = keptBefore && told.contains("had its recordings waiting under temporary names");
            EXPECT_TRUE(keptApart || finishedKept || (offered && !takeNewer && told.contains("The newer save was kept as")))
                << dialogs.last().title << ": " << told;
            // Taking a newer save keeps the older recordings at its names apart.
            found.keptApart += keptApart && !offered ? 1 : 0;
        }
        // The newer save, once taken, is the project file.
        auto kept = before;
        if (offered && takeNewer)
            kept.erase("p.zeqc");
        EXPECT_TRUE(allStillIn(kept, juce::File(copy)));
        const float trim = currentMixer.gain_trim[0];
        const bool isNewer = trim == newerTrim;
        EXPECT_TRUE(isNewer || trim == olderTrim) << trim;
        const std::vector<float>* recording = isNewer ? newer : older;
        expectRecording(recording, isNewer ? "newer" : "older");
        if (projectMode)
            expectProjectMode(juce::File(copy), *projectMode, "opened");
        ++(isNewer ? found.newer : found.older);
        if (offered) {
            ++found.offered;
            EXPECT_EQ(isNewer, takeNewer);
        }

        // One more Save keeps what opened, asks nothing, and leaves no
        // temporary file of a save and no lock. A file cut short in a
        // copy is no longer the file its save made (a copy is another
        // file): it is kept under a name that says what it is, and so is a
        // newer project file that names no recordings (a project from
        // before), which the open could not offer; a box says so.
        // Of the many cuts, every fourth is saved once more.
        if (cut && (found.cutsOpened++ % 4) != 0)
            return offered;
        size_t beforeSave = dialogs.requests().size();
        dialogs.expectAlertIfAsked("Warning", 1);
        EXPECT_TRUE(delegate.saveMeasurement());
        if (dialogs.dropPending() == 0) {
            // Only what a save cut short wrote whole and the open did not
            // offer (one of a project from before that names no recordings)
            // is kept so, under a name that says so; a cut file, which its
            // lock no longer proves the save's, under one that says it was
            // named like a temporary file.
            const juce::String told = dialogs.last().message;
            EXPECT_TRUE(told.contains("p (left by an interrupted save).zeqc")
                        || told.contains("p (named like a temporary file).zeqc"))
                << told;
            ++beforeSave;
        }
        EXPECT_EQ(dialogs.requests().size(), beforeSave) << dialogs.last().title << ": " << dialogs.last().message;
        // A newer save an open stopped on its way had kept apart is a
        // project of its own: whole, its own open finishes what was left.
        if (keptBefore)
            expectKeptNewerSave(keptNewer, newer, newerTrim, beforeSave);
        EXPECT_EQ(saveFilesIn(juce::File(copy)), 0) << "temporary files or locks left for good";
        // A newer save is kept under one name, however often its keeping was stopped.
        EXPECT_FALSE(juce::File(copy).getChildFile("p (interrupted save 2).zeqc").exists());
        if (projectMode)
            expectProjectMode(juce::File(copy), *projectMode, "after one more save");
        EXPECT_TRUE(open(project, "after one more save"));
        EXPECT_EQ(dialogs.requests().size(), beforeSave) << dialogs.last().title << ": " << dialogs.last().message;
        EXPECT_EQ(currentMixer.gain_trim[0], trim);
        expectRecording(recording, "after one more save");

        // The newer save declined is whole under its own name.
        if (offered && !takeNewer)
            expectKeptNewerSave(keptNewer, newer, newerTrim, beforeSave);
        return offered;
    }

    // The newer save kept as `keptNewer` opens whole, asking nothing.
    void expectKeptNewerSave(const juce::File& keptNewer, const std::vector<float>* newer, float newerTrim,
                             size_t asked)
    {
        EXPECT_TRUE(open(keptNewer, "kept newer save"));
        EXPECT_EQ(currentMixer.gain_trim[0], newerTrim);
        expectRecording(newer, "kept newer save");
        EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
    }

    // A copy of the folder `dir`, as a kill would have left it.
    static std::string copyOf(const std::string& dir)
    {
        const std::string was = watched;
        watched = dir;
        copyFolder();
        watched = was;
        return copies.back();
    }

    // The save watched last, stopped at each step, and each copy's open,
    // putting what the save left in order, itself stopped at each step:
    // watched once per answer where it offers a newer save. Every copy of
    // such an open opens whole (openCopy) with each answer.
    // With `lastOnly`, only the last step that offers a newer save is
    // watched so; with `finishing`, also the first at which the open
    // finishes a save whose project file had taken its place.
    Found openEveryCopyStoppedInItsOpen(const std::vector<float>* older, float olderTrim,
                                        const std::vector<float>* newer, float newerTrim, bool lastOnly = false,
                                        bool finishing = false)
    {
        Found found;
        const std::vector<std::string> saves = copies;
        std::set<size_t> tried; // folders as they stood, opened once each
        // A save stopped with its newer project file written and the older
        // one in place: the first and the last such step.
        std::vector<std::string> offering;
        std::string finished;
        for (const std::string& stopped : saves) {
            const juce::File dir(stopped);
            const bool aside = !dir.findChildFiles(juce::File::findFiles, false, "p.zeqc.saving-??????").isEmpty();
            if (dir.getChildFile("p.zeqc").exists() && aside)
                offering.push_back(stopped);
            if (finished.empty() && finishing && !aside
                && !dir.findChildFiles(juce::File::findFiles, false, "p_*.wav.saving-??????").isEmpty())
                finished = stopped;
        }
        if (offering.size() > 2)
            offering.erase(offering.begin() + 1, offering.end() - 1);
        if (lastOnly && offering.size() > 1)
            offering.erase(offering.begin(), offering.end() - 1);
        EXPECT_FALSE(offering.empty());
        EXPECT_TRUE(!finishing || !finished.empty());
        if (!finished.empty())
            offering.push_back(finished);
        for (const std::string& stopped : offering) {
            SCOPED_TRACE(stopped);
            const bool offers = stopped != finished;
            for (const bool takeNewer : {true, false}) {
                if (!offers && !takeNewer)
                    break;
                const std::string opening = copyOf(stopped);
                copies.clear();
                watched = opening;
                const size_t asked = dialogs.requests().size();
                dialogs.expectAlertIfAsked("Newer save found", takeNewer ? 1 : 2);
                dialogs.expectAlertIfAsked("Warning", 1);
                EXPECT_TRUE(open(juce::File(opening).getChildFile("p.zeqc"), "opened, watched"));
                copyFolder();
                watched.clear();
                dialogs.dropPending();
                const bool offered = dialogs.requests().size() > asked && dialogs.requests()[asked].title == "Newer save found";
                EXPECT_EQ(offered, offers);
                if (offered != offers)
                    break;
                const std::vector<std::string> steps = copies;
                for (const std::string& step : steps) {
                    if (!tried.insert(stateOf(juce::File(step))).second)
                        continue;
                    const std::string again = copyOf(step);
                    if (openCopy(step, true, older, olderTrim, newer, newerTrim, found))
                        openCopy(again, false, older, olderTrim, newer, newerTrim, found);
                }
            }
        }
        return found;
    }

    // Opens `project` afresh; with `device` set, the device settings it
    // carries must come with it.
    bool open(const juce::File& project, const char* when)
    {
        if (device)
            DeviceMarks::clear();
        const bool opened = loadFresh(project);
        if (opened && device)
            device->expectOpened(when);
        return opened;
    }

    std::optional<DeviceMarks> device;
    // The mode of every file of the project, where the test gave them one.
    std::optional<unsigned> projectMode;

    // Every project file and recording of `dir` has the mode `mode`.
    static void expectProjectMode(const juce::File& dir, unsigned mode, const char* when)
    {
        for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false))
            if (f.hasFileExtension(".zeqc") || f.hasFileExtension(".wav")) {
                struct stat st;
                ASSERT_EQ(lstat(f.getFullPathName().toRawUTF8(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, mode) << f.getFileName() << ", " << when;
            }
    }

    // No file of the folder `dir`, the saves' locks and the placeholders of
    // moves included, is readable or writable by more users than `mode` lets.
    static void expectReadableByNoMore(const std::string& dir, unsigned mode)
    {
        for (const juce::File& f : juce::File(dir).findChildFiles(juce::File::findFiles, false)) {
            struct stat st;
            if (lstat(f.getFullPathName().toRawUTF8(), &st) != 0)
                continue;
            EXPECT_EQ(st.st_mode & 0666 & ~mode, 0u) << f.getFileName() << " is " << std::oct << (st.st_mode & 07777);
        }
    }

    // The older and the newer project's recordings of a watched save (the
    // older one's trim -1 dB, the newer one's -2 dB).
    struct Saved
    {
        std::vector<float> older, newer;
    };

    // "p.zeqc" saved with a recording, then saved, watched, with a new one.
    Saved newRecordingOverTheOldOne()
    {
        Saved s;
        s.older = ownProject(1.0f, -1.0f);
        EXPECT_TRUE(saveAs(file("p.zeqc")));
        s.newer = ownProject(0.5f, -2.0f);
        delegate.recordingSaved = false;
        watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
        return s;
    }

    // "p.zeqc" saved with a recording, then saved, watched, with another trim.
    Saved saveThatKeepsTheRecordings()
    {
        Saved s;
        s.older = s.newer = ownProject(1.0f, -1.0f);
        EXPECT_TRUE(saveAs(file("p.zeqc")));
        currentMixer.gain_trim[0] = -2.0f;
        watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
        return s;
    }

    // openedOlderProject, then saved, watched, with a new recording.
    Saved newRecordingOverAnOlderProject()
    {
        Saved s;
        s.older = openedOlderProject();
        s.newer = ownProject(0.5f, -2.0f);
        delegate.recordingSaved = false;
        watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
        return s;
    }

    // openEveryCopyStoppedInItsOpen of the save `s`: both projects open.
    void expectEveryOpenStoppedInItsWayWhole(const Saved& s)
    {
        const Found found = openEveryCopyStoppedInItsOpen(&s.older, -1.0f, &s.newer, -2.0f);
        EXPECT_GT(found.offered, 0);
        EXPECT_GT(found.older, 0);
        EXPECT_GT(found.newer, 0);
    }

    // "p.zeqc" saved as the program wrote it before projects named their
    // recordings, and opened with them; what it recorded is returned.
    std::vector<float> openedOlderProject()
    {
        const std::vector<float> recording = ownProject(1.0f, -1.0f);
        EXPECT_TRUE(saveAs(file("p.zeqc")));
        asOlderFile(file("p.zeqc"));
        EXPECT_TRUE(loadFresh(file("p.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(recording));
        return recording;
    }

    static void expectRecording(const std::vector<float>* recording, const char* which)
    {
        if (recording != nullptr)
            EXPECT_TRUE(loadedRecordingIs(*recording)) << which;
        else
            EXPECT_FALSE(measurementRecording != nullptr) << which;
    }
};
} // namespace

// A new recording saved over the project's old one: the project file first,
// then each recording, each step a place to stop.
TEST_F(SaveKillTest, ANewRecordingOverTheOldOne)
{
    const Saved s = newRecordingOverTheOldOne();
    ASSERT_FALSE(delegate.hasUnsavedChanges());
    const Found found = openEveryCopy(&s.older, -1.0f, &s.newer, -2.0f);
    EXPECT_GT(found.offered, 0); // stopped just before the project file's rename
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 2); // the project file in place, then each recording
}

TEST_F(SaveKillTest, TheFirstSaveOfAProject)
{
    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    watchSave([this] { ASSERT_TRUE(saveAs(file("p.zeqc"))); });
    const Found found = openEveryCopy(nullptr, 0.0f, &newer, -2.0f);
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.none, 0);
    EXPECT_GT(found.newer, 2);
}

// Saved without its recording: the old recordings go, but only once the new
// project file, which names none, is in place.
TEST_F(SaveKillTest, ASaveWithoutTheRecording)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    delegate.initCalibrationLibrary(nullptr, 0, true);
    currentMixer.gain_trim[0] = -2.0f;
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
    const Found found = openEveryCopy(&older, -1.0f, nullptr, -2.0f);
    EXPECT_GT(found.offered, 1); // both answers: taken, the old recordings are kept apart
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 0);
}

// A project that has no recording, saved again: its newer settings, written
// but not yet in place, are offered as well and never lost.
TEST_F(SaveKillTest, AProjectWithoutARecordingSavedAgain)
{
    ownProject(1.0f, -1.0f);
    delegate.initCalibrationLibrary(nullptr, 0, true);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    currentMixer.gain_trim[0] = -2.0f;
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
    const Found found = openEveryCopy(nullptr, -1.0f, nullptr, -2.0f);
    EXPECT_GT(found.offered, 0); // stopped just before the project file's rename
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 0);
}

// A project saved without recordings, beside a newer project file that a
// save of it left and that no lock lists any longer: the open keeps that
// file where an open finds it and says it was named like a temporary file
// (nothing proves more), and, as the project has no
// recordings, says nothing of recordings missing. Before, the newer file
// stayed under its temporary name for good.
TEST_F(SaveKillTest, AProjectFileNoLockListsIsKeptBesideAProjectSavedWithoutRecordings)
{
    ownProject(1.0f, -1.0f);
    delegate.initCalibrationLibrary(nullptr, 0, true);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    currentMixer.gain_trim[0] = -2.0f;
    ASSERT_TRUE(saveAs(file("q.zeqc")));
    ASSERT_TRUE(file("q.zeqc").moveFileTo(file("p.zeqc.saving-Ab12Cd")));

    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    const juce::String told = dialogs.last().message;
    EXPECT_TRUE(told.contains("p.zeqc.saving-Ab12Cd -> p (named like a temporary file).zeqc")) << told;
    EXPECT_FALSE(told.contains("missing")) << told;
    EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
    EXPECT_EQ(saveFilesIn(folder.getFile()), 0);
    ASSERT_TRUE(loadFresh(file("p (named like a temporary file).zeqc")));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    EXPECT_EQ(dialogs.pending(), 0);
}

// The recordings kept as they are: only the project file changes.
TEST_F(SaveKillTest, ASaveThatKeepsTheRecordings)
{
    const Saved s = saveThatKeepsTheRecordings();
    const Found found = openEveryCopy(&s.older, -1.0f, &s.older, -2.0f);
    EXPECT_GT(found.offered, 0); // stopped just before the project file's rename
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 0);
}

// A project from before projects named their recordings, whose measurement
// file it cannot use (stereo), saved without a recording: wherever the save
// stops, both files are in the folder, byte for byte, at their names. Before,
// the save deleted them.
TEST_F(SaveKillTest, RecordingsAnOlderProjectCannotUseAreNeverLost)
{
    ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    asOlderFile(file("p.zeqc"));
    wav_info info {};
    info.channels = 2;
    info.sample_rate = 48000.0f;
    info.sample_type = WAV_S16;
    wav_file* stereo = wav_open(file("p_measurement.wav").getFullPathName().toRawUTF8(), WAV_WRITE, &info);
    ASSERT_NE(stereo, nullptr);
    const std::vector<float> frames(2000, 0.25f);
    ASSERT_EQ(wav_write_frames(stereo, frames.data(), 1000), 1000);
    ASSERT_EQ(wav_close(stereo), 0);
    const juce::MemoryBlock excitation = fileBytes(file("p_excitation.wav"));
    const juce::MemoryBlock measurement = fileBytes(file("p_measurement.wav"));

    dialogs.expectAlert("Warning", 1);
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    ASSERT_FALSE(delegate.hasMeasurement());
    currentMixer.gain_trim[0] = -2.0f;
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
    ASSERT_GT(copies.size(), 2u);
    expectRecordingsInEveryCopy(excitation, measurement);
}

// A project from before projects named their recordings, opened while its
// recordings were away, then put back and saved: wherever the save stops,
// the project opens with them.
TEST_F(SaveKillTest, RecordingsPutBackAfterAnOpenWithoutThem)
{
    const std::vector<float> recording = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    asOlderFile(file("p.zeqc"));
    const juce::File away = folder.getFile().getSiblingFile(folder.getFile().getFileName() + "-away");
    ASSERT_TRUE(away.createDirectory());
    for (const char* name : {"p_excitation.wav", "p_measurement.wav"})
        ASSERT_TRUE(file(name).moveFileTo(away.getChildFile(name)));
    dialogs.expectAlert("Warning", 1); // they are missing
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    ASSERT_FALSE(delegate.hasMeasurement());
    for (const char* name : {"p_excitation.wav", "p_measurement.wav"})
        ASSERT_TRUE(away.getChildFile(name).moveFileTo(file(name)));
    ASSERT_TRUE(away.deleteRecursively());

    currentMixer.gain_trim[0] = -2.0f;
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
    const Found found = openEveryCopy(&recording, -1.0f, &recording, -2.0f);
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 0);
}

// Save As onto the project's own file, whose recordings are 24-bit files of
// another program: wherever the save stops, they are there byte for byte.
TEST_F(SaveKillTest, SaveAsOntoItsOwnFileKeepsRecordingsItDidNotWrite)
{
    const std::vector<float> recording = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    rewriteRecordings(file("p.zeqc"), WAV_S24, 0);
    asOlderFile(file("p.zeqc"));
    const juce::MemoryBlock excitation = fileBytes(file("p_excitation.wav"));
    const juce::MemoryBlock measurement = fileBytes(file("p_measurement.wav"));
    ASSERT_TRUE(loadFresh(file("p.zeqc")));

    currentMixer.gain_trim[0] = -2.0f;
    watchSave([this] { ASSERT_TRUE(saveAs(file("p.zeqc"))); });
    expectRecordingsInEveryCopy(excitation, measurement);
    const Found found = openEveryCopy(&recording, -1.0f, &recording, -2.0f);
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 0);
}

// Save As of another project over this one, the user having said Overwrite:
// wherever the save stops, one of the two projects opens whole.
TEST_F(SaveKillTest, SaveAsOverAnotherProject)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    ASSERT_TRUE(saveAs(file("q.zeqc")));
    watchSave([this] { ASSERT_TRUE(saveAs(file("p.zeqc"))); });
    const Found found = openEveryCopy(&older, -1.0f, &newer, -2.0f);
    EXPECT_GT(found.offered, 0); // stopped just before the project file's rename
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 2);
}

// A save over a project that a save cut short left with its recordings
// under temporary names: wherever this save stops, the project opens whole,
// as the cut-short save made it or as this one makes it.
TEST_F(SaveKillTest, ASaveOverWhatASaveCutShortLeft)
{
    std::vector<float> cutShort;
    ASSERT_NO_FATAL_FAILURE(projectCutShortAfterItsFile(cutShort));

    const std::vector<float> newer = ownProject(0.25f, -3.0f);
    watchSave([this] { ASSERT_TRUE(saveAs(file("p.zeqc"))); });
    const Found found = openEveryCopy(&cutShort, -2.0f, &newer, -3.0f);
    EXPECT_EQ(found.keptApart, 0); // found without a word
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 2);
}

// Projects from before projects named their recordings, each opened with its
// recordings, then saved in a way that moves them: wherever the save stops,
// the older project opens whole, with its recordings at their names, or the
// newer one does. Before, a save stopped after it had moved the recordings
// aside and before it replaced the project file left the older file, which
// names no recordings, without any; the next save then removed them.

// A new recording saved over the older project's own.
TEST_F(SaveKillTest, ANewRecordingOverAnOlderProject)
{
    const Saved s = newRecordingOverAnOlderProject();
    const Found found = openEveryCopy(&s.older, -1.0f, &s.newer, -2.0f);
    EXPECT_GT(found.offered, 0); // stopped just before the project file's rename
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 2);
}

// The older project saved without its recording.
TEST_F(SaveKillTest, AnOlderProjectSavedWithoutItsRecording)
{
    const std::vector<float> older = openedOlderProject();
    delegate.initCalibrationLibrary(nullptr, 0, true);
    currentMixer.gain_trim[0] = -2.0f;
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
    const Found found = openEveryCopy(&older, -1.0f, nullptr, -2.0f);
    EXPECT_GT(found.offered, 0); // stopped just before the project file's rename
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 0);
}

// Save As onto the older project's own file, with a new recording.
TEST_F(SaveKillTest, SaveAsOntoAnOlderProjectsOwnFile)
{
    const std::vector<float> older = openedOlderProject();
    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    watchSave([this] { ASSERT_TRUE(saveAs(file("p.zeqc"))); });
    const Found found = openEveryCopy(&older, -1.0f, &newer, -2.0f);
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 2);
}

// Save As of another project over the older one: its recordings, which no
// file names, are kept under new names once the new project file is in place.
TEST_F(SaveKillTest, ASaveOverAnOlderProject)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    asOlderFile(file("p.zeqc"));
    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    ASSERT_TRUE(saveAs(file("q.zeqc")));
    dialogs.expectFile("Save measurement data as...", file("p.zeqc"));
    dialogs.expectAlert("File already exists", 1);
    dialogs.expectAlert("Warning", 1); // where they were kept
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurementAs()); });
    EXPECT_TRUE(dialogs.last().message.contains("p_measurement.wav -> p_measurement (unmatched recording).wav"));
    const Found found = openEveryCopy(&older, -1.0f, &newer, -2.0f);
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 2);
}

// A project that carries device settings (read from a device, or given a
// settings file), so that its file holds their sections after the
// recordings', saved with a new recording: stopped at every step, and with
// its project file cut at every block boundary of its writes and inside its
// lines, where a kill inside a write would stop it. No cut file is offered as
// a newer save, and every copy opens whole, with its device settings, through
// one more Save. Before, cuts that still parsed were offered as complete, and
// "Open Newer Save" put them in place of the project file.
TEST_F(SaveKillTest, AProjectWithDeviceSettingsStoppedInsideItsProjectFilesWrites)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    device = DeviceMarks {};
    device->set();
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    const std::vector<float> newer = ownProject(0.5f, -2.0f);
    delegate.recordingSaved = false;
    cutting = true;
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
    ASSERT_GT(cutCopies.size(), 40u);
    const Found found = openEveryCopy(&older, -1.0f, &newer, -2.0f);
    EXPECT_EQ(found.cutsOffered, 0);
    EXPECT_GT(found.offered, 0); // the whole one, stopped just before the project file's rename
    EXPECT_GT(found.older, (int)cutCopies.size());
    EXPECT_GT(found.newer, 2);
}

// The open that puts what a save cut short left in order is a save too:
// stopped at any step, with either answer to a newer save's offer, the next
// open finds the older or the newer project whole, with its recordings,
// whichever answer it is given, and one more Save leaves nothing of either.
// Each save below is stopped at every step, the open of each copy at every
// step (once per answer), and each copy of that opened with each answer.
// Before, an open stopped while "Open Newer Save" put the newer recordings in
// place had moved the older ones to a name no lock listed, and the next "Open
// Older Save" opened the project without them; one stopped while "Open Older
// Save" copied the newer save away left the copy's temporary file for good.

TEST_F(SaveKillTest, OpensStoppedAfterANewRecordingOverTheOldOne)
{
    expectEveryOpenStoppedInItsWayWhole(newRecordingOverTheOldOne());
}

TEST_F(SaveKillTest, OpensStoppedAfterANewRecordingOverAnOlderProject)
{
    expectEveryOpenStoppedInItsWayWhole(newRecordingOverAnOlderProject());
}

TEST_F(SaveKillTest, OpensStoppedAfterASaveThatKeepsTheRecordings)
{
    expectEveryOpenStoppedInItsWayWhole(saveThatKeepsTheRecordings());
}

// An open that finds a save cut short once its project file was in place
// puts the new recordings at their names; the old ones wait under temporary
// names its locks list, for the next save to remove. The open stopped at
// every step, as it lets go of its locks too: in every copy, the project
// opens whole, and one more Save leaves no temporary file and no lock.
// Before, a kill while the open let go of a lock left the old recording
// under a temporary name no list held, for good.
// A new recording saved over the old one, stopped just before the newer
// project file took its place; then the open that keeps the newer save apart
// ("Open Older Save"), or takes it, stopped at each step, at each sync too,
// where a kill leaves a copy written but not yet proven whole. Each copy
// opened with either answer and saved once more leaves nothing under a
// temporary name, no lock, and no second name for the newer save; both
// projects open whole. Before, a copy the keeping left unproven, and its
// lock, stayed for good, and the newer save was kept the next time as
// "p (interrupted save 2).zeqc".
TEST_F(SaveKillTest, WhatAnOpenStoppedAtItsSyncsLeftIsPutInOrder)
{
    roomSpeakers = roomPositions = 1;
    roomSweep_s = 0.1f;
    const Saved s = newRecordingOverTheOldOne();
    copyAtSyncs = true;
    const Found found = openEveryCopyStoppedInItsOpen(&s.older, -1.0f, &s.newer, -2.0f, true);
    copyAtSyncs = false;
    EXPECT_GT(found.offered, 0);
    EXPECT_GT(found.older, 0);
    EXPECT_GT(found.newer, 0);
}

TEST_F(SaveKillTest, AnOpenStoppedAsItLetsGoOfItsLocksLeavesNothingForGood)
{
    std::vector<float> cutShort;
    ASSERT_NO_FATAL_FAILURE(projectCutShortAfterItsFile(cutShort));

    watchSave([this] { ASSERT_TRUE(loadFresh(file("p.zeqc"))); });
    ASSERT_TRUE(loadedRecordingIs(cutShort));
    const Found found = openEveryCopy(&cutShort, -2.0f, &cutShort, -2.0f);
    EXPECT_EQ(found.keptApart, 0);
    EXPECT_GT(found.newer, 2);
}


// A save with a new recording stopped just before its project file took the
// old one's place (the old recordings wait under temporary names by then),
// and the folder then cannot be written, as on a write-protected stick: the
// open reads the project whole from where its files wait, says that the
// save is finished at the next open where the folder can be written, and
// changes nothing. Before, it opened without its recording, or not at all.
TEST_F(SaveKillTest, AnOpenWhereNothingMayChangeReadsTheProjectFromWhereItsFilesWait)
{
    const std::vector<float> older = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    const juce::MemoryBlock olderFile = fileBytes(file("p.zeqc"));
    ownProject(0.5f, -2.0f);
    delegate.recordingSaved = false;
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });

    int tried = 0;
    for (const std::string& copy : copies) {
        SCOPED_TRACE(copy);
        const juce::File dir(copy);
        if (!(fileBytes(dir.getChildFile("p.zeqc")) == olderFile)
            || (dir.getChildFile("p_excitation.wav").exists() && dir.getChildFile("p_measurement.wav").exists()))
            continue;
        ++tried;
        ASSERT_EQ(chmod(copy.c_str(), 0555), 0);
        {
            const WithoutPermissionOverride readOnly;
            const auto before = folderState(dir);
            dialogs.expectAlert("Warning", 1);
            EXPECT_TRUE(loadFresh(dir.getChildFile("p.zeqc")));
            const juce::String told = dialogs.last().message;
            EXPECT_TRUE(told.contains("its folder cannot be written") && told.contains("where they wait")
                        && told.contains("The save is finished at the next open where the folder can be written."))
                << told;
            expectRecording(&older, "read where it waits");
            EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
            EXPECT_TRUE(folderState(dir) == before);
            // A Save asks for a name: it replaces none of what the save left unasked.
            EXPECT_FALSE(delegate.hasSavedProject);
        }
        ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
    }
    EXPECT_GT(tried, 0);
}

// A save that fails once its project file is in place (a recording could
// not take its name), by Save and by a Save As onto the same file through a
// link to its folder: the file in place is the one this program wrote, so
// the next Save asks nothing and finishes the project whole. Before, it
// asked "Project file changed", as if another program had written it; after
// the Save As because files were told apart by their paths.
TEST_F(SaveKillTest, AFailedSaveWhoseProjectFileIsInPlaceIsNoOtherProgramsChange)
{
    const juce::File link = folder.getFile().getSiblingFile(folder.getFile().getFileName() + "-link");
    ASSERT_TRUE(folder.getFile().createSymbolicLink(link, true));
    for (const bool throughALink : {false, true}) {
        SCOPED_TRACE(throughALink ? "Save As through a link" : "Save");
        ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        const std::vector<float> newer = ownProject(0.5f, -2.0f);
        delegate.recordingSaved = false;
        const juce::File through = throughALink ? link : folder.getFile();
        failingName = through.getChildFile("p_measurement.wav").getFullPathName().toStdString();
        if (throughALink) {
            dialogs.expectFile("Save measurement data as...", through.getChildFile("p.zeqc"));
            dialogs.expectAlert("File already exists", 1);
        }
        dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
        EXPECT_TRUE(throughALink ? delegate.saveMeasurementAs() : delegate.saveMeasurement());
        failingName.clear();
        EXPECT_TRUE(dialogs.last().message.contains("is in place")) << dialogs.last().message;

        const size_t asked = dialogs.requests().size();
        EXPECT_TRUE(delegate.saveMeasurement());
        EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
        EXPECT_FALSE(delegate.hasUnsavedChanges());
        EXPECT_EQ(saveFilesIn(folder.getFile()), 0);
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
        EXPECT_TRUE(loadedRecordingIs(newer));
        EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    }
    EXPECT_TRUE(link.deleteFile());
}

// A Save As to another file that fails once its project file is in place
// there leaves the open project's own file as this program knew it: the next
// Save asks nothing. Before, it asked "Project file changed", the stamp of the
// other file taken for the open one's.
TEST_F(SaveKillTest, AFailedSaveAsToAnotherFileLeavesTheOpenFileKnown)
{
    ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    ownProject(0.5f, -2.0f);
    failingName = file("q_measurement.wav").getFullPathName().toStdString();
    dialogs.expectFile("Save measurement data as...", file("q.zeqc"));
    dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
    EXPECT_TRUE(delegate.saveMeasurementAs());
    failingName.clear();
    EXPECT_TRUE(dialogs.last().message.contains("q.zeqc is in place")) << dialogs.last().message;
    EXPECT_EQ(delegate.projectFile, file("p.zeqc").getFullPathName());

    const size_t asked = dialogs.requests().size();
    EXPECT_TRUE(delegate.saveMeasurement());
    EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
    EXPECT_FALSE(delegate.hasUnsavedChanges());
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
}

#ifdef ZEQ_TEST_PLAIN_RENAME
// The file system played here refuses both ways a move can refuse to
// replace; a move still takes a free name and still leaves a taken one.
TEST_F(SaveKillTest, AMoveWithoutNoReplaceOrLinksTakesOnlyAFreeName)
{
    const std::string a = file("a").getFullPathName().toStdString(), b = file("b").getFullPathName().toStdString();
    ASSERT_TRUE(file("a").replaceWithText("a"));
    ASSERT_TRUE(file("b").replaceWithText("b"));
    EXPECT_NE(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE), 0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_NE(link(a.c_str(), file("c").getFullPathName().toRawUTF8()), 0);
    EXPECT_NE(zeq_safe_move(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(file("b").loadFileAsString(), "b");
    EXPECT_EQ(zeq_safe_move(a.c_str(), file("c").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(file("c").loadFileAsString(), "a");
    EXPECT_FALSE(file("a").exists());
}
#endif

#ifdef ZEQ_TEST_REFUSED_MODES
// The file system played here refuses every mode change. A new project's
// files are made with the mode a new file gets (0666 less the umask), and a
// save over a file the umask would not make asks for its mode, which is
// refused, and saves all the same. Before, new files stayed at the 0600 of
// the temporary files they were made as.
TEST_F(SaveKillTest, EveryModeChangeIsRefusedHere)
{
    ASSERT_NE(refused_calls::modeErrno.load(), 0);
    ASSERT_TRUE(file("a").replaceWithText("a"));
    EXPECT_NE(chmod(file("a").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(errno, refused_calls::modeErrno.load());
    auto modeOf = [this](const char* name) { return refused_calls::modeOf(file(name).getFullPathName().toStdString()); };
    const refused_calls::UsualUmask usual;
    ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    for (const char* name : {"p.zeqc", "p_excitation.wav", "p_measurement.wav"})
        EXPECT_EQ(modeOf(name), 0644u) << name;

    ASSERT_EQ(refused_calls::realChmod(file("p.zeqc").getFullPathName().toRawUTF8(), 0666), 0);
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    refused_calls::modeChanges = 0;
    currentMixer.gain_trim[0] = -2.0f;
    ASSERT_TRUE(delegate.saveMeasurement());
    EXPECT_GT(refused_calls::modeChanges.load(), 0); // asked for, and refused
    EXPECT_EQ(modeOf("p.zeqc"), 0644u);
    EXPECT_TRUE(loadFresh(file("p.zeqc")));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
}
#endif

namespace
{
// The copies of the watched save in which it had written its project file
// whole, `written`, under its temporary name, and not yet in its place.
std::vector<std::string> copiesWithTheProjectFileWrittenAside(const juce::MemoryBlock& written)
{
    std::vector<std::string> found;
    for (const std::string& copy : copies) {
        const juce::File dir(copy);
        for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false, "p.zeqc.saving-??????"))
            if (fileBytes(f) == written && !dir.getChildFile("p.zeqc").exists()) {
                found.push_back(copy);
                break;
            }
    }
    return found;
}

// Whether a file of `dir` under a name an open finds (no save's temporary
// name) holds `bytes`.
bool foundIn(const juce::File& dir, const juce::MemoryBlock& bytes)
{
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false))
        if (!f.getFileName().contains(".saving-") && fileBytes(f) == bytes)
            return true;
    return false;
}
} // namespace

// A first save stopped at each step once its files were written whole (its
// project file and recordings under their temporary names, where no project
// file of that name is there to open), and then, in a program started anew,
// another measurement saved under the same name: the first is kept whole as
// a project of its own, with its recordings, and the box names it. Before,
// the save took its files for leftovers and removed them without a word.
TEST_F(SaveKillTest, AFirstSaveCutShortIsKeptWhenAnotherIsSavedUnderItsName)
{
    const std::vector<float> first = ownProject(1.0f, -1.0f);
    watchSave([this] { ASSERT_TRUE(saveAs(file("p.zeqc"))); });
    const juce::MemoryBlock written = fileBytes(file("p.zeqc"));
    const std::vector<std::string> cut = copiesWithTheProjectFileWrittenAside(written);
    ASSERT_FALSE(cut.empty());
    for (const std::string& copy : cut) {
        SCOPED_TRACE(copy);
        const juce::File dir(copy);
        const std::vector<float> second = ownProject(0.25f, -3.0f);
        dialogs.expectFile("Save measurement data as...", dir.getChildFile("p.zeqc"));
        dialogs.expectAlert("Warning", 1);
        ASSERT_TRUE(delegate.saveMeasurementAs());
        const juce::File kept = dir.getChildFile("p (interrupted save).zeqc");
        EXPECT_TRUE(dialogs.last().message.contains("-> " + kept.getFileName())) << dialogs.last().message;
        EXPECT_EQ(saveFilesIn(dir), 0);
        const size_t asked = dialogs.requests().size();
        ASSERT_TRUE(open(kept, "kept first save"));
        EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
        expectRecording(&first, "kept first save");
        ASSERT_TRUE(open(dir.getChildFile("p.zeqc"), "second save"));
        EXPECT_EQ(currentMixer.gain_trim[0], -3.0f);
        expectRecording(&second, "second save");
        EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
    }
}

// A new recording saved over the old one, stopped at each step; then
// another program renames the project file away (or deletes it), and, in a
// program started anew, another measurement is saved under its name: every
// measurement written whole by then is still in the folder under a name an
// open finds, and the project renamed away opens with its recordings, which
// the save put at its own recordings' names. Before, the older recordings the
// save had moved aside, and the newer save complete but for its last rename,
// were removed without a word; and then the renamed project's recordings were
// kept under names its open does not look at, so it opened without them.
TEST_F(SaveKillTest, ASaveCutShortWhoseProjectFileWentAwayLosesNoMeasurementToTheNextSave)
{
    const Saved s = newRecordingOverTheOldOne();
    const juce::MemoryBlock newerFile = fileBytes(file("p.zeqc"));
    const juce::MemoryBlock older = fileBytes(juce::File(copies.front()).getChildFile("p_measurement.wav"));
    const juce::MemoryBlock newer = fileBytes(file("p_measurement.wav"));
    const std::vector<std::string> saves = copies;
    for (const bool renamed : {true, false})
        for (const std::string& stopped : saves) {
            SCOPED_TRACE(stopped + (renamed ? " renamed" : " deleted"));
            const juce::File dir(copyOf(stopped));
            // Written whole: its project file is proven, aside or in place.
            bool newerWhole = false;
            for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false, "p.zeqc*"))
                newerWhole = newerWhole || fileBytes(f) == newerFile;
            const juce::File project = dir.getChildFile("p.zeqc");
            // The older one is still the project's until the newer project file takes its place.
            const bool olderInPlace = !(fileBytes(project) == newerFile);
            if (renamed)
                ASSERT_TRUE(project.moveFileTo(dir.getChildFile("q.zeqc")));
            else
                ASSERT_TRUE(project.deleteFile());

            ownProject(0.25f, -3.0f);
            dialogs.expectFile("Save measurement data as...", project);
            dialogs.expectAlertIfAsked("Recordings of another project", 1);
            dialogs.expectAlertIfAsked("Warning", 1);
            ASSERT_TRUE(delegate.saveMeasurementAs());
            dialogs.dropPending();
            EXPECT_TRUE(foundIn(dir, older) || !olderInPlace) << "the older measurement is gone";
            EXPECT_TRUE(foundIn(dir, newer) || !newerWhole) << "the newer measurement is gone";
            EXPECT_EQ(saveFilesIn(dir), 0);
            if (!renamed)
                continue;
            const size_t asked = dialogs.requests().size();
            ASSERT_TRUE(open(dir.getChildFile("q.zeqc"), "renamed away"));
            EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
            const bool isNewer = currentMixer.gain_trim[0] == -2.0f;
            EXPECT_TRUE(isNewer || currentMixer.gain_trim[0] == -1.0f) << currentMixer.gain_trim[0];
            expectRecording(isNewer ? &s.newer : &s.older, "renamed away");
        }
}

// A new recording saved over the old one, stopped at each step, and then one
// of the three save locks made unreadable: damaged at its end (bytes that
// start no line, as a failing medium leaves them), a NUL byte in its first
// line, emptied, or replaced by a folder or by a link to a file of the
// user's. The open reads the project whole from where its files wait, and
// names the lock and why. Moved away, as the box says to, the next open and
// Save lose no measurement written whole, and leave no project file of a
// save under its temporary name. Before, the open said the recordings were
// missing, and the Save after the lock was moved away removed the newer
// save's recordings; a folder or a link at a lock's name was taken for
// another save that runs, so the recordings stayed under temporary names no
// open reached, and no box named the lock; and a newer save whose project
// file no lock listed any longer was never offered nor kept, for good.
TEST_F(SaveKillTest, ASaveLockThatCannotBeReadHidesNoMeasurement)
{
    const Saved s = newRecordingOverTheOldOne();
    const juce::MemoryBlock newerFile = fileBytes(file("p.zeqc"));
    const juce::MemoryBlock older = fileBytes(juce::File(copies.front()).getChildFile("p_measurement.wav"));
    const juce::MemoryBlock newer = fileBytes(file("p_measurement.wav"));
    const std::vector<std::string> saves = copies;
    const struct
    {
        const char* what;
        std::function<void(const juce::File& lock)> damage;
        const char* told; // what the box says of the lock; null: no box need name it
    } damages[] = {
        {"damaged at its end",
         [](const juce::File& lock) {
             ASSERT_TRUE(lock.appendText(juce::String::fromUTF8("\x01" "damaged\n"), false, false, "\n"));
         },
         " is damaged"},
        {"a NUL byte in its first line",
         [](const juce::File& lock) {
             juce::MemoryBlock bytes = fileBytes(lock);
             static_cast<char*>(bytes.getData())[1] = '\0';
             ASSERT_TRUE(lock.replaceWithData(bytes.getData(), bytes.getSize()));
         },
         " cannot be read as one (it holds something else)"},
        {"emptied", [](const juce::File& lock) { ASSERT_TRUE(lock.replaceWithData("", 0)); }, nullptr},
        {"a folder",
         [](const juce::File& lock) { ASSERT_TRUE(lock.deleteFile() && lock.createDirectory().wasOk()); },
         " cannot be read as one (it is a folder)"},
        {"a link to a file of the user's",
         [](const juce::File& lock) {
             const juce::File notes = lock.getSiblingFile("notes.txt");
             ASSERT_TRUE(notes.replaceWithText("notes\n") && lock.deleteFile());
             ASSERT_EQ(symlink(notes.getFullPathName().toRawUTF8(), lock.getFullPathName().toRawUTF8()), 0);
         },
         " cannot be read as one (it is a symbolic link)"},
    };
    // Each trial is a copy of its own: a part of them runs in each process (TestShard).
    const TestShard shard = TestShard::fromEnvironment();
    int damaged = 0, ran = 0;
    for (const auto& d : damages)
        for (const std::string& stopped : saves)
            for (const juce::String lockName : {"p.zeqc.saving-lock", "p_excitation.wav.saving-lock",
                                                "p_measurement.wav.saving-lock"}) {
                SCOPED_TRACE(stopped + " " + lockName.toStdString() + " " + d.what);
                if (juce::File(stopped).getChildFile(lockName).getSize() == 0)
                    continue; // nothing listed: nothing to hide
                if (!shard.runs(damaged++))
                    continue;
                ++ran;
                const juce::File dir(copyOf(stopped));
                const juce::File project = dir.getChildFile("p.zeqc"), lock = dir.getChildFile(lockName);
                bool newerWhole = false;
                for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false, "p.zeqc*"))
                    newerWhole = newerWhole || fileBytes(f) == newerFile;
                const bool olderInPlace = !(fileBytes(project) == newerFile);
                d.damage(lock);

                dialogs.expectAlertIfAsked("Newer save found", 2);
                dialogs.expectAlertIfAsked("Warning", 1);
                EXPECT_TRUE(open(project, "beside the lock"));
                if (dialogs.dropPending() == 0 && dialogs.last().message.contains("cut short") && d.told != nullptr)
                    EXPECT_TRUE(dialogs.last().message.contains(lock.getFullPathName() + d.told))
                        << dialogs.last().message;
                const float trim = currentMixer.gain_trim[0];
                EXPECT_TRUE(trim == -1.0f || trim == -2.0f) << trim;
                expectRecording(trim == -1.0f ? &s.older : &s.newer, "beside the lock");

                if (lock.exists() || lock.isSymbolicLink())
                    ASSERT_TRUE(lock.moveFileTo(lock.getSiblingFile(lockName + ".moved")));
                const bool takeNewer = damaged % 2 == 0;
                const size_t asked = dialogs.requests().size();
                dialogs.expectAlertIfAsked("Newer save found", takeNewer ? 1 : 2);
                dialogs.expectAlertIfAsked("Warning", 1);
                EXPECT_TRUE(open(project, "the lock moved away"));
                dialogs.dropPending();
                // Taken, the newer save replaces the older one, as the user said.
                const bool replaced = takeNewer && dialogs.requests().size() > asked
                                      && dialogs.requests()[asked].title == "Newer save found";
                dialogs.expectAlertIfAsked("Warning", 1);
                EXPECT_TRUE(delegate.saveMeasurement());
                dialogs.dropPending();
                EXPECT_TRUE(foundIn(dir, older) || !olderInPlace || replaced) << "the older measurement is gone";
                EXPECT_TRUE(foundIn(dir, newer) || !newerWhole) << "the newer measurement is gone";
                EXPECT_TRUE(dir.findChildFiles(juce::File::findFiles, false, "p.zeqc.saving-??????").isEmpty())
                    << "a project file left under a temporary name for good";
            }
    EXPECT_GT(damaged, 30);
    EXPECT_GE(ran, damaged / shard.count);
    std::printf("%d of %d locks damaged\n", ran, damaged);
}

#ifdef ZEQ_TEST_REFUSED_MODES
// A project its user made read-only (0444), saved with a new recording by
// that user where every mode change is refused: all three files stay 0444,
// made so from the start rather than given their mode at the end. Before,
// each came out 0644.
TEST_F(SaveKillTest, AReadOnlyProjectStaysReadOnlyWhereModeChangesAreRefused)
{
    const refused_calls::UsualUmask usual;
    ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    const char* const names[] = {"p.zeqc", "p_excitation.wav", "p_measurement.wav"};
    for (const char* name : names)
        ASSERT_EQ(refused_calls::realChmod(file(name).getFullPathName().toRawUTF8(), 0444), 0);
    const std::vector<float> fresh = ownProject(0.5f, -2.0f);
    delegate.recordingSaved = false;
    {
        const WithoutPermissionOverride asUser;
        if (!WithoutPermissionOverride::refusesWriteTo(file("p.zeqc").getFullPathName().toRawUTF8()))
            GTEST_SKIP() << "this test cannot act as a user who is not root";
        ASSERT_TRUE(delegate.saveMeasurement());
    }
    EXPECT_EQ(dialogs.pending(), 0);
    for (const char* name : names)
        EXPECT_EQ(refused_calls::modeOf(file(name).getFullPathName().toStdString()), 0444u) << name;
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    EXPECT_TRUE(loadedRecordingIs(fresh));
}

// A read-only (0444) project of the user's own, saved with a new recording
// and stopped at each step, which leaves its save locks read-only too; then,
// where every mode change is refused (EPERM, ENOSYS) or ignored, the user
// opens each copy (either answer to a newer save) and saves it once more:
// both open whole, the save asks nothing and leaves no temporary file or
// lock, and no file of the folder is ever writable or readable by more than
// the project's are. Before, the save reopened its own lock by adding the
// owner's write bit, which such a file system never gave: every open said
// the save would be finished later, and every save failed, blaming the medium.
TEST_F(SaveKillTest, AReadOnlyProjectCutShortIsSavedAgainWhereModeChangesAreRefusedOrIgnored)
{
    const refused_calls::UsualUmask usual;
    roomSpeakers = roomPositions = 1;
    roomSweep_s = 0.1f;
    const int refusedByTheProgram = refused_calls::modeErrno.exchange(0);
    Saved s;
    s.older = ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    for (const char* name : {"p.zeqc", "p_excitation.wav", "p_measurement.wav"})
        ASSERT_EQ(refused_calls::realChmod(file(name).getFullPathName().toRawUTF8(), 0444), 0);
    s.newer = ownProject(0.5f, -2.0f);
    delegate.recordingSaved = false;
    {
        const WithoutPermissionOverride asUser;
        if (!WithoutPermissionOverride::refusesWriteTo(file("p.zeqc").getFullPathName().toRawUTF8())) {
            refused_calls::modeErrno = refusedByTheProgram;
            GTEST_SKIP() << "this test cannot act as a user who is not root";
        }
    }
    watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
    const std::vector<std::string> saves = copies;

    const struct
    {
        const char* what;
        int refusal; // 0: ignored
    } fileSystems[] = {{"mode changes refused (EPERM)", EPERM}, {"mode changes refused (ENOSYS)", ENOSYS},
                       {"mode changes ignored", 0}};
    int readOnlyLocks = 0;
    Found found;
    for (const auto& fs : fileSystems)
        for (const std::string& stopped : saves) {
            SCOPED_TRACE(stopped + ", " + fs.what);
            // Copied as a kill leaves it, modes and all, then played on that file system.
            const std::string dir = copyOf(stopped);
            for (const juce::File& f : juce::File(dir).findChildFiles(juce::File::findFiles, false, "*.saving-lock"))
                readOnlyLocks += (refused_calls::modeOf(f.getFullPathName().toStdString()) & 0222) == 0 ? 1 : 0;
            refused_calls::modeErrno = fs.refusal;
            refused_calls::modesIgnored = fs.refusal == 0;
            {
                const WithoutPermissionOverride asUser;
                projectMode = 0444u;
                const std::string root = std::exchange(copiesRoot, std::string());
                watched = dir;
                atEachStep = [] { expectReadableByNoMore(watched, 0444); };
                openCopy(dir, found.offered % 2 == 1, &s.older, -1.0f, &s.newer, -2.0f, found);
                atEachStep = nullptr;
                watched.clear();
                copiesRoot = root;
                projectMode.reset();
            }
            refused_calls::modeErrno = 0;
            refused_calls::modesIgnored = false;
            expectReadableByNoMore(dir, 0444);
        }
    refused_calls::modeErrno = refusedByTheProgram;
    EXPECT_GT(readOnlyLocks, 0);
    EXPECT_GT(found.offered, 1);
    EXPECT_GT(found.newer, 0);
    EXPECT_GT(found.older, 0);
}
#endif

// Projects whose files are private (0600), shared with a group (0640) or
// read-only (0444), with a new recording saved over the old one, stopped at
// each step; then the open that puts what each copy holds in order, stopped
// at each of its steps, as it finishes a save whose project file had taken
// its place, and with either answer to a newer save's offer. Every project
// file and recording has the project's mode once each copy is opened, and
// again once it is saved, and no file of the folder, temporary or not, a
// save lock or not, is ever readable or writable by more users than the
// project's files are. Before, the open gave the recordings it put in place
// or copied 0644; and the locks were 0644 whatever the project's mode, as
// was the placeholder of a recording moved aside beside a 0444 project.
TEST_F(SaveKillTest, EveryFileOfAProjectKeepsItsModeThroughTheOpensRepair)
{
    const UsualUmask usual;
    const char* const names[] = {"p.zeqc", "p_excitation.wav", "p_measurement.wav"};
    for (const unsigned mode : {0600u, 0640u, 0444u}) {
        SCOPED_TRACE(mode);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.deleteFile());
        Saved s;
        s.older = ownProject(1.0f, -1.0f);
        ASSERT_TRUE(saveAs(file("p.zeqc")));
        for (const char* name : names)
            ASSERT_EQ(chmod(file(name).getFullPathName().toRawUTF8(), mode), 0);
        s.newer = ownProject(0.5f, -2.0f);
        delegate.recordingSaved = false;
        projectMode = mode;
        atEachStep = [mode] { expectReadableByNoMore(watched, mode); };
        watchSave([this] { ASSERT_TRUE(delegate.saveMeasurement()); });
        const Found found = openEveryCopyStoppedInItsOpen(&s.older, -1.0f, &s.newer, -2.0f, true, true);
        atEachStep = nullptr;
        projectMode.reset();
        EXPECT_GT(found.offered, 0);
        EXPECT_GT(found.older, 0);
        EXPECT_GT(found.newer, 0);
    }
}

namespace
{
// The project files of `dir`: the project's own and those kept apart from it.
juce::Array<juce::File> projectFilesIn(const juce::File& dir)
{
    return dir.findChildFiles(juce::File::findFiles, false, "p*.zeqc");
}
} // namespace

// A newer save kept as "p (interrupted save).zeqc" whose measurement copy
// could not take its name waits beside it under a temporary name its lock
// lists; the user then renamed the kept project file. A later save of p.zeqc
// cut short offers its newer save again: with either answer, the name is
// not chosen again while its lock lists that copy, and the copy, the only
// one of its bytes, stays. Before, the name was chosen again and the copy
// removed as a leftover of it.
TEST_F(SaveKillTest, AKeptNameWhoseLockListsAWaitingCopyIsNotChosenAgain)
{
    newRecordingOverTheOldOne();
    std::string offering;
    for (const std::string& stopped : copies) {
        const juce::File dir(stopped);
        if (!dir.findChildFiles(juce::File::findFiles, false, "p.zeqc.saving-??????").isEmpty()
            && dir.getChildFile("p.zeqc").exists())
            offering = stopped;
    }
    ASSERT_FALSE(offering.empty());
    for (const bool takeNewer : {true, false}) {
        SCOPED_TRACE(takeNewer ? "Open Newer Save" : "Open Older Save");
        const juce::File dir(copyOf(offering));
        const juce::MemoryBlock only("the only copy of a recording", 28);
        const juce::File waiting = wholeSaveLeftoverOf(dir.getChildFile("p (interrupted save)_measurement.wav"), only);
        ASSERT_TRUE(waiting.existsAsFile());
        dialogs.expectAlert("Newer save found", takeNewer ? 1 : 2);
        dialogs.expectAlertIfAsked("Warning", 1);
        EXPECT_TRUE(open(dir.getChildFile("p.zeqc"), "beside a waiting copy"));
        dialogs.dropPending();
        EXPECT_TRUE(fileBytes(waiting) == only) << "the waiting copy is gone";
        if (!takeNewer)
            EXPECT_TRUE(dir.getChildFile("p (interrupted save 2).zeqc").existsAsFile());
    }
}

// The open that puts a save cut short just before its project file took its
// place in order, with either answer, meeting an I/O error at each of its
// steps in turn, and then a second one at each of the few steps it takes
// next (what it does about the first, an undo where it has one). After one more open and Save of either
// project, each opens whole with its recordings, asking nothing; no
// measurement written whole is gone from the names an open finds (the older
// one only where the newer save took its place); and no recording is left of
// a kept project that is not there. Before, "Open Older Save" whose copy
// could not take its name, and whose undo failed too, removed the copies it
// had made and said that nothing was removed; the next Save of the project
// removed the newer measurement. And where the copy could not take its name
// but the undo could, a copy that had taken its name and could not be
// removed was left without its project, for good.
TEST_F(SaveKillTest, AnOpenMeetingTwoIOErrorsLosesNoMeasurement)
{
    // Some three hundred opens: a small room.
    roomSpeakers = roomPositions = 1;
    roomSweep_s = 0.1f;
    const Saved s = newRecordingOverTheOldOne();
    const juce::MemoryBlock newerFile = fileBytes(file("p.zeqc"));
    const juce::MemoryBlock older = fileBytes(juce::File(copies.front()).getChildFile("p_measurement.wav"));
    const juce::MemoryBlock newer = fileBytes(file("p_measurement.wav"));
    std::string offering;
    for (const std::string& stopped : copies) {
        const juce::File dir(stopped);
        if (dir.getChildFile("p.zeqc").exists() && !(fileBytes(dir.getChildFile("p.zeqc")) == newerFile)
            && !dir.findChildFiles(juce::File::findFiles, false, "p.zeqc.saving-??????").isEmpty())
            offering = stopped;
    }
    ASSERT_FALSE(offering.empty());

    // The open with I/O errors at `faults`, then the checks; the steps it took.
    const auto openWithFaults = [&](bool takeNewer, const std::set<int>& faults) -> int {
        std::string trace = takeNewer ? "Open Newer Save" : "Open Older Save";
        for (int step : faults)
            trace += ", EIO at step " + std::to_string(step);
        SCOPED_TRACE(trace);
        const juce::File dir(copyOf(offering));
        const std::string root = std::exchange(copiesRoot, std::string());
        const auto before = folderFiles(dir);
        watched = dir.getFullPathName().toStdString();
        countingSteps = true;
        stepsTaken = 0;
        failingSteps = faults;
        const size_t asked = dialogs.requests().size();
        dialogs.expectAlertIfAsked("Newer save found", takeNewer ? 1 : 2);
        dialogs.expectAlertIfAsked("Warning", 1);
        dialogs.expectAlertIfAsked("ERROR!", 1);
        open(dir.getChildFile("p.zeqc"), "with I/O errors");
        countingSteps = false;
        failingSteps.clear();
        watched.clear();
        copiesRoot = root;
        dialogs.dropPending();
        const int taken = stepsTaken;
        // The box of an open that stopped names every file that moved or was
        // replaced, the project file first, and says that nothing was removed
        // only where every file is still there.
        const bool replaced = fileBytes(dir.getChildFile("p.zeqc")) == newerFile;
        for (size_t i = asked; i < dialogs.requests().size(); ++i) {
            const juce::String told = dialogs.requests()[i].message;
            if (dialogs.requests()[i].title != "ERROR!")
                continue;
            const juce::StringArray lines = juce::StringArray::fromLines(told);
            EXPECT_TRUE(!replaced || (lines.size() > 2 && lines[2].startsWith("replaced: p.zeqc"))) << told;
            if (told.contains("Nothing was removed"))
                EXPECT_TRUE(allStillIn(before, dir)) << told;
        }

        for (const juce::File& project : projectFilesIn(dir)) {
            dialogs.expectAlertIfAsked("Newer save found", takeNewer ? 1 : 2);
            dialogs.expectAlertIfAsked("Warning", 1);
            const bool opened = open(project, "once more");
            dialogs.dropPending();
            if (opened) {
                dialogs.expectAlertIfAsked("Warning", 1);
                EXPECT_TRUE(delegate.saveMeasurement());
                dialogs.dropPending();
            }
        }
        bool newerInPlace = false;
        for (const juce::File& project : projectFilesIn(dir)) {
            SCOPED_TRACE(project.getFileName());
            const size_t asked = dialogs.requests().size();
            if (!open(project, "whole")) {
                ADD_FAILURE() << "does not open";
                continue;
            }
            EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
            const bool isNewer = currentMixer.gain_trim[0] == -2.0f;
            EXPECT_TRUE(isNewer || currentMixer.gain_trim[0] == -1.0f);
            expectRecording(isNewer ? &s.newer : &s.older, "whole");
            newerInPlace = newerInPlace || (isNewer && project.getFileName() == "p.zeqc");
            const CompanionNames names = companionsOf(project);
            for (int k = 0; k < 2; ++k)
                EXPECT_TRUE(names[k].existsAsFile()) << names[k].getFileName();
        }
        EXPECT_TRUE(foundIn(dir, newer)) << "the newer measurement is gone";
        EXPECT_TRUE(foundIn(dir, older) || newerInPlace) << "the older measurement is gone";
        for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false, "p (interrupted save*)_*.wav")) {
            const juce::String stem = f.getFileName().upToLastOccurrenceOf("_", false, false);
            EXPECT_TRUE(dir.getChildFile(stem + ".zeqc").existsAsFile()) << f.getFileName() << " has no project";
        }
        return taken;
    };
    // A first fault at every step of the open, with either answer, and a
    // second at each of the few steps after it. An open without faults
    // counts the steps; the first faults are shared out among the parts of
    // the campaign that run side by side (TestShard), each with its second
    // faults.
    constexpr int kStepsAfterAFault = 4;
    const TestShard shard = TestShard::fromEnvironment();
    int trials = 0;
    for (const bool takeNewer : {true, false}) {
        const int steps = openWithFaults(takeNewer, {});
        ++trials;
        EXPECT_GT(steps, 1) << "the open takes no steps it could fail at";
        for (int first = 1; first <= steps; ++first) {
            if (!shard.runs(first - 1))
                continue;
            const int taken = openWithFaults(takeNewer, {first});
            ++trials;
            EXPECT_GE(taken, first) << "the open without faults took another way";
            for (int second = first + 1; second <= std::min(taken, first + kStepsAfterAFault); ++second, ++trials)
                openWithFaults(takeNewer, {first, second});
        }
    }
    EXPECT_GT(trials, 100 / shard.count);
    std::printf("%d opens with I/O errors\n", trials);
}
