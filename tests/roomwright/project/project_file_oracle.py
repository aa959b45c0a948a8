#!/usr/bin/python3
"""Independent reader of a measurement project file.

Reads the file with Python's configparser (no interpolation, duplicate keys
refused), checks the text layout ("\\n[section]\\n", "%-30s = %s" lines, an
empty line after each section and one more after each writer's part), the
sections and keys in writing order with the exact case of each key, and that
every value parses in its format. Prints every value as
"section:key<TAB>value" (names without their quotes, numbers as Python
reads them) and exits 0, or prints "ERROR: ..." lines and exits 1.

Usage: project_file_oracle.py FILE [dsp]   ("dsp": a parameter-exchange file)
"""
import configparser
import re
import sys

INT, FLOAT, MASK, NAME, ONE, ZERO = "int", "float", "mask", "name", "one", "zero"

FORMATS = {
    INT: re.compile(r"-?\d+"),
    FLOAT: re.compile(r"-?\d+\.\d{6}|-?inf|-?nan"),
    MASK: re.compile(r"\d+"),
    NAME: re.compile(r'"[^"\n]*"'),
    ONE: re.compile(r"1"),
    ZERO: re.compile(r"0"),
}


def each(n, fmt, kind, base=1):
    return [(fmt % (i + base), kind) for i in range(n)]


def format_keys(_):
    return [("software_type", INT), ("software_fileversion", INT), ("zeq_speaker_fmt", INT),
            ("zeq_sub_map", INT), ("zeq_multi_room", INT), ("zeq_fl_map", INT),
            ("zeq_fr_map", INT), ("zeq_fc_map", INT), ("zeq_rl_map", INT), ("zeq_rr_map", INT)]


def gui_keys(_):
    return [("selected_tab_1", INT), ("selected_tab_2", INT), ("selected_tab_3", INT),
            ("eq_pane_minimized", INT)]


def measurement_keys(c):
    spk, mic, rooms = c["spk"], c["mic"], c["rooms"]
    k = [("input_offset", INT), ("measurement_wav", INT), ("mic_pos_preset", INT),
         ("nchan_mic", INT), ("nchan_spk", INT)]
    k += each(spk, "chmap_spk_%d", INT) + each(spk, "low_cut_spk_Hz_%d", FLOAT)
    k += each(spk, "gain_spk_dB_%d", FLOAT) + [("gain_mic_idx", INT)]
    k += each(mic, "gain_mic_dB_%d", FLOAT)
    k += [("gain_out_dB", FLOAT), ("gain_sweep_dB", FLOAT), ("subs", MASK)]
    k += each(5, "ch_cp_src_%d", INT) + each(5, "ch_cp_%d", MASK)
    k += [("sweep_len_s", FLOAT), ("sweep_pad_s", FLOAT), ("wait", FLOAT),
          ("spl_offset", FLOAT), ("spl_calibrator", FLOAT)]
    k += each(mic, "mic_calibrator_%d", FLOAT) + [("mic_cal_on", INT), ("mic_cal_loaded", INT)]
    k += each(60, "mic_cal_Hz_%d", FLOAT) + each(60, "mic_cal_dB_%d", FLOAT)
    k += [("wait_test_sweep", FLOAT)] + each(mic, "names_mic_%d", NAME) + each(spk, "names_spk_%d", NAME)
    k += [("sfreq_Hz", FLOAT), ("bypass_trim", ONE), ("bypass_eq", ONE), ("bypass_bm", ONE),
          ("spk_test_sweep", INT), ("mic_each_position", INT), ("spk_each_position", INT),
          ("sub_overhead_dB", FLOAT), ("nrooms", INT), ("room", INT)]
    k += each(rooms, "rooms_%d", MASK) + [("time_drift_correction", INT)]
    k += each(mic, "time_drift_err_%d", FLOAT) + each(mic, "time_drift_ppm_%d", FLOAT)
    k += each(mic, "time_drift_ms_%d", FLOAT)
    return k


def main_keys(c):
    k = [("spk_include", MASK), ("mic_include", MASK), ("apply_bm_xo", INT), ("spk_select", INT),
         ("eq_select", INT), ("ir_len_max_ms", FLOAT), ("ir_start_ms", FLOAT), ("ir_stop_ms", FLOAT),
         ("ir_offset_ms", FLOAT), ("ir_len_ms", FLOAT), ("f_min_Hz", FLOAT), ("f_max_Hz", FLOAT),
         ("max_dB", FLOAT), ("range_dB", FLOAT), ("normalize_dB", FLOAT), ("smoothing", INT),
         ("spl", INT), ("lock", INT), ("apply_trim", INT), ("apply_eq", INT), ("apply_bm", INT),
         ("apply_tc", INT), ("spk_auto_link_on", INT)]
    for p in range(1, 11):
        k += [("spk_auto_link_%d_%d" % (p, s), INT) for s in range(1, c["spk"] + 1)]
        k += [("spk_auto_link_show_%d" % p, INT), ("spk_auto_link_name_%d" % p, NAME)]
    for kind in ("spk", "mic"):
        for g in range(1, 29):
            k += [("%s_group_on_%d" % (kind, g), INT), ("%s_group_name_%d" % (kind, g), NAME),
                  ("%s_group_%d" % (kind, g), MASK)]
    k += [("preset", INT)]
    for p in range(1, 11):
        k += [("preset_on_%d" % p, INT), ("preset_name_%d" % p, NAME)]
    for s in range(1, 15):
        k += [("gui_preset_on_%d" % s, INT), ("gui_preset_name_%d" % s, NAME),
              ("gui_preset_spk_groups_%d" % s, MASK), ("gui_preset_mic_group_%d" % s, INT),
              ("gui_preset_mean_%d" % s, INT), ("gui_preset_ref_%d" % s, INT)]
    return k


def overview_keys(_):
    return [("mic", INT), ("mean", INT), ("mean_type", INT), ("phantom", INT), ("eq_show", INT),
            ("legend", INT), ("eq", INT), ("delay_ir_len_ms", FLOAT)]


def detail_keys(_):
    return [("spk_plot", INT), ("mic_plot", MASK), ("mic_mean_plot", INT), ("spk_mean_plot", ZERO),
            ("spk_mean_mic", ZERO), ("mean_type", ZERO), ("eq_plot", INT), ("legend", INT)]


def distortion_keys(_):
    return [("mic", INT), ("spk", INT), ("ds_start_ms", FLOAT), ("ds_stop_ms", FLOAT),
            ("ds_y_range_dB", FLOAT), ("f_min_Hz", FLOAT), ("f_max_Hz", FLOAT), ("max_dB", FLOAT),
            ("range_dB", FLOAT), ("normalize", INT), ("type", INT), ("n_harmonics", INT),
            ("legend", INT)]


def waterfall_keys(_):
    return [("spk", INT), ("mean_type", ZERO), ("mic", INT), ("eq", INT), ("normalize", INT),
            ("ds_start_ms", FLOAT), ("ds_stop_ms", FLOAT), ("max_dB", FLOAT), ("range_dB", FLOAT),
            ("range_idx", INT), ("legend", INT), ("ds_offset_ms", FLOAT), ("ds_len_ms", FLOAT)]


def timedomain_keys(_):
    return [("mic", INT), ("ir_start_ms", FLOAT), ("ir_stop_ms", FLOAT), ("ir_offset_ms", FLOAT),
            ("ir_len_ms", FLOAT), ("ir_y_range", FLOAT), ("ir_y_range_dB", FLOAT),
            ("ir_filter", INT), ("ir_filter_Hz", FLOAT), ("ir_filter_oct", FLOAT),
            ("large_ir_offset", INT), ("ir_lio_start_ms", FLOAT), ("ir_lio_stop_ms", FLOAT),
            ("ir_lio_y_range_dB", FLOAT), ("legend", INT)]


def clarity_keys(_):
    return ([("spk_include", MASK), ("mic", INT), ("band", INT), ("sort", INT), ("dB_lin", INT),
             ("ir_stop_ms", FLOAT), ("ir_y_range_dB", FLOAT)]
            + each(4, "er_ms_%d", FLOAT) + each(4, "r_gain_dB_%d", FLOAT)
            + each(4, "r_rt60_ms_%d", FLOAT) + [("legend", INT), ("clarity_tuning", INT)])


UPMIX = [("apply_corvastic", INT), ("center", FLOAT), ("center_gain_dB", FLOAT),
         ("lfe_gain_dB", FLOAT), ("depth", FLOAT), ("immersion", FLOAT),
         ("immersion_high", FLOAT), ("immersion_size", FLOAT), ("clarity", FLOAT),
         ("mono_upmix", INT), ("trm_on", INT), ("center_eq", INT), ("center_xo", INT),
         ("center_xo_Hz", FLOAT), ("broadcast_upmix", INT), ("center_in_dmx", INT)]


def upmix_keys(_):
    return UPMIX


def binaural_sub(prefix):
    return [(prefix + "_on", INT)] + [(prefix + s, FLOAT) for s in (
        "_dB", "_ms", "_ext_dB", "_Hz", "_Cthr_dB", "_Cratio", "_Lthr_dB")]


def noise_keys(c):
    spk = c["spk"]
    k = [("mode", INT), ("type", INT), ("freq_Hz", FLOAT), ("bandwidth_oct", FLOAT),
         ("time_ms", FLOAT), ("channel", ZERO), ("gain_dB", FLOAT), ("volume_dB", FLOAT),
         ("auralization_select", INT), ("auralization_ir_start_ms", FLOAT),
         ("auralization_ir_stop_ms", FLOAT)]
    for a in range(1, 11):
        k += [("auralization_on_%d" % a, INT), ("auralization_name_%d" % a, NAME),
              ("bin_LR_swap_%d" % a, INT), ("brir_%d" % a, INT)]
        k += [("spk_azi_%d_%d" % (s, a), FLOAT) for s in range(1, spk + 1)]
        k += [("spk_ele_%d_%d" % (s, a), FLOAT) for s in range(1, spk + 1)]
        k += [("mic_L_%d" % a, INT), ("mic_R_%d" % a, INT), ("mic_R_delay_%d" % a, FLOAT),
              ("mic_LR_dist_%d" % a, FLOAT), ("tracking_range_deg_%d" % a, FLOAT),
              ("tracking_tuning_%d" % a, FLOAT)]
    k += [("brir_nrm", INT)] + each(spk, "spk_gain_%d", FLOAT)
    k += [("mic", ZERO), ("spk_select", INT), ("spk_L", MASK), ("spk_R", MASK),
          ("reference", INT), ("reference_gain_dB", FLOAT), ("bypass_hrtf", INT), ("hrtf_eq", INT),
          ("make_mono", INT), ("balance_dB", FLOAT), ("save_binaural", INT)]
    k += binaural_sub("binaural_sub") + binaural_sub("binaural_sub2")
    k += [("tracking", INT), ("rotation", INT), ("hp_eq", INT), ("hp_eq_ls_Hz", FLOAT),
          ("hp_eq_ls_dB", FLOAT), ("hp_eq_hs_Hz", FLOAT), ("hp_eq_hs_dB", FLOAT),
          ("hp_immersive_on_gain", FLOAT), ("clarity_td", ONE)]
    return k


def slot_keys(c, e, fmt):
    return [(fmt % (name, c, e), kind) for name, kind in (
        ("type", INT), ("freq", FLOAT), ("gain", FLOAT), ("qfct", FLOAT))]


def mixer_keys(c):
    spk, neq = c["spk"], c["neq"]
    k = [("apply_trim", INT), ("apply_eq", INT), ("apply_tc", INT), ("ch2_uses_ch1_del", INT),
         ("neq", INT)]
    for name, kind in (("gain_trim", FLOAT), ("delay_trim", FLOAT), ("polarity", INT)):
        for s in range(1, spk + 1):
            k += [("%s_bypass_ch%d" % (name, s), ZERO), ("%s_ch%d" % (name, s), kind)]
    for e in range(1, neq + 1):
        k += [("groups_ch%d_eq%d" % (s, e), INT) for s in range(1, spk + 1)]
    for s in range(1, spk + 1):
        for e in range(1, neq + 1):
            k += [("bypass_ch%d_eq%d" % (s, e), ZERO)] + slot_keys(s, e, "%s_ch%d_eq%d")
    k += [("bass_freq", FLOAT), ("bass_gain", FLOAT), ("treble_freq", FLOAT),
          ("treble_gain", FLOAT), ("apply_eq_gain", FLOAT)]
    return k


def crossover_keys(n, hz_kind):
    return [("cross_over_%d_order" % n, INT), ("cross_over_%d_f_Hz" % n, hz_kind)] + [
        ("cross_over_%d_%s" % (n, s), INT) for s in ("lp_inv", "f_overlap", "lp_off", "hp_off")]


def bmgt_keys(c):
    return ([("apply_bm", INT)] + each(c["spk"], "spk_size_ch%d", INT) + [("limiter", INT)]
            + crossover_keys(1, INT) + crossover_keys(2, INT)
            + [("bass_gain_dB", FLOAT), ("ignore_sub", INT), ("bass_hp", INT), ("bass_hp_Hz", INT),
               ("sub_overhead_dB", FLOAT)])


def preset_keys(c):
    spk, neq = c["spk"], c["neq"]
    k = [("apply_trim", INT), ("apply_eq", INT), ("apply_tc", INT), ("ch2_uses_ch1_del", INT)]
    k += each(spk, "gain_trim_ch%d", FLOAT) + each(spk, "delay_trim_ch%d", FLOAT)
    k += each(spk, "polarity_ch%d", INT)
    for s in range(1, spk + 1):
        for e in range(1, neq + 1):
            k += slot_keys(s, e, "%s_ch%d_eq%d")
    k += [("bass_freq", FLOAT), ("bass_gain", FLOAT), ("treble_freq", FLOAT),
          ("treble_gain", FLOAT), ("apply_eq_gain", FLOAT), ("apply_bm", INT)]
    k += each(spk, "spk_size_ch%d", INT) + crossover_keys(1, INT) + crossover_keys(2, INT)
    k += [("bass_gain_dB", FLOAT), ("bass_hp_Hz", INT), ("sub_overhead_dB", FLOAT)]
    k += each(4, "er_ms_%d", FLOAT) + each(4, "r_gain_dB_%d", FLOAT) + each(4, "r_rt60_ms_%d", FLOAT)
    k += [("clarity_tuning", INT)] + UPMIX + [("gain_dB", FLOAT)] + each(spk, "spk_gain_%d", FLOAT)
    k += [("spk_L", MASK), ("spk_R", MASK), ("hp_immersive_on_gain", FLOAT), ("clarity_td", ONE)]
    return k


def dsp_params_keys(_):
    k = [("neq", INT), ("apply_trim", INT), ("apply_eq", INT), ("apply_eq_gain", FLOAT),
         ("apply_tc", INT), ("ch2_uses_ch1_del", INT)]
    k += each(16, "gain_trim_%d", FLOAT, 0) + each(16, "delay_trim_%d", FLOAT, 0)
    k += each(16, "polarity_%d", INT, 0)
    for s in range(16):
        for e in range(22):
            k += [("eq_%s_%d_%d" % (name, s, e), kind) for name, kind in (
                ("type", INT), ("freq", FLOAT), ("gain", FLOAT), ("qcft", FLOAT))]
    k += [("eq_grps_%d_%d" % (s, e), INT) for s in range(16) for e in range(22)]
    k += [("bass_freq", FLOAT), ("bass_gain", FLOAT), ("treble_freq", FLOAT),
          ("treble_gain", FLOAT), ("apply_bm", INT)]
    k += each(16, "spk_size_%d", INT, 0) + [("limiter", INT)]
    k += crossover_keys(1, FLOAT) + crossover_keys(2, FLOAT)
    k += [("bass_gain_dB", FLOAT), ("bass_hp_Hz", FLOAT), ("ignore_subs", INT),
          ("sub_overhead_dB", FLOAT), ("apply_corvastic", INT)]
    k += [(n, FLOAT) for n in ("center", "center_gain_dB", "depth", "immersion", "immersion_high",
                               "immersion_size", "clarity")]
    k += [(n, INT) for n in ("mono_upmix", "clarity_tuning", "trm_on", "center_eq", "center_xo")]
    k += [("center_xo_Hz", FLOAT), ("broadcast_upmix", INT), ("center_in_dmx", INT),
          ("lfe_gain_dB", FLOAT)]
    k += each(4, "er_ms_%d", FLOAT, 0) + each(4, "r_gain_dB_%d", FLOAT, 0)
    k += each(4, "r_rt60_ms_%d", FLOAT, 0)
    k += [("gain_dB", FLOAT), ("spk_L", MASK), ("spk_R", MASK)] + each(16, "spk_gain_%d", FLOAT, 0)
    k += [("hp_immersive_on_gain", FLOAT)]
    return k


# Writers' parts in file order: each part is a list of (section, keys).
PROJECT_PARTS = (
    [[("format", format_keys), ("gui", gui_keys), ("measurement", measurement_keys),
      ("main", main_keys), ("overview", overview_keys), ("detail", detail_keys),
      ("distortion", distortion_keys), ("waterfall", waterfall_keys),
      ("timedomain", timedomain_keys), ("clarity", clarity_keys), ("corvastic", upmix_keys),
      ("noise", noise_keys)],
     [("mixer", mixer_keys), ("bmgt", bmgt_keys)]]
    + [[("preset_%d" % p, preset_keys)] for p in range(1, 11)])
DSP_PARTS = [[("dsp_params", dsp_params_keys)]]

errors = []


def error(text):
    errors.append(text)


def raw_entries(text):
    """(section, [(key, raw value)]) in file order, from the text itself."""
    sections = []
    for line in text.split("\n"):
        if line.startswith("[") and line.endswith("]"):
            sections.append((line[1:-1], []))
        elif line:
            m = re.fullmatch(r"(.+?) *= (.*)", line)
            if not m or not sections:
                error("line not in key = value layout: %r" % line)
                continue
            sections[-1][1].append((m.group(1), m.group(2)))
    return sections


def expected_text(parts, sections):
    """The file as the dump format lays out the entries that were found."""
    out, i = [], 0
    for part in parts:
        for _ in part:
            if i < len(sections):
                name, entries = sections[i]
                out.append("\n[%s]\n" % name)
                out += ["%-30s = %s\n" % (k, v) for k, v in entries]
                out.append("\n")
            i += 1
        out.append("\n")
    return "".join(out)


def value_of(kind, raw):
    if kind == NAME:
        return raw[1:-1]
    if kind == FLOAT:
        return repr(float(raw))
    value = int(raw)
    if kind == MASK and value >= 1 << 64:
        error("mask beyond 64 bits: %s" % raw)
    return str(value)


def main():
    path = sys.argv[1]
    parts = DSP_PARTS if len(sys.argv) > 2 and sys.argv[2] == "dsp" else PROJECT_PARTS
    text = open(path, encoding="utf-8").read()

    config = configparser.ConfigParser(interpolation=None, strict=True)
    config.optionxform = str  # keep the case: the order check compares exact names
    config.read_string(text)

    sections = raw_entries(text)
    if text != expected_text(parts, sections):
        error("text layout differs from the dump format")
    want_sections = [name for part in parts for name, _ in part]
    if [s for s, _ in sections] != want_sections:
        error("sections %s, expected %s" % ([s for s, _ in sections], want_sections))

    counts = {"spk": 0, "mic": 0, "rooms": 0, "neq": 0}
    if config.has_section("measurement"):
        counts["spk"] = int(config["measurement"]["nchan_spk"])
        counts["mic"] = int(config["measurement"]["nchan_mic"])
        counts["rooms"] = int(config["measurement"]["nrooms"])
    if config.has_section("mixer"):
        counts["neq"] = int(config["mixer"]["neq"])

    for part in parts:
        for name, keys_of in part:
            if not config.has_section(name):
                continue
            want = keys_of(counts)
            got = list(config[name].keys())
            if got != [k for k, _ in want]:
                first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b[0]),
                             min(len(got), len(want)))
                error("[%s] key %d is %r, expected %r" % (
                    name, first, got[first] if first < len(got) else None,
                    want[first][0] if first < len(want) else None))
                continue
            for key, kind in want:
                raw = config[name][key]
                if not FORMATS[kind].fullmatch(raw):
                    error("[%s] %s = %r is no %s" % (name, key, raw, kind))
                    continue
                print("%s:%s\t%s" % (name, key, value_of(kind, raw)))

    for e in errors:
        print("ERROR: " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
