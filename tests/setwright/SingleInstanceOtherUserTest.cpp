// Another user's folder is never this user's lock place. Giving a folder to
// another user takes root: without it the case is reported as skipped.
#include "setwright/SingleInstance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr uid_t kNobody = 65534;
}

// Another user's folder, with its instance's lock held: the start goes on
// without a guard and says why.
TEST(SingleInstance, AnotherUsersFolderIsNotUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a folder to another user";
    const juce::TemporaryFile place;
    const juce::File folder = place.getFile();
    ASSERT_EQ(::mkdir(folder.getFullPathName().toRawUTF8(), 0700), 0);
    const juce::File lock = folder.getChildFile("Setwright.lock");
    ASSERT_TRUE(lock.create());
    ASSERT_EQ(::chown(lock.getFullPathName().toRawUTF8(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(folder.getFullPathName().toRawUTF8(), kNobody, kNobody), 0);
    const int held = ::open(lock.getFullPathName().toRawUTF8(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    {
        SingleInstance start("Setwright", folder);
        EXPECT_EQ(start.getState(), SingleInstance::State::unguarded);
        EXPECT_TRUE(start.getProblem().startsWith(folder.getFullPathName())) << start.getProblem();
    }
    ::close(held);
    folder.deleteRecursively();
}
