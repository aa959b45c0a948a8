// One second-order IIR section ("biquad"): its designs for every equaliser and
// crossover shape, and block filtering.
//
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), direct form I.
// Designs compute in double precision and store floats; filtering is single
// precision. No allocation, no global state: the caller owns every record.
//
// Every design limits its frequency to OV_BIQUAD_FMAX_RATIO x fs, just below
// half the rate: at exactly half the rate tan(pi/2) puts the poles on the unit
// circle and the section is unstable. The second-order all pass limits its
// bandwidth f / Q the same way.
#pragma once

#define OV_BIQUAD_FMAX_RATIO 0.499f

// One section. The leading denominator coefficient is 1 and not stored.
struct ov_biquad {
    float b0, b1, b2;  // numerator
    float a1, a2;      // denominator, without the leading 1
};

// The memory of one section on one signal; all zero is the rest state.
struct ov_biquad_state {
    float x1, x2;  // last input, input before that
    float y1, y2;  // last output, output before that
};

// ---- Block filtering (real-time safe; in and out may be the same buffer) ----

// Runs count samples of in through the section into out; the state carries
// over to the next block. A count of 0 leaves the state as it was.
void ov_biquad_process(const ov_biquad* section, ov_biquad_state* state,
                       const float* in, float* out, int count);

// sections[count_sections] in series, as ov_biquad_process section after
// section gives it bit for bit, but sample by sample, so that the sections'
// recursions overlap instead of following each other.
void ov_biquad_process_cascade(const ov_biquad* sections, ov_biquad_state* states, int count_sections,
                               const float* in, float* out, int count);

// The same over count samples taken every step-th float of an interleaved
// buffer (in[0], in[step], ...), written to the same positions of out.
void ov_biquad_process_stride(const ov_biquad* section, ov_biquad_state* state,
                              const float* in, float* out, int count, int step);

// Dry/wet cross-fade: with m the mix (read from and written back to *mix),
// u = m x is filtered to y, out = (1 - m) x + y, then m = (1 - ramp) m + ramp target,
// sample by sample. The state holds past values of u.
void ov_biquad_process_fade(const ov_biquad* section, ov_biquad_state* state,
                            float target, float* mix, float ramp,
                            const float* in, float* out, int count);

// ---- Designs (f in Hz, gain in dB, fs in Hz) ----

// Second-order Butterworth passes (Q 0.7071); _b and _c are the same designs.
void ov_biquad_lowpass(ov_biquad* section, float f, float fs);
void ov_biquad_lowpass_b(ov_biquad* section, float f, float fs);
void ov_biquad_lowpass_c(ov_biquad* section, float f, float fs);
void ov_biquad_highpass(ov_biquad* section, float f, float fs);
void ov_biquad_highpass_b(ov_biquad* section, float f, float fs);
void ov_biquad_highpass_c(ov_biquad* section, float f, float fs);

// First-order passes; lp3a/hp3a (first part of a third-order pass) equal them.
void ov_biquad_lp1(ov_biquad* section, float f, float fs);
void ov_biquad_hp1(ov_biquad* section, float f, float fs);
void ov_biquad_lp3a(ov_biquad* section, float f, float fs);
void ov_biquad_hp3a(ov_biquad* section, float f, float fs);

// Second sections of third-order (3b) and both of fourth-order (4a, 4b)
// Butterworth passes.
void ov_biquad_lp3b(ov_biquad* section, float f, float fs);
void ov_biquad_lp4a(ov_biquad* section, float f, float fs);
void ov_biquad_lp4b(ov_biquad* section, float f, float fs);
void ov_biquad_hp3b(ov_biquad* section, float f, float fs);
void ov_biquad_hp4a(ov_biquad* section, float f, float fs);
void ov_biquad_hp4b(ov_biquad* section, float f, float fs);

// Second-order Linkwitz-Riley passes: the first-order pass squared.
void ov_biquad_lplr2(ov_biquad* section, float f, float fs);
void ov_biquad_hplr2(ov_biquad* section, float f, float fs);

// First-order all pass.
void ov_biquad_ap1(ov_biquad* section, float f, float fs);

// Shelvings: a low shelving has the gain at 0 Hz, a high shelving at half the
// rate, unity at the other end. An order-N shelving's gain is split over its
// sections (3a: 1/3, 3b: 2/3, 4a and 4b: 1/2 each). A cut mirrors the boost.
void ov_biquad_lowshelving(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_highshelving(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_ls1(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_ls3a(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_ls3b(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_ls4a(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_ls4b(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_hs1(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_hs3a(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_hs3b(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_hs4a(ov_biquad* section, float f, float gain, float fs);
void ov_biquad_hs4b(ov_biquad* section, float f, float gain, float fs);

// Shapes with a Q (0.1..100). The passes and shelvings map Q to an effective
// Q' = max(offset, (Q - 0.2) / 7 + offset), offset 0.71 (passes) or 0.05 (shelvings).
void ov_biquad_allpass(ov_biquad* section, float f, float q, float fs);
void ov_biquad_hpq(ov_biquad* section, float f, float q, float fs);
void ov_biquad_lpq(ov_biquad* section, float f, float q, float fs);

// Peak/notch (gain 0 gives unity) and the shelvings with Q.
void ov_biquad_bell(ov_biquad* section, float f, float gain, float q, float fs);
void ov_biquad_lsq(ov_biquad* section, float f, float gain, float q, float fs);
void ov_biquad_hsq(ov_biquad* section, float f, float gain, float q, float fs);

// Sets the five coefficients.
void ov_biquad_set(ov_biquad* section, float b0, float b1, float b2, float a1, float a2);

// Fixed sections.
void ov_biquad_unity(ov_biquad* section);                // y = x
void ov_biquad_zero(ov_biquad* section);                 // y = 0
void ov_biquad_integrator(ov_biquad* section);           // y = x + y1
void ov_biquad_double_integrator(ov_biquad* section);    // y = x + 2 y1 - y2
void ov_biquad_difference(ov_biquad* section);           // y = x - x1
void ov_biquad_second_difference(ov_biquad* section);    // y = x - 2 x1 + x2

// ---- Type-driven design (types as in common/ov_eq_type.h) ----

// 1 when a cell of this type and gain is worth designing: 0 for OFF and any
// number outside 0..39; for the gain types 1 only when |gain| > 0.01 dB.
int ov_eq_needs_gain(float gain, int type);

// Designs the type's shape when ov_eq_needs_gain holds and 20 <= f <= 0.95 fs;
// otherwise (and for UNITY) writes the unity section. Never fails.
void ov_eq_design(ov_biquad* section, float f, float gain, float q, float fs, int type);

// ---- Building blocks for designs made of several sections ----
// k is the pre-warped corner; high is 1 for a high pass or high shelving, 0
// for the low one. A section in double precision, before it is rounded and stored:
struct ov_biquad_design {
    double b0, b1, b2, a1, a2;
};

// f limited to OV_BIQUAD_FMAX_RATIO x fs (compared in single precision).
float ov_biquad_limit_freq(float f, float fs);

// The pre-warped corner K = tan(pi f' / fs), f' = ov_biquad_limit_freq(f, fs).
double ov_biquad_prewarp(float f, float fs);

// The bandwidth term Kb = tan(pi f / (q fs)) of the second-order all pass, in
// single precision, with f / q limited like f so that the section stays stable.
float ov_biquad_allpass_bandwidth(float f, float q, float fs);

// Second-order pass with the pole pair s, c2 (s = sin theta, c2 = cos^2 theta).
void ov_biquad_design_pass2(ov_biquad_design* d, double k, double s, double c2, int high);

// First-order pass.
void ov_biquad_design_pass1(ov_biquad_design* d, double k, int high);

// Second-order shelving of gain v^2 with the pole pair s, c2; first-order
// shelving of gain v. A cut (v < 1) moves the corner by v so that it mirrors the boost.
void ov_biquad_design_shelf2(ov_biquad_design* d, double k, double v, double s, double c2, int high);
void ov_biquad_design_shelf1(ov_biquad_design* d, double k, double v, int high);

// The first-order section (b0 + b1 z^-1) / (1 + a1 z^-1) squared into one section.
void ov_biquad_design_square1(ov_biquad_design* d, double b0, double b1, double a1);

// Rounds a design to a stored section.
void ov_biquad_store(ov_biquad* section, const ov_biquad_design* d);
