// One Setwright per user: the lock and its folder, a later start's request
// and the answer it hears, and an end while a request is under way.
#include "setwright/SingleInstance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace
{
using Answer = SingleInstance::Answer;

mode_t modeOf(const juce::File& f)
{
    struct stat st {};
    return ::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A later start's request, with the message thread running meanwhile.
Answer forward(const SingleInstance& later, const juce::String& commandLine)
{
    auto answer = std::async(std::launch::async, [&] { return later.forwardToFirst(commandLine); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return answer.get();
}
} // namespace

// A later start of the same user finds the first instance, hands it its
// command line and hears what the first did.
TEST(SingleInstance, ALaterStartOfTheSameUserHasTheFirstComeForward)
{
    const juce::TemporaryFile place;
    const juce::File folder = place.getFile(); // missing: made private
    juce::StringArray requests;
    Answer did = Answer::window;
    {
        SingleInstance first("Setwright", folder);
        ASSERT_EQ(first.getState(), SingleInstance::State::first) << first.getProblem();
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(folder.getChildFile("Setwright.lock")), 0600u);
        first.listen([&](const juce::String& line) {
            requests.add(line);
            return did;
        });

        SingleInstance second("Setwright", folder);
        ASSERT_EQ(second.getState(), SingleInstance::State::another);
        EXPECT_EQ(forward(second, "--open \"a b.zeq\""), Answer::window);
        EXPECT_EQ(requests, juce::StringArray("--open \"a b.zeq\""));
        // Each thing the first can have done reaches the later start.
        for (const Answer a : { Answer::box, Answer::nothing }) {
            did = a;
            EXPECT_EQ(forward(second, {}), a);
        }

        // Another program's lock in the same folder is its own.
        SingleInstance other("Roomwright", folder);
        EXPECT_EQ(other.getState(), SingleInstance::State::first);
    }
    // The first has ended: the next start is the first again, and listens
    // where the old socket file was.
    SingleInstance next("Setwright", folder);
    ASSERT_EQ(next.getState(), SingleInstance::State::first);
    did = Answer::window;
    next.listen([&](const juce::String& line) {
        requests.add(line);
        return did;
    });
    SingleInstance later("Setwright", folder);
    EXPECT_EQ(forward(later, {}), Answer::window);
    EXPECT_EQ(requests.size(), 4);
    folder.deleteRecursively();
}

// A start that comes after the first took its lock but before it listens,
// with a crashed instance's socket file still there, waits for the first to
// listen and hears its answer: it does not say that the first did not answer.
TEST(SingleInstance, ALaterStartWaitsForTheFirstToListen)
{
    const juce::TemporaryFile place;
    const juce::File folder = place.getFile();
    SingleInstance first("Setwright", folder);
    ASSERT_EQ(first.getState(), SingleInstance::State::first) << first.getProblem();
    {
        // What a crash leaves: a socket file that nobody listens on.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = folder.getChildFile("Setwright.socket").getFullPathName().toStdString();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    SingleInstance later("Setwright", folder);
    ASSERT_EQ(later.getState(), SingleInstance::State::another);
    auto answer = std::async(std::launch::async, [&] { return later.forwardToFirst("--late"); });
    // A start that gives up comes back at once; one that waits is still there.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the later start gave up before the first listened";
    juce::StringArray requests;
    first.listen([&](const juce::String& line) {
        requests.add(line);
        return Answer::box;
    });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(answer.get(), Answer::box);
    EXPECT_EQ(requests, juce::StringArray("--late"));
}

// The first ends while a later start's request waits for the message thread
// (which is busy ending it): the listener stops before what it calls goes,
// the later start hears that nothing was done, and nothing runs afterwards.
// The request is made by hand, so that the test knows when the first has
// read it; under the thread checker this is the end's race, if there is one.
TEST(SingleInstance, AnEndWhileALaterStartWaitsAnswersThatNothingWasDone)
{
    const juce::TemporaryFile place;
    const juce::File folder = place.getFile();
    const int later = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(later, 0);
    int calls = 0;
    {
        SingleInstance first("Setwright", folder);
        ASSERT_EQ(first.getState(), SingleInstance::State::first) << first.getProblem();
        first.listen([&](const juce::String&) {
            ++calls;
            return Answer::window;
        });
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = folder.getChildFile("Setwright.socket").getFullPathName().toStdString();
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(::connect(later, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const char request[] = "--late\n";
        ASSERT_EQ(::send(later, request, sizeof request - 1, MSG_NOSIGNAL), (ssize_t)(sizeof request - 1));
        // Read by the first once nothing of it waits in the socket.
        int unread = 1;
        for (int waited = 0; unread > 0 && waited < 20000; waited += 2) {
            ASSERT_EQ(::ioctl(later, SIOCOUTQ, &unread), 0);
            if (unread > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(unread, 0) << "the first never read the request";
    }
    char reply[8] {};
    EXPECT_EQ(::recv(later, reply, sizeof reply - 1, 0), 2);
    EXPECT_STREQ(reply, "0\n"); // nothing was done
    ::close(later);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(calls, 0);
    folder.deleteRecursively();
}

// A folder or lock file that is not this user's own is not used, nor
// followed when it is a link: the start goes on without a guard, whatever
// lock is held there, and says why.
TEST(SingleInstance, ALockPlaceNotPrivateToTheUserIsNotUsed)
{
    const juce::TemporaryFile place;
    const juce::File root = place.getFile();
    ASSERT_TRUE(root.createDirectory());
    const juce::File outside = root.getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory());
    auto privateFolder = [&](const char* name) {
        const juce::File f = root.getChildFile(name);
        EXPECT_EQ(::mkdir(f.getFullPathName().toRawUTF8(), 0700), 0);
        return f;
    };
    struct Case
    {
        const char* name;
        std::function<juce::File()> make; // the folder given
    };
    const Case cases[] = {
        {"open to others",
         [&] {
             const juce::File f = privateFolder("open");
             ::chmod(f.getFullPathName().toRawUTF8(), 0755);
             return f;
         }},
        {"a link to a private folder",
         [&] {
             const juce::File f = root.getChildFile("link");
             EXPECT_EQ(::symlink(outside.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
             return f;
         }},
        {"a lock file that is a link",
         [&] {
             const juce::File f = privateFolder("lockLink");
             EXPECT_EQ(::symlink(outside.getChildFile("target").getFullPathName().toRawUTF8(),
                                 f.getChildFile("Setwright.lock").getFullPathName().toRawUTF8()),
                       0);
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const juce::File folder = c.make();
        // Held as another instance would hold it, where that is possible.
        const int held = ::open(folder.getChildFile("Setwright.lock").getFullPathName().toRawUTF8(),
                                O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (held >= 0)
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        SingleInstance start("Setwright", folder);
        EXPECT_EQ(start.getState(), SingleInstance::State::unguarded);
        EXPECT_TRUE(start.getProblem().startsWith(folder.getFullPathName())) << start.getProblem();
        if (held >= 0)
            ::close(held);
    }
    // Nothing was made through the links.
    EXPECT_EQ(outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    root.deleteRecursively();
}

// The folder of the user's instances.
TEST(SingleInstance, TheUsersFolder)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* temp = std::getenv("TMPDIR");
    const std::string savedRuntime = runtime != nullptr ? runtime : "", savedTemp = temp != nullptr ? temp : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(SingleInstance::userFolder("Setwright"), juce::File("/run/user/1234"));
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", "/scratch", 1);
    EXPECT_EQ(SingleInstance::userFolder("Setwright"),
              juce::File("/scratch/setwright-" + juce::String((int)::getuid())));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(SingleInstance::userFolder("Setwright"), juce::File("/tmp/setwright-" + juce::String((int)::getuid())));
    if (runtime != nullptr)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (temp != nullptr)
        ::setenv("TMPDIR", savedTemp.c_str(), 1);
}
