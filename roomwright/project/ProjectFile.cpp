// The measurement project file: INI key access and the project sections.
#include "roomwright/project/ProjectFile.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>

#include "device/zeq_file_report.h"
#include "device/zeq_ini.h"
#include "device/zeq_number_read.h"
#include "roomwright/project/IniSectionReader.h"
#include "roomwright/project/IniSectionWriter.h"
#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/controller/ProjectState.h"

// ---- Key access ----

namespace {

// Counts the closing NUL, so section, colon and key may take 255 bytes together.
constexpr int joinedKeySize = 256;

// "section:key" into `joined`; false when it does not fit.
bool joinKey(char (&joined)[joinedKeySize], const char* section, const char* key)
{
    int n = snprintf(joined, sizeof joined, "%s:%s", section, key);
    // snprintf returns the length it wanted to write, so 256 or more means the key was cut. A cut
    // key must not be used: it could match a different one.
    return n >= 0 && n < joinedKeySize;
}

// The value of a key, null when the dictionary is null or the key absent.
const char* valueOf(const dictionary* d, const char* section, const char* key)
{
    // A key too long to join counts as absent, which agrees with iniSetValue, as that refuses to
    // write such a key.
    char joined[joinedKeySize];
    if (d == nullptr || !joinKey(joined, section, key))
        return nullptr;
    return zeq_ini_get_string(d, joined, nullptr);
}

} // namespace

int iniFormatFloat(char* text, size_t size, float value)
{
    // A float that six decimals hold exactly is written exactly; any other as
    // the six-decimal form of the shortest decimal that reads back as the
    // same float, so that 80.7 is written 80.700000 rather than 80.699997.
    int n = snprintf(text, size, "%f", (double)value);
    // 0.5 prints as 0.500000, reads back equal and is done. NaN equals nothing, not even itself,
    // so it needs its own test to leave here; infinity reads back equal.
    if (strtod(text, nullptr) == (double)value || std::isnan(value))
        return n;
    char shortest[32];
    // Nine significant digits always identify a float, so the loop ends with a match. For 80.7 it
    // tries 8e+01, then 81, then 80.7, which strtof turns into the same float.
    for (int digits = 1; digits <= 9; digits++) {
        snprintf(shortest, sizeof shortest, "%.*g", digits, (double)value);
        if (strtof(shortest, nullptr) == value)
            break;
    }
    // The shortest decimal is parsed as a double, so that no float rounding creeps back into the
    // six decimals. The result is snprintf's length, by which a caller can tell whether `size` was
    // enough.
    return snprintf(text, size, "%f", strtod(shortest, nullptr));
}

bool iniFormatKey(char* key, int size, const char* format, va_list args)
{
    // The call uses up `args`; a caller that needs the list again must copy it first with va_copy.
    int n = vsnprintf(key, (size_t)size, format, args);
    return n >= 0 && n < size;
}

int iniQueryInt(const dictionary* d, const char* section, const char* key, int* value)
{
    char joined[joinedKeySize];
    // Null dictionary and overlong key both count as absent, and `value` is then left as it was,
    // so a caller can set its default beforehand.
    if (d == nullptr || !joinKey(joined, section, key))
        return ZEQ_INI_ABSENT;
    return zeq_ini_query_int(d, joined, value);
}

int iniQueryDouble(const dictionary* d, const char* section, const char* key, double* value)
{
    char joined[joinedKeySize];
    if (d == nullptr || !joinKey(joined, section, key))
        return ZEQ_INI_ABSENT;
    return zeq_ini_query_double(d, joined, value);
}

int iniQueryMask(const dictionary* d, const char* section, const char* key, uint64_t* value)
{
    // A mask is taken as text and parsed as an unsigned 64-bit number: an int is too narrow for
    // it, and a double holds only 53 bits exactly.
    const char* s = valueOf(d, section, key);
    if (s == nullptr)
        return ZEQ_INI_ABSENT;
    // Text that is there but is no number is told apart from a missing key, so the caller can
    // treat a damaged value differently from an old file.
    return zeq_read_unsigned(s, value) ? ZEQ_INI_NUMBER : ZEQ_INI_NOT_NUMBER;
}

int iniSetValue(dictionary* d, const char* section, const char* key, const char* value)
{
    char joined[joinedKeySize];
    if (d == nullptr || !joinKey(joined, section, key))
        return -1;
    // dictionary_set keeps the key's case; iniparser_set would lower it.
    return dictionary_set(d, joined, value) == 0 ? 0 : -1;
}

bool iniGetName(const dictionary* d, const char* section, const char* key, char* name, int size)
{
    const char* s = valueOf(d, section, key);
    // On false `name` is untouched, so the caller still has to fill in a default.
    if (s == nullptr || size <= 0)
        return false;
    // Cuts the text to size - 1 bytes and always ends it with a NUL.
    snprintf(name, (size_t)size, "%s", s);
    return true;
}

int iniSetName(dictionary* d, const char* section, const char* key, const char* name)
{
    // Room for the name, the two quotes and the closing NUL, which are the 3 extra bytes.
    char quoted[iniNameLength + 3];
    int n = 0;
    quoted[n++] = '"';
    // Longer names are cut at iniNameLength bytes, which keeps `n` inside the buffer. The
    // replacements below are not undone on reading: 12" sub comes back as 12' sub.
    for (int i = 0; i < iniNameLength && name[i] != '\0'; i++) {
        char c = name[i];
        // A double quote would end the value, a line break the line.
        quoted[n++] = c == '"' ? '\'' : (c == '\n' || c == '\r') ? ' ' : c;
    }
    quoted[n++] = '"';
    quoted[n] = '\0';
    return iniSetValue(d, section, key, quoted);
}

dictionary* iniNewWriterDictionary()
{
    // Size 0 leaves the starting size to the library, which enlarges the table as keys are added.
    // The caller owns the result.
    dictionary* d = dictionary_new(0);
    if (d == nullptr)
        fprintf(stderr, "Error: could not create dictionary.\n");
    return d;
}

dictionary* iniLoadReaderDictionary(const char* path)
{
    // Unlike iniLoadFileOnce, this one reports a failed load on standard error, for callers with
    // no box to show it in. The caller frees the dictionary.
    dictionary* d = zeq_ini_load(path, nullptr);
    if (d == nullptr)
        zeq_file_print_load_error(path);
    return d;
}

dictionary* iniLoadFileOnce(const char* path, std::string& problem)
{
    zeq_file_report report;
    // The report must be initialised before the load, which fills it in and from which the reason
    // is made below.
    zeq_file_report_init(&report);
    dictionary* d = zeq_file_load_report(path, &report);
    if (d != nullptr)
        return d;
    // The caller's box tells the user; nothing on standard error.
    // The library's reason: the line at fault, a NUL byte, the size.
    char reason[ZEQ_FILE_REASON_SIZE + ZEQ_FILE_KEY_SIZE + 32];
    zeq_file_report_describe(&report, reason, sizeof reason);
    // `problem` is written on failure alone and reads "path: reason". A null path must be replaced
    // here, since building a std::string from null is undefined.
    problem = std::string(path != nullptr ? path : "The file") + ": " + reason;
    return nullptr;
}

int iniWriteSections(FILE* file, int (*const* writers)(dictionary*, const void*), int count,
                     const void* source)
{
    dictionary* d = iniNewWriterDictionary();
    if (d == nullptr)
        return iniWriteNoDictionary;
    // All sections are gathered in memory first. The first writer to fail stops the loop, and then
    // nothing is dumped, so `file` does not receive half a project.
    int rc = iniWriteOk;
    for (int i = 0; i < count && rc == iniWriteOk; i++)
        rc = writers[i](d, source);
    if (rc == iniWriteOk)
        iniparser_dump_ini(d, file);
    // Reached on success and failure alike. The result returned speaks for the writers, not for
    // the stream they were dumped to.
    dictionary_del(d);
    return rc;
}

int iniLoopCount(int count, int size)
{
    // A count of 20 for an array of 16 gives 16, and -1 gives 0, so a loop over the result stays
    // inside the array.
    return count < 0 ? 0 : count > size ? size : count;
}

int iniClampIndex(int value, int count, int fallback)
{
    // An index out of range takes the fallback, not the nearest end: 7 of 6 with fallback 0 gives
    // 0, not 5.
    return value >= 0 && value < count ? value : fallback;
}

// ---- Project sections ----

namespace {

// The project sections in file order, each writer taking a ProjectState.
int writeFormat(dictionary* d, const void* source)
{
    // The cast is right only because writeProjectSections passes a ProjectState as `source`; the
    // same holds for every writer below.
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    // The single puts are not checked: w.result() at the end is what iniWriteSections sees of a
    // failure.
    IniSectionWriter w(d, "format");
    w.putInt(p.software_type, "software_type");
    w.putInt(p.software_fileversion, "software_fileversion");
    w.putInt(p.speaker_config.speaker_fmt, "zeq_speaker_fmt");
    // The config's `sub` switch is not written, as readFormat works it out from this map.
    w.putInt(p.speaker_config.sub_map, "zeq_sub_map");
    w.putInt(p.speaker_config.multi_room, "zeq_multi_room");
    w.putInt(p.speaker_config.fl_map, "zeq_fl_map");
    w.putInt(p.speaker_config.fr_map, "zeq_fr_map");
    w.putInt(p.speaker_config.fc_map, "zeq_fc_map");
    w.putInt(p.speaker_config.rl_map, "zeq_rl_map");
    w.putInt(p.speaker_config.rr_map, "zeq_rr_map");
    return w.result();
}

int writeGui(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    IniSectionWriter w(d, "gui");
    w.putInt(p.selected_tab_1, "selected_tab_1");
    w.putInt(p.selected_tab_2, "selected_tab_2");
    w.putInt(p.selected_tab_3, "selected_tab_3");
    w.putInt(p.eq_pane_minimized, "eq_pane_minimized");
    return w.result();
}

int writeMeasurement(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const MeasurementSettings& m = p.measurement;
    // The loops are held to the array sizes, while the two counts are written as they stand. A
    // count beyond the arrays would therefore produce a file that readMeasurement refuses.
    const int spk = iniLoopCount(m.nchan_spk, kMaxSpeakers);
    const int mic = iniLoopCount(m.nchan_mic, kMaxMicPositions);
    IniSectionWriter w(d, "measurement");
    w.putInt(m.input_offset, "input_offset");
    w.putInt(m.measurement_wav, "measurement_wav");
    w.putInt(m.mic_pos_preset, "mic_pos_preset");
    w.putInt(m.nchan_mic, "nchan_mic");
    w.putInt(m.nchan_spk, "nchan_spk");
    // Keys count from 1 and arrays from 0, here and in all numbered keys: chmap_spk[0] is stored
    // as chmap_spk_1. The readers add the same 1, so the two sides have to change together.
    for (int c = 0; c < spk; c++)
        w.putInt(m.chmap_spk[c], "chmap_spk_%d", c + 1);
    for (int c = 0; c < spk; c++)
        w.putFloat(m.low_cut_spk_Hz[c], "low_cut_spk_Hz_%d", c + 1);
    for (int c = 0; c < spk; c++)
        w.putFloat(m.gain_spk_dB[c], "gain_spk_dB_%d", c + 1);
    w.putInt(m.gain_mic_idx, "gain_mic_idx");
    for (int i = 0; i < mic; i++)
        w.putFloat(m.gain_mic_dB[i], "gain_mic_dB_%d", i + 1);
    w.putFloat(m.gain_out_dB, "gain_out_dB");
    w.putFloat(m.gain_sweep_dB, "gain_sweep_dB");
    w.putMask(m.subs, "subs");
    for (int k = 0; k < kCopyGroups; k++)
        w.putInt(m.ch_cp_src[k], "ch_cp_src_%d", k + 1);
    for (int k = 0; k < kCopyGroups; k++)
        w.putMask(m.ch_cp[k], "ch_cp_%d", k + 1);
    w.putFloat(m.sweep_len_s, "sweep_len_s");
    w.putFloat(m.sweep_pad_s, "sweep_pad_s");
    w.putFloat(m.wait, "wait");
    // For readers of files without calibrator levels.
    w.putFloat(m.spl_calibrator - m.mic_calibrator[0] - 6.0f, "spl_offset");
    w.putFloat(m.spl_calibrator, "spl_calibrator");
    for (int i = 0; i < mic; i++)
        w.putFloat(m.mic_calibrator[i], "mic_calibrator_%d", i + 1);
    w.putInt(m.mic_cal_on, "mic_cal_on");
    w.putInt(m.mic_cal_loaded, "mic_cal_loaded");
    // The whole curve is written whether or not one is loaded; mic_cal_loaded above is what tells
    // the two cases apart.
    for (int k = 0; k < kMicCalPoints; k++)
        w.putFloat(m.mic_cal_Hz[k], "mic_cal_Hz_%d", k + 1);
    for (int k = 0; k < kMicCalPoints; k++)
        w.putFloat(m.mic_cal_dB[k], "mic_cal_dB_%d", k + 1);
    w.putFloat(m.wait_test_sweep, "wait_test_sweep");
    for (int i = 0; i < mic; i++)
        w.putName(m.names_mic[i], "names_mic_%d", i + 1);
    for (int c = 0; c < spk; c++)
        w.putName(m.names_spk[c], "names_spk_%d", c + 1);
    w.putFloat(m.sfreq_Hz, "sfreq_Hz");
    // These three are constants with no field behind them, and readMeasurement does not ask for
    // them.
    w.putText("1", "bypass_trim");
    w.putText("1", "bypass_eq");
    w.putText("1", "bypass_bm");
    w.putInt(m.spk_test_sweep, "spk_test_sweep");
    w.putInt(m.mic_each_position, "mic_each_position");
    w.putInt(m.spk_each_position, "spk_each_position");
    w.putFloat(m.sub_overhead_dB, "sub_overhead_dB");
    w.putInt(m.nrooms, "nrooms");
    w.putInt(m.room, "room");
    // Masks are written for the rooms in use, matching readMeasurement, which reads as many as
    // nrooms says.
    for (int k = 0; k < iniLoopCount(m.nrooms, kRooms); k++)
        w.putMask(m.rooms[k], "rooms_%d", k + 1);
    w.putInt(m.time_drift_correction, "time_drift_correction");
    for (int i = 0; i < mic; i++)
        w.putFloat(m.time_drift_err[i], "time_drift_err_%d", i + 1);
    for (int i = 0; i < mic; i++)
        w.putFloat(m.time_drift_ppm[i], "time_drift_ppm_%d", i + 1);
    for (int i = 0; i < mic; i++)
        w.putFloat(m.time_drift_ms[i], "time_drift_ms_%d", i + 1);
    return w.result();
}

int writeMain(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const DisplayState& s = p.display;
    // The number of loudspeakers belongs to the "measurement" section; here it only decides how
    // many link keys each preset gets.
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMaxSpeakers);
    IniSectionWriter w(d, "main");
    w.putMask(s.spk_include, "spk_include");
    w.putMask(s.mic_include, "mic_include");
    w.putInt(s.apply_bm_xo, "apply_bm_xo");
    w.putInt(s.spk_select, "spk_select");
    w.putInt(s.eq_select, "eq_select");
    w.putFloat(s.ir_len_max_ms, "ir_len_max_ms");
    w.putFloat(s.ir_start_ms, "ir_start_ms");
    w.putFloat(s.ir_stop_ms, "ir_stop_ms");
    // The same window in the older form, offset and length: 10 to 310 ms becomes offset 10 and
    // length 300. readWindow turns to these keys when the start and stop keys are absent.
    w.putFloat(s.ir_start_ms, "ir_offset_ms");
    w.putFloat(s.ir_stop_ms - s.ir_start_ms, "ir_len_ms");
    w.putFloat(s.f_min_Hz, "f_min_Hz");
    w.putFloat(s.f_max_Hz, "f_max_Hz");
    w.putFloat(s.max_dB, "max_dB");
    w.putFloat(s.range_dB, "range_dB");
    w.putFloat(s.normalize_dB, "normalize_dB");
    w.putInt(s.smoothing, "smoothing");
    w.putInt(s.spl, "spl");
    w.putInt(s.lock, "lock");
    // These four switches come from the mixer state although they stand among the display keys,
    // and readMain does not read them back.
    w.putInt(p.mixer.apply_trim, "apply_trim");
    w.putInt(p.mixer.apply_eq, "apply_eq");
    w.putInt(p.mixer.apply_bm, "apply_bm");
    w.putInt(p.mixer.apply_tc, "apply_tc");
    w.putInt(s.spk_auto_link_on, "spk_auto_link_on");
    // The preset comes first in the key and in the array: spk_auto_link[0][2] is stored as
    // spk_auto_link_1_3.
    for (int l = 0; l < kLinkPresets; l++) {
        for (int c = 0; c < spk; c++)
            w.putInt(s.spk_auto_link[l][c], "spk_auto_link_%d_%d", l + 1, c + 1);
        w.putInt(s.spk_auto_link_show[l], "spk_auto_link_show_%d", l + 1);
        w.putName(s.spk_auto_link_name[l], "spk_auto_link_name_%d", l + 1);
    }
    for (int g = 0; g < kGroups; g++) {
        w.putInt(s.spk_group_on[g], "spk_group_on_%d", g + 1);
        w.putName(s.spk_group_name[g], "spk_group_name_%d", g + 1);
        w.putMask(s.spk_group[g], "spk_group_%d", g + 1);
    }
    for (int g = 0; g < kGroups; g++) {
        w.putInt(s.mic_group_on[g], "mic_group_on_%d", g + 1);
        w.putName(s.mic_group_name[g], "mic_group_name_%d", g + 1);
        w.putMask(s.mic_group[g], "mic_group_%d", g + 1);
    }
    w.putInt(s.preset, "preset");
    for (int q = 0; q < kDspPresets; q++) {
        w.putInt(s.preset_on[q], "preset_on_%d", q + 1);
        w.putName(s.preset_name[q], "preset_name_%d", q + 1);
    }
    // A selection points at the groups above: a mask of loudspeaker groups, and the index of one
    // microphone group.
    for (int k = 0; k < kSelections; k++) {
        w.putInt(s.gui_preset_on[k], "gui_preset_on_%d", k + 1);
        w.putName(s.gui_preset_name[k], "gui_preset_name_%d", k + 1);
        w.putMask(s.gui_preset_spk_groups[k], "gui_preset_spk_groups_%d", k + 1);
        w.putInt(s.gui_preset_mic_group[k], "gui_preset_mic_group_%d", k + 1);
        w.putInt(s.gui_preset_mean[k], "gui_preset_mean_%d", k + 1);
        w.putInt(s.gui_preset_ref[k], "gui_preset_ref_%d", k + 1);
    }
    return w.result();
}

int writeOverview(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const OverviewSettings& v = p.overview;
    IniSectionWriter w(d, "overview");
    w.putInt(v.mic, "mic");
    w.putInt(v.mean != 0, "mean");  // switches: the reader takes only 0 and 1
    w.putInt(v.mean_type, "mean_type");
    w.putInt(v.phantom != 0, "phantom");
    w.putInt(v.eq_show, "eq_show");
    w.putInt(v.legend, "legend");
    // A copy of the field that writeMain stores as spk_select. The reader takes it from "main"
    // alone, so the copies here and in "detail" and "waterfall" have no effect on loading.
    w.putInt(p.display.spk_select, "eq");
    // A constant that readOverview does not ask for.
    w.putFloat(3.0f, "delay_ir_len_ms");
    return w.result();
}

int writeDetail(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const DetailSettings& v = p.detail;
    IniSectionWriter w(d, "detail");
    w.putInt(p.display.spk_select, "spk_plot");
    w.putMask(v.mic_plot, "mic_plot");
    // Written as 0 or 1 whatever non-zero number the field holds, because readDetail requires a
    // switch here.
    w.putInt(v.mic_mean_plot != 0, "mic_mean_plot");
    // Three constants for keys that readDetail does not ask for.
    w.putText("0", "spk_mean_plot");
    w.putText("0", "spk_mean_mic");
    w.putText("0", "mean_type");
    w.putInt(v.eq_plot, "eq_plot");
    w.putInt(v.legend, "legend");
    return w.result();
}

int writeDistortion(dictionary* d, const void* source)
{
    const DistortionSettings& v = static_cast<const ProjectState*>(source)->distortion;
    IniSectionWriter w(d, "distortion");
    w.putInt(v.mic, "mic");
    w.putInt(v.spk, "spk");
    w.putFloat(v.ds_start_ms, "ds_start_ms");
    w.putFloat(v.ds_stop_ms, "ds_stop_ms");
    w.putFloat(v.ds_y_range_dB, "ds_y_range_dB");
    w.putFloat(v.f_min_Hz, "f_min_Hz");
    w.putFloat(v.f_max_Hz, "f_max_Hz");
    w.putFloat(v.max_dB, "max_dB");
    w.putFloat(v.range_dB, "range_dB");
    w.putInt(v.normalize, "normalize");
    w.putInt(v.type, "type");
    w.putInt(v.n_harmonics, "n_harmonics");
    w.putInt(v.legend, "legend");
    return w.result();
}

int writeWaterfall(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const WaterfallSettings& v = p.waterfall;
    IniSectionWriter w(d, "waterfall");
    w.putInt(p.display.spk_select, "spk");
    w.putText("0", "mean_type");
    w.putInt(v.mic, "mic");
    w.putInt(v.eq, "eq");
    w.putInt(v.normalize, "normalize");
    w.putFloat(v.ds_start_ms, "ds_start_ms");
    w.putFloat(v.ds_stop_ms, "ds_stop_ms");
    w.putFloat(v.max_dB, "max_dB");
    w.putFloat(v.range_dB, "range_dB");
    w.putInt(v.range_idx, "range_idx");
    w.putInt(v.legend, "legend");
    // The older offset and length form of the same window. readWaterfall does not use it: without
    // ds_start_ms and ds_stop_ms it takes 0 and 3 ms.
    w.putFloat(v.ds_start_ms, "ds_offset_ms");
    w.putFloat(v.ds_stop_ms - v.ds_start_ms, "ds_len_ms");
    return w.result();
}

int writeTimeDomain(dictionary* d, const void* source)
{
    const TimeDomainSettings& v = static_cast<const ProjectState*>(source)->timedomain;
    IniSectionWriter w(d, "timedomain");
    w.putInt(v.mic, "mic");
    w.putFloat(v.ir_start_ms, "ir_start_ms");
    w.putFloat(v.ir_stop_ms, "ir_stop_ms");
    // Older form of the window for readWindow, as in writeMain: -5 to 20 ms is stored as offset -5
    // and length 25.
    w.putFloat(v.ir_start_ms, "ir_offset_ms");
    w.putFloat(v.ir_stop_ms - v.ir_start_ms, "ir_len_ms");
    // A constant; readTimeDomain takes the range in dB from the next key instead.
    w.putFloat(1.0f, "ir_y_range");
    w.putFloat(v.ir_y_range_dB, "ir_y_range_dB");
    w.putInt(v.ir_filter, "ir_filter");
    w.putFloat(v.ir_filter_Hz, "ir_filter_Hz");
    w.putFloat(v.ir_filter_oct, "ir_filter_oct");
    w.putInt(v.large_ir_offset, "large_ir_offset");
    w.putFloat(v.ir_lio_start_ms, "ir_lio_start_ms");
    w.putFloat(v.ir_lio_stop_ms, "ir_lio_stop_ms");
    w.putFloat(v.ir_lio_y_range_dB, "ir_lio_y_range_dB");
    w.putInt(v.legend, "legend");
    return w.result();
}

int writeClarity(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const ClaritySettings& v = p.clarity;
    IniSectionWriter w(d, "clarity");
    w.putMask(v.spk_include, "spk_include");
    w.putInt(v.mic, "mic");
    w.putInt(v.band, "band");
    w.putInt(v.sort, "sort");
    w.putInt(v.dB_lin, "dB_lin");
    w.putFloat(v.ir_stop_ms, "ir_stop_ms");
    w.putFloat(v.ir_y_range_dB, "ir_y_range_dB");
    // The band values and the tuning switch live in the mixer state, not in ClaritySettings, so a
    // change made in the mixer ends up in this section too.
    putClarityBandKeys(w, p.mixer, 1);
    w.putInt(v.legend, "legend");
    w.putInt(p.mixer.clarity_tuning, "clarity_tuning");
    return w.result();
}

int writeUpmix(dictionary* d, const void* source)
{
    // readUpmix looks for exactly this section name. Changing one without the other would leave
    // the reader without its keys.
    IniSectionWriter w(d, "corvastic");
    putUpmixKeys(w, static_cast<const ProjectState*>(source)->mixer);
    return w.result();
}

int writeNoise(dictionary* d, const void* source)
{
    const ProjectState& p = *static_cast<const ProjectState*>(source);
    const NoiseSettings& n = p.noise;
    // Several keys of this section are mixer fields: gain_dB, spk_gain, spk_L, spk_R and
    // hp_immersive_on_gain. readNoise has no lines of its own for them and hands the mixer state
    // to readTestingKeys.
    const MixerState& m = p.mixer;
    const int spk = iniLoopCount(p.measurement.nchan_spk, kMaxSpeakers);
    IniSectionWriter w(d, "noise");
    w.putInt(n.mode, "mode");
    w.putInt(n.type, "type");
    w.putFloat(n.freq_Hz, "freq_Hz");
    w.putFloat(n.bandwidth_oct, "bandwidth_oct");
    w.putFloat(n.time_ms, "time_ms");
    w.putText("0", "channel");
    w.putFloat(m.gain_dB, "gain_dB");
    w.putFloat(n.volume_dB, "volume_dB");
    w.putInt(n.auralization_select, "auralization_select");
    w.putFloat(n.auralization_ir_start_ms, "auralization_ir_start_ms");
    w.putFloat(n.auralization_ir_stop_ms, "auralization_ir_stop_ms");
    // The keys of one preset are written together, the preset's number last in each key.
    for (int a = 0; a < kAuralizationPresets; a++) {
        w.putInt(n.auralization_on[a], "auralization_on_%d", a + 1);
        w.putName(n.auralization_name[a], "auralization_name_%d", a + 1);
        w.putInt(n.bin_LR_swap[a], "bin_LR_swap_%d", a + 1);
        w.putInt(n.brir[a], "brir_%d", a + 1);
        // Here the loudspeaker comes first, unlike the link presets in "main": spk_azi[2][0] is
        // stored as spk_azi_3_1. The reader indexes the same way.
        for (int c = 0; c < spk; c++)
            w.putFloat(n.spk_azi[c][a], "spk_azi_%d_%d", c + 1, a + 1);
        for (int c = 0; c < spk; c++)
            w.putFloat(n.spk_ele[c][a], "spk_ele_%d_%d", c + 1, a + 1);
        w.putInt(n.mic_L[a], "mic_L_%d", a + 1);
        w.putInt(n.mic_R[a], "mic_R_%d", a + 1);
        w.putFloat(n.mic_R_delay[a], "mic_R_delay_%d", a + 1);
        w.putFloat(n.mic_LR_dist[a], "mic_LR_dist_%d", a + 1);
        w.putFloat(n.tracking_range_deg[a], "tracking_range_deg_%d", a + 1);
        w.putFloat(n.tracking_tuning[a], "tracking_tuning_%d", a + 1);
    }
    w.putInt(n.brir_nrm, "brir_nrm");
    for (int c = 0; c < spk; c++)
        w.putFloat(m.spk_gain[c], "spk_gain_%d", c + 1);
    w.putText("0", "mic");
    w.putInt(n.spk_select, "spk_select");
    w.putMask(m.spk_L, "spk_L");
    w.putMask(m.spk_R, "spk_R");
    w.putInt(n.reference, "reference");
    w.putFloat(n.reference_gain_dB, "reference_gain_dB");
    w.putInt(n.bypass_hrtf, "bypass_hrtf");
    w.putInt(n.hrtf_eq, "hrtf_eq");
    w.putInt(n.make_mono, "make_mono");
    w.putFloat(n.balance_dB, "balance_dB");
    w.putInt(n.save_binaural, "save_binaural");
    // Two sets of subwoofer keys follow, alike but for the digit 2 in the second. readNoise gives
    // both the same defaults.
    w.putInt(n.binaural_sub_on, "binaural_sub_on");
    w.putFloat(n.binaural_sub_dB, "binaural_sub_dB");
    w.putFloat(n.binaural_sub_ms, "binaural_sub_ms");
    w.putFloat(n.binaural_sub_ext_dB, "binaural_sub_ext_dB");
    w.putFloat(n.binaural_sub_Hz, "binaural_sub_Hz");
    w.putFloat(n.binaural_sub_Cthr_dB, "binaural_sub_Cthr_dB");
    w.putFloat(n.binaural_sub_Cratio, "binaural_sub_Cratio");
    w.putFloat(n.binaural_sub_Lthr_dB, "binaural_sub_Lthr_dB");
    w.putInt(n.binaural_sub2_on, "binaural_sub2_on");
    w.putFloat(n.binaural_sub2_dB, "binaural_sub2_dB");
    w.putFloat(n.binaural_sub2_ms, "binaural_sub2_ms");
    w.putFloat(n.binaural_sub2_ext_dB, "binaural_sub2_ext_dB");
    w.putFloat(n.binaural_sub2_Hz, "binaural_sub2_Hz");
    w.putFloat(n.binaural_sub2_Cthr_dB, "binaural_sub2_Cthr_dB");
    w.putFloat(n.binaural_sub2_Cratio, "binaural_sub2_Cratio");
    w.putFloat(n.binaural_sub2_Lthr_dB, "binaural_sub2_Lthr_dB");
    w.putInt(n.tracking, "tracking");
    w.putInt(n.rotation, "rotation");
    w.putInt(n.hp_eq, "hp_eq");
    w.putFloat(n.hp_eq_ls_Hz, "hp_eq_ls_Hz");
    w.putFloat(n.hp_eq_ls_dB, "hp_eq_ls_dB");
    w.putFloat(n.hp_eq_hs_Hz, "hp_eq_hs_Hz");
    w.putFloat(n.hp_eq_hs_dB, "hp_eq_hs_dB");
    w.putFloat(m.hp_immersive_on_gain, "hp_immersive_on_gain");
    // A constant for a key that readNoise itself does not ask for.
    w.putText("1", "clarity_td");
    return w.result();
}

// ---- Readers: each returns true when its section held every required key ----

bool readFormat(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    // `problem` receives the text of a refusal, and the reader `r` remembers whether a required
    // key was lacking until r.missing() is asked at the end.
    IniSectionReader r(d, "format", &problem, replaced);
    zeq_speaker_config& s = p.speaker_config;
    p.software_type = r.requireInt("software_type");
    p.software_fileversion = r.requireInt("software_fileversion");
    s.speaker_fmt = r.requireInt("zeq_speaker_fmt");
    // The maps are optional and 0 when absent, so a file that lacks them still opens; the three
    // keys above are required.
    s.sub_map = r.getInt(0, "zeq_sub_map");
    s.multi_room = r.getInt(0, "zeq_multi_room");
    s.fl_map = r.getInt(0, "zeq_fl_map");
    s.fr_map = r.getInt(0, "zeq_fr_map");
    s.fc_map = r.getInt(0, "zeq_fc_map");
    s.rl_map = r.getInt(0, "zeq_rl_map");
    s.rr_map = r.getInt(0, "zeq_rr_map");
    // Derived, not read: a sub_map of 0 gives 0 and any other value gives 1, so the switch cannot
    // disagree with the map.
    s.sub = s.sub_map != 0 ? 1 : 0;
    return !r.missing();
}

bool readGui(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "gui", &problem, replaced);
    // Tab values outside what the pages offer select the first tab.
    p.selected_tab_1 = r.getIndex(3, 0, 0, "selected_tab_1");
    // Six pages, so 0 to 5 are kept and a 6 selects the first page.
    p.selected_tab_2 = r.getIndex(6, 0, 0, "selected_tab_2");
    p.selected_tab_3 = r.getIndex(6, 0, 0, "selected_tab_3");
    p.eq_pane_minimized = r.getSwitch(0, "eq_pane_minimized");
    // Nothing here is required, so a file without a "gui" section still opens, on its first tabs.
    return true;
}

bool validSampleRate(double hz)
{
    // Exact comparison is right here: all three rates are whole numbers that float and double hold
    // exactly. NaN equals none of them and is turned down.
    return hz == 44100.0 || hz == 48000.0 || hz == 96000.0;
}

// A sweep or the pause after it: a positive time the block of samples can
// hold, far beyond what the Measurement tab offers (6 and 4 s).
constexpr float maxSweepTime_s = 60.0f;
// The 60 in this text repeats maxSweepTime_s; change both together.
const char* const sweepTimeRule = "it must be longer than 0 s and at most 60 s.";

bool usableSweepTime(float seconds)
{
    // NaN fails the first comparison and infinity the second, so neither is accepted as a time.
    return seconds > 0.0f && seconds <= maxSweepTime_s;
}

// A key with its index, for a refusal.
std::string indexedKey(const char* format, int index)
{
    // The format must hold exactly one %d. With index 3, "chmap_spk_%d" gives "chmap_spk_3", the
    // key as the user finds it in the file.
    char key[64];
    snprintf(key, sizeof key, format, index);
    return key;
}

bool readMeasurement(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "measurement", &problem, replaced);
    MeasurementSettings& m = p.measurement;
    m.input_offset = r.getInt(0, "input_offset");
    m.measurement_wav = r.getInt(0, "measurement_wav");
    m.mic_pos_preset = r.getInt(0, "mic_pos_preset");
    // The two counts are read and checked before anything that depends on them, as they size the
    // loops and index ranges in this section and in later ones.
    m.nchan_mic = r.requireInt("nchan_mic");
    m.nchan_spk = r.requireInt("nchan_spk");
    // The counts bound every array below: a file beyond them is refused.
    if (m.nchan_mic != iniAbsent && (m.nchan_mic < 1 || m.nchan_mic > kMaxMicPositions))
        return r.refuse("nchan_mic", "there are 1 to 32 microphone positions.");
    // A missing key is let through here so that it is reported as missing rather than as out of
    // range; the test below stops for it.
    if (m.nchan_spk != iniAbsent && (m.nchan_spk < 1 || m.nchan_spk > kMaxSpeakers))
        return r.refuse("nchan_spk", "there are 1 to 16 loudspeakers.");
    // Must come before `spk` and `mic` are taken: the marker for a missing count may not become a
    // loop bound.
    if (r.missing())
        return false;
    const int spk = m.nchan_spk;
    const int mic = m.nchan_mic;
    for (int c = 0; c < spk; c++) {
        // The key's number is the loudspeaker, from 1; its value is the device output, from 0.
        // Loudspeaker 1 on the first output reads chmap_spk_1 = 0.
        m.chmap_spk[c] = r.requireInt("chmap_spk_%d", c + 1);
        if (m.chmap_spk[c] != iniAbsent && (m.chmap_spk[c] < 0 || m.chmap_spk[c] >= kMaxSpeakers))
            return r.refuse(indexedKey("chmap_spk_%d", c + 1).c_str(), "the device outputs are 0 to 15.");
    }
    for (int c = 0; c < spk; c++) {
        // A file may hold the marker iniAbsent itself as the value; that is taken as 0 and not as
        // a frequency.
        float hz = (float)r.getFloat(0.0, "low_cut_spk_Hz_%d", c + 1);
        m.low_cut_spk_Hz[c] = hz == iniAbsent ? 0.0f : hz;
    }
    for (int c = 0; c < spk; c++)
        m.gain_spk_dB[c] = (float)r.getFloat(0.0, "gain_spk_dB_%d", c + 1);
    // Depends on the number of positions: with 5 of them 0 to 4 are kept, and anything else
    // becomes 0.
    m.gain_mic_idx = r.getIndex(mic, 0, 0, "gain_mic_idx");
    for (int i = 0; i < mic; i++)
        m.gain_mic_dB[i] = (float)r.getFloat(0.0, "gain_mic_dB_%d", i + 1);
    m.gain_out_dB = (float)r.getFloat(0.0, "gain_out_dB");
    m.gain_sweep_dB = (float)r.getFloat(0.0, "gain_sweep_dB");
    // Bit 0 is the first loudspeaker: a mask of 2 marks the second as a subwoofer and passes, a
    // mask of 3 is refused below. The marker is cast to the mask's type there, so that a missing
    // key is not mistaken for a mask.
    m.subs = r.requireMask("subs");
    // The calibration library takes no subwoofer on the first loudspeaker.
    if (m.subs != (uint64_t)iniAbsent && (m.subs & 1) != 0)
        return r.refuse("subs", "the first loudspeaker cannot be a subwoofer.");
    // The source is a loudspeaker index from 0, so it has to lie below the count read above.
    for (int k = 0; k < kCopyGroups; k++)
        m.ch_cp_src[k] = r.getIndex(spk, 0, 0, "ch_cp_src_%d", k + 1);
    for (int k = 0; k < kCopyGroups; k++)
        m.ch_cp[k] = r.getMask(0, "ch_cp_%d", k + 1);
    // A time outside the rule refuses the project instead of being replaced by a default: 0 and 61
    // s are turned away, 60 s passes.
    m.sweep_len_s = (float)r.requireAnyFloat("sweep_len_s");
    if (m.sweep_len_s != iniAbsent && !usableSweepTime(m.sweep_len_s))
        return r.refuse("sweep_len_s", sweepTimeRule);
    // The pause has a default of 1 s, which passes the rule, so this test needs no exception for a
    // missing key.
    m.sweep_pad_s = (float)r.getAnyFloat(1.0, "sweep_pad_s");
    if (!usableSweepTime(m.sweep_pad_s))
        return r.refuse("sweep_pad_s", sweepTimeRule);
    m.wait = (float)r.getFloat(0.0, "wait");
    // Kept until the levels below are read. It undoes writeMeasurement's sum: with a calibrator of
    // 94 dB, a level of -40 was stored as 94 + 40 - 6 = 128, and 94 - 6 - 128 gives -40 again. It
    // is used only when the first level is below -30, as its default of -120 is, and the offset
    // exceeds 20.
    double splOffset = r.getFloat(iniAbsent, "spl_offset");
    m.spl_calibrator = (float)r.getFloat(94.0, "spl_calibrator");
    for (int i = 0; i < mic; i++)
        m.mic_calibrator[i] = (float)r.getFloat(-120.0, "mic_calibrator_%d", i + 1);
    // Files without calibrator levels carry the offset alone.
    if (m.mic_calibrator[0] < -30.0f && splOffset != iniAbsent && splOffset > 20.0)
        m.mic_calibrator[0] = (float)(m.spl_calibrator - 6.0 - splOffset);
    m.mic_cal_on = r.getInt(0, "mic_cal_on");
    m.mic_cal_loaded = r.getInt(0, "mic_cal_loaded");
    for (int k = 0; k < kMicCalPoints; k++)
        m.mic_cal_Hz[k] = (float)r.getFloat(0.0, "mic_cal_Hz_%d", k + 1);
    for (int k = 0; k < kMicCalPoints; k++)
        m.mic_cal_dB[k] = (float)r.getFloat(0.0, "mic_cal_dB_%d", k + 1);
    m.wait_test_sweep = (float)r.getFloat(0.0, "wait_test_sweep");
    // Names are required for the positions and loudspeakers in use; array entries past the counts
    // keep what they held.
    for (int i = 0; i < mic; i++)
        r.requireName(m.names_mic[i], kNameSize, "names_mic_%d", i + 1);
    for (int c = 0; c < spk; c++)
        r.requireName(m.names_spk[c], kNameSize, "names_spk_%d", c + 1);
    // Kept as a double until it is checked; the accepted rates lose nothing in the later cast to
    // float.
    double rate = r.requireAnyFloat("sfreq_Hz");
    // Rates the calibration library cannot set up for are refused.
    if (rate != iniAbsent && !validSampleRate(rate))
        return r.refuse("sfreq_Hz", "the sample rate must be 44100, 48000 or 96000 Hz.");
    m.sfreq_Hz = (float)rate;
    m.spk_test_sweep = r.requireIndex(spk, 0, "spk_test_sweep");
    // As with the low cut, a stored marker is replaced by the default: 0 for this key and 1 for
    // spk_each_position.
    int micEach = r.getInt(0, "mic_each_position");
    m.mic_each_position = micEach == iniAbsent ? 0 : micEach;
    int spkEach = r.getInt(1, "spk_each_position");
    m.spk_each_position = spkEach == iniAbsent ? 1 : spkEach;
    m.sub_overhead_dB = (float)r.getFloat(0.0, "sub_overhead_dB");
    // Checked before the loop below, which would otherwise write past `rooms`.
    m.nrooms = r.getInt(0, "nrooms");
    if (m.nrooms < 0 || m.nrooms > kRooms)
        return r.refuse("nrooms", "there are 0 to 4 rooms.");
    // With no rooms there is no valid index, so the result is 0 whatever the file says.
    m.room = r.getIndex(m.nrooms, 0, 0, "room");
    // A room without a mask gets all bits, that is, every loudspeaker.
    for (int k = 0; k < m.nrooms; k++)
        m.rooms[k] = r.getMask(kAllBits, "rooms_%d", k + 1);
    m.time_drift_correction = r.getInt(0, "time_drift_correction");
    for (int i = 0; i < mic; i++)
        m.time_drift_err[i] = (float)r.getFloat(0.0, "time_drift_err_%d", i + 1);
    for (int i = 0; i < mic; i++)
        m.time_drift_ppm[i] = (float)r.getFloat(0.0, "time_drift_ppm_%d", i + 1);
    for (int i = 0; i < mic; i++)
        m.time_drift_ms[i] = (float)r.getFloat(0.0, "time_drift_ms_%d", i + 1);
    // Required keys lacking after the counts show up only here, after the rest of the section has
    // been read.
    return !r.missing();
}

// An analysis window: its start and stop keys, else the older offset and
// length keys; a file with neither start key takes the start-up window, and
// one without any length the start-up length, so the window never ends
// before it starts for lack of keys.
void readWindow(IniSectionReader& r, float startupStart, float startupStop, float& start, float& stop)
{
    double begin = startupStart;
    // A start key wins over the older offset. The inner marker is not used as a start, since one
    // of the two keys is known to be there.
    if (r.has("ir_start_ms") || r.has("ir_offset_ms"))
        begin = r.getFloat(r.getFloat(iniAbsent, "ir_offset_ms"), "ir_start_ms");
    // Needed only where there is no stop key, but always worked out, as it makes the default
    // below.
    double length = r.getFloat(startupStop - startupStart, "ir_len_ms");
    start = (float)begin;
    // Offset 5 and length 300 alone give 5 to 305. A start of 100 alone, with start-up values 0
    // and 600, gives 100 to 700. A stop key in the file overrides the sum.
    stop = (float)r.getFloat(begin + length, "ir_stop_ms");
}

bool readMain(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "main", &problem, replaced);
    DisplayState& s = p.display;
    // Set by readMeasurement, which has to run first; its checks keep the count within the arrays
    // used here.
    const int spk = p.measurement.nchan_spk;
    s.spk_include = r.requireMask("spk_include");
    s.mic_include = r.requireMask("mic_include");
    s.apply_bm_xo = r.getInt(0, "apply_bm_xo");
    // -1: no loudspeaker's equalisers are edited.
    s.spk_select = r.getIntIn(-1, spk - 1, 0, "spk_select");
    // Slots count from 0, and -1 stands for none, both when the key is absent and when its value
    // is out of range.
    s.eq_select = r.getIndex(kMixerEqSlots, -1, -1, "eq_select");
    // Not kept in the file, so it is reset: a project opens with this bypass off, whatever the
    // state held before.
    s.bypass_selected_eq = 0;
    // Read without a limit and judged below: 0, negative values and NaN fail the "> 0" test, while
    // infinity passes it and is caught by isfinite.
    s.ir_len_max_ms = (float)r.getAnyFloat(600.0, "ir_len_max_ms");
    // The length the responses are cut to: the processing needs some.
    if (!(s.ir_len_max_ms > 0.0f) || !std::isfinite(s.ir_len_max_ms))
        return r.refuse("ir_len_max_ms", "the longest response must last longer than 0 ms.");
    // The start-up window is 0 to 600 ms. It is read after nothing it depends on, but readNoise
    // later uses its result as a default.
    readWindow(r, 0.0f, 600.0f, s.ir_start_ms, s.ir_stop_ms);
    s.f_min_Hz = (float)r.getFloat(20.0, "f_min_Hz");
    s.f_max_Hz = (float)r.getFloat(24000.0, "f_max_Hz");
    s.max_dB = (float)r.getFloat(0.0, "max_dB");
    s.range_dB = (float)r.getFloat(30.0, "range_dB");
    s.normalize_dB = (float)r.getFloat(0.0, "normalize_dB");
    s.smoothing = r.requireInt("smoothing");
    s.spl = r.getInt(0, "spl");
    s.lock = r.getInt(0, "lock");
    s.spk_auto_link_on = r.getInt(0, "spk_auto_link_on");
    for (int l = 0; l < kLinkPresets; l++) {
        for (int c = 0; c < spk; c++)
            s.spk_auto_link[l][c] = r.getInt(0, "spk_auto_link_%d_%d", l + 1, c + 1);
        // Without the key, the first three link presets are shown and the others hidden.
        s.spk_auto_link_show[l] = r.getInt(l < 3 ? 1 : 0, "spk_auto_link_show_%d", l + 1);
        // The default name carries the number counted from 1, such as "Link Channels 1"; the last
        // argument numbers the key itself.
        r.getName(s.spk_auto_link_name[l], kNameSize, "Link Channels %d", l + 1, "spk_auto_link_name_%d", l + 1);
    }
    for (int g = 0; g < kGroups; g++) {
        s.spk_group_on[g] = r.getInt(0, "spk_group_on_%d", g + 1);
        r.getName(s.spk_group_name[g], kNameSize, "Group %d", g + 1, "spk_group_name_%d", g + 1);
        // The default mask 3 has bits 0 and 1 set, the first two loudspeakers; microphone groups
        // below start the same way.
        s.spk_group[g] = r.getMask(3, "spk_group_%d", g + 1);
    }
    for (int g = 0; g < kGroups; g++) {
        s.mic_group_on[g] = r.getInt(0, "mic_group_on_%d", g + 1);
        r.getName(s.mic_group_name[g], kNameSize, "Group %d", g + 1, "mic_group_name_%d", g + 1);
        s.mic_group[g] = r.getMask(3, "mic_group_%d", g + 1);
    }
    s.preset = r.getIndex(kDspPresets, -1, -1, "preset");
    for (int q = 0; q < kDspPresets; q++) {
        // The first two presets are on unless the file says otherwise.
        s.preset_on[q] = r.getInt(q < 2 ? 1 : 0, "preset_on_%d", q + 1);
        r.getName(s.preset_name[q], kNameSize, "Preset %d", q + 1, "preset_name_%d", q + 1);
    }
    for (int k = 0; k < kSelections; k++) {
        s.gui_preset_on[k] = r.getInt(0, "gui_preset_on_%d", k + 1);
        r.getName(s.gui_preset_name[k], kNameSize, "Selection %d", k + 1, "gui_preset_name_%d", k + 1);
        s.gui_preset_spk_groups[k] = r.getMask(0, "gui_preset_spk_groups_%d", k + 1);
        // An index into the microphone groups read above, 0 for anything out of range.
        s.gui_preset_mic_group[k] = r.getIndex(kGroups, 0, 0, "gui_preset_mic_group_%d", k + 1);
        s.gui_preset_mean[k] = r.getInt(0, "gui_preset_mean_%d", k + 1);
        s.gui_preset_ref[k] = r.getInt(0, "gui_preset_ref_%d", k + 1);
    }
    return !r.missing();
}

// The microphones a view offers: the positions, then (index nchan_mic) the
// mean of the selected ones.
int viewMics(const ProjectState& p)
{
    // With 5 positions there are 6 choices: 0 to 4 are positions and 5 is the mean. Views that
    // cannot show a mean use nchan_mic itself as the limit.
    return p.measurement.nchan_mic + 1;
}

bool readOverview(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "overview", &problem, replaced);
    OverviewSettings& v = p.overview;
    // Uses the microphone count, so "measurement" has to be read before this section.
    v.mic = r.requireIndex(viewMics(p), 0, "mic");
    v.mean = r.requireBool("mean");
    v.mean_type = r.getIndex(6, 0, 0, "mean_type");
    v.phantom = r.requireBool("phantom");
    v.eq_show = r.getInt(1, "eq_show");
    v.legend = r.getInt(20, "legend");
    return !r.missing();
}

bool readDetail(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "detail", &problem, replaced);
    DetailSettings& v = p.detail;
    // The loudspeaker of this view is not read here: it is the one that readMain set.
    v.mic_plot = r.requireMask("mic_plot");
    v.mic_mean_plot = r.requireBool("mic_mean_plot");
    v.eq_plot = r.requireInt("eq_plot");
    v.legend = r.getInt(20, "legend");
    return !r.missing();
}

bool readDistortion(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "distortion", &problem, replaced);
    DistortionSettings& v = p.distortion;
    // Limited to real positions, without the extra index for the mean that viewMics allows.
    v.mic = r.getIndex(p.measurement.nchan_mic, 0, 0, "mic");
    v.spk = r.getIndex(p.measurement.nchan_spk, 0, 0, "spk");
    v.ds_start_ms = (float)r.getFloat(0.0, "ds_start_ms");
    v.ds_stop_ms = (float)r.getFloat(6.0, "ds_stop_ms");
    v.ds_y_range_dB = (float)r.getFloat(-6.0, "ds_y_range_dB");
    v.f_min_Hz = (float)r.getFloat(20.0, "f_min_Hz");
    v.f_max_Hz = (float)r.getFloat(24000.0, "f_max_Hz");
    v.max_dB = (float)r.getFloat(2.0, "max_dB");
    v.range_dB = (float)r.getFloat(80.0, "range_dB");
    v.normalize = r.getInt(0, "normalize");
    v.type = r.getIndex(5, 0, 0, "type");
    // The view has curves for the harmonics 2 to 7.
    v.n_harmonics = r.getIntIn(0, 6, 2, "n_harmonics");
    v.legend = r.getInt(20, "legend");
    // No key is required, so a project without this section opens with the defaults above.
    return true;
}

bool readWaterfall(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "waterfall", &problem, replaced);
    WaterfallSettings& v = p.waterfall;
    // The mean may be chosen here, so with 5 positions an index of 5 is kept.
    v.mic = r.getIndex(viewMics(p), 0, 0, "mic");
    v.eq = r.getInt(1, "eq");
    v.normalize = r.getInt(0, "normalize");
    v.ds_start_ms = (float)r.getFloat(0.0, "ds_start_ms");
    v.ds_stop_ms = (float)r.getFloat(3.0, "ds_stop_ms");
    v.max_dB = (float)r.getFloat(2.0, "max_dB");
    v.range_dB = (float)r.getFloat(50.0, "range_dB");
    v.range_idx = r.getIndex(6, 0, 0, "range_idx");
    v.legend = r.getInt(20, "legend");
    return true;
}

bool readTimeDomain(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "timedomain", &problem, replaced);
    TimeDomainSettings& v = p.timedomain;
    v.mic = r.requireIndex(p.measurement.nchan_mic, 0, "mic");  // no mean here
    // The same reading as in readMain with another start-up window: a file without any of the keys
    // gets 0 to 20 ms.
    readWindow(r, 0.0f, 20.0f, v.ir_start_ms, v.ir_stop_ms);
    v.ir_y_range_dB = (float)r.getFloat(0.0, "ir_y_range_dB");
    v.ir_filter = r.getInt(0, "ir_filter");
    v.ir_filter_Hz = (float)r.getFloat(200.0, "ir_filter_Hz");
    v.ir_filter_oct = (float)r.getFloat(1.0, "ir_filter_oct");
    v.large_ir_offset = r.getInt(0, "large_ir_offset");
    v.ir_lio_start_ms = (float)r.getFloat(-500.0, "ir_lio_start_ms");
    v.ir_lio_stop_ms = (float)r.getFloat(10.0, "ir_lio_stop_ms");
    v.ir_lio_y_range_dB = (float)r.getFloat(0.0, "ir_lio_y_range_dB");
    v.legend = r.getInt(20, "legend");
    return !r.missing();
}

bool readClarity(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "clarity", &problem, replaced);
    ClaritySettings& v = p.clarity;
    MixerState& m = p.mixer;
    // Without the key, bits 0 and 1 are set, so the first two loudspeakers are included.
    v.spk_include = r.getMask(3, "spk_include");
    v.mic = r.getIndex(viewMics(p), 0, 0, "mic");
    v.band = r.getIndex(kClarityBands, 0, 0, "band");
    v.sort = r.getInt(1, "sort");
    v.dB_lin = r.getInt(1, "dB_lin");
    v.ir_stop_ms = (float)r.getFloat(600.0, "ir_stop_ms");
    v.ir_y_range_dB = (float)r.getFloat(-40.0, "ir_y_range_dB");
    // Fills the mixer state and not the view's settings, as does clarity_tuning below; the section
    // thus sets two parts of the project.
    readClarityBandKeys(r, m, false);
    v.legend = r.getInt(17, "legend");
    m.clarity_tuning = r.getSwitch(0, "clarity_tuning");
    return true;
}

bool readUpmix(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    IniSectionReader r(d, "corvastic", &problem, replaced);
    // The whole section goes into the mixer state, and true is returned without asking for missing
    // keys.
    readUpmixKeys(r, p.mixer, false);
    return true;
}

bool readNoise(const dictionary* d, ProjectState& p, std::string& problem, zeq_file_report* replaced)
{
    // Defaults for both sets of subwoofer keys, in the order on, dB, ms, ext_dB, Hz, Cthr_dB,
    // Cratio, Lthr_dB: all 0 but 50 for the frequency and 3 for the ratio. The switches are read
    // with a 0 of their own.
    static const float subDefaults[8] = { 0, 0, 0, 0, 50, 0, 3, 0 };
    IniSectionReader r(d, "noise", &problem, replaced);
    NoiseSettings& n = p.noise;
    MixerState& m = p.mixer;
    const int spk = p.measurement.nchan_spk;
    const int mic = p.measurement.nchan_mic;
    n.mode = r.getInt(0, "mode");
    // The one key that this function's own lines require; the others here have defaults.
    n.type = r.requireInt("type");
    n.freq_Hz = (float)r.getFloat(1000.0, "freq_Hz");
    n.bandwidth_oct = (float)r.getFloat(1.0, "bandwidth_oct");
    n.time_ms = (float)r.getFloat(400.0, "time_ms");
    readTestingKeys(r, m, spk, false);
    n.volume_dB = (float)r.getFloat(-20.0, "volume_dB");
    n.auralization_select = r.getIndex(kAuralizationPresets, 0, 0, "auralization_select");
    // Without keys of its own the auralization takes over the display window, which is why
    // readMain has to run before this reader.
    n.auralization_ir_start_ms = (float)r.getFloat(p.display.ir_start_ms, "auralization_ir_start_ms");
    n.auralization_ir_stop_ms = (float)r.getFloat(p.display.ir_stop_ms, "auralization_ir_stop_ms");
    for (int a = 0; a < kAuralizationPresets; a++) {
        // Without the key, the first four presets are on.
        n.auralization_on[a] = r.getInt(a < 4 ? 1 : 0, "auralization_on_%d", a + 1);
        r.getName(n.auralization_name[a], kNameSize, "Auralization %d", a + 1, "auralization_name_%d", a + 1);
        n.bin_LR_swap[a] = r.getInt(0, "bin_LR_swap_%d", a + 1);
        n.brir[a] = r.getInt(0, "brir_%d", a + 1);
        // The default is the angle already in `project`, so whoever calls the reader must have
        // filled in the start-up angles first. The elevations below work the same way.
        for (int c = 0; c < spk; c++)
            n.spk_azi[c][a] = (float)r.getFloat(n.spk_azi[c][a], "spk_azi_%d_%d", c + 1, a + 1);
        for (int c = 0; c < spk; c++)
            n.spk_ele[c][a] = (float)r.getFloat(n.spk_ele[c][a], "spk_ele_%d_%d", c + 1, a + 1);
        // Both ears need a real position, so the mean's index is not allowed and becomes 0.
        n.mic_L[a] = r.getIndex(mic, 0, 0, "mic_L_%d", a + 1);
        n.mic_R[a] = r.getIndex(mic, 0, 0, "mic_R_%d", a + 1);
        n.mic_R_delay[a] = (float)r.getFloat(0.0, "mic_R_delay_%d", a + 1);
        n.mic_LR_dist[a] = (float)r.getFloat(0.0, "mic_LR_dist_%d", a + 1);
        n.tracking_range_deg[a] = (float)r.getFloat(30.0, "tracking_range_deg_%d", a + 1);
        n.tracking_tuning[a] = (float)r.getFloat(1.0, "tracking_tuning_%d", a + 1);
    }
    n.brir_nrm = r.getInt(0, "brir_nrm");
    n.spk_select = r.getIndex(spk, 0, 0, "spk_select");
    n.reference = r.getInt(0, "reference");
    n.reference_gain_dB = (float)r.getFloat(0.0, "reference_gain_dB");
    n.bypass_hrtf = r.getInt(0, "bypass_hrtf");
    n.hrtf_eq = r.getInt(0, "hrtf_eq");
    n.make_mono = r.getInt(0, "make_mono");
    n.balance_dB = (float)r.getFloat(0.0, "balance_dB");
    n.save_binaural = r.getInt(0, "save_binaural");
    n.binaural_sub_on = r.getInt(0, "binaural_sub_on");
    n.binaural_sub_dB = (float)r.getFloat(subDefaults[1], "binaural_sub_dB");
    n.binaural_sub_ms = (float)r.getFloat(subDefaults[2], "binaural_sub_ms");
    n.binaural_sub_ext_dB = (float)r.getFloat(subDefaults[3], "binaural_sub_ext_dB");
    n.binaural_sub_Hz = (float)r.getFloat(subDefaults[4], "binaural_sub_Hz");
    n.binaural_sub_Cthr_dB = (float)r.getFloat(subDefaults[5], "binaural_sub_Cthr_dB");
    n.binaural_sub_Cratio = (float)r.getFloat(subDefaults[6], "binaural_sub_Cratio");
    n.binaural_sub_Lthr_dB = (float)r.getFloat(subDefaults[7], "binaural_sub_Lthr_dB");
    n.binaural_sub2_on = r.getInt(0, "binaural_sub2_on");
    n.binaural_sub2_dB = (float)r.getFloat(subDefaults[1], "binaural_sub2_dB");
    n.binaural_sub2_ms = (float)r.getFloat(subDefaults[2], "binaural_sub2_ms");
    n.binaural_sub2_ext_dB = (float)r.getFloat(subDefaults[3], "binaural_sub2_ext_dB");
    n.binaural_sub2_Hz = (float)r.getFloat(subDefaults[4], "binaural_sub2_Hz");
    n.binaural_sub2_Cthr_dB = (float)r.getFloat(subDefaults[5], "binaural_sub2_Cthr_dB");
    n.binaural_sub2_Cratio = (float)r.getFloat(subDefaults[6], "binaural_sub2_Cratio");
    n.binaural_sub2_Lthr_dB = (float)r.getFloat(subDefaults[7], "binaural_sub2_Lthr_dB");
    n.tracking = r.getInt(0, "tracking");
    n.rotation = r.getInt(0, "rotation");
    n.hp_eq = r.getInt(0, "hp_eq");
    n.hp_eq_ls_Hz = (float)r.getFloat(105.0, "hp_eq_ls_Hz");
    n.hp_eq_ls_dB = (float)r.getFloat(-6.0, "hp_eq_ls_dB");
    n.hp_eq_hs_Hz = (float)r.getFloat(2500.0, "hp_eq_hs_Hz");
    n.hp_eq_hs_dB = (float)r.getFloat(1.8, "hp_eq_hs_dB");
    return !r.missing();
}

} // namespace

int writeProjectSections(const ProjectState& project, FILE* file)
{
    // The sections are built in this order, which is the order of the reader list in
    // readProjectSections.
    static int (*const writers[])(dictionary*, const void*) = {
        writeFormat, writeGui, writeMeasurement, writeMain, writeOverview, writeDetail,
        writeDistortion, writeWaterfall, writeTimeDomain, writeClarity, writeUpmix, writeNoise,
    };
    // The count, 12 here, is taken from the list, so a new section needs no number changed, only
    // its writer added.
    return iniWriteSections(file, writers, (int)(sizeof writers / sizeof writers[0]), &project);
}

int readProjectSections(ProjectState& project, const dictionary* d, std::string* problem, zeq_file_report* replaced)
{
    // The order is needed, wherever the sections stand in the file: readMeasurement sets the
    // counts that later readers use as limits, and readMain sets the window that readNoise takes
    // as a default.
    static bool (*const readers[])(const dictionary*, ProjectState&, std::string&, zeq_file_report*) = {
        readFormat, readGui, readMeasurement, readMain, readOverview, readDetail,
        readDistortion, readWaterfall, readTimeDomain, readClarity, readUpmix, readNoise,
    };
    std::string first;
    for (auto read : readers) {
        // The first failure ends the reading. What the earlier sections set stays in `project`, so
        // after a 1 it holds a mixture and must not be used as a loaded project.
        if (!read(d, project, first, replaced)) {
            if (problem != nullptr)
                *problem = first;
            // `problem` is written on failure only and may be null when the caller has no use for
            // the text.
            return 1;
        }
    }
    return 0;
}

int readProjectSections(ProjectState& project, const char* path)
{
    // A file that cannot be loaded is reported by the loader, before `project` is touched.
    dictionary* d = iniLoadReaderDictionary(path);
    if (d == nullptr)
        return 1;
    // No text is asked for, so a refused section shows up here as a 1 without its reason. The
    // result is kept in a variable so that the dictionary is freed in either case.
    const int rc = readProjectSections(project, d, nullptr);
    iniparser_freedict(d);
    return rc;
}
