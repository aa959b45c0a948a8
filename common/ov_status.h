// Status codes of the DSP library modules (ov_*). Only init allocates; it
// returns OV_OK, OV_ERR_MEMORY after printing
// "ERROR: memory allocation failed -> <source>: <line>", OV_ERR_RATE, or
// OV_ERR_SIZE where a size it is given would stop processing.
#pragma once

enum ov_status {
    OV_OK = 0,
    OV_ERR_MEMORY = -2,  // allocation failed
    OV_ERR_SIZE = -4,    // a block, step or frame size the module cannot work with
    OV_ERR_RATE = -7     // sample rate not positive
};
