// What each folder may include, directly or through our own headers. The
// pages and the toolkit reach the device and the sound card only through the
// controller: never the device link, its commands or exchanges, the
// play/record engine or PortAudio. The project's files and saves need
// neither the audio engine, the audio streams, the pages nor the controller
// object; the audio streams need no page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A name ending in '/' forbids every header below that folder.
using Forbidden = std::vector<std::string>;

const Forbidden kDeviceAndSoundCard = {
    "device/zeq_link.h", "device/zeq_commands.h", "device/zeq_exchange.h", "common/playrec.h", "portaudio.h",
};

const Forbidden kPages = {
    "roomwright/measurement/", "roomwright/tuning/", "roomwright/testing/", "roomwright/remote/",
};

Forbidden operator+(Forbidden a, const Forbidden& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FolderRule
{
    const char* folder;
    Forbidden forbidden;
};

const FolderRule kRules[] = {
    {"ui", kDeviceAndSoundCard},
    {"roomwright/measurement", kDeviceAndSoundCard},
    {"roomwright/tuning", kDeviceAndSoundCard},
    {"roomwright/testing", kDeviceAndSoundCard},
    {"roomwright/remote", kDeviceAndSoundCard},
    {"roomwright/project",
     Forbidden {"common/playrec.h", "portaudio.h", "roomwright/audio/", "roomwright/controller/MEZDelegate.h"} + kPages},
    {"roomwright/audio", kPages},
};

bool isForbidden(const std::string& header, const Forbidden& forbidden)
{
    for (const std::string& f : forbidden)
        if (f.back() == '/' ? header.compare(0, f.size(), f) == 0 : header == f)
            return true;
    return false;
}

fs::path sourceRoot()
{
    const char* dir = std::getenv("ZEQ_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::current_path();
}

// The header an #include line names and its opening bracket ('<' or '"');
// false for any other line. Read by hand: a regular expression takes most of
// this test's time in an unoptimised build.
bool parseInclude(const std::string& line, char* bracket, std::string* name)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"'))
        return false;
    const size_t end = line.find_first_of(">\"", i + 1);
    if (end == std::string::npos || end == i + 1)
        return false;
    *bracket = line[i];
    *name = line.substr(i + 1, end - i - 1);
    return true;
}

// The includes of one file: quoted ones resolved in the source tree, angle
// ones by name.
std::vector<std::string> includesOf(const fs::path& root, const fs::path& file)
{
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line, name;
    char bracket = 0;
    while (std::getline(in, line))
        if (parseInclude(line, &bracket, &name)) {
            if (bracket == '<') {
                out.push_back(name);
            } else if (fs::exists(root / name)) {
                out.push_back(name);
            } else if (fs::exists(file.parent_path() / name)) {
                out.push_back(fs::relative(fs::weakly_canonical(file.parent_path() / name), root).string());
            } else {
                out.push_back(name);
            }
        }
    return out;
}

// The chain by which start reaches a forbidden header, empty when it does not.
std::string forbiddenChain(const fs::path& root, const std::string& start, const Forbidden& forbidden)
{
    std::map<std::string, std::string> parent;
    std::vector<std::string> queue = {start};
    parent[start] = "";
    for (size_t i = 0; i < queue.size(); ++i) {
        const std::string current = queue[i];
        if (isForbidden(current, forbidden)) {
            std::string chain = current;
            for (std::string p = parent[current]; !p.empty(); p = parent[p])
                chain = p + " -> " + chain;
            return chain;
        }
        const fs::path path = root / current;
        if (!fs::is_regular_file(path))
            continue; // a system header
        for (const std::string& next : includesOf(root, path))
            if (!parent.count(next)) {
                parent[next] = current;
                queue.push_back(next);
            }
    }
    return {};
}
} // namespace

TEST(Layering, EachFolderIncludesNothingItsRuleForbids)
{
    const fs::path root = sourceRoot();
    for (const FolderRule& rule : kRules) {
        int checked = 0;
        ASSERT_TRUE(fs::is_directory(root / rule.folder)) << rule.folder;
        for (const auto& entry : fs::recursive_directory_iterator(root / rule.folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            ++checked;
            const std::string name = fs::relative(entry.path(), root).string();
            EXPECT_EQ(forbiddenChain(root, name, rule.forbidden), "") << name;
        }
        EXPECT_GT(checked, 2) << rule.folder;
    }
}

TEST(Layering, TheCheckSeesWhatItLooksFor)
{
    // The controller itself may reach the engine, the audio streams and the
    // pages: the check must find each.
    const fs::path root = sourceRoot();
    EXPECT_NE(forbiddenChain(root, "roomwright/controller/MEZDelegate.cpp", kDeviceAndSoundCard), "");
    EXPECT_NE(forbiddenChain(root, "roomwright/controller/MEZDelegate.cpp", kPages), "");
    EXPECT_NE(forbiddenChain(root, "roomwright/controller/MEZDelegateNoise.cpp", Forbidden {"roomwright/audio/"}), "");
    // A folder's name alone is no prefix of another's.
    EXPECT_FALSE(isForbidden("roomwright/testingX/A.h", kPages));
}
