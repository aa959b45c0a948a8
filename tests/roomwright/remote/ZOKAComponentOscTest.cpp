// The remote page's OSC endpoints against liblo's oscsend and oscdump on
// 127.0.0.1: the replies and their order, what the dispatch ignores, the
// head-reference triple, remote values clamped, the endpoint fields, the
// sender check, the parameter-file transfer both ways, and random messages.
#include "ZokaFixture.h"

#include "roomwright/controller/DspParamsExchange.h"
#include "roomwright/remote/OscPortListener.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <random>

using oscpeer::Dump;

namespace
{
// Alert title the tests script with expectAlert. A song that cannot be loaded raises its alert
// under another title, so loadDirectory spells that one out.
const char* const kTitle = "ZOKA Auralization Tuning Tool";
const char* const kNotice = "Please restart application once all new connection parameters have been set.";

// oscdump prints a string argument between double quotes, so an expected record needs them too:
// Sedan is compared as "Sedan" with its quotes.
std::string quoted(const juce::String& s)
{
    return "\"" + s.toStdString() + "\"";
}

// Messages built here go straight into oscMessageReceived, with no socket between, so their effect
// can be checked on the next line without waiting.
juce::OSCMessage message(const char* address)
{
    return juce::OSCMessage(juce::OSCAddressPattern(address));
}

// The C++ type of value chooses the OSC type tag: an int gives "i", a juce::String gives "s".
template <typename T>
juce::OSCMessage message(const char* address, T value)
{
    // The braces matter: with parentheses around address this line would declare a function named
    // m instead of building a message.
    juce::OSCMessage m(juce::OSCAddressPattern {address});
    m.addArgument(juce::OSCArgument(value));
    return m;
}

// Cuts each record at its first space, so "/corvastic/n-seats i 4" becomes "/corvastic/n-seats".
// Used where the order of a reply is under test but its values are not.
std::vector<std::string> addresses(const std::vector<std::string>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r.substr(0, r.find(' ')));
    return out;
}
} // namespace

// Puts the page between two oscdump captures: remote stands for the remote control, dsp for the
// DSP peer. Both are members, so their ports are bound before SetUp hands them to the delegate.
// TMPDIR points to a folder of its own while a test runs, which keeps the exchanged parameter
// files apart from other runs.
class ZokaOscTest : public ZokaFixture
{
protected:
    void SetUp() override
    {
        // The exchange folder of these tests alone.
        const char* old = getenv("TMPDIR");
        // An unset TMPDIR and an empty one are told apart by hadTmp. Both are recorded before the
        // first assertion, because TearDown runs even when SetUp fails and must restore the right
        // state.
        oldTmp = old != nullptr ? old : "";
        hadTmp = old != nullptr;
        // The name is made before TMPDIR changes, so the folder itself lies in the ordinary
        // temporary directory.
        tmp = juce::File::createTempFile("zoka-tmp");
        ASSERT_TRUE(tmp.createDirectory());
        setenv("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
        // Runs after setenv, so whatever the base set-up looks up under TMPDIR already falls in
        // the private folder.
        ZokaFixture::SetUp();
        delegate.ipAddress = delegate.ipAddress2 = "127.0.0.1";
        delegate.sendPort = remote.port;
        delegate.sendPort2 = dsp.port;
    }

    void TearDown() override
    {
        // The base goes first, while the folder and the variable are still in place. The folder is
        // deleted last.
        ZokaFixture::TearDown();
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        tmp.deleteRecursively();
    }

    // Two cars, one song (a real one or not audio), one road of three speeds.
    void loadDirectory(bool songFile = true, bool bindFails = false)
    {
        // The number passed to saveCar comes back as gain_trim[0] once that car is loaded, so 1.0
        // and 2.0 tell which file was read.
        saveCar("C1 Sedan.zeqc", 1.0f);
        saveCar("C2 Coupe.zeqc", 2.0f);
        if (songFile)
            wav("S1 Song=Artist.wav", 2, 2 * kRate + kRate / 2);
        else
            emptyFile("S1 Song=Artist.wav");
        // Six channels give this road three speeds. With "Off" ahead of them, the page lists four.
        wav("R1 City.wav", 6, kRate / 2);
        // The answers are scripted before the click, since the click itself brings up the dialogs
        // and loads the folder.
        dialogs.expectFile("Please select input directory...", dir);
        if (!songFile)
            dialogs.expectAlert("Error while loading the file.", 1);
        if (bindFails)
            dialogs.expectAlert(kTitle, 1);
        pagedriver::click(*button("set data button"));
        ASSERT_EQ(page->pageReady, 1);
    }

    // True means that oscsend exited with success, not that the page has handled the datagram.
    // Callers therefore wait for a reply or a counter before they check the page. The arguments
    // are text because they go on a command line.
    bool sendRemote(const std::string& path, const std::string& types = "", const std::vector<std::string>& args = {})
    {
        return oscpeer::send(delegate.receivePort, path, types, args);
    }

    // The same for the second receive port, which takes the transfer messages.
    bool sendDsp(const std::string& path, const std::string& types = "", const std::vector<std::string>& args = {})
    {
        return oscpeer::send(delegate.receivePort2, path, types, args);
    }

    // A full-sync after the messages before it: they have all been handled
    // once its last reply arrived; the records before that reply.
    std::vector<std::string> syncedRecords(size_t before = 0)
    {
        EXPECT_TRUE(sendRemote("/corvastic/full-sync", "i", {"0"}));
        std::vector<std::string> got;
        EXPECT_TRUE(oscpeer::pumpUntil([&] {
            got = remote.messages();
            // The capture keeps the records of the whole test, so an earlier "all-sent" would end
            // the wait at once. A caller that has already seen one passes 1, after two it passes
            // 2, and the loops do this with syncs++.
            return (size_t)std::count(got.begin(), got.end(), "/corvastic/all-sent i 0") > before;
        }));
        return got;
    }

    // What the page sends as its full state, from its own tables and lists.
    std::vector<std::string> expectedFullState(int length, int position)
    {
        // Reads the page as it is now, so call it after the sync has been answered. It checks
        // order and format against the page's own values; whether those values are right needs
        // separate literal checks.
        std::vector<std::string> e;
        auto i = [&](const char* a, int v) { e.push_back(std::string("/corvastic/") + a + " i " + std::to_string(v)); };
        auto s = [&](const char* a, const juce::String& v) { e.push_back(std::string("/corvastic/") + a + " s " + quoted(v)); };
        // Cars, songs, speeds and roads are compared with the page's arrays: a count, one name per
        // entry, then the index. Two cars give "n-cars i 2", two "name-car" records and
        // "index-car".
        auto table = [&](const char* kind, const juce::String* names, int count, int index) {
            i((std::string("n-") + kind + "s").c_str(), count);
            for (int k = 0; k < count; ++k)
                s((std::string("name-") + kind).c_str(), names[k]);
            i((std::string("index-") + kind).c_str(), index);
        };
        // Seats and presets are read from their combo boxes instead, in the same count, names,
        // index form. With nothing selected the index is -1.
        auto box = [&](const char* kind, juce::ComboBox& b) {
            juce::StringArray texts = items(b);
            i((std::string("n-") + kind + "s").c_str(), texts.size());
            for (const auto& t : texts)
                s((std::string("name-") + kind).c_str(), t);
            i((std::string("index-") + kind).c_str(), b.getSelectedItemIndex());
        };
        table("car", page->carNames, page->carCount, page->carIndex);
        box("seat", *list("seat combo box"));
        box("preset", *list("preset combo box"));
        table("song", page->songNames, page->songCount, page->songIndex);
        table("speed", page->speedNames, page->speedCount, page->speedIndex);
        table("road", page->roadNames, page->roadCount, page->roadIndex);
        i("volume", page->volumeStep);
        i("balance", page->balanceValue);
        i("bass", page->bassValue);
        i("treble", page->trebleValue);
        i("arnc", page->arncOn);
        i("esg", page->esgOn);
        // Length and position come from the caller because they depend on the song file: 2 for the
        // 2.5 second song, 10 when no song could be loaded.
        i("song-length", length);
        i("song-position", position);
        i("all-sent", 0);
        return e;
    }

    // Asks for the folder on each call, so the result follows TMPDIR as it stands at that moment.
    juce::File exchange() const { return juce::File(dspParamsExchangeFolder()); }

    Dump remote;
    Dump dsp;
    juce::File tmp;
    std::string oldTmp;
    bool hadTmp = false;
};

TEST_F(ZokaOscTest, FullSyncSendsTheStateInOrder)
{
    loadDirectory(false);
    const auto got = syncedRecords();
    EXPECT_EQ(got, expectedFullState(10, 0)); // no playback file: 10 and 0
    // Literal values from here on, because the comparison above takes its expectation from the
    // page. "C1 Sedan.zeqc" must arrive as "Sedan", without its number and extension.
    EXPECT_EQ(got.front(), "/corvastic/n-cars i 2");
    EXPECT_EQ(got[1], "/corvastic/name-car s \"Sedan\"");
    EXPECT_NE(std::find(got.begin(), got.end(), "/corvastic/name-song s \"Song=Artist\""), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "/corvastic/name-speed s \"40 km/h\""), got.end());
    // Set by the arrival of the first remote message; loading the directory alone leaves it at 0.
    EXPECT_EQ(page->remoteConnected, 1);
}

TEST_F(ZokaOscTest, IndexMessagesSelectAndReply)
{
    loadDirectory();
    ASSERT_TRUE(sendRemote("/corvastic/index-road", "i", {"0"}));
    // The capture is still empty here, so the first "all-sent" must belong to this reply. Choosing
    // a road sends its speed list again and puts the speed back to "Off", index 0.
    auto got = remote.until("/corvastic/all-sent i 0");
    EXPECT_EQ(got, (std::vector<std::string> {"/corvastic/n-speeds i 4", "/corvastic/name-speed s \"Off\"",
                                              "/corvastic/name-speed s \"0 km/h\"", "/corvastic/name-speed s \"20 km/h\"",
                                              "/corvastic/name-speed s \"40 km/h\"", "/corvastic/index-speed i 0",
                                              "/corvastic/all-sent i 0"}));

    ASSERT_TRUE(sendRemote("/corvastic/index-song", "i", {"0"}));
    // until() would return at once on the "all-sent" of the road reply, so this waits for exactly
    // three more records.
    ASSERT_TRUE(oscpeer::pumpUntil([&] { return remote.messages().size() == got.size() + 3; }));
    got = remote.messages();
    EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()),
              (std::vector<std::string> {"/corvastic/song-length i 2", "/corvastic/song-position i 0",
                                         "/corvastic/all-sent i 0"}));

    const size_t before = got.size();
    ASSERT_TRUE(sendRemote("/corvastic/index-car", "i", {"1"}));
    // The length of this reply depends on the car's seats and presets, so the wait needs both
    // growth and an "all-sent" at the end. Without the growth check the song reply's last record
    // would satisfy it.
    ASSERT_TRUE(oscpeer::pumpUntil([&] {
        got = remote.messages();
        return got.size() > before && got.back() == "/corvastic/all-sent i 0";
    }));
    EXPECT_EQ(page->carIndex, 1);
    EXPECT_EQ(currentMixer.gain_trim[0], 2.0f);
    const std::vector<std::string> reply(got.begin() + (long)before, got.end());
    // The expected addresses are built from the combo boxes after the switch, when they hold the
    // lists of the new car.
    std::vector<std::string> want;
    for (const char* kind : {"seat", "preset"}) {
        want.push_back(std::string("/corvastic/n-") + kind + "s");
        juce::ComboBox& b = *list(kind == std::string("seat") ? "seat combo box" : "preset combo box");
        for (int k = 0; k < b.getNumItems(); ++k)
            want.push_back(std::string("/corvastic/name-") + kind);
        want.push_back(std::string("/corvastic/index-") + kind);
    }
    want.push_back("/corvastic/all-sent");
    EXPECT_EQ(addresses(reply), want);
}

TEST_F(ZokaOscTest, SeatIndexOutsideTheListClearsTheSeat)
{
    loadDirectory();
    juce::ComboBox& seats = *list("seat combo box");
    ASSERT_GT(seats.getNumItems(), 0);
    // Kept from before the message, to show that the project holds on to its last seat although
    // the box shows none.
    const int select = delegate.project.noise.auralization_select;
    ASSERT_TRUE(sendRemote("/corvastic/index-seat", "i", {"99"}));
    syncedRecords();
    // Id 0 is how a JUCE combo box says that nothing is selected.
    EXPECT_EQ(seats.getSelectedId(), 0);
    EXPECT_EQ(delegate.project.noise.auralization_select, select); // the handler ignores no seat
}

TEST_F(ZokaOscTest, IgnoredMessagesGetNoReplyAndChangeNothing)
{
    // Before a directory is loaded nothing is bound and the dispatch drops all.
    page->oscMessageReceived(message("/corvastic/full-sync", 0));
    EXPECT_EQ(page->remoteConnected, 0);

    loadDirectory();
    // In turn: a float where an int is due, one argument too many, none at all, an int where
    // volume takes a float, and an address with the wrong letter case. None is converted or
    // matched loosely.
    ASSERT_TRUE(sendRemote("/corvastic/full-sync", "f", {"0"}));
    ASSERT_TRUE(sendRemote("/corvastic/full-sync", "ii", {"0", "0"}));
    ASSERT_TRUE(sendRemote("/corvastic/full-sync"));
    ASSERT_TRUE(sendRemote("/corvastic/volume", "i", {"7"}));
    ASSERT_TRUE(sendRemote("/corvastic/Volume", "f", {"7"}));
    // A remote address on the DSP port, a transfer address on the remote port.
    ASSERT_TRUE(sendDsp("/corvastic/full-sync", "i", {"0"}));
    ASSERT_TRUE(sendRemote("/corvastic/dsp_params_ack", "i", {"0"}));
    // A bundle holding a full-sync and a volume.
    runPythonOracle("tests/roomwright/remote/osc_bundle.py", std::to_string(delegate.receivePort));

    const auto got = syncedRecords();
    // Equality with a single full state is the proof: one more answered full-sync would have put a
    // second copy in the records.
    EXPECT_EQ(got, expectedFullState(2, 0));
    EXPECT_EQ(page->volumeStep, 60);
    EXPECT_EQ(dialogs.requests().size(), 3u); // two saves, the folder chooser
}

TEST_F(ZokaOscTest, HeadReferenceTakesYawPitchRollInOrder)
{
    loadDirectory();
    struct Case { std::vector<std::pair<const char*, const char*>> sequence; float yaw, pitch, roll; };
    // The reference is taken when yaw, pitch and roll arrive in that order. In the first row a
    // volume in between does no harm. In the second, roll 1 comes before any pitch and breaks the
    // run, so pitch 2 and roll 3 complete nothing and 10, 20, 30 stay. A roll alone does nothing
    // to it either.
    const Case cases[] = {
        {{{"euler-yaw", "10"}, {"volume", "50"}, {"euler-pitch", "20"}, {"euler-roll", "30"}}, 10, 20, 30},
        {{{"euler-yaw", "-40"}, {"euler-roll", "1"}, {"euler-pitch", "2"}, {"euler-roll", "3"}}, 10, 20, 30},
        {{{"euler-roll", "-45"}}, 10, 20, 30},
    };
    size_t syncs = 0;
    for (const Case& c : cases) {
        for (const auto& [address, value] : c.sequence)
            ASSERT_TRUE(sendRemote(std::string("/corvastic/") + address, "f", {value}));
        syncedRecords(syncs++);
        EXPECT_EQ(delegate.headYaw.load(), c.yaw);
        EXPECT_EQ(delegate.headPitch.load(), c.pitch);
        EXPECT_EQ(delegate.headRoll.load(), c.roll);
    }
    EXPECT_EQ(page->volumeStep, 50);
    // The last roll alone moved its slider only.
    EXPECT_EQ(slider("roll slider")->getValue(), -45.0);
    // The yaw of the broken run still moved its slider, although the reference kept 10.
    EXPECT_EQ(slider("yaw slider")->getValue(), -40.0);
}

TEST_F(ZokaOscTest, RemoteFloatsAreFiniteAndClamped)
{
    loadDirectory();
    struct Case { const char* address; const char* value; int volume, balance; double yaw; };
    // State carries over from row to row, so each row lists the whole expected result. NaN and
    // infinities leave the old value: volume stays 60. Large finite values go to the limit: 1e30
    // gives 100, -1e30 gives 0. Fractions are cut toward zero: 42.9 gives 42, and -3.7 gives -3,
    // not -4.
    const Case cases[] = {
        {"volume", "nan", 60, 0, 0},      {"volume", "inf", 60, 0, 0},    {"volume", "1e30", 100, 0, 0},
        {"volume", "-1e30", 0, 0, 0},     {"volume", "42.9", 42, 0, 0},   {"balance", "nan", 42, 0, 0},
        {"balance", "-inf", 42, 0, 0},    {"balance", "1e30", 42, 10, 0}, {"balance", "-3.7", 42, -3, 0},
        {"euler-yaw", "nan", 42, -3, 0},  {"euler-yaw", "inf", 42, -3, 0}, {"euler-yaw", "1e30", 42, -3, 180},
        {"euler-yaw", "-1e30", 42, -3, -180},
    };
    size_t syncs = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(sendRemote(std::string("/corvastic/") + c.address, "f", {c.value}));
        syncedRecords(syncs++);
        EXPECT_EQ(page->volumeStep, c.volume) << c.address << " " << c.value;
        EXPECT_EQ(page->balanceValue, c.balance) << c.address << " " << c.value;
        EXPECT_EQ(slider("yaw slider")->getValue(), c.yaw) << c.address << " " << c.value;
    }
    // The project follows the whole step 42, not the 42.9 that was sent.
    EXPECT_FLOAT_EQ(delegate.project.noise.volume_dB, ZOKAComponent::volumeStepToDb(42));
    EXPECT_FALSE(std::isnan(delegate.headYaw.load()));
    // The reference was never completed.
    EXPECT_EQ(delegate.headYaw.load(), 0.0f);
}

TEST_F(ZokaOscTest, OnlyTheEndpointsAddressIsHeard)
{
    loadDirectory();
    // The messages still come from 127.0.0.1. Changing the address after the ports are open shows
    // that the sender is compared for each message, not once at load.
    delegate.ipAddress = "127.0.0.2";
    ASSERT_TRUE(sendRemote("/corvastic/full-sync", "i", {"0"}));
    ASSERT_TRUE(sendRemote("/corvastic/volume", "f", {"3"}));
    // Both read by the port and handled on the message thread, dropped, while
    // the address stands.
    ASSERT_TRUE(oscpeer::pumpUntil([&] { return page->remoteDatagramsRead() >= 2; }));
    // The counter rises when a datagram is read, which is before the message thread handles it.
    // Restoring the address without this drain could let the two waiting messages through.
    ASSERT_TRUE(oscpeer::drainMessages());
    delegate.ipAddress = "127.0.0.1";
    const auto got = syncedRecords();
    EXPECT_EQ(got, expectedFullState(2, 0)); // one full state: the one from the right address
    EXPECT_EQ(page->volumeStep, 60);
}

TEST_F(ZokaOscTest, PortLabelsStoreTheirLeadingNumber)
{
    struct Case { const char* label; const char* text; int32_t MEZDelegate::*field; int32_t want; };
    // Leading blanks and a sign are accepted and the number ends at the first other character.
    // Text that starts with a letter gives 0, and a number too large for 32 bits stops at
    // INT32_MAX.
    const Case cases[] = {
        {"remote send port label", "80x", &MEZDelegate::sendPort, 80},
        {"remote send port label", "x80", &MEZDelegate::sendPort, 0},
        {"dsp send port label", " -12ab", &MEZDelegate::sendPort2, -12},
        {"remote receive port label", "99999999999", &MEZDelegate::receivePort, INT32_MAX},
    };
    for (const Case& c : cases) {
        dialogs.expectAlert(kTitle, 1);
        // The synchronous notification runs the page's handler inside this call, so the field and
        // the alert can be checked right after it.
        label(c.label)->setText(c.text, juce::sendNotificationSync);
        EXPECT_EQ(delegate.*(c.field), c.want) << c.text;
        EXPECT_EQ(label(c.label)->getText(), c.text);
        EXPECT_EQ(dialogs.last().message, kNotice);
    }
    // The preference holds the parsed number, "-12", while the label goes on showing " -12ab" as
    // typed.
    EXPECT_EQ(RoomwrightApplication::getPreferences().getLastSendPort2(), "-12");
    dialogs.expectAlert(kTitle, 1);
    label("dsp address label")->setText("127.0.0.9", juce::sendNotificationSync);
    EXPECT_EQ(delegate.ipAddress2, "127.0.0.9");
    EXPECT_EQ(RoomwrightApplication::getPreferences().getLastIPAddress2(), "127.0.0.9");
}

TEST_F(ZokaOscTest, FailedConnectionNamesTheDefaultPort)
{
    loadDirectory();
    // Changed after the load and still named in the alert: the sender is opened by the first
    // message, not by loading the directory.
    delegate.sendPort = 8001;
    dialogs.expectAlert(kTitle, 1);
    // No socket can be opened while the limit is 0.
    rlimit old {};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit none = old;
    // Lowers the soft limit alone, which an ordinary process may raise again up to the hard one.
    // Descriptors already open stay usable.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
    page->oscMessageReceived(message("/corvastic/full-sync", 0));
    // Put back right after the call, before anything else needs to open a file or start a process.
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(dialogs.last().message, "Error: could not connect to UDP port 8001 for sending.");
    // Stands at 1 although the connection failed: it records the attempt, and that is what keeps
    // the second message below from trying again.
    EXPECT_EQ(page->remoteConnected, 1);
    // One attempt per run: no second message.
    page->oscMessageReceived(message("/corvastic/full-sync", 0));
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST_F(ZokaOscTest, ATakenReceivePortGivesOneMessage)
{
    // The port has to be held before loadDirectory, which is where the page binds its receive
    // ports.
    const int taken = oscpeer::bindUdp(0);
    delegate.receivePort = oscpeer::portOf(taken);
    loadDirectory(true, true);
    EXPECT_EQ(dialogs.last().message,
              "Error: could not bind UDP port " + juce::String(delegate.receivePort) + " for receiving.");
    close(taken);
    // The DSP port still hears, and the page still sends.
    ASSERT_TRUE(sendDsp("/corvastic/dsp_params_ack", "i", {"1"}));
    // Handed over directly, since the page has no remote receive port of its own in this test.
    page->oscMessageReceived(message("/corvastic/full-sync", 0));
    const auto got = remote.until("/corvastic/all-sent i 0");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "/corvastic/all-sent i 0");
}

// ---- Parameter-file transfer ----

namespace
{
// Chunks and stop count of the records of one transfer.
struct Transfer
{
    std::vector<std::string> chunks;
    // -1 means that no stop record was seen, which no count of chunks can equal.
    int stop = -1;
    bool started = false;
};

Transfer transferOf(const std::vector<std::string>& records)
{
    Transfer t;
    // Includes the opening quote, so the start and stop addresses, which begin with the same
    // letters, do not match. The closing quote is dropped by the extra -1 in the length.
    const std::string chunk = "/corvastic/dsp_params s \"";
    // The 29 below is the length of "/corvastic/dsp_params_stop i ", so stoi begins at the count.
    for (const auto& r : records) {
        if (r == "/corvastic/dsp_params_start i 1")
            t.started = true;
        else if (r.rfind(chunk, 0) == 0)
            t.chunks.push_back(r.substr(chunk.size(), r.size() - chunk.size() - 1));
        else if (r.rfind("/corvastic/dsp_params_stop i ", 0) == 0)
            t.stop = std::stoi(r.substr(29));
    }
    return t;
}

std::string lines(int from, int count, int width = 20)
{
    std::string text;
    for (int i = from; i < from + count; ++i) {
        std::string line = "line " + std::to_string(i);
        // Pads with dots to a fixed width, 20 unless told otherwise, so a line with its line feed
        // is 21 characters and takes one read.
        line.resize((size_t)width, '.');
        text += line + "\n";
    }
    return text;
}
} // namespace

TEST_F(ZokaOscTest, FileGoesInChunksOfAHundredReads)
{
    // 100 characters with the line feed, one more than a single read takes.
    const std::string longLine = std::string(99, 'x') + "\n";
    struct Case { std::string text; std::vector<std::string> chunks; };
    // A chunk closes after 100 reads. 250 lines give 100, 100 and 50. Exactly 200 lines give two
    // full chunks and then an empty one, because the end of the file is found by a further read;
    // the stop count includes it and is 3.
    const Case cases[] = {
        {lines(0, 250), {lines(0, 100), lines(100, 100), lines(200, 50)}},
        {lines(0, 200), {lines(0, 100), lines(100, 100), ""}},
        // The long line takes two reads: with 98 lines before it the batch is full.
        {lines(0, 98) + longLine + "z\n", {lines(0, 98) + longLine, "z\n"}},
    };
    for (const Case& c : cases) {
        const juce::File file = dir.getChildFile("params.txt");
        ASSERT_TRUE(file.replaceWithText(c.text, false, false, "\n"));
        // The capture still holds the transfers of earlier rows. Their number is needed to ignore
        // the old stop record while waiting and to cut out this row's records afterwards.
        const size_t before = dsp.messages().size();
        ASSERT_TRUE(page->sendDspParamsFile(file));
        std::vector<std::string> got;
        ASSERT_TRUE(oscpeer::pumpUntil([&] {
            got = dsp.messages();
            return !got.empty() && got.back().rfind("/corvastic/dsp_params_stop", 0) == 0 && got.size() > before;
        }));
        const Transfer t = transferOf(std::vector<std::string>(got.begin() + (long)before, got.end()));
        EXPECT_TRUE(t.started);
        EXPECT_EQ(t.chunks, c.chunks);
        EXPECT_EQ(t.stop, (int)c.chunks.size());
    }
}

TEST_F(ZokaOscTest, SentTextIsTheWrittenFile)
{
    page->sendDspParams();
    // The stop record, whatever count it carries.
    std::vector<std::string> got;
    ASSERT_TRUE(oscpeer::pumpUntil([&] {
        got = dsp.messages();
        return !got.empty() && got.back().rfind("/corvastic/dsp_params_stop i ", 0) == 0;
    }));
    const Transfer t = transferOf(got);
    std::string text;
    for (const auto& c : t.chunks)
        text += c;
    // The file is still there after the transfer, so the joined chunks can be compared with it; a
    // byte lost or doubled between two chunks would show.
    const juce::File written = exchange().getChildFile(dspParamsSendFileName);
    EXPECT_EQ(text, written.loadFileAsString().toStdString());
    EXPECT_NE(text.find("[dsp_params]"), std::string::npos);
    EXPECT_EQ(t.stop, (int)t.chunks.size());
}

TEST_F(ZokaOscTest, FailedWriteSendsNothing)
{
    // With a parent folder that does not exist, the exchange folder cannot be used and the write
    // fails. TearDown restores the variable.
    setenv("TMPDIR", "/nonexistent-zoka/tmp", 1);
    dialogs.expectAlert(kTitle, 1);
    page->sendDspParams();
    EXPECT_EQ(dialogs.last().message, "Error: could not open temporary file for sending parameters.");
    // A marker through the same sender arrives alone.
    page->sendDspInt("/corvastic/dsp_params_stop", 77);
    // until() returns all records up to the marker, so a start or chunk sent by the failed call
    // would stand before it.
    EXPECT_EQ(dsp.until("/corvastic/dsp_params_stop i 77"),
              (std::vector<std::string> {"/corvastic/dsp_params_stop i 77"}));
}

TEST_F(ZokaOscTest, ReceivedChunksLandInThePrivateFolder)
{
    loadDirectory();
    const juce::File target = exchange().getChildFile(dspParamsReceiveFileName);
    // A link planted at the name: replaced, its target left alone.
    const juce::File victim = dir.getChildFile("victim.txt");
    ASSERT_TRUE(victim.replaceWithText("keep"));
    ASSERT_EQ(symlink(victim.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE(sendDsp("/corvastic/dsp_params", "s", {"dropped\n"})); // before any start
    ASSERT_TRUE(sendDsp("/corvastic/dsp_params_start", "i", {"1"}));
    ASSERT_TRUE(sendDsp("/corvastic/dsp_params", "s", {"[dsp_params]\na = 1\n"}));
    ASSERT_TRUE(sendDsp("/corvastic/dsp_params", "s", {"b = 2\n"}));
    // The count is 2 although four chunks' worth of text lines are not the measure: it counts
    // dsp_params messages since the start, and the one before the start is left out.
    ASSERT_TRUE(sendDsp("/corvastic/dsp_params_stop", "i", {"2"}));
    // Both conditions are needed: existsAsFile follows the link to victim.txt and would be true
    // from the beginning.
    ASSERT_TRUE(oscpeer::pumpUntil([&] { return !target.isSymbolicLink() && target.existsAsFile(); }));
    EXPECT_EQ(target.loadFileAsString(), "[dsp_params]\na = 1\nb = 2\n");
    EXPECT_EQ(victim.loadFileAsString(), "keep");
    struct stat st;
    ASSERT_EQ(stat(exchange().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One file alone: nothing used while receiving is left beside the result.
    EXPECT_EQ(exchange().getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(ZokaOscTest, WrongCountOrOversizeLeavesNoFile)
{
    loadDirectory();
    const juce::File target = exchange().getChildFile(dspParamsReceiveFileName);
    // 64 KiB is more than one UDP datagram can carry, so these chunks are passed in directly.
    const std::string block(64 * 1024, 'a');
    struct Case { int chunks; int stop; };
    // One chunk fewer than announced, one more than announced, then a matching count with too much
    // data: 17 × 65536 is 1114112 bytes, above 1048576.
    const Case cases[] = {{2, 3}, {2, 1}, {17, 17}};  // 17 × 64 KiB is beyond 1 MiB
    for (const Case& c : cases) {
        page->oscMessageReceived(message("/corvastic/dsp_params_start", 1));
        for (int k = 0; k < c.chunks; ++k)
            page->oscMessageReceived(message("/corvastic/dsp_params", juce::String(block)));
        page->oscMessageReceived(message("/corvastic/dsp_params_stop", c.stop));
        EXPECT_FALSE(target.exists()) << c.chunks << " " << c.stop;
        EXPECT_EQ(exchange().getNumberOfChildFiles(juce::File::findFiles), 0);
    }
    // 16 blocks are exactly 1 MiB: kept.
    page->oscMessageReceived(message("/corvastic/dsp_params_start", 1));
    for (int k = 0; k < 16; ++k)
        page->oscMessageReceived(message("/corvastic/dsp_params", juce::String(block)));
    page->oscMessageReceived(message("/corvastic/dsp_params_stop", 16));
    // 16 × 65536 is exactly 1048576, so the limit itself is still accepted.
    EXPECT_EQ(target.getSize(), 1 << 20);
}

TEST_F(ZokaOscTest, AcknowledgementsShowTheirTexts)
{
    loadDirectory();
    struct Case { int status; const char* text; };
    // 0 and -1 each raise their own alert. 1 and the unknown 7 stay silent, which the unchanged
    // request count proves.
    const Case cases[] = {{0, "Error: transmission of dsp_params was not successful."},
                          {-1, "Error: transmitted dsp_params could not be read."},
                          {1, nullptr}, {7, nullptr}};
    for (const Case& c : cases) {
        const size_t before = dialogs.requests().size();
        if (c.text != nullptr)
            dialogs.expectAlert(kTitle, 1);
        page->oscMessageReceived(message("/corvastic/dsp_params_ack", c.status));
        EXPECT_EQ(dialogs.requests().size(), before + (c.text != nullptr ? 1 : 0));
        if (c.text != nullptr)
            EXPECT_EQ(dialogs.last().message, c.text);
    }
    EXPECT_EQ(page->dspConnected, 1);
}

// ---- Random messages ----

TEST_F(ZokaOscTest, RandomMessagesKeepEverythingInRange)
{
    loadDirectory();
    // A fixed seed makes the engine repeat its draws, so a failing run can be repeated.
    std::mt19937 random(20261214);
    // Start, stop and a speed play audio, the acknowledgements ask a person: left out.
    const char* known[] = {"/corvastic/full-sync", "/corvastic/index-seat", "/corvastic/index-preset",
                           "/corvastic/index-road", "/corvastic/index-song",
                           "/corvastic/index-car", "/corvastic/volume", "/corvastic/balance",
                           "/corvastic/bass", "/corvastic/treble", "/corvastic/arnc", "/corvastic/esg",
                           "/corvastic/skip-forwards", "/corvastic/skip-backwards", "/corvastic/euler-yaw",
                           "/corvastic/euler-pitch", "/corvastic/euler-roll", "/corvastic/dsp_params_start",
                           "/corvastic/dsp_params", "/corvastic/dsp_params_stop", "/corvastic/unknown", "/x"};
    // Non-finite values, values beyond the int range such as 3e9, values just past a limit (180.5
    // for angles, 101 for volume, -11 for the tone controls) and a subnormal.
    const float floats[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3e9f, -3e9f, 0.5f, -0.5f, 180.5f, 101.0f,
                            -11.0f, 1e-40f};
    const int ints[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 2, 3, 49, 50, 99};
    for (int n = 0; n < 3000; ++n) {
        juce::OSCMessage m{juce::OSCAddressPattern(known[random() % std::size(known)])};
        // Zero to three arguments of mixed types, so many messages have the wrong shape and must
        // be dropped, while single ones of the right type reach the handlers.
        const int count = (int)(random() % 4);
        for (int a = 0; a < count; ++a) {
            switch (random() % 4) {
            case 0: m.addInt32(ints[random() % std::size(ints)]); break;
            case 1: m.addFloat32(random() % 2 ? floats[random() % std::size(floats)]
                                               : std::uniform_real_distribution<float>(-1e6f, 1e6f)(random));
                    break;
            case 2: m.addString(juce::String::repeatedString("z\n", (int)(random() % 50))); break;
            default: m.addBlob(juce::MemoryBlock(random() % 16)); break;
            }
        }
        page->oscMessageReceived(m);
        // Checked after every message, so a failure points to the message that caused it. The
        // strict upper bound also fails if a list were emptied.
        ASSERT_TRUE(page->carIndex >= 0 && page->carIndex < page->carCount);
        ASSERT_TRUE(page->songIndex >= 0 && page->songIndex < page->songCount);
        ASSERT_TRUE(page->speedIndex >= 0 && page->speedIndex < page->speedCount);
        ASSERT_TRUE(page->roadIndex >= 0 && page->roadIndex < page->roadCount);
        ASSERT_TRUE(page->volumeStep >= 0 && page->volumeStep <= 100);
        for (int v : {page->balanceValue, page->bassValue, page->trebleValue})
            ASSERT_TRUE(v >= -10 && v <= 10);
        for (float v : {delegate.headYaw.load(), delegate.headPitch.load(), delegate.headRoll.load()})
            ASSERT_TRUE(std::isfinite(v) && v >= -180.0f && v <= 180.0f);
        ASSERT_TRUE(page->arncOn == 0 || page->arncOn == 1);
        ASSERT_EQ(page->pageReady, 1);
    }
    // The three are from loadDirectory: two car saves and the folder chooser. No random message
    // may bring up a dialog.
    EXPECT_EQ(dialogs.requests().size(), 3u);
}
