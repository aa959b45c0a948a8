// A JACK server a test starts, stops, kills and restarts itself (dummy
// backend), to see what the programs do when their server goes away. It
// becomes the process's default server (JACK_DEFAULT_SERVER) while it lives.
// Each one is named anew (the name given, then a number): what a killed
// server left under its name is never taken up by the next one in the same
// process, whose JACK library may still hold the dead server's clients.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zeqtest {

// True when the child ended within the time; its wait status goes to status.
inline bool reaped(pid_t pid, std::chrono::seconds within, int* status = nullptr)
{
    const auto until = std::chrono::steady_clock::now() + within;
    int s = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &s, WNOHANG) == pid) {
            if (status != nullptr)
                *status = s;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class OwnJackServer
{
public:
    explicit OwnJackServer(const std::string& serverName) : name(serverName + "-" + std::to_string(++made()))
    {
        const char* before = std::getenv("JACK_DEFAULT_SERVER");
        hadDefault = before != nullptr;
        defaultBefore = before != nullptr ? before : "";
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    }
    // Stops the server and makes the server the default again that was before.
    ~OwnJackServer()
    {
        end(SIGTERM);
        forgetIfKilled();
        if (hadDefault)
            setenv("JACK_DEFAULT_SERVER", defaultBefore.c_str(), 1);
        else
            unsetenv("JACK_DEFAULT_SERVER");
    }
    OwnJackServer(const OwnJackServer&) = delete;
    OwnJackServer& operator=(const OwnJackServer&) = delete;

    // Starts the server at the rate and waits until it takes clients.
    bool start(int rate)
    {
        forgetIfKilled();
        const std::string r = std::to_string(rate);
        std::vector<std::string> args = { "jackd", "--no-realtime", "--sync", "-n", name, "-t", "5000",
                                          "-d", "dummy", "-r", r, "-p", "1024", "-C", "2", "-P", "2" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid, "jackd", &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (failed != 0) {
            pid = -1;
            return false;
        }
        const std::string wait = "jack_wait -s '" + name + "' -w -t 10 >/dev/null 2>&1";
        if (std::system(wait.c_str()) != 0) {
            end(SIGKILL);
            return false;
        }
        return true;
    }

    // Stops the server's process where it is (STOP): its clients wait for
    // a cycle that does not come until it is ended.
    void freeze()
    {
        if (pid > 0)
            kill(pid, SIGSTOP);
    }

    // Ends the server with the signal (TERM: it stops; KILL: it dies) and
    // waits for it; one that does not heed TERM within 10 s is killed.
    void end(int signal)
    {
        if (pid <= 0)
            return;
        kill(pid, signal);
        bool killedNow = signal == SIGKILL;
        if (!reaped(pid, std::chrono::seconds(10))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            killedNow = true;
        }
        pid = -1;
        killed = killed || killedNow;
    }

private:
    static int& made()
    {
        static int count = 0;
        return count;
    }

    // A killed server leaves its entry in the user's JACK registry, with its
    // files: swept at the next start or at the end, not while the program
    // under test is still letting go of its clients of it.
    void forgetIfKilled()
    {
        if (!killed)
            return;
        killed = false;
        const char* source = std::getenv("ZEQ_SOURCE_DIR");
        if (source != nullptr) {
            const std::string sweep = std::string("'") + source + "/scripts/jack-sweep' >/dev/null 2>&1";
            (void)!std::system(sweep.c_str());
        }
    }

    const std::string name;
    bool killed = false;
    pid_t pid = -1;
    bool hadDefault = false;
    std::string defaultBefore;
};

} // namespace zeqtest
