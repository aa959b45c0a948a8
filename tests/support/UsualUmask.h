// The umask most systems start with (022), while in scope: files are then
// made with known modes (0644 for a new file), whatever the umask the tests
// were started with.
#pragma once

#include <sys/stat.h>

struct UsualUmask
{
    UsualUmask() : before(umask(022)) {}
    ~UsualUmask() { umask(before); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;
    const mode_t before;
};
