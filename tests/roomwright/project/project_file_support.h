// Shared by the project-file tests: a scratch folder, whole-file writing and
// reading, random project states, and key edits on the file text.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "device/zeq_file_report.h"
#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/project/ProjectFile.h"
#include "roomwright/controller/ProjectState.h"

namespace projectfile {

// A fresh folder below /tmp, removed with its files (one level) at the end.
struct ScratchFolder {
    // Empty if mkdtemp failed; removeTree then finds nothing to open or remove. The object owns
    // the folder, so pass it by reference: a copy's destructor would delete the folder while the
    // first is still in use.
    std::string path;
    ScratchFolder()
    {
        // mkdtemp fills in the X's in place, so it needs a writable array.
        char name[] = "/tmp/project_file_test.XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~ScratchFolder() { removeTree(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }

    // Deletes depth first. An entry that unlink refuses is taken for a folder and entered; a
    // symbolic link is unlinked itself, so its target is not followed. Errors are ignored, and
    // whatever can't be deleted stays.
    static void removeTree(const std::string& dir)
    {
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                // Following ".." would climb out of the scratch folder and delete its neighbours.
                if (n == "." || n == "..")
                    continue;
                std::string p = dir + "/" + n;
                if (unlink(p.c_str()) != 0)
                    removeTree(p);
            }
            closedir(d);
        }
        // rmdir takes only an empty folder, so it comes after the entries are gone.
        rmdir(dir.c_str());
    }
};

// Gives an empty string for a file that can't be opened as well as for an empty one.
inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file, so a reader may open it as soon as this returns. Earlier content is replaced.
inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The whole project file as a save writes it (without the device sections).
inline void writeProject(const ProjectState& p, const std::string& path)
{
    FILE* f = fopen(path.c_str(), "w");
    // ASSERT_NE returns from this function only; the calling test goes on with the failure
    // recorded.
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(writeProjectSections(p, f), 0);
    EXPECT_EQ(writeMixerSections(p, f), 0);
    EXPECT_EQ(writePresetSections(p, f), 0);
    fclose(f);
}

// Reads the file as a load does; the results of the project, mixer and
// preset readers.
struct ReadResult {
    // `project` and `mixer` are 0 on success, while `presets` is the number of presets read.
    int project, mixer, presets;
};

// All three readers run even if an earlier one fails, so a test can look at each result. `p`
// should be initialised beforehand, as newProject does.
inline ReadResult readProject(ProjectState& p, const std::string& path)
{
    ReadResult r;
    r.project = readProjectSections(p, path.c_str());
    r.mixer = readMixerSections(p, path.c_str());
    r.presets = readPresetSections(p, path.c_str());
    return r;
}

// The caller owns the result; the helpers below put it in a unique_ptr.
inline ProjectState* newProject()
{
    ProjectState* p = new ProjectState;
    initProjectState(*p, 16000);
    return p;
}

// Sets (or, with a null value, removes) one key of a section in INI text;
// names compare without regard to case. A key that is missing is added
// right after the section's header.
inline std::string editKey(const std::string& text, const std::string& section, const std::string& key,
                           const char* value)
{
    auto lower = [](std::string s) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // may be, hence the cast.
        for (auto& ch : s)
            ch = (char)std::tolower((unsigned char)ch);
        return s;
    };
    auto trim = [](std::string s) {
        size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    std::istringstream in(text);
    std::string out, line, current;
    bool done = false;
    size_t headerEnd = std::string::npos;
    // getline strips the newline and each kept line gets one back, so the result ends in a newline
    // even if the text did not.
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            // For "[Mixer]" the bracket is found at 6, so 5 characters are taken from position 1,
            // giving "mixer".
            current = lower(line.substr(1, line.find(']') - 1));
            out += line + "\n";
            // Measured in `out`, not in `text`, because an insertion is made there. If the section
            // appears twice, its first header is kept.
            if (current == lower(section) && headerEnd == std::string::npos)
                headerEnd = out.size();
            continue;
        }
        size_t eq = line.find('=');
        // Only the first match in the section is edited; a repeated key further down stays as it
        // was. A commented-out key does not match, as its comment sign is part of the name
        // compared.
        if (!done && current == lower(section) && eq != std::string::npos &&
            lower(trim(line.substr(0, eq))) == lower(key)) {
            // Set for a removal too, so that the key is not taken for a missing one after the
            // loop.
            done = true;
            if (value != nullptr)
                out += key + " = " + value + "\n";
            continue;
        }
        out += line + "\n";
    }
    // `out` has only grown at its end since the header, so the offset still holds. Adding y = 2 to
    // "[a]", "x = 1" inserts at offset 4, between the two lines. Removing a missing key, or naming
    // a section that isn't there, changes nothing.
    if (!done && value != nullptr && headerEnd != std::string::npos)
        out.insert(headerEnd, key + " = " + value + "\n");
    return out;
}

// One edit of a baseline file and what a reader makes of it.
struct EditCase {
    // Printed when the reader's result is not the expected one, to tell the cases apart.
    const char* what;
    std::vector<std::tuple<const char*, const char*, const char*>> edits;  // section, key, value (null: remove)
    int result;                                                            // the reader's
    std::function<void(const ProjectState&)> check;                        // run when it read the file
};

// Writes `base`, applies each case's edits to the text and reads the result
// with `read` into a fresh project that `prepare` sets up.
inline void runEditCases(const ProjectState& base, const std::vector<EditCase>& cases,
                         int (*read)(ProjectState&, const char*),
                         const std::function<void(ProjectState&)>& prepare = nullptr)
{
    ScratchFolder dir;
    writeProject(base, dir.file("base.zeqc"));
    // The baseline is written and read once; each case starts from this text, so edits add up
    // within a case but not from one case to the next.
    const std::string text = readText(dir.file("base.zeqc"));
    for (const EditCase& c : cases) {
        std::string edited = text;
        for (const auto& e : c.edits)
            edited = editKey(edited, std::get<0>(e), std::get<1>(e), std::get<2>(e));
        writeText(dir.file("edited.zeqc"), edited);
        // A new project for each case keeps a value read by an earlier one from passing for this
        // one's.
        std::unique_ptr<ProjectState> p(newProject());
        // The default nullptr makes an empty std::function, which tests false.
        if (prepare)
            prepare(*p);
        EXPECT_EQ(read(*p, dir.file("edited.zeqc").c_str()), c.result) << c.what;
        if (c.result == 0 && c.check)
            c.check(*p);
    }
}

// A project's text (or that text with one key edited, null: removed) as a
// load reads it: the project, mixer and preset readers on one parse,
// gathering what they replaced.
struct EditedRead {
    // Starts as failed, so a file that could not be parsed counts as such without being set
    // anywhere.
    int failed = 1; // the project or mixer readers failed
    std::string problem;
    int presets = 0;
    zeq_file_report replaced;
    std::unique_ptr<ProjectState> project { newProject() };
};

// The pointer returned is never null; a failure shows in `failed` and possibly in `problem`. The
// same file name is written over on each call.
inline std::unique_ptr<EditedRead> readAsLoaded(ScratchFolder& dir, const std::string& text)
{
    auto read = std::make_unique<EditedRead>();
    // Done before the parse, so that the report can be looked at even after the early return.
    zeq_file_report_init(&read->replaced);
    writeText(dir.file("edited.zeqc"), text);
    dictionary* d = iniLoadFileOnce(dir.file("edited.zeqc").c_str(), read->problem);
    if (d == nullptr)
        return read;
    ProjectState& p = *read->project;
    // The `||` stops at the first failure, so the mixer sections are not read after a refused
    // project. The presets are read either way, so look at `failed` before relying on `presets`.
    read->failed = readProjectSections(p, d, &read->problem, &read->replaced) != 0
                   || readMixerSections(p, d, &read->problem, &read->replaced) != 0;
    read->presets = readPresetSections(p, d, &read->replaced);
    iniparser_freedict(d);
    return read;
}

inline std::unique_ptr<EditedRead> readEdited(ScratchFolder& dir, const std::string& text, const char* section,
                                              const char* key, const char* value)
{
    return readAsLoaded(dir, editKey(text, section, key, value));
}

// Whether the report lists "section:key" among the values it kept.
inline bool listsKey(const zeq_file_report& report, const std::string& sectionKey)
{
    // The comparison is exact, including case, so pass the key as the reader reports it.
    for (int i = 0; i < report.replaced_count; i++)
        if (sectionKey == report.replaced[i].key)
            return true;
    return false;
}

// A number as a second reader takes it: iniparser's text, read whole by strtod.
inline bool storedNumber(const dictionary* d, const std::string& sectionKey, double& value)
{
    // The null default tells a missing key from one with empty text.
    const char* text = iniparser_getstring(d, sectionKey.c_str(), nullptr);
    if (text == nullptr)
        return false;
    char* end = nullptr;
    value = strtod(text, &end);
    // The whole text has to be used up: "12" counts, "12 dB" and "" do not. strtod also takes
    // "nan" and "inf", and turns an overflowing "1e999" into infinity, which is what lets
    // expectOnlyFiniteNumbers find them.
    return end != text && *end == '\0';
}

// Every value of the file that reads as a number is finite.
inline void expectOnlyFiniteNumbers(const std::string& path, const std::string& what)
{
    dictionary* d = iniparser_load(path.c_str());
    ASSERT_NE(d, nullptr);
    // `size` is the dictionary's allocated slots, not its entries, so empty slots with a null key
    // turn up; a section header is an entry with a null value.
    for (int i = 0; i < d->size; i++) {
        if (d->key[i] == nullptr || d->val[i] == nullptr)
            continue;
        double v = 0;
        // Names and other text that isn't a number are passed over.
        if (storedNumber(d, d->key[i], v))
            EXPECT_TRUE(std::isfinite(v)) << what << ": " << d->key[i] << " = " << d->val[i];
    }
    iniparser_freedict(d);
}

// ---- Random project states whose every stored member survives a round trip ----

struct Random {
    // The sequence follows from the seed, so a failing project can be made again from it. Adding,
    // removing or moving a draw changes all values drawn after it.
    std::mt19937_64 g;
    explicit Random(uint64_t seed) : g(seed) {}

    // Both ends are included, so index draws below pass the count less one.
    int i(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
    int flag() { return i(0, 1); }
    // Multiples of 1/64: "%f" writes them exactly.
    float f(float lo, float hi) { return (float)i((int)(lo * 64), (int)(hi * 64)) / 64.0f; }
    uint64_t mask()
    {
        // One in four is all ones, one in four is zero and the rest are random. Full 64-bit values
        // show a reader that goes through a double, which holds only 53 bits exactly.
        switch (i(0, 3)) {
        case 0: return ~0ULL;
        case 1: return 0;
        default: return g();
        }
    }
    // `out` needs room for iniNameLength characters and the terminator.
    void name(char* out)
    {
        // Besides letters and digits, the pool has the characters that mean something in INI text:
        // quotes, backslash, comment signs, brackets, the equals sign and blanks, which may also
        // lead or trail.
        static const char pool[] = "abcXYZ 019\\;#\"'=[]_-.";
        int n = i(0, iniNameLength);
        // `sizeof pool` counts the terminator and the draw includes its upper end, so the last
        // character is at size minus 2; minus 1 would put terminators inside names.
        for (int k = 0; k < n; k++)
            out[k] = pool[i(0, (int)sizeof pool - 2)];
        out[n] = '\0';
    }
};

// The members that every mixer encoding carries, for `spk` channels and
// `neq` slots, in the ranges the program keeps them in; link groups and the
// slot count are left alone.
inline void randomMixerValues(Random& r, MixerState& m, int spk, int neq)
{
    m.apply_trim = r.flag();
    m.apply_eq = r.flag();
    m.apply_eq_gain = r.f(-6, 6);
    m.apply_tc = r.flag();
    m.ch2_uses_ch1_del = r.flag();
    // Channels from `spk` up and slots from `neq` up keep what they held.
    for (int c = 0; c < spk; c++) {
        m.gain_trim[c] = r.f(-12, 12);
        m.delay_trim[c] = r.f(-50, 50);
        m.polarity[c] = r.flag();
        // A braced list is evaluated from left to right, so the order of the draws is fixed, which
        // it would not be for function arguments.
        for (int e = 0; e < neq; e++)
            m.eq[c][e] = { r.i(0, 36), r.f(20, 24000), r.f(-20, 20), r.f(0.125f, 100) };
        m.spk_size[c] = r.i(0, 2);
        m.spk_gain[c] = r.f(-20, 6);
    }
    m.bass_freq = r.f(40, 500);
    m.bass_gain = r.f(-12, 12);
    m.treble_freq = r.f(1000, 20000);
    m.treble_gain = r.f(-12, 12);
    m.apply_bm = r.flag();
    CrossoverSettings* xs[] = { &m.cross_over_1, &m.cross_over_2 };
    for (CrossoverSettings* x : xs)
        *x = { r.i(0, 5), (float)r.i(20, 24000), r.flag(), r.flag(), r.flag(), r.flag() };
    m.bass_gain_dB = r.f(-10, 10);
    m.sub_overhead_dB = r.f(0, 20);
    m.apply_corvastic = r.flag();
    m.center = r.f(0, 1);
    m.center_gain_dB = r.f(-10, 10);
    m.depth = r.f(0, 1);
    m.immersion = r.f(0, 1);
    m.immersion_high = r.f(0, 1);
    m.immersion_size = r.f(0, 1);
    m.clarity = r.f(0, 1);
    m.mono_upmix = r.flag();
    m.clarity_tuning = r.flag();
    m.trm_on = r.flag();
    m.center_eq = r.flag();
    m.center_xo = r.i(0, 3);
    m.center_xo_Hz = r.f(40, 300);
    m.broadcast_upmix = r.flag();
    m.center_in_dmx = r.flag();
    m.lfe_gain_dB = r.f(-10, 0);
    for (int b = 0; b < kClarityBands; b++) {
        m.er_ms[b] = r.f(10, 100);
        m.r_gain_dB[b] = r.f(-20, 0);
        m.r_rt60_ms[b] = r.f(100, 2000);
    }
    m.gain_dB = r.f(-20, 0);
    m.spk_L = r.mask();
    m.spk_R = r.mask();
    m.hp_immersive_on_gain = r.f(-10, 10);
}

// A whole project with random values in the ranges the program uses.
inline void randomProject(Random& r, ProjectState& p)
{
    static const int types[] = { 2000, 4000, 8000, 16000 };
    static const float rates[] = { 44100, 48000, 96000 };
    p.software_type = types[r.i(0, 3)];
    p.software_fileversion = r.i(1, 5);
    zeq_speaker_config& s = p.speaker_config;
    s.speaker_fmt = r.i(0, 83);
    // Half the projects have no subwoofer; the others draw from 1, so the map is never zero while
    // `sub` says there is one.
    s.sub_map = r.flag() ? r.i(1, 0xffff) : 0;
    s.sub = s.sub_map != 0;
    s.multi_room = r.flag();
    s.fl_map = r.i(0, 0xffff);
    s.fr_map = r.i(0, 0xffff);
    s.fc_map = r.i(0, 0xffff);
    s.rl_map = r.i(0, 0xffff);
    s.rr_map = r.i(0, 0xffff);
    p.selected_tab_1 = r.i(0, 2);
    p.selected_tab_2 = r.i(0, 5);
    p.selected_tab_3 = r.i(0, 5);
    p.eq_pane_minimized = r.flag();

    MeasurementSettings& m = p.measurement;
    // The two counts are drawn before anything that depends on them, as they bound the loops and
    // the index draws further down.
    const int spk = m.nchan_spk = r.i(1, kMaxSpeakers);
    const int mic = m.nchan_mic = r.i(1, kMaxMicPositions);
    m.input_offset = r.i(0, 8);
    m.measurement_wav = r.flag();
    m.mic_pos_preset = r.i(0, 6);
    for (int c = 0; c < spk; c++) {
        // Drawn independently, so two channels may share an output.
        m.chmap_spk[c] = r.i(0, kMaxSpeakers - 1);
        m.low_cut_spk_Hz[c] = r.f(0, 200);
        m.gain_spk_dB[c] = r.f(-20, 20);
        r.name(m.names_spk[c]);
    }
    m.gain_mic_idx = r.i(0, mic - 1);
    for (int k = 0; k < mic; k++) {
        m.gain_mic_dB[k] = r.f(-20, 40);
        m.mic_calibrator[k] = r.f(-130, 0);
        r.name(m.names_mic[k]);
        m.time_drift_err[k] = r.f(0, 1);
        m.time_drift_ppm[k] = r.f(-100, 100);
        m.time_drift_ms[k] = r.f(-5, 5);
    }
    m.gain_out_dB = r.f(-40, 0);
    m.gain_sweep_dB = r.f(-40, 0);
    // Bit 0 is cleared because a valid project never has it set: an all-ones mask becomes one
    // ending in hex E.
    m.subs = r.mask() & ~1ULL;
    for (int k = 0; k < kCopyGroups; k++) {
        m.ch_cp_src[k] = r.i(0, spk - 1);
        m.ch_cp[k] = r.mask();
    }
    m.sweep_len_s = r.f(1, 10);
    m.sweep_pad_s = r.f(0.25f, 3);
    m.wait = r.f(0, 5);
    m.spl_calibrator = r.f(80, 120);
    m.mic_cal_on = r.flag();
    m.mic_cal_loaded = r.flag();
    for (int k = 0; k < kMicCalPoints; k++) {
        m.mic_cal_Hz[k] = r.f(0, 24000);
        m.mic_cal_dB[k] = r.f(-10, 10);
    }
    m.wait_test_sweep = r.f(0, 5);
    m.sfreq_Hz = rates[r.i(0, 2)];
    m.spk_test_sweep = r.i(0, spk - 1);
    m.mic_each_position = r.flag();
    m.spk_each_position = r.flag();
    m.sub_overhead_dB = r.f(0, 20);
    // At least one room, so that `room` has a valid index; with one room it is 0.
    m.nrooms = r.i(1, kRooms);
    m.room = r.i(0, m.nrooms - 1);
    for (int k = 0; k < m.nrooms; k++)
        m.rooms[k] = r.mask();
    m.time_drift_correction = r.flag();

    // Drawn before the values, which fill exactly this many slots.
    p.mixer.neq = r.i(kMixerEqSlotsMin, kMixerEqSlotsUsable);
    randomMixerValues(r, p.mixer, spk, p.mixer.neq);
    // These three are set here and not in randomMixerValues, so the presets copied below share
    // them with the main mixer.
    p.mixer.limiter = r.i(0, 2);
    p.mixer.ignore_sub = r.flag();
    p.mixer.bass_hp_Hz = (float)r.i(0, 100);
    for (int q = 0; q < kDspPresets; q++) {
        // What a preset section does not carry comes from the main mixer.
        p.dsp_presets[q] = p.mixer;
        // Uses the main mixer's slot count, which the copy above gave the preset as well.
        randomMixerValues(r, p.dsp_presets[q], spk, p.mixer.neq);
    }

    DisplayState& d = p.display;
    d.spk_include = r.mask();
    d.mic_include = r.mask();
    d.apply_bm_xo = r.flag();
    // -1 is drawn too, here and for `eq_select` and `preset`, to cover the state with nothing
    // chosen.
    d.spk_select = r.i(-1, spk - 1);
    d.eq_select = r.i(-1, kMixerEqSlots - 1);
    d.ir_len_max_ms = r.f(100, 2000);
    d.ir_start_ms = r.f(-20, 100);
    // Built on the start, so the stop lies at least 1 ms after it: from -20 it is -19 or later.
    // The sum of two multiples of 1/64 is again one, so it is still written exactly.
    d.ir_stop_ms = d.ir_start_ms + r.f(1, 500);
    d.f_min_Hz = r.f(10, 100);
    d.f_max_Hz = r.f(1000, 24000);
    d.max_dB = r.f(-20, 20);
    d.range_dB = r.f(10, 100);
    d.normalize_dB = r.f(-20, 20);
    d.smoothing = r.i(0, 5);
    d.spl = r.flag();
    d.lock = r.flag();
    d.spk_auto_link_on = r.i(0, 12);
    for (int l = 0; l < kLinkPresets; l++) {
        for (int c = 0; c < spk; c++)
            d.spk_auto_link[l][c] = r.i(0, 8);
        d.spk_auto_link_show[l] = r.flag();
        r.name(d.spk_auto_link_name[l]);
    }
    for (int k = 0; k < kGroups; k++) {
        d.spk_group_on[k] = r.flag();
        r.name(d.spk_group_name[k]);
        d.spk_group[k] = r.mask();
        d.mic_group_on[k] = r.flag();
        r.name(d.mic_group_name[k]);
        d.mic_group[k] = r.mask();
    }
    d.preset = r.i(-1, kDspPresets - 1);
    for (int q = 0; q < kDspPresets; q++) {
        d.preset_on[q] = r.flag();
        r.name(d.preset_name[q]);
    }
    for (int k = 0; k < kSelections; k++) {
        d.gui_preset_on[k] = r.flag();
        r.name(d.gui_preset_name[k]);
        d.gui_preset_spk_groups[k] = r.mask();
        d.gui_preset_mic_group[k] = r.i(0, kGroups - 1);
        d.gui_preset_mean[k] = r.flag();
        d.gui_preset_ref[k] = r.i(-1, 20);
    }

    // The list fills the members by position, so it has to follow the order of their declaration.
    // The first draw goes up to `mic` itself, one past the last position, unlike the draws for
    // `distortion` and `timedomain`.
    p.overview = { r.i(0, mic), r.flag(), r.i(0, 5), r.flag(), r.flag(), r.i(0, 31) };
    // Field by field: a braced temporary would bring its padding along.
    p.detail.mic_plot = r.mask();
    p.detail.mic_mean_plot = r.flag();
    p.detail.eq_plot = r.flag();
    p.detail.legend = r.i(0, 31);
    DistortionSettings& ds = p.distortion;
    ds = { r.i(0, mic - 1), r.i(0, spk - 1), r.f(-5, 5), r.f(5, 20), r.f(-20, 0), r.f(10, 100),
           r.f(1000, 24000), r.f(-10, 10), r.f(20, 120), r.flag(), r.i(0, 6), r.i(0, 4), r.i(0, 31) };
    p.waterfall = { r.i(0, mic), r.flag(), r.flag(), r.f(-5, 5), r.f(5, 20), r.f(-10, 10),
                    r.f(20, 90), r.i(0, 5), r.i(0, 31) };
    TimeDomainSettings& t = p.timedomain;
    t = { r.i(0, mic - 1), r.f(-20, 50), 0, r.f(-60, 0), r.flag(), r.flag(), r.f(50, 2000),
          r.f(0.25f, 3), r.f(-1000, 0), r.f(0, 100), r.f(-60, 0), r.i(0, 31) };
    // Set after the list, as it needs the start drawn there.
    t.ir_stop_ms = t.ir_start_ms + r.f(1, 100);
    ClaritySettings& cl = p.clarity;
    cl.spk_include = r.mask();
    cl.mic = r.i(0, mic);
    cl.band = r.i(0, kClarityBands - 1);
    cl.ir_stop_ms = r.f(100, 2000);
    cl.ir_y_range_dB = r.f(-80, 0);
    cl.sort = r.flag();
    cl.dB_lin = r.flag();
    cl.legend = r.i(0, 31);

    NoiseSettings& n = p.noise;
    n.mode = r.i(0, 2);
    n.type = r.i(0, 20);
    n.freq_Hz = r.f(20, 20000);
    n.time_ms = r.f(10, 1000);
    n.bandwidth_oct = r.f(0.125f, 4);
    n.spk_select = r.i(0, spk - 1);
    for (int a = 0; a < kAuralizationPresets; a++) {
        n.auralization_on[a] = r.flag();
        r.name(n.auralization_name[a]);
        for (int c = 0; c < spk; c++) {
            // The channel is the first index and the preset the second, the other way round from
            // `spk_auto_link`.
            n.spk_azi[c][a] = r.f(-180, 180);
            n.spk_ele[c][a] = r.f(-90, 90);
        }
        n.mic_L[a] = r.i(0, mic - 1);
        n.mic_R[a] = r.i(0, mic - 1);
        n.mic_R_delay[a] = r.f(-2, 2);
        n.mic_LR_dist[a] = r.f(0, 0.5f);
        n.bin_LR_swap[a] = r.flag();
        n.brir[a] = r.flag();
        n.tracking_range_deg[a] = r.f(0, 180);
        n.tracking_tuning[a] = r.f(0, 2);
    }
    n.auralization_select = r.i(0, kAuralizationPresets - 1);
    n.auralization_ir_start_ms = r.f(-20, 100);
    // The lowest stop equals the highest start, 100 ms, so the window is never reversed.
    n.auralization_ir_stop_ms = r.f(100, 600);
    n.brir_nrm = r.flag();
    n.reference = r.flag();
    n.reference_gain_dB = r.f(-20, 20);
    n.bypass_hrtf = r.flag();
    n.hrtf_eq = r.flag();
    n.hp_eq = r.flag();
    n.hp_eq_ls_Hz = r.f(50, 500);
    n.hp_eq_ls_dB = r.f(-12, 12);
    n.hp_eq_hs_Hz = r.f(1000, 10000);
    n.hp_eq_hs_dB = r.f(-12, 12);
    n.make_mono = r.flag();
    n.balance_dB = r.f(-10, 10);
    n.save_binaural = r.flag();
    // These share one wide range: the values only have to survive being stored and are not meant
    // as sensible settings.
    float* subFloats[] = { &n.binaural_sub_dB, &n.binaural_sub_ms, &n.binaural_sub_ext_dB,
                           &n.binaural_sub_Hz, &n.binaural_sub_Cthr_dB, &n.binaural_sub_Cratio,
                           &n.binaural_sub_Lthr_dB, &n.binaural_sub2_dB, &n.binaural_sub2_ms,
                           &n.binaural_sub2_ext_dB, &n.binaural_sub2_Hz, &n.binaural_sub2_Cthr_dB,
                           &n.binaural_sub2_Cratio, &n.binaural_sub2_Lthr_dB };
    for (float* v : subFloats)
        *v = r.f(-20, 100);
    n.binaural_sub_on = r.flag();
    n.binaural_sub2_on = r.flag();
    n.tracking = r.flag();
    n.rotation = r.i(0, 3);
    n.volume_dB = r.f(-60, 0);
}

// Names as a reader gets them back: a double quote is stored as a single one.
inline void quotesAsStored(char* name)
{
    // Works in place and keeps the length, so a"b becomes a'b. The name must be terminated; an
    // empty one is left alone.
    for (; *name; name++)
        if (*name == '"')
            *name = '\'';
}

// Meant for the project that was written, before it is compared with the one read back. Calling it
// twice does no harm, since no double quotes are left after the first time.
inline void namesAsStored(ProjectState& p)
{
    // `n` is a reference to the array inside `p`, so the change reaches the project. Unused
    // entries are gone through too, and so must be terminated.
    for (auto& n : p.measurement.names_mic) quotesAsStored(n);
    for (auto& n : p.measurement.names_spk) quotesAsStored(n);
    for (auto& n : p.display.spk_auto_link_name) quotesAsStored(n);
    for (auto& n : p.display.spk_group_name) quotesAsStored(n);
    for (auto& n : p.display.mic_group_name) quotesAsStored(n);
    for (auto& n : p.display.preset_name) quotesAsStored(n);
    for (auto& n : p.display.gui_preset_name) quotesAsStored(n);
    for (auto& n : p.noise.auralization_name) quotesAsStored(n);
}

} // namespace projectfile
