// The parameter-exchange send file: written only into this user's private
// folder, through a temporary file, never through a planted link, and never
// left stale after a failed write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>

#include "roomwright/controller/DspParamsExchange.h"
#include "roomwright/project/project_file_support.h"

using namespace projectfile;

namespace {

// Points TMPDIR at a scratch folder for the test's lifetime.
struct TempFolderOverride {
    // The destructor body runs before members are destroyed, so TMPDIR is put back before this
    // folder object goes.
    ScratchFolder tmp;
    std::string saved;
    // Tells an unset TMPDIR from an empty one, since `saved` is empty in both cases.
    bool had;
    TempFolderOverride()
    {
        const char* old = getenv("TMPDIR");
        had = old != nullptr;
        saved = had ? old : "";
        setenv("TMPDIR", tmp.path.c_str(), 1);
    }
    ~TempFolderOverride()
    {
        if (had)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
};

// A folder that cannot be opened also gives an empty list. The names come in readdir's order,
// which is not sorted.
std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

TEST(DspParamsExchange, SendFileLandsInAPrivateFolder)
{
    TempFolderOverride t;
    std::unique_ptr<ProjectState> p(newProject());
    // -2.5 is exact in binary, so the text read back can be compared digit for digit.
    p->mixer.gain_trim[3] = -2.5f;
    ASSERT_EQ(writeDspParamsSendFile(p->mixer), 0);
    const std::string folder = dspParamsExchangeFolder();
    ASSERT_EQ(folder, t.tmp.path + "/roomwright-" + std::to_string(geteuid()));
    struct stat st;
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing else in the temporary folder, nothing but the file in ours.
    EXPECT_EQ(entries(t.tmp.path), std::vector<std::string>{ "roomwright-" + std::to_string(geteuid()) });
    EXPECT_EQ(entries(folder), std::vector<std::string>{ dspParamsSendFileName });
    dictionary* d = iniparser_load((folder + "/" + dspParamsSendFileName).c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(iniparser_getstring(d, "dsp_params:gain_trim_3", ""), "-2.500000");
    iniparser_freedict(d);
}

TEST(DspParamsExchange, PlantedLinkIsReplacedNotFollowed)
{
    TempFolderOverride t;
    // Asking for the folder also creates it, which the link planted below relies on.
    const std::string folder = dspParamsExchangeFolder();
    ASSERT_FALSE(folder.empty());
    const std::string victim = t.tmp.file("victim");
    writeText(victim, "keep");
    const std::string path = folder + "/" + dspParamsSendFileName;
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    std::unique_ptr<ProjectState> p(newProject());
    ASSERT_EQ(writeDspParamsSendFile(p->mixer), 0);
    EXPECT_EQ(readText(victim), "keep");
    struct stat st;
    // stat would follow a link left in place and report the victim, itself a regular file; lstat
    // looks at the path itself.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(DspParamsExchange, FolderOpenToOthersOrALinkIsNotUsed)
{
    TempFolderOverride t;
    const std::string name = t.tmp.file("roomwright-" + std::to_string(geteuid()));
    std::unique_ptr<ProjectState> p(newProject());

    ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    // The umask can take bits away from mkdir's mode, so chmod sets the open permissions exactly.
    ASSERT_EQ(chmod(name.c_str(), 0777), 0);
    EXPECT_EQ(dspParamsExchangeFolder(), "");
    EXPECT_EQ(writeDspParamsSendFile(p->mixer), 1);
    EXPECT_TRUE(entries(name).empty());
    // Frees the name for the link below; rmdir succeeds only on an empty folder.
    ASSERT_EQ(rmdir(name.c_str()), 0);

    const std::string elsewhere = t.tmp.file("elsewhere");
    // The link's target is itself private, so the link is the only ground left for refusing it.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), name.c_str()), 0);
    EXPECT_EQ(writeDspParamsSendFile(p->mixer), 1);
    EXPECT_TRUE(entries(elsewhere).empty());
}

TEST(DspParamsExchange, FailedWriteLeavesNoStaleFile)
{
    TempFolderOverride t;
    std::unique_ptr<ProjectState> p(newProject());
    // The first write succeeds and leaves a file that the failing second write could leave stale.
    ASSERT_EQ(writeDspParamsSendFile(p->mixer), 0);
    const std::string folder = dspParamsExchangeFolder();
    // A file size limit far below the section's size makes the write fail.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; when ignored, the
    // write returns an error instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit is restored, so the test's own output is
    // not cut by it.
    int rc = writeDspParamsSendFile(p->mixer);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(rc, 1);
    // Neither the earlier send file nor a temporary one may remain.
    EXPECT_TRUE(entries(folder).empty());
}
