// The calibration library (prefix mez_): sweep excitation and deconvolution,
// impulse-response truncation, delays, polarities and gains, the processing
// model, response curves and test signals. One header per concern, all
// included here:
//   common/calib_context.h  records, status codes, band table
//   common/calib_init.h     mez_init, mez_free
//   common/calib_sweep.h    sweep, inverse spectrum, deconvolution, power spectrum
//   common/calib_align.h    truncation, delays, polarities, A-weighted gains
//   common/calib_model.h    processing model and equaliser curves
//   common/calib_curves.h   response curves, averages, band averages
//   common/calib_signals.h  test-signal generators and block filters
#pragma once

#include "common/calib_context.h"
#include "common/calib_init.h"
#include "common/calib_sweep.h"
#include "common/calib_align.h"
#include "common/calib_model.h"
#include "common/calib_curves.h"
#include "common/calib_signals.h"
