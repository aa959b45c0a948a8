// The operations of the device-answer fuzz target (reply_fuzz.cpp), shared
// with the program that writes its seeds (reply_fuzz_seeds.cpp): every
// getter, the version and loader requests and every record reader with its
// counts, each picked by one byte and given an index byte.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "device/zeq_commands.h"
#include "device/zeq_device.h"
#include "device/zeq_exchange.h"

namespace zeqtest {
namespace replies {

// Ends the process through abort, which the fuzzer reports as a crash; unlike assert, it also
// works in a build with NDEBUG.
inline void require(bool ok)
{
    if (!ok)
        std::abort();
}

// Searches the full ZEQ_NAME_SIZE bytes, so the argument must point to a buffer of at least that
// size.
inline bool terminated(const char *name)
{
    return std::memchr(name, 0, ZEQ_NAME_SIZE) != nullptr;
}

using Op = std::function<void(zeq_device *, unsigned)>;

// Indexes 0..16: every index of every table, and one past the largest.
inline unsigned index_of(unsigned byte)
{
    // Wraps instead of refusing, so each byte gives a usable call: 3 stays 3, 16 stays 16, 17 and
    // 255 both become 0.
    return byte % 17;
}

// A getter with an index, and one without.
template <class T> inline Op indexed(int (*get)(zeq_device *, T *, unsigned))
{
    // The getter's result and value are dropped on purpose: here the call only has to end and stay
    // within its memory. The value starts uninitialised, so a check added here must first see the
    // getter succeed.
    return [get](zeq_device *d, unsigned i) {
        T v;
        get(d, &v, index_of(i));
    };
}

// Ignores the index so that both kinds share the Op signature; the script still spends an index
// byte on it.
template <class T> inline Op single(int (*get)(zeq_device *, T *))
{
    return [get](zeq_device *d, unsigned) {
        T v;
        get(d, &v);
    };
}

// Every operation that reads what the device answers, called with an index
// byte; what a reader accepts must fit its record.
inline std::vector<Op> operations()
{
    // The position in the list is the operation byte of a script, taken modulo the list's length,
    // and the number in a seed's file name. Byte 0 runs zeq_get_brightness and byte 18
    // zeq_get_preset_immersion. An entry added or removed in the middle gives existing scripts
    // another meaning, so the seeds must then be written again.
    std::vector<Op> ops = {
        single(zeq_get_brightness), single(zeq_get_standby_led), single(zeq_get_save_off), single(zeq_get_input),
        single(zeq_get_volume), single(zeq_get_mute), single(zeq_get_adhoc_center_gain),
        single(zeq_get_adhoc_sub_gain), single(zeq_get_adhoc_balance), single(zeq_get_clarity_tuning),
        single(zeq_get_limiter), single(zeq_get_subsonic), single(zeq_get_sub_overhead), single(zeq_get_lfe_gain),
        single(zeq_get_bass_trim), single(zeq_get_eq_count), single(zeq_get_eq_on_gain),
        single(zeq_get_power_state),
        indexed(zeq_get_preset_immersion), indexed(zeq_get_preset_depth), indexed(zeq_get_preset_center),
        indexed(zeq_get_preset_wide_stereo), indexed(zeq_get_preset_bass_gain), indexed(zeq_get_preset_bass_freq),
        indexed(zeq_get_preset_treble_gain), indexed(zeq_get_preset_treble_freq), indexed(zeq_get_preset_flags),
        indexed(zeq_get_preset_broadcast), indexed(zeq_get_preset_mode), indexed(zeq_get_preset_clarity),
        indexed(zeq_get_preset_dynamic_range), indexed(zeq_get_preset_gain), indexed(zeq_get_preset_lowcut),
        indexed(zeq_get_preset_center_gain), indexed(zeq_get_preset_width), indexed(zeq_get_clarity_er),
        indexed(zeq_get_clarity_r_gain), indexed(zeq_get_clarity_rt60), indexed(zeq_get_input_delay),
        indexed(zeq_get_input_gain), indexed(zeq_get_input_hide), indexed(zeq_get_input_hdmi_show),
        indexed(zeq_get_input_physical), indexed(zeq_get_input_preset), indexed(zeq_get_output_gain),
        indexed(zeq_get_output_delay), indexed(zeq_get_polarity), indexed(zeq_get_spk_size),
        indexed(zeq_get_xover_freq), indexed(zeq_get_connector_map),
    };
    // Operations that the two templates do not fit: they fill several values or a whole record,
    // return a name, or have a result to check.
    const std::vector<Op> more = {
        [](zeq_device *d, unsigned) {
            int32_t pairing;
            uint8_t id;
            zeq_get_remote(d, &pairing, &id);
        },
        [](zeq_device *d, unsigned) {
            int32_t mode, on;
            // The range is checked only after a success; after a failure the variables may never
            // have been set.
            if (zeq_get_measurement_mode(d, &mode, &on) == 0)
                require(mode >= 0 && mode < 18);
        },
        [](zeq_device *d, unsigned p) {
            char name[ZEQ_NAME_SIZE];
            if (zeq_get_preset_name(d, name, index_of(p)) == 0)
                require(terminated(name));
        },
        [](zeq_device *d, unsigned i) {
            char name[ZEQ_NAME_SIZE];
            if (zeq_get_input_name(d, name, index_of(i)) == 0)
                require(terminated(name));
        },
        [](zeq_device *d, unsigned x) {
            zeq_xover xover;
            zeq_get_xover_order(d, &xover, index_of(x));
        },
        [](zeq_device *d, unsigned at) {
            zeq_eq_cell cell;
            // One byte supplies both indexes, the upper five bits and the lower three: 43 gives 5
            // and 3, 255 gives 31 and 7. They do not pass through index_of, so the first can go
            // well beyond 16.
            if (zeq_get_eq(d, &cell, at >> 3, at & 7) == 0)
                require(cell.type >= 0 && cell.type <= 32);
        },
        [](zeq_device *d, unsigned) {
            int32_t fmt, sub, multi;
            zeq_get_speaker_fmt(d, &fmt, &sub, &multi);
        },
        [](zeq_device *d, unsigned) {
            // The second argument is a copy, so what is written through it does not alter the
            // record of the device in use.
            zeq_device copy = *d;
            zeq_read_version(d, &copy);
        },
        [](zeq_device *d, unsigned) { zeq_read_version_app(d); },
        [](zeq_device *d, unsigned) { zeq_loader_info(d); },
        [](zeq_device *d, unsigned) {
            zeq_adhoc a;
            zeq_read_adhoc(d, &a);
        },
        [](zeq_device *d, unsigned) {
            zeq_control c;
            zeq_read_control(d, &c);
        },
        [](zeq_device *d, unsigned) {
            zeq_inputs in;
            if (zeq_read_inputs(d, &in) == 0) {
                // The count has to be checked before the loop, which uses it to index the array.
                // Entries past the count are not looked at.
                require(in.num_inputs <= ZEQ_NUM_INPUTS);
                for (unsigned i = 0; i < in.num_inputs; i++)
                    require(terminated(in.input[i].name));
            }
        },
        [](zeq_device *d, unsigned) {
            zeq_presets ps;
            if (zeq_read_presets(d, &ps) == 0) {
                require(ps.num_presets <= ZEQ_NUM_PRESETS);
                for (unsigned p = 0; p < ps.num_presets; p++)
                    require(terminated(ps.preset[p].name));
            }
        },
        [](zeq_device *d, unsigned) {
            zeq_setup s;
            zeq_read_setup(d, &s);
        },
        [](zeq_device *d, unsigned) {
            zeq_calibration c;
            if (zeq_read_calibration(d, &c) == 0) {
                // Both counts bound the nested loops below, so they are checked first.
                require(c.num_channels <= ZEQ_NUM_CHANNELS && c.num_eq <= ZEQ_NUM_EQ);
                for (unsigned ch = 0; ch < c.num_channels; ch++)
                    for (unsigned e = 0; e < c.num_eq; e++)
                        require(c.channel[ch].eq[e].type >= 0 && c.channel[ch].eq[e].type <= 32);
            }
        },
    };
    // Appended at the end, so the positions of the getters above do not depend on these.
    ops.insert(ops.end(), more.begin(), more.end());
    return ops;
}

// Firmware versions where the command set changes; a pick beyond them
// keeps the version the device reported.
inline void pickFirmware(zeq_device *device, int pick)
{
    // Each entry is major * 100 + minor: pick 2 is 805, which is stored as major 8 and minor 5.
    const int versions[] = {803, 804, 805, 807, 900, 901, 902, 1000, 1001};
    // A negative pick, which the script's reader can return, also leaves the device unchanged.
    if (pick < 0 || pick >= (int)(sizeof versions / sizeof versions[0]))
        return;
    device->fw_major = (uint8_t)(versions[pick] / 100);
    device->fw_minor = (uint8_t)(versions[pick] % 100);
    // Set along with the version, whatever count the device reported; a pick outside the table
    // keeps the reported one.
    device->num_outputs = 16;
}

} // namespace replies
} // namespace zeqtest
