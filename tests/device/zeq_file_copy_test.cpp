// A copy of one open file into another whose reads and writes signals cut
// short: real pipes, kept nearly empty and nearly full by slow threads, so
// that the copying thread waits in read and in write while another thread
// signals it, with a handler that lets the calls end early (no SA_RESTART).
// Every byte arrives, in order. Before, the first read or write a signal cut
// short failed the copy, as a repair's copy of a recording on a share that
// lets signals through would have.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "device/zeq_file_copy.h"

namespace {

std::atomic<int> g_signals{0};

void onSignal(int)
{
    g_signals.fetch_add(1);
}

TEST(FileCopy, ReadsAndWritesCutShortBySignalsAreMadeAgain)
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // calls end early with EINTR
    struct sigaction before {}, pipeBefore {}, ignore {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &pipeBefore), 0); // a copy that fails closes its ends early

    int source[2], sink[2];
    ASSERT_EQ(pipe(source), 0);
    ASSERT_EQ(pipe(sink), 0);
    fcntl(sink[1], F_SETPIPE_SZ, 4096); // a small pipe: writes wait for the reader

    std::string sent(1 << 18, '\0');
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = (char)((i * 7919u) >> 3);

    std::atomic<bool> copying{true};
    const pthread_t copier = pthread_self();
    std::thread signaller([&] {
        while (copying.load()) {
            pthread_kill(copier, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread writer([&] {
        for (size_t at = 0; at < sent.size(); at += 1000) {
            const size_t n = std::min<size_t>(1000, sent.size() - at);
            for (size_t done = 0; done < n;) {
                const ssize_t w = write(source[1], sent.data() + at + done, n - done);
                if (w < 0 && errno != EINTR) {
                    close(source[1]);
                    return; // the copy ended early
                }
                if (w > 0)
                    done += (size_t)w;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        close(source[1]);
    });
    std::string received;
    std::thread reader([&] {
        char piece[1500];
        for (ssize_t n; (n = read(sink[0], piece, sizeof piece)) != 0;) {
            if (n < 0 && errno != EINTR)
                break;
            if (n > 0)
                received.append(piece, (size_t)n);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    int64_t counted = 0;
    const zeq_copy_progress count = [](void* context, int64_t bytes) {
        *static_cast<int64_t*>(context) += bytes;
        return 0;
    };
    const int rc = zeq_file_copy(source[0], sink[1], count, &counted);
    copying = false;
    signaller.join();
    close(source[0]);
    close(sink[1]);
    writer.join();
    reader.join();
    close(sink[0]);
    sigaction(SIGUSR1, &before, nullptr);
    sigaction(SIGPIPE, &pipeBefore, nullptr);

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(counted, (int64_t)sent.size());
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
    EXPECT_GT(g_signals.load(), 0);
}

// A copy its progress stops, or that meets a descriptor it cannot read,
// fails.
TEST(FileCopy, StopsWhenAskedOrWhenAReadFails)
{
    int source[2], sink[2];
    ASSERT_EQ(pipe(source), 0);
    ASSERT_EQ(pipe(sink), 0);
    ASSERT_EQ(write(source[1], "abc", 3), 3);
    close(source[1]);
    const zeq_copy_progress stop = [](void*, int64_t) { return 1; };
    EXPECT_EQ(zeq_file_copy(source[0], sink[1], stop, nullptr), -1);
    EXPECT_EQ(zeq_file_copy(sink[1], source[0], nullptr, nullptr), -1); // reading the write end
    for (int fd : {source[0], sink[0], sink[1]})
        close(fd);
}

} // namespace
