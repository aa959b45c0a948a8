// The independent OSC peer of the remote-page tests: liblo's command-line
// tools, oscsend to send and oscdump to capture, on 127.0.0.1 only.
#pragma once

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace oscpeer
{
// Bounds every wait, so that a lost datagram fails the test instead of hanging
// it; in time on the clock, however slowly a loaded machine runs each round.
constexpr int kWaitMs = 30000;

inline bool expired(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kWaitMs);
}

// A UDP socket bound to port (0: any free one) on every interface; -1 when taken.
inline int bindUdp(int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    if (fd < 0 || bind(fd, (sockaddr*)&a, sizeof a) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

inline int portOf(int fd)
{
    sockaddr_in a {};
    socklen_t n = sizeof a;
    getsockname(fd, (sockaddr*)&a, &n);
    return ntohs(a.sin_port);
}

// A port nobody holds at the moment.
inline int freePort()
{
    const int fd = bindUdp(0);
    const int port = portOf(fd);
    close(fd);
    return port;
}

// Two different free ports.
inline void freePorts(int32_t& a, int32_t& b)
{
    const int held = bindUdp(0);
    a = portOf(held);
    b = freePort();
    close(held);
}

inline pid_t spawn(const std::vector<std::string>& args, int stdoutFd = -1)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// oscsend 127.0.0.1 port path types args...; true when it sent.
inline bool send(int port, const std::string& path, const std::string& types = "",
                 const std::vector<std::string>& args = {})
{
    std::vector<std::string> all {"oscsend", "127.0.0.1", std::to_string(port), path};
    if (!types.empty())
        all.push_back(types);
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = spawn(all);
    if (pid <= 0)
        return false;
    // A sender stuck past the bound is ended and counts as failed.
    int status = 0;
    const auto start = std::chrono::steady_clock::now();
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && !expired(start))
        usleep(1000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The message loop runs until done() or the bound; true when done.
inline bool pumpUntil(const std::function<bool()>& done)
{
    const auto start = std::chrono::steady_clock::now();
    while (!expired(start)) {
        if (done())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return done();
}

// Runs the message loop until everything posted to it before this call has
// been handled (its queue is first in, first out); false past the bound.
inline bool drainMessages()
{
    auto handled = std::make_shared<bool>(false);
    juce::MessageManager::callAsync([handled] { *handled = true; });
    return pumpUntil([handled] { return *handled; });
}

// oscdump -L on a free port; messages() are its records without the time
// stamp, a string with line feeds kept whole in its record.
class Dump
{
public:
    Dump()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        readFd = fds[0];
        fcntl(readFd, F_SETFL, O_NONBLOCK);
        // The port is taken over by oscdump once it has bound it; one that
        // another process took first makes it exit, and another is tried.
        for (int attempt = 0; attempt < 3 && pid <= 0; ++attempt) {
            port = freePort();
            pid = spawn({"oscdump", "-L", std::to_string(port)}, fds[1]);
            bool exited = pid <= 0;
            const bool bound = !exited && pumpUntil([&] {
                exited = waitpid(pid, nullptr, WNOHANG) == pid;
                const int fd = exited ? -1 : bindUdp(port);
                if (fd >= 0)
                    close(fd);
                return exited || fd < 0;
            });
            if (exited || !bound) {
                if (!exited && pid > 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
                pid = -1;
            }
        }
        close(fds[1]);
    }

    ~Dump()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (readFd >= 0)
            close(readFd);
    }

    // Records so far; each "path types args", a string's line feeds kept.
    std::vector<std::string> messages()
    {
        char buffer[65536];
        for (ssize_t n; (n = read(readFd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, (size_t)n);
        std::vector<std::string> records;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = text.substr(start, end - start);
            if (isRecordStart(line))
                records.push_back(line.substr(18));
            else if (!records.empty())
                records.back() += "\n" + line;
        }
        return records;
    }

    // Waits until a record equal to last arrived; the records up to it.
    std::vector<std::string> until(const std::string& last)
    {
        std::vector<std::string> got;
        pumpUntil([&] {
            got = messages();
            for (const auto& r : got)
                if (r == last)
                    return true;
            return false;
        });
        return got;
    }

    int port = 0;

private:
    // "xxxxxxxx.xxxxxxxx /...": oscdump's time stamp, then the address.
    static bool isRecordStart(const std::string& line)
    {
        if (line.size() < 19)
            return false;
        for (size_t i = 0; i < 17; ++i)
            if (i == 8 ? line[i] != '.' : !isxdigit((unsigned char)line[i]))
                return false;
        return line[17] == ' ' && line[18] == '/';
    }

    int readFd = -1;
    pid_t pid = -1;
    std::string text;
};
} // namespace oscpeer
