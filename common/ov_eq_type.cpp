// Equaliser type numberings: words, display names and the conversions.
#include "common/ov_eq_type.h"
#include "device/zeq_eq_words.h"

#include <cstdio>
#include <cstdlib>

// Indexed by ov_eq_type; 0..32 are the device's words.
const char* const ov_eq_type_words[OV_EQ_TYPE_COUNT] = {
    ZEQ_EQ_TYPE_WORDS,
    "LP_Q", "UNITY", "INTEGRATOR", "DOUBLE_INTEGRATOR", "DIFFERENCE", "SECOND_DIFFERENCE", "ZERO",
};

// Indexed by mez_eq_type. "B" names the second section of a two-section
// shape, whose first section is the entry just before it.
#define MEZ_EQ_NAMES(BELL)                                                              \
    {                                                                                   \
        "Off", "Low Pass (12dB/oct)", "High Pass (12dB/oct)", "Low Shelving (12dB/oct)", \
        "High Shelving (12dB/oct)", BELL, "All Pass 2 (invert band)",                   \
        "All Pass 1 (invert high)", "Low Shelving (6dB/oct)", "Low Shelving (18dB/oct)", \
        "Low Shelving (18dB/oct) B", "Low Shelving (24dB/oct)",                         \
        "Low Shelving (24dB/oct) B", "High Shelving (6dB/oct)",                         \
        "High Shelving (18dB/oct)", "High Shelving (18dB/oct) B",                       \
        "High Shelving (24dB/oct)", "High Shelving (24dB/oct) B", "Low Pass (6dB/oct)", \
        "Low Pass Lw-R (12dB/oct)", "Low Pass (18dB/oct)", "Low Pass (18dB/oct) B",     \
        "Low Pass (24dB/oct)", "Low Pass (24dB/oct) B", "Low Pass Lw-R (24dB/oct)",     \
        "Low Pass Lw-R (24dB/oct) B", "High Pass (6dB/oct)",                            \
        "High Pass Lw-R (12dB/oct)", "High Pass (18dB/oct)", "High Pass (18dB/oct) B",  \
        "High Pass (24dB/oct)", "High Pass (24dB/oct) B", "High Pass Lw-R (24dB/oct)",  \
        "High Pass Lw-R (24dB/oct) B", "High Pass with Q (12dB/oct)",                   \
        "Low Shelving with Q (12dB/oct)", "High Shelving with Q (12dB/oct)",            \
    }

// Both name tables expand the one macro, so an entry added or moved there changes both alike. The
// order must stay in step with from_mez, which the same number indexes: entry 5 is the bell, and
// from_mez[5] is 1, OV_EQ_BELL.
const char* const mez_eq_type_names[MEZ_EQ_TYPE_COUNT] = MEZ_EQ_NAMES("Bell");
// Entry 5 here carries trailing blanks, so a string comparison with "Bell" matches only in the
// plain table.
const char* const mez_eq_type_names_padded[MEZ_EQ_TYPE_COUNT] =
    MEZ_EQ_NAMES("Bell                      ");

namespace {

// mez_eq_type -> ov_eq_type, indexed by mez_eq_type. The fourth-order
// Linkwitz-Riley shapes (24/25, 32/33) are two plain Butterworth sections.
const int from_mez[MEZ_EQ_TYPE_COUNT] = {
    /*  0.. 7 */ 0, 4, 5, 2, 3, 1, 6, 7,
    /*  8..17 */ 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
    /* 18..25 */ 18, 19, 20, 21, 22, 23, 4, 4,
    /* 26..33 */ 24, 25, 26, 27, 28, 29, 5, 5,
    /* 34..36 */ 30, 31, 32,
};

// ov_eq_type -> mez_eq_type, indexed by device type 0..32.
const int to_mez[OV_EQ_DEVICE_TYPE_COUNT] = {
    /*  0.. 7 */ 0, 5, 3, 4, 1, 2, 6, 7,
    /*  8..17 */ 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
    /* 18..23 */ 18, 19, 20, 21, 22, 23,
    /* 24..29 */ 26, 27, 28, 29, 30, 31,
    /* 30..32 */ 34, 35, 36,
};

}  // namespace

// Many to one: 1, 24 and 25 all give 4, and 2, 32 and 33 all give 5. Converting back therefore
// loses the Linkwitz-Riley choice: 24 becomes 4, which mez_eq_type_from_ov turns into 1.
int ov_eq_type_from_mez(int type)
{
    // The unsigned cast lets one comparison reject both ends: -1 wraps to a huge value and fails
    // like 37 does, while 36 still passes.
    if ((unsigned)type >= (unsigned)MEZ_EQ_TYPE_COUNT) {
        std::fprintf(stderr, "ERROR: Invalid ZEQ EQ type (%d)\n", type);
        // No error value reaches the caller, so a number from outside has to be range-checked
        // before the call.
        std::exit(1);
    }
    return from_mez[type];
}

// Each device type has its own result, and ov_eq_type_from_mez brings it back unchanged, such as
// 24 to 26 to 24. The results 24, 25, 32 and 33 never occur.
int mez_eq_type_from_ov(int type)
{
    // The bound is the device count because to_mez has just 33 entries; OV_EQ_TYPE_COUNT would let
    // 33..39 read past its end.
    if ((unsigned)type >= (unsigned)OV_EQ_DEVICE_TYPE_COUNT) {
        std::fprintf(stderr, "ERROR: Invalid MezLib EQ type (%d)\n", type);
        std::exit(1);
    }
    return to_mez[type];
}
