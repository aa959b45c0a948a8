// Calibration library: initialisation and release of a context and its
// response store. Records and codes: common/calib_context.h.
#pragma once

#include "common/calib_context.h"

// Checks params as mez_init does, without touching a context or allocating
// its buffers: 0 when mez_init would accept them (memory permitting), else
// the status mez_init would return, with the same line on standard error.
int mez_check_params(const mez_params* params);

// Validates params, clears state and meas, allocates every buffer, builds the
// excitation and its inverse spectrum, the band tables and the inverse
// microphone curve, and resets the processing settings and the response store.
// Returns 0 or a status code after one line on standard error; after a failure
// the structures may be partly filled and must be released with mez_free.
int mez_init(mez_state* state, mez_measurement* meas, const mez_params* params);

// Releases every buffer that mez_init allocated and sets its pointer to null;
// counts and settings stay. Safe on zeroed or already released structures.
void mez_free(mez_state* state, mez_measurement* meas);
