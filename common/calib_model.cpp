// The processing model: its setter, the sections of cells and crossover sides,
// and the type names.
#include "common/calib_model.h"

#include "common/calib_curves.h"
#include "common/ov_eq_type.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Filled by mez_eq_type_name_padded. Each call overwrites it, so a text that is needed longer must
// be copied, and two threads must not ask for names at once.
char mez_eq_type_text[MEZ_EQ_NAME_MAX];

namespace {

bool in_range(float x, float lo, float hi) { return x >= lo && x <= hi; }  // NaN is outside

void unity(ov_biquad* out) { ov_biquad_set(out, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f); }

// A second-order transfer function as one section.
void flatten2(ov_biquad* out, const ov_iir_tf* tf)
{
    // The library's flattened form has room for more coefficients than a biquad; only the first
    // five matter for a second-order function.
    float c[7];
    ov_iir_tf_flattenf(c, tf);
    ov_biquad_set(out, c[0], c[1], c[2], c[3], c[4]);
}

// Section `part` of a whole filter: 0 the first biquad, 1 the second, -1 the
// first-order part stored as b0, b1, 0, a1, 0.
void take_part(ov_biquad* out, const ov_iir_filter* filt, int part)
{
    // A third-order filter is one biquad plus the first-order part, a fourth-order one is two
    // biquads. So part -1 goes with order 3 and part 1 with order 4.
    if (part < 0)
        ov_biquad_set(out, filt->first.b0, filt->first.b1, 0.0f, filt->first.a1, 0.0f);
    else
        *out = filt->biquad[part];
}

// Selects the design in higher_order_part. The shelves use the cell's gain; the passes use only
// its frequency.
enum shape { LOW_SHELF, HIGH_SHELF, LOW_PASS, HIGH_PASS };

// One section of a third- or fourth-order shelving or Butterworth pass.
void higher_order_part(ov_biquad* out, shape s, uint32_t order, int part, const mez_eq_cell* c,
                       float fs)
{
    ov_iir_filter filt;
    // The whole filter is designed on each call and one section is kept. Clearing it first gives
    // defined values to whatever the design does not write.
    memset(&filt, 0, sizeof filt);
    switch (s) {
    case LOW_SHELF: ov_iir_lowshelvingNf(&filt, order, c->freq, c->gain, fs); break;
    case HIGH_SHELF: ov_iir_highshelvingNf(&filt, order, c->freq, c->gain, fs); break;
    case LOW_PASS: ov_iir_lpbutterworth_sectionsf(&filt, order, c->freq, fs); break;
    case HIGH_PASS: ov_iir_hpbutterworth_sectionsf(&filt, order, c->freq, fs); break;
    }
    take_part(out, &filt, part);
}

// Frequency i of a curve's grid: freqs[i], or i step on a linear grid when freqs is null.
float grid_freq(const float* freqs, float step, int32_t i) { return freqs ? freqs[i] : (float)i * step; }

// The linear grid's step for count points from 0 to fs / 2.
float grid_step(int32_t count, float fs) { return count > 1 ? fs / (2.0f * (float)(count - 1)) : 0.0f; }

// The name table entry of a type, or "" outside 0..36.
const char* type_name(const char* const* table, int32_t type)
{
    // The range test comes before the lookup, so a bad type number never indexes the table.
    return type >= 0 && type < MEZ_EQ_TYPE_COUNT ? table[type] : "";
}

}  // namespace

// Checks and stores one value after another. An error return therefore leaves the values before
// the bad one already changed and the later ones as they were.
int mez_updateparams(mez_state* state, int32_t ch, int32_t slot, mez_eq_cell cell, mez_xover xover,
                     float gain_db, float delay_ms, int32_t polarity, float atten_db,
                     float hp_freq, float global_gain_db)
{
    // The channel is checked against the array bound, so one beyond num_spks is accepted. The slot
    // is checked against the count in use.
    if (ch < 0 || ch >= MEZ_MAX_SPKS || slot < 0 || slot >= state->num_eqs) return MEZ_ERR_VALUE;
    mez_eq_cell* c = &state->eq[ch][slot];
    if (cell.type < 0 || cell.type >= MEZ_EQ_TYPE_COUNT) return MEZ_ERR_VALUE;
    c->type = cell.type;
    if (!in_range(cell.freq, 20.0f, 24000.0f)) return MEZ_ERR_VALUE;
    c->freq = cell.freq;
    if (!in_range(cell.gain, -20.0f, 20.0f)) return MEZ_ERR_VALUE;
    c->gain = cell.gain;
    if (!in_range(cell.q, 0.1f, 100.0f)) return MEZ_ERR_VALUE;
    c->q = cell.q;

    mez_xover* x = &state->xover[ch];
    if (xover.type < 0 || xover.type > 2) return MEZ_ERR_VALUE;
    x->type = xover.type;
    // An odd Linkwitz-Riley order cannot be built (the filter library ends the process).
    if (xover.order < 2 || xover.order > 4 || (xover.type == 2 && xover.order % 2 != 0))
        return MEZ_ERR_VALUE;
    x->order = xover.order;
    if (!in_range(xover.freq, 20.0f, 24000.0f)) return MEZ_ERR_VALUE;
    x->freq = xover.freq;
    // Flags are reduced to 0 or 1, so any nonzero input means set.
    x->lp_polarity = xover.lp_polarity != 0;
    x->spread = xover.spread != 0;
    x->skip_lp = xover.skip_lp != 0;
    x->skip_hp = xover.skip_hp != 0;

    // The negated form also refuses NaN. Minus infinity passes.
    if (!(gain_db <= 12.0f)) return MEZ_ERR_VALUE;  // no lower bound
    state->spk_gain_db[ch] = gain_db;
    if (!in_range(delay_ms, -50.0f, 50.0f)) return MEZ_ERR_VALUE;
    state->spk_delay_ms[ch] = delay_ms;
    if (polarity != 0 && polarity != 1) return MEZ_ERR_VALUE;
    state->spk_atten_db[ch] = atten_db;
    state->spk_polarity[ch] = polarity;

    // Stored without a range check; mez_freqplotspkeq treats anything below 20 Hz as no filter.
    state->hp_freq = hp_freq;
    // Kept as a linear factor, unlike the channel gains, which stay in dB: -20 dB is stored as
    // 0.1.
    state->global_gain = powf(10.0f, global_gain_db / 20.0f);
    return MEZ_OK;
}

// Second-order Butterworth pass. It serves both cell types 1 and 2 and the subsonic filter, so a
// change here alters all three.
void mez_pass_section(ov_biquad* out, int32_t high, float f, float fs)
{
    ov_iir_tf tf;
    if (high)
        ov_iir_hpbutterworthf(&tf, 2, f, fs);
    else
        ov_iir_lpbutterworthf(&tf, 2, f, fs);
    flatten2(out, &tf);
}

// Designs the single section for a type. The type argument decides and cell->type is not read.
// Responses of third and fourth order take two cells: types 11 and 12 with the same frequency and
// gain give the two halves of one fourth-order low shelf, and either one alone is not a shelf of
// that order.
int mez_eq_section(ov_biquad* out, const mez_eq_cell* cell, float fs, int32_t type)
{
    const float f = cell->freq, g = cell->gain, q = cell->q;
    ov_iir_tf tf;
    switch (type) {
    case 1: mez_pass_section(out, 0, f, fs); break;
    case 2: mez_pass_section(out, 1, f, fs); break;
    case 3: ov_iir_lowshelvingf(out, f, g, fs); break;
    case 4: ov_iir_highshelvingf(out, f, g, fs); break;
    case 5: ov_iir_bellf(out, f, g, q, fs); break;
    case 6: ov_iir_allpassf(out, f, q, fs); break;
    case 7: ov_iir_ap1f(out, f, fs); break;
    case 8: ov_iir_ls1f(out, f, g, fs); break;
    case 9: higher_order_part(out, LOW_SHELF, 3, 0, cell, fs); break;
    // Part -1 is the first-order remainder that completes the biquad of type 9.
    case 10: higher_order_part(out, LOW_SHELF, 3, -1, cell, fs); break;
    case 11: higher_order_part(out, LOW_SHELF, 4, 0, cell, fs); break;
    case 12: higher_order_part(out, LOW_SHELF, 4, 1, cell, fs); break;
    case 13: ov_iir_hs1f(out, f, g, fs); break;
    case 14: higher_order_part(out, HIGH_SHELF, 3, 0, cell, fs); break;
    case 15: higher_order_part(out, HIGH_SHELF, 3, -1, cell, fs); break;
    case 16: higher_order_part(out, HIGH_SHELF, 4, 0, cell, fs); break;
    case 17: higher_order_part(out, HIGH_SHELF, 4, 1, cell, fs); break;
    case 18: ov_iir_lp1f(out, f, fs); break;
    // The second-order Linkwitz-Riley designs return a transfer function rather than a section,
    // hence the extra step.
    case 19: ov_iir_lplr2f(&tf, f, fs); flatten2(out, &tf); break;
    case 20: higher_order_part(out, LOW_PASS, 3, 0, cell, fs); break;
    case 21: higher_order_part(out, LOW_PASS, 3, -1, cell, fs); break;
    case 22: higher_order_part(out, LOW_PASS, 4, 0, cell, fs); break;
    case 23: higher_order_part(out, LOW_PASS, 4, 1, cell, fs); break;
    case 24:
    case 25: ov_iir_lowpassf(out, f, fs); break;  // each half of a fourth-order Linkwitz-Riley
    case 26: ov_iir_hp1f(out, f, fs); break;
    case 27: ov_iir_hplr2f(&tf, f, fs); flatten2(out, &tf); break;
    case 28: higher_order_part(out, HIGH_PASS, 3, 0, cell, fs); break;
    case 29: higher_order_part(out, HIGH_PASS, 3, -1, cell, fs); break;
    case 30: higher_order_part(out, HIGH_PASS, 4, 0, cell, fs); break;
    case 31: higher_order_part(out, HIGH_PASS, 4, 1, cell, fs); break;
    // Both types give the same section, so a pair of cells at one frequency squares the response,
    // as with types 24 and 25.
    case 32:
    case 33: ov_iir_highpassf(out, f, fs); break;
    case 34: ov_biquad_hpq(out, f, q, fs); break;
    case 35: ov_biquad_lsq(out, f, g, q, fs); break;
    case 36: ov_biquad_hsq(out, f, g, q, fs); break;
    // Unknown types also pass the signal unchanged, so callers that must refuse them check the
    // range first, as mez_eq_cell_magnitude does.
    default: unity(out); break;  // 0 (off)
    }
    return MEZ_OK;
}

int mez_xover_section(ov_iir_filter* out, const mez_xover* xover, int32_t high_side, float fs)
{
    if (xover->type < 0 || xover->type > 2) return MEZ_ERR_VALUE;
    const int32_t skip = high_side ? xover->skip_hp : xover->skip_lp;
    // A bypassed side still yields a runnable filter: order 2 with one section that passes the
    // signal unchanged. The order and frequency are not examined in this case.
    if (xover->type == 0 || skip) {
        memset(out, 0, sizeof *out);
        out->order = 2;
        unity(&out->biquad[0]);
        return MEZ_OK;
    }
    const int32_t order = xover->order;
    // Repeats the setter's rule, because a record may reach this point without having passed
    // through mez_updateparams.
    if (order < 2 || order > 4 || (xover->type == 2 && order % 2 != 0)) return MEZ_ERR_VALUE;

    memset(out, 0, sizeof *out);
    if (high_side) {
        // Spread moves the two corners past each other so that the bands overlap: a crossover at
        // 120 Hz puts the high pass at 80 Hz and the low pass at 180 Hz.
        const float f = xover->spread ? xover->freq / 1.5f : xover->freq;
        if (xover->type == 1)
            ov_iir_hpbutterworth_sectionsf(out, (uint32_t)order, f, fs);
        else
            ov_iir_hplinkrileyf(out, (uint32_t)order, f, fs);
        return MEZ_OK;
    }
    const float f = xover->spread ? xover->freq * 1.5f : xover->freq;
    if (xover->type == 1)
        ov_iir_lpbutterworth_sectionsf(out, (uint32_t)order, f, fs);
    else
        ov_iir_lplinkrileyf(out, (uint32_t)order, f, fs);
    // Invert the low pass where it would otherwise sum out of phase with the high pass.
    if ((xover->lp_polarity != 0) != (order == 2 || xover->spread != 0)) {
        // Only one section's numerator is negated, since negating two would cancel out. Order 3
        // uses its first-order part, orders 2 and 4 their first biquad. With lp_polarity 0 and no
        // spread, order 2 is inverted and order 4 is not; setting lp_polarity swaps both.
        if (order % 2 != 0) {
            out->first.b0 = -out->first.b0;
            out->first.b1 = -out->first.b1;
        } else {
            out->biquad[0].b0 = -out->biquad[0].b0;
            out->biquad[0].b1 = -out->biquad[0].b1;
            out->biquad[0].b2 = -out->biquad[0].b2;
        }
    }
    return MEZ_OK;
}

int mez_eq_cell_magnitude(float* out, const mez_eq_cell* cell, const float* freqs, int32_t count,
                          float fs)
{
    if (cell->type < 0 || cell->type >= MEZ_EQ_TYPE_COUNT) return MEZ_ERR_VALUE;
    ov_biquad section;
    mez_eq_section(&section, cell, fs, cell->type);
    // Used only when freqs is null. Five points at 48000 Hz give a step of 6000 Hz, so the last
    // point falls on 24000 Hz.
    const float step = grid_step(count, fs);
    for (int32_t i = 0; i < count; ++i) out[i] = ov_iir_biquad_gainf(&section, fs, grid_freq(freqs, step, i));
    return MEZ_OK;
}

namespace {

// power[i] *= |H(grid(i))|^2 for one section; grid is freqs, or the linear
// grid with the given step when freqs is null.
void apply_power(float* power, const ov_biquad* section, const float* freqs, float step,
                 int32_t count, float fs)
{
    for (int32_t i = 0; i < count; ++i) {
        const float g = ov_iir_biquad_gainf(section, fs, grid_freq(freqs, step, i));
        // Sections in series multiply their magnitudes, so the power curve builds up by one
        // product per section. The array must start at 1.
        power[i] *= g * g;
    }
}

}  // namespace

// Power response of a channel's cells and subsonic filter. Mode 0 evaluates it at the band
// frequencies, mode 1 on the linear bins followed by band averaging, and any other mode is itself
// a frequency in Hz: 1000 writes one value, the power at 1000 Hz. So out needs num_bands values
// for modes 0 and 1, else one. The crossover's own response is not included.
int mez_freqplotspkeq(const mez_state* state, int32_t ch, int32_t mode, int32_t bass_managed,
                      float* out)
{
    if (ch < 0 || ch >= MEZ_MAX_SPKS) return MEZ_ERR_VALUE;
    const float fs = state->fs;
    const float single = (float)mode;
    // freqs may point at the local variable single, so it must not outlive this call.
    const float* freqs = mode == 0 ? state->band_freq : mode == 1 ? nullptr : &single;
    const int32_t count = mode == 0 ? state->num_bands : mode == 1 ? state->ir_bins : 1;
    const float step = mode == 1 ? grid_step(count, fs) : 0.0f;

    float* power = out;
    // Mode 1 needs a value per bin before averaging, which out has no room for; the other modes
    // build the result directly in out.
    if (mode == 1 && !(power = (float*)malloc((size_t)count * sizeof(float))))
        return MEZ_ERR_MEMORY;
    for (int32_t i = 0; i < count; ++i) power[i] = 1.0f;

    ov_biquad section;
    for (int32_t slot = 0; slot < state->num_eqs && slot < MEZ_MAX_EQS; ++slot) {
        const mez_eq_cell* cell = &state->eq[ch][slot];
        // Type 0 would multiply by 1, so skipping it only saves time.
        if (cell->type == 0) continue;
        mez_eq_section(&section, cell, fs, cell->type);
        apply_power(power, &section, freqs, step, count, fs);
    }
    const bool lfe = (state->lfe_mask >> ch) & 1u;
    // Under bass management a channel with an active crossover goes without the subsonic filter,
    // unless it is an LFE channel.
    const bool skip_subsonic = bass_managed && state->xover[ch].type != 0 && !lfe;
    if (!skip_subsonic && state->hp_freq >= 20.0f) {
        mez_pass_section(&section, 1, state->hp_freq, fs);
        apply_power(power, &section, freqs, step, count, fs);
    }

    int status = MEZ_OK;
    if (mode == 1) {
        status = mez_band_average(out, state->band_freq, state->num_bands, state->smooth_width,
                                  power, count, fs);
        // Released whether or not the averaging succeeded. In the other modes power is the
        // caller's out and must not be freed.
        free(power);
    }
    return status;
}

int32_t mez_eq_type_is_pass(int32_t type)
{
    // Must agree with the switch in mez_eq_section: 1, 2 and 18 to 34 are low and high passes,
    // while 3 to 17, 35 and 36 are shelves, the bell and the all-passes. Off is not a pass.
    return type == 1 || type == 2 || (type >= 18 && type <= 34);
}

int32_t mez_eq_type_name(char* dst, int32_t type)
{
    // dst must have room for the name and its terminator. Returns the length without the
    // terminator, so 0 for a type outside the table.
    return (int32_t)sprintf(dst, "%s", type_name(mez_eq_type_names, type));
}

int32_t mez_eq_type_name_padded(int32_t type)
{
    // The text is cut to fit the buffer, but the return value is the full length of the name.
    return (int32_t)snprintf(mez_eq_type_text, sizeof mez_eq_type_text, "%s",
                             type_name(mez_eq_type_names_padded, type));
}
