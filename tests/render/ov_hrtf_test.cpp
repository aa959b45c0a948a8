// The binaural renderer's set-up and geometry: defaults, direction helpers,
// known answers of the geometry, head-shadow filters against their analog
// prototype, colouration bank, sub delays, and create/destroy with failures.
#include "render/ov_hrtf.h"

#include "hrtf_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

namespace {

const double kPi = 3.14159265358979323846;
// Multiply by this to get radians, divide by it to get degrees back.
const double kDeg = kPi / 180.0;

TEST(OvHrtfGeometry, DefaultConfiguration)
{
    OvHrtfConfig c;
    // Filling the record first makes a field that the defaults forget show up as rubbish;
    // otherwise it could pass by happening to be zero.
    std::memset(&c, 0x5a, sizeof c);
    ov_hrtf_default_config(&c);
    EXPECT_EQ(c.flags, 0);
    // Rate and block size have no usable default. The caller must set both, since creation with
    // either at 0 fails, as the lifecycle test shows.
    EXPECT_EQ(c.sample_rate, 0.0f);
    EXPECT_EQ(c.block_size, 0);
    EXPECT_EQ(c.num_sources, 2);
    EXPECT_EQ(c.response_length, 0);
    EXPECT_EQ(c.colouration, 100.0f);
    EXPECT_EQ(c.head_width, 140.0f);
    EXPECT_EQ(c.ear_distance, 240.0f);
    EXPECT_EQ(c.lateral_azimuth_warp, 1.2f);
    EXPECT_EQ(c.lateral_elevation_warp, 1.0f);
    EXPECT_EQ(c.shadow_azimuth_warp, 1.0f);
    EXPECT_EQ(c.shadow_elevation_warp, 1.0f);
    EXPECT_EQ(c.reference_ear_distance, 0.0f);
    // Checking a sum is enough here: the fill pattern reads as a large positive float, so
    // forgotten fields cannot cancel out to 0.
    EXPECT_EQ(c.head_yaw + c.head_pitch + c.head_roll + c.head_yaw_offset, 0.0f);
    EXPECT_EQ(c.delay_mode, 0);
    EXPECT_EQ(c.delay_step, 4.0f);
    EXPECT_EQ(c.delay_max_step, 2.0f);
    EXPECT_EQ(c.delay_ramp, 10.0f);
    EXPECT_EQ(c.fractional_mode, 1);
    EXPECT_EQ(c.headphone_low_freq, 105.0f);
    EXPECT_EQ(c.headphone_low_gain, -4.0f);
    EXPECT_EQ(c.headphone_high_freq, 2500.0f);
    EXPECT_EQ(c.headphone_high_gain, 1.8f);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(c.sub_lowpass[k], 70);
        EXPECT_EQ(c.sub_mix_gain[k] + c.sub_input_gain[k] + c.sub_offset[k], 0.0f);
        EXPECT_EQ(c.sub_threshold[k] + c.sub_limit[k], 0.0f);
        EXPECT_EQ(c.sub_ratio[k], 3.0f);
    }
    // Covers every slot and not just the two default sources, because callers raise num_sources
    // later and rely on the further slots being clear.
    for (int i = 0; i < OV_HRTF_MAX_SOURCES; ++i) {
        EXPECT_EQ(c.mute[i], 0);
        EXPECT_EQ(c.response_left[i], nullptr);
        EXPECT_EQ(c.response_right[i], nullptr);
        EXPECT_EQ(c.azimuth[i] + c.elevation[i] + c.gain_db[i], 0.0f);
    }
}

// The rotation equals the product Rz(Y) Ry(P) Rx(R) of the elementary
// rotations, Y = -(yaw + offset), P = -pitch, R = roll.
TEST(OvHrtfGeometry, RotationIsTheProductOfElementaryRotations)
{
    // The fixed seed repeats the same directions on each run, so a failure can be reproduced.
    std::mt19937 gen(5);
    // Pitch and elevation stop short of the poles here; the next test takes the poles themselves.
    std::uniform_real_distribution<double> angle(-180.0, 180.0), elev(-89.0, 89.0);
    for (int n = 0; n < 200; ++n) {
        OvHrtfConfig c = hrtf_config(1);
        c.head_yaw = float(angle(gen));
        // Up to 45 degrees on top of a yaw of up to 180, so the sum also leaves the range of one
        // turn.
        c.head_yaw_offset = float(angle(gen) / 4.0);
        c.head_pitch = float(elev(gen));
        c.head_roll = float(angle(gen));
        const double az = angle(gen), el = elev(gen);
        // The angles are read back from the float fields so that the reference uses the same
        // rounded values as the code under test. Example: with yaw 90 and no pitch or roll, Y is
        // -90, and a source at azimuth 90 comes out straight ahead at 0.
        const double Y = -(double(c.head_yaw) + double(c.head_yaw_offset)) * kDeg;
        const double P = -double(c.head_pitch) * kDeg, R = double(c.head_roll) * kDeg;
        const double rz[3][3] = {{cos(Y), -sin(Y), 0}, {sin(Y), cos(Y), 0}, {0, 0, 1}};
        const double ry[3][3] = {{cos(P), 0, sin(P)}, {0, 1, 0}, {-sin(P), 0, cos(P)}};
        const double rx[3][3] = {{1, 0, 0}, {0, cos(R), -sin(R)}, {0, sin(R), cos(R)}};
        // Unit vector with x ahead, y towards azimuth 90 and z up. The casts to float match what
        // is passed to the function below.
        const double v[3] = {cos(float(az) * kDeg) * cos(float(el) * kDeg),
                             sin(float(az) * kDeg) * cos(float(el) * kDeg), sin(float(el) * kDeg)};
        // The product is applied from the right: a is v after roll, b is a after pitch, r is b
        // after yaw. Rotations do not commute, so another order gives other directions.
        double a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, r[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i] += rx[i][j] * v[j];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                b[i] += ry[i][j] * a[j];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i] += rz[i][j] * b[j];
        float az2, el2;
        ov_hrtf_rotate_direction(&c, float(az), float(el), &az2, &el2);
        EXPECT_NEAR(el2, std::asin(r[2]) / kDeg, 1e-3);
        // Within about 2.6 degrees of a pole x and y are both tiny and the azimuth is badly
        // conditioned, so only the elevation is compared there.
        if (std::fabs(r[2]) < 0.999) {
            // The remainder folds the difference into -180 to 180, so 179.9999 against -179.9999
            // counts as almost equal and not as a full turn.
            const double d = std::remainder(double(az2) - std::atan2(r[1], r[0]) / kDeg, 360.0);
            EXPECT_NEAR(d, 0.0, 1e-3);
        }
    }
}

// Rounding at the poles and at +-90 degrees never yields NaN: the arguments of
// asin and acos are held to [-1, 1].
TEST(OvHrtfGeometry, ExtremeAnglesStayFinite)
{
    OvHrtfConfig c = hrtf_config(1);
    for (float yaw : {0.0f, 90.0f, 180.0f, -90.0f, 33.3f})
        for (float pitch : {90.0f, -90.0f, 0.0f, 45.0f})
            for (float el : {90.0f, -90.0f, 89.99999f, 0.0f}) {
                // The one yaw value also serves as roll and as source azimuth, which lines the
                // axes up and drives the sine and cosine products to the ends of their range.
                c.head_yaw = yaw;
                c.head_pitch = pitch;
                c.head_roll = yaw;
                float az2, el2;
                ov_hrtf_rotate_direction(&c, yaw, el, &az2, &el2);
                ASSERT_TRUE(std::isfinite(az2) && std::isfinite(el2)) << yaw << " " << pitch << " " << el;
                ASSERT_TRUE(std::isfinite(ov_hrtf_lateral_angle(az2, el2)));
                float b, u, d;
                // Takes the rotated direction on as input, so a bad value from the rotation would
                // spread into the weights as well.
                ov_hrtf_direction_weights(az2, el2, yaw, el, &b, &u, &d);
                ASSERT_TRUE(std::isfinite(b) && std::isfinite(u) && std::isfinite(d));
            }
    EXPECT_FLOAT_EQ(ov_hrtf_lateral_angle(90.0f, 0.0f), 90.0f);
    EXPECT_FLOAT_EQ(ov_hrtf_lateral_angle(-90.0f, 0.0f), -90.0f);
    // At this size a float cannot resolve single degrees, so only a finite result is asked for and
    // no particular angle.
    EXPECT_TRUE(std::isfinite(ov_hrtf_lateral_angle(1e30f, 0.0f)));
}

// Both warps bend an angle by an exponent and keep its sign. Azimuth bends towards the nearer of
// front and rear: 135 lies 45 from the rear, 90 × (45/90)^2 = 22.5, and 180 - 22.5 = 157.5.
// Elevation has no rear half: 90 × (135/90)^2 = 202.5 is cut to 90. An exponent of 1 leaves angles
// within range as they are.
TEST(OvHrtfGeometry, Warps)
{
    struct Case {
        float in, p, azimuth, elevation;
    } cases[] = {
        // azimuth: 90 (a/90)^p per quadrant; elevation: 90 (e/90)^p, clamped to +-90
        {45.0f, 2.0f, 22.5f, 22.5f},
        {-45.0f, 2.0f, -22.5f, -22.5f},
        {135.0f, 2.0f, 157.5f, 90.0f},
        {-135.0f, 2.0f, -157.5f, -90.0f},
        {405.0f, 2.0f, 22.5f, 90.0f},  // wrapped to 45
        {90.0f, 3.0f, 90.0f, 90.0f},
        {180.0f, 3.0f, 180.0f, 90.0f},
        {0.0f, 1.2f, 0.0f, 0.0f},
        {60.0f, 1.0f, 60.0f, 60.0f},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(ov_hrtf_warp_azimuth(c.in, c.p), c.azimuth, 1e-4) << c.in << " " << c.p;
        EXPECT_NEAR(ov_hrtf_warp_elevation(c.in, c.p), c.elevation, 1e-4) << c.in << " " << c.p;
    }
}

// Lateral angle: the angle of the source vector off the median plane, asin(sin az cos el).
TEST(OvHrtfGeometry, LateralAngleAndEarGains)
{
    // Steps of 7.5 and 15 are exact in float, so both loops do reach their end values, including
    // the poles and the rear.
    for (float az = -180.0f; az <= 180.0f; az += 7.5f)
        for (float el = -90.0f; el <= 90.0f; el += 15.0f) {
            const double truth = std::asin(std::sin(az * kDeg) * std::cos(el * kDeg)) / kDeg;
            ASSERT_NEAR(ov_hrtf_lateral_angle(az, el), truth, 1e-3) << az << " " << el;
            float gl, gr;
            ov_hrtf_ear_gains(float(truth), &gl, &gr);
            // The two gains keep a constant power sum of 2, so a source moving round the head
            // shifts between the ears without a change in total power.
            ASSERT_NEAR(gl * gl + gr * gr, 2.0, 1e-5);
        }
    float gl, gr;
    ov_hrtf_ear_gains(90.0f, &gl, &gr);
    // Fully to one side the raw gains are 2 and 0.1. Their squares add up to 4.01, and scaling by
    // sqrt(2 / 4.01) brings the power sum back to 2, giving about 1.412 and 0.071.
    EXPECT_NEAR(gl, 2.0 * std::sqrt(2.0 / 4.01), 1e-6);
    EXPECT_NEAR(gr, 0.1 * std::sqrt(2.0 / 4.01), 1e-6);
    float dl, dr;
    // The distance goes in as metres and the delays come out as milliseconds: 0 at the near ear
    // and 0.24 / 340 s = 0.706 ms at the far one.
    ov_hrtf_ear_delays(90.0f, 0.24f, &dl, &dr);
    EXPECT_NEAR(dl, 0.0, 1e-7);
    EXPECT_NEAR(dr, 0.24 / 340.0 * 1000.0, 1e-6);
}

// Each weight is that of direction 2 less that of direction 1, so it turns negative when the
// source leaves a region. From elevation -50 to 90 the up weight goes from 0 to 1 and the down
// weight from 0.5 to 0, which gives 1 and -0.5.
TEST(OvHrtfGeometry, DirectionWeights)
{
    struct Case {
        float az1, el1, az2, el2, back, up, down;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {0, 0, 180, 0, 1, 0, 0},
        {0, 0, 135, 0, 0.5f, 0, 0},       // 135 degrees off ahead: 1 - 45/90
        {180, 0, 0, 0, -1, 0, 0},
        {0, 0, 0, 10, 0, 0, 0},           // at most 10 degrees up: no weight
        {0, 0, 0, 90, 0, 1, 0},
        {0, 0, 0, 50, 0, 0.5f, 0},        // 1 - 40/80
        {0, 0, 0, -90, 0, 0, 1},          // direction 1 at 0 takes direction 2's side
        {0, 50, 0, 90, 0, 0.5f, 0},       // same side, up: u2 - u1
        {0, -50, 0, -90, 0, 0, 0.5f},     // same side, down
        {0, -50, 0, 90, 0, 1, -0.5f},     // different sides, direction 2 up
        {0, 50, 0, -90, 0, -0.5f, 1},     // different sides, direction 2 down
    };
    for (const Case &c : cases) {
        float b, u, d;
        ov_hrtf_direction_weights(c.az1, c.el1, c.az2, c.el2, &b, &u, &d);
        EXPECT_NEAR(b, c.back, 1e-5) << c.az1 << " " << c.el1 << " " << c.az2 << " " << c.el2;
        EXPECT_NEAR(u, c.up, 1e-5) << c.az1 << " " << c.el1 << " " << c.az2 << " " << c.el2;
        EXPECT_NEAR(d, c.down, 1e-5) << c.az1 << " " << c.el1 << " " << c.az2 << " " << c.el2;
    }
}

// Known answers of the static geometry with the default configuration.
TEST(OvHrtfGeometry, KnownAnswersOfSources)
{
    // The delay of a source in the median plane, the same for both ears: 120 mm at 340 m/s is
    // about 0.353 ms.
    const double half = 0.12 / 340.0 * 1000.0;  // ms, h/340 for 240 mm
    const double n90 = std::sqrt(2.0 / 4.01);
    // The filter bank is designed at strength 1.5, so a colouration setting of 100 asks for two
    // thirds of it.
    const double w = 100.0 / 150.0;  // weight 1 at colouration 100
    struct Case {
        float az, el;
        // Ear gains, then ear delays, then the colouration weights already scaled by w.
        double gl, gr, dl_ms, dr_ms, back, up, down;
    } cases[] = {
        {0, 0, 1, 1, half, half, 0, 0, 0},
        {90, 0, 2 * n90, 0.1 * n90, 0, 2 * half, 0, 0, 0},
        {-90, 0, 0.1 * n90, 2 * n90, 2 * half, 0, 0, 0, 0},
        {180, 0, 1, 1, half, half, w, 0, 0},
        {0, 10, 1, 1, half, half, 0, 0, 0},
        {0, 90, 1, 1, half, half, 0, w, 0},
        {0, -90, 1, 1, half, half, 0, 0, w},
    };
    // One source per row lets a single creation cover the whole table; the row index is the source
    // index from here on.
    OvHrtfConfig c = hrtf_config(int(sizeof cases / sizeof cases[0]));
    for (int i = 0; i < c.num_sources; ++i) {
        c.azimuth[i] = cases[i].az;
        c.elevation[i] = cases[i].el;
    }
    owned_hrtf r(c);
    ASSERT_EQ(r.status, 0);
    for (int i = 0; i < c.num_sources; ++i) {
        const Case &k = cases[i];
        const OvHrtf &h = *r.hrtf;
        // Per-ear arrays hold the left ear of source i at 2i and the right ear at 2i + 1.
        EXPECT_NEAR(shadow_ear_gain(h.shadow[2 * i]), k.gl, 1e-4) << k.az << " " << k.el;
        EXPECT_NEAR(shadow_ear_gain(h.shadow[2 * i + 1]), k.gr, 1e-4) << k.az << " " << k.el;
        EXPECT_NEAR(vdelay_ms(h, 2 * i), k.dl_ms, 1e-4) << k.az << " " << k.el;
        EXPECT_NEAR(vdelay_ms(h, 2 * i + 1), k.dr_ms, 1e-4) << k.az << " " << k.el;
        // This target is in samples and is converted to milliseconds. The fractional line ends at
        // 49 samples, about 1.02 ms; the longest delay here, 0.706 ms or 33.9 samples, stays below
        // that.
        EXPECT_NEAR(h.fractdel[2 * i].target * 1000.0 / 48000.0, std::min(k.dl_ms, 1000.0 * 49 / 48000), 1e-4);
        for (int f = 0; f < OV_HRTF_COLOURATION_FILTERS; ++f) {
            // Filters 0 to 3 follow the back weight, 4 to 8 the up weight and the rest the down
            // weight.
            const double expect = f < 4 ? k.back : f < 9 ? k.up : k.down;
            EXPECT_NEAR(h.colouration_target[i][f], expect, 1e-5) << k.az << " " << k.el << " filter " << f;
        }
    }
}

// The head-shadow filter is the bilinear transform of w (g s + m)/(s + m)
// prewarped at m: gain w at DC, g w at half the rate, and at the digital
// frequency m / fs exactly the analog response at s = i m.
TEST(OvHrtfGeometry, HeadShadowMatchesItsAnalogPrototype)
{
    // The last two widths must give the same filter, because widths below 10 mm are held to 10.
    // Without a lower bound the corner m would grow without limit as the width nears 0.
    for (float head_width : {140.0f, 200.0f, 10.0f, 5.0f}) {
        OvHrtfConfig c = hrtf_config(2);
        c.head_width = head_width;
        c.azimuth[0] = 90.0f;
        c.gain_db[0] = -6.0f;
        c.azimuth[1] = -30.0f;
        c.gain_db[1] = 3.0f;
        owned_hrtf r(c);
        ASSERT_EQ(r.status, 0);
        // Corner in radians per second. For 140 mm it is 1360 / 0.35 = 3886, or about 618 Hz.
        const double m = 2.0 * 680.0 / (std::max(10.0, double(head_width)) * 0.001 * 2.5);
        for (int i = 0; i < 2; ++i) {
            // The source gain is folded into the shadow filter: -6 dB gives w of about 0.501 and 3
            // dB about 1.413.
            const double w = std::pow(10.0, c.gain_db[i] / 20.0);
            const double lat = ov_hrtf_lateral_angle(c.azimuth[i], 0.0f);
            float gl, gr;
            ov_hrtf_ear_gains(float(lat), &gl, &gr);
            for (int ear = 0; ear < 2; ++ear) {
                const double g = ear == 0 ? gl : gr;
                const OvHrtfShadow &f = r.hrtf->shadow[2 * i + ear];
                const std::complex<double> s(0.0, m);
                // At s = i m this reduces to w (1 + i g) / (1 + i), which depends on the ear gain
                // alone and not on the head width.
                const std::complex<double> analog = w * (g * s + m) / (s + m);
                EXPECT_NEAR(std::abs(shadow_response(f, 0.0)), w, 1e-5 * w);
                EXPECT_NEAR(std::abs(shadow_response(f, kPi)), g * w, 1e-4 * w);
                // The complex difference is taken before the magnitude, so a phase error fails
                // here too. Prewarping makes the match exact at this one frequency; elsewhere the
                // bilinear transform shifts the frequency axis.
                EXPECT_NEAR(std::abs(shadow_response(f, m / 48000.0) - analog), 0.0, 1e-5 * w)
                    << "head width " << head_width;
            }
        }
    }
}

// The tracked update relative to the configured directions: with the head
// where the configuration puts it, flat shadows, delays ear_distance/340 ms
// on both ears and no back colouration; turned by 180 degrees, full back weight.
TEST(OvHrtfGeometry, PerBlockUpdateIsRelativeToTheConfiguration)
{
    // The first sub is switched on so that the update also has a compressor whose attack can be
    // checked below.
    OvHrtfConfig c = hrtf_config(3, OV_HRTF_SUB1);
    const float az[3] = {0.0f, 30.0f, -120.0f}, el[3] = {0.0f, 20.0f, -40.0f};
    for (int i = 0; i < 3; ++i) {
        c.azimuth[i] = az[i];
        c.elevation[i] = el[i];
    }
    owned_hrtf r(c);
    ASSERT_EQ(r.status, 0);
    // The same directions as in the configuration, so every relative quantity must come out
    // neutral even for the sources off centre.
    ov_hrtf_update_sources(&c, az, el, r.hrtf.get());
    for (int i = 0; i < 3; ++i) {
        for (int ear = 0; ear < 2; ++ear) {
            EXPECT_NEAR(shadow_ear_gain(r.hrtf->shadow[2 * i + ear]), 1.0, 1e-5);
            // Neutral is 0.706 ms and not 0. An ear delay lies between 0 and 0.706 ms, so the
            // difference of two can be as low as -0.706, and this offset keeps the sum from going
            // negative.
            EXPECT_NEAR(vdelay_ms(*r.hrtf, 2 * i + ear), 240.0 / 340.0, 1e-4);
            EXPECT_EQ(r.hrtf->vdelay[2 * i + ear].mode, 1);
        }
        EXPECT_NEAR(r.hrtf->colouration_target[i][0], 0.0, 1e-6);
    }
    // The coefficient belongs to one hop of 128 samples: 20 ms are 960 samples, and 1 - exp(-128 /
    // 960) is about 0.125.
    EXPECT_EQ(r.hrtf->sub_complim[0].comp_attack_c,
              float(1.0 - std::exp(-128.0 / (20.0 * 0.001 * 48000.0)))) << "attack 20 ms per block";

    // Only source 0 moves, from 0 to 180, so its back weight rises from 0 to 1 and the target to
    // 100 / 150.
    const float behind[3] = {180.0f, 30.0f, -120.0f};
    ov_hrtf_update_sources(&c, behind, el, r.hrtf.get());
    for (int f = 0; f < 4; ++f)
        EXPECT_NEAR(r.hrtf->colouration_target[0][f], 100.0 / 150.0, 1e-5);
}

// The fixed bank is the design rule at strength +-1.5, as this table of sections.
TEST(OvHrtfGeometry, ColourationBankIsTheRuleAtStrengthOneAndAHalf)
{
    enum { BELL, HS, LS, HS4A, HS4B };
    // The columns positive and negative name the sign of the strength and not of the gain: the
    // first row has -4.2 dB in its positive column. A q of 0 marks designs that take no q.
    struct Row {
        int design;
        float f, positive, negative, q;
    } rows[OV_HRTF_COLOURATION_FILTERS] = {
        {BELL, 290, -4.2f, 4.2f, 1.6f}, {BELL, 5000, -10.5f, 10.5f, 3},
        {HS4A, 14000, -18, 18, 0},      {HS4B, 14000, -18, 18, 0},
        {HS, 600, -4.2f, 4.2f, 0},      {BELL, 8400, 9, -9, 3},
        {BELL, 1250, 3.75f, -3.75f, 2.5f}, {BELL, 720, -6, 6, 2.5f},
        {BELL, 13000, -10.5f, 10.5f, 2.5f}, {LS, 800, -4, 4, 0},
        {HS, 3000, -6, 6, 0},           {BELL, 9000, 8, -8, 3},
        {BELL, 6400, -12, 12, 4},
    };
    OvHrtfConfig c = hrtf_config(1);
    owned_hrtf r(c);
    ASSERT_EQ(r.status, 0);
    for (int k = 0; k < OV_HRTF_COLOURATION_FILTERS; ++k) {
        // Both banks are checked against the same row, with the gain's sign reversed between them
        // and frequency and q unchanged.
        for (int sign = 0; sign < 2; ++sign) {
            const Row &w = rows[k];
            const float g = sign == 0 ? w.positive : w.negative;
            ov_biquad e;
            switch (w.design) {
            case BELL: ov_biquad_bell(&e, w.f, g, w.q, 48000.0f); break;
            case HS: ov_biquad_highshelving(&e, w.f, g, 48000.0f); break;
            case LS: ov_biquad_lowshelving(&e, w.f, g, 48000.0f); break;
            case HS4A: ov_biquad_hs4a(&e, w.f, g, 48000.0f); break;
            default: ov_biquad_hs4b(&e, w.f, g, 48000.0f); break;
            }
            const ov_biquad &got = sign == 0 ? r.hrtf->colouration_positive[k] : r.hrtf->colouration_negative[k];
            // Copied into arrays in the same order so that one loop can compare the coefficients
            // and name the one that differs.
            const float a[5] = {e.b0, e.b1, e.b2, e.a1, e.a2}, b[5] = {got.b0, got.b1, got.b2, got.a1, got.a2};
            for (int j = 0; j < 5; ++j)
                EXPECT_NEAR(b[j], a[j], 2e-6) << "filter " << k << " sign " << sign << " coefficient " << j;
        }
    }
}

// Sub part with two subs: the later sub is delayed against the earlier one,
// and the ears by what the earlier one lies before them.
TEST(OvHrtfGeometry, SubDelays)
{
    // Offsets are in milliseconds, results in samples at 48 per millisecond. For -4 and 1 the
    // first sub is the earliest, so the ears wait 4 ms = 192 samples and the second sub 5 ms =
    // 240. For -1 and -3 the second sub leads: the ears wait 144 and the first sub 96. When
    // neither offset is negative the ears are not delayed.
    struct Case {
        float d1, d2;
        int delayed_sub, ear_samples, sub_samples;
    } cases[] = {{5, 2, 0, 0, 144}, {-4, 1, 1, 192, 240}, {0, 0, 0, 0, 0}, {-1, -3, 0, 144, 96}};
    for (const Case &k : cases) {
        OvHrtfConfig c = hrtf_config(1, OV_HRTF_SUB1 | OV_HRTF_SUB2);
        c.sub_offset[0] = k.d1;
        c.sub_offset[1] = k.d2;
        owned_hrtf r(c);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.hrtf->room_mode, 2);
        EXPECT_EQ(r.hrtf->delayed_sub, k.delayed_sub) << k.d1 << " " << k.d2;
        EXPECT_EQ(r.hrtf->ear_delay.delay, k.ear_samples) << k.d1 << " " << k.d2;
        EXPECT_EQ(r.hrtf->sub_delay.delay, k.sub_samples) << k.d1 << " " << k.d2;
        EXPECT_EQ(r.hrtf->sub_complim[0].hop, 128) << "a hop of 0 would divide by zero";
        EXPECT_EQ(r.hrtf->sub_complim[1].hop, 128);
    }
    OvHrtfConfig c = hrtf_config(1, OV_HRTF_SUB1);
    c.sub_offset[0] = -2.0f;
    owned_hrtf one(c);
    EXPECT_EQ(one.hrtf->room_mode, 1);
    // With a single sub there is nothing to align it with, and -1 marks that neither sub is
    // delayed. The ears still wait for it: 2 ms are 96 samples.
    EXPECT_EQ(one.hrtf->delayed_sub, -1);
    EXPECT_EQ(one.hrtf->ear_delay.delay, 96);
}

// Each sub's compressor/limiter is the record of the geometry, field by
// field: peak detection plus the compressor and limiter flags, the sub's
// ratio, threshold and limit, attack 10 ms (20 ms from the per-block update).
TEST(OvHrtfGeometry, SubCompressorRecords)
{
    struct Case {
        int flags;
        bool tracked;
        // The expected mode is a sum of bits: 16 is present in each row, the compressor adds 2 and
        // the limiter 4, so both together give 22.
        int mode;
        float attack_ms;
    } cases[] = {
        {0, false, 16, 10.0f},
        {OV_HRTF_SUB_COMPRESSOR, false, 18, 10.0f},
        {OV_HRTF_SUB_COMPRESSOR | OV_HRTF_SUB_LIMITER, false, 22, 10.0f},
        {OV_HRTF_SUB_LIMITER, true, 20, 20.0f},
    };
    for (const Case &k : cases) {
        OvHrtfConfig c = hrtf_config(1, OV_HRTF_SUB1 | OV_HRTF_SUB2 | k.flags);
        // The subs get different values throughout, so a record filled from the other sub's
        // settings cannot pass.
        const float ratio[2] = {2.0f, 5.0f}, threshold[2] = {-10.0f, -20.0f}, limit[2] = {-3.0f, -6.0f};
        for (int s = 0; s < 2; ++s) {
            c.sub_ratio[s] = ratio[s];
            c.sub_threshold[s] = threshold[s];
            c.sub_limit[s] = limit[s];
        }
        owned_hrtf r(c);
        ASSERT_EQ(r.status, 0);
        // The configured directions are passed back in, so the update moves no source and the test
        // sees only its effect on the compressor records.
        if (k.tracked)
            ov_hrtf_update_sources(&c, c.azimuth, c.elevation, r.hrtf.get());
        for (int s = 0; s < 2; ++s) {
            const ov_complim3_params p = {k.mode, 0, 0, 100, 100, 3, 0, ratio[s], threshold[s], k.attack_ms,
                                          200, 6, limit[s], 10, 60, 10, 40, 6, 0};
            // Starts from all zeros because the comparison below covers every byte of the record,
            // including fields that the parameters do not touch.
            ov_complim3 e{};
            e.channels = 1;
            e.block = 2048;
            e.hop = 128;
            // Rate and hop must be in place before the parameters are set, since time constants
            // such as the attack are worked out per hop.
            e.fs = 48000.0f;
            ov_complim3_setparams(&e, &p);
            // Comparing the bytes covers the whole record, so a field added later is checked too
            // without a change here.
            EXPECT_EQ(std::memcmp(&e, &r.hrtf->sub_complim[s], sizeof e), 0) << "mode " << k.mode << " sub " << s;
        }
    }
}

// Static delays relative to the head the responses were taken on, and flat
// static shadows: rows worked out from the geometry's formulas.
TEST(OvHrtfGeometry, ReferenceDelaysAndFlatShadows)
{
    // The speed of sound in m/s. Millimetres divided by it give milliseconds directly, which is
    // why some terms below carry no factor of 1000.
    const double c = 340.0;
    // Ear distance 240 mm, reference 200 mm, source at azimuth 90 (sin lat = 1).
    const double dl = 0.0 - 240.0 / 2 / c - (0.0 - 200.0 / 2 / c) + 1.0;
    // Each ear's delay is taken from its own centre value, the same figure for the reference head
    // is subtracted, and 1 ms is added. With 240 against 200 mm the ears differ by 20 / 340 =
    // 0.059 ms, so the left gets 0.941 and the right 1.059.
    const double dr = 2 * 0.12 / c * 1000 - 240.0 / 2 / c - (2 * 0.1 / c * 1000 - 200.0 / 2 / c) + 1.0;
    struct Case {
        int flags;
        // A reference of 0 with the reference flag set means no delay at either ear, and without
        // the flag a reference of 200 has no effect on the delays.
        float reference;
        double gl, gr, dl_ms, dr_ms;
    } cases[] = {
        {OV_HRTF_REFERENCE_DELAY, 200.0f, 2 * std::sqrt(2 / 4.01), 0.1 * std::sqrt(2 / 4.01), dl, dr},
        {OV_HRTF_REFERENCE_DELAY, 0.0f, 2 * std::sqrt(2 / 4.01), 0.1 * std::sqrt(2 / 4.01), 0.0, 0.0},
        {OV_HRTF_NO_STATIC_SHADOW, 200.0f, 1.0, 1.0, 0.0, 2 * 0.12 / c * 1000},
        {OV_HRTF_NO_STATIC_SHADOW | OV_HRTF_ENERGY_WEIGHT | OV_HRTF_ROOM, 0.0f, 1.0, 1.0, 0.0, 2 * 0.12 / c * 1000},
    };
    for (const Case &k : cases) {
        OvHrtfConfig cfg = hrtf_config(1, k.flags);
        cfg.azimuth[0] = 90.0f;
        cfg.reference_ear_distance = k.reference;
        owned_hrtf r(cfg);
        ASSERT_EQ(r.status, 0);
        EXPECT_NEAR(shadow_ear_gain(r.hrtf->shadow[0]), k.gl, 1e-4) << k.flags;
        EXPECT_NEAR(shadow_ear_gain(r.hrtf->shadow[1]), k.gr, 1e-4) << k.flags;
        EXPECT_NEAR(vdelay_ms(*r.hrtf, 0), k.dl_ms, 1e-4) << k.flags;
        EXPECT_NEAR(vdelay_ms(*r.hrtf, 1), k.dr_ms, 1e-4) << k.flags;
    }
}

// Ear distances far beyond a head (a damaged project file) keep every delay
// target inside its line.
TEST(OvHrtfGeometry, DelayTargetsStayInsideTheLines)
{
    // Values in millimetres: 100000 is 100 m, or about 14100 samples of travel at 48 kHz. The
    // negative one would pull targets below 0 if they were not held.
    for (float distance : {100000.0f, -50000.0f, 1e30f}) {
        OvHrtfConfig c = hrtf_config(2, OV_HRTF_REFERENCE_DELAY);
        c.ear_distance = distance;
        c.reference_ear_distance = 30.0f;
        c.azimuth[0] = 90.0f;
        c.azimuth[1] = -60.0f;
        owned_hrtf r(c);
        ASSERT_EQ(r.status, 0);
        // Far from the configured directions, so that the relative delays of the update become
        // large as well.
        const float az[2] = {-90.0f, 120.0f}, el[2] = {0.0f, 0.0f};
        // The first pass looks at the targets set by creation, the second at those set by the
        // tracked update.
        for (int pass = 0; pass < 2; ++pass) {
            for (int p = 0; p < 4; ++p) {
                const OvHrtf &h = *r.hrtf;
                // A NaN would fail this comparison too, which matters for 1e30, where intermediate
                // results get extremely large.
                ASSERT_GE(h.vdelay[p].target, 0.0f);
                ASSERT_LE(h.vdelay[p].target, float(h.vdelay[p].gd.max_delay));
                ASSERT_GE(h.fractdel[p].target, 0.0f);
                ASSERT_LE(h.fractdel[p].target, float(h.fractdel[p].max_delay));
            }
            ov_hrtf_update_sources(&c, az, el, r.hrtf.get());
        }
    }
}

// Failed creations keep what they allocated for destroy, which frees it once.
TEST(OvHrtfLifecycle, CreateAndDestroyAlsoAfterFailures)
{
    // Status 0 is success and a negative value tells which step failed. The rows stop creation at
    // different points, so destroy meets records filled to different degrees.
    struct Case {
        float rate;
        int block, sources, length, flags, status;
    } cases[] = {
        {48000, 2048, 2, 0, 0, 0},
        {48000, 2048, 4, 4800, OV_HRTF_ROOM | OV_HRTF_SUB1 | OV_HRTF_SUB2, 0},
        {0, 2048, 2, 0, 0, -7},            // the delay lines refuse the rate after the work buffer exists
        {-1, 512, 2, 4800, OV_HRTF_SUB1, -7},
        {48000, 0, 2, 0, 0, -2},           // no working buffer
        {48000, 64, 40, 0, 0, 0},          // sources held to 32
        {48000, 64, 2, 1 << 30, 0, -1},    // no convolver this long
    };
    for (const Case &k : cases) {
        OvHrtfConfig c = hrtf_config(k.sources, k.flags);
        c.sample_rate = k.rate;
        c.block_size = k.block;
        c.response_length = k.length;
        // Failing creations may print errors; capturing them keeps the test log readable and lets
        // the text be checked.
        testing::internal::CaptureStderr();
        {
            // The inner block ends the life of r before the captured text is fetched, so output
            // from its destructor is caught as well.
            owned_hrtf r(c);
            EXPECT_EQ(r.status, k.status) << k.rate << " " << k.block << " " << k.length;
            // Checked on failed records too; for the row with 40 sources it shows that the count
            // was cut and not merely accepted.
            EXPECT_LE(r.hrtf->num_sources, OV_HRTF_MAX_SOURCES);
            ov_hrtf_destroy(r.hrtf.get(), r.state.get());
            // A cleared pointer shows that destroy can be called again without freeing the same
            // buffer twice.
            EXPECT_EQ(r.state->work, nullptr);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // Only the failed working buffer must leave this message; for the other rows the captured
        // text is not judged.
        if (k.status == -2)
            EXPECT_NE(err.find("ERROR: memory allocation failed -> "), std::string::npos) << err;
    }
}

} // namespace
