// Drops the file-permission override of root from this thread while it lives,
// so a read-only folder is read-only for the test too.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        syscall(SYS_capget, &header, saved);
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        syscall(SYS_capset, &header, reduced);
    }
    ~WithoutPermissionOverride() { syscall(SYS_capset, &header, saved); }

    // Whether this thread now acts as a user would on the read-only file
    // `path` of its own: refused a write. False where the override stays (a
    // test then says it is skipped).
    static bool refusesWriteTo(const char* path)
    {
        const int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
        return fd < 0 && errno == EACCES;
    }

    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
};
