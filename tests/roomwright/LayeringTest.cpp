// The pages and the toolkit reach the device and the sound card only through
// the controller: nothing they include, directly or through our own headers,
// is the device link, its commands or exchanges, the play/record engine or
// PortAudio.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const std::set<std::string> kForbidden = {
    "device/zeq_link.h", "device/zeq_commands.h", "device/zeq_exchange.h", "common/playrec.h", "portaudio.h",
};

const char* const kCheckedFolders[] = {
    "ui", "roomwright/measurement", "roomwright/tuning", "roomwright/testing", "roomwright/remote",
};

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
std::string forbiddenChain(const fs::path& root, const std::string& start)
{
    std::map<std::string, std::string> parent;
    std::vector<std::string> queue = {start};
    parent[start] = "";
    for (size_t i = 0; i < queue.size(); ++i) {
        const std::string current = queue[i];
        if (kForbidden.count(current)) {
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

TEST(Layering, PagesAndToolkitStayAwayFromDeviceAndSoundCard)
{
    const fs::path root = sourceRoot();
    int checked = 0;
    for (const char* folder : kCheckedFolders) {
        if (!fs::exists(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            ++checked;
            const std::string name = fs::relative(entry.path(), root).string();
            EXPECT_EQ(forbiddenChain(root, name), "") << name;
        }
    }
    EXPECT_GT(checked, 10);
}

TEST(Layering, TheCheckSeesWhatItLooksFor)
{
    // The controller itself may reach the engine: the check must find that.
    EXPECT_NE(forbiddenChain(sourceRoot(), "roomwright/controller/MEZDelegate.cpp"), "");
}
