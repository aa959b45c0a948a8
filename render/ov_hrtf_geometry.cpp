// What the binaural renderer computes from its configuration and the head
// orientation: direction helpers, head-shadow filters, interaural delays,
// colouration gains and the sub part's parameters. Angles are worked in
// double precision and stored as floats.
#include "render/ov_hrtf.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the configuration into the values the signal path reads from OvHrtf: shadow coefficients,
// path delays, colouration targets, shelves and sub settings. Each direction is rotated into head
// coordinates and then warped twice, once for the delays and once for the shadow and colouration.
// The lateral angles drive ear gains and delays, and the shadow-warped direction drives the
// colouration weights. Path 2 * i is the left ear of source i and 2 * i + 1 the right.
// ov_hrtf_set_geometry works from the configured directions alone, while ov_hrtf_update_sources
// works out the change from them to the directions it is passed. Both start with begin_update,
// which refreshes the flags and yields the filter corner.
const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180.0;
const double kSpeedOfSound = 340.0;  // m/s

// ---- Colouration design rule -------------------------------------------------

enum Shape { BELL, HIGH_SHELF, LOW_SHELF, HS4A, HS4B };

// One filter of a set: its gain is gain_per_strength x s (x 4/3 in the down set).
struct ColourRule {
    Shape shape;
    float freq_hz;
    float gain_per_strength;  // dB
    float q;                  // bells only
};

// The position in this table is the filter's index k everywhere else: in both exponent tables, the
// gain arrays and the filter banks. Rules of one set must stay adjacent.
const ColourRule kRules[OV_HRTF_COLOURATION_FILTERS] = {
    // back
    {BELL, 290.0f, -2.8f, 1.6f},
    {BELL, 5000.0f, -7.0f, 3.0f},
    {HS4A, 14000.0f, -12.0f, 0.0f},
    {HS4B, 14000.0f, -12.0f, 0.0f},
    // up
    {HIGH_SHELF, 600.0f, -2.8f, 0.0f},
    {BELL, 8400.0f, 6.0f, 3.0f},
    {BELL, 1250.0f, 2.5f, 2.5f},
    {BELL, 720.0f, -4.0f, 2.5f},
    {BELL, 13000.0f, -7.0f, 2.5f},
    // down
    {LOW_SHELF, 800.0f, -2.0f, 0.0f},
    {HIGH_SHELF, 3000.0f, -3.0f, 0.0f},
    {BELL, 9000.0f, 4.0f, 3.0f},
    {BELL, 6400.0f, -6.0f, 4.0f},
};

struct SetLayout {
    int first, count;
    double strength_scale;
};

// The starts are literals, so resizing a set means moving the later starts and reordering the
// rules and both exponent tables with them.
const SetLayout kSets[3] = {
    {0, OV_HRTF_BACK_FILTERS, 1.0},
    {4, OV_HRTF_UP_FILTERS, 1.0},
    {9, OV_HRTF_DOWN_FILTERS, 4.0 / 3.0},
};

// Exponents of the colouration gains per filter, for a weight >= 0 and < 0.
const float kExponentPositive[OV_HRTF_COLOURATION_FILTERS] = {
    0.7f, 0.3f, 0.7f, 0.7f,        // back
    0.7f, 0.7f, 0.7f, 0.7f, 0.7f,  // up
    0.7f, 0.7f, 1.4f, 0.7f,        // down
};
const float kExponentNegative[OV_HRTF_COLOURATION_FILTERS] = {
    0.8f, 0.8f, 1.2f, 1.2f,           // back
    0.75f, 0.3f, 0.7f, 0.75f, 1.2f,   // up
    1.0f, 1.0f, 1.4f, 1.5f,           // down
};

// ---- Angles ------------------------------------------------------------------

double clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// Into [-180, 180]; rounding can leave asin/acos arguments just outside +-1,
// hence the clamps of their arguments below.
double wrap(double a)
{
    if (std::fabs(a) > 180.0) {
        // fmod keeps the sign of its first argument, so one correction is enough: 270 becomes -90
        // and -270 becomes 90. Both -180 and 180 can come out, and callers must accept either.
        a = std::fmod(a, 360.0);
        if (a > 180.0)
            a -= 360.0;
        else if (a < -180.0)
            a += 360.0;
    }
    return a;
}

double asin_deg(double v) { return std::asin(clamp(v, -1.0, 1.0)) / kDeg; }
double acos_deg(double v) { return std::acos(clamp(v, -1.0, 1.0)) / kDeg; }

// The angles a source's processing uses.
struct SourceAngles {
    double delay_lateral;   // degrees, from the delay warps
    double shadow_lateral;  // degrees, from the shadow warps
    double shadow_azimuth;  // shadow-warped direction, feeds the colouration
    double shadow_elevation;
};

SourceAngles source_angles(const OvHrtfConfig* config, float azimuth, float elevation)
{
    float az, el;
    ov_hrtf_rotate_direction(config, azimuth, elevation, &az, &el);
    SourceAngles a;
    // The warps come after the rotation, so they bend angles relative to the head and not to the
    // room.
    a.delay_lateral = ov_hrtf_lateral_angle(ov_hrtf_warp_azimuth(az, config->lateral_azimuth_warp),
                                            ov_hrtf_warp_elevation(el, config->lateral_elevation_warp));
    a.shadow_azimuth = ov_hrtf_warp_azimuth(az, config->shadow_azimuth_warp);
    a.shadow_elevation = ov_hrtf_warp_elevation(el, config->shadow_elevation_warp);
    a.shadow_lateral = ov_hrtf_lateral_angle(float(a.shadow_azimuth), float(a.shadow_elevation));
    return a;
}

// ---- Head shadow -----------------------------------------------------------------

// Corner m (rad/s) from the head width, its prewarp o and t = o + m. The corner
// is held below half the rate like every biquad design, where tan would turn.
struct Corner {
    double m, o, t;
};

Corner shadow_corner(const OvHrtfConfig* config, float sample_rate)
{
    const double fs = sample_rate;
    // A width below 10 counts as 10, which keeps zero out of the divisor. A width of 160 gives
    // 1360 / 0.4 = 3400 rad/s.
    double m = 2.0 * 680.0 / (std::max(10.0, double(config->head_width)) * 0.001 * 2.5);
    m = std::min(m, 2.0 * kPi * double(OV_BIQUAD_FMAX_RATIO) * fs);
    Corner c;
    c.m = m;
    // With this prewarp the digital filter matches the analogue one exactly at the corner. For low
    // corners it comes close to 2 fs: 3400 rad/s at 48 kHz gives about 95960.
    c.o = m / std::tan(m / (2.0 * fs));
    c.t = c.o + m;
    return c;
}

// Bilinear form of H(s) = w (g s + m) / (s + m): gain w at low and g w at high frequencies.
OvHrtfShadow shadow_filter(const Corner& c, double g, double w)
{
    OvHrtfShadow f;
    // At DC the coefficients sum to (b0 + b1) / (1 + a1) = w, and at Nyquist (b0 - b1) / (1 - a1)
    // = g w. The signal path subtracts a1 times the last output, so the sign of a1 belongs to that
    // convention.
    f.b0 = float((g * c.o + c.m) * w / c.t);
    f.b1 = float((c.m - g * c.o) * w / c.t);
    // The pole depends on the corner alone, not on g or w, and its magnitude stays below 1 while m
    // and o are positive.
    f.a1 = float((c.m - c.o) / c.t);
    return f;
}

// ---- Delays -------------------------------------------------------------------------

// A delay in ms held to the range a line of max_samples holds, also after
// the line turns it into samples (ms x 0.001 x fs in single precision).
float line_ms(double ms, int max_samples, float sample_rate)
{
    const double top = double(max_samples) * 1000.0 / double(sample_rate);
    // fmax and fmin ignore a NaN operand, so a NaN delay ends up as 0 instead of reaching the
    // delay line.
    float d = float(std::fmin(std::fmax(ms, 0.0), top));
    // Rounding to float can push the product just past max_samples, so d steps down one
    // representable value at a time. The test against 0 ends the loop for a line that holds
    // nothing.
    while (d > 0.0f && d * 0.001f * sample_rate > float(max_samples))
        d = std::nextafter(d, 0.0f);
    return d;
}

void set_path_delay(const OvHrtfConfig* config, OvHrtf* hrtf, int path, double ms, int vdelay_mode)
{
    const float fs = hrtf->sample_rate;
    // Both delay types are set although a flag makes the signal path run just one of them, so
    // switching the flag does not meet an outdated delay.
    ov_fractdel* fd = &hrtf->fractdel[path];
    // The last argument packs two settings: delay_mode 1 with fractional_mode 2 gives 5. The
    // vdelay below takes its mode from the caller instead.
    ov_fractdel_set(fd, config->delay_ramp, line_ms(ms, fd->max_delay, fs), config->delay_step,
                    config->delay_max_step, config->delay_mode + 2 * config->fractional_mode);
    ov_vdelay* vd = &hrtf->vdelay[path];
    ov_vdelay_set(vd, line_ms(ms, vd->gd.max_delay, fs), vdelay_mode);
}

// ---- Colouration gains --------------------------------------------------------------------

void set_colouration(const OvHrtfConfig* config, int set, double weight, float* gains)
{
    const SetLayout& s = kSets[set];
    // A colouration of 150 leaves the shaped weight as it is, and 75 halves it.
    const double scale = double(config->colouration) / 150.0;
    // One weight gives the whole set the same sign. colour_set relies on this when it picks the
    // positive or negative bank from the set's first filter. The negative case raises -weight,
    // since pow of a negative base with these exponents would be NaN.
    for (int k = s.first; k < s.first + s.count; ++k)
        gains[k] = float(weight >= 0.0 ? std::pow(weight, double(kExponentPositive[k])) * scale
                                       : -std::pow(-weight, double(kExponentNegative[k])) * scale);
}

// ---- Parts shared by the static geometry and the per-block update -------------------------

void design_headphone_eq(const OvHrtfConfig* config, OvHrtf* hrtf)
{
    ov_biquad_lowshelving(&hrtf->headphone_low, config->headphone_low_freq, config->headphone_low_gain,
                          hrtf->sample_rate);
    ov_biquad_highshelving(&hrtf->headphone_high, config->headphone_high_freq,
                           config->headphone_high_gain, hrtf->sample_rate);
}

// comp_attack_ms is 10 from the static geometry and 20 from the per-block update.
void set_sub_part(const OvHrtfConfig* config, OvHrtf* hrtf, float comp_attack_ms)
{
    // With room mode 0 the renderer returns before the subs and the ear delay, so their settings
    // can stay untouched.
    if (hrtf->room_mode == 0)
        return;
    int flags = 16;
    if (config->flags & OV_HRTF_SUB_COMPRESSOR)
        flags += 2;
    if (config->flags & OV_HRTF_SUB_LIMITER)
        flags += 4;
    for (int k = 0; k < OV_HRTF_MAX_SUBS; ++k) {
        // Gains go from dB to linear, so -6 dB is about 0.5. The renderer halves sub_mix again
        // because it adds both ears into the sub.
        hrtf->sub_mix[k] = std::pow(10.0f, config->sub_mix_gain[k] / 20.0f);
        hrtf->sub_input[k] = std::pow(10.0f, config->sub_input_gain[k] / 20.0f);
        // The signal path runs the two designs alternately, twice each, with separate memories,
        // which makes up the eighth-order low pass.
        ov_biquad_lp4a(&hrtf->sub_lp4a[k], float(config->sub_lowpass[k]), hrtf->sample_rate);
        ov_biquad_lp4b(&hrtf->sub_lp4b[k], float(config->sub_lowpass[k]), hrtf->sample_rate);
        // The initialiser is positional, so it must follow the field order of ov_complim3_params
        // exactly.
        const ov_complim3_params p = {flags, 0.0f, 0.0f, 100.0f, 100.0f, 3.0f, 0.0f,
                                      config->sub_ratio[k], config->sub_threshold[k], comp_attack_ms,
                                      200.0f, 6.0f, config->sub_limit[k], 10.0f, 60.0f, 10.0f,
                                      40.0f, 6.0f, 0.0f};
        ov_complim3_setparams(&hrtf->sub_complim[k], &p);
    }
    const float d1 = config->sub_offset[0], d2 = config->sub_offset[1];
    float ear_ms;
    if (hrtf->room_mode == 1) {
        hrtf->delayed_sub = -1;
        ear_ms = std::max(0.0f, -d1);
    } else {
        // The sub with the larger offset is delayed by the difference, and the ears by the negated
        // smaller offset. Offsets of -2 and 1 delay sub 1 by 3 and the ears by 2, which leaves the
        // subs at -2 and 1 relative to the ears. Equal offsets choose sub 0 with a delay of 0.
        hrtf->delayed_sub = d2 > d1 ? 1 : 0;
        ear_ms = std::max(0.0f, d2 > d1 ? -d1 : -d2);
        ov_gd1_set(&hrtf->sub_delay, 0.0f, std::fabs(d2 - d1));
    }
    // The renderer feeds the subs from the ears before it applies this delay, so it shifts the
    // ears against the subs.
    ov_gd1_set(&hrtf->ear_delay, 0.0f, ear_ms);
}

// Step 1 of both updates.
Corner begin_update(const OvHrtfConfig* config, OvHrtf* hrtf)
{
    hrtf->flags = config->flags;
    hrtf->delay_mode = config->delay_mode;
    return shadow_corner(config, hrtf->sample_rate);
}

// The gain is folded into the shadow coefficients as w, so a level change glides together with
// them and needs no ramp of its own.
double source_gain(const OvHrtfConfig* config, int i) { return std::pow(10.0, double(config->gain_db[i]) / 20.0); }

// This is half the ear distance: 0.0005 converts millimetres to metres and halves, so 170 gives
// 0.085. ov_hrtf_ear_delays halves its argument itself and therefore expects the full distance.
double ear_distance_m(const OvHrtfConfig* config) { return double(config->ear_distance) * 0.0005; }

} // namespace

// ---- Direction helpers ---------------------------------------------------------------------

void ov_hrtf_rotate_direction(const OvHrtfConfig* config, float azimuth, float elevation,
                              float* azimuth_out, float* elevation_out)
{
    // Yaw and pitch are negated because the source moves opposite to the head: with no pitch or
    // roll, a source at azimuth 30 under a yaw of 30 ends up at 0.
    const double Y = -(double(config->head_yaw) + double(config->head_yaw_offset)) * kDeg;
    const double P = -double(config->head_pitch) * kDeg;
    const double R = double(config->head_roll) * kDeg;
    const double az = double(azimuth) * kDeg, el = double(elevation) * kDeg;
    const double x = std::cos(az) * std::cos(el), y = std::sin(az) * std::cos(el), z = std::sin(el);
    const double cY = std::cos(Y), sY = std::sin(Y), cP = std::cos(P), sP = std::sin(P);
    const double cR = std::cos(R), sR = std::sin(R);
    // The matrix applies roll first, then pitch, then yaw. x points ahead, y to the left and z up,
    // so changing the order or a sign changes the direction whenever more than one angle is
    // non-zero.
    const double x2 = cY * cP * x + (sR * sP * cY - cR * sY) * y + (cR * sP * cY + sR * sY) * z;
    const double y2 = sY * cP * x + (sR * sP * sY + cR * cY) * y + (cR * sP * sY - sR * cY) * z;
    const double z2 = -sP * x + sR * cP * y + cR * cP * z;
    *azimuth_out = float(std::atan2(y2, x2) / kDeg);
    *elevation_out = float(asin_deg(z2));
}

float ov_hrtf_warp_elevation(float elevation, float p)
{
    // For a positive p the values -90, 0 and 90 stay fixed and the sign is kept. With p = 2, 45
    // becomes 22.5 and -45 becomes -22.5.
    const double el = clamp(elevation, -90.0, 90.0);
    return float(el > 0.0 ? 90.0 * std::pow(el / 90.0, double(p)) : -90.0 * std::pow(el / -90.0, double(p)));
}

float ov_hrtf_warp_azimuth(float azimuth, float p)
{
    const double az = wrap(azimuth), e = p;
    // Each quadrant is warped by its distance from the front or back axis, so an exponent above 1
    // draws directions towards that axis: with p = 2, 45 becomes 22.5 and 135 becomes 157.5. The
    // quadrant borders match none of the tests and come back unchanged.
    if (az > 0.0 && az < 90.0)
        return float(90.0 * std::pow(az / 90.0, e));
    if (az > -90.0 && az < 0.0)
        return float(-90.0 * std::pow(-az / 90.0, e));
    if (az > 90.0 && az < 180.0)
        return float(180.0 - 90.0 * std::pow((180.0 - az) / 90.0, e));
    if (az > -180.0 && az < -90.0)
        return float(90.0 * std::pow((az + 180.0) / 90.0, e) - 180.0);
    return float(az);
}

float ov_hrtf_lateral_angle(float azimuth, float elevation)
{
    const double az = wrap(azimuth) * kDeg, el = clamp(elevation, -90.0, 90.0) * kDeg;
    // The result runs from -90 (right) to 90 (left). Front and back mirror images share a value,
    // as azimuths 30 and 150 both give 30, so telling them apart is left to the colouration.
    return float(acos_deg(-std::sin(az) * std::cos(el)) - 90.0);
}

void ov_hrtf_ear_gains(float lateral, float* left, float* right)
{
    const double s = std::sin(double(lateral) * kDeg);
    // The floor of 0.1 keeps the far ear's gain above zero, which matters because both updates
    // divide by these gains.
    const double gl = clamp(1.0 + s, 0.1, 10.0), gr = clamp(1.0 - s, 0.1, 10.0);
    // Scales the pair so that the squares add up to 2. Lateral 0 gives 1 and 1, and lateral 90
    // gives about 1.41 and 0.07.
    const double n = std::sqrt(2.0 / (gl * gl + gr * gr));
    *left = float(n * gl);
    *right = float(n * gr);
}

void ov_hrtf_ear_delays(float lateral, float distance_m, float* left_ms, float* right_ms)
{
    const double s = std::sin(double(lateral) * kDeg);
    // Half the travel time between the ears in ms. With 0.17 m this is 0.25, and lateral 30 then
    // gives 0.125 left and 0.375 right.
    const double half = double(distance_m) / 2.0 / kSpeedOfSound * 1000.0;
    *left_ms = float((1.0 - s) * half);
    *right_ms = float((1.0 + s) * half);
}

void ov_hrtf_direction_weights(float azimuth1, float elevation1, float azimuth2, float elevation2,
                               float* back, float* up, float* down)
{
    const double az[2] = {wrap(azimuth1), wrap(azimuth2)};
    const double el[2] = {clamp(elevation1, -90.0, 90.0), clamp(elevation2, -90.0, 90.0)};
    double b[2], u[2];
    for (int d = 0; d < 2; ++d) {
        // The product of the cosines is the cosine of the angle from straight ahead. The back
        // share is 0 up to 90 degrees and grows linearly to 1 at 180, so 135 gives 0.5.
        const double g = acos_deg(std::cos(az[d] * kDeg) * std::cos(el[d] * kDeg));
        b[d] = g > 90.0 ? std::max(0.0, 1.0 - (180.0 - g) / 90.0) : 0.0;
        const double a = std::fabs(el[d]);
        // Elevations within 10 degrees of the horizon count as level. Beyond that the share grows
        // linearly to 1 at the pole, so 50 gives 0.5.
        u[d] = a > 10.0 ? std::max(0.0, 1.0 - (90.0 - a) / 80.0) : 0.0;
    }
    *back = float(b[1] - b[0]);
    const bool up2 = el[1] >= 0.0;
    // A first direction exactly on the horizon takes the side of the second, so starting from
    // level does not count as crossing it.
    const bool up1 = el[0] == 0.0 ? up2 : el[0] >= 0.0;
    // On one side the weight is the change in that side's share. Crossing the horizon removes the
    // old share and adds the new: from -50 to 90, down is -0.5 and up is 1.
    if (up1 == up2) {
        const double d = u[1] - u[0];
        *up = float(up2 ? d : 0.0);
        *down = float(up2 ? 0.0 : d);
    } else if (up2) {
        *up = float(u[1]);
        *down = float(-u[0]);
    } else {
        *up = float(-u[0]);
        *down = float(u[1]);
    }
}

// ---- Colouration designs ---------------------------------------------------------------------

int ov_hrtf_set_first(int set) { return kSets[set].first; }
int ov_hrtf_set_count(int set) { return kSets[set].count; }

// Sections are written from index 0, not from the set's first filter, so the caller has to pass a
// pointer already moved to the set's place in a full bank.
int ov_hrtf_design_colouration(int set, float strength, float sample_rate, ov_biquad* sections)
{
    const SetLayout& s = kSets[set];
    for (int k = 0; k < s.count; ++k) {
        const ColourRule& r = kRules[s.first + k];
        // For example, the 4 dB bell of the down set at strength 0.5 gets 4 x 0.5 x 4/3 = 2.67 dB.
        const float gain = float(double(r.gain_per_strength) * double(strength) * s.strength_scale);
        switch (r.shape) {
        case BELL: ov_biquad_bell(&sections[k], r.freq_hz, gain, r.q, sample_rate); break;
        case HIGH_SHELF: ov_biquad_highshelving(&sections[k], r.freq_hz, gain, sample_rate); break;
        case LOW_SHELF: ov_biquad_lowshelving(&sections[k], r.freq_hz, gain, sample_rate); break;
        case HS4A: ov_biquad_hs4a(&sections[k], r.freq_hz, gain, sample_rate); break;
        case HS4B: ov_biquad_hs4b(&sections[k], r.freq_hz, gain, sample_rate); break;
        }
    }
    return s.count;
}

// ---- Geometry -----------------------------------------------------------------------------------

void ov_hrtf_set_geometry(const OvHrtfConfig* config, OvHrtf* hrtf)
{
    const Corner corner = begin_update(config, hrtf);
    const double h = ear_distance_m(config);
    for (int i = 0; i < hrtf->num_sources; ++i) {
        // The unrotated azimuth is kept for the bypass pan law, which therefore ignores head
        // movement.
        hrtf->azimuth[i] = config->azimuth[i];
        const double w = source_gain(config, i);
        const SourceAngles a = source_angles(config, config->azimuth[i], config->elevation[i]);

        float gl, gr;
        ov_hrtf_ear_gains(float(a.shadow_lateral), &gl, &gr);
        double l = gl, r = gr;
        if (config->flags & OV_HRTF_NO_STATIC_SHADOW) {
            // Both gains become 1, and either form of M is then 1 too, so the filters are flat and
            // carry just the source gain. The 1e-20 terms prevent 0 / 0 when both energies are
            // zero.
            l /= gl;
            r /= gr;
            double M = 2.0 / (l * l + r * r);
            if ((config->flags & OV_HRTF_ENERGY_WEIGHT) && (config->flags & OV_HRTF_ROOM)) {
                const double el = hrtf->energy_left[i], er = hrtf->energy_right[i];
                M = (el + er + 1e-20) / (l * l * el + r * r * er + 1e-20);
            }
            l *= std::sqrt(M);
            r *= std::sqrt(M);
        }
        hrtf->shadow[2 * i] = shadow_filter(corner, l, w);
        hrtf->shadow[2 * i + 1] = shadow_filter(corner, r, w);

        const double s = std::sin(a.delay_lateral * kDeg);
        double dl = (1.0 - s) * h / kSpeedOfSound * 1000.0;
        double dr = (1.0 + s) * h / kSpeedOfSound * 1000.0;
        if (config->flags & OV_HRTF_REFERENCE_DELAY) {
            const double ref = config->reference_ear_distance;
            if (ref > 0.0001) {
                const double hr = ref * 0.0005, own = double(config->ear_distance) / 2.0 / kSpeedOfSound;
                const double base = ref / 2.0 / kSpeedOfSound;
                // What remains is 1 ms minus s times the difference between the two half travel
                // times. An ear distance of 204 against a reference of 170 gives 0.3 and 0.25 ms,
                // so lateral 90 yields 0.95 left and 1.05 right. The added 1 ms leaves room for
                // the ear that has to come earlier.
                dl = std::max(0.0, dl - own - ((1.0 - s) * hr / kSpeedOfSound * 1000.0 - base) + 1.0);
                dr = std::max(0.0, dr - own - ((1.0 + s) * hr / kSpeedOfSound * 1000.0 - base) + 1.0);
            } else {
                dl = dr = 0.0;
            }
        }
        set_path_delay(config, hrtf, 2 * i, dl, config->delay_mode);
        set_path_delay(config, hrtf, 2 * i + 1, dr, config->delay_mode);

        float back, up, down;
        // Measured from straight ahead, these weights cannot be negative, so the targets select
        // the positive bank.
        ov_hrtf_direction_weights(0.0f, 0.0f, float(a.shadow_azimuth), float(a.shadow_elevation), &back, &up,
                                  &down);
        set_colouration(config, OV_HRTF_SET_BACK, back, hrtf->colouration_target[i]);
        set_colouration(config, OV_HRTF_SET_UP, up, hrtf->colouration_target[i]);
        set_colouration(config, OV_HRTF_SET_DOWN, down, hrtf->colouration_target[i]);
    }
    design_headphone_eq(config, hrtf);
    set_sub_part(config, hrtf, 10.0f);
    // Mute and the pan azimuth are refreshed in this function and not in ov_hrtf_update_sources.
    for (int i = 0; i < hrtf->num_sources; ++i)
        hrtf->mute[i] = config->mute[i];
}

void ov_hrtf_update_geometry(const OvHrtfConfig* config, OvHrtf* hrtf) { ov_hrtf_set_geometry(config, hrtf); }

void ov_hrtf_update_sources(const OvHrtfConfig* config, const float* azimuth, const float* elevation,
                            OvHrtf* hrtf)
{
    const Corner corner = begin_update(config, hrtf);
    const double h = ear_distance_m(config);
    // The full travel time between the ears in ms, 0.5 for a distance of 170. The change in a
    // path's delay spans at most this much either way, so adding it keeps the sum from going below
    // zero apart from rounding.
    const double centre = double(config->ear_distance) / kSpeedOfSound;
    for (int i = 0; i < hrtf->num_sources; ++i) {
        const double w = source_gain(config, i);
        // Both directions pass through the same head rotation and warps. If they are equal, the
        // gain ratios are 1 and both delays equal centre.
        const SourceAngles st = source_angles(config, config->azimuth[i], config->elevation[i]);
        const SourceAngles tr = source_angles(config, azimuth[i], elevation[i]);

        float gls, grs, glt, grt;
        ov_hrtf_ear_gains(float(st.shadow_lateral), &gls, &grs);
        ov_hrtf_ear_gains(float(tr.shadow_lateral), &glt, &grt);
        double l = double(glt) / gls, r = double(grt) / grs;
        // Dividing by the configured gains breaks the energy balance, so the pair is scaled again
        // until its squares add up to 2.
        const double n = std::sqrt(2.0 / (l * l + r * r));
        hrtf->shadow[2 * i] = shadow_filter(corner, l * n, w);
        hrtf->shadow[2 * i + 1] = shadow_filter(corner, r * n, w);

        const double sa = std::sin(tr.delay_lateral * kDeg), sb = std::sin(st.delay_lateral * kDeg);
        const double k = h / kSpeedOfSound * 1000.0;
        set_path_delay(config, hrtf, 2 * i, std::max(0.0, (1.0 - sa) * k - (1.0 - sb) * k + centre), 1);
        set_path_delay(config, hrtf, 2 * i + 1, std::max(0.0, (1.0 + sa) * k - (1.0 + sb) * k + centre), 1);

        float back, up, down;
        // Here the weights can be negative: a source going from directly behind to straight ahead
        // gives back = -1, which fades in the negative bank.
        ov_hrtf_direction_weights(float(st.shadow_azimuth), float(st.shadow_elevation), float(tr.shadow_azimuth),
                                  float(tr.shadow_elevation), &back, &up, &down);
        set_colouration(config, OV_HRTF_SET_BACK, back, hrtf->colouration_target[i]);
    }
    design_headphone_eq(config, hrtf);
    set_sub_part(config, hrtf, 20.0f);
}
