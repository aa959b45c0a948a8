// The calibration library (prefix mez_): sweep excitation and deconvolution,
// impulse-response truncation, delays, polarities and gains. One header per
// concern, all included here:
//   common/calib_context.h  records, status codes, band table
//   common/calib_init.h     mez_init, mez_free
//   common/calib_sweep.h    sweep, inverse spectrum, deconvolution, power spectrum
//   common/calib_align.h    truncation, delays, polarities, A-weighted gains
#pragma once

#include "common/calib_context.h"
#include "common/calib_init.h"
#include "common/calib_sweep.h"
#include "common/calib_align.h"
