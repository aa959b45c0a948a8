// The device's equaliser type words 0..32, as the device and the settings file
// know them. A list macro, so the DSP library's type table (which extends it)
// and the settings file share one list without linking each other.
#pragma once

#define ZEQ_EQ_TYPE_WORDS                                                        \
    "OFF", "BELL", "LOW SHELVING", "HIGH SHELVING", "LOW PASS", "HIGH PASS",     \
        "ALL PASS", "AP_1", "LS_1", "LS_3_A", "LS_3_B", "LS_4_A", "LS_4_B",      \
        "HS_1", "HS_3_A", "HS_3_B", "HS_4_A", "HS_4_B", "LP_1", "LPLR_2",        \
        "LP_3_A", "LP_3_B", "LP_4_A", "LP_4_B", "HP_1", "HPLR_2", "HP_3_A",      \
        "HP_3_B", "HP_4_A", "HP_4_B", "HP_Q", "LS_Q", "HS_Q"
