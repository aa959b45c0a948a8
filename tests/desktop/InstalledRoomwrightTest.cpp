// Roomwright as cmake --install staged it (desktop_stage), started on the
// virtual display as a desktop starts it: with a home folder of its own and
// an environment that names nothing of the source or build tree. It shows
// its first box, "Can not connect to ZEQ", as the built program does, and
// holds no file of either tree open, the stage aside.
#include <gtest/gtest.h>

#include "support/ProgramOnDisplay.h"
#include "support/XScreen.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const std::string stage = ZEQ_TEST_STAGE;
const std::string trees[] = {ZEQ_TEST_SOURCE_TREE, ZEQ_TEST_BUILD_TREE};

// True when the path lies in the source or the build tree, outside the stage.
bool inATree(const std::string& path)
{
    if (path.rfind(stage + "/", 0) == 0)
        return false;
    for (const auto& tree : trees)
        if (path == tree || path.rfind(tree + "/", 0) == 0)
            return true;
    return false;
}
} // namespace

TEST(InstalledRoomwright, ShowsItsFirstBoxAndUsesNothingOfTheTrees)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    ProgramOnDisplay program(stage + "/usr/bin/roomwright");
    // A desktop session's display and nothing of the test's own settings;
    // the audio libraries are kept off the tests' JACK server as the built
    // program's test keeps them.
    ASSERT_TRUE(program.start({"DISPLAY", "XAUTHORITY", "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER"}));
    // Each path of a value (a list split at its colons) by its folders: a
    // tree "/tmp/x" holds "/tmp/x/a", never "/tmp/xvfb-run.1/Xauthority".
    for (const auto& variable : program.startedWith()) {
        std::stringstream paths(variable.substr(variable.find('=') + 1));
        for (std::string path; std::getline(paths, path, ':');)
            EXPECT_FALSE(inATree(path)) << variable;
    }

    const std::string title = "Can not connect to ZEQ";
    EXPECT_TRUE(program.waitForWindow(screen, title)) << "no window \"" << title << "\" on the display";
    ASSERT_TRUE(program.running()) << "the program ended, status " << program.exitStatus();

    // What it mapped (its libraries) and what it holds open.
    const std::filesystem::path proc = "/proc/" + std::to_string(program.id());
    std::vector<std::string> used;
    std::ifstream maps(proc / "maps");
    for (std::string line; std::getline(maps, line);)
        if (const auto slash = line.find('/'); slash != std::string::npos)
            used.push_back(line.substr(slash));
    for (const auto& fd : std::filesystem::directory_iterator(proc / "fd")) {
        std::error_code closed; // the program may close it meanwhile
        const auto target = std::filesystem::read_symlink(fd.path(), closed);
        if (!closed)
            used.push_back(target.string());
    }
    ASSERT_FALSE(used.empty());
    for (const auto& path : used)
        EXPECT_FALSE(inATree(path)) << path;
}
