// Sees another save try to take the lock of a file (device/zeq_save_lock.h):
// every try opens the lock file "<target>.saving-lock", and the system tells
// of each open. A holder that lets go only once another taker tried twice
// knows that taker found the lock held and waited for it, however the
// machine schedules the two: the second try comes only after the first one
// found the lock held, and the holder held it throughout.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <string>

class LockTries
{
public:
    // Watches the tries on the lock of `target` from now on.
    explicit LockTries(const std::string& target)
    {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        lockName = target.substr(slash == std::string::npos ? 0 : slash + 1) + ".saving-lock";
        fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd >= 0)
            watch = inotify_add_watch(fd, folder.c_str(), IN_OPEN);
    }
    ~LockTries()
    {
        if (fd >= 0)
            close(fd);
    }
    LockTries(const LockTries&) = delete;
    LockTries& operator=(const LockTries&) = delete;

    bool ok() const { return fd >= 0 && watch >= 0; }

    // Waits until the lock was tried `count` times since the watch began;
    // false when it was not within `limitMs`, a bound against a taker that
    // never comes.
    bool waitFor(int count, int limitMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (ok() && tries < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p = {fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, (int)left.count()) != 1)
                return false;
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && lockName == event->name)
                    ++tries;
                at += (ssize_t)(sizeof(inotify_event) + event->len);
            }
        }
        return tries >= count;
    }

private:
    std::string lockName;
    int fd = -1;
    int watch = -1;
    int tries = 0;
};
