// Fuzzes the save lock's reader with any bytes at a lock file's name: a file
// that is no lock list is left as it is; a lock list is taken with every
// whole line kept (only a last line cut short goes), only grows while held,
// and no file it lists is written or removed, whatever it says of them.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"

namespace {

std::string madeFolder;

// What a run leaves: the user's file, and the lock file of an input that
// ended the run.
void removeFolder()
{
    unlink((madeFolder + "/p.zeqc.saving-abc123").c_str());
    unlink((madeFolder + "/p.zeqc.saving-lock").c_str());
    rmdir(madeFolder.c_str());
}

const std::string& folder()
{
    if (madeFolder.empty()) {
        char tmpl[] = "/tmp/save_lock_fuzz.XXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (dir == nullptr)
            abort();
        madeFolder = dir;
        atexit(removeFolder);
    }
    return madeFolder;
}

std::string contents(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

void put(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size())
        abort();
    fclose(f);
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string target = folder() + "/p.zeqc";
    // A file of the user's at a name lock lists may give, with a fixed time,
    // so that a list can name it with any stamp.
    const std::string users = target + ".saving-abc123";
    const std::string usersText = "the user's\n";
    put(users, usersText);
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, users.c_str(), times, 0);

    char* lockName = zeq_save_lock_file_of(target.c_str());
    if (lockName == nullptr)
        abort();
    const std::string lockPath = lockName;
    free(lockName);
    const std::string given(reinterpret_cast<const char*>(data), size);
    put(lockPath, given);

    zeq_save_lock* lock = nullptr;
    const int taken = zeq_save_lock_take(target.c_str(), 0, &lock);
    if (taken != 0) {
        if (lock != nullptr || contents(lockPath) != given)
            abort();
    } else {
        // Whole lines stay; a last line without its newline may go.
        const size_t lastLine = given.rfind('\n');
        const std::string whole = lastLine == std::string::npos ? std::string() : given.substr(0, lastLine + 1);
        const std::string kept = contents(lockPath);
        if (kept != given && kept != whole)
            abort();
        zeq_save_lock_owns_temp(target.c_str(), "p.zeqc.saving-abc123");
        zeq_save_lock_whole_temp(target.c_str(), "p.zeqc.saving-abc123");
        // A temporary file made while held is listed after what was there.
        char* temp = zeq_safe_temp_name(target.c_str());
        if (temp != nullptr) {
            if (contents(lockPath).compare(0, kept.size(), kept) != 0)
                abort();
            unlink(temp);
            free(temp);
        }
        zeq_save_lock_release(lock);
    }
    if (contents(users) != usersText || exists(target))
        abort();
    unlink(lockPath.c_str());
    return 0;
}
