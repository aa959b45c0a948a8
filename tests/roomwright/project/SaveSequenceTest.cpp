// Saves and opens of measurement projects in seeded random sequences, in a
// folder other programs change too, some cut short by a kill or failed by
// the disk: no measurement a save wrote whole is lost. Each round (its seed
// is its number) runs 4 to 8 operations in a folder of its own: a new
// measurement saved (Save, or Save As p.zeqc or q.zeqc), Save As, an open
// after a restart, or another program's change (a project file alone renamed
// or removed, a save lock damaged at its end or moved away). One to three of
// the program's operations meet a fault: a kill just before one of the
// changes it makes to its folder (the round goes on in a copy of the folder
// as the kill left it, with a program started afresh), or EIO from a rename
// or a sync, often with a second one at a rename after it, where an undo
// comes.
// A measurement is written whole once its save's lock synced the digest
// that proves its project file whole, unless that save said it failed before
// its project file took its name. It is owed until a project file naming it
// is replaced by one naming another (and no other project file names it),
// the program saves its own project over the recording it wrote or read
// there, or another program removes the last project file naming it. After
// every operation each owed measurement's file is somewhere in the folder,
// byte for byte; after the round, once every project was opened (with the
// recordings its file names, if any), under a name that is no temporary
// file's, unless no project file an open could find it from names it.
// ZEQ_SEQUENCE_SEED=<n> runs round n alone and prints every call it watched;
// ZEQ_SEQUENCE_ROUNDS=<n> runs rounds 0 to n-1, side by side in
// ZEQ_SEQUENCE_JOBS child processes (as many as cores, 6 at most), or, in
// this process, those of the part ZEQ_TEST_SHARD of ZEQ_TEST_SHARDS (CTest
// runs the parts as tests of their own). A program of its own, which
// interposes the C library's calls; its folders live in memory.
#include "common/wav_io.h"
#include "folder_steps.h"
#include "roomwright/controller/projects_fixture.h"
#include "support/RamTempFolder.h"
#include "support/TestShard.h"
#include "support/sanitizers.h"
#include "ui/SaveLock.h"

#include <gtest/gtest.h>

#if defined(ZEQ_ASAN) || defined(ZEQ_TSAN)
#include <sanitizer/common_interface_defs.h>
#define ZEQ_DEATH_CALLBACK 1
#endif

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

// What a round checks is decided by the interposed calls (kills, failing
// disks, other programs' changes), never by the disk's own behaviour: the
// rounds' folders live in memory, where a busy disk beside never slows them.
static ::testing::Environment* const ramTemp = ::testing::AddGlobalTestEnvironment(new RamTempFolder);

namespace
{
// Rounds run by default, and how many run side by side at most.
constexpr int kRounds = 300;
constexpr int kMostJobs = 6;
// The operations of a round, and the faults among them.
constexpr int kFewestOperations = 4, kMostOperations = 8;
constexpr int kMostFaults = 3;
// A kill comes before one of the first changes of an operation, earlier
// ones likelier; an I/O error at any of its renames and syncs (a save makes
// some 16, an open that puts a save in order some 10). Of a save's faults,
// most are kills; of an open's, most are I/O errors. An open where a save
// cut short left its lock meets one more often, up to the round's most.
constexpr int kKillReach = 12, kSaveIoReach = 16, kOpenIoReach = 10;
constexpr int kSaveKillPercent = 65, kOpenKillPercent = 25;
constexpr int kOpenAmongLocksFaultPercent = 40;
// How often each operation is drawn, in percent: a new measurement saved,
// Save As, an open, another program's change; and of those changes, a
// project file renamed, one removed, a save lock damaged, one moved away.
constexpr int kMeasureShare = 30, kSaveAsShare = 10, kOpenShare = 32;
constexpr int kRenameShare = 20, kRemoveShare = 10, kDamageShare = 35;
// Save As takes the name the user saved or opened last this often.
constexpr int kSameNamePercent = 70;
const char* const kSaveFailed = "An error occurred while saving the measurement.\n";
const char* const kNewerSave = "Newer save found";

// A measurement the round made, and what became of it.
struct Measurement
{
    CompanionFacts facts; // of its measurement file, as project files name it
    std::shared_ptr<const juce::MemoryBlock> bytes; // its "_measurement.wav" as a save writes it
    int wholeAt = 0;      // the operation whose save proved a project file naming it; 0: none
    int supersededAt = 0; // the operation that replaced the last project file naming it; 0: none
    int droppedAt = 0;    // the operation that removed the last project file naming it; 0: none

    bool owed() const { return wholeAt > 0 && supersededAt == 0 && droppedAt == 0; }
};

// What the round knows of its folder: the measurements it made, and what
// other programs did there.
struct Record
{
    std::vector<Measurement> measurements;
    std::set<std::string> movedIn;     // project files another program renamed to their names, and a save
                                       // of them since that names what they named
    std::set<std::string> brokenLocks; // save locks another program damaged or moved away
};

// What the interposed calls do while an operation of the program runs in the
// watched folder: the faults it meets, and what its renames and syncs tell of
// the measurements.
struct Watch
{
    bool running = false;   // an operation of the program runs
    int operation = 0;      // its number in the round, from 1
    int changes = 0;        // rename, renameat2, link, linkat, unlink and remove calls so far
    int ioCalls = 0;        // rename, renameat2 and fsync calls so far
    int killAt = 0;         // the change a kill comes just before; 0: none
    int failAt = 0;         // the I/O call that fails with EIO; 0: none
    int undoFails = -1;     // then the rename after this many more renames fails too; -1: none
    std::string killCopy;   // the copy the kill left; empty: none
    Record atKill;          // the record as it stood then
    std::vector<std::string> hits; // what each fault met
    bool logCalls = false;  // every call goes into `calls`, for a round replayed alone
    std::vector<std::string> calls;
    int saving = -1;        // the measurement the running save's project file names; -1: none
    bool placed = false;    // a project file naming it took its name
    bool namesWhatItOpened = false; // a save of a project whose recordings the program does not hold: its
                                    // file names what the file opened named
    std::string ownFile;    // a Save of the program's own project file: that file
    std::optional<CompanionFacts> ownKnown; // the measurement the program wrote or read beside it
    std::optional<CompanionFacts> replacing; // what the project file a rename replaces names
};

Watch watch;
Record record;
std::vector<Measurement>& ledger = record.measurements;

std::string nameOf(const char* path)
{
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return slash != nullptr ? slash + 1 : path != nullptr ? path : "";
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isTemporary(const std::string& name)
{
    return name.find(".saving-") != std::string::npos;
}

// A project file an open finds: a name that ends in ".zeqc", and no temporary file's.
bool isProjectName(const std::string& name)
{
    return endsWith(name, ".zeqc") && !isTemporary(name);
}

juce::File fileAt(const char* path)
{
    return juce::File(juce::String::fromUTF8(path));
}

std::string describe(const folder_steps::Step& step)
{
    static const char* const names[] = {"rename", "renameat2", "link", "linkat", "unlink", "remove"};
    std::string text = std::string(names[(int)step.call]) + " " + nameOf(step.from);
    if (step.to != nullptr)
        text += " -> " + nameOf(step.to);
    return text;
}

// What a project file names, read from the text of its section
// [recordings] alone (the program's reader parses the whole file, which
// takes long where every rename is looked at).
RecordingFacts namedBy(const juce::File& project)
{
    RecordingFacts facts;
    juce::MemoryBlock block;
    if (!project.loadFileAsData(block))
        return facts;
    const std::string text((const char*)block.getData(), block.getSize());
    const size_t start = text.find("[recordings]");
    if (start == std::string::npos)
        return facts;
    std::istringstream section(text.substr(start, text.find("\n[", start) - start));
    const std::pair<const char*, uint64_t*> keys[] = {
        {"excitation_frames", &facts.excitation.frames},   {"excitation_channels", &facts.excitation.channels},
        {"excitation_crc32", &facts.excitation.crc},       {"measurement_frames", &facts.measurement.frames},
        {"measurement_channels", &facts.measurement.channels}, {"measurement_crc32", &facts.measurement.crc}};
    for (std::string line; std::getline(section, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const juce::String key = juce::String(line.substr(0, equals)).trim();
        for (const auto& [name, value] : keys)
            if (key == name) {
                *value = std::strtoull(line.c_str() + equals + 1, nullptr, 10);
                facts.stated = true;
            }
    }
    return facts;
}

// The measurement a project file names, where it names one.
std::optional<CompanionFacts> measurementOf(const juce::File& project)
{
    const RecordingFacts facts = namedBy(project);
    return facts.namesSome() ? std::optional<CompanionFacts>(facts.measurement) : std::nullopt;
}

// Files in the order of their names, so that draws among them repeat.
void sortByName(std::vector<juce::File>& files)
{
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b) { return a.getFileName().compare(b.getFileName()) < 0; });
}

// The non-temporary project files of `dir`, by name.
std::vector<juce::File> projectFilesIn(const juce::File& dir)
{
    std::vector<juce::File> found;
    for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false))
        if (isProjectName(f.getFileName().toStdString()) && !f.isSymbolicLink())
            found.push_back(f);
    sortByName(found);
    return found;
}

int measurementWith(const CompanionFacts& facts)
{
    for (size_t i = 0; i < ledger.size(); ++i)
        if (ledger[i].facts == facts)
            return (int)i;
    return -1;
}

// Some project file of `dir` names the measurement, other than one another
// program renamed to its name: that one looks for it beside another name.
bool namedIn(const juce::File& dir, const CompanionFacts& facts)
{
    for (const juce::File& f : projectFilesIn(dir))
        if (measurementOf(f) == facts && record.movedIn.count(f.getFileName().toStdString()) == 0)
            return true;
    return false;
}

// Whether the I/O call now made fails (EIO), noting it for the trace: the
// one armed, and a rename after it, where an undo of what failed comes.
bool failsNow(const std::string& what, bool renames)
{
    const int n = ++watch.ioCalls;
    if (watch.logCalls)
        watch.calls.push_back("I/O call " + std::to_string(n) + ": " + what);
    bool fails = n == watch.failAt;
    if (!fails && renames && watch.failAt != 0 && n > watch.failAt && watch.undoFails >= 0)
        fails = watch.undoFails-- == 0;
    if (!fails)
        return false;
    if (watch.logCalls)
        watch.calls.back() += "  <- fails: EIO";
    watch.hits.push_back("EIO at I/O call " + std::to_string(n) + ": " + what);
    return true;
}
} // namespace

int folder_steps::before(const Step& step)
{
    if (!watch.running || !(inWatched(step.from) || inWatched(step.to)))
        return 0;
    ++watch.changes;
    if (watch.logCalls)
        watch.calls.push_back("change " + std::to_string(watch.changes) + ": " + describe(step));
    if (watch.changes == watch.killAt && watch.killCopy.empty()) {
        copyFolder();
        watch.killCopy = copies.back();
        watch.atKill = record;
        watch.hits.push_back("killed before change " + std::to_string(watch.changes) + ": " + describe(step));
        if (watch.logCalls)
            watch.calls.back() += "  <- killed just before it";
    }
    const bool renames = step.call == Call::rename || step.call == Call::renameat2;
    if (renames && failsNow(describe(step), true))
        return EIO;
    watch.replacing.reset();
    if (renames && isProjectName(nameOf(step.to)))
        watch.replacing = measurementOf(fileAt(step.to));
    return 0;
}

void supersede(const CompanionFacts& facts)
{
    if (const int m = measurementWith(facts); m >= 0 && ledger[(size_t)m].supersededAt == 0)
        ledger[(size_t)m].supersededAt = watch.operation;
}

// A rename over a project file that named another measurement than the file
// taking its place replaces that measurement, unless another project file of
// the folder still names it; a Save over the program's own project file
// replaces the measurement the program wrote or read beside it, whatever
// other programs did to that file meanwhile.
void folder_steps::after(const Step& step, int result)
{
    const bool renames = step.call == Call::rename || step.call == Call::renameat2;
    if (!watch.running || !renames || result != 0 || !isProjectName(nameOf(step.to)))
        return;
    const juce::File target = fileAt(step.to);
    const std::optional<CompanionFacts> now = measurementOf(target);
    if (!watch.namesWhatItOpened)
        record.movedIn.erase(nameOf(step.to));
    if (watch.replacing && now != watch.replacing && !namedIn(target.getParentDirectory(), *watch.replacing))
        supersede(*watch.replacing);
    if (watch.ownKnown && step.to == watch.ownFile && now != watch.ownKnown)
        supersede(*watch.ownKnown);
    watch.replacing.reset();
    if (watch.saving >= 0 && now == ledger[(size_t)watch.saving].facts)
        watch.placed = true;
}

// The rounds' folders: syncs there are not made (a kill, not a power cut,
// is what the rounds play), so that rounds side by side never wait for the disk.
std::string roundsRoot;

bool underRounds(const std::string& path)
{
    return !roundsRoot.empty() && path.compare(0, roundsRoot.size(), roundsRoot) == 0;
}

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    const std::string path = pathOf(fd);
    if (watch.running && inWatched(path.c_str())
        && failsNow("fsync " + (path == watched ? std::string("of the folder") : nameOf(path.c_str())), false)) {
        errno = EIO;
        return -1;
    }
    return underRounds(path) ? 0 : real(fd);
}

// The save lock of a project file syncs the digest that proves the save's
// project file whole: the measurement it names is written whole.
extern "C" int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    const std::string path = pathOf(fd);
    if (watch.running && watch.saving >= 0) {
        Measurement& m = ledger[(size_t)watch.saving];
        if (m.wholeAt == 0 && inWatched(path.c_str()) && endsWith(path, ".zeqc.saving-lock"))
            m.wholeAt = watch.operation;
    }
    return underRounds(path) ? 0 : real(fd);
}

namespace
{
// Answers every box as a user who goes on would (Overwrite, Save, OK), and a
// newer save found as the round drew; chooses the file the round drew.
class AnsweringDialogs final : public Dialogs
{
public:
    AnsweringDialogs() { Dialogs::set(this); }
    ~AnsweringDialogs() override { Dialogs::set(nullptr); }

    int newerSave = 1;
    juce::File chosen;
    juce::StringArray titles, messages; // of the boxes since the last clear

    int alert(const AlertRequest& request) override
    {
        titles.add(request.title);
        messages.add(request.message);
        if (request.title == kNewerSave)
            return newerSave;
        return request.buttons.empty() ? 0 : request.buttons.front().result;
    }
    juce::File chooseFile(const FileRequest&) override { return chosen; }
    int showMenu(const juce::PopupMenu&, const juce::PopupMenu::Options&) override { return 0; }
    void showMenuAsync(const juce::PopupMenu&, const juce::PopupMenu::Options&,
                       std::function<void(int)> callback) override
    {
        callback(0);
    }
};

// The trace of the round that runs, should the sanitizers end the program.
std::string runningTrace;

#ifdef ZEQ_DEATH_CALLBACK
void printRunningTrace()
{
    std::fprintf(stderr, "\nThe round that ended the program:\n%s\n", runningTrace.c_str());
}
#endif

int environmentNumber(const char* name, int otherwise)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

std::string textOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Failures a round runner in a child process reports to its parent: each
// one's text ended by a NUL, then a last line once every round ran.
const char* const kRoundsRan = "every round ran\n";

// This program's own command line, for its children.
std::vector<std::string> commandLine()
{
    std::vector<std::string> words;
    const std::string text = textOf("/proc/self/cmdline");
    for (size_t at = 0; at < text.size(); at = text.find('\0', at) + 1)
        words.push_back(text.substr(at, text.find('\0', at) - at));
    return words;
}

class SaveSequenceTest : public ProjectsTest
{
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        roundsRoot = folder.getFile().getFullPathName().toStdString() + "/";
        // A small room: each round makes several measurements and opens them.
        roomSpeakers = roomPositions = 1;
        roomSweep_s = 0.1f;
#ifdef ZEQ_DEATH_CALLBACK
        __sanitizer_set_death_callback(&printRunningTrace);
#endif
    }

    void TearDown() override
    {
        watched.clear();
        roundsRoot.clear();
        watch = {};
        record = {};
        ProjectsTest::TearDown();
    }

    // ---- The round's draws: the seed decides them all ----
    std::mt19937 random;
    int draw(int n) { return n <= 1 ? 0 : (int)(random() % (uint32_t)n); }
    bool percent(int p) { return draw(100) < p; }

    // ---- The round ----
    int seed = 0;
    int operation = 0;
    juce::File dir; // the folder the round goes on in
    int held = -1;  // the measurement the program holds; -1: none
    int pendingFaults = 0;   // faults for the coming operations of the program
    int faultsArmed = 0;
    bool killed = false;     // the last operation was killed
    juce::String lastName;   // the project the user saved or opened last, p.zeqc or q.zeqc
    juce::File toldToMove;   // the lock a box of the last operation said to move away
    std::ostringstream trace;
    std::vector<std::string> calls; // of the last operation, for a round replayed alone
    std::vector<std::string> problems;

    // The calls of the last operation into the trace, after what it did.
    void traceCalls()
    {
        for (const std::string& call : calls)
            trace << "\n       " << call;
        calls.clear();
    }

    // The program as it starts: nothing open, nothing held. The
    // measurement library is set up by what comes next: a measurement, or
    // an open that reads one.
    void restart()
    {
        std::free(measurementRecording);
        measurementRecording = nullptr;
        measurementLoaded = 0;
        ++measurementGeneration;
        initProjectState(currentProject, softwareType);
        delegate.project = currentProject;
        deviceSettingsSource = 0;
        delegate.hasSavedProject = false;
        delegate.recordingSaved = false;
        delegate.recordingFacts = {};
        delegate.absentRecordings = {};
        delegate.projectFile = {};
        delegate.projectFileStamp = {};
        delegate.projectFileDigest = 0;
        for (FileStamp& s : delegate.recordingStamps)
            s = {};
        held = -1;
    }

    // A new measurement at `level`, which the program holds, with its file
    // as a save writes it.
    int measure(float level)
    {
        const std::vector<float> recording = ownProject(level, -1.0f - (float)ledger.size());
        const juce::File scratch = file("measurement.wav");
        uint32_t crc = 0;
        writeMono(scratch, recording, WAV_S16, &crc);
        Measurement m;
        m.facts = {(uint64_t)recording.size(), 1, crc};
        m.bytes = std::make_shared<const juce::MemoryBlock>(fileBytes(scratch));
        ledger.push_back(m);
        held = (int)ledger.size() - 1;
        return held;
    }

    // Arms a fault for the coming operation of the program, when the round
    // has one left: a kill, or an I/O error, and often one more at a rename
    // after it, where an undo of what the first failed comes.
    void armFault(int killPercent, int ioReach)
    {
        if (pendingFaults == 0 || faultsArmed == kMostFaults)
            return;
        --pendingFaults;
        ++faultsArmed;
        if (percent(killPercent)) {
            watch.killAt = 1 + draw(1 + draw(kKillReach));
        } else {
            watch.failAt = 1 + draw(ioReach);
            watch.undoFails = percent(75) ? (percent(80) ? 0 : 1) : -1;
        }
    }

    // Runs an operation of the program under watch, with the fault armed for
    // it; `saving`: the measurement its project file names, -1 none.
    void runProgram(int saving, const std::function<void()>& run, const juce::File& target = {})
    {
        watch.changes = watch.ioCalls = 0;
        watch.killCopy.clear();
        watch.hits.clear();
        watch.calls.clear();
        watch.saving = saving;
        watch.placed = false;
        watch.replacing.reset();
        watch.namesWhatItOpened = target != juce::File() && saving < 0;
        // A Save over the program's own project file.
        const bool own = target != juce::File() && target.getFullPathName() == delegate.projectFile;
        watch.ownFile = own ? target.getFullPathName().toStdString() : std::string();
        watch.ownKnown.reset();
        if (own && delegate.recordingFacts.namesSome())
            watch.ownKnown = delegate.recordingFacts.measurement;
        answers.titles.clear();
        answers.messages.clear();
        const int wholeBefore = saving >= 0 ? ledger[(size_t)saving].wholeAt : 0;
        runningTrace = "seed " + std::to_string(seed) + ":" + trace.str();
        watch.running = true;
        run();
        watch.running = false;
        watch.killAt = watch.failAt = 0;
        watch.undoFails = -1;
        // A save that failed before its project file took its name said so,
        // and the program still holds what it saved: nothing is owed.
        if (saving >= 0 && answers.titles.contains(kSaveFailed) && !watch.placed && watch.killCopy.empty())
            ledger[(size_t)saving].wholeAt = wholeBefore;
        for (const std::string& hit : watch.hits)
            trace << " [" << hit << "]";
        for (const juce::String& title : answers.titles)
            trace << " {" << title.trimEnd() << (title == kNewerSave ? ": " + juce::String(answers.newerSave) : "")
                  << "}";
        calls.insert(calls.end(), watch.calls.begin(), watch.calls.end());
        // A box that names a lock to move away.
        for (const juce::String& message : answers.messages)
            if (message.contains("Move it away"))
                toldToMove = fileAt(message.upToFirstOccurrenceOf(" is not a save lock", false, false).toRawUTF8());
        if (watch.killCopy.empty())
            return;
        // The killed program's folder as it left it, in a program that starts anew.
        dir = fileAt(watch.killCopy.c_str());
        watched = watch.killCopy;
        record = watch.atKill;
        restart();
        killed = true;
        trace << " -> goes on in the copy the kill left, afresh";
    }

    // A name for Save As: mostly the one the user saved or opened last.
    juce::File drawnTarget()
    {
        if (lastName.isEmpty() || !percent(kSameNamePercent))
            lastName = percent(50) ? "p.zeqc" : "q.zeqc";
        return dir.getChildFile(lastName);
    }

    // ---- The operations ----
    void measureAndSave()
    {
        const int m = measure(1.0f - 0.05f * (float)ledger.size());
        trace << "new measurement #" << m;
        armFault(kSaveKillPercent, kSaveIoReach);
        if (delegate.hasSavedProject) {
            trace << ", Save to " << juce::File(delegate.projectFile).getFileName();
            runProgram(m, [this] { delegate.saveMeasurement(); }, juce::File(delegate.projectFile));
        } else {
            answers.chosen = drawnTarget();
            trace << ", Save As " << answers.chosen.getFileName();
            runProgram(m, [this] { delegate.saveMeasurementAs(); }, answers.chosen);
        }
    }

    void saveAs()
    {
        answers.chosen = drawnTarget();
        trace << "Save As " << answers.chosen.getFileName() << " holding "
              << (held >= 0 ? "#" + std::to_string(held) : std::string("no measurement"));
        armFault(kSaveKillPercent, kSaveIoReach);
        runProgram(held, [this] { delegate.saveMeasurementAs(); }, answers.chosen);
    }

    // Opens `project` in a program started afresh; true when it opened.
    bool openAfresh(const juce::File& project)
    {
        restart();
        answers.newerSave = 1 + draw(2);
        trace << "open " << project.getFileName() << " afresh";
        bool opened = false;
        runProgram(-1, [&] { opened = delegate.loadMeasurement(project.getFullPathName()); });
        if (opened && measurementRecording != nullptr)
            held = measurementWith(delegate.recordingFacts.measurement);
        trace << (!opened ? ": not opened" : held >= 0 ? ": opened with #" + std::to_string(held) : ": opened");
        return opened;
    }

    void open(const std::vector<juce::File>& projects)
    {
        if (pendingFaults == 0 && faultsArmed < kMostFaults
            && !dir.findChildFiles(juce::File::findFiles, false, "*.saving-lock").isEmpty()
            && percent(kOpenAmongLocksFaultPercent))
            pendingFaults = 1;
        armFault(kOpenKillPercent, kOpenIoReach);
        const juce::File project = projects[(size_t)draw((int)projects.size())];
        if (project.getFileName() == "p.zeqc" || project.getFileName() == "q.zeqc")
            lastName = project.getFileName();
        openAfresh(project);
    }

    // Another program's change; false when there is nothing it could change.
    bool otherProgram()
    {
        const juce::File p = dir.getChildFile("p.zeqc"), q = dir.getChildFile("q.zeqc");
        const std::vector<juce::File> projects = projectFilesIn(dir);
        const int kind = draw(100);
        if (kind < kRenameShare) { // the project file alone renamed, or two swapped
            if (p.existsAsFile() && q.existsAsFile()) {
                const juce::File between = dir.getChildFile("swapping");
                EXPECT_TRUE(p.moveFileTo(between) && q.moveFileTo(p) && between.moveFileTo(q));
                record.movedIn.insert({"p.zeqc", "q.zeqc"});
                trace << "another program swaps the names of p.zeqc and q.zeqc";
                return true;
            }
            if (p.existsAsFile() || q.existsAsFile()) {
                const juce::File from = p.existsAsFile() ? p : q, to = p.existsAsFile() ? q : p;
                EXPECT_TRUE(from.moveFileTo(to));
                record.movedIn.erase(from.getFileName().toStdString());
                record.movedIn.insert(to.getFileName().toStdString());
                trace << "another program renames " << from.getFileName() << " to " << to.getFileName();
                return true;
            }
            return false;
        }
        if (kind < kRenameShare + kRemoveShare) { // the project file alone removed: the measurement goes with the last that names it
            if (projects.empty())
                return false;
            const juce::File gone = projects[(size_t)draw((int)projects.size())];
            const std::optional<CompanionFacts> named = measurementOf(gone);
            EXPECT_TRUE(gone.deleteFile());
            record.movedIn.erase(gone.getFileName().toStdString());
            trace << "another program removes " << gone.getFileName();
            if (named && !namedIn(dir, *named))
                if (const int m = measurementWith(*named); m >= 0 && ledger[(size_t)m].droppedAt == 0)
                    ledger[(size_t)m].droppedAt = operation;
            return true;
        }
        if (kind < kRenameShare + kRemoveShare + kDamageShare) { // bytes that start no line of a lock, at its end
            const juce::File lock = drawnLock(false);
            if (lock == juce::File())
                return false;
            const bool line = percent(50);
            juce::FileOutputStream out(lock);
            EXPECT_TRUE(out.openedOk() && out.write("\x01garbage\n", line ? 9 : 8));
            record.brokenLocks.insert(lock.getFileName().toStdString());
            trace << "another program appends \"\\x01garbage" << (line ? "\\n" : "") << "\" to " << lock.getFileName();
            return true;
        }
        // a lock moved away, as a user told to would
        const juce::File lock = drawnLock(true);
        if (lock == juce::File())
            return false;
        moveAway(lock);
        return true;
    }

    void moveAway(const juce::File& lock)
    {
        juce::File away = lock.getSiblingFile(lock.getFileName() + ".moved");
        for (int n = 2; away.exists(); ++n)
            away = lock.getSiblingFile(lock.getFileName() + ".moved" + juce::String(n));
        EXPECT_TRUE(lock.moveFileTo(away));
        record.brokenLocks.insert(lock.getFileName().toStdString());
        trace << "another program moves " << lock.getFileName() << " to " << away.getFileName();
    }

    // A save lock of the folder for another program to change: a project
    // file's likelier, as a box names it when a save or an open stops at it;
    // with `damaged`, the one damaged before likelier still (moved away, as
    // the box that names it says). None when there is no lock.
    juce::File drawnLock(bool damaged)
    {
        std::vector<juce::File> locks, projectLocks, damagedLocks;
        for (const juce::File& f : dir.findChildFiles(juce::File::findFiles, false, "*.saving-lock")) {
            const std::string name = f.getFileName().toStdString();
            locks.push_back(f);
            if (endsWith(name, ".zeqc.saving-lock"))
                projectLocks.push_back(f);
            if (record.brokenLocks.count(name) > 0)
                damagedLocks.push_back(f);
        }
        for (auto* list : {&locks, &projectLocks, &damagedLocks})
            sortByName(*list);
        const std::vector<juce::File>& from = damaged && !damagedLocks.empty() && percent(75) ? damagedLocks
                                              : !projectLocks.empty() && percent(60)       ? projectLocks
                                                                                            : locks;
        return from.empty() ? juce::File() : from[(size_t)draw((int)from.size())];
    }

    // One operation, drawn from those the program's state allows. A user
    // told to move a lock away mostly does so next; after a kill, the user
    // mostly opens a project, and other programs come to what it left.
    void step()
    {
        const std::vector<juce::File> projects = projectFilesIn(dir);
        const bool holds = held >= 0 || delegate.hasSavedProject;
        const juce::File told = std::exchange(toldToMove, juce::File());
        if (told.existsAsFile() && percent(70)) {
            moveAway(told);
            return;
        }
        if (std::exchange(killed, false)) {
            const int kind = draw(100);
            if (kind < 65 && !projects.empty()) {
                open(projects);
                return;
            }
            if (kind >= 80 && otherProgram())
                return;
        }
        for (;;) {
            const int kind = draw(100);
            if (kind < kMeasureShare) {
                measureAndSave();
                return;
            }
            if (kind < kMeasureShare + kSaveAsShare) {
                if (holds) {
                    saveAs();
                    return;
                }
            } else if (kind < kMeasureShare + kSaveAsShare + kOpenShare) {
                if (!projects.empty()) {
                    open(projects);
                    return;
                }
            } else if (otherProgram()) {
                return;
            }
        }
    }

    // ---- What is owed ----
    struct FolderFile
    {
        std::string name;
        juce::MemoryBlock bytes;
    };

    std::vector<FolderFile> filesOf(const juce::File& folder)
    {
        std::vector<FolderFile> files;
        for (const juce::File& f : folder.findChildFiles(juce::File::findFiles, false))
            if (!f.isSymbolicLink())
                files.push_back({f.getFileName().toStdString(), fileBytes(f)});
        return files;
    }

    // Every measurement owed is somewhere in the folder, its file's bytes
    // whole; with `findable`, under a name that is no temporary file's,
    // unless no project file the program left as it wrote it names it, or
    // another program damaged or moved away a save lock of such a file's: an
    // open then cannot know where it waits.
    void expectOwed(bool findable, const std::string& when)
    {
        const std::vector<FolderFile> files = filesOf(dir);
        for (size_t i = 0; i < ledger.size(); ++i) {
            const Measurement& m = ledger[i];
            if (!m.owed())
                continue;
            bool anywhere = false, found = false;
            for (const FolderFile& f : files)
                if (f.bytes == *m.bytes) {
                    anywhere = true;
                    found = found || !isTemporary(f.name);
                }
            std::string naming;
            if (anywhere && !found && findable)
                for (const juce::File& project : projectFilesIn(dir))
                    if (measurementOf(project) == m.facts && !movedIn(project) && !locksBroken(project))
                        naming = project.getFileName().toStdString();
            if (anywhere && naming.empty())
                continue;
            std::ostringstream problem;
            problem << "measurement #" << i << ", written whole at operation " << m.wholeAt << ", is "
                    << (anywhere ? "only under temporary names, though " + naming + " names it" : "gone") << " "
                    << when;
            problems.push_back(problem.str());
        }
    }

    bool movedIn(const juce::File& project) const
    {
        return record.movedIn.count(project.getFileName().toStdString()) > 0;
    }

    // Another program damaged or moved away a save lock of the project's files.
    bool locksBroken(const juce::File& project) const
    {
        const CompanionNames names = companionsOf(project);
        for (const juce::File& f : {project, names.excitation, names.measurement})
            if (record.brokenLocks.count(saveLockFileOf(f).getFileName().toStdString()) > 0)
                return true;
        return false;
    }

    // Every project of the folder opened afresh: one that opens with
    // recordings has those its file names.
    void openEveryProject()
    {
        for (const juce::File& project : projectFilesIn(dir)) {
            trace << "\n  ";
            const bool opened = openAfresh(project);
            traceCalls();
            if (!opened || measurementRecording == nullptr)
                continue;
            const RecordingFacts named = namedBy(project);
            if (!named.namesSome() || named.measurement != delegate.recordingFacts.measurement
                || named.excitation != delegate.recordingFacts.excitation)
                problems.push_back(project.getFileName().toStdString() + " opened with recordings its file does not name");
        }
    }

    // The round `roundSeed`; true when it found nothing wrong.
    bool runRound(int roundSeed)
    {
        seed = roundSeed;
        random.seed((uint32_t)seed);
        trace.str({});
        calls.clear();
        problems.clear();
        record = {};
        const juce::File roundDir = file("r" + juce::String(seed));
        const juce::File copiesDir = file("c" + juce::String(seed));
        EXPECT_TRUE(roundDir.createDirectory() && copiesDir.createDirectory());
        copiesRoot = copiesDir.getFullPathName().toStdString();
        dir = roundDir;
        watched = dir.getFullPathName().toStdString();
        restart();

        // Longer rounds likelier: a fault's consequences take a few operations to show.
        const int spread = kMostOperations - kFewestOperations + 1;
        const int operations = kFewestOperations + std::max(draw(spread), draw(spread));
        std::vector<int> faultsAt((size_t)operations + 1, 0);
        for (int f = 1 + std::max(draw(kMostFaults), draw(kMostFaults)); f > 0; --f)
            ++faultsAt[(size_t)(1 + draw(operations))];
        pendingFaults = faultsArmed = 0;
        killed = false;
        toldToMove = juce::File();
        lastName.clear();
        for (operation = 1; operation <= operations && problems.empty(); ++operation) {
            pendingFaults += faultsAt[(size_t)operation];
            watch.operation = operation;
            trace << "\n  " << operation << ". ";
            step();
            traceCalls();
            expectOwed(false, "after operation " + std::to_string(operation));
        }
        if (problems.empty()) {
            watch.operation = operation;
            trace << "\n  then every project opened:";
            openEveryProject();
            expectOwed(true, "once every project was opened");
        }
        watched.clear();
        roundDir.deleteRecursively();
        copiesDir.deleteRecursively();
        if (problems.empty())
            return true;
        std::ostringstream report;
        report << "seed " << seed << " (ZEQ_SEQUENCE_SEED=" << seed << "):";
        for (const std::string& p : problems)
            report << "\n  " << p;
        report << "\n operations:" << trace.str();
        ADD_FAILURE() << report.str();
        if (const char* path = std::getenv("ZEQ_SEQUENCE_REPORT")) {
            std::ofstream out(path, std::ios::app | std::ios::binary);
            out << report.str() << '\0';
        }
        return false;
    }

    // Every n-th round from `first` on, in this process.
    void runRounds(int first, int step, int rounds)
    {
        for (int s = first; s < rounds; s += step)
            runRound(s);
        if (const char* path = std::getenv("ZEQ_SEQUENCE_REPORT"))
            std::ofstream(path, std::ios::app | std::ios::binary) << kRoundsRan;
    }

    // The rounds in `jobs` child processes of this program side by side,
    // each every jobs-th round; their failures reported here.
    void runRoundsSideBySide(int jobs, int rounds)
    {
        std::vector<std::string> words = commandLine();
        words.push_back("--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name())
                        + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<pid_t> children;
        std::vector<std::string> logs, reports;
        for (int job = 0; job < jobs; ++job) {
            logs.push_back(file("job" + juce::String(job) + ".log").getFullPathName().toStdString());
            reports.push_back(file("job" + juce::String(job) + ".report").getFullPathName().toStdString());
            std::vector<std::string> env;
            for (char** e = environ; *e != nullptr; ++e)
                if (std::strncmp(*e, "GTEST_OUTPUT=", 13) != 0)
                    env.push_back(*e);
            env.push_back("ZEQ_TEST_SHARD=" + std::to_string(job));
            env.push_back("ZEQ_TEST_SHARDS=" + std::to_string(jobs));
            env.push_back("ZEQ_SEQUENCE_ROUNDS=" + std::to_string(rounds));
            env.push_back("ZEQ_SEQUENCE_REPORT=" + reports.back());
            std::vector<char*> envp;
            for (std::string& e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            posix_spawn_file_actions_t output;
            posix_spawn_file_actions_init(&output);
            posix_spawn_file_actions_addopen(&output, 1, logs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&output, 1, 2);
            pid_t pid = 0;
            EXPECT_EQ(posix_spawn(&pid, "/proc/self/exe", &output, nullptr, argv.data(), envp.data()), 0);
            posix_spawn_file_actions_destroy(&output);
            children.push_back(pid);
        }
        std::map<int, std::string> failures; // by seed
        for (int job = 0; job < jobs; ++job) {
            int status = 0;
            waitpid(children[(size_t)job], &status, 0);
            const std::string report = textOf(reports[(size_t)job]);
            for (size_t at = 0, end; (end = report.find('\0', at)) != std::string::npos; at = end + 1)
                failures[std::atoi(report.c_str() + at + 5)] = report.substr(at, end - at);
            if (!endsWith(report, kRoundsRan)) {
                const std::string log = textOf(logs[(size_t)job]);
                ADD_FAILURE() << "rounds " << job << ", " << job + jobs << ", ... ended early (status " << status
                              << "); their output ends:\n"
                              << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
            }
        }
        for (const auto& [s, text] : failures)
            ADD_FAILURE() << text;
        std::ostringstream seeds;
        for (const auto& [s, text] : failures)
            seeds << " " << s;
        if (!failures.empty())
            std::printf("%zu of %d rounds found losses, seeds:%s\n", failures.size(), rounds, seeds.str().c_str());
    }

    AnsweringDialogs answers;
};
} // namespace

// The bytes the rounds look for are those a save writes, and the checksum
// they go by is the one the project file names.
TEST_F(SaveSequenceTest, ItLooksForTheBytesASaveWrites)
{
    const int m = measure(0.7f);
    answers.chosen = file("p.zeqc");
    ASSERT_TRUE(delegate.saveMeasurementAs());
    EXPECT_TRUE(fileBytes(file("p_measurement.wav")) == *ledger[(size_t)m].bytes);
    EXPECT_EQ(measurementOf(file("p.zeqc")), ledger[(size_t)m].facts);
    EXPECT_EQ(namedBy(file("p.zeqc")).measurement, recordingsStatedIn(file("p.zeqc"))->measurement);
    EXPECT_EQ(namedBy(file("p.zeqc")).excitation, recordingsStatedIn(file("p.zeqc"))->excitation);
}

TEST_F(SaveSequenceTest, NoMeasurementWrittenWholeIsLost)
{
    if (const int only = environmentNumber("ZEQ_SEQUENCE_SEED", -1); only >= 0) {
        watch.logCalls = true;
        if (runRound(only))
            std::printf("seed %d:%s\n", only, trace.str().c_str());
        return;
    }
    const int rounds = environmentNumber("ZEQ_SEQUENCE_ROUNDS", kRounds);
    // A part of the rounds, run here alone: CTest runs the parts side by side.
    if (const TestShard shard = TestShard::fromEnvironment(); shard.named) {
        runRounds(shard.index, shard.count, rounds);
        return;
    }
    const int cores = (int)std::thread::hardware_concurrency();
    const int jobs = std::clamp(environmentNumber("ZEQ_SEQUENCE_JOBS", cores), 1, kMostJobs);
    if (jobs == 1)
        runRounds(0, 1, rounds);
    else
        runRoundsSideBySide(jobs, rounds);
}
