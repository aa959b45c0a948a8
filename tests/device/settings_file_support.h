// Helpers of the settings-file tests: a private scratch folder, whole-file
// reads and writes, and the committed fixtures.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/zeq_file.h"
#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock_lines.h"

// A scratch folder removed with its files when the test ends.
class ScratchDir {
public:
    ScratchDir()
    {
        char tmpl[] = "/tmp/zeq_file_test.XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir_ = made ? made : "";
    }
    ~ScratchDir()
    {
        if (!dir_.empty())
            system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// Entries of a folder, "." and ".." aside.
inline int count_entries_of(const std::string& dir)
{
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
    if (d)
        closedir(d);
    return n;
}

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A new temporary file of `target` (zeq_safe_temp_name: listed in its held
// save lock) holding `bytes`, as a repair writes a recording's copy. Returns
// its name without the folder; empty when none could be made.
inline std::string temp_holding(const std::string& target, const std::string& bytes)
{
    char* temp = zeq_safe_temp_name(target.c_str());
    if (temp == nullptr)
        return "";
    write_text(temp, bytes);
    const std::string path = temp;
    free(temp);
    return path.substr(path.rfind('/') + 1);
}

// The digests the save lock file `lockPath` lists for the file `name`, in
// the order its lines give them.
inline std::vector<uint64_t> digests_listed_for(const std::string& lockPath, const std::string& name)
{
    std::vector<uint64_t> digests;
    std::istringstream lines(read_text(lockPath));
    for (std::string line; std::getline(lines, line);) {
        lock_note note;
        if (zeq_save_lock_parse_note(&line[0], &note) && note.kind == NOTE_STAMP && note.digested && name == note.name)
            digests.push_back(note.digest);
    }
    return digests;
}

// A committed fixture; the test fails when the source tree is not known.
inline std::string fixture_path(const std::string& name)
{
    const char* root = getenv("ZEQ_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "ZEQ_SOURCE_DIR is not set";
    return std::string(root ? root : "") + "/tests/device/fixtures/" + name;
}

// Default records of one model.
struct Records {
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_calibration calibration;

    explicit Records(int model = ZEQ_MODEL_4096)
    {
        memset(this, 0, sizeof *this);
        zeq_control_init(&control);
        zeq_setup_init(&setup, model);
        zeq_inputs_init(&inputs, model);
        zeq_presets_init(&presets);
        zeq_calibration_init(&calibration, model);
    }

    int save(const std::string& path, int model = ZEQ_MODEL_4096) const
    {
        return zeq_settings_file_save(path.c_str(), model, &control, &setup, &inputs, &presets, &calibration);
    }

    // Loads every section; returns a bit per section that failed
    // (control 1, setup 2, inputs 4, presets 8, calibration 16).
    int load(const std::string& path, int model = ZEQ_MODEL_4096)
    {
        const char* p = path.c_str();
        return (zeq_control_load(&control, p) ? 1 : 0) | (zeq_setup_load(&setup, p, model) ? 2 : 0) |
               (zeq_inputs_load(&inputs, p, model) ? 4 : 0) | (zeq_presets_load(&presets, p) ? 8 : 0) |
               (zeq_calibration_load(&calibration, p, model) ? 16 : 0);
    }
};

// One section written by its saver into a string.
template <typename Save>
std::string section_text(Save save)
{
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    int rc = save(f);
    fclose(f);
    std::string text = rc == 0 ? std::string(buf, size) : std::string("<failed>");
    free(buf);
    return text;
}

// The text with the value of one "section:key" replaced, or the line removed
// when value is null. The key must be present, as the writer writes it.
inline std::string with_key(const std::string& text, const std::string& section, const std::string& key,
                            const char* value)
{
    size_t start = text.find("\n[" + section + "]\n");
    EXPECT_NE(start, std::string::npos) << section;
    char prefix[64];
    snprintf(prefix, sizeof prefix, "\n%-30s = ", key.c_str());
    size_t at = text.find(prefix, start);
    EXPECT_NE(at, std::string::npos) << key;
    size_t line_end = text.find('\n', at + 1);
    std::string out = text.substr(0, at + 1);
    if (value != nullptr)
        out += std::string(prefix + 1) + value;
    else
        line_end++; // drop the line with its newline
    return out + text.substr(line_end);
}
