// Status codes of the DSP library modules (ov_*). Only init allocates; it
// returns OV_OK, OV_ERR_MEMORY after printing
// "ERROR: memory allocation failed -> <source>: <line>", or OV_ERR_RATE.
#pragma once

enum ov_status {
    OV_OK = 0,
    OV_ERR_MEMORY = -2,  // allocation failed
    OV_ERR_ARGUMENT = -3, // a size or frame geometry the operations cannot work with
    OV_ERR_RATE = -7     // sample rate not positive
};
