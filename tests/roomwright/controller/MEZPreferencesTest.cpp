// The preferences store, in a home folder of the test's own.
#include "roomwright/controller/MEZPreferences.h"

#include "support/AppServices.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>

namespace
{
juce::File home()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

// The store's file as the framework places it on Linux: ~/<folder>/<name>.bin.
juce::File storeFile()
{
    const auto options = MEZPreferences::getStorageOptions();
    return home().getChildFile(options.folderName).getChildFile(options.applicationName + ".bin");
}
} // namespace

TEST(MEZPreferences, DefaultsOfAFreshUser)
{
    AppServices services;
    MEZPreferences& p = services.getPreferences();
    ASSERT_EQ(home(), services.getHome());

    struct Text { const char* key; juce::String got, want; };
    const Text texts[] = {
        {"lastSendPort", p.getLastSendPort(), "8001"},
        {"lastReceivePort", p.getLastReceivePort(), "9001"},
        {"lastSendPort2", p.getLastSendPort2(), "8002"},
        {"lastReceivePort2", p.getLastReceivePort2(), "9002"},
        {"lastIPAddress", p.getLastIPAddress(), "127.0.0.1"},
        {"lastIPAddress2", p.getLastIPAddress2(), "127.0.0.1"},
        {"soundInputKey", p.getSoundInputKey(), ""},
        {"soundOutputKey", p.getSoundOutputKey(), ""},
        {"soundOutputHpKey", p.getSoundOutputHpKey(), ""},
    };
    for (const Text& t : texts)
        EXPECT_EQ(t.got, t.want) << t.key;

    struct Folder { const char* key; juce::File got; };
    const Folder folders[] = {
        {"lastDataFileDirectory", p.getLastDataFileDirectory()},
        {"lastAudioFileDirectory", p.getLastAudioFileDirectory()},
        {"lastAuralizationFileDirectory", p.getLastAuralizationFileDirectory()},
        {"lastDEMOdirectory", p.getLastDEMOdirectory()},
        {"lastZOKAdirectory", p.getLastZOKAdirectory()},
    };
    for (const Folder& f : folders)
        EXPECT_EQ(f.got, home()) << f.key;

    for (int v : {p.getLastWindowWidth(), p.getLastWindowHeight(), p.getLastWindowX(), p.getLastWindowY()})
        EXPECT_EQ(v, -1);
    // Defaults are not written into the file.
    EXPECT_FALSE(p.containsKey("lastSendPort"));
}

TEST(MEZPreferences, ASetterIsOnDiskAtOnce)
{
    AppServices services;
    MEZPreferences& p = services.getPreferences();
    const juce::File folder = home().getChildFile("projects");
    ASSERT_TRUE(folder.createDirectory());

    p.setSoundOutputKey("Headphones (USB)");
    p.setLastWindowWidth(1402);
    p.setLastIPAddress("10.1.2.3");
    p.setLastDataFileDirectory(folder);

    // A second store on the same file sees every value without a save in between.
    MEZPreferences second;
    EXPECT_EQ(second.getSoundOutputKey(), "Headphones (USB)");
    EXPECT_EQ(second.getLastWindowWidth(), 1402);
    EXPECT_EQ(second.getLastIPAddress(), "10.1.2.3");
    EXPECT_EQ(second.getLastDataFileDirectory(), folder);
    EXPECT_EQ(second.getFile(), storeFile());

    // Compressed binary: the framework's magic number "CPRP" leads the file.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(storeFile().loadFileAsData(bytes));
    ASSERT_GE(bytes.getSize(), 4u);
    EXPECT_EQ(juce::String(static_cast<const char*>(bytes.getData()), 4), "CPRP");
    EXPECT_EQ(storeFile().getParentDirectory().getParentDirectory(), home().getChildFile(".config"));
}

TEST(MEZPreferences, AFolderThatIsGoneGivesHome)
{
    AppServices services;
    MEZPreferences& p = services.getPreferences();
    const juce::File folder = home().getChildFile("measurements");
    ASSERT_TRUE(folder.createDirectory());
    p.setLastAudioFileDirectory(folder);
    EXPECT_EQ(p.getLastAudioFileDirectory(), folder);
    ASSERT_TRUE(folder.deleteRecursively());
    EXPECT_EQ(p.getLastAudioFileDirectory(), home());

    // A stored path that is not absolute names no place.
    p.setValue("lastZOKAdirectory", "relative/folder");
    EXPECT_EQ(p.getLastZOKAdirectory(), home());
}

// On a disk too full for the new file, the store keeps its old file whole:
// the next start finds every key of the last good save.
TEST(MEZPreferences, AWriteThatFailsKeepsTheOldFile)
{
    AppServices services;
    MEZPreferences& p = services.getPreferences();
    juce::Random random(41);
    auto text = [&](int length) {
        juce::String s;
        for (int i = 0; i < length; ++i)
            s << juce::String::charToString((juce::juce_wchar)(33 + random.nextInt(94)));
        return s;
    };
    for (int k = 0; k < 41; ++k)
        p.setValue("key" + juce::String(k), text(200));
    juce::MemoryBlock good;
    ASSERT_TRUE(storeFile().loadFileAsData(good));
    ASSERT_GT(good.getSize(), 4096u);

    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = good.getSize();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    p.setLastIPAddress(text(4000));
    setrlimit(RLIMIT_FSIZE, &limit);

    juce::MemoryBlock after;
    ASSERT_TRUE(storeFile().loadFileAsData(after));
    EXPECT_TRUE(after == good);
    MEZPreferences next;
    EXPECT_EQ(next.getAllProperties().size(), 41);
    EXPECT_EQ(next.getValue("key40"), p.getValue("key40"));
}

// A file the framework's XML reader would recurse through until the stack
// ends (the binary store falls back to XML) is set aside unread.
TEST(MEZPreferences, AFileNestedTooDeepIsSetAsideUnread)
{
    AppServices services; // its store started on no file
    std::string hostile = "<PROPERTIES>";
    for (int i = 0; i < 50000; ++i)
        hostile += "<VALUE>";
    ASSERT_TRUE(storeFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(storeFile().replaceWithData(hostile.data(), hostile.size()));
    MEZPreferences next;
    EXPECT_TRUE(next.getRefusal().contains("nested deeper than 64 levels")) << next.getRefusal();
    EXPECT_EQ(next.getLastWindowWidth(), -1);
    EXPECT_TRUE(storeFile().getSiblingFile(storeFile().getFileName() + ".refused").existsAsFile());
}
