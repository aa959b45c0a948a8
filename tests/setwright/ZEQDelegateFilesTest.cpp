// Settings files against the simulated device: opening every format
// generation, refused files, the choice of groups, the volume rule, saving
// and reading back with two readers, and both reverts; the request log is the
// truth of what was applied.
#include "SetwrightSimTest.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "device/zeq_encoding.h"
#include "device/zeq_file.h"
#include "device/zeq_formats.h"
#include "device/zeq_save_lock.h"
#include "setwright/ZEQOpenSettingsDialog.h"
#include "support/PageDriver.h"
#include "support/SaveLeftovers.h"
#include "support/Screens.h"
#include "support/SettingsFileVerdicts.h"

using namespace setwrighttest;
namespace pd = pagedriver;

namespace {

// The tests hand these titles to the scripted dialogs, and expectSaveAsksForName also compares
// saveTitle with the last request, so a change of wording in the program has to be made here too.
const char* const openTitle = "Please select Setwright settings...";
const char* const saveTitle = "Save Setwright settings as...";
const char* const olderTitle = "Settings from older ZEQ firmware:";
// The user id FileAccessAs switches to. It must not be the owner of the folders the tests make, so
// that the permission bits for other users decide whether a save may write.
constexpr int nobody = 65534;

// Each caller copies the fixture into the test's own folder and opens the copy, so a save during a
// test can not change the source tree. The root of the sources comes from the environment, and the
// result of each copy is asserted.
juce::File fixture(const char* name)
{
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    return juce::File(juce::String(root != nullptr ? root : "")).getChildFile("tests/device/fixtures").getChildFile(name);
}

// Which sections a made-up settings file holds.
struct Sections
{
    // Every section is on by default, so Sections() stands for a complete file and a test switches
    // off only the ones it wants to be absent.
    bool control = true, setup = true, inputs = true, presets = true, calibration = true;
};

// The records a made-up file is written from: the library's defaults.
struct FileRecords
{
    // The members have no initial values of their own, so each one has to go through its init
    // function here before a test changes single fields. The model given is the one
    // writeSettingsFile saves these sections with.
    FileRecords()
    {
        zeq_control_init(&control);
        zeq_setup_init(&setup, ZEQ_MODEL_4096);
        zeq_inputs_init(&inputs, ZEQ_MODEL_4096);
        zeq_presets_init(&presets);
        zeq_calibration_init(&calibration, ZEQ_MODEL_4096);
    }
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_calibration calibration;
};

// The model given goes only into the version section; the other sections are written for
// ZEQ_MODEL_4096 whatever it is. A file for another model therefore differs from a good one in
// nothing but the model it names. The function returns void because ASSERT_NE returns from it when
// the file can not be created; the calling test then carries on.
void writeSettingsFile(const juce::File& file, int model, const Sections& s, const FileRecords& r)
{
    FILE* f = std::fopen(file.getFullPathName().toRawUTF8(), "w");
    ASSERT_NE(f, nullptr);
    // Written whatever the sections ask for: a file made here names its model even when all the
    // optional sections are off.
    EXPECT_EQ(zeq_version_save(f, model), 0);
    if (s.control)
        EXPECT_EQ(zeq_control_save(&r.control, f), 0);
    if (s.setup)
        EXPECT_EQ(zeq_setup_save(&r.setup, f, ZEQ_MODEL_4096), 0);
    if (s.inputs)
        EXPECT_EQ(zeq_inputs_save(&r.inputs, f, ZEQ_MODEL_4096), 0);
    if (s.presets)
        EXPECT_EQ(zeq_presets_save(&r.presets, f), 0);
    if (s.calibration)
        EXPECT_EQ(zeq_calibration_save(&r.calibration, f), 0);
    // Closing flushes the buffered text to disk, which has to happen before the test opens the
    // file or reads it back.
    std::fclose(f);
}

// Looks at direct children only, and by component name, not by the text on the button. The first
// child of that name decides: if it is no ToggleButton the result is null, as it is when no child
// has the name.
juce::ToggleButton* toggleNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* c : parent.getChildren())
        if (c->getName() == name)
            return dynamic_cast<juce::ToggleButton*>(c);
    return nullptr;
}

// Group and id together tell which value a request writes. The tests below read what follows from
// byte 2 on, with gain codes stored low byte first.
bool isWriteOf(const bytes& p, int group, int id) { return isWrite(p) && groupOf(p) == group && idOf(p) == id; }

// Index of the first request matching `match` at or after `from`; -1 when none.
int firstIndex(const std::vector<bytes>& log, const std::function<bool(const bytes&)>& match, int from = 0)
{
    for (int i = from; i < (int)log.size(); ++i)
        if (match(log[i]))
            return i;
    return -1;
}

// Turns dB into the code that is sent, through the library's encoder, so the expectations on the
// log carry no codes worked out by hand. A two-byte value is compared as code & 0xff for the first
// byte and code >> 8 for the second.
int filesGainCode(float dB)
{
    int code = 0;
    zeq_encode_gain(dB, &code);
    return code;
}

// File access as another user on this thread only, so a folder without write
// permission refuses the save even when the tests run as root.
struct FileAccessAs
{
    // When root's file system user id becomes a non-zero one, Linux also drops the capabilities
    // that override file permissions, and that is what makes the folder's mode count. A process
    // that is not root can not switch to a foreign id; the mode 0555 then refuses it as the
    // folder's owner, so the tests come out the same either way.
    explicit FileAccessAs(int uid) { setfsuid(uid); }
    // Goes back to the real user id, which gives root its file capabilities again. The tests keep
    // the object in a block around the save alone, so that their own reading and cleaning up
    // afterwards run with the usual rights.
    ~FileAccessAs() { setfsuid(getuid()); }
};

class FilesTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        ASSERT_TRUE(folder.createDirectory());
        // Set explicitly because the umask could have taken away the rights of others. The user of
        // FileAccessAs has to be able to pass through this folder to reach "locked" inside it, so
        // that the refusal comes from "locked" and not from here.
        chmod(folder.getFullPathName().toRawUTF8(), 0755);
    }
    void TearDown() override
    {
        // The base class finishes first, so the folder is deleted only after its teardown has run.
        SetwrightSimTest::TearDown();
        // Without write permission an ordinary user could not delete what is inside "locked", and
        // the folder would stay behind. In tests that never made "locked" the call fails and
        // changes nothing, which is why its result is not looked at.
        chmod(folder.getChildFile("locked").getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
    }

    // Opens `file` and answers the "Open Settings" box with Continue, after
    // `edit`, and then the box titled `after` when one is given.
    void openAndContinue(const juce::File& file, std::function<void(ZEQOpenSettingsDialog&)> edit = {},
                         const char* after = nullptr)
    {
        // The answers are queued before openSettings() is called, because the boxes are answered
        // while that call runs. The order is the order of the boxes: the chooser, "Open Settings",
        // then the one that may follow.
        dialogs.expectFile(openTitle, file);
        dialogs.expectAlert("Open Settings", 1, [edit](const ScriptedDialogs::Request& r) {
            auto* d = dynamic_cast<ZEQOpenSettingsDialog*>(r.custom);
            // Inside the lambda a failed ASSERT leaves only the lambda: the test is marked as
            // failed and openSettings() still runs to its end.
            ASSERT_NE(d, nullptr);
            if (edit)
                edit(*d);
        });
        if (after != nullptr)
            dialogs.expectAlert(after, 1);
        delegate().openSettings();
    }

    // Opens `file`, which is refused with `message`: nothing is sent, the
    // window's title stays `title` and no file becomes current.
    void openRefused(const juce::File& file, const juce::String& message, const juce::String& title)
    {
        // Scripts the chooser and one "Error" box, and no "Open Settings" box, so the refusal has
        // to come before the groups are offered. The caller must have no file open, since the path
        // is expected to be empty afterwards, not merely unchanged.
        dialogs.expectFile(openTitle, file);
        dialogs.expectAlert("Error", 1);
        delegate().openSettings();
        EXPECT_EQ(dialogs.last().message, message);
        EXPECT_EQ(takeRequests().size(), 0u);
        EXPECT_EQ(window->getName(), title);
        EXPECT_TRUE(delegate().getFilePath().isEmpty());
    }

    // A save asks for a name: answered with Cancel.
    void expectSaveAsksForName()
    {
        dialogs.expectFile(saveTitle, juce::File());
        delegate().saveSettings();
        // The chooser has to be the last request: after Cancel no further box, such as an error,
        // may follow.
        EXPECT_EQ(dialogs.last().kind, ScriptedDialogs::Kind::file);
        EXPECT_EQ(dialogs.last().title, saveTitle);
    }

    // The process id keeps test programs running side by side out of each other's files. Tests
    // within one process share the name, so each relies on the TearDown before it having deleted
    // the folder.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("setwright-files-" + juce::String(getpid()));
};

// ---- Opening ----

TEST_F(FilesTest, EveryFormatGenerationOpensAndOlderOnesAskForANameOnTheNextSave)
{
    struct Row
    {
        const char* file;
        bool older;
    };
    // All rows run in one session, with the file of the current format last. It is the only one
    // whose path is kept, so no earlier row finds a path where it expects none.
    const Row rows[] = { { "format0.zeq", true }, { "format1.zeq", true }, { "format2.zeq", true },
                         { "format3.zeq", true }, { "default_4096.zeq", false } };
    startOnline();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const juce::File copy = folder.getChildFile(row.file);
        ASSERT_TRUE(fixture(row.file).copyFileTo(copy));
        // The conversion box is scripted for the older rows only. With pending() at 0 afterwards,
        // every box scripted for the row has been shown.
        openAndContinue(copy, {}, row.older ? olderTitle : nullptr);
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(window->getName(), juce::String("Setwright - ") + row.file);
        // For an older file the values count as saved, so they can be reverted to, while the path
        // stays empty. The next save then can not write the new format over the old file without a
        // name being chosen.
        EXPECT_TRUE(delegate().getSavedFlags().setup);
        if (row.older) {
            EXPECT_EQ(dialogs.last().message, "The settings were converted to the latest version.");
            EXPECT_TRUE(delegate().getFilePath().isEmpty());
            expectSaveAsksForName();
        } else {
            EXPECT_EQ(delegate().getFilePath(), copy.getFullPathName());
        }
    }
}

TEST_F(FilesTest, ARefusedFileAppliesNothingAndDoesNotBecomeCurrent)
{
    struct Row
    {
        const char* name;
        int model;
        Sections sections;
        const char* message;
    };
    // The file is complete except for its setup section, so the missing loudspeaker format is the
    // only reason left to refuse it.
    Sections noSetup;
    noSetup.setup = false;
    const Row rows[] = {
        { "zeq08a.zeq", ZEQ_MODEL_2113, Sections(),
          "This file is for an ZEQ model not supported by this software.\n\nModel: ZEQ08A" },
        { "nosetup.zeq", ZEQ_MODEL_4096, noSetup, "File does not specify a loudspeaker format.\n" },
    };
    startOnline();
    // Taken after the start and before the first file: a refused file has to leave exactly this
    // title.
    const juce::String title = window->getName();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const juce::File file = folder.getChildFile(row.name);
        writeSettingsFile(file, row.model, row.sections, FileRecords());
        // The bytes are compared only after both the refused open and the cancelled save, so a
        // write by either one would show.
        juce::MemoryBlock before;
        ASSERT_TRUE(file.loadFileAsData(before));

        openRefused(file, row.message, title);
        EXPECT_FALSE(delegate().getSavedFlags().any());

        // Ctrl+S asks for a name instead of writing over the refused file.
        expectSaveAsksForName();
        juce::MemoryBlock after;
        ASSERT_TRUE(file.loadFileAsData(after));
        EXPECT_EQ(before, after);
    }
}

// The file's text with the value of `key` (as the writer writes it, the first
// such line) replaced, or the line dropped when value is null.
juce::String withValue(const juce::String& text, const juce::String& key, const char* value)
{
    // The key has to stand at the start of the line with a space after it, so "mute" does not
    // match a longer key that merely begins with it. When no line matches, the values come back
    // unchanged and without a warning; tests that look up the line with lineOf notice it through
    // the message they expect.
    juce::StringArray lines;
    lines.addLines(text);
    for (auto& line : lines)
        if (line.startsWith(key + " ") && line.contains("=")) {
            // The line becomes a comment and is not removed, so the lines after it keep their
            // numbers and the reader's line numbers can still be compared.
            if (value == nullptr)
                line = "#";
            else
                line = key + " = " + value;
            // Only the first match changes; the same key further down, in another section for
            // example, keeps its value.
            break;
        }
    return lines.joinIntoString("\n") + "\n";
}

int lineOf(const juce::String& text, const juce::String& start)
{
    juce::StringArray lines;
    lines.addLines(text);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start))
            return i + 1;
    return 0;
}

// The box refusing `file`: it names the file, then gives the reader's reason.
juce::String unableToLoad(const juce::File& file, const juce::String& reason)
{
    return "Unable to load the file.\n" + file.getFullPathName() + "\n\n" + reason;
}

// A damaged file is refused with the reader's reason and line, and nothing is applied.
TEST_F(FilesTest, ADamagedFileNamesItsLineAndReason)
{
    startOnline();
    const juce::File good = folder.getChildFile("good.zeq");
    writeSettingsFile(good, ZEQ_MODEL_4096, Sections(), FileRecords());
    const juce::String text = good.loadFileAsString();
    // The stray line pushes everything after it down by one, so its number is looked up in the
    // damaged text and not in the good one. It has no "=", so it can not pass as a setting.
    const juce::String stray = text.replace("[inputs]", "speakers: all of them\n[inputs]");
    struct Row
    {
        const char* name;
        juce::String text;
        juce::String message;
    };
    const juce::String unknownModel = withValue(text, "model", "ZEQ99");
    // A bad value in the setup section gets another message than the rest: the one about the
    // loudspeaker format, without the file's path, with the reader's line below it.
    const juce::String badMap = withValue(text, "fl_map", "-4");
    const Row rows[] = {
        { "stray.zeq", stray,
          unableToLoad(folder.getChildFile("stray.zeq"),
                       "Line " + juce::String(lineOf(stray, "speakers:"))
                           + ": \"speakers: all of them\" is neither a section, a setting nor a comment.") },
        { "model.zeq", unknownModel,
          unableToLoad(folder.getChildFile("model.zeq"), "Line " + juce::String(lineOf(unknownModel, "model ="))
                                                             + ", version:model: \"ZEQ99\" is not a valid value.") },
        { "missing.zeq", {},
          unableToLoad(folder.getChildFile("missing.zeq"), "The file can not be opened (No such file or directory).") },
        { "map.zeq", badMap,
          "File does not specify a loudspeaker format.\n\nLine " + juce::String(lineOf(badMap, "fl_map ="))
              + ", setup:fl_map: \"-4\" is not a valid value." },
    };
    const juce::String title = window->getName();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const juce::File file = folder.getChildFile(row.name);
        // A row with no text is never written to disk, so opening it meets a path that does not
        // exist. That is how the "missing.zeq" row gets its reason.
        if (row.text.isNotEmpty())
            ASSERT_TRUE(file.replaceWithText(row.text));
        openRefused(file, row.message, title);
    }
}

// A file damaged inside a group is refused with the reader's reason (line
// and key), as Roomwright's import refuses it: a damaged file is never
// applied in part. Before, the group was greyed out and the rest applied.
TEST_F(FilesTest, AGroupDamagedInsideTheFileRefusesTheFile)
{
    startOnline();
    const juce::File good = folder.getChildFile("good.zeq");
    writeSettingsFile(good, ZEQ_MODEL_4096, Sections(), FileRecords());
    const juce::String text = good.loadFileAsString();
    // Bytes that are no text at all, as a damaged disk leaves them.
    const char garbage[] = "\xc3\x28\xa0\xa1\xff\xfe junk \x01";
    // The dropped line leaves nothing the reader could point at, so the message expected for this
    // file names the section and the key but no line number.
    const juce::String noHide = withValue(text, "input_4_hide", nullptr);
    // Two values are damaged here, yet the box is expected to name only the one at "mute". The
    // inner call replaces the limiter's value first, and the outer one works on its result.
    const juce::String badWords = withValue(withValue(text, "limiter", garbage), "mute", "MAYBE");
    struct Row
    {
        const char* name;
        juce::String text;
        juce::String message;
    };
    const Row rows[] = {
        { "nohide.zeq", noHide,
          unableToLoad(folder.getChildFile("nohide.zeq"), "inputs:input_4_hide: The setting is missing.") },
        { "words.zeq", badWords,
          unableToLoad(folder.getChildFile("words.zeq"), "Line " + juce::String(lineOf(badWords, "mute ="))
                                                             + ", control:mute: \"MAYBE\" is not a valid value.") },
    };
    const juce::String title = window->getName();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const juce::File file = folder.getChildFile(row.name);
        // Written as bytes: the garbage stays as it is.
        ASSERT_TRUE(file.replaceWithData(row.text.toRawUTF8(), row.text.getNumBytesAsUTF8()));
        openRefused(file, row.message, title);
    }
}

// One file, one verdict: every case of the table that Roomwright's import
// test opens too gives the same reason or the same list of replaced values,
// each with its line, and leaves nothing on standard error: the box tells it.
TEST_F(FilesTest, EveryFileGetsTheVerdictRoomwrightsImportGives)
{
    startOnline();
    const juce::String title = window->getName();
    for (const verdicts::Case& c : verdicts::all()) {
        SCOPED_TRACE(c.what);
        // Every case is written over the same file in one session. That works only because no case
        // applies its file: openRefused expects an empty path each time, and an opened file would
        // leave one behind.
        const juce::File file = folder.getChildFile("verdict.zeq");
        ASSERT_TRUE(file.replaceWithData(c.text.data(), c.text.size()));
        // A case with a reason is refused outright and goes through openRefused. The others can be
        // opened, so they are answered with 0 at their first box, which has to end the open there
        // with nothing sent.
        if (!c.reason.empty()) {
            openRefused(file, unableToLoad(file, juce::String::fromUTF8(c.reason.c_str())), title);
            continue;
        }
        dialogs.expectFile(openTitle, file);
        // Replaced values bring up their own box ahead of "Open Settings"; a file without any goes
        // straight to "Open Settings". Scripting just one of the two checks which box comes first.
        if (!c.listed.empty())
            dialogs.expectAlert("Invalid settings found", 0);
        else
            dialogs.expectAlert("Open Settings", 0);
        // The capture surrounds nothing but the open, so output from the start or from writing the
        // file does not count. GetCapturedStderr also ends it, which has to happen before the next
        // case starts another.
        testing::internal::CaptureStderr();
        delegate().openSettings();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(dialogs.pending(), 0);
        // The line break in front ties each entry to the beginning of a line in the box, so a
        // match in the middle of another entry does not count.
        for (const std::string& listed : c.listed)
            EXPECT_TRUE(dialogs.last().message.contains("\n" + juce::String::fromUTF8(listed.c_str())))
                << dialogs.last().message;
        EXPECT_TRUE(takeRequests().empty());
    }
}

// Values out of range, or no numbers, are listed with their lines before
// anything is sent; Cancel leaves the device and the open file as they were.
// Continue sends the values listed: an EQ-on gain of 1e30, once taken as it
// was, made ZEQ refuse the value.
TEST_F(FilesTest, ReplacedValuesAreShownBeforeAnythingIsSent)
{
    startOnline();
    // An open file: the one saved first.
    const juce::File current = folder.getChildFile("current.zeq");
    // A file has to be open before the cancelled attempt. Otherwise the checks on the path and the
    // title could not tell "left as it was" from "never had one".
    dialogs.expectFile(saveTitle, current);
    delegate().saveSettingsAs();
    ASSERT_EQ(delegate().getFilePath(), current.getFullPathName());
    const juce::String title = window->getName();
    // Drops what the start and the save have sent, so that the empty log expected after Cancel
    // speaks for the open alone.
    takeRequests();

    const juce::File file = folder.getChildFile("replaced.zeq");
    writeSettingsFile(file, ZEQ_MODEL_4096, Sections(), FileRecords());
    juce::String text = file.loadFileAsString();
    // Three kinds of bad value: 999 is out of range and is cut to +20.0, "abc" is no number and
    // becomes 0, and 1e30 is a number far beyond the range and is cut to +6.0. None of the
    // replacements adds or removes a line.
    text = withValue(text, "input_1_gain_dB", "999");
    text = withValue(text, "input_1_delay_ms", "abc");
    text = withValue(text, "eq_on_gain_dB", "1e30");
    ASSERT_TRUE(file.replaceWithText(text));
    const ZEQDeviceMirror before = delegate().getMirror();

    dialogs.expectFile(openTitle, file);
    dialogs.expectAlert("Invalid settings found", 2); // Cancel
    delegate().openSettings();
    // A copy, since last() will stand for another box as soon as the next one is shown.
    const auto box = dialogs.last();
    // Builds the beginning of an entry, "\nLine N, ", with N looked up in the damaged text.
    // Together with the line break that ends each expected entry it pins down the whole line, so
    // "-> 0" can not match a longer number.
    const auto at = [&text](const char* key) { return "\nLine " + juce::String(lineOf(text, juce::String(key) + " =")) + ", "; };
    EXPECT_TRUE(box.message.contains(at("input_1_gain_dB") + "inputs:input_1_gain_dB: \"999\" -> +20.0\n"))
        << box.message;
    EXPECT_TRUE(box.message.contains(at("input_1_delay_ms") + "inputs:input_1_delay_ms: \"abc\" -> 0\n"))
        << box.message;
    EXPECT_TRUE(box.message.contains(at("eq_on_gain_dB") + "calibration:eq_on_gain_dB: \"1e30\" -> +6.0\n"))
        << box.message;
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[0].text, "Continue");
    EXPECT_EQ(box.buttons[1].text, "Cancel");
    EXPECT_TRUE(takeRequests().empty());
    EXPECT_EQ(std::memcmp(&delegate().getMirror().inputs, &before.inputs, sizeof before.inputs), 0);
    EXPECT_EQ(delegate().getFilePath(), current.getFullPathName());
    EXPECT_EQ(window->getName(), title);

    // Continue: the values used are the ones listed.
    dialogs.expectFile(openTitle, file);
    dialogs.expectAlert("Invalid settings found", 1);
    dialogs.expectAlert("Open Settings", 1);
    delegate().openSettings();
    EXPECT_EQ(delegate().getMirror().inputs.input[0].gain_dB, 20.0f);
    EXPECT_EQ(delegate().getMirror().inputs.input[0].delay_ms, 0.0f);
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    const auto log = takeRequests();
    // The write is for the first input: byte 2 holds its index, 0, and the gain's code begins at
    // byte 3, of which only the low byte is compared. The size is tested first so that byte 3 is
    // not read from a shorter request.
    EXPECT_GE(firstIndex(log, [](const bytes& p) {
                  return isWriteOf(p, 3, 2) && p.size() > 4 && p[2] == 0 && p[3] == (filesGainCode(20.0f) & 0xff);
              }),
              0);
    EXPECT_EQ(delegate().getMirror().calibration.eq_on_gain_dB, 6.0f);
    // This write carries no index, so the code begins at byte 2, and both of its bytes are
    // compared. With the two mirror checks it shows that the value in the box, the one kept and
    // the one sent are the same.
    EXPECT_GE(firstIndex(log, [](const bytes& p) {
                  return isWriteOf(p, 6, 3) && p.size() > 3 && p[2] == (filesGainCode(6.0f) & 0xff)
                         && p[3] == (filesGainCode(6.0f) >> 8);
              }),
              0);
}

TEST_F(FilesTest, OnlyTheGroupsInTheFileAreOfferedAndSentInOrder)
{
    startOnline();
    Sections s;
    s.control = false;
    s.calibration = false;
    FileRecords r;
    // A mark in the file's presets: it is looked for in the mirror at the end, to show that the
    // group was really applied and not only offered.
    r.presets.preset[1].gain_dB = -3.0f;
    const juce::File file = folder.getChildFile("partial.zeq");
    writeSettingsFile(file, ZEQ_MODEL_4096, s, r);

    struct Seen
    {
        bool on[5] {}, enabled[5] {};
    } seen;
    // The dialog can be looked at only while the box is being answered, so the lambda notes the
    // states and the comparison comes later. Capturing `seen` by reference is fine because
    // openAndContinue returns only after the box has been answered.
    openAndContinue(file, [&seen](ZEQOpenSettingsDialog& d) {
        const char* names[] = { "soundSettings", "inputs", "outputs", "loudspeakerSetup", "controls" };
        for (int i = 0; i < 5; ++i) {
            auto* t = toggleNamed(d, names[i]);
            ASSERT_NE(t, nullptr) << names[i];
            seen.on[i] = t->getToggleState();
            seen.enabled[i] = t->isEnabled();
        }
    });
    // In the order of the names above: "outputs" belongs to the calibration section and "controls"
    // to the control section, the two the file lacks, so these toggles are both off and disabled.
    const bool expectedOn[5] = { true, true, false, true, false };
    const bool expectedEnabled[5] = { true, true, false, true, false };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen.on[i], expectedOn[i]) << i;
        EXPECT_EQ(seen.enabled[i], expectedEnabled[i]) << i;
    }

    const auto log = takeRequests();
    const int config = firstIndex(log, [](const bytes& p) { return isWriteOf(p, 7, 0); });
    const int presets = firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) == 2; });
    const int inputs = firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) == 3; });
    // This one check is enough for the whole chain. A group that was never written has index -1,
    // which can not be greater than a valid index before it, so the comparisons below fail for a
    // missing write as well as for a wrong order.
    ASSERT_GE(config, 0);
    EXPECT_LT(config, presets);
    EXPECT_LT(presets, inputs);
    // Neither the volume nor anything in groups 4 to 6 may be written, since the file holds
    // neither control nor calibration.
    EXPECT_EQ(firstIndex(log, [](const bytes& p) { return isWriteOf(p, 1, 2); }), -1);
    EXPECT_EQ(firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) >= 4 && groupOf(p) <= 6; }), -1);
    EXPECT_EQ(delegate().getMirror().presets.preset[1].gain_dB, -3.0f);

    const auto& flags = delegate().getSavedFlags();
    EXPECT_TRUE(flags.setup && flags.presets && flags.inputs);
    EXPECT_FALSE(flags.control || flags.calibration);
    // Revert To Saved has to be available although only three of the five groups are held as
    // saved.
    juce::ApplicationCommandInfo info(ZEQCommandIDs::revertToSaved);
    delegate().getCommandInfo(ZEQCommandIDs::revertToSaved, info);
    EXPECT_EQ(info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
}

TEST_F(FilesTest, AnUntickedLoudspeakerSetupNeverSendsTheFilesConfiguration)
{
    startOnline();
    FileRecords r;
    r.setup.speaker.speaker_fmt = 13;
    r.setup.speaker.sub = 1;
    // The changed configuration passes through the library's check before it is written. Source
    // and destination are the same record, so the result replaces what was set above.
    zeq_check_speaker_config(&r.setup.speaker, &r.setup.speaker, ZEQ_MODEL_4096);
    // The device must not be using format 13 already, or the checks at the end would prove
    // nothing.
    ASSERT_NE(delegate().getMirror().setup.speaker.speaker_fmt, 13);
    const juce::File file = folder.getChildFile("format13.zeq");
    writeSettingsFile(file, ZEQ_MODEL_4096, Sections(), r);

    openAndContinue(file, [](ZEQOpenSettingsDialog& d) {
        toggleNamed(d, "loudspeakerSetup")->setToggleState(false, juce::dontSendNotification);
    });
    const auto log = takeRequests();
    EXPECT_GE(firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) == 0; }), 0); // the setup went
    // Byte 2 of the configuration write is the loudspeaker format. A write with another format
    // would be allowed here; only the file's own format must never go out.
    EXPECT_EQ(firstIndex(log, [](const bytes& p) { return isWriteOf(p, 7, 0) && p.size() > 2 && p[2] == 13; }), -1);
    EXPECT_NE(delegate().getMirror().setup.speaker.speaker_fmt, 13);
}

TEST_F(FilesTest, SaveOffDecidesWhetherTheFilesVolumeIsTakenAndTheMuteAlwaysStays)
{
    struct Row
    {
        int saveOff;
        float expectedVolume;
    };
    const float current = -40.0f, inFile = -10.0f;
    // The device stands at -40 dB and the file says -10 dB. With save_off at 0 the volume stays at
    // -40, with 1 it goes to -10.
    const Row rows[] = { { 0, current }, { 1, inFile } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.saveOff);
        // Each row starts its own session, because opening the file changes the volume and the
        // setup that the next row would begin with.
        startOnline();
        zeq_control control = delegate().getMirror().control;
        control.volume_dB = current;
        // The device is muted and the file is not, so a mute taken from the file would show up as
        // 0 in the mirror.
        control.mute = 1;
        delegate().sendControl(control, false);
        // Setting up the row has written the volume itself. Without clearing the log, the search
        // below would find that write and not the one made by the open.
        sim_.clearLog();

        FileRecords r;
        r.control.volume_dB = inFile;
        r.control.mute = 0;
        r.setup.save_off = row.saveOff;
        const juce::File file = folder.getChildFile("saveoff.zeq");
        writeSettingsFile(file, ZEQ_MODEL_4096, Sections(), r);
        openAndContinue(file);

        EXPECT_EQ(delegate().getMirror().control.volume_dB, row.expectedVolume);
        EXPECT_EQ(delegate().getMirror().control.mute, 1);
        const auto log = takeRequests();
        const int volume = firstIndex(log, [](const bytes& p) { return isWriteOf(p, 1, 2); });
        // The volume is written in both rows, also when it stays as it was; the rows differ only
        // in the value sent.
        ASSERT_GE(volume, 0);
        const int code = log[volume][2] | (log[volume][3] << 8);
        EXPECT_EQ(code, filesGainCode(row.expectedVolume));
        // The window goes before the simulated device stops, and both have to be gone before the
        // next row calls startOnline() again.
        window.reset();
        sim_.stop();
    }
}

// The title names the file and says when no device is open, whichever
// changed last: going offline keeps the file's name, opening a file offline
// keeps " - offline".
TEST_F(FilesTest, TheTitleKeepsTheFileAndOfflineTogether)
{
    startOnline();
    const juce::File first = folder.getChildFile("first.zeq"), second = folder.getChildFile("second.zeq");
    ASSERT_TRUE(fixture("default_4096.zeq").copyFileTo(first));
    ASSERT_TRUE(fixture("default_4096.zeq").copyFileTo(second));
    openAndContinue(first);
    EXPECT_EQ(window->getName(), "Setwright - first.zeq");

    dialogs.expectAlert("An error occurred while communicating with ZEQ.\n", 0); // "Go to Offline Mode"
    // Called directly, so the program goes through its error handling while the simulated device
    // is still running.
    delegate().handleCommError();
    ASSERT_FALSE(delegate().isOnline());
    EXPECT_EQ(window->getName(), "Setwright - first.zeq - offline");

    openAndContinue(second);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(window->getName(), "Setwright - second.zeq - offline");
}

// ---- Saving ----

TEST_F(FilesTest, ASavedFileReadsBackWithTheLoadersAndConfigparser)
{
    startOnline();
    zeq_control control = delegate().getMirror().control;
    control.volume_dB = -23.5f;
    delegate().sendControl(control, false);
    // Index 2 is the third input. The file counts inputs from 1, so the name is read back further
    // down as input_3_name.
    zeq_input input = delegate().getMirror().inputs.input[2];
    std::strcpy(input.name, "LIVING ROOM");
    delegate().sendInput(input, 2);

    const juce::File file = folder.getChildFile("saved.zeq");
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    EXPECT_EQ(dialogs.last().file.kind, FileRequest::Kind::save);
    EXPECT_TRUE(dialogs.last().file.warnAboutOverwriting);
    EXPECT_EQ(dialogs.last().file.pattern, "*.zeq");
    EXPECT_EQ(window->getName(), "Setwright - saved.zeq");
    const auto& flags = delegate().getSavedFlags();
    EXPECT_TRUE(flags.control && flags.setup && flags.inputs && flags.presets && flags.calibration);

    const std::string path = file.getFullPathName().toStdString();
    const auto& m = delegate().getMirror();
    // The records start out zeroed, so what is compared afterwards comes from the loaders and not
    // from the mirror or the memory's earlier content.
    zeq_control c {};
    zeq_inputs i {};
    zeq_presets p {};
    zeq_calibration cal {};
    zeq_setup s {};
    ASSERT_EQ(zeq_control_load(&c, path.c_str()), 0);
    ASSERT_EQ(zeq_inputs_load(&i, path.c_str(), ZEQ_MODEL_4096), 0);
    ASSERT_EQ(zeq_presets_load(&p, path.c_str()), 0);
    ASSERT_EQ(zeq_calibration_load(&cal, path.c_str(), ZEQ_MODEL_4096), 0);
    ASSERT_EQ(zeq_setup_load(&s, path.c_str(), ZEQ_MODEL_4096), 0);
    EXPECT_TRUE(sameRecord(c, m.control));
    EXPECT_TRUE(sameRecord(i, m.inputs));
    // Preset levels are stored with two decimals.
    for (int k = 0; k < ZEQ_NUM_PRESETS; ++k) {
        EXPECT_STREQ(p.preset[k].name, m.presets.preset[k].name);
        // Rounding to two decimals moves a value by at most half a hundredth: 0.337 is stored as
        // 0.34, which is 0.003 away. The gain next to it has to come back exactly.
        EXPECT_NEAR(p.preset[k].clarity, m.presets.preset[k].clarity, 0.005);
        EXPECT_EQ(p.preset[k].gain_dB, m.presets.preset[k].gain_dB);
    }
    EXPECT_TRUE(sameRecord(cal, m.calibration));
    EXPECT_TRUE(sameRecord(s.speaker, m.setup.speaker));
    EXPECT_EQ(s.save_off, m.setup.save_off);

    // A second reader: Python's configparser.
    const juce::File script = folder.getChildFile("read.py");
    // By default configparser keeps a comment at the end of a line as part of the value, hence
    // inline_comment_prefixes. A missing section or key raises an exception, so the script then
    // prints fewer lines than expected or a traceback.
    script.replaceWithText("import configparser, sys\n"
                           "c = configparser.ConfigParser(inline_comment_prefixes=(';', '#'))\n"
                           "c.read(sys.argv[1])\n"
                           "print(','.join(c.sections()))\n"
                           "print(c['version']['model'], c['version']['file_format'])\n"
                           "print(float(c['control']['volume_dB']))\n"
                           "print(c['inputs']['input_3_name'].strip())\n");
    juce::ChildProcess python;
    ASSERT_TRUE(python.start(juce::StringArray { "/usr/bin/python3", script.getFullPathName(), file.getFullPathName() }));
    // Reading all the output waits until the script has ended. ChildProcess passes on standard
    // error too by default, so a Python traceback appears in the message of the line count check.
    const juce::StringArray lines = juce::StringArray::fromLines(python.readAllProcessOutput().trim());
    ASSERT_EQ(lines.size(), 4) << lines.joinIntoString("\n");
    EXPECT_EQ(lines[0], "version,control,setup,inputs,presets,calibration");
    EXPECT_EQ(lines[1], "ZEQ 4");
    EXPECT_EQ(lines[2], "-23.5");
    EXPECT_EQ(lines[3], "LIVING ROOM");

    // The next save writes without asking.
    control.volume_dB = -30.0f;
    delegate().sendControl(control, false);
    // No chooser is scripted this time; the new volume read back below shows that the save went to
    // the same file.
    delegate().saveSettings();
    zeq_control again {};
    ASSERT_EQ(zeq_control_load(&again, path.c_str()), 0);
    EXPECT_EQ(again.volume_dB, -30.0f);
}

// A name that does not end in ".zeq" is saved as a settings file the open
// chooser lists, also after a dot of its own; a name that ends in it is kept.
// An existing file of the extended name is only replaced when the user says so.
TEST_F(FilesTest, ANameTypedWithoutAnExtensionIsSavedWithZeq)
{
    startOnline();
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // The ending is added, never exchanged: "old.settings" becomes "old.settings.zeq" and
    // "night.v2" becomes "night.v2.zeq", while "night.zeq" does not get a second one.
    const Case cases[] = {
        { "movie-settings", "movie-settings.zeq" },
        { "night.zeq", "night.zeq" },
        { "old.settings", "old.settings.zeq" },
        { "night.v2", "night.v2.zeq" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.expectFile(saveTitle, folder.getChildFile(c.typed));
        delegate().saveSettingsAs();
        const juce::File written = folder.getChildFile(c.written);
        EXPECT_TRUE(written.existsAsFile());
        EXPECT_EQ(delegate().getFilePath(), written.getFullPathName());
        EXPECT_EQ(window->getName(), juce::String("Setwright - ") + c.written);
        zeq_control back {};
        EXPECT_EQ(zeq_control_load(&back, written.getFullPathName().toRawUTF8()), 0);
    }
    for (const char* typed : { "movie-settings", "old.settings", "night.v2" })
        EXPECT_FALSE(folder.getChildFile(typed).exists()) << typed;

    // "movie-settings.zeq" exists now: Cancel keeps it and saves nothing.
    const juce::File existing = folder.getChildFile("movie-settings.zeq");
    // The text is no settings file, so it shows both outcomes: unchanged after Cancel, and
    // readable by the loader only once the save has replaced it.
    ASSERT_TRUE(existing.replaceWithText("keep me"));
    dialogs.expectFile(saveTitle, folder.getChildFile("movie-settings"));
    dialogs.expectAlert("File already exists", 0);
    delegate().saveSettingsAs();
    EXPECT_EQ(existing.loadFileAsString(), "keep me");
    // The cancelled save must not change the current file either, which is still the last one of
    // the loop above.
    EXPECT_EQ(delegate().getFilePath(), folder.getChildFile("night.v2.zeq").getFullPathName());
    dialogs.expectFile(saveTitle, folder.getChildFile("movie-settings"));
    dialogs.expectAlert("File already exists", 1);
    delegate().saveSettingsAs();
    zeq_control back {};
    EXPECT_EQ(zeq_control_load(&back, existing.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE(folder.getChildFile("movie-settings").exists());
}

// A save cut short leaves "<name>.zeq.saving-XXXXXX" beside the file; the
// next save of that file removes those it left, by their exact names, and
// nothing else of the folder.
TEST_F(FilesTest, ASaveRemovesWhatSavesOfItsFileCutShortLeft)
{
    startOnline();
    const juce::File file = folder.getChildFile("room.zeq");
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    ASSERT_TRUE(file.existsAsFile());
    // Made after the first save, so that the save below is the one that has to deal with the
    // leftovers.
    const SaveLeftovers left(file);

    delegate().saveSettings();
    left.expectOnlyLeftoversRemoved();
    zeq_control back {};
    EXPECT_EQ(zeq_control_load(&back, file.getFullPathName().toRawUTF8()), 0);
    // The settings file and the user's own files are all that may remain, so the save's lock file
    // and temporary file have to be gone as well.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1 + left.userFiles());
}

// A name that leaves no room for the save's own names beside it (its lock
// file and temporary file) within the folder's 255 bytes is saved and saved
// again, nothing left beside it. Before, every save of it failed.
TEST_F(FilesTest, ALongNameIsSavedThroughNamesOfItsSaveCutShortToFit)
{
    startOnline();
    // 251 letters and the four of ".zeq" make exactly 255 bytes, so a name formed by adding
    // anything to this one would be too long for the folder.
    const juce::File file = folder.getChildFile(juce::String::repeatedString("s", 251) + ".zeq");
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    zeq_control control = delegate().getMirror().control;
    // The changed volume tells the second save from the first: reading -31 back shows that
    // saveSettings() has really written the file again.
    control.volume_dB = -31.0f;
    delegate().sendControl(control, false);
    EXPECT_TRUE(delegate().saveSettings());
    EXPECT_EQ(dialogs.pending(), 0);
    zeq_control back {};
    ASSERT_EQ(zeq_control_load(&back, file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(back.volume_dB, -31.0f);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(FilesTest, ASaveIntoAReadOnlyFolderKeepsTheOldFileAndClearsTheSavedState)
{
    startOnline();
    const juce::File locked = folder.getChildFile("locked");
    ASSERT_TRUE(locked.createDirectory());
    const juce::File file = locked.getChildFile("old.zeq");
    dialogs.expectFile(saveTitle, file);
    // This first save runs while the folder can still be written to, so that there is an old file
    // to keep and a saved state to lose.
    delegate().saveSettingsAs();
    ASSERT_TRUE(delegate().getSavedFlags().any());
    juce::MemoryBlock before;
    ASSERT_TRUE(file.loadFileAsData(before));

    // Mode 0555 allows listing and reading but no creating, renaming or deleting inside the
    // folder. The old file itself stays readable for the comparison below.
    ASSERT_EQ(chmod(locked.getFullPathName().toRawUTF8(), 0555), 0);
    zeq_control control = delegate().getMirror().control;
    control.volume_dB = -12.0f;
    delegate().sendControl(control, false);
    dialogs.expectAlert("Error", 1);
    {
        FileAccessAs user(nobody);
        delegate().saveSettings();
    }
    EXPECT_EQ(dialogs.last().message, "Could not save Setwright settings.");
    juce::MemoryBlock after;
    ASSERT_TRUE(file.loadFileAsData(after));
    EXPECT_EQ(before, after);
    // The save that failed was one to the current file, so both the saved values and the path are
    // given up. A failed Save As to another file keeps them, as the next test shows.
    EXPECT_FALSE(delegate().getSavedFlags().any());
    EXPECT_TRUE(delegate().getFilePath().isEmpty());
    juce::ApplicationCommandInfo info(ZEQCommandIDs::revertToSaved);
    delegate().getCommandInfo(ZEQCommandIDs::revertToSaved, info);
    EXPECT_NE(info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    // Only the old file is there: the failed save has left no temporary or lock file beside it.
    EXPECT_EQ(locked.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A Save As to another file that fails leaves the file that was open
// current, with what was saved to it: the title, Revert To Saved, and the
// next save, which writes there without asking. Before, the failure forgot
// the open file.
TEST_F(FilesTest, AFailedSaveAsToAnotherFileKeepsTheFileThatWasOpen)
{
    startOnline();
    const juce::File file = folder.getChildFile("open.zeq");
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    ASSERT_TRUE(delegate().getSavedFlags().any());
    const juce::File locked = folder.getChildFile("locked");
    ASSERT_TRUE(locked.createDirectory());
    ASSERT_EQ(chmod(locked.getFullPathName().toRawUTF8(), 0555), 0);
    zeq_control control = delegate().getMirror().control;
    // Changed after the save and before the failed Save As, so the file saved at the end can hold
    // this value only if that last save really went to it.
    control.volume_dB = -12.0f;
    delegate().sendControl(control, false);

    dialogs.expectFile(saveTitle, locked.getChildFile("other.zeq"));
    dialogs.expectAlert("Error", 1);
    {
        FileAccessAs user(nobody);
        delegate().saveSettingsAs();
    }
    EXPECT_EQ(dialogs.last().message, "Could not save Setwright settings.");
    EXPECT_EQ(locked.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    EXPECT_TRUE(delegate().getSavedFlags().any());
    EXPECT_EQ(window->getName(), "Setwright - open.zeq");
    juce::ApplicationCommandInfo info(ZEQCommandIDs::revertToSaved);
    delegate().getCommandInfo(ZEQCommandIDs::revertToSaved, info);
    EXPECT_EQ(info.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    // No chooser is scripted: the save has to go straight to "open.zeq", the file the title still
    // names.
    EXPECT_TRUE(delegate().saveSettings());
    EXPECT_EQ(dialogs.pending(), 0);
    zeq_control back {};
    ASSERT_EQ(zeq_control_load(&back, file.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(back.volume_dB, -12.0f);
}

// Another program saving the same file holds its lock throughout the wait:
// nothing is written, the box says why, and the file stays the current one,
// so the next save writes to it without asking.
TEST_F(FilesTest, ASaveThatWaitedInVainForAnotherProgramSaysSoAndKeepsTheFile)
{
    startOnline();
    const juce::File file = folder.getChildFile("shared.zeq");
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    juce::MemoryBlock before;
    ASSERT_TRUE(file.loadFileAsData(before));
    zeq_control control = delegate().getMirror().control;
    control.volume_dB = -12.0f;
    delegate().sendControl(control, false);

    const std::string path = file.getFullPathName().toStdString();
    zeq_save_lock* otherProgram = nullptr;
    // The test takes the lock itself and so plays the other program. It has to be released again
    // before the last save, which is expected to succeed.
    ASSERT_EQ(zeq_save_lock_take(path.c_str(), 0, &otherProgram), 0);
    dialogs.expectAlert("Error", 1);
    EXPECT_FALSE(delegate().saveSettings());
    zeq_save_lock_release(otherProgram);
    EXPECT_EQ(dialogs.last().message,
              "Another program is saving " + file.getFullPathName() + ".\nPlease try to save again in a moment.");
    juce::MemoryBlock after;
    ASSERT_TRUE(file.loadFileAsData(after));
    // Unlike after a save the folder refuses, the path and the saved flags stay here, because the
    // lock is only in the way for a time.
    EXPECT_EQ(before, after);
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    EXPECT_TRUE(delegate().getSavedFlags().any());
    EXPECT_EQ(window->getName(), "Setwright - shared.zeq");

    // A save as another file kept out the same way leaves the current file
    // as it was: the next save goes where the title says.
    const juce::File elsewhere = folder.getChildFile("elsewhere.zeq");
    const std::string elsewherePath = elsewhere.getFullPathName().toStdString();
    // This file does not exist yet, but the lock can be taken for its path all the same. After the
    // failed save there must still be no file there.
    ASSERT_EQ(zeq_save_lock_take(elsewherePath.c_str(), 0, &otherProgram), 0);
    dialogs.expectFile(saveTitle, elsewhere);
    dialogs.expectAlert("Error", 1);
    delegate().saveSettingsAs();
    zeq_save_lock_release(otherProgram);
    EXPECT_EQ(dialogs.last().message, "Another program is saving " + elsewhere.getFullPathName()
                                          + ".\nPlease try to save again in a moment.");
    EXPECT_FALSE(elsewhere.existsAsFile());
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    EXPECT_EQ(window->getName(), "Setwright - shared.zeq");

    EXPECT_TRUE(delegate().saveSettings());
    EXPECT_EQ(dialogs.pending(), 0);
    zeq_control back {};
    ASSERT_EQ(zeq_control_load(&back, path.c_str()), 0);
    EXPECT_EQ(back.volume_dB, -12.0f);
}

// ---- Quitting ----

const char* const quitTitle = "Do you want to save the changes you made?";

// Only offline edits that neither the file last opened or saved nor the device
// holds are asked about: each case from a fresh start, the quit answered
// with Cancel when asked.
TEST_F(FilesTest, QuittingAsksOnlyAboutOfflineEditsThatNothingHolds)
{
    using Step = std::function<void()>;
    const Step volume = [this] {
        zeq_control control = delegate().getMirror().control;
        control.volume_dB -= 6.0f;
        delegate().sendControl(control, false);
    };
    // Undoes exactly what `volume` does. The row using both expects no question, so it is the
    // values that count and not whether anything was edited.
    const Step volumeBack = [this] {
        zeq_control control = delegate().getMirror().control;
        control.volume_dB += 6.0f;
        delegate().sendControl(control, false);
    };
    const Step inputName = [this] {
        zeq_input input = delegate().getMirror().inputs.input[1];
        std::strcpy(input.name, "TURNTABLE");
        delegate().sendInput(input, 1);
    };
    const Step goOffline = [this] {
        dialogs.expectAlert("An error occurred while communicating with ZEQ.\n", 0); // "Go to Offline Mode"
        delegate().handleCommError();
    };
    const Step open = [this] {
        const juce::File file = folder.getChildFile("opened.zeq");
        ASSERT_TRUE(fixture("default_4096.zeq").copyFileTo(file));
        openAndContinue(file);
    };
    // Meant for rows in which no file is open yet: saveSettings() then asks for a name, which the
    // scripted chooser gives.
    const Step save = [this] {
        dialogs.expectFile(saveTitle, folder.getChildFile("saved.zeq"));
        ASSERT_TRUE(delegate().saveSettings());
    };
    struct Row
    {
        const char* what;
        bool online;
        // The steps run in the order listed, and the order is the point of several rows: changed
        // and then offline is held by the device, offline and then changed is held by nothing.
        std::vector<Step> steps;
        bool asked;
    };
    const Row rows[] = {
        { "offline, nothing changed", false, {}, false },
        { "offline, the volume changed", false, { volume }, true },
        { "offline, an input renamed", false, { inputName }, true },
        { "offline, the volume changed and changed back", false, { volume, volumeBack }, false },
        { "online, the volume changed", true, { volume }, false },
        { "online, changed, then offline: the device holds it", true, { volume, goOffline }, false },
        { "online, offline, then changed", true, { goOffline, volume }, true },
        { "offline, a file opened", false, { open }, false },
        { "offline, a file opened, then changed", false, { open, inputName }, true },
        { "offline, changed, then saved", false, { volume, save }, false },
        { "offline, saved, then changed", false, { save, volume }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.online) {
            startOnline();
        } else {
            // The simulated device is not started for these rows, so the program meets the box
            // about the failed connection and goes on offline.
            dialogs.expectAlert("Can not connect to ZEQ", 0);
            startUp();
        }
        for (const Step& step : row.steps)
            step();
        EXPECT_EQ(delegate().hasUnsavedEdits(), row.asked);
        // Counting the boxes before and after catches a question that was shown although the row
        // expects none, as well as one that was left out.
        const size_t boxes = dialogs.requests().size();
        if (row.asked)
            dialogs.expectAlert(quitTitle, 0); // "Cancel"
        // The result says whether the program may quit: true when nothing had to be asked, false
        // when the question was cancelled.
        EXPECT_EQ(delegate().askToSaveChanges(), !row.asked);
        EXPECT_EQ(dialogs.requests().size(), boxes + (row.asked ? 1 : 0));
        EXPECT_EQ(dialogs.pending(), 0);
        window.reset();
        sim_.stop();
        // A file one row has opened or saved must not be there for the next, since the rows use
        // the same names.
        ASSERT_TRUE(folder.deleteRecursively());
        ASSERT_TRUE(folder.createDirectory());
    }
}

// The question's answers: "Don't Save" quits as it is; "Save" quits only when
// the file was written; "Cancel", a cancelled chooser or a failed save keep
// the program and its edits.
TEST_F(FilesTest, TheQuitQuestionQuitsOnlyWhenNothingIsLost)
{
    struct Row
    {
        const char* what;
        int answer;         // 1 "Save", 2 "Don't Save", 0 "Cancel"
        const char* chosen; // the save chooser's answer; null: no chooser, "": cancelled
        bool refused;       // the folder refuses the file
        bool quits;
    };
    // The order matters: all rows share one unsaved edit, and only the last one writes it to a
    // file. "Don't Save" allows quitting but does not drop the edit, so the rows after it still
    // have something to ask about.
    const Row rows[] = {
        { "Don't Save", 2, nullptr, false, true },
        { "Cancel", 0, nullptr, false, false },
        { "Save, the chooser cancelled", 1, "", false, false },
        { "Save into a folder that refuses it", 1, "locked/kept.zeq", true, false },
        { "Save", 1, "kept.zeq", false, true },
    };
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();
    ASSERT_FALSE(delegate().isOnline());
    const juce::File locked = folder.getChildFile("locked");
    ASSERT_TRUE(locked.createDirectory());
    ASSERT_EQ(chmod(locked.getFullPathName().toRawUTF8(), 0555), 0);
    zeq_control control = delegate().getMirror().control;
    control.volume_dB = -21.5f;
    delegate().sendControl(control, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Checks that the row before has left the edit unsaved; otherwise no question would come
        // and the scripted answers would be left over.
        ASSERT_TRUE(delegate().hasUnsavedEdits());
        dialogs.expectAlert(quitTitle, row.answer, [](const ScriptedDialogs::Request& r) {
            EXPECT_EQ(r.message, "Your changes will be lost if you don't save them.");
            ASSERT_EQ(r.buttons.size(), 3u);
            EXPECT_EQ(r.buttons[0].text, "Save");
            EXPECT_EQ(r.buttons[1].text, "Don't Save");
            EXPECT_EQ(r.buttons[2].text, "Cancel");
        });
        const bool chosen = row.chosen != nullptr && *row.chosen != 0;
        const juce::File target = chosen ? folder.getChildFile(row.chosen) : juce::File();
        if (row.chosen != nullptr)
            dialogs.expectFile(saveTitle, target);
        if (row.refused)
            dialogs.expectAlert("Error", 1);
        bool quits = false;
        // Only the row with the refusing folder runs as the other user, so the last row can write
        // its file into the folder beside "locked".
        if (row.refused) {
            FileAccessAs user(nobody);
            quits = delegate().askToSaveChanges();
        } else {
            quits = delegate().askToSaveChanges();
        }
        EXPECT_EQ(quits, row.quits);
        EXPECT_EQ(dialogs.pending(), 0);
        if (row.refused)
            EXPECT_EQ(dialogs.last().message, "Could not save Setwright settings.");
        // The chosen file exists exactly when the program may quit: a refused save leaves neither
        // a file nor permission to quit.
        if (chosen)
            EXPECT_EQ(target.existsAsFile(), row.quits);
    }

    // The file saved holds the edit, read back by the loader; nothing is left to ask about.
    zeq_control back {};
    ASSERT_EQ(zeq_control_load(&back, folder.getChildFile("kept.zeq").getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(back.volume_dB, -21.5f);
    EXPECT_FALSE(delegate().hasUnsavedEdits());
    EXPECT_TRUE(delegate().askToSaveChanges());
}

// ---- Reverting ----

TEST_F(FilesTest, RevertResendsTheInitialAdhocValuesAndSetupWithEveryToggleOff)
{
    startOnline();
    zeq_adhoc adhoc = delegate().getMirror().adhoc;
    // Moves the balance away from its value at the start, so that the revert has something to
    // bring back.
    adhoc.balance = 0.25f;
    delegate().sendAdhoc(adhoc);
    sim_.clearLog();

    dialogs.expectAlert("Revert Settings", 1, [](const ScriptedDialogs::Request& r) {
        // Turns off every button among the box's direct children before it is answered, so that
        // only what the revert sends regardless of the toggles is left.
        for (auto* c : r.custom->getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(c))
                b->setToggleState(false, juce::dontSendNotification);
    });
    delegate().revertToInitial();
    const auto log = takeRequests();
    EXPECT_EQ(delegate().getMirror().adhoc.balance, delegate().getInitialSnapshot().adhoc.balance);
    const int balance = firstIndex(log, [](const bytes& p) { return isWriteOf(p, 1, 8); });
    const int setup = firstIndex(log, [](const bytes& p) { return isWriteOf(p, 0, 1); });
    ASSERT_GE(balance, 0);
    // A setup write that is missing has index -1 and fails here too, because the balance index has
    // just been checked to be at least 0.
    EXPECT_GT(setup, balance);
    // The setup's clarity tables share group 2 with the presets: no input or output is written.
    EXPECT_EQ(firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) >= 3 && groupOf(p) <= 6; }), -1);
    // With its toggle off the volume has to stay out of the revert, although the balance in the
    // same group 1 is sent.
    EXPECT_EQ(firstIndex(log, [](const bytes& p) { return isWriteOf(p, 1, 2); }), -1);
}

TEST_F(FilesTest, RevertToSavedSendsConfigurationGroupsControlThenSetup)
{
    startOnline();
    dialogs.expectFile(saveTitle, folder.getChildFile("base.zeq"));
    delegate().saveSettingsAs();
    zeq_control control = delegate().getMirror().control;
    // With a saved volume of -30 dB this gives -36. The revert may then raise it by just 1 dB, so
    // the mirror ends at -35 and not at the saved -30.
    control.volume_dB -= 6.0f;
    delegate().sendControl(control, false);
    sim_.clearLog();

    commands.registerAllCommandsForTarget(&delegate());
    commands.setFirstCommandTarget(&delegate());
    // The second argument asks for a synchronous call, so the revert is complete when it returns
    // and the log can be taken at once.
    ASSERT_TRUE(commands.invokeDirectly(ZEQCommandIDs::revertToSaved, false));
    const auto log = takeRequests();
    const int config = firstIndex(log, [](const bytes& p) { return isWriteOf(p, 7, 0); });
    const int presets = firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) == 2; });
    const int inputs = firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) == 3; });
    const int outputs = firstIndex(log, [](const bytes& p) { return isWrite(p) && groupOf(p) >= 4 && groupOf(p) <= 6; });
    const int volume = firstIndex(log, [](const bytes& p) { return isWriteOf(p, 1, 2); });
    const int setup = firstIndex(log, [](const bytes& p) { return isWriteOf(p, 0, 1); });
    // As above, one check of the first index covers the chain: a missing write has index -1 and
    // breaks the comparison with the one before it.
    ASSERT_GE(config, 0);
    EXPECT_LT(config, presets);
    EXPECT_LT(presets, inputs);
    EXPECT_LT(inputs, outputs);
    EXPECT_LT(outputs, volume);
    EXPECT_LT(volume, setup);
    // The saved volume is 6 dB up: the limit-rise flag lets it rise by 1 dB.
    EXPECT_EQ(delegate().getMirror().control.volume_dB, control.volume_dB + 1.0f);
}

// ---- The box ----

TEST_F(FilesTest, OpenSettingsBoxForAFileWithoutCalibration)
{
    startDevice(10, 1);
    startUp();
    Sections s;
    s.calibration = false;
    const juce::File file = folder.getChildFile("nocal.zeq");
    writeSettingsFile(file, ZEQ_MODEL_4096, s, FileRecords());
    dialogs.expectFile(openTitle, file);
    dialogs.expectAlert("Open Settings", 0, [](const ScriptedDialogs::Request& r) {
        // A real alert window is put together from the request, so that the picture saved below
        // shows the box with its title, text and buttons.
        juce::AlertWindow box(r.title, r.message, juce::MessageBoxIconType::InfoIcon);
        box.addCustomComponent(r.custom);
        for (const auto& b : r.buttons)
            box.addButton(b.text, b.result, b.key);
        EXPECT_EQ(r.custom->getWidth(), ZEQOpenSettingsDialog::width);
        // The greyed "Outputs" says why, below the toggles.
        auto* reasons = pd::find<juce::TextEditor>(*r.custom, "reasons");
        ASSERT_NE(reasons, nullptr);
        EXPECT_EQ(reasons->getText(), "Outputs: The file has no calibration section.");
        // The box ends 8 pixels below the text of the reasons, so its height has to follow that
        // text.
        EXPECT_EQ(r.custom->getHeight(), reasons->getBottom() + 8);
        EXPECT_TRUE(screens::save(box, "setwright_open_settings"));
        // The window only borrows the component, which belongs to the request, so it is taken out
        // again before `box` is destroyed at the end of the lambda.
        box.removeCustomComponent(0);
    });
    // Drops the requests of the start, so that the count below covers only the open that was
    // cancelled.
    sim_.clearLog();
    delegate().openSettings();
    EXPECT_EQ(takeRequests().size(), 0u); // Cancel applies nothing
    EXPECT_FALSE(delegate().getSavedFlags().any());
}

} // namespace
