// Fuzzes the save lock's reader with any bytes at a lock file's name: a file
// that is no lock list is left as it is; a lock list is taken with every
// whole line kept (only a last line cut short goes), only grows while held,
// and no file it lists is written or removed, whatever it says of them; a
// list taken to be read only (its last line damaged) is left byte for byte
// as it is, and nothing is made under it. The
// same bytes, read as the fields of a line (any 64-bit values, any name a
// file may have), make a line the reader reads back as it was written.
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
#include "device/zeq_save_lock_lines.h"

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

uint64_t take64(const uint8_t*& data, size_t& size)
{
    uint64_t v = 0;
    for (int i = 0; i < 8 && size > 0; ++i, ++data, --size)
        v = v << 8 | *data;
    return v;
}

// A line of each kind from the bytes: its numbers from the first 41, its
// name the rest (a file's name: 1 to 255 bytes, none of them NUL or '/').
void roundTrip(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    lock_note note {};
    const int kind = NOTE_RESERVED + data[0] % 3;
    note.kind = kind;
    note.digested = data[0] / 3 % 2;
    ++data;
    --size;
    note.listed_ns = (int64_t)take64(data, size);
    note.stamp.ino = take64(data, size);
    note.stamp.btime_ns = (int64_t)take64(data, size);
    note.stamp.size = (int64_t)take64(data, size);
    note.stamp.mtime_ns = (int64_t)take64(data, size);
    note.digest = take64(data, size);
    std::string name(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
    for (char& c : name)
        if (c == '\0' || c == '/')
            c = '_';
    if (name.empty())
        return;
    note.name = &name[0];
    char line[2048];
    const size_t length = zeq_save_lock_format_note(&note, line, sizeof line);
    if (length == 0 || line[length - 1] != '\n' || memchr(line, '\n', length - 1) != nullptr)
        abort();
    line[length - 1] = '\0';
    lock_note back {};
    if (zeq_save_lock_parse_note(line, &back) != 1 || back.kind != kind || name != back.name)
        abort();
    bool same = true;
    if (kind == NOTE_RESERVED)
        same = back.listed_ns == note.listed_ns;
    else if (kind == NOTE_STAMP)
        same = back.stamp.ino == note.stamp.ino && back.stamp.btime_ns == note.stamp.btime_ns
               && back.stamp.size == note.stamp.size && back.stamp.mtime_ns == note.stamp.mtime_ns
               && back.digested == note.digested && (!note.digested || back.digest == note.digest);
    if (!same)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    roundTrip(data, size);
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
        // Whole lines stay; a last line without its newline may go, but
        // not from a list that is read only.
        const bool readOnly = zeq_save_lock_list_error(target.c_str()) != 0;
        const size_t lastLine = given.rfind('\n');
        const std::string whole = lastLine == std::string::npos ? std::string() : given.substr(0, lastLine + 1);
        const std::string kept = contents(lockPath);
        if (kept != given && (readOnly || kept != whole))
            abort();
        zeq_save_lock_owns_temp(target.c_str(), "p.zeqc.saving-abc123");
        zeq_save_lock_whole_temp(target.c_str(), "p.zeqc.saving-abc123");
        // A temporary file made while held is listed after what was there;
        // none is made under a list that is read only.
        char* temp = zeq_safe_temp_name(target.c_str());
        if (temp != nullptr) {
            if (readOnly || contents(lockPath).compare(0, kept.size(), kept) != 0)
                abort();
            unlink(temp);
            free(temp);
        }
        zeq_save_lock_release(lock);
        if (readOnly && (!exists(lockPath) || contents(lockPath) != given))
            abort();
    }
    if (contents(users) != usersText || exists(target))
        abort();
    unlink(lockPath.c_str());
    return 0;
}
