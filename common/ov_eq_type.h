// Equaliser cell type numbers and the conversions between the two numberings.
//
// ov_eq_type: the device's numbering (0..32, the words the device and the
// settings file use) extended by seven shapes of the DSP library (33..39).
// ov_eq_design (common/ov_biquad.h) designs one section for each number.
//
// mez_eq_type: the calibration library's numbering (0..36), ordered for the
// user, with two fourth-order Linkwitz-Riley shapes that the device builds
// from two plain second-order sections.
#pragma once

typedef int ov_eq_type;

enum {
    OV_EQ_OFF = 0,
    OV_EQ_BELL = 1,
    OV_EQ_LOW_SHELVING = 2,
    OV_EQ_HIGH_SHELVING = 3,
    OV_EQ_LOW_PASS = 4,
    OV_EQ_HIGH_PASS = 5,
    OV_EQ_ALL_PASS = 6,
    OV_EQ_AP_1 = 7,
    OV_EQ_LS_1 = 8,
    OV_EQ_LS_3_A = 9,
    OV_EQ_LS_3_B = 10,
    OV_EQ_LS_4_A = 11,
    OV_EQ_LS_4_B = 12,
    OV_EQ_HS_1 = 13,
    OV_EQ_HS_3_A = 14,
    OV_EQ_HS_3_B = 15,
    OV_EQ_HS_4_A = 16,
    OV_EQ_HS_4_B = 17,
    OV_EQ_LP_1 = 18,
    OV_EQ_LPLR_2 = 19,
    OV_EQ_LP_3_A = 20,
    OV_EQ_LP_3_B = 21,
    OV_EQ_LP_4_A = 22,
    OV_EQ_LP_4_B = 23,
    OV_EQ_HP_1 = 24,
    OV_EQ_HPLR_2 = 25,
    OV_EQ_HP_3_A = 26,
    OV_EQ_HP_3_B = 27,
    OV_EQ_HP_4_A = 28,
    OV_EQ_HP_4_B = 29,
    OV_EQ_HP_Q = 30,
    OV_EQ_LS_Q = 31,
    OV_EQ_HS_Q = 32,
    // Shapes of the DSP library only; the device does not know them.
    OV_EQ_LP_Q = 33,
    OV_EQ_UNITY = 34,
    OV_EQ_INTEGRATOR = 35,
    OV_EQ_DOUBLE_INTEGRATOR = 36,
    OV_EQ_DIFFERENCE = 37,
    OV_EQ_SECOND_DIFFERENCE = 38,
    OV_EQ_ZERO = 39,

    OV_EQ_DEVICE_TYPE_COUNT = 33,  // device types 0..32
    OV_EQ_TYPE_COUNT = 40          // all types 0..39
};

typedef int mez_eq_type;

enum {
    MEZ_EQ_TYPE_COUNT = 37  // mez_eq_type 0..36
};

// The word of each ov_eq_type, indexed by type (0..39). Words 0..32 are those
// of the device and the settings file, in the same order.
extern const char* const ov_eq_type_words[OV_EQ_TYPE_COUNT];

// Display names of each mez_eq_type, indexed by type (0..36): the plain table
// that the user interface shows, and the padded one of the text report (the
// same except that "Bell" is padded with blanks to 26 characters).
extern const char* const mez_eq_type_names[MEZ_EQ_TYPE_COUNT];
extern const char* const mez_eq_type_names_padded[MEZ_EQ_TYPE_COUNT];

// Gives the ov_eq_type of a mez_eq_type (0..36). Any other number prints
// "ERROR: Invalid ZEQ EQ type (<type>)" and ends the process with status 1.
int ov_eq_type_from_mez(int type);

// Gives the mez_eq_type of a device type (0..32). Any other number, 33..39
// included, prints "ERROR: Invalid MezLib EQ type (<type>)" and ends the
// process with status 1.
int mez_eq_type_from_ov(int type);
